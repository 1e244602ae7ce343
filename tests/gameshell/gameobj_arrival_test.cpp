// Where a new player arrives: never facing a portal a short flight ahead,
// never in or next to a building, clear of creatures, its back to its castle
// (facing the open land), the camera turned its way. Checked on hand-made worlds (a castle with its portal at the gate,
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
#include <vector>

namespace
{
Player* player_of(void* obj) { return static_cast<Player*>(static_cast<PluginObject*>(static_cast<GameObj*>(obj))); }

float planar(vec4f a, vec4f b)
{
  const float dx = wrapped_world_delta(a[0], b[0]), dz = wrapped_world_delta(a[2], b[2]);
  return std::sqrt(dx * dx + dz * dz);
}

float surface_at(float x, float z)
{
  using namespace HeightmapData;
  return get_land_height(x, z) + std::fabs(water[int(std::floor(z)) & 255][int(std::floor(x)) & 255].amount);
}

// How an arriving or waking player stands and looks: over the ground, the
// camera in its place, a little under the horizon (15 degrees at most), and
// the centre of the view clear of the land for ARRIVAL_SIGHT ahead, so the
// first view holds the land ahead and the sky.
void expect_good_view(const Player* p, const std::string& what)
{
  const vec4f at = p->pos;
  const float over = at[1] - surface_at(at[0], at[2]);
  EXPECT_GE(over, ARRIVAL_HEIGHT - 1e-3f) << what;
  EXPECT_LE(over, ARRIVAL_HEIGHT + ARRIVAL_MAX_LIFT + 1e-3f) << what;
  EXPECT_LE(camera_pitch, 0.f) << what;
  EXPECT_GE(camera_pitch, -0.262f) << what;
  EXPECT_FLOAT_EQ(camera_pos[0], at[0]) << what;
  EXPECT_FLOAT_EQ(camera_pos[1], at[1]) << what;
  EXPECT_FLOAT_EQ(camera_prev_pos[2], at[2]) << what;
  const Matrix44 view = get_camera_view(0.f);
  const vec4f d = view.row[2];
  for (float t = 0.25f; t * std::sqrt(d[0] * d[0] + d[2] * d[2]) <= ARRIVAL_SIGHT; t += 0.25f) {
    const vec4f q = at + d * v_splat(t);
    if (q[1] <= surface_at(q[0], q[2])) {
      ADD_FAILURE() << what << ": the centre of the view meets the land " << t << " units ahead";
      break;
    }
  }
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
  EXPECT_FLOAT_EQ(camera_heading, heading) << what;
  expect_good_view(p, what);
}

// How far `heading` turns from the player's back being to its castle (0:
// the castle straight behind, pi: straight ahead), in radians.
float turn_from_outward(const Player* p, const CastleObject* home, float heading)
{
  const float dx = wrapped_world_delta(p->pos[0], home->pos[0]), dz = wrapped_world_delta(p->pos[2], home->pos[2]);
  return std::fabs(std::remainder(heading - std::atan2(-dx, dz), 6.2831853f));
}

// A new player wanted at `wanted`, as the game makes one: it arrives.
Player* new_arrival(vec4f wanted)
{
  Player* p = player_of(create_player(wanted));
  p->onNewPlayer();
  return p;
}

// A player waking by its castle's gate: a new game's player by a castle at
// (100, 100) on flat land, the player the camera follows (its waking turns
// the view); `gate`: the spot by the gate where it wakes, the way out from
// the castle being +z.
class GameobjWaking : public GameobjWorld
{
protected:
  Player* player_by_castle(vec4f* gate)
  {
    remove_all_gameobj();
    flat_land(1.f);
    HeightmapData::placeHouse(100, 100, -1, HeightmapData::hmap, false);
    EXPECT_TRUE(run("place_castle(100, 100);"));
    local_player = create_player(make4f(100.5f, 3.f, 114.5f, 1.f));
    Player* p = player_of(local_player);
    p->onNewPlayer();
    const CastleObject* home = p->castle.get();
    if (home) *gate = make4f(home->pos[0], 0.f, wrap_into_world(home->pos[2] + PLAYER_RESPAWN_OFFSET), 1.f);
    return home ? p : nullptr;
  }
  void TearDown() override
  {
    local_player = nullptr;
    set_game_mode(nullptr);
    GameobjWorld::TearDown();
  }
};

// (dx, dz) from the eye, along the view and to its side.
void in_view(float dx, float dz, float* along, float* side)
{
  const float fx = -std::sin(camera_heading), fz = std::cos(camera_heading);
  *along = dx * fx + dz * fz;
  *side = std::fabs(dx * fz - dz * fx);
}

// A tree just behind the spot where a fallen player wakes by its gate
// spreads its crown over the player's head: the waking turns from it, as
// from a trunk ahead. Rows: where the tree stands from the spot (along the
// way out from the castle, and to its side).
TEST_F(GameobjWaking, TurnsFromATreeWhoseCrownSpreadsOverIt)
{
  const struct
  {
    float along, side;
  } trees[] = {{4.f, 0.f}, {0.f, 1.f}, {-1.5f, 0.f}, {-2.f, 2.f}};
  set_game_mode(play_mode);
  for (const auto& t : trees) {
    SCOPED_TRACE(testing::Message() << "a tree " << t.along << " along, " << t.side << " aside");
    vec4f gate;
    Player* p = player_by_castle(&gate);
    ASSERT_NE(p, nullptr);
    const float x = gate[0], z = gate[2];
    const std::string tree =
        "TreeObject(" + std::to_string(x + t.side) + ", 1.0, " + std::to_string(z + t.along) + ");";
    ASSERT_TRUE(run(tree.c_str()));
    p->hurt(PLAYER_MAX_HEALTH + 1.f);
    // By the gate: on the spot, or a few units aside where the crown
    // spreads over the spot itself.
    EXPECT_LE(std::hypot(wrapped_world_delta(x, p->pos[0]), wrapped_world_delta(z, p->pos[2])), 6.01f);
    float along, side;
    in_view(wrapped_world_delta(x + t.side, p->pos[0]), wrapped_world_delta(z + t.along, p->pos[2]), &along, &side);
    EXPECT_FALSE(along > -ARRIVAL_CROWN_REACH && along < ARRIVAL_VIEW_CLEAR && side < ARRIVAL_VIEW_LANE)
        << "heading " << camera_heading << ": the tree " << along << " along the view, " << side << " aside";
    EXPECT_LE(turn_from_outward(p, p->castle.get(), camera_heading), 2.f) << "the waking turned to the castle";
  }
}

// A portal straight out from the gate: the waking turns from it, so that
// holding forward does not warp the player out at once.
TEST_F(GameobjWaking, AtTheGateFacesNoPortal)
{
  set_game_mode(play_mode);
  vec4f gate;
  Player* p = player_by_castle(&gate);
  ASSERT_NE(p, nullptr);
  const std::string portal =
      "place_portal(" + std::to_string(int(gate[0])) + ", " + std::to_string(int(gate[2]) + 12) + ", 1);";
  ASSERT_TRUE(run(portal.c_str()));
  ASSERT_EQ(WorldPortal_list.num, 1);
  p->hurt(PLAYER_MAX_HEALTH + 1.f);
  const vec4f o = WorldPortal_list[0]->pos;
  float along, side;
  in_view(wrapped_world_delta(o[0], p->pos[0]), wrapped_world_delta(o[2], p->pos[2]), &along, &side);
  EXPECT_FALSE(along > -ARRIVAL_PORTAL_LANE && along < ARRIVAL_PORTAL_AHEAD + PORTAL_RADIUS && side < ARRIVAL_PORTAL_LANE)
      << "heading " << camera_heading << ": the portal " << along << " ahead, " << side << " aside";
  EXPECT_LE(turn_from_outward(p, p->castle.get(), camera_heading), 1.6f) << "the waking turned to the castle";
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
      // Its back to the castle, the portal out in the open would be ahead.
      {"a portal out from the gate", "place_castle(100, 100); place_portal(100, 190, 1);", 100,
       make4f(100.5f, 3.f, 114.5f, 1.f), 1.f},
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
      // Its back to its castle, within one of the sixteen headings; never
      // so far round that the castle lies ahead.
      const CastleObject* home = p->castle.get();
      ASSERT_NE(home, nullptr) << c.what;
      EXPECT_LE(turn_from_outward(p, home, camera_heading), 0.4f) << c.what;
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

  // A universe of the real world script from that seed.
  static void new_universe(unsigned seed)
  {
    game_rnd_seed = seed;
    generate_universe();
  }
  // World n of it entered in play, as the game enters it: its player.
  static Player* enter(int world)
  {
    set_game_mode(play_mode);
    set_entered_world(world);
    generate_world("game");
    return local_player ? player_of(local_player) : nullptr;
  }
  // Input ready for the spell buttons, in an 800 x 600 window.
  static void start_input()
  {
    init_input(nullptr);
    d3d_wd = 800;
    d3d_ht = 600;
    isAppActive = true;
    end_input_frame();
  }
  // A click of spell button 1 (left) or 2 (right) in one play tick.
  static void click_spell_button(int button)
  {
    push_input_event(INPUT_BUTTON_DOWN, button, 0, 0, 10, 10);
    update_spells_ui(0.05f);
    push_input_event(INPUT_BUTTON_UP, button, 0, 0, 10, 10);
    end_input_frame();
  }
};
char ArrivalInGeneratedWorlds::saved_app_path[sizeof(app_path)];

TEST_F(ArrivalInGeneratedWorlds, EveryWorldOfAUniverseIsEnteredClearAndFiveSecondsOfDashLeadToNoPortal)
{
  ASSERT_TRUE(world_script_vm.vm) << "the world script did not start";
  new_universe(20261212u);
  ASSERT_FALSE(universe.isNull());
  for (int world = 0; world < 8; world++) {
    const std::string what = "world " + std::to_string(world);
    Player* p = enter(world);
    ASSERT_NE(p, nullptr) << what;
    ASSERT_GE(CastleObject_list.num, 1) << what;
    expect_good_arrival(p, camera_heading, what);
    // The first view is of the world, not of a trunk or a stone.
    const float fx = -std::sin(camera_heading), fz = std::cos(camera_heading);
    auto expect_clear_view = [&](vec4f o, const char* kind) {
      const float dx = wrapped_world_delta(o[0], p->pos[0]), dz = wrapped_world_delta(o[2], p->pos[2]);
      const float along = dx * fx + dz * fz, side = std::fabs(dx * fz - dz * fx);
      EXPECT_FALSE(along > (kind[0] == 't' ? -ARRIVAL_CROWN_REACH : -1.f) && along < ARRIVAL_VIEW_CLEAR &&
                   side < ARRIVAL_VIEW_LANE)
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

// A fallen player wakes standing and looking as an arrival does: at its
// castle's gate with its back to the castle, facing the open land, and
// without a castle far from the creatures, in three worlds of the real
// world script. A new game's player arrives so too.
TEST_F(ArrivalInGeneratedWorlds, AWakingPlayerStandsOverTheLandAndSeesTheLandAheadAndTheSky)
{
  ASSERT_TRUE(world_script_vm.vm) << "the world script did not start";
  new_universe(20261215u);
  ASSERT_FALSE(universe.isNull());
  for (int world = 0; world < 3; world++) {
    const std::string what = "world " + std::to_string(world);
    Player* p = enter(world);
    ASSERT_NE(p, nullptr) << what;
    expect_good_view(p, what + ", arrival");
    const CastleObject* home = p->castle.get();
    ASSERT_NE(home, nullptr) << what;
    EXPECT_LE(turn_from_outward(p, home, camera_heading), 0.4f) << what << ": the arrival faces the castle's way";
    camera_pitch = -1.2f;  // the player looked down at the land as it fell
    p->hurt(PLAYER_MAX_HEALTH + 1.f);
    expect_good_view(p, what + ", woken at the castle");
    EXPECT_FLOAT_EQ(p->pos[2], wrap_into_world(home->pos[2] + PLAYER_RESPAWN_OFFSET)) << what;
    EXPECT_LE(turn_from_outward(p, home, camera_heading), 0.8f) << what << ": the waking faces the castle's way";
    p->castle.reset();
    camera_pitch = -1.2f;
    p->hurt(PLAYER_MAX_HEALTH + 1.f);
    expect_good_view(p, what + ", woken without a castle");
  }
  remove_all_gameobj();
  set_entered_world(-1);
  set_game_mode(nullptr);
}

// A new game arrives by its castle with Hill on the left button and Pit on
// the right. Cast from the arrival at the castle's near wall (the player
// turned to it), straight down onto the keep and onto the castle's side
// wall, a Hill and then a Pit, 10 s apart: the castle rides every one and
// stays standing.
Matrix44 view_toward(vec4f eye, vec4f at);

TEST_F(ArrivalInGeneratedWorlds, TheCastleRidesTheStartingHillAndPit)
{
  using namespace HeightmapData;
  ASSERT_TRUE(world_script_vm.vm) << "the world script did not start";
  start_input();
  new_universe(20261213u);
  ASSERT_FALSE(universe.isNull());
  for (int world = 0; world < 3; world++) {
    Player* p = enter(world);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->castle.get(), nullptr) << "world " << world;
    WeakPtr<CastleObject> castle(p->castle.get());
    const vec4f keep = castle.get()->pos;
    // The views: from the arrival at the near wall, and from above onto
    // the keep and the side.
    const vec4f eye = p->pos;
    const float tx = wrapped_world_delta(eye[0], keep[0]), tz = wrapped_world_delta(eye[2], keep[2]);
    const float tl = std::max(1e-3f, std::sqrt(tx * tx + tz * tz));
    const Matrix44 ahead =
        view_toward(eye, make4f(keep[0] + 6.f * tx / tl, keep[1] - 3.f, keep[2] + 6.f * tz / tl, 1.f));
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
    } aims[] = {{"at the near wall", ahead}, {"on the keep", from_above(0.f)}, {"on the side wall", from_above(8.f)}};
    left_spell = 44;
    right_spell = 45;
    for (const auto& aim : aims)
      for (int button : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "world " << world << ", " << aim.what << ", button " << button);
        cur_view_itm = aim.view;
        p->mana = PLAYER_MAX_MANA;
        const int missiles = HillMissile_list.num + PitMissile_list.num;
        const float height = castle.get()->pos[1];
        click_spell_button(button);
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

// ---- aiming at buildings ----

// A view from eye toward at (only the view's direction and place count).
Matrix44 view_toward(vec4f eye, vec4f at)
{
  vec4f d = make4f(wrapped_world_delta(at[0], eye[0]), at[1] - eye[1], wrapped_world_delta(at[2], eye[2]), 0.f);
  d = d / v_splat(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
  Matrix44 m = Matrix44::identity();
  m.row[2] = d;
  m.row[3] = eye;
  return m;
}

bool house_tile(float x, float z)
{
  using namespace HeightmapData;
  return ground_type(surface[cell_index(int(std::floor(x)), int(std::floor(z)))].bits) == GT_HOUSE;
}

float tile_top(int x, int z)
{
  using namespace HeightmapData;
  return std::max(std::max(hmap[cell_index(x, z)], hmap[cell_index(x + 1, z)]),
                  std::max(hmap[cell_index(x, z + 1)], hmap[cell_index(x + 1, z + 1)]));
}

// Whether the straight line from eye to (a point of a building) at passes
// over the land.
bool land_clear(vec4f eye, vec4f at)
{
  const vec4f d = make4f(wrapped_world_delta(at[0], eye[0]), at[1] - eye[1], wrapped_world_delta(at[2], eye[2]), 0.f);
  for (float k = 0.f; k < 0.97f; k += 0.01f) {
    const vec4f q = eye + d * v_splat(k);
    if (q[1] <= surface_at(q[0], q[2])) return false;
  }
  return true;
}

// Going across the ground from `from` toward `to`, the first point inside a
// house tile, or the first point inside the square of half side `half`
// round `to` when half > 0.
vec4f first_entry(vec4f from, vec4f to, float half)
{
  const float dx = wrapped_world_delta(to[0], from[0]), dz = wrapped_world_delta(to[2], from[2]);
  const float len = std::sqrt(dx * dx + dz * dz);
  for (float s = 0.f; s < len; s += 0.01f) {
    const float x = from[0] + dx * s / len, z = from[2] + dz * s / len;
    const bool in = half > 0.f ? std::fabs(x - (from[0] + dx)) <= half && std::fabs(z - (from[2] + dz)) <= half
                               : house_tile(x, z);
    if (in) return make4f(wrap_into_world(x), 0.f, wrap_into_world(z), 1.f);
  }
  return to;
}

// The spells' aim against real castles and a guard tower: from the arrival
// (risen where the land hides the point) and from above, a Hill aimed at a castle's near wall, the top of a wall
// tile, the keep's face and top, and a guard tower's face and top does its
// work where the crosshair rests (the centre of the land's change within a
// cell and a half of the aimed point), and the building rides it up.
TEST_F(ArrivalInGeneratedWorlds, ASpellAimedAtABuildingActsWhereTheCrosshairRests)
{
  using namespace HeightmapData;
  ASSERT_TRUE(world_script_vm.vm) << "the world script did not start";
  start_input();
  new_universe(20261214u);
  ASSERT_FALSE(universe.isNull());
  left_spell = 44;
  for (int world = 0; world < 3; world++) {
    Player* p = enter(world);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->castle.get(), nullptr) << "world " << world;
    const vec4f eye = p->pos;
    const vec4f keep = p->castle.get()->pos;

    // A guard tower raised on the land 30 units to the player's side.
    const float side_x = wrapped_world_delta(keep[2], eye[2]), side_z = -wrapped_world_delta(keep[0], eye[0]);
    const float side_len = std::sqrt(side_x * side_x + side_z * side_z);
    const vec4f site = make4f(wrap_into_world(eye[0] + 30.f * side_x / side_len), 0.f,
                              wrap_into_world(eye[2] + 30.f * side_z / side_len), 1.f);
    p->mana = PLAYER_MAX_MANA;
    left_spell = 83;
    cur_view_itm = view_toward(make4f(site[0], get_land_height(site[0], site[2]) + 20.f, site[2], 1.f),
                               make4f(site[0], get_land_height(site[0], site[2]), site[2], 1.f));
    click_spell_button(1);
    left_spell = 44;
    ASSERT_EQ(GuardTower_list.num, 1) << "world " << world << ": no tower at the site";
    for (int tick = 0; tick < 200; tick++) {
      updateHmap(0.05f);
      update_gameobj(0.05f);
    }
    ASSERT_EQ(GuardTower_list.num, 1);
    WeakPtr<PluginObject> castle(p->castle.get()), tower(GuardTower_list[0]);

    // The aimed points, found afresh before each cast (the buildings ride).
    enum Target { WALL, WALL_TOP, KEEP, KEEP_TOP, TOWER, TOWER_TOP };
    auto aimed = [&](Target t) {
      const vec4f k = castle.get()->pos, g = tower.get()->pos;
      switch (t) {
        case WALL: {
          const vec4f e = first_entry(eye, k, 0.f);
          return make4f(e[0], (get_land_height(e[0], e[2]) + tile_top(int(std::floor(e[0])), int(std::floor(e[2])))) * 0.5f,
                        e[2], 1.f);
        }
        case WALL_TOP: {
          const vec4f e = first_entry(eye, k, 0.f);
          const int x = int(std::floor(e[0])), z = int(std::floor(e[2]));
          return make4f(float(x) + 0.5f, tile_top(x, z), float(z) + 0.5f, 1.f);
        }
        case KEEP: return first_entry(eye, k, CASTLE_KEEP_HALF) + make4f(0.f, k[1] + 0.7f * CASTLE_KEEP_HEIGHT, 0.f, 0.f);
        case KEEP_TOP: return k + make4f(0.5f, CASTLE_KEEP_HEIGHT, 0.5f, 0.f);
        case TOWER: return first_entry(eye, g, GUARD_TOWER_HALF) + make4f(0.f, g[1] + 0.5f * GUARD_TOWER_HEIGHT, 0.f, 0.f);
        case TOWER_TOP: return g + make4f(-0.5f, GUARD_TOWER_HEIGHT, 0.5f, 0.f);
      }
      return k;
    };
    // From above: 25 units over the aimed point and 10 back toward the player.
    auto above = [&](vec4f at) {
      const float dx = wrapped_world_delta(eye[0], at[0]), dz = wrapped_world_delta(eye[2], at[2]);
      const float len = std::sqrt(dx * dx + dz * dz);
      return make4f(at[0] + 10.f * dx / len, at[1] + 25.f, at[2] + 10.f * dz / len, 1.f);
    };
    const struct
    {
      const char* what;
      Target target;
      bool from_above;
    } aims[] = {
        {"the tower from the arrival", TOWER, false},    {"the keep from the arrival", KEEP, false},
        {"the near wall from the arrival", WALL, false}, {"the near wall from above", WALL, true},
        {"a wall's top from above", WALL_TOP, true},     {"the keep from above", KEEP, true},
        {"the keep's top from above", KEEP_TOP, true},   {"the tower from above", TOWER, true},
        {"the tower's top from above", TOWER_TOP, true},
    };
    for (const auto& aim : aims) {
      SCOPED_TRACE(testing::Message() << "world " << world << ", " << aim.what);
      ASSERT_TRUE(castle.get() && tower.get()) << "a building fell";
      PluginObject* building = aim.target >= TOWER ? tower.get() : castle.get();
      const vec4f at = aimed(aim.target);
      // From the arrival, risen as a player would where a slope (or the
      // land the Hills raised) hides the point.
      vec4f from = aim.from_above ? above(at) : eye;
      for (int rise = 0; rise < 40 && !land_clear(from, at); rise++) from[1] += 0.5f;
      cur_view_itm = view_toward(from, at);
      p->mana = PLAYER_MAX_MANA;
      std::vector<float> before(std::begin(target_hmap), std::end(target_hmap));
      const float height = building->pos[1];
      click_spell_button(1);
      if (HillMissile_list.num != 1) {
        ADD_FAILURE() << "the Hill was not cast";
        continue;
      }
      // Only the missile flies, so the change it makes is all there is.
      for (int tick = 0; tick < 100 && HillMissile_list.num; tick++) HillMissile_list[0]->tick(0.05f);
      ASSERT_EQ(HillMissile_list.num, 0) << "the Hill never landed";
      float sum = 0.f, sx = 0.f, sz = 0.f;
      for (int z = -12; z <= 12; z++)
        for (int x = -12; x <= 12; x++) {
          const int cell = cell_index(int(std::floor(at[0])) + x, int(std::floor(at[2])) + z);
          const float w = target_hmap[cell] - before[size_t(cell)];
          if (w <= 0.f) continue;
          sum += w;
          sx += w * (std::floor(at[0]) + float(x) - at[0]);
          sz += w * (std::floor(at[2]) + float(z) - at[2]);
        }
      ASSERT_GT(sum, 0.f) << "the Hill changed nothing near the aimed point";
      EXPECT_LT(std::hypot(sx / sum, sz / sum), 1.5f)
          << "the Hill's centre lies " << sx / sum << ", " << sz / sum << " off (" << at[0] << " " << at[1] << " " << at[2] << ")";
      for (int tick = 0; tick < 200; tick++) {
        updateHmap(0.05f);
        update_gameobj(0.05f);
      }
      ASSERT_TRUE(aim.target >= TOWER ? tower.get() : castle.get()) << "the building fell";
      EXPECT_GT(building->pos[1] - height, 0.05f) << "the building did not ride the Hill";
    }
  }
  remove_all_gameobj();
  set_entered_world(-1);
  set_game_mode(nullptr);
}
}  // namespace
