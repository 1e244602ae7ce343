// The player among buildings: a castle stamped onto flat land (height 1) as
// world generation stamps it, and a guard tower standing on the land. The
// player flies into walls and stops at them, its eye (the camera) kept off
// them, slides along them at an angle, passes over them high enough, meets
// them across the world's wrap edge, and is never held inside one it is
// already in.
#include "gameobj_world_fixture.h"

#include "gameobj/buildings.h"
#include "gameobj/objectKinds.h"
#include "gameshell/gameCamera.h"
#include "gameshell/gameModes.h"
#include "world/houses.h"

#include "engine/app.h"
#include "engine/input.h"

#include <cmath>

namespace
{
Player* as_player(void* obj) { return static_cast<Player*>(static_cast<PluginObject*>(static_cast<GameObj*>(obj))); }

class PlayerAmongBuildings : public GameobjWorld
{
protected:
  void TearDown() override
  {
    GameobjWorld::TearDown();
    flat_land(0.f);  // no building left for later tests
  }

  // A castle (type -1) centred on cell (x, z), as the world script builds one.
  static void castle_at(int x, int z)
  {
    using namespace HeightmapData;
    placeHouse(x, z, -1, hmap, false);
    std::copy(std::begin(hmap), std::end(hmap), std::begin(target_hmap));
  }

  // Flies a new player from `from` by `step` for n ticks; where it ends.
  static vec4f fly(vec4f from, vec4f step, int n)
  {
    Player* p = as_player(create_player(from));
    Matrix44 camera;
    for (int i = 0; i < n; i++) {
      vec4f move = step;
      as_gameobj(static_cast<BaseObject*>(static_cast<void*>(p)))->move(0.05f, 0.4f, &move, &camera, 0);
    }
    const vec4f end = p->pos;
    p->destroy();
    delete_gameobj();
    return end;
  }
};

// The castle on cell (100, 100) covers cells 91-108 both ways; its front
// wall (from the -z side) starts at z = 92 in the middle and z = 91 at the
// corner towers (x 105-108). A castle on cell (9, 100) starts at x = 1 on
// its west side, one on cell (247, 100) ends at x = 255 on its east side.
TEST_F(PlayerAmongBuildings, FliesIntoWallsAndStopsSlidesAlongThemAndPassesOverThem)
{
  const float R = PLAYER_WALL_DISTANCE;
  struct Case
  {
    const char* what;
    int castle_x;
    vec4f from, step;
    int ticks;
    float x, z;  // where it ends
  } cases[] = {
      // Straight on at cruising speed, and at once in one long step.
      {"straight into the wall", 100, make4f(100.5f, 2.5f, 80.f, 1.f), make4f(0.f, 0.f, 0.4f, 0.f), 60, 100.5f, 92.f - R},
      {"one long step", 100, make4f(100.5f, 2.5f, 88.f, 1.f), make4f(0.f, 0.f, 6.f, 0.f), 1, 100.5f, 92.f - R},
      {"at dash speed", 100, make4f(100.5f, 2.5f, 80.f, 1.f), make4f(0.f, 0.f, 0.8f, 0.f), 30, 100.5f, 92.f - R},
      // At an angle: along the wall until the corner tower stands in the way.
      {"at an angle", 100, make4f(95.5f, 2.5f, 85.f, 1.f), make4f(0.28f, 0.f, 0.28f, 0.f), 80, 105.f - R, 92.f - R},
      // High enough, the castle is flown over.
      {"high over it", 100, make4f(100.5f, 12.f, 80.f, 1.f), make4f(0.f, 0.f, 0.4f, 0.f), 100, 100.5f, 120.f},
      // From inside a wall (the castle raised under the player) it flies out.
      {"out of a wall", 100, make4f(100.5f, 2.5f, 92.5f, 1.f), make4f(0.f, 0.f, -0.4f, 0.f), 10, 100.5f, 88.5f},
      // Across the wrap edge, both ways.
      {"east across the edge", 9, make4f(250.5f, 2.5f, 100.5f, 1.f), make4f(0.4f, 0.f, 0.f, 0.f), 40, 257.f - R,
       100.5f},
      {"west across the edge", 247, make4f(5.5f, 2.5f, 100.5f, 1.f), make4f(-0.4f, 0.f, 0.f, 0.f), 40, R - 1.f, 100.5f},
  };
  set_game_mode(play_mode);
  for (const Case& c : cases) {
    flat_land(1.f);
    castle_at(c.castle_x, 100);
    const vec4f end = fly(c.from, c.step, c.ticks);
    EXPECT_NEAR(end[0], c.x, 2e-3f) << c.what;
    EXPECT_NEAR(end[2], c.z, 2e-3f) << c.what;
  }
  set_game_mode(nullptr);
}

// A tree just in front of the wall pushes a player sliding along the wall
// aside, but never nearer the wall than its standoff.
TEST_F(PlayerAmongBuildings, ATreeNeverPushesThePlayerIntoAWall)
{
  castle_at(100, 100);
  const float R = PLAYER_WALL_DISTANCE;
  ASSERT_TRUE(run("TreeObject(103.0, 1.0, 89.8);"));
  set_game_mode(play_mode);
  Player* p = as_player(create_player(make4f(97.5f, 2.5f, 92.f - R, 1.f)));
  Matrix44 camera;
  float deepest = 0.f;
  for (int i = 0; i < 40; i++) {
    vec4f move = make4f(0.3f, 0.f, 0.1f, 0.f);
    as_gameobj(static_cast<BaseObject*>(static_cast<void*>(p)))->move(0.05f, 0.3f, &move, &camera, 0);
    deepest = std::max(deepest, p->pos[2] + R - 92.f);
  }
  EXPECT_GT(p->pos[0], 104.f - R - 1e-3f);  // past the tree, up to the corner tower
  EXPECT_LE(deepest, 2e-3f);
  set_game_mode(nullptr);
}

// Met head-on, a tree's trunk holds the player where it is: it rises over
// the treetop with forward and up held together; met off its axis, it slides
// round the trunk and on.
TEST_F(PlayerAmongBuildings, APlayerHeldByATreeRisesOverItOrSlidesRoundIt)
{
  flat_land(1.f);
  ASSERT_TRUE(run("TreeObject(60.5, 1.0, 60.5);"));
  const float S = 0.4f, UP = S * std::sqrt(0.5f);
  set_game_mode(play_mode);
  struct
  {
    const char* what;
    float x;       // flown along z from (x, 2.5, 50)
    vec4f then;    // held once it stands against the trunk
    float past_z;  // where it gets to
  } cases[] = {
      {"head-on, up and forward", 60.5f, make4f(0.f, UP, UP, 0.f), 66.f},
      {"off the axis, forward", 60.8f, make4f(0.f, 0.f, S, 0.f), 66.f},
  };
  for (const auto& c : cases) {
    Player* p = as_player(create_player(make4f(c.x, 2.5f, 50.f, 1.f)));
    Matrix44 camera;
    auto hold = [&](vec4f step, int ticks) {
      for (int i = 0; i < ticks; i++) {
        vec4f move = step;
        as_gameobj(static_cast<BaseObject*>(static_cast<void*>(p)))->move(0.05f, S, &move, &camera, 0);
      }
    };
    hold(make4f(0.f, 0.f, S, 0.f), 25);  // 10 units: at the trunk, 10.5 off
    EXPECT_LT(p->pos[2], 60.5f - PLAYER_RADIUS) << c.what << ": the trunk is solid";
    hold(c.then, 150);
    EXPECT_GT(p->pos[2], c.past_z) << c.what;
    p->destroy();
    delete_gameobj();
  }
  set_game_mode(nullptr);
}

// The meshes on top of the tiles are solid too: a guard tower (and a keep,
// the same kind of box) stops the player, and one descending onto it is
// held above it.
TEST_F(PlayerAmongBuildings, AGuardTowerStopsThePlayerAndHoldsItAboveItsTop)
{
  ASSERT_TRUE(run("GuardTower(60.5, 1.0, 60.5); CastleObject(120.5, 1.0, 60.5);"));
  const float R = PLAYER_WALL_DISTANCE;
  struct Case
  {
    const char* what;
    vec4f from, step;
    int ticks;
    int axis;  // 0 x, 1 y, 2 z
    float want;
  } cases[] = {
      {"into the tower", make4f(60.5f, 2.5f, 50.f, 1.f), make4f(0.f, 0.f, 0.4f, 0.f), 40, 2, 60.5f - GUARD_TOWER_HALF - R},
      {"onto the tower", make4f(60.5f, 20.f, 60.5f, 1.f), make4f(0.f, -1.f, 0.f, 0.f), 20, 1,
       1.f + GUARD_TOWER_HEIGHT + BUILDING_CLEARANCE},
      {"into the keep", make4f(110.f, 2.5f, 60.5f, 1.f), make4f(0.4f, 0.f, 0.f, 0.f), 40, 0, 120.5f - CASTLE_KEEP_HALF - R},
      {"over the keep", make4f(110.f, 9.f, 60.5f, 1.f), make4f(0.4f, 0.f, 0.f, 0.f), 40, 0, 126.f},
  };
  set_game_mode(play_mode);
  for (const Case& c : cases) EXPECT_NEAR(fly(c.from, c.step, c.ticks)[c.axis], c.want, 2e-3f) << c.what;
  set_game_mode(nullptr);
}
// Pressed against a building it flew into, the player can always rise over
// it: holding up and forward together, or up alone and then forward; it is
// never held at the building's side. At an angle it slides along the side.
// The castle's front wall, one of its corner towers, a keep, a guard tower
// and a house (4 x 4 cells on cell (30, 150)), each flown at from 10 units or
// more before its near side.
TEST_F(PlayerAmongBuildings, APlayerPressedAgainstAnyBuildingRisesOverItOrSlidesAlongIt)
{
  castle_at(100, 100);
  HeightmapData::placeHouse(30, 150, 0, HeightmapData::hmap, false);
  std::copy(std::begin(HeightmapData::hmap), std::end(HeightmapData::hmap), std::begin(HeightmapData::target_hmap));
  ASSERT_TRUE(run("GuardTower(60.5, 1.0, 60.5); CastleObject(120.5, 1.0, 180.5);"));
  const float R = PLAYER_WALL_DISTANCE, S = 0.4f;  // standoff, one tick's flight
  const float UP = S * std::sqrt(0.5f);            // each part of up and forward held together
  enum Way
  {
    TOGETHER,  // up held with forward
    UP_THEN_ON,  // forward let go, up held, then forward again
    ALONG,     // forward at an angle (toward -x or -z): along the side
  };
  struct
  {
    const char* what;
    vec4f from;
    bool along_x;  // flown along x (else along z)
    float face;    // the near side it stops at
    float far;     // past this, it has crossed the building
  } buildings[] = {
      {"the castle's wall", make4f(100.5f, 2.5f, 80.f, 1.f), false, 92.f, 109.f},
      {"a corner tower of the castle", make4f(106.5f, 2.5f, 80.f, 1.f), false, 91.f, 109.f},
      {"a keep", make4f(105.f, 2.5f, 180.5f, 1.f), true, 120.5f - CASTLE_KEEP_HALF, 120.5f + CASTLE_KEEP_HALF},
      {"a guard tower", make4f(60.5f, 2.5f, 45.f, 1.f), false, 60.5f - GUARD_TOWER_HALF, 60.5f + GUARD_TOWER_HALF},
      {"a house", make4f(30.5f, 2.5f, 135.f, 1.f), false, 148.f, 152.f},
  };
  set_game_mode(play_mode);
  for (const auto& b : buildings) {
    for (Way way : {TOGETHER, UP_THEN_ON, ALONG}) {
      const char* how = way == TOGETHER ? "up and forward" : way == UP_THEN_ON ? "up, then forward" : "along";
      // Forward (and up, or sideways) as one tick's move.
      auto ahead = [&](float f, float up, float side) {
        return b.along_x ? make4f(f, up, side, 0.f) : make4f(side, up, f, 0.f);
      };
      Player* p = as_player(create_player(b.from));
      Matrix44 camera;
      auto hold = [&](vec4f step, int ticks) {
        for (int i = 0; i < ticks; i++) {
          vec4f move = step;
          as_gameobj(static_cast<BaseObject*>(static_cast<void*>(p)))->move(0.05f, S, &move, &camera, 0);
        }
      };
      auto along = [&] { return p->pos[b.along_x ? 0 : 2]; };
      auto across = [&] { return p->pos[b.along_x ? 2 : 0]; };
      hold(ahead(S, 0.f, 0.f), 60);  // pressed against it
      EXPECT_NEAR(along(), b.face - R, 2e-3f) << b.what << ": stopped at its side";
      const float y = p->pos[1], side = across();
      if (way == TOGETHER) hold(ahead(UP, UP, 0.f), 150);
      if (way == UP_THEN_ON) {
        hold(ahead(0.f, S, 0.f), 40);
        hold(ahead(S, 0.f, 0.f), 100);
      }
      if (way == ALONG) {
        hold(ahead(UP, 0.f, -UP), 10);
        EXPECT_NEAR(along(), b.face - R, 2e-3f) << b.what << ", " << how << ": kept off the side";
        EXPECT_NEAR(p->pos[1], y, 1e-4f) << b.what << ", " << how << ": level";
        EXPECT_NEAR(side - across(), 10.f * UP, 2e-3f) << b.what << ", " << how << ": slid along the side";
      } else {
        EXPECT_GT(along(), b.far) << b.what << ", " << how << ": over it";
      }
      p->destroy();
      delete_gameobj();
    }
  }
  set_game_mode(nullptr);
}

// Flown at in play (a dash, the forward key pressed twice), a wall stops the player with the
// camera far enough off it that the view shows it as a wall: two units,
// where the view spans three units of it up and down. Straight at the
// castle's wall, at an angle into the corner its tower makes (two units off
// both), at a guard tower and at a keep.
TEST_F(PlayerAmongBuildings, TheCameraStopsTwoUnitsOffAWall)
{
  castle_at(100, 100);
  ASSERT_TRUE(run("GuardTower(60.5, 1.0, 60.5); CastleObject(120.5, 1.0, 60.5);"));
  const float PI = 3.14159265f, NONE = -1.f;
  struct
  {
    const char* what;
    vec4f from;
    float heading;         // 0 faces +z, -pi/2 faces +x
    float x_face, z_face;  // the sides it stops at
  } cases[] = {
      {"straight at the castle's wall", make4f(100.5f, 2.5f, 80.f, 1.f), 0.f, NONE, 92.f},
      {"at an angle into the corner tower", make4f(95.5f, 2.5f, 85.f, 1.f), -PI / 4.f, 105.f, 92.f},
      {"at the guard tower", make4f(50.f, 2.5f, 60.5f, 1.f), -PI / 2.f, 60.5f - GUARD_TOWER_HALF, NONE},
      {"at the keep", make4f(132.f, 2.5f, 60.5f, 1.f), PI / 2.f, 120.5f + CASTLE_KEEP_HALF, NONE},
  };
  const bool was_active = isAppActive;
  isAppActive = true;
  set_game_mode(play_mode);
  for (const auto& c : cases) {
    Player* p = create_player(c.from);
    local_player = p;
    camera_heading = c.heading;
    camera_pitch = 0.f;
    // A double press of the forward key: a dash, flown on without the key.
    for (int i = 0; i < 100; i++) {
      if (i < 2) push_input_event(INPUT_KEY_DOWN, 'W', 0, 0, -1, -1);
      play_mode->update(0.05f);
      end_input_frame();
    }
    if (c.x_face != NONE) {
      EXPECT_NEAR(std::fabs(camera_pos[0] - c.x_face), 2.f, 2e-3f) << c.what << " (across x)";
    }
    if (c.z_face != NONE) {
      EXPECT_NEAR(std::fabs(camera_pos[2] - c.z_face), 2.f, 2e-3f) << c.what << " (across z)";
    }
    local_player = nullptr;
    p->destroy();
    delete_gameobj();
  }
  set_game_mode(nullptr);
  isAppActive = was_active;
}
}  // namespace
