// Where a new player arrives: never facing a portal a short flight ahead,
// never in or next to a building, clear of creatures, the camera turned its
// way. Checked on hand-made worlds (a castle with its portal at the gate,
// portals everywhere, a creature at the gate) and on worlds the real world
// script generates, where the player also flies ahead at the dash speed
// for five seconds without leaving the world, and where the starting Hill
// and Pit cast on the castle ahead leave it standing.
#include "gameobj_world_fixture.h"

#include "gameobj/arrival.h"
#include "gameobj/buildings.h"
#include "gameobj/objectKinds.h"
#include "gameshell/gameCamera.h"
#include "gameshell/gameModes.h"
#include "gameshell/universe.h"
#include "scripting/hmGenScript.h"
#include "scripting/hmGenScriptServices.h"
#include "world/houses.h"

#include "engine/app.h"
#include "engine/d3d_render.h"
#include "engine/input.h"
#include "engine/paths.h"
#include "engine/random.h"
#include "engine/visualLog.h"
#include "worldrender/scenePasses.h"

#include <cmath>
#include <string>

namespace
{
Player* player_of(void* obj) { return static_cast<Player*>(static_cast<PluginObject*>(static_cast<GameObj*>(obj))); }

float planar(vec4f a, vec4f b)
{
  const float dx = wrapped_world_delta(a[0], b[0]), dz = wrapped_world_delta(a[2], b[2]);
  return std::sqrt(dx * dx + dz * dz);
}

// What a good arrival keeps to, read from the world itself. `scale` widens
// or narrows the portal distances (a world of portals everywhere).
void expect_good_arrival(const Player* p, float heading, const std::string& what, float scale = 1.f)
{
  using namespace HeightmapData;
  const vec4f at = p->pos;
  ASSERT_TRUE(std::isfinite(at[0]) && std::isfinite(at[1]) && std::isfinite(at[2])) << what;
  for (WorldPortal* w : WorldPortal_list) {
    EXPECT_GE(planar(w->pos, at), ARRIVAL_PORTAL_CLEAR * scale) << what << ": a portal near";
    // Flying along the heading for the distance set, nowhere near it.
    for (float s = 0.f; s <= ARRIVAL_PORTAL_AHEAD * scale; s += 0.25f) {
      const vec4f q = at + make4f(-std::sin(heading) * s, 0.f, std::cos(heading) * s, 0.f);
      if (planar(w->pos, q) <= PORTAL_RADIUS) {
        ADD_FAILURE() << what << ": a portal " << s << " units ahead";
        break;
      }
    }
  }
  // No house tile within reach (any cell whose square comes that near).
  const int cx = int(std::floor(at[0])), cz = int(std::floor(at[2])), reach = int(ARRIVAL_BUILDING_CLEAR) + 1;
  for (int z = cz - reach; z <= cz + reach; z++)
    for (int x = cx - reach; x <= cx + reach; x++) {
      if (ground_type(surface[cell_index(x, z)].bits) != GT_HOUSE) continue;
      const float dx = std::max(0.f, std::max(float(x) - at[0], at[0] - float(x + 1)));
      const float dz = std::max(0.f, std::max(float(z) - at[2], at[2] - float(z + 1)));
      EXPECT_GE(std::sqrt(dx * dx + dz * dz), ARRIVAL_BUILDING_CLEAR) << what << ": house tile " << x << " " << z;
    }
  for (CastleObject* c : CastleObject_list)
    EXPECT_GE(planar(c->pos, at), CASTLE_KEEP_HALF + ARRIVAL_BUILDING_CLEAR) << what << ": the keep";
  for (GuardTower* g : GuardTower_list) EXPECT_GE(planar(g->pos, at), GUARD_TOWER_HALF + ARRIVAL_BUILDING_CLEAR) << what;
  for (LandMonster* m : LandMonster_list) EXPECT_GE(planar(m->pos, at), ARRIVAL_CREATURE_CLEAR) << what;
  for (BirdMonster* m : BirdMonster_list) EXPECT_GE(planar(m->pos, at), ARRIVAL_CREATURE_CLEAR) << what;
  for (WyvernMonster* m : WyvernMonster_list) EXPECT_GE(planar(m->pos, at), ARRIVAL_CREATURE_CLEAR) << what;
  // Over the ground, the camera in the player's place and turned its way.
  const float fluid = water[int(std::floor(at[2])) & 255][int(std::floor(at[0])) & 255].amount;
  EXPECT_NEAR(at[1], get_land_height(at[0], at[2]) + std::fabs(fluid) + ARRIVAL_HEIGHT, 1e-3f)
      << what;
  EXPECT_FLOAT_EQ(camera_heading, heading) << what;
  EXPECT_FLOAT_EQ(camera_pos[0], at[0]) << what;
  EXPECT_FLOAT_EQ(camera_prev_pos[2], at[2]) << what;
}

// A new player wanted at `wanted`, as the game makes one: it arrives.
Player* new_arrival(vec4f wanted)
{
  Player* p = player_of(create_player(wanted));
  p->onNewPlayer();
  return p;
}

TEST_F(GameobjWorld, ANewPlayerArrivesClearOfPortalsBuildingsAndCreatures)
{
  using namespace HeightmapData;
  struct Case
  {
    const char* what;
    const char* script;
    int castle;  // stamped on cell (castle, castle) as well, or -1
    vec4f wanted;
    float scale;  // of the portal distances a good place keeps
  } cases[] = {
      // The script's start at the gate, 9.5 units short of the first portal.
      {"at the gate", "place_castle(100, 100); place_portal(100, 124, 1);", 100, make4f(100.5f, 3.f, 114.5f, 1.f), 1.f},
      // A visited world entered again: the new player starts on the keep.
      {"on the keep", "place_castle(100, 100); place_portal(100, 124, 1);", 100, make4f(100.5f, 8.f, 100.5f, 1.f), 1.f},
      // Facing the castle straight, the portal beyond it would be ahead.
      {"a portal beyond the castle", "place_castle(100, 100); place_portal(100, 70, 1);", 100,
       make4f(100.5f, 3.f, 130.5f, 1.f), 1.f},
      {"a castle across the wrap edge", "place_castle(2, 250); place_portal(2, 18, 1);", 2, make4f(2.5f, 3.f, 8.5f, 1.f),
       1.f},
      {"a creature at the gate", "LandMonster(60.5, 1.0, 60.5); WyvernMonster(64.0, 15.0, 58.0);", -1,
       make4f(60.5f, 3.f, 60.5f, 1.f), 1.f},
      {"no castle, nothing near", "", -1, make4f(30.f, 3.f, 40.f, 1.f), 1.f},
      {"a wanted place not a number", "place_portal(0, 0, 1);", -1, make4f(NAN, 3.f, INFINITY, 1.f), 1.f},
      // A portal every 20 units: the portal distances are given up by halves.
      {"portals everywhere",
       "for (local z = 0; z < 256; z += 20) for (local x = 0; x < 256; x += 20) place_portal(x, z, 1);", -1,
       make4f(100.5f, 3.f, 100.5f, 1.f), 0.25f},
  };
  set_game_mode(play_mode);
  for (const Case& c : cases) {
    remove_all_gameobj();
    flat_land(1.f);
    if (c.castle >= 0) placeHouse(c.castle, c.castle == 2 ? 250 : c.castle, -1, hmap, false);
    ASSERT_TRUE(run(c.script)) << c.what;
    Player* p = new_arrival(c.wanted);
    expect_good_arrival(p, camera_heading, c.what, c.scale);
    if (c.castle >= 0) {
      // Facing its castle, within one of the sixteen headings.
      const CastleObject* home = p->castle.get();
      ASSERT_NE(home, nullptr) << c.what;
      const float dx = wrapped_world_delta(home->pos[0], p->pos[0]), dz = wrapped_world_delta(home->pos[2], p->pos[2]);
      EXPECT_NEAR(std::remainder(camera_heading - std::atan2(-dx, dz), 6.2831853f), 0.f, 0.4f) << c.what;
    }
    // The same world gives the same arrival.
    const vec4f first = p->pos;
    const float heading = camera_heading;
    Player* again = new_arrival(c.wanted);
    EXPECT_EQ(again->pos[0], first[0]) << c.what;
    EXPECT_EQ(again->pos[2], first[2]) << c.what;
    EXPECT_EQ(camera_heading, heading) << c.what;
  }
  remove_all_gameobj();
  flat_land(0.f);
  set_game_mode(nullptr);
}

// Behind the main menu the fly-over keeps its camera: the player arrives,
// the camera stays.
TEST_F(GameobjWorld, BehindTheMainMenuTheArrivalLeavesTheCameraAlone)
{
  set_camera_pos(make4f(7.f, 8.f, 9.f, 1.f));
  camera_heading = 0.25f;
  cur_game_mode = main_menu_mode;
  ASSERT_TRUE(run("place_portal(30, 40, 1);"));
  Player* p = new_arrival(make4f(30.5f, 3.f, 35.f, 1.f));
  cur_game_mode = nullptr;
  EXPECT_GE(planar(p->pos, make4f(30.5f, 1.f, 40.5f, 1.f)), ARRIVAL_PORTAL_CLEAR);
  EXPECT_EQ(camera_heading, 0.25f);
  EXPECT_EQ(camera_pos[0], 7.f);
}

// ---- worlds of the real world script ----

class ArrivalInGeneratedWorlds : public ::testing::Test
{
protected:
  static char saved_app_path[sizeof(app_path)];

  static void SetUpTestSuite()
  {
    memcpy(saved_app_path, app_path, sizeof(app_path));
    snprintf(app_path, sizeof(app_path), "%s/data/", QM_SOURCE_DIR);
    load_gameobj_library(QM_GAMEOBJ_PLUGIN);
    set_error_message(nullptr);
    init_world_script();
  }
  static void TearDownTestSuite()
  {
    if (remove_all_gameobj) remove_all_gameobj();
    shutdown_world_script();
    unload_gameobj();
    HeightmapData::reset();  // no world's buildings left for later tests
    set_error_message(nullptr);
    memcpy(app_path, saved_app_path, sizeof(app_path));
  }
};
char ArrivalInGeneratedWorlds::saved_app_path[sizeof(app_path)];

TEST_F(ArrivalInGeneratedWorlds, EveryWorldOfAUniverseIsEnteredClearAndFiveSecondsOfDashLeadToNoPortal)
{
  ASSERT_TRUE(world_script_vm.vm) << "the world script did not start";
  game_rnd_seed = 20261212u;
  generate_universe();
  ASSERT_FALSE(universe.isNull());
  for (int world = 0; world < 8; world++) {
    const std::string what = "world " + std::to_string(world);
    set_game_mode(play_mode);
    set_entered_world(world);
    generate_world("game");
    ASSERT_NE(local_player, nullptr) << what;
    ASSERT_GE(CastleObject_list.num, 1) << what;
    Player* p = player_of(local_player);
    expect_good_arrival(p, camera_heading, what);
    // The first view is of the world, not of a trunk or a stone.
    const float fx = -std::sin(camera_heading), fz = std::cos(camera_heading);
    auto expect_clear_view = [&](vec4f o, const char* kind) {
      const float dx = wrapped_world_delta(o[0], p->pos[0]), dz = wrapped_world_delta(o[2], p->pos[2]);
      const float along = dx * fx + dz * fz, side = std::fabs(dx * fz - dz * fx);
      EXPECT_FALSE(along > -1.f && along < ARRIVAL_VIEW_CLEAR && side < ARRIVAL_VIEW_LANE)
          << what << ": a " << kind << " " << along << " units ahead";
    };
    for (TreeObject* t : TreeObject_list) expect_clear_view(t->pos, "tree");
    for (Stone1StaticObject* s : Stone1StaticObject_list) expect_clear_view(s->pos, "stone");

    // Holding forward (and the dash) along the heading for five seconds:
    // the real flight, buildings and trees and all, finds no portal.
    const Matrix44 view = get_camera_view(0.f);
    Matrix44 camera = view;
    for (int tick = 0; tick < 100 && cur_game_mode == play_mode; tick++) {
      vec4f move = view.row[2] * v_splat(16.f * 0.05f);
      as_gameobj(static_cast<BaseObject*>(static_cast<void*>(p)))->move(0.05f, 0.8f, &move, &camera, 1);
    }
    EXPECT_EQ(cur_game_mode, play_mode) << what << ": the flight ahead reached a portal";
  }
  set_entered_world(-1);
  set_game_mode(nullptr);
}

// A new game arrives facing its castle with Hill on the left button and Pit
// on the right. Cast at what the player faces (as a first click does),
// straight down onto the keep and onto the castle's side wall, a Hill and
// then a Pit, 10 s apart: the castle rides every one and stays standing.
TEST_F(ArrivalInGeneratedWorlds, TheCastleAheadRidesTheStartingHillAndPit)
{
  using namespace HeightmapData;
  ASSERT_TRUE(world_script_vm.vm) << "the world script did not start";
  init_input(nullptr);
  d3d_wd = 800;
  d3d_ht = 600;
  isAppActive = true;
  end_input_frame();
  game_rnd_seed = 20261213u;
  generate_universe();
  ASSERT_FALSE(universe.isNull());
  for (int world = 0; world < 3; world++) {
    set_game_mode(play_mode);
    set_entered_world(world);
    generate_world("game");
    ASSERT_NE(local_player, nullptr);
    Player* p = player_of(local_player);
    ASSERT_NE(p->castle.get(), nullptr) << "world " << world;
    WeakPtr<CastleObject> castle(p->castle.get());
    const vec4f keep = castle.get()->pos;
    // The views: the arrival's, and from above onto the keep and the side.
    const Matrix44 ahead = get_camera_view(0.f);
    auto from_above = [&](float dx) {
      Matrix44 m = ahead;
      m.row[0] = make4f(1, 0, 0, 0);
      m.row[1] = make4f(0, 0, 1, 0);
      m.row[2] = make4f(0, -1, 0, 0);
      m.row[3] = make4f(wrap_into_world(keep[0] + dx), keep[1] + 40.f, keep[2], 1.f);
      return m;
    };
    const struct
    {
      const char* what;
      Matrix44 view;
    } aims[] = {{"ahead", ahead}, {"on the keep", from_above(0.f)}, {"on the side wall", from_above(8.f)}};
    left_spell = 44;
    right_spell = 45;
    for (const auto& aim : aims)
      for (int button : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "world " << world << ", " << aim.what << ", button " << button);
        cur_view_itm = aim.view;
        p->mana = PLAYER_MAX_MANA;
        const int missiles = HillMissile_list.num + PitMissile_list.num;
        const float height = castle.get()->pos[1];
        push_input_event(INPUT_BUTTON_DOWN, button, 0, 0, 10, 10);
        update_spells_ui(0.05f);
        push_input_event(INPUT_BUTTON_UP, button, 0, 0, 10, 10);
        end_input_frame();
        ASSERT_EQ(HillMissile_list.num + PitMissile_list.num, missiles + 1) << "the spell flies";
        for (int tick = 0; tick < 200; tick++) {
          updateHmap(0.05f);
          update_gameobj(0.05f);
        }
        ASSERT_TRUE(castle.get()) << "the castle fell";
        // It rode the spell: up on a Hill, down in a Pit.
        EXPECT_GT((button == 1 ? 1.f : -1.f) * (castle.get()->pos[1] - height), 0.05f);
        EXPECT_EQ(ground_type(surface[cell_index(int(std::floor(keep[0])), int(std::floor(keep[2])))].bits),
                  int(GT_HOUSE));
      }
  }
  remove_all_gameobj();
  set_entered_world(-1);
  set_game_mode(nullptr);
}
}  // namespace
