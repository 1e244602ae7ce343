// The developer mode's fly camera arithmetic against its constants, and the
// developer keys driven through the input queue: the switches, and the world
// keys with what each does to the world, by mode and Ctrl.
#include "gameshell/devMode.h"

#include "engine/app.h"
#include "engine/config.h"
#include "engine/d3d_render.h"
#include "engine/gameShellServices.h"
#include "engine/input.h"
#include "engine/postFx.h"
#include "gameshell/gameCamera.h"
#include "gameshell/gameobjExports.h"
#include "gameshell/gameobjFuncs.h"
#include "gameshell/soundEvents.h"
#include "scripting/hmGenScript.h"
#include "scripting/sqbind.h"
#include "world/heightmapData.h"
#include "worldrender/hmRenderInternal.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
class DevMode : public testing::Test
{
protected:
  void SetUp() override
  {
    set_camera_pos(make4f(10.f, 20.f, 30.f, 1.f));
    camera_heading = camera_pitch = camera_roll = camera_prev_roll = 0.f;
    camera_zoom = camera_prev_zoom = 1.f;
  }
};

TEST_F(DevMode, FlyStepMovesAlongTheCameraAxes)
{
  struct Case
  {
    const char* what;
    float heading, pitch;
    DevFlyInput in;
    float dx, dy, dz;
  } cases[] = {
      {"ahead", 0.f, 0.f, {0, 0, 1, 0, false, false}, 0.f, 0.f, 0.2775f},
      {"back with turbo", 0.f, 0.f, {0, 0, -1, 0, true, false}, 0.f, 0.f, -1.665f},
      {"side", 0.f, 0.f, {-1, 0, 0, 0, false, false}, -0.2775f, 0.f, 0.f},
      {"up and lift add", 0.f, 0.f, {0, 1, 0, 1, false, false}, 0.f, 0.555f, 0.f},
      {"ahead turned a quarter", 1.5707964f, 0.f, {0, 0, 1, 0, false, false}, -0.2775f, 0.f, 0.f},
      {"lift ignores the pitch", 0.f, 0.7f, {0, 0, 0, -1, false, false}, 0.f, -0.2775f, 0.f},
      {"nothing held", 0.3f, 0.2f, {0, 0, 0, 0, true, false}, 0.f, 0.f, 0.f},
  };
  for (const Case& c : cases) {
    SetUp();
    camera_heading = c.heading;
    camera_pitch = c.pitch;
    dev_fly_step(c.in, 0.05f);
    EXPECT_NEAR(camera_pos[0], 10.f + c.dx, 1e-5) << c.what;
    EXPECT_NEAR(camera_pos[1], 20.f + c.dy, 1e-5) << c.what;
    EXPECT_NEAR(camera_pos[2], 30.f + c.dz, 1e-5) << c.what;
  }
}

TEST_F(DevMode, ZoomRisesToEightAndFallsToOne)
{
  DevFlyInput zoom = {0, 0, 0, 0, false, true}, idle = {0, 0, 0, 0, false, false};
  dev_fly_step(zoom, 0.05f);
  EXPECT_FLOAT_EQ(camera_zoom, 2.f);
  for (int i = 0; i < 10; i++) dev_fly_step(zoom, 0.05f);
  EXPECT_FLOAT_EQ(camera_zoom, 8.f);
  dev_fly_step(idle, 0.05f);
  EXPECT_FLOAT_EQ(camera_zoom, 7.f);
  for (int i = 0; i < 10; i++) dev_fly_step(idle, 0.05f);
  EXPECT_FLOAT_EQ(camera_zoom, 1.f);
}

TEST_F(DevMode, MouseTurnScalesByZoomWrapsAndClamps)
{
  dev_mouse_turn(100.f, -50.f, 0.f);
  EXPECT_FLOAT_EQ(camera_heading, -0.2f);
  EXPECT_FLOAT_EQ(camera_pitch, 0.1f);

  // Zoom 4 at this moment (halfway from 2 to 6): a quarter of the turn.
  camera_heading = camera_pitch = 0.f;
  camera_prev_zoom = 2.f;
  camera_zoom = 6.f;
  dev_mouse_turn(100.f, 0.f, 0.025f);
  EXPECT_FLOAT_EQ(camera_heading, -0.05f);

  camera_zoom = camera_prev_zoom = 1.f;
  camera_heading = 6.2f;
  dev_mouse_turn(-100.f, 2000.f, 0.f);
  EXPECT_NEAR(camera_heading, 6.4f - 6.2831853f, 1e-5);
  EXPECT_FLOAT_EQ(camera_pitch, -1.5707963f);
}

class DevKeys : public testing::Test
{
protected:
  bool was_active = isAppActive;
  GameMode* was_mode = cur_game_mode;
  void SetUp() override
  {
    init_input(nullptr);
    end_input_frame();
    isAppActive = true;
  }
  void TearDown() override
  {
    end_input_frame();
    isAppActive = was_active;
    cur_game_mode = was_mode;
  }
  // A key event with the modifiers of its moment, as the window's events
  // carry them.
  static void key_event(int type, int vk, bool ctrl)
  {
    set_input_event_mods(ctrl ? KMOD_LCTRL : 0);
    push_input_event(type, vk, 0, 0, -1, -1);
  }
  static void press(int vk, bool ctrl = false)
  {
    end_input_frame();
    key_event(INPUT_KEY_DOWN, vk, ctrl);
    handle_dev_hotkeys();
    key_event(INPUT_KEY_UP, vk, ctrl);
    end_input_frame();
  }
};

TEST_F(DevKeys, FunctionKeysToggleTheirSwitches)
{
  cur_game_mode = play_mode;
  struct Case
  {
    int vk;
    bool* flag;
  } cases[] = {{112, &show_fps}, {113, &world_paused}, {114, &use_fog},
               {115, &use_wireframe}, {116, &use_postfx}, {117, &use_ppaa}};
  for (const Case& c : cases) {
    const bool before = *c.flag;
    press(c.vk);
    EXPECT_EQ(*c.flag, !before) << c.vk;
    press(c.vk);
    EXPECT_EQ(*c.flag, before) << c.vk;
  }
  EXPECT_EQ(cur_game_mode, play_mode);

  // Nothing while the application is in the background.
  isAppActive = false;
  const bool fog = use_fog;
  press(114);
  EXPECT_EQ(use_fog, fog);
}

TEST_F(DevKeys, EscapeAndWorldKeysByMode)
{
  cur_game_mode = main_menu_mode;
  press(27);  // Escape in the main menu does nothing
  EXPECT_EQ(cur_game_mode, main_menu_mode);

  // World keys act only in the developer mode (or with Ctrl).
  set_camera_pos(make4f(1.f, 2.f, 3.5f, 1.f));
  testing::internal::CaptureStdout();
  press(' ');
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("at ("), std::string::npos);
  cur_game_mode = dev_mode;
  testing::internal::CaptureStdout();
  press(' ');
  EXPECT_NE(testing::internal::GetCapturedStdout().find("at (1.000 2.000 3.500)"), std::string::npos);
  // Space logs, but the developer camera does not rise with it.
  EXPECT_FLOAT_EQ(camera_pos[1], 2.f);
}

// The world keys: what each does, and that it does nothing in play without
// Ctrl. The plug-in's calls are counted by stand-ins; the world script only
// records the name of the world it is asked for.
class DevWorldKeys : public DevKeys
{
protected:
  struct Calls
  {
    int monsters, mana, cheat_menu, game_menu;
  };
  static Calls calls;
  void (*was_monsters)() = toggle_monster_spawn;
  void (*was_mana)() = toggle_mana_cheat;
  void (*was_cheat_menu)() = open_cheat_menu;
  void (*was_game_menu)() = open_game_menu;
  bool was_fog = use_fog, was_sound_log = sound_event_log;

  void SetUp() override
  {
    DevKeys::SetUp();
    calls = Calls{0, 0, 0, 0};
    toggle_monster_spawn = [] { calls.monsters++; };
    toggle_mana_cheat = [] { calls.mana++; };
    open_cheat_menu = [] { calls.cheat_menu++; };
    open_game_menu = [] { calls.game_menu++; };
    HeightmapData::reset();
    land_rs.refresh = false;
    ASSERT_TRUE(world_script_vm.create(1024));
    const char* script = "last_world <- \"\"; function generate_world(name) { ::last_world = name; }";
    HSQUIRRELVM vm = world_script_vm.vm;
    sqbind::StackRestore restore(vm);
    ASSERT_TRUE(compile_script_buffer(vm, script, SQInteger(strlen(script)), "dev_keys"));
    sq_pushroottable(vm);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue)));
    bind_world_entry_points();
  }
  void TearDown() override
  {
    shutdown_world_script();
    toggle_monster_spawn = was_monsters;
    toggle_mana_cheat = was_mana;
    open_cheat_menu = was_cheat_menu;
    open_game_menu = was_game_menu;
    use_fog = was_fog;
    sound_event_log = was_sound_log;
    DevKeys::TearDown();
  }

  // The name of the world the script was last asked to generate.
  static std::string last_world()
  {
    HSQUIRRELVM vm = world_script_vm.vm;
    sqbind::StackRestore restore(vm);
    sq_pushroottable(vm);
    sq_pushstring(vm, "last_world", -1);
    const SQChar* name = "";
    if (SQ_SUCCEEDED(sq_get(vm, -2))) sq_getstring(vm, -1, &name);
    return name;
  }
  // A bumpy land that erosion changes, with a flat target below it.
  static void bumpy_land()
  {
    using namespace HeightmapData;
    for (int z = 0; z < HMAP_SIZE; z++)
      for (int x = 0; x < HMAP_SIZE; x++) {
        hmap[cell_index(x, z)] = 10.f + 8.f * std::sin(float(x) * 0.2f) * std::cos(float(z) * 0.15f);
        target_hmap[cell_index(x, z)] = 3.f;
      }
  }
};
DevWorldKeys::Calls DevWorldKeys::calls;

TEST_F(DevWorldKeys, EachKeyDoesItsWorkInTheDeveloperModeOrWithCtrl)
{
  using namespace HeightmapData;
  struct Case
  {
    const char* what;
    GameMode** mode;
    bool ctrl;
    int vk;
    bool acts;
    std::function<bool()> done;  // the key's work is seen
  };
  const auto water_at = [] { return water[17][42].amount; };
  const Case cases[] = {
      // G: a new world of the mode's kind.
      {"G in the developer mode", &dev_mode, false, 'G', true, [] { return last_world() == "game"; }},
      {"Ctrl+G in the main menu", &main_menu_mode, true, 'G', true, [] { return last_world() == "main_menu"; }},
      {"G in play", &play_mode, false, 'G', false, [] { return last_world() != ""; }},
      // H: a unit of water on every cell.
      {"H in the developer mode", &dev_mode, false, 'H', true, [&] { return water_at() == 1.f && water[255][0].amount == 1.f; }},
      {"Ctrl+H in play", &play_mode, true, 'H', true, [&] { return water_at() == 1.f; }},
      {"H in play", &play_mode, false, 'H', false, [&] { return water_at() != 0.f; }},
      // I: the land's textures are made again.
      {"I in the developer mode", &dev_mode, false, 'I', true, [] { return land_rs.refresh; }},
      {"I in play", &play_mode, false, 'I', false, [] { return land_rs.refresh; }},
      // Ctrl+M, Ctrl+N: the plug-in's two switches, never without Ctrl.
      {"Ctrl+M", &play_mode, true, 'M', true, [] { return calls.monsters == 1; }},
      {"M in the developer mode", &dev_mode, false, 'M', false, [] { return calls.monsters != 0; }},
      {"Ctrl+N", &dev_mode, true, 'N', true, [] { return calls.mana == 1; }},
      {"N in the developer mode", &dev_mode, false, 'N', false, [] { return calls.mana != 0; }},
      // Ctrl+F12: the game menu, then the cheat menu in it.
      {"Ctrl+F12", &play_mode, true, 123, true,
       [] { return cur_game_mode == game_menu_mode && calls.game_menu == 1 && calls.cheat_menu == 1; }},
      {"F12 in the developer mode", &dev_mode, false, 123, false, [] { return calls.cheat_menu != 0; }},
      // F9 goes between play and the developer mode.
      {"F9 in play", &play_mode, false, 120, true, [] { return cur_game_mode == dev_mode; }},
      {"F9 in the developer mode", &dev_mode, false, 120, true, [] { return cur_game_mode == play_mode; }},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    const Case& c = cases[i];
    if (i > 0) {  // each case on a fresh world and fresh counts
      TearDown();
      SetUp();
    }
    cur_game_mode = *c.mode;
    press(c.vk, c.ctrl);
    EXPECT_EQ(c.done(), c.acts) << c.what;
  }
}

// R: erosion runs on the land, and the eroded land becomes the target the
// land moves toward, while the land takes the old target.
TEST_F(DevWorldKeys, ErosionSwapsTheErodedLandIntoTheTarget)
{
  using namespace HeightmapData;
  cur_game_mode = dev_mode;
  bumpy_land();
  std::vector<float> land(hmap, hmap + HMAP_CELLS);
  press('R');
  int land_is_old_target = 0, target_moved = 0;
  for (int i = 0; i < HMAP_CELLS; ++i) {
    land_is_old_target += hmap[i] == 3.f;
    target_moved += target_hmap[i] != land[i];
  }
  EXPECT_EQ(land_is_old_target, HMAP_CELLS);
  EXPECT_GT(target_moved, HMAP_CELLS / 100);
  // The eroded land keeps the land's shape: it is the land worn down, far
  // nearer the land than the old target.
  double from_land = 0.0, from_old_target = 0.0;
  for (int i = 0; i < HMAP_CELLS; ++i) {
    from_land += std::fabs(target_hmap[i] - land[i]);
    from_old_target += std::fabs(target_hmap[i] - 3.f);
  }
  EXPECT_LT(from_land, from_old_target / 3);
  EXPECT_TRUE(land_rs.refresh);

  // Without the developer mode or Ctrl, R leaves the land alone.
  cur_game_mode = play_mode;
  bumpy_land();
  press('R');
  EXPECT_EQ(hmap[cell_index(5, 9)], land[cell_index(5, 9)]);
  EXPECT_EQ(target_hmap[cell_index(5, 9)], 3.f);
}

// Ctrl+F3 switches the sound-event log and never the fog; F3 alone the fog
// and never the log.
TEST_F(DevWorldKeys, CtrlF3SwitchesTheSoundLogAndNeverTheFog)
{
  const struct
  {
    GameMode** mode;
    bool ctrl;
    bool fog_switches, log_switches;
  } cases[] = {
      {&play_mode, true, false, true},
      {&dev_mode, true, false, true},
      {&main_menu_mode, true, false, true},
      {&play_mode, false, true, false},
      {&dev_mode, false, true, false},
  };
  for (const auto& c : cases) {
    cur_game_mode = *c.mode;
    for (int twice = 0; twice < 2; ++twice) {
      const bool fog = use_fog, log = sound_event_log;
      press(114, c.ctrl);
      EXPECT_EQ(use_fog, c.fog_switches ? !fog : fog) << "ctrl " << c.ctrl;
      EXPECT_EQ(sound_event_log, c.log_switches ? !log : log) << "ctrl " << c.ctrl;
    }
  }
}

// Each press of a tick acts, in its order, with the Ctrl it was pressed
// with: a quick Ctrl+F12 has let Ctrl go before the tick runs, and a key
// pressed twice in a tick acts twice.
TEST_F(DevWorldKeys, EachPressActsWithTheCtrlItCarried)
{
  struct Event
  {
    int type, vk;
    bool ctrl;  // held at the event
  };
  const auto chord = [](int vk) {
    return std::vector<Event>{{INPUT_KEY_DOWN, VK_CONTROL, true}, {INPUT_KEY_DOWN, vk, true},
                              {INPUT_KEY_UP, vk, true}, {INPUT_KEY_UP, VK_CONTROL, false}};
  };
  const bool fps = show_fps;
  const struct
  {
    const char* what;
    std::vector<Event> events;  // all within one tick
    std::function<bool()> done;
  } cases[] = {
      {"Ctrl+F12 pressed and let go within the tick", chord(VK_F12),
       [] { return cur_game_mode == game_menu_mode && calls.cheat_menu == 1; }},
      {"F12 pressed after Ctrl was let go",
       {{INPUT_KEY_DOWN, VK_CONTROL, true}, {INPUT_KEY_UP, VK_CONTROL, false}, {INPUT_KEY_DOWN, VK_F12, false}},
       [] { return cur_game_mode == play_mode && calls.cheat_menu == 0; }},
      {"Ctrl+M, then M alone", [&] {
         std::vector<Event> e = chord('M');
         e.push_back({INPUT_KEY_DOWN, 'M', false});
         return e;
       }(),
       [] { return calls.monsters == 1; }},
      {"F1 twice", {{INPUT_KEY_DOWN, VK_F1, false}, {INPUT_KEY_UP, VK_F1, false}, {INPUT_KEY_DOWN, VK_F1, false}},
       [&] { return show_fps == fps; }},
  };
  for (const auto& c : cases) {
    if (&c != cases) {  // each case on fresh counts
      TearDown();
      SetUp();
    }
    cur_game_mode = play_mode;
    for (const Event& e : c.events) key_event(e.type, e.vk, e.ctrl);
    handle_dev_hotkeys();
    EXPECT_TRUE(c.done()) << c.what;
  }
  show_fps = fps;
}
}  // namespace
