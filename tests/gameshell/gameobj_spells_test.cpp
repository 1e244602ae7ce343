// Our plug-in's spells on a small world, cast as the player casts them: the
// spell chosen for the left button (through the saved choice), the button
// pressed, the plug-in's tick run. The land spells fly as missiles and act
// where they land. Each spell's work is checked cell by cell against the
// cells it must leave alone; mana pays for every cast.
#include "gameshell/controls.h"
#include "gameshell/gameCamera.h"
#include "gameshell/gameModes.h"
#include "gameshell/gameobjExports.h"
#include "gameshell/gameobjHost.h"
#include "gameshell/universe.h"

#include "gameobj/guiWidgets.h"
#include "gameobj/hudLayout.h"
#include "gameobj/noticeStack.h"
#include "gameobj/objectKinds.h"

#include "engine/app.h"
#include "engine/config.h"
#include "engine/d3d_render.h"
#include "engine/gameShellServices.h"
#include "engine/input.h"
#include "engine/paths.h"
#include "engine/streams.h"
#include "scripting/sqbind.h"
#include "worldrender/scenePasses.h"
#include "world/heightmapData.h"
#include "world/houses.h"

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <functional>
#include <set>
#include <vector>

using namespace HeightmapData;

namespace
{
const float GROUND = 10.f;
const float CX = 100.f, CZ = 100.f;  // where every spell is aimed
const float DT = 0.05f;

class GameobjSpells : public ::testing::Test
{
protected:
  HSQUIRRELVM vm = nullptr;

  void SetUp() override
  {
    init_input(nullptr);
    d3d_wd = 800;
    d3d_ht = 600;
    isAppActive = true;
    end_input_frame();
    load_gameobj_library(QM_GAMEOBJ_PLUGIN);
    HeightmapData::reset();
    for (int i = 0; i < HMAP_CELLS; ++i) hmap[i] = target_hmap[i] = GROUND;
    local_player = create_player(make4f(CX, GROUND + 30.f, CZ, 1.f));
    look_down_at(CX, CZ);
    vm = open_script_vm(1024);
    sq_newtable(vm);
    cur_game_info = sqbind::SqObject::fromStack(vm, -1);
    sq_pop(vm, 1);
  }
  void TearDown() override
  {
    remove_all_gameobj();
    cur_game_info.reset();
    close_script_vm(vm);
    close_spells_ui();
    unload_gameobj();
    destroy_queued_gui_elements();
    end_input_frame();
  }

  static Player* player() { return local_player; }

  // The view from above, straight down onto (x, z).
  static void look_down_at(float x, float z)
  {
    cur_view_itm.row[0] = make4f(1, 0, 0, 0);
    cur_view_itm.row[1] = make4f(0, 0, 1, 0);
    cur_view_itm.row[2] = make4f(0, -1, 0, 0);
    cur_view_itm.row[3] = make4f(x, GROUND + 30.f, z, 1.f);
  }

  // cur_game_info["spells"] := values, then the plug-in reads it.
  void set_saved_spells(const std::vector<SQInteger>& values)
  {
    sq_pushobject(vm, cur_game_info.o);
    sq_pushstring(vm, "spells", -1);
    sq_newarray(vm, 0);
    for (SQInteger v : values) {
      sq_pushinteger(vm, v);
      sq_arrayappend(vm, -2);
    }
    sq_newslot(vm, -3, SQFalse);
    sq_pop(vm, 1);
  }
  std::vector<SQInteger> saved_spells()
  {
    std::vector<SQInteger> out;
    sq_pushobject(vm, cur_game_info.o);
    sq_pushstring(vm, "spells", -1);
    if (SQ_SUCCEEDED(sq_get(vm, -2))) {
      for (SQInteger i = 0; i < sq_getsize(vm, -1); ++i) {
        sq_pushinteger(vm, i);
        sq_get(vm, -2);
        SQInteger v = -1;
        sq_getinteger(vm, -1, &v);
        out.push_back(v);
        sq_pop(vm, 1);
      }
      sq_pop(vm, 1);
    }
    sq_pop(vm, 1);
    return out;
  }
  // The choice with these two spells on the buttons and these in the grid.
  void choose(int left, int right, const std::vector<int>& grid)
  {
    std::vector<SQInteger> v = {left, right};
    for (int id : grid) v.push_back(id);
    v.resize(2 + SPELL_GRID_NX * SPELL_GRID_NY, 0);
    set_saved_spells(v);
    load_spells();
  }
  // The choice with these two spells on the buttons and every spell in the grid.
  void hold(int left, int right) { choose(left, right, {39, 40, 41, 43, 44, 45, 46, 47, 48, 49, 50, 51, 68, 71, 83}); }

  // One play tick with these spell buttons (1 left, 2 right) pressed: the
  // casts, then the objects' tick.
  static void press(std::initializer_list<int> buttons)
  {
    for (int b : buttons) push_input_event(INPUT_BUTTON_DOWN, b, 0, 0, 10, 10);
    update_spells_ui(DT);
    for (int b : buttons) push_input_event(INPUT_BUTTON_UP, b, 0, 0, 10, 10);
    end_input_frame();
    update_gameobj(DT);
  }

  // Both spell buttons pressed at once, both holding that spell.
  void cast_with_both_buttons(int id)
  {
    hold(id, id);
    press({1, 2});
  }

  // One play tick with the left spell button pressed.
  void cast_left(int id)
  {
    hold(id, 0);
    press({1});
  }
  static int land_missiles()
  {
    return FaultMissile_list.num + HillMissile_list.num + PitMissile_list.num + VolcanoMissile_list.num +
           WaterSourceMissile_list.num + WaterSinkMissile_list.num + ThunderstormMissile_list.num;
  }
  // A land spell cast and flown to the land: ticks until its missile has
  // landed (the tick it lands in is counted); how many that took.
  int cast_and_land(int id)
  {
    cast_left(id);
    EXPECT_EQ(land_missiles(), 1) << "the land spell " << id << " flies";
    int n = 1;
    while (land_missiles() && n < 200) {
      update_gameobj(DT);
      ++n;
    }
    EXPECT_EQ(land_missiles(), 0);
    return n;
  }
  // One play tick of the spell screen, and one key pressed in a tick.
  static void tick()
  {
    update_spells_ui(DT);
    if (spells_gui_screen) spells_gui_screen->restyle();
    end_input_frame();
  }
  static void key(int vk)
  {
    push_input_event(INPUT_KEY_DOWN, vk, 0, 0, -1, -1);
    push_input_event(INPUT_KEY_UP, vk, 0, 0, -1, -1);
    tick();
  }
  static void ticks(int n)
  {
    for (int i = 0; i < n; ++i) update_gameobj(DT);
  }
  static float fluid(int x, int z) { return water[z & 255][x & 255].amount; }
  static float target(int x, int z) { return target_hmap[cell_index(x, z)]; }

  // Every cell of the square of half-size `reach` round the aim point whose
  // value differs from `before` by more than 1e-6 lies where `inside` says.
  template <class Value, class Inside>
  static int changed_cells(Value value, float before, int reach, Inside inside)
  {
    int changed = 0;
    for (int z = int(CZ) - reach; z <= int(CZ) + reach; ++z)
      for (int x = int(CX) - reach; x <= int(CX) + reach; ++x) {
        const bool moved = std::fabs(value(x, z) - before) > 1e-6f;
        if (moved) ++changed;
        EXPECT_TRUE(!moved || inside(float(x) - CX, float(z) - CZ)) << "cell " << x << "," << z << " changed";
      }
    return changed;
  }
};

float d_of(float dx, float dz) { return std::sqrt(dx * dx + dz * dz); }

// Hill and Pit move the target heights of a round patch, fully at its
// centre and smoothly to nothing at its rim; outside it nothing moves.
TEST_F(GameobjSpells, HillAndPitMoveTheTargetsOfTheirRadiusOnly)
{
  struct Case
  {
    int id;
    float sign;
  } cases[] = {{44, 1.f}, {45, -1.f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    for (int i = 0; i < HMAP_CELLS; ++i) hmap[i] = target_hmap[i] = GROUND;
    cast_left(c.id);
    EXPECT_EQ(target(100, 100), GROUND) << "nothing moves before it lands";
    const int flight = 1 + [&] { int n = 0; while (land_missiles() && n < 200) update_gameobj(DT), ++n; return n; }();
    // 28.5 units down at LAND_MISSILE_SPEED (60 a second): ten ticks.
    EXPECT_EQ(flight, 10);
    const float r = 7.f, h = 5.f;
    EXPECT_FLOAT_EQ(target(100, 100), GROUND + c.sign * h);
    for (int dz = -10; dz <= 10; ++dz)
      for (int dx = -10; dx <= 10; ++dx) {
        const float d = d_of(float(dx), float(dz));
        const float k = d < r ? 1.f - d * d / (r * r) : 0.f;
        EXPECT_NEAR(target(100 + dx, 100 + dz), GROUND + c.sign * h * k * k, 1e-4f) << dx << "," << dz;
      }
    // The land itself follows: after a tick of the world's height morph it
    // has moved toward the new target at the centre, and only there.
    updateHmap(DT);
    EXPECT_NE(hmap[cell_index(100, 100)], GROUND);
    EXPECT_EQ(hmap[cell_index(100, 110)], GROUND);
  }
}

// Left-handed, the two spell buttons swap their spells: with Hill held on
// the left and Pit on the right, the left mouse button digs a pit.
TEST_F(GameobjSpells, LeftHandedSwapsTheSpellsOfTheTwoButtons)
{
  struct Case
  {
    bool left_handed;
    int mouse_button;
    float sign;  // + Hill, - Pit
  } cases[] = {{false, 1, 1.f}, {false, 2, -1.f}, {true, 1, -1.f}, {true, 2, 1.f}};
  const bool was = left_handed;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.left_handed ? "left-handed" : "right-handed") << ", button "
                                    << c.mouse_button);
    for (int i = 0; i < HMAP_CELLS; ++i) hmap[i] = target_hmap[i] = GROUND;
    player()->mana = 1000.f;
    left_handed = c.left_handed;
    hold(44, 45);
    push_input_event(INPUT_BUTTON_DOWN, c.mouse_button, 0, 0, 10, 10);
    update_spells_ui(DT);
    push_input_event(INPUT_BUTTON_UP, c.mouse_button, 0, 0, 10, 10);
    end_input_frame();
    ticks(20);  // the spell flies to the land
    EXPECT_FLOAT_EQ(target(100, 100), GROUND + c.sign * 5.f);
  }
  left_handed = was;
}

// The view is traced against the land: a slanted view hits the slope it
// looks at, not the ground under the player.
TEST_F(GameobjSpells, AimingFollowsTheViewToTheLand)
{
  const float s = std::sqrt(0.5f);
  cur_view_itm.row[2] = make4f(0, -s, s, 0);
  cur_view_itm.row[3] = make4f(CX, GROUND + 20.f, CZ - 20.f, 1.f);
  cast_and_land(44);
  EXPECT_EQ(target(100, 80), GROUND);  // under the player: untouched
  float best = -1.f;
  int best_z = 0;
  for (int z = 90; z <= 110; ++z)
    if (target(100, z) > best) best = target(100, z), best_z = z;
  EXPECT_NEAR(float(best_z), CZ, 2.f);

  // Looking up at the sky meets no land: a land spell is not cast.
  for (int i = 0; i < HMAP_CELLS; ++i) target_hmap[i] = GROUND;
  const float mana = player()->mana;
  cur_view_itm.row[2] = make4f(0, 1, 0, 0);
  cast_left(44);
  EXPECT_EQ(land_missiles(), 0);
  EXPECT_EQ(changed_cells(target, GROUND, 20, [](float, float) { return false; }), 0);
  EXPECT_GE(player()->mana, mana);
}

// Fracture is the world's fault: a step across the view through the
// target, inside the fault's ellipse (64 across, 128 along) and nowhere else.
TEST_F(GameobjSpells, FractureStepsTheLandInsideTheFaultEllipse)
{
  const float s = std::sqrt(0.5f);
  cur_view_itm.row[2] = make4f(0, -s, s, 0);
  cur_view_itm.row[3] = make4f(CX, GROUND + 20.f, CZ - 20.f, 1.f);
  cast_and_land(41);
  float lo = 1e9f, hi = -1e9f;
  for (int z = 0; z < 256; ++z)
    for (int x = 0; x < 256; ++x) {
      // The shorter way round the wrapping world.
      float dx = std::remainder(float(x) - CX, 256.f), dz = std::remainder(float(z) - CZ, 256.f);
      const float q = (dz / 64.f) * (dz / 64.f) + (dx / 128.f) * (dx / 128.f);
      const float t = target(x, z);
      if (q >= 1.06f) {
        EXPECT_EQ(t, GROUND) << x << "," << z;
      }
      lo = std::min(lo, t);
      hi = std::max(hi, t);
    }
  EXPECT_NEAR(hi - lo, 4.f, 0.5f);
  // The near side and the far side of the step differ.
  EXPECT_GT(std::fabs(target(100, 90) - target(100, 110)), 2.f);
}

// Sources pour rate * (1 - d / r) a second into the cells of their radius
// for their time, then go; a sink takes water out the same way.
TEST_F(GameobjSpells, WaterSourceAndSinkChangeTheWaterOfTheirRadiusEveryTick)
{
  cast_and_land(47);
  ASSERT_EQ(WaterSource_list.num, 1);
  ticks(10);
  EXPECT_NEAR(fluid(100, 100), 10 * 0.8f * DT, 1e-5f);
  EXPECT_NEAR(fluid(102, 100), 10 * 0.8f * DT * (1.f - 2.f / 3.f), 1e-5f);
  EXPECT_EQ(changed_cells(fluid, 0.f, 8, [](float dx, float dz) { return d_of(dx, dz) < 3.f; }), 25);
  ticks(600);
  EXPECT_EQ(WaterSource_list.num, 0);  // 30 seconds of flow, then gone
  const float after = fluid(100, 100);
  ticks(5);
  EXPECT_EQ(fluid(100, 100), after);

  // A sink on a lake of depth 1.
  for (int z = 0; z < 256; ++z)
    for (int x = 0; x < 256; ++x) water[z][x].amount = 1.f;
  cast_and_land(48);
  ticks(10);
  EXPECT_NEAR(fluid(100, 100), 1.f - 10 * 0.8f * DT, 1e-5f);
  changed_cells(fluid, 1.f, 10, [](float dx, float dz) { return d_of(dx, dz) < 5.f; });
  ticks(1000);
  EXPECT_EQ(fluid(100, 100), 0.f);  // emptied, never below dry
}

// The volcano raises a cone and wells lava from its top for a while.
TEST_F(GameobjSpells, VolcanoRaisesAConeAndPoursLava)
{
  cast_and_land(46);
  EXPECT_FLOAT_EQ(target(100, 100), GROUND + 4.f);
  changed_cells(target, GROUND, 12, [](float dx, float dz) { return d_of(dx, dz) < 8.f; });
  ASSERT_EQ(LavaSource_list.num, 1);
  ticks(20);
  EXPECT_NEAR(fluid(100, 100), -20 * 0.6f * DT, 1e-5f);
  changed_cells(fluid, 0.f, 12, [](float dx, float dz) { return d_of(dx, dz) < 3.2f; });
}

// Missiles fly along the view (or fall from the sky) and act where they land.
TEST_F(GameobjSpells, WaterGlobeAndMeteorActWhereTheyLand)
{
  cast_left(40);
  ASSERT_EQ(Waterball_list.num, 1);
  ticks(40);
  EXPECT_EQ(Waterball_list.num, 0);
  EXPECT_NEAR(fluid(100, 100), 1.5f, 1e-4f);
  changed_cells(fluid, 0.f, 8, [](float dx, float dz) { return d_of(dx, dz) < 3.f; });

  cast_left(43);
  ASSERT_EQ(MeteorMissile_list.num, 1);
  ticks(100);
  EXPECT_EQ(MeteorMissile_list.num, 0);
  EXPECT_LT(target(100, 100), GROUND - 1.f);  // a bowl
  // A crater only ever lowers, out to twice its radius.
  changed_cells(target, GROUND, 16, [](float dx, float dz) { return d_of(dx, dz) < 12.5f; });  // it lands within a step of the aim
  for (int z = 84; z <= 116; ++z)
    for (int x = 84; x <= 116; ++x) EXPECT_LE(target(x, z), GROUND);
}

// A thunderstorm rains on its disc and strikes for its time, then goes.
TEST_F(GameobjSpells, ThunderstormRainsOnItsDiscForItsTime)
{
  cast_and_land(49);
  ASSERT_EQ(ThunderstormObject_list.num, 1);
  ticks(20);
  EXPECT_NEAR(fluid(100, 100), 20 * 0.04f * DT, 1e-5f);
  EXPECT_NEAR(fluid(110, 100), 20 * 0.04f * DT, 1e-5f);
  changed_cells(fluid, 0.f, 20, [](float dx, float dz) { return d_of(dx, dz) < 14.f; });
  ticks(300);
  EXPECT_EQ(ThunderstormObject_list.num, 0);
}

// Castle and guard tower are built from the house templates round the
// target cell; each leaves its object.
TEST_F(GameobjSpells, CastleAndTowerAreBuiltWhereAimed)
{
  struct Case
  {
    int id;
    int half;
    DynArray<CastleObject*>* castles;
  } cases[] = {{68, 9, &CastleObject_list}, {83, 2, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    remove_all_gameobj();  // a new world: no building from the last case stands on it
    HeightmapData::reset();
    for (int i = 0; i < HMAP_CELLS; ++i) hmap[i] = target_hmap[i] = GROUND;
    local_player = create_player(make4f(CX, GROUND + 30.f, CZ, 1.f));
    const int castles = CastleObject_list.num, towers = GuardTower_list.num;
    cast_left(c.id);
    EXPECT_EQ(CastleObject_list.num, castles + (c.castles ? 1 : 0));
    EXPECT_EQ(GuardTower_list.num, towers + (c.castles ? 0 : 1));
    EXPECT_NE(cell_marks(surface[cell_index(100, 100)].bits) & MARK_HOUSE, 0u);
    const int h = c.half;
    changed_cells(target, GROUND, 14, [h](float dx, float dz) {
      return dx >= -h && dx <= h && dz >= -h && dz <= h;
    });
  }
}

// Mana: each cast pays its cost; without enough the spell is not cast and
// nothing changes; it comes back at a steady rate up to the full bar.
TEST_F(GameobjSpells, CastsPayManaAndTooLittleManaCastsNothing)
{
  player()->mana = 100.f;
  cast_and_land(44);  // Hill: 15
  EXPECT_NEAR(player()->mana, 100.f - 15.f, 1e-4f);
  player()->mana = 10.f;
  for (int i = 0; i < HMAP_CELLS; ++i) target_hmap[i] = GROUND;
  cast_left(44);
  EXPECT_EQ(changed_cells(target, GROUND, 10, [](float, float) { return false; }), 0);
  EXPECT_NEAR(player()->mana, 10.f + 2.f * DT, 1e-4f);  // regained, nothing paid

  for (int i = 0; i < 100; ++i) update_spells_ui(DT);
  EXPECT_NEAR(player()->mana, 10.f + 2.f * 101 * DT, 1e-3f);
  for (int i = 0; i < 2000; ++i) update_spells_ui(DT);
  EXPECT_EQ(player()->mana, 100.f);

  // The developer's endless mana casts for nothing.
  toggle_mana_cheat();
  player()->mana = 0.f;
  cast_and_land(45);
  EXPECT_LT(target(100, 100), GROUND);
  toggle_mana_cheat();
}

// Healing restores health up to the full bar. Use portal carries the player into the portal nearest the aim and
// needs one.
TEST_F(GameobjSpells, HealingAndUsePortalActOnThePlayer)
{
  player()->health = 30.f;
  player()->mana = 100.f;
  cast_left(50);
  EXPECT_FLOAT_EQ(player()->health, 70.f);
  cast_left(50);
  cast_left(50);
  EXPECT_FLOAT_EQ(player()->health, 100.f);  // never past the full bar

  cast_left(71);  // no portal here
  EXPECT_FLOAT_EQ(player()->pos[0], CX);
  bind_gameobj(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, "place_portal", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm, -2)));
  sq_pushroottable(vm);
  sq_pushinteger(vm, 140);
  sq_pushinteger(vm, 90);
  sq_pushinteger(vm, 2);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 4, SQFalse, SQTrue)));
  sq_pop(vm, 2);
  ASSERT_EQ(WorldPortal_list.num, 1);
  cast_left(71);
  EXPECT_FLOAT_EQ(player()->pos[0], 140.5f);
  EXPECT_FLOAT_EQ(player()->pos[2], 90.5f);
}

// The choice of spells goes into the game's table and comes back; a
// damaged or missing entry gives Hill and Pit and every spell in the grid,
// so that no spell the player found is lost with it.
TEST_F(GameobjSpells, TheSpellChoiceIsSavedWithTheGameAndCheckedOnLoad)
{
  hold(39, 83);
  save_spells();
  std::vector<SQInteger> saved = saved_spells();
  ASSERT_EQ(saved.size(), size_t(2 + SPELL_GRID_NX * SPELL_GRID_NY));
  EXPECT_EQ(saved[0], 39);
  EXPECT_EQ(saved[1], 83);
  EXPECT_EQ(saved[2], 39);
  EXPECT_EQ(saved[16], 83);
  EXPECT_EQ(saved[17], 0);

  std::vector<std::vector<SQInteger>> damaged = {
      {39, 83},                                  // short
      std::vector<SQInteger>(32, 42),           // an id not in the table
      std::vector<SQInteger>(32, -1),
      std::vector<SQInteger>(33, 0),             // long
  };
  damaged[1][0] = 39;
  for (const auto& d : damaged) {
    set_saved_spells(d);
    load_spells();
    save_spells();
    std::vector<SQInteger> now = saved_spells();
    ASSERT_EQ(now.size(), size_t(32));
    EXPECT_EQ(now[0], 44);
    EXPECT_EQ(now[1], 45);
    EXPECT_EQ(now[2], 39);
    EXPECT_EQ(now[16], 83);
  }
  // A valid choice with empty places and no right spell stands as saved.
  std::vector<SQInteger> sparse(32, 0);
  sparse[0] = 51;
  sparse[5] = 51;
  set_saved_spells(sparse);
  load_spells();
  save_spells();
  EXPECT_EQ(saved_spells(), sparse);
}

// The spell screen opens on "Select spells": a spell button pressed over a
// spell puts it on that button, the keys move the focus and choose; while
// it is open the buttons cast nothing; "Select spells" closes it.
TEST_F(GameobjSpells, TheSpellScreenChoosesTheSpellsOfTheButtons)
{
  hold(44, 45);
  key(17);  // Ctrl: "Select spells"
  ASSERT_NE(spells_gui_screen, nullptr);
  EXPECT_TRUE(spells_ui_active);
  EXPECT_TRUE(update_spells_ui_mouse(0.f));  // the pointer is the screen's

  // The boxes of the panel after its title, in grid order: Fireball first.
  BaseGuiElement* panel = spells_gui_screen->root->children[0];
  auto centre_of = [&](int i) {
    vec4f r = panel->children[1 + i]->rect;
    return std::make_pair(int((r[0] + r[2]) / 2), int((r[1] + r[3]) / 2));
  };
  auto click = [&](int i, int button) {
    auto c = centre_of(i);
    push_input_event(INPUT_MOUSE_MOVE, 0, 0, 0, c.first, c.second);
    tick();
    push_input_event(INPUT_BUTTON_DOWN, button, 0, 0, c.first, c.second);
    push_input_event(INPUT_BUTTON_UP, button, 0, 0, c.first, c.second);
    tick();
  };
  const float mana = player()->mana;
  click(0, 1);  // Fireball on the left
  click(14, 2);  // Guard tower on the right
  save_spells();
  EXPECT_EQ(saved_spells()[0], 39);
  EXPECT_EQ(saved_spells()[1], 83);
  EXPECT_EQ(Fireball_list.num, 0);  // chosen, not cast
  EXPECT_GE(player()->mana, mana);

  // Keys: the focus is on Guard tower; Right wraps to Fireball, Down goes a
  // row further (three to a row: Meteor), Enter: left; Left (Fracture),
  // Space: right.
  key(39);
  key(40);
  key(13);
  key(37);
  key(32);
  save_spells();
  EXPECT_EQ(saved_spells()[0], 43);
  EXPECT_EQ(saved_spells()[1], 41);

  key(17);
  EXPECT_EQ(spells_gui_screen, nullptr);
  EXPECT_FALSE(spells_ui_active);
  // Closed: the left button casts again.
  push_input_event(INPUT_BUTTON_DOWN, 1, 0, 0, 10, 10);
  update_spells_ui(DT);
  end_input_frame();
  EXPECT_EQ(MeteorMissile_list.num, 1);
}

// Each spell of the spell screen says what it does: the focused one's
// tooltip shows, the keys move it on, and it goes with the screen.
TEST_F(GameobjSpells, TheSpellScreenSaysWhatEachSpellDoes)
{
  auto shown_tip = [] {
    auto f = reinterpret_cast<bool (*)(vec4f*, BaseGuiElement**)>(dlsym(gameobj_dll_handle, "gameobj_placed_tooltip"));
    vec4f rect;
    BaseGuiElement* box = nullptr;
    return f && f(&rect, &box) ? std::string(static_cast<GuiBox*>(box)->label.c_str()) : std::string();
  };
  hold(44, 45);
  key(17);  // Ctrl: "Select spells"
  ASSERT_NE(spells_gui_screen, nullptr);
  tick();
  BaseGuiElement* panel = spells_gui_screen->root->children[0];
  std::vector<std::string> tips;
  for (int i = 0; i < 15; i++) tips.push_back(get_element_text(panel->children[1 + i]));
  for (const std::string& t : tips) EXPECT_FALSE(t.empty());
  EXPECT_EQ(std::set<std::string>(tips.begin(), tips.end()).size(), tips.size()) << "two spells say the same";
  // The focus starts on the left button's spell, Hill (the fifth box).
  EXPECT_EQ(shown_tip(), tips[4]);
  key(39);  // Right: Pit
  EXPECT_EQ(shown_tip(), tips[5]);
  key(17);
  ASSERT_EQ(spells_gui_screen, nullptr);
  EXPECT_EQ(shown_tip(), "");
}

// Escape closes only the screen on top of play, the spell screen; the game
// menu opens on an Escape with nothing else open. (The map, shown while a
// key is held, is the end-to-end notices test's.)
TEST_F(GameobjSpells, EscapeClosesOnlyTheScreenOnTopOfPlay)
{
  hold(44, 45);
  cur_game_mode = play_mode;
  auto escape = [] {
    push_input_event(INPUT_KEY_DOWN, 27, 0, 0, -1, -1);
    push_input_event(INPUT_KEY_UP, 27, 0, 0, -1, -1);
    handle_dev_hotkeys();
    tick();
  };
  key(17);  // Ctrl: "Select spells"
  ASSERT_NE(spells_gui_screen, nullptr);
  escape();
  EXPECT_EQ(spells_gui_screen, nullptr);
  EXPECT_EQ(cur_game_mode, play_mode);
  EXPECT_EQ(game_menu_screen, nullptr);

  escape();
  EXPECT_EQ(cur_game_mode, game_menu_mode);
  EXPECT_NE(game_menu_screen, nullptr);
  set_game_mode(nullptr);
}

// News is a notice: a fall shows one that the cast message of a cast
// without mana leaves alone, for five seconds and its fading before it goes.
TEST_F(GameobjSpells, AFallIsANoticeThatNoCastMessageReplaces)
{
  auto notice = [] {
    auto f = reinterpret_cast<const char* (*)(int, float*)>(dlsym(gameobj_dll_handle, "gameobj_notice_at"));
    const char* text = f ? f(0, nullptr) : nullptr;
    return std::string(text ? text : "");
  };
  player()->hurt(PLAYER_MAX_HEALTH);
  EXPECT_EQ(notice(), "You fell, and woke far from the creatures");
  player()->mana = 0.f;
  cast_left(44);  // too little mana for a Hill: the cast message says so
  EXPECT_EQ(HillMissile_list.num, 0);
  const float seconds = notice_seconds("You fell, and woke far from the creatures");
  EXPECT_GE(seconds, 5.f);
  for (int i = 0; i < int((seconds + NOTICE_FADE - 0.1f) / DT); ++i) update_spells_ui(DT);
  EXPECT_EQ(notice(), "You fell, and woke far from the creatures");
  for (int i = 0; i < int(0.2f / DT); ++i) update_spells_ui(DT);
  EXPECT_EQ(notice(), "");
}

// The open spell screen stands whole in the window, every spell's card in
// it, above the play display's spell buttons, which stay in sight under it:
// at every window from 640 x 360 up, 5:4 and 4:3 to 21:9 (1280 x 1005: a
// 1280 x 720 window a window manager has enlarged on a 1280 x 1024 screen).
TEST_F(GameobjSpells, TheSpellScreenKeepsAboveTheSpellButtons)
{
  hold(44, 45);
  const std::pair<int, int> sizes[] = {{640, 360},   {1280, 720},  {1280, 1005}, {1024, 768}, {1280, 1024},
                                       {2560, 1080}, {3440, 1440}, {1920, 1080}, {800, 600},  {640, 480},
                                       {840, 360},   {1600, 1200}};
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    d3d_wd = w;
    d3d_ht = h;
    key(17);
    ASSERT_NE(spells_gui_screen, nullptr);
    tick();
    BaseGuiElement* panel = spells_gui_screen->root->children[0];
    const HudLayout l = layout_hud(w, h);
    int cards = 0;
    for (BaseGuiElement* e : panel->children) {
      const vec4f r = e->rect;
      EXPECT_GE(r[0], 0.f);
      EXPECT_LE(r[2], float(w));
      EXPECT_GE(r[1], 0.f);
      EXPECT_LE(r[3], std::min(l.leftButton.y0, l.rightButton.y0));
      EXPECT_GT(r[2] - r[0], 0.f);
      cards += (e->classFlags >> GF_ITEM) & 1u;
    }
    EXPECT_EQ(cards, 15);
    const vec4f r = panel->rect;
    EXPECT_TRUE(r[0] >= 0.f && r[2] <= float(w) && r[1] >= 0.f) << r[0] << " " << r[1] << " " << r[2];
    EXPECT_LE(r[3], std::min(l.leftButton.y0, l.rightButton.y0));
    // Centred across the window; as large as the window's height allows
    // in a window of 16:9 or wider.
    EXPECT_NEAR(r[0] + r[2], float(w), 2.f);
    if (w * 9 >= h * 16) {
      EXPECT_FLOAT_EQ(panel->layoutScale, float(h) * 0.001f);
    }
    key(17);
  }
}

// Left-handed play swaps the spells the two keys cast, and every label
// follows the keys: the spell screen's footer names what each key casts,
// its focus starts on the left key's spell, and a spell chosen with a key
// (a mouse button over it, Enter or Space on the focus) is the one that
// key casts after.
TEST_F(GameobjSpells, LeftHandedLabelsAndChoicesFollowTheKeys)
{
  struct Case
  {
    bool left_handed;
    const char* opened;  // the footer when the screen opens
    const char* chosen;  // ... after Right, Enter and a right click on Fireball
    const char* left_casts;
  } cases[] = {
      {false, "Left button: Hill      Right button: Pit", "Left button: Pit      Right button: Fireball", "Pit"},
      {true, "Left button: Pit      Right button: Hill", "Left button: Volcano      Right button: Fireball", "Volcano"},
  };
  auto footer = [] {
    for (BaseGuiElement* e : spells_gui_screen->root->children[0]->children) {
      const std::string text = static_cast<GuiBox*>(e)->label.c_str();
      if (text.rfind("Left button:", 0) == 0) return text;
    }
    return std::string("(no footer)");
  };
  // The name of the spell a mouse button casts in play.
  auto cast_by = [](int button) {
    testing::internal::CaptureStdout();
    push_input_event(INPUT_BUTTON_DOWN, button, 0, 0, 10, 10);
    push_input_event(INPUT_BUTTON_UP, button, 0, 0, 10, 10);
    update_spells_ui(DT);
    end_input_frame();
    const std::string out = testing::internal::GetCapturedStdout();
    const size_t at = out.find("gameobj: cast ");
    return at == std::string::npos ? std::string("nothing") : out.substr(at + 14, out.find(" (", at) - at - 14);
  };
  const bool was = left_handed;
  mana_cheat = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left_handed ? "left-handed" : "right-handed");
    left_handed = c.left_handed;
    hold(44, 45);
    key(17);
    ASSERT_NE(spells_gui_screen, nullptr);
    EXPECT_EQ(footer(), c.opened);
    key(39);  // the focus, from the left key's spell to the next
    key(13);  // onto the left key
    BaseGuiElement* fireball = spells_gui_screen->root->children[0]->children[1];
    const vec4f r = fireball->rect;
    const int x = int((r[0] + r[2]) / 2), y = int((r[1] + r[3]) / 2);
    push_input_event(INPUT_MOUSE_MOVE, 0, 0, 0, x, y);
    tick();
    push_input_event(INPUT_BUTTON_DOWN, 2, 0, 0, x, y);
    push_input_event(INPUT_BUTTON_UP, 2, 0, 0, x, y);
    tick();
    EXPECT_EQ(footer(), c.chosen);
    key(17);
    ASSERT_EQ(spells_gui_screen, nullptr);
    EXPECT_EQ(cast_by(1), c.left_casts);
    EXPECT_EQ(cast_by(2), "Fireball");
  }
  left_handed = was;
  mana_cheat = false;
}

// A click that closes the game menu into play never casts there: the second
// press of a double click on "Resume", within the double-click time (flagged
// by the system as a double click's or not: play moves the pointer away),
// goes down in play but casts nothing. Only that press: the player's quick
// clicks after it cast each (the system flags them as a triple click's and
// more), and so does a first press after the double-click time and every
// press of a double click begun in play. A menu closed by a key leaves the
// next click to play.
TEST_F(GameobjSpells, TheClickThatResumesPlayNeverCasts)
{
  hold(43, 0);  // Meteor on the left button
  mana_cheat = true;
  world_paused = false;
  set_game_mode(play_mode);
  camera_heading = 0.f;
  camera_pitch = -1.5f;  // play's camera looks down at the land under the player
  auto casts_in = [](const std::function<void()>& step) {
    testing::internal::CaptureStdout();
    step();
    const std::string out = testing::internal::GetCapturedStdout();
    int n = 0;
    for (size_t at = out.find("gameobj: cast "); at != std::string::npos; at = out.find("gameobj: cast ", at + 1)) ++n;
    return n;
  };
  auto play_tick = [] {
    play_mode->update(DT);
    end_input_frame();
  };
  auto click_in_play = [&](int flags) {
    push_input_event(INPUT_BUTTON_DOWN, 1, 0, flags, 400, 300);
    push_input_event(INPUT_BUTTON_UP, 1, 0, 0, 400, 300);
    play_tick();
  };
  // Escape in play opens the game menu, laid out by its first tick.
  auto open_menu = [] {
    set_game_mode(game_menu_mode);
    game_menu_mode->update(DT);
    cur_game_screen->restyle();
    end_input_frame();
  };

  // Each run: the game menu opened, "Resume" clicked, then the presses.
  struct Press
  {
    int idle_ticks;  // before the press
    int flags;       // of the press: INPUT_REPEAT for a double click's
    int casts;
  };
  struct
  {
    const char* what;
    std::vector<Press> presses;
  } runs[] = {
      {"a double click on Resume, then quick clicks",
       {{0, INPUT_REPEAT, 0}, {2, INPUT_REPEAT, 1}, {2, INPUT_REPEAT, 1}, {2, INPUT_REPEAT, 1}}},
      {"the pointer moved between the presses", {{3, 0, 0}, {3, 0, 1}, {3, 0, 1}}},
      {"a single click on Resume", {{11, 0, 1}, {2, INPUT_REPEAT, 1}}},
  };
  for (const auto& run : runs) {
    open_menu();
    const vec4f r = cur_game_screen->root->children[0]->children[1]->rect;  // "Resume"
    const int x = int((r[0] + r[2]) / 2), y = int((r[1] + r[3]) / 2);
    push_input_event(INPUT_MOUSE_MOVE, 0, 0, 0, x, y);
    push_input_event(INPUT_BUTTON_DOWN, 1, 0, 0, x, y);
    push_input_event(INPUT_BUTTON_UP, 1, 0, 0, x, y);
    game_menu_mode->update(DT);
    end_input_frame();
    ASSERT_EQ(cur_game_mode, play_mode) << "the click did not choose Resume";
    for (size_t i = 0; i < run.presses.size(); ++i) {
      const Press& p = run.presses[i];
      for (int t = 0; t < p.idle_ticks; ++t) play_tick();
      EXPECT_EQ(casts_in([&] { click_in_play(p.flags); }), p.casts) << run.what << ", press " << i + 2;
    }
  }

  // The game menu closed by Escape: the click right after it casts.
  open_menu();
  push_input_event(INPUT_KEY_DOWN, VK_ESCAPE, 0, 0, -1, -1);
  push_input_event(INPUT_KEY_UP, VK_ESCAPE, 0, 0, -1, -1);
  game_menu_mode->update(DT);
  end_input_frame();
  ASSERT_EQ(cur_game_mode, play_mode) << "Escape did not close the game menu";
  EXPECT_EQ(casts_in([&] { click_in_play(0); }), 1) << "the first click after Escape";

  set_game_mode(nullptr);
  mana_cheat = false;
}

// Quick presses that fall into one play tick each act, in their order:
// two clicks cast twice; Right, Right, Enter on the spell screen hold the
// spell two to the right; a Ctrl+F12 pressed and let go within the tick
// opens the cheat menu, and its Ctrl no spell screen over it.
TEST_F(GameobjSpells, EveryPressOfATickActs)
{
  hold(44, 45);  // Hill on the left button
  mana_cheat = true;
  push_input_event(INPUT_BUTTON_DOWN, 1, 0, 0, 10, 10);
  push_input_event(INPUT_BUTTON_UP, 1, 0, 0, 10, 10);
  push_input_event(INPUT_BUTTON_DOWN, 1, 0, INPUT_REPEAT, 10, 10);  // a double click's
  push_input_event(INPUT_BUTTON_UP, 1, 0, 0, 10, 10);
  update_spells_ui(DT);
  end_input_frame();
  EXPECT_EQ(HillMissile_list.num, 2);
  mana_cheat = false;

  key(17);  // the spell screen, its focus on Hill
  ASSERT_NE(spells_gui_screen, nullptr);
  for (int vk : {VK_RIGHT, VK_RIGHT, VK_RETURN}) {
    push_input_event(INPUT_KEY_DOWN, vk, 0, 0, -1, -1);
    push_input_event(INPUT_KEY_UP, vk, 0, 0, -1, -1);
  }
  tick();
  save_spells();
  EXPECT_EQ(saved_spells()[0], 46);
  key(17);
  ASSERT_EQ(spells_gui_screen, nullptr);

  world_paused = false;
  set_game_mode(play_mode);
  const struct
  {
    int type, vk, mods;
  } chord[] = {{INPUT_KEY_DOWN, VK_CONTROL, KMOD_LCTRL},
               {INPUT_KEY_DOWN, VK_F12, KMOD_LCTRL},
               {INPUT_KEY_UP, VK_F12, KMOD_LCTRL},
               {INPUT_KEY_UP, VK_CONTROL, 0}};
  for (const auto& e : chord) {
    set_input_event_mods(e.mods);
    push_input_event(e.type, e.vk, 0, 0, -1, -1);
  }
  play_mode->update(DT);
  end_input_frame();
  EXPECT_EQ(cur_game_mode, game_menu_mode);
  EXPECT_NE(cheat_menu_screen, nullptr);
  EXPECT_EQ(cur_game_screen, cheat_menu_screen);
  EXPECT_EQ(spells_gui_screen, nullptr);
  set_game_mode(nullptr);
}

// A swap of the plug-in (the reload step, forced, with the same library)
// changes only the code: the two chosen spells, the endless mana and the
// open spell screen are all as they were, so the next click still chooses
// on the screen, and once it is closed the held spell is cast for nothing.
TEST_F(GameobjSpells, ASwapOfThePluginKeepsTheChoiceTheCheatAndTheOpenScreen)
{
  hold(44, 45);
  key(17);  // the screen opens with the focus on Hill
  key(37);  // Meteor
  key(13);  // on the left
  key(37);  // Fracture
  key(32);  // on the right
  toggle_mana_cheat();
  ASSERT_TRUE(mana_cheat);
  ASSERT_NE(spells_gui_screen, nullptr);

  const std::string plugin = QM_GAMEOBJ_PLUGIN;
  char saved_app_path[sizeof(app_path)];
  memcpy(saved_app_path, app_path, sizeof(app_path));
  snprintf(app_path, sizeof(app_path), "%s", plugin.substr(0, plugin.rfind('/') + 1).c_str());
  testing::internal::CaptureStdout();
  const bool swapped = reload_gameobj(true);
  const std::string log = testing::internal::GetCapturedStdout();
  memcpy(app_path, saved_app_path, sizeof(app_path));
  ASSERT_TRUE(swapped) << log;
  EXPECT_NE(log.find("spells: screen open again after the swap"), std::string::npos) << log;

  EXPECT_NE(spells_gui_screen, nullptr);
  EXPECT_TRUE(spells_ui_active);
  EXPECT_TRUE(mana_cheat);
  save_spells();
  EXPECT_EQ(saved_spells()[0], 43);
  EXPECT_EQ(saved_spells()[1], 41);

  // The screen still takes the buttons: a click casts nothing.
  player()->mana = 0.f;
  push_input_event(INPUT_BUTTON_DOWN, 1, 0, 0, 10, 10);
  push_input_event(INPUT_BUTTON_UP, 1, 0, 0, 10, 10);
  tick();
  EXPECT_EQ(MeteorMissile_list.num, 0);
  // Closed with its closing line, the left button casts Meteor for nothing.
  testing::internal::CaptureStdout();
  key(17);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("spells: screen closed"), std::string::npos);
  EXPECT_EQ(spells_gui_screen, nullptr);
  const float mana = player()->mana;  // a little regained while the screen was open
  push_input_event(INPUT_BUTTON_DOWN, 1, 0, 0, 10, 10);
  update_spells_ui(DT);
  end_input_frame();
  EXPECT_EQ(MeteorMissile_list.num, 1);
  EXPECT_FLOAT_EQ(player()->mana, mana + 2.f * DT);  // regained, nothing paid
  mana_cheat = false;
}

// Spells in the middle of their work save with the world and go on after a
// load exactly as they would have; a damaged state is refused and leaves
// the objects as they were.
TEST_F(GameobjSpells, LiveSpellsSaveLoadAndGoOnAsBefore)
{
  // The lasting spells, landed; then missiles in flight, a land spell's too.
  const int lasting[] = {47, 46, 49}, flying[] = {39, 43, 40, 44};
  for (int id : lasting) {
    player()->mana = 100.f;
    cast_left(id);
  }
  ticks(12);
  for (int id : flying) {
    player()->mana = 100.f;
    cast_left(id);
  }
  ticks(3);
  ASSERT_EQ(WaterSource_list.num, 1);
  ASSERT_EQ(LavaSource_list.num, 1);
  ASSERT_EQ(ThunderstormObject_list.num, 1);
  ASSERT_EQ(Fireball_list.num + MeteorMissile_list.num + Waterball_list.num, 3);
  ASSERT_EQ(HillMissile_list.num, 1);
  auto saved = [] {
    MemoryOutputBuffer out;
    save_gameobjs(out);
    return std::string(out.bytes.data, out.bytes.data + out.bytes.num);
  };
  auto load = [](const std::string& bytes) {
    MemoryInputStream in(bytes.data(), int(bytes.size()));
    load_gameobjs(in);
  };
  const std::string first = saved();
  std::vector<Water> fluid_before(&water[0][0], &water[0][0] + HMAP_CELLS);
  std::vector<float> targets_before(target_hmap, target_hmap + HMAP_CELLS);
  std::vector<float> heights_before(hmap, hmap + HMAP_CELLS);  // lava meeting water raises the land

  // What the world does with the live spells over a second ...
  ticks(20);
  std::vector<float> water_after;
  for (int i = 0; i < HMAP_CELLS; ++i) water_after.push_back(water[i >> 8][i & 255].amount);
  std::vector<float> targets_after(target_hmap, target_hmap + HMAP_CELLS);

  // ... it does the same with the loaded ones.
  remove_all_gameobj();
  std::copy(fluid_before.begin(), fluid_before.end(), &water[0][0]);
  std::copy(targets_before.begin(), targets_before.end(), target_hmap);
  std::copy(heights_before.begin(), heights_before.end(), hmap);
  load(first);
  EXPECT_EQ(saved(), first);
  local_player = Player_list[0];
  ticks(20);
  for (int i = 0; i < HMAP_CELLS; ++i) {
    ASSERT_EQ(water[i >> 8][i & 255].amount, water_after[i]) << i;
    ASSERT_EQ(target_hmap[i], targets_after[i]) << i;
  }

  // The water source's time left as NaN: refused, nothing made or lost.
  remove_all_gameobj();
  load(first);
  local_player = Player_list[0];
  std::string bad = first;
  int p = 8;
  bool patched = false;
  for (uint32_t i = 0; i < *reinterpret_cast<const uint32_t*>(&first[4]); ++i) {
    uint32_t state;
    memcpy(&state, &first[p + 17], 4);
    if (first[p] == 2) {  // WaterSource: radius, rate, time left
      const float nan = std::nanf("");
      memcpy(&bad[p + 21 + 8], &nan, 4);
      patched = true;
    }
    p += 21 + int(state);
  }
  ASSERT_TRUE(patched);
  MemoryInputStream in(bad.data(), int(bad.size()));
  EXPECT_THROW(load_gameobjs(in), InputStream::Exception);
  EXPECT_EQ(WaterSource_list.num, 1);
  EXPECT_EQ(saved(), first);
}

// ---- objects on the moving land ----

// The walls of a building's template over its levelled ground, by corner
// (dx, dz) of the block whose origin is (x0, z0); -1 where it has none.
float wall_of(int type, int dx, int dz)
{
  const HouseTemplate& t = house_templates[type == -1 ? 0 : 1];
  const char c = t.heights[(t.h - dz) * (t.w + 1) + dx];
  return c >= '0' && c <= '9' ? float(c - '0') * t.height_scale * (1.0f / 9.0f) : -1.f;
}

// The one tree, stone or figure of the world.
PluginObject* the_scenery()
{
  if (TreeObject_list.num) return TreeObject_list[0];
  if (Stone1StaticObject_list.num) return Stone1StaticObject_list[0];
  if (Menhir2StaticObject_list.num) return Menhir2StaticObject_list[0];
  return HumanoidStaticObject_list.num ? HumanoidStaticObject_list[0] : nullptr;
}

// The land's height under p, between the four cells round it.
float land_under(vec4f p)
{
  const int x = int(p[0]), z = int(p[2]);
  const float tx = p[0] - float(x), tz = p[2] - float(z);
  auto h = [](int cx, int cz) { return hmap[cell_index(cx, cz)]; };
  return (h(x, z) * (1 - tx) + h(x + 1, z) * tx) * (1 - tz) + (h(x, z + 1) * (1 - tx) + h(x + 1, z + 1) * tx) * tz;
}

// Runs the world: the land moves toward its targets, the objects tick.
void run_world(int n)
{
  for (int i = 0; i < n; ++i) {
    updateHmap(DT);
    update_gameobj(DT);
  }
}

// A Hill or a Pit cast under each kind of standing object: a building rides
// a change whole (its walls stay its walls, only their ground moves) and
// falls where the land bends too far under it (tiles gone, rubble no higher
// than its share of the walls): a castle rides any one Hill or Pit, also a
// second one once the first has settled, and falls to two at once or a
// second apart; trees,
// stones and figures fall over where the land moves far under them and keep
// on the ground while they lie; a small change carries them. Nothing is
// left floating or buried.
TEST_F(GameobjSpells, ObjectsRideTheLandUnderThemOrFallWithIt)
{
  enum Outcome { RIDES, FALLS };
  // How the spell comes: once, with both buttons at once, or once more
  // after a second or after 10 s.
  enum Casts { ONCE, TWICE_AT_ONCE, AGAIN_SOON, AGAIN_LATER };
  struct Case
  {
    const char* kind;  // a spell id (castle, tower) or a script class
    int spell;         // Hill or Pit, cast at (CX, CZ)
    float off;         // the object stands this far east of the aim point
    Outcome outcome;
    Casts casts;
  } cases[] = {
      {"83", 44, 0.f, RIDES, ONCE},  // a guard tower
      {"83", 45, 0.f, RIDES, ONCE},
      {"68", 44, 0.f, RIDES, ONCE},  // a castle: its wide block bends, but not past its limit
      {"68", 45, 0.f, RIDES, ONCE},
      {"68", 44, 8.f, RIDES, ONCE},  // at its side
      {"68", 45, -8.f, RIDES, ONCE},
      {"68", 44, 0.f, RIDES, AGAIN_LATER},
      {"68", 45, 4.f, RIDES, AGAIN_LATER},
      {"68", 44, 0.f, FALLS, TWICE_AT_ONCE},  // violent land
      {"68", 45, 4.f, FALLS, TWICE_AT_ONCE},
      {"68", 44, 0.f, FALLS, AGAIN_SOON},
      {"68", 45, 0.f, FALLS, AGAIN_SOON},
      {"TreeObject", 44, 0.f, FALLS, ONCE},
      {"TreeObject", 45, 0.f, FALLS, ONCE},
      {"TreeObject", 44, 6.f, RIDES, ONCE},  // near the hill's rim: a small rise
      {"Stone1StaticObject", 44, 0.f, FALLS, ONCE},
      {"Menhir2StaticObject", 45, 0.f, FALLS, ONCE},
      {"HumanoidStaticObject", 44, 0.f, FALLS, ONCE},
      {"HumanoidStaticObject", 45, 6.f, RIDES, ONCE},
  };
  bind_gameobj(vm);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " under spell " + std::to_string(c.spell) + " off " + std::to_string(c.off) +
                 " casts " + std::to_string(int(c.casts)));
    remove_all_gameobj();
    HeightmapData::reset();
    for (int i = 0; i < HMAP_CELLS; ++i) hmap[i] = target_hmap[i] = GROUND;
    local_player = create_player(make4f(CX, GROUND + 30.f, CZ, 1.f));
    const int building = std::atoi(c.kind);
    const int type = building == 68 ? -1 : -2;
    PluginObject* obj;
    if (building) {
      look_down_at(CX + c.off, CZ);
      cast_left(building);
      ASSERT_EQ(CastleObject_list.num + GuardTower_list.num, 1);
      obj = building == 68 ? static_cast<PluginObject*>(CastleObject_list[0]) : GuardTower_list[0];
      run_world(200);  // the walls rise
    } else {
      const std::string script = std::string(c.kind) + "(" + std::to_string(CX + c.off + 0.5f) + ", " +
                                 std::to_string(GROUND) + ", " + std::to_string(CZ + 0.5f) + ");";
      ASSERT_TRUE(compile_script_buffer(vm, script.c_str(), SQInteger(script.size()), "test"));
      sq_pushroottable(vm);
      ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue)));
      sq_pop(vm, 1);
      obj = the_scenery();
    }
    WeakPtr<PluginObject> alive(obj);
    const float y_before = obj->pos[1];
    player()->mana = 100.f;
    look_down_at(CX, CZ);
    if (c.casts == TWICE_AT_ONCE) {
      cast_with_both_buttons(c.spell);
    } else {
      cast_left(c.spell);
    }
    if (c.casts == AGAIN_SOON || c.casts == AGAIN_LATER) {
      run_world(c.casts == AGAIN_SOON ? 20 : 200);
      cast_left(c.spell);
    }
    run_world(400);  // 20 s: the land has settled
    const float sign = c.spell == 44 ? 1.f : -1.f;
    const float spells = c.casts == TWICE_AT_ONCE ? 2.f : 1.f;
    const float r = 7.f;
    auto spell_at = [&](float x, float z) {
      const float ddx = x - CX, ddz = z - CZ, d2 = ddx * ddx + ddz * ddz, k = d2 < r * r ? 1.f - d2 / (r * r) : 0.f;
      return sign * 5.f * k * k;
    };

    if (building) {
      const int half = type == -1 ? 9 : 2, w = 2 * half;
      const int x0 = int(CX + c.off) - half, z0 = int(CZ) - half;
      if (c.outcome == RIDES) {
        ASSERT_TRUE(alive.get());
        // Every wall stands on one ground, moved the spell's way.
        const float base = hmap[cell_index(x0, z0)] - wall_of(type, 0, 0);
        // A castle's wide block takes a Hill's mean rise, well under its top.
        EXPECT_GT(sign * (base - GROUND), type == -1 ? 0.3f : 2.f);
        for (int dz = 0; dz <= w; ++dz)
          for (int dx = 0; dx <= w; ++dx)
            EXPECT_NEAR(hmap[cell_index(x0 + dx, z0 + dz)], base + wall_of(type, dx, dz), 1e-3f) << dx << "," << dz;
        EXPECT_NEAR(obj->pos[1] - y_before, base - GROUND, 1e-3f);
        EXPECT_EQ(ground_type(surface[cell_index(x0 + half, z0 + half)].bits), int(GT_HOUSE));
      } else {
        EXPECT_FALSE(alive.get());
        EXPECT_EQ(CastleObject_list.num + GuardTower_list.num, 0);
        // A first spell a second before was ridden: the block moved by its mean.
        float first = 0.f;
        if (c.casts == AGAIN_SOON) {
          for (int dz = 0; dz <= w; ++dz)
            for (int dx = 0; dx <= w; ++dx) first += spell_at(float(x0 + dx), float(z0 + dz));
          first /= float((w + 1) * (w + 1));
        }
        for (int dz = 0; dz <= w; ++dz)
          for (int dx = 0; dx <= w; ++dx) {
            const int cell = cell_index(x0 + dx, z0 + dz);
            EXPECT_NE(ground_type(surface[cell].bits), int(GT_HOUSE)) << dx << "," << dz;
            EXPECT_EQ(cell_marks(surface[cell].bits) & MARK_HOUSE, 0u);
            // The land as the spell left it, with low rubble where walls stood.
            const float land = GROUND + first + spells * spell_at(float(x0 + dx), float(z0 + dz));
            EXPECT_GE(hmap[cell], land - 1e-3f) << dx << "," << dz;
            EXPECT_LE(hmap[cell], land + 0.15f * 6.75f + 1e-3f) << dx << "," << dz;
          }
      }
    } else {
      ASSERT_TRUE(alive.get());
      SceneryObject* s = static_cast<SceneryObject*>(obj);
      EXPECT_EQ(s->standing(), c.outcome == RIDES);
      EXPECT_NEAR(s->pos[1], land_under(s->pos), 1e-3f) << "neither floating nor buried";
      if (c.outcome == RIDES) {
        EXPECT_GT(sign * (s->pos[1] - y_before), 0.05f);
      }
    }
  }
}

// Violent land still brings a castle down by itself: a meteor's crater on
// its keep bends it further than any one Hill or Pit can.
TEST_F(GameobjSpells, AMeteorOnTheKeepBringsACastleDown)
{
  for (int i = 0; i < HMAP_CELLS; ++i) hmap[i] = target_hmap[i] = GROUND;
  local_player = create_player(make4f(CX, GROUND + 30.f, CZ, 1.f));
  look_down_at(CX, CZ);
  cast_left(68);
  ASSERT_EQ(CastleObject_list.num, 1);
  WeakPtr<PluginObject> castle(CastleObject_list[0]);
  run_world(200);  // the walls rise
  player()->mana = 100.f;
  look_down_at(CX + 2.f, CZ + 1.f);
  cast_left(43);
  run_world(400);
  EXPECT_FALSE(castle.get());
  EXPECT_EQ(CastleObject_list.num, 0);
}

// The way back to a home: a castle raised by a player without one becomes
// its home; when it falls, the player, left with a new game's spells, gets
// the Castle spell, and the castle it raises with it is its home again,
// where it wakes from a fall.
TEST_F(GameobjSpells, APlayerWhoseCastleFellRaisesANewHomeWithTheCastleSpell)
{
  const std::vector<int> starting = {39, 44, 45, 50, 71};
  auto grid_holds = [](int id) {
    for (auto& row : spell_grid)
      for (int v : row)
        if (v == id) return true;
    return false;
  };
  cast_left(68);
  ASSERT_EQ(CastleObject_list.num, 1);
  EXPECT_EQ(player()->castle.get(), static_cast<CastleObject*>(CastleObject_list[0]));
  run_world(200);

  choose(44, 44, starting);
  ASSERT_FALSE(grid_holds(68));
  player()->mana = 100.f;
  press({1, 2});
  run_world(40);
  ASSERT_EQ(CastleObject_list.num, 0) << "two Hills at once bring it down";
  EXPECT_FALSE(player()->castle.get());
  EXPECT_TRUE(grid_holds(68));
  for (int id : starting) EXPECT_TRUE(grid_holds(id)) << id;

  left_spell = 68;
  player()->mana = 100.f;
  look_down_at(CX + 60.f, CZ);
  press({1});
  ASSERT_EQ(CastleObject_list.num, 1);
  CastleObject* home = CastleObject_list[0];
  EXPECT_EQ(player()->castle.get(), home);
  player()->hurt(PLAYER_MAX_HEALTH + 1.f);
  EXPECT_FLOAT_EQ(player()->pos[0], home->pos[0]);
  EXPECT_FLOAT_EQ(player()->pos[2], home->pos[2] + PLAYER_RESPAWN_OFFSET);
}

// A tower a script placed on bare land (no block of its own) rises and
// sinks with the land under it.
TEST_F(GameobjSpells, ABuildingWithoutItsBlockIsCarriedByTheLand)
{
  bind_gameobj(vm);
  const char* script = "GuardTower(100.5, 10.0, 100.5); CastleObject(103.5, 10.0, 100.5);";
  ASSERT_TRUE(compile_script_buffer(vm, script, SQInteger(strlen(script)), "test"));
  sq_pushroottable(vm);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue)));
  sq_pop(vm, 1);
  run_world(1);
  for (int spell : {44, 45}) {
    cast_left(spell);
    run_world(400);
    PluginObject* objs[] = {GuardTower_list[0], CastleObject_list[0]};
    for (PluginObject* o : objs) {
      EXPECT_NEAR(o->pos[1], land_under(o->pos), 1e-3f) << spell;
    }
  }
}

// A castle or tower is not built through what stands on its block: trees,
// stones and figures there are cleared first; a house (or another
// building) refuses the cast, which then costs nothing and changes nothing.
TEST_F(GameobjSpells, BuildingSitesAreClearedOfSceneryAndRefusedOverHouses)
{
  bind_gameobj(vm);
  const char* scenery = "TreeObject(103.5, 10.0, 100.5); Stone1StaticObject(96.5, 10.0, 104.5);"
                        "HumanoidStaticObject(100.5, 10.0, 93.5); TreeObject(112.5, 10.0, 100.5);";
  ASSERT_TRUE(compile_script_buffer(vm, scenery, SQInteger(strlen(scenery)), "test"));
  sq_pushroottable(vm);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue)));
  sq_pop(vm, 1);
  ASSERT_EQ(TreeObject_list.num, 2);
  cast_left(68);
  ASSERT_EQ(CastleObject_list.num, 1);
  EXPECT_EQ(TreeObject_list.num, 1);  // the one outside the block stays
  EXPECT_FLOAT_EQ(static_cast<PluginObject*>(TreeObject_list[0])->pos[0], 112.5f);
  EXPECT_EQ(Stone1StaticObject_list.num, 0);
  EXPECT_EQ(HumanoidStaticObject_list.num, 0);

  struct Case
  {
    int spell;
    float x, z;  // where it is aimed
  } refused[] = {
      {83, 100.f, 100.f},  // a tower inside the castle
      {68, 110.f, 104.f},  // a castle overlapping it
      {83, 140.f, 140.f},  // a tower on a house
  };
  placeHouse(140, 141, 0, target_hmap, false);
  for (const Case& c : refused) {
    SCOPED_TRACE(c.spell);
    look_down_at(c.x, c.z);
    player()->mana = 100.f;
    const std::vector<float> before(target_hmap, target_hmap + HMAP_CELLS);
    const int castles = CastleObject_list.num, towers = GuardTower_list.num;
    cast_left(c.spell);
    EXPECT_EQ(CastleObject_list.num, castles);
    EXPECT_EQ(GuardTower_list.num, towers);
    EXPECT_FLOAT_EQ(player()->mana, 100.f);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), target_hmap));
  }
}
}  // namespace
