// The sound events our plug-in raises: the hum of each portal as a tracked
// positional sound, the portal entered, the player's dash and menu clicks,
// missiles heard in flight, the world's sounds fading in the game menu, the
// world's own objects (spells to find, gatherers, volcanoes, sensors), and
// a scripted play that raises every one of the 43 events.
// A test sound script records every event it is asked for.
#include "audio_fixture.h"
#include "flat_land.h"

#include "gameobj/creatures.h"
#include "gameshell/gameCamera.h"
#include "gameshell/gameModes.h"
#include "gameshell/gameobjHost.h"
#include "gameshell/soundEvents.h"
#include "gameshell/soundScript.h"
#include "gameshell/controls.h"
#include "gameshell/gameobjExports.h"

#include "gameshell/universe.h"

#include "gameobj/objectKinds.h"

#include "engine/app.h"
#include "engine/d3d_render.h"
#include "engine/input.h"
#include "scripting/sqbindCall.h"
#include "world/heightmapData.h"
#include "worldrender/scenePasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <type_traits>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

class GameobjSounds : public AudioTest
{
protected:
  void SetUp() override
  {
    AudioTest::SetUp();
    load_gameobj_library(QM_GAMEOBJ_PLUGIN);
    flat_land(0.f);
    camera_pos = make4f(0, 0, 0, 1);
    write_sound("loop.wav", 1.0, 1, [](double t, int) { return tone(t, 300); });
    std::string script = test_sound_dir() + "/plugin_sounds.nut";
    std::string text = "raised <- [];\n"
                       "local s = load_sample(\"" + test_sound_dir() + "/loop.wav\", 16, SNDF_3D | SNDF_LOOP);\n"
                       "events <- {};\n"
                       "foreach (name in [";
    for (const char* n : sound_event_name) text += std::string("\"") + n + "\", ";
    text += "]) { local n = name; events[n] <- function() { raised.append(n); return get_channel(s); }; }\n";
    std::ofstream(script) << text;
    init_sound_vm(script.c_str());
  }
  void TearDown() override
  {
    remove_all_gameobj();
    close_game_menu();
    unload_gameobj();
    destroy_queued_gui_elements();
    close_sound_vm();
    sound_script_vm.files.clear();
    tracked_3d_sounds.clear();
    AudioTest::TearDown();
  }

  // The events raised since the last call.
  std::vector<std::string> raised()
  {
    HSQUIRRELVM vm = sound_script_vm.vm;
    std::vector<std::string> out;
    sq_pushroottable(vm);
    sq_pushstring(vm, "raised", -1);
    sq_get(vm, -2);
    for (SQInteger i = 0; i < sq_getsize(vm, -1); i++) {
      sq_pushinteger(vm, i);
      sq_get(vm, -2);
      const SQChar* s = "";
      sq_getstring(vm, -1, &s);
      out.push_back(s);
      sq_poptop(vm);
    }
    sq_arrayresize(vm, -1, 0);
    sq_pop(vm, 2);
    return out;
  }

  void placePortal(int x, int z)
  {
    HSQUIRRELVM vm = open_script_vm(1024);
    bind_gameobj(vm);
    std::string script = "place_portal(" + std::to_string(x) + ", " + std::to_string(z) + ", 2);";
    ASSERT_TRUE(compile_script_buffer(vm, script.c_str(), SQInteger(script.size()), "test"));
    sq_pushroottable(vm);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue)));
    sq_pop(vm, 1);
    close_script_vm(vm);
  }

  // ---- a player in play who casts, over flat land ----

  HSQUIRRELVM play_vm = nullptr;

  void startPlay(float x, float z)
  {
    flat_land(0.f);
    init_input(nullptr);
    d3d_wd = 800;
    d3d_ht = 600;
    isAppActive = true;
    end_input_frame();
    play_vm = open_script_vm(1024);
    bind_gameobj(play_vm);
    sq_newtable(play_vm);
    cur_game_info = sqbind::SqObject::fromStack(play_vm, -1);
    sq_pop(play_vm, 1);
    local_player = create_player(make4f(x, 30.f, z, 1.f));
    set_game_mode(play_mode);
    lookDownAt(x, z);
  }
  void endPlay()
  {
    set_game_mode(nullptr);
    remove_all_gameobj();
    local_player = nullptr;
    cur_game_info.reset();
    close_script_vm(play_vm);
    close_spells_ui();
    end_input_frame();
  }
  static void lookDownAt(float x, float z)
  {
    cur_view_itm.row[0] = make4f(1, 0, 0, 0);
    cur_view_itm.row[1] = make4f(0, 0, 1, 0);
    cur_view_itm.row[2] = make4f(0, -1, 0, 0);
    cur_view_itm.row[3] = make4f(x, 30.f, z, 1.f);
  }
  bool runScript(const std::string& script)
  {
    if (!compile_script_buffer(play_vm, script.c_str(), SQInteger(script.size()), "test")) return false;
    sq_pushroottable(play_vm);
    const bool ok = SQ_SUCCEEDED(sq_call(play_vm, 1, SQFalse, SQTrue));
    sq_pop(play_vm, 1);
    return ok;
  }
  // The spell on the left button, pressed for one tick of play.
  void castLeft(int id)
  {
    sq_pushobject(play_vm, cur_game_info.o);
    sq_pushstring(play_vm, "spells", -1);
    sq_newarray(play_vm, 0);
    for (int i = 0; i < 2 + SPELL_GRID_NX * SPELL_GRID_NY; ++i) {
      sq_pushinteger(play_vm, i == 0 ? id : 0);
      sq_arrayappend(play_vm, -2);
    }
    sq_newslot(play_vm, -3, SQFalse);
    sq_pop(play_vm, 1);
    load_spells();
    push_input_event(INPUT_BUTTON_DOWN, 1, 0, 0, 10, 10);
    update_spells_ui(0.05f);
    push_input_event(INPUT_BUTTON_UP, 1, 0, 0, 10, 10);
    end_input_frame();
    tick();
  }
  // One tick of play: the objects, the land and the tracked sounds.
  static void tick()
  {
    update_gameobj(0.05f);
    HeightmapData::updateHmap(0.05f);
    shift_tracked_sounds(camera_pos);
    render_seconds(0.05);
  }
  static void ticks(int n)
  {
    for (int i = 0; i < n; ++i) tick();
  }

  // The world's own objects round (40..100, 40..100), the player far off:
  // a spell to find, a gatherer, a volcano about to erupt, a sensor that
  // opens a portal.
  void placeWorldObjects()
  {
    ASSERT_TRUE(runScript("SpellObject(40.0, 3.0, 40.0); ManaGatherer(60.0, 0.0, 60.0);"
                          "NaturalVolcano(80.0, 0.0, 80.0); Sensor(100.0, 0.0, 100.0);"));
    SpellObject_list[0]->spellId = 43;
    NaturalVolcano_list[0]->nextEruption = 0.01f;
    Sensor_list[0]->event = EVENT_PORTAL_OPENING;
  }
};

typedef std::vector<std::string> Names;

TEST_F(GameobjSounds, EachPortalHumsWhereItStandsUntilItIsGone)
{
  placePortal(250, 40);
  update_gameobj(0.05f);
  EXPECT_EQ(raised(), Names{"portal_loop"});
  ASSERT_EQ(tracked_3d_sounds.size(), 1u);
  unsigned hum = tracked_3d_sounds[0];
  vec4f p;
  ASSERT_TRUE(get_sound_3d_pos(hum, p));
  EXPECT_FLOAT_EQ(p[0], -5.5f);  // the copy of x = 250.5 nearest the camera at 0
  EXPECT_FLOAT_EQ(p[2], 40.5f);
  update_gameobj(0.05f);
  EXPECT_EQ(raised(), Names{}) << "one hum per portal";

  // A new world stops the world's sounds; the hum starts again.
  stop_world_sounds();
  render_seconds(0.05);
  update_gameobj(0.05f);
  EXPECT_EQ(raised(), Names{"portal_loop"});

  unsigned second = tracked_3d_sounds.back();
  remove_all_gameobj();
  update_gameobj(0.05f);
  render_seconds(0.3);
  EXPECT_FALSE(is_sound_playing(second));
  EXPECT_EQ(raised(), Names{});
}

TEST_F(GameobjSounds, FlyingIntoAPortalAndDashingAreHeard)
{
  placePortal(30, 40);
  raised();
  Matrix44 camera;
  set_game_mode(play_mode);
  void* player = create_player(make4f(30.5f, 2.f, 30.f, 1.f));
  GameObj* obj = as_gameobj(static_cast<BaseObject*>(player));
  vec4f step = make4f(0, 0, 0.5f, 0);
  obj->move(0.05f, 1.f, &step, &camera, 1);  // a dash starts
  obj->move(0.05f, 1.f, &step, &camera, 1);  // and goes on
  EXPECT_EQ(raised(), Names{"generic_cast"});
  step = make4f(0, 0, 9.f, 0);
  obj->move(0.05f, 1.f, &step, &camera, 0);
  EXPECT_EQ(cur_game_mode, warp_mode);
  EXPECT_EQ(raised(), Names{"use_portal"});
  set_game_mode(nullptr);
}

TEST_F(GameobjSounds, MenuKeysClick)
{
  open_main_menu();
  isAppActive = true;
  push_input_event(INPUT_KEY_DOWN, 40, 0, 0, 0, 0);  // arrow down
  update_game_menu(0.05f);
  end_input_frame();
  EXPECT_EQ(raised(), Names{"main_menu"});
  update_game_menu(0.05f);
  EXPECT_EQ(raised(), Names{}) << "no key, no click";
}

// Every missile is heard while it flies: its sound starts with the flight,
// follows it (a tracked sound at its place) and fades out where it lands.
TEST_F(GameobjSounds, MissilesAreHeardWhereTheyFly)
{
  struct Case
  {
    int spell;
    const char* flight;
  } cases[] = {
      {39, "fireball_missile"}, {40, "generic_missile"}, {43, "meteor_missile"}, {44, "generic_missile"},
      {45, "generic_missile"},  {41, "generic_missile"}, {46, "generic_missile"}, {47, "generic_missile"},
      {48, "generic_missile"},  {49, "thstorm_missile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spell);
    startPlay(100.f, 100.f);
    stop_world_sounds();  // a burst of the case before may still sound
    local_player->mana = PLAYER_MAX_MANA;
    castLeft(c.spell);
    std::vector<std::string> r = raised();
    ASSERT_NE(std::find(r.begin(), r.end(), c.flight), r.end());
    // The flight sound is where the missile is now.
    unsigned flying = tracked_3d_sounds.empty() ? 0 : tracked_3d_sounds.back();
    ASSERT_TRUE(is_sound_playing(flying));
    ticks(2);
    vec4f heard, at = v_zero();
    ASSERT_TRUE(get_sound_3d_pos(flying, heard));
    for_each_list([&](auto& list) {
      typedef std::remove_pointer_t<std::decay_t<decltype(*list.data)>> T;
      if constexpr (std::is_base_of_v<Missile, T>)
        for (T* m : list) at = m->pos;
    });
    EXPECT_NEAR(heard[1], at[1], 1e-3f);
    EXPECT_NEAR(heard[2], wrapped_world_delta(at[2], 0.f), 1e-3f);
    ticks(140);  // landed (the meteor falls from high up)
    EXPECT_FALSE(is_sound_playing(flying));
    endPlay();
  }
}

// A cast that cannot be paid fizzles where the player is, not at the
// world's origin.
TEST_F(GameobjSounds, AFailedCastIsHeardAtThePlayer)
{
  startPlay(30.f, 40.f);
  raised();
  local_player->mana = 0.f;
  castLeft(44);
  EXPECT_EQ(raised(), Names{"spell_discharge"});
  ASSERT_FALSE(tracked_3d_sounds.empty());
  vec4f p;
  ASSERT_TRUE(get_sound_3d_pos(tracked_3d_sounds.back(), p));
  EXPECT_FLOAT_EQ(p[0], 30.f);
  EXPECT_FLOAT_EQ(p[2], 40.f);
  endPlay();
}

// The world's sounds fade out as the game menu opens (the world stands
// still behind it) and its lasting sounds come back with the first tick of
// play after it closes.
TEST_F(GameobjSounds, TheWorldsSoundsFadeWhileTheGameMenuIsOpen)
{
  placePortal(10, 10);
  update_gameobj(0.05f);
  ASSERT_EQ(tracked_3d_sounds.size(), 1u);
  render_seconds(0.1);
  const double playing = render_seconds(0.2).rms();
  EXPECT_GT(playing, 0.01);
  raised();
  open_game_menu();
  const Mix fading = render_seconds(0.3);
  EXPECT_LT(fading.rms(0.2, 0.3), fading.rms(0.0, 0.1) * 0.5) << "it fades, not stops";
  EXPECT_GT(fading.rms(0.0, 0.1), 0.005);
  EXPECT_LT(render_seconds(0.2).rms(), 1e-4) << "the world is silent behind the menu";
  close_game_menu();
  update_gameobj(0.05f);
  EXPECT_EQ(raised(), Names{"portal_loop"});
  render_seconds(0.1);
  EXPECT_NEAR(render_seconds(0.2).rms(), playing, playing * 0.5);
}

// A creature calls as it appears; its call follows it as it flies; one
// loaded from a saved world does not announce itself again.
TEST_F(GameobjSounds, ACreaturesCallFollowsItAndALoadedOneIsNotNew)
{
  startPlay(200.f, 200.f);
  ASSERT_TRUE(runScript("WyvernMonster(20.0, 14.0, 30.0);"));
  tick();
  EXPECT_EQ(raised(), Names{"wyvern_spawn"});
  Creature* c = static_cast<Creature*>(WyvernMonster_list[0]);
  const unsigned voice = c->voice;
  ASSERT_TRUE(is_sound_playing(voice));
  const vec4f start = c->pos;
  ticks(20);
  vec4f heard;
  ASSERT_TRUE(get_sound_3d_pos(voice, heard));
  EXPECT_GT(std::fabs(c->pos[0] - start[0]) + std::fabs(c->pos[2] - start[2]), 1.f) << "it flew";
  EXPECT_NEAR(heard[0], c->pos[0], 1e-3f);
  EXPECT_NEAR(heard[1], c->pos[1] + 0.5f, 1e-3f);
  EXPECT_NEAR(heard[2], c->pos[2], 1e-3f);

  MemoryOutputBuffer out;
  save_gameobjs(out);
  remove_all_gameobj();
  raised();
  MemoryInputStream in(out.bytes.data, out.bytes.num);
  load_gameobjs(in);
  local_player = Player_list[0];
  tick();
  for (const std::string& n : raised()) EXPECT_NE(n, "wyvern_spawn");
  endPlay();
}

// Each is raised where it happens; the loops (a spell object's, a
// gatherer's) start once, follow their object and end with it.
TEST_F(GameobjSounds, TheWorldsOwnObjectsAreHeardWhereTheyAct)
{
  startPlay(200.f, 200.f);
  raised();
  placeWorldObjects();
  tick();
  auto had = [](const Names& names, const char* name) {
    return int(std::count(names.begin(), names.end(), std::string(name)));
  };
  Names now = raised();
  for (const char* name : {"volcano_explosion", "spell_appears", "spell_loop", "mana_idle"})
    EXPECT_EQ(had(now, name), 1) << name;
  unsigned hum = SpellObject_list[0]->hum;
  vec4f p;
  ASSERT_TRUE(get_sound_3d_pos(hum, p)) << "the spell's hum is not playing";
  EXPECT_FLOAT_EQ(p[0], 40.f);
  EXPECT_FLOAT_EQ(p[2], 40.f);
  tick();
  now = raised();
  for (const char* name : {"spell_appears", "spell_loop", "mana_idle"}) EXPECT_EQ(had(now, name), 0) << name;

  local_player->pos = make4f(100.f, 2.f, 101.f, 1.f);  // into the sensor
  tick();
  now = raised();
  EXPECT_EQ(had(now, "trigger_activated"), 1);
  EXPECT_EQ(had(now, "portal_appears"), 1);

  local_player->pos = SpellObject_list[0]->pos;  // through the spell
  tick();
  EXPECT_EQ(had(raised(), "pick_up_spell"), 1);
  ticks(6);
  EXPECT_FALSE(is_sound_playing(hum)) << "the hum outlived its spell";
  endPlay();
}

// A mana ball is heard where it flies and falls silent when it reaches the
// castle; the Volcano spell bursts open where it lands, as a vent does.
TEST_F(GameobjSounds, AManaBallIsHeardInFlightAndAVolcanoBurstsWhereItLands)
{
  startPlay(100.f, 100.f);
  ASSERT_TRUE(runScript("CastleObject(130.0, 1.0, 100.0); ManaBall(100.0, 5.0, 100.0);"));
  local_player->castle = CastleObject_list[0];
  ManaBall* b = ManaBall_list[0];
  b->target = CastleObject_list[0];
  b->amount = 5.f;
  b->life = 30.f;
  raised();
  ticks(3);
  EXPECT_EQ(raised(), Names{"generic_missile"});
  vec4f heard;
  ASSERT_TRUE(get_sound_3d_pos(b->sound, heard)) << "the ball is not heard";
  EXPECT_NEAR(heard[1], b->pos[1], 1e-3f);
  const unsigned flight = b->sound;
  ticks(80);  // 30 units at 12 a second, and the fade after
  EXPECT_EQ(ManaBall_list.num, 0);
  EXPECT_FALSE(is_sound_playing(flight)) << "the ball's sound outlived it";

  local_player->mana = PLAYER_MAX_MANA;
  castLeft(46);
  ticks(140);
  const Names r = raised();
  EXPECT_EQ(std::count(r.begin(), r.end(), std::string("volcano_explosion")), 1);
  endPlay();
}

// Raised by the game itself, not the plug-in: the arrival in a world (its
// generation, tested with the world script).
const std::set<std::string> RAISED_BY_THE_GAME = {"enter_world"};

// A scripted play: menus, every spell cast (and one that fails), a portal
// passed, creatures that come, call, strike, are burnt and killed, a tree that burns
// and grows again. Every event of the table is raised by it.
TEST_F(GameobjSounds, AScriptedPlayRaisesEveryEvent)
{
  std::set<std::string> heard;
  auto collect = [&] {
    for (const std::string& n : raised()) heard.insert(n);
  };

  // Menus.
  open_main_menu();
  isAppActive = true;
  push_input_event(INPUT_KEY_DOWN, 40, 0, 0, 0, 0);
  update_game_menu(0.05f);
  end_input_frame();
  close_game_menu();
  open_universe_gui();
  push_input_event(INPUT_KEY_DOWN, 40, 0, 0, 0, 0);
  update_game_menu(0.05f);
  end_input_frame();
  close_game_menu();
  collect();

  // Every spell, each with time to land and act; the lasting ones go on.
  startPlay(100.f, 100.f);
  toggle_mana_cheat();
  const int spells[] = {39, 40, 41, 43, 44, 45, 46, 47, 48, 49, 50, 51, 68, 83};
  for (int id : spells) {
    castLeft(id);
    ticks(40);
  }
  toggle_mana_cheat();
  local_player->mana = 0.f;
  castLeft(39);  // too little mana
  ticks(20);
  collect();
  endPlay();

  // Creatures round a player far from any castle: they come, call, strike,
  // and fire hurts them; a tree burns down and grows again.
  startPlay(60.f, 200.f);
  local_player->pos[1] = 1.f;  // down among them
  ASSERT_TRUE(runScript("WyvernMonster(62.0, 3.0, 200.0); LandMonster(61.0, 0.0, 200.0);"
                        "BirdMonster(60.0, 3.0, 202.0); TreeObject(66.0, 0.0, 200.0);"));
  ticks(200);
  collect();
  toggle_mana_cheat();
  lookDownAt(62.f, 200.f);
  castLeft(39);
  lookDownAt(66.f, 200.f);
  castLeft(39);
  ticks(40);
  toggle_mana_cheat();
  for (BirdMonster* b : BirdMonster_list) b->hurt(1.f);
  collect();
  // The last of them killed: the combat is over.
  for (Creature* c : std::vector<Creature*>{LandMonster_list.begin(), LandMonster_list.end()}) c->hurt(1e6f);
  for (Creature* c : std::vector<Creature*>{BirdMonster_list.begin(), BirdMonster_list.end()}) c->hurt(1e6f);
  for (Creature* c : std::vector<Creature*>{WyvernMonster_list.begin(), WyvernMonster_list.end()}) c->hurt(1e6f);
  ticks(40);
  collect();
  ticks(20 * int(TREE_REGROW_TIME + 10.f));
  collect();
  endPlay();

  // The world's own objects: a spell found and taken, a gatherer's hum, an
  // eruption, a sensor that opens a portal.
  startPlay(200.f, 200.f);
  placeWorldObjects();
  tick();
  local_player->pos = make4f(100.f, 2.f, 101.f, 1.f);
  tick();
  local_player->pos = SpellObject_list[0]->pos;
  tick();
  collect();
  endPlay();

  // A portal hums and is flown into.
  placePortal(30, 40);
  update_gameobj(0.05f);
  Matrix44 camera;
  set_game_mode(play_mode);
  void* player = create_player(make4f(30.5f, 2.f, 30.f, 1.f));
  vec4f step = make4f(0, 0, 9.f, 0);
  as_gameobj(static_cast<BaseObject*>(player))->move(0.05f, 1.f, &step, &camera, 0);
  set_game_mode(nullptr);
  collect();

  int missing = 0;
  for (const char* name : sound_event_name) {
    if (RAISED_BY_THE_GAME.count(name)) continue;
    EXPECT_TRUE(heard.count(name)) << name << " was never raised";
    missing += !heard.count(name);
  }
  EXPECT_EQ(missing, 0);
}

}  // namespace

namespace
{
// Combat starts with its sound as a creature first has the player in sight,
// before its blow; every blow on the player is heard as it lands and
// reddens the view;
// combat ends with its sound at once when the attacker dies, and after a
// calm when it loses the player.
TEST_F(GameobjSounds, CombatStartsAndEndsWithItsSoundsAndBlowsAreHeard)
{
  HSQUIRRELVM vm = open_script_vm(1024);
  bind_gameobj(vm);
  // The combat's and the player's events (creatures are heard too).
  auto combat = [&]() {
    Names out;
    for (const std::string& n : raised())
      if (n == "start_combat" || n == "end_combat" || n == "player_hit") out.push_back(n);
    return out;
  };
  auto run = [&](const char* script) {
    ASSERT_TRUE(compile_script_buffer(vm, script, SQInteger(strlen(script)), "test"));
    sq_pushroottable(vm);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue)));
    sq_pop(vm, 1);
  };
  set_game_mode(play_mode);
  local_player = create_player(make4f(30.f, 3.f, 30.f, 1.f));
  GameObj* player = as_gameobj(local_player);
  run("BirdMonster(30.0, 3.0, 38.0);");  // where a bird strikes from
  cur_frame_color = v_zero();
  raised();
  update_gameobj(0.05f);
  EXPECT_EQ(combat(), Names{"start_combat"});
  // Its swoop reaches the player within a second.
  Names blow;
  for (int i = 0; i < 20 && blow.empty(); i++) {
    update_gameobj(0.05f);
    blow = combat();
  }
  EXPECT_EQ(blow, Names{"player_hit"});
  EXPECT_GT(cur_frame_color[3], 0.f);
  update_gameobj(0.05f);
  EXPECT_EQ(combat(), Names{}) << "one combat, one blow so far";

  // The bird dies: combat is over at once.
  BirdMonster_list[0]->hurt(1000.f);
  update_gameobj(0.05f);
  EXPECT_EQ(combat(), Names{"end_combat"});

  // Another one loses the player, who flew far off: over after the calm.
  run("BirdMonster(30.0, 3.0, 40.0);");
  update_gameobj(0.05f);
  EXPECT_EQ(combat(), Names{"start_combat"});
  vec4f at;
  Matrix44 camera;
  vec4f jump = make4f(200.f, 3.f, 200.f, 1.f) - *player->getPos(&at);
  player->move(0.05f, 1.f, &jump, &camera, 0);
  int ticks = 0;
  std::vector<std::string> heard;
  while (heard.empty() && ticks < 200) {
    update_gameobj(0.05f);
    heard = combat();
    ticks++;
  }
  EXPECT_EQ(heard, Names{"end_combat"});
  EXPECT_NEAR(ticks * 0.05f, 3.f, 0.11f);

  // A player who leaves the world in a fight (the world goes on without it)
  // hears no end of it.
  run("BirdMonster(200.0, 3.0, 205.0);");
  update_gameobj(0.05f);
  EXPECT_EQ(combat(), Names{"start_combat"});
  local_player->destroy();
  local_player = nullptr;
  for (int i = 0; i < 100; i++) update_gameobj(0.05f);
  EXPECT_EQ(combat(), Names{});
  set_game_mode(nullptr);
  remove_all_gameobj();
  close_script_vm(vm);
}
}  // namespace
