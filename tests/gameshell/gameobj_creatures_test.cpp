// Creatures and guard towers on flat land with fixed seeds: creatures hurt
// a player close by and not one far off, from where their whole body is in
// view, a fallen or loaded player gets a moment before the first blow, a
// fallen one wakes at its castle, walkers keep out of water, a new world's
// creatures follow its seed, and a tower burns creatures in its range and
// leaves the others.
#include "gameobj_world_fixture.h"

#include "gameobj/blowMark.h"
#include "gameobj/creatures.h"
#include "gameobj/objects.h"
#include "gameobj/towers.h"
#include "gameshell/gameCamera.h"
#include "gameshell/gameModes.h"
#include "worldrender/scenePasses.h"

#include <cmath>

namespace
{
Player* player_placed_at(vec4f p)
{
  local_player = create_player(p);
  return static_cast<Player*>(local_player);
}

Creature* as_creature(void* obj) { return static_cast<Creature*>(static_cast<PluginObject*>(static_cast<GameObj*>(obj))); }

// The kinds of creature, read from one of each (the kinds live in the
// plug-in): a bird, a wyvern and a walker, in that order.
struct Kinds
{
  CreatureKind bird, wyvern, walker;
};

// `run` runs a script in the test's world.
template <class Run>
Kinds kinds_of(Run run)
{
  EXPECT_TRUE(run("BirdMonster(10.0, 10.0, 10.0); WyvernMonster(20.0, 10.0, 10.0); LandMonster(30.0, 1.0, 10.0);"));
  const Kinds k = {as_creature(BirdMonster_list[0])->kind(), as_creature(WyvernMonster_list[0])->kind(),
                   as_creature(LandMonster_list[0])->kind()};
  remove_all_gameobj();
  return k;
}

// The one creature in the world.
Creature* the_creature()
{
  if (BirdMonster_list.num) return as_creature(BirdMonster_list[0]);
  if (WyvernMonster_list.num) return as_creature(WyvernMonster_list[0]);
  return as_creature(LandMonster_list[0]);
}

TEST_F(GameobjWorld, ACreatureCloseToThePlayerHurtsItAndOneFarOffDoesNot)
{
  struct Case
  {
    const char* script;
    bool hurts;
    int water_from = 0;  // water on every cell with x from here on (0: none)
  } cases[] = {
      {"LandMonster(101.0, 1.0, 100.0);", true},
      {"BirdMonster(100.0, 4.0, 101.5);", true},
      {"WyvernMonster(102.0, 3.0, 100.0);", true},
      // A walker that cannot back away to its strike distance (water behind
      // it) strikes from where it stands.
      {"LandMonster(101.0, 1.0, 100.0);", true, 103},
      {"LandMonster(180.0, 1.0, 100.0); WyvernMonster(100.0, 12.0, 200.0);", false},
      // Near its castle the player is safe, and creatures make off.
      {"CastleObject(100.0, 1.0, 110.0); LandMonster(101.0, 1.0, 100.0); BirdMonster(100.0, 4.0, 101.5);", false},
  };
  for (const Case& c : cases) {
    remove_all_gameobj();
    flat_land(1.f);
    if (c.water_from)
      for (int z = 0; z < HeightmapData::HMAP_SIZE; z++)
        for (int x = c.water_from; x < 130; x++) HeightmapData::water[z][x].amount = 1.f;
    Player* p = player_placed_at(make4f(100.f, 3.f, 100.f, 1.f));
    ASSERT_TRUE(run(c.script)) << c.script;
    set_game_mode(play_mode);
    ticks(80);  // time to back away to its strike distance
    if (c.hurts)
      EXPECT_LT(p->health, PLAYER_MAX_HEALTH) << c.script;
    else
      EXPECT_EQ(p->health, PLAYER_MAX_HEALTH) << c.script;
    if (CastleObject_list.num) {
      ticks(200);
      // It makes off, unless the castle's shots have killed it meanwhile.
      if (LandMonster_list.num) {
        const vec4f d = as_creature(LandMonster_list[0])->pos - static_cast<CastleObject*>(CastleObject_list[0])->pos;
        EXPECT_GE(std::sqrt(d[0] * d[0] + d[2] * d[2]), CASTLE_PEACE - 1.f);
      }
    }
    // Outside play (behind the menus) they leave the player alone.
    const float health = p->health;
    set_game_mode(nullptr);
    ticks(40);
    EXPECT_EQ(p->health, health) << c.script;
  }
}

TEST_F(GameobjWorld, AFallenPlayerWakesAtItsCastleWithFullHealth)
{
  ASSERT_TRUE(run("CastleObject(50.5, 1.0, 60.5);"));
  Player* p = player_placed_at(make4f(200.f, 5.f, 200.f, 1.f));
  p->onNewPlayer();
  p->hurt(PLAYER_MAX_HEALTH * 0.5f);
  EXPECT_FLOAT_EQ(p->health, PLAYER_MAX_HEALTH * 0.5f);
  EXPECT_FLOAT_EQ(p->pos[0], 200.f);

  add_blow_mark(7, make4f(210.f, 5.f, 200.f, 1.f));
  p->hurt(PLAYER_MAX_HEALTH);
  EXPECT_FLOAT_EQ(p->health, PLAYER_MAX_HEALTH);
  EXPECT_EQ(cur_frame_color[3], 0.f) << "it wakes with the red of the blow that felled it over its view";
  EXPECT_EQ(prev_frame_color[3], 0.f);
  EXPECT_EQ(blow_marks_shown(), 0) << "it wakes with the marks of blows struck where it fell";
  EXPECT_FLOAT_EQ(p->pos[0], 50.5f);
  EXPECT_FLOAT_EQ(p->pos[2], 60.5f + PLAYER_RESPAWN_OFFSET);
  EXPECT_GT(p->pos[1], 1.f);
  EXPECT_NEAR(std::remainder(camera_heading, 6.2831853f), 0.f, 1e-4f) << "it wakes facing away from its castle";

  // A tree right out from the gate: it wakes turned the least from there
  // that does not leave it looking into the tree.
  ASSERT_TRUE(run("TreeObject(50.5, 1.0, 78.5);"));
  p->hurt(PLAYER_MAX_HEALTH + 1.f);
  EXPECT_FLOAT_EQ(p->pos[2], 60.5f + PLAYER_RESPAWN_OFFSET);
  const float turned = std::fabs(std::remainder(camera_heading, 6.2831853f));
  EXPECT_GT(turned, 0.3f) << "it wakes looking into the tree";
  EXPECT_LT(turned, 1.6f) << "it wakes turned toward its castle";

  // Without a castle, and no creature about, it wakes where it fell.
  remove_all_gameobj();
  p = player_placed_at(make4f(20.f, 5.f, 30.f, 1.f));
  p->hurt(PLAYER_MAX_HEALTH + 1.f);
  EXPECT_FLOAT_EQ(p->health, PLAYER_MAX_HEALTH);
  EXPECT_FLOAT_EQ(p->pos[0], 20.f);
}

float planar_distance(vec4f a, vec4f b)
{
  const float dx = wrapped_world_delta(a[0], b[0]), dz = wrapped_world_delta(a[2], b[2]);
  return std::sqrt(dx * dx + dz * dz);
}

// A wave of three (a walker, a bird and a wyvern) round a player without a
// castle, who rests where it is: in a minute of play it falls once, and
// wakes with full health out of every creature's hunting range, never to
// be found again in that minute. Where the wave comes matters not (one
// case across the world's wrap edge).
TEST_F(GameobjWorld, APlayerWithoutACastleUnderAWaveFallsAtMostOnceAMinute)
{
  const char* waves[] = {
      "LandMonster(101.0, 1.0, 100.0); BirdMonster(100.0, 4.0, 101.5); WyvernMonster(98.0, 3.0, 100.0);",
      "LandMonster(2.0, 1.0, 254.0); BirdMonster(254.0, 4.0, 1.0); WyvernMonster(1.0, 3.0, 3.0);",
  };
  const vec4f starts[] = {make4f(100.f, 3.f, 100.f, 1.f), make4f(0.5f, 3.f, 255.5f, 1.f)};
  for (int w = 0; w < 2; w++) {
    SCOPED_TRACE(waves[w]);
    remove_all_gameobj();
    Player* p = player_placed_at(starts[w]);
    ASSERT_TRUE(run(waves[w]));
    set_game_mode(play_mode);
    int falls = 0;
    for (int i = 0; i < 60 * 20; i++) {
      const float before = p->health;
      ticks(1);
      if (p->health <= before) continue;
      falls++;
      EXPECT_EQ(p->health, PLAYER_MAX_HEALTH);
      auto out_of_range = [&](auto& list) {
        for (void* c : list) EXPECT_GE(planar_distance(as_creature(c)->pos, p->pos), as_creature(c)->kind().hunt);
      };
      out_of_range(LandMonster_list);
      out_of_range(BirdMonster_list);
      out_of_range(WyvernMonster_list);
    }
    EXPECT_EQ(falls, 1);
    set_game_mode(nullptr);
  }
}

// Creatures that find a player freshly woken from a fall, or freshly loaded
// from a save, within their strike distance leave it alone for its first
// seconds of play (the time behind the menus does not count); then they
// strike.
TEST_F(GameobjWorld, CreaturesLeaveAFreshlyWokenOrLoadedPlayerAloneForAFewSeconds)
{
  for (bool load : {false, true}) {
    SCOPED_TRACE(load ? "loaded" : "woken");
    remove_all_gameobj();
    const vec4f at_start = make4f(100.f, 3.f, 100.f, 1.f);
    Player* p = nullptr;
    set_game_mode(play_mode);
    // Three round it, each where it strikes from.
    const Kinds k = kinds_of([&](const char* script) { return run(script); });
    p = player_placed_at(at_start);
    if (!load) {
      p->hurt(PLAYER_MAX_HEALTH);
      ASSERT_EQ(p->health, PLAYER_MAX_HEALTH);
    }
    const vec4f at = p->pos;
    char script[320];
    snprintf(script, sizeof(script),
             "LandMonster(%.2f, 1.0, %.2f); BirdMonster(%.2f, %.2f, %.2f); WyvernMonster(%.2f, %.2f, %.2f);",
             at[0] + strike_distance(k.walker) + 0.5f, at[2], at[0], at[1], at[2] + strike_distance(k.bird) + 0.5f,
             at[0] - strike_distance(k.wyvern) - 0.5f, at[1], at[2]);
    ASSERT_TRUE(run(script));
    if (load) {
      const std::string saved = saved_objects();
      remove_all_gameobj();
      load_objects_from(saved);
      ASSERT_EQ(Player_list.num, 1);
      local_player = Player_list[0];
      p = static_cast<Player*>(local_player);
      // The world runs on behind the menus before play comes back.
      set_game_mode(nullptr);
      ticks(10 * 20);
      set_game_mode(play_mode);
    }
    ticks(int((PLAYER_WAKE_REST - 0.5f) * 20.f));
    EXPECT_EQ(p->health, PLAYER_MAX_HEALTH) << "struck in its first seconds";
    // (Behind the menus they wandered off: back, they strike.)
    bool struck = false;
    for (int i = 0; i < 20 * 20 && !struck; i++) {
      const float before = p->health;
      ticks(1);
      struck = p->health < before;
    }
    EXPECT_TRUE(struck) << "never struck";
    set_game_mode(nullptr);
  }
}

// The share of a view (vertical field of view SCENE_FOV_Y, width over
// height `aspect`) covered by a sphere of angular radius `a` whose centre
// stands `yaw` right of and `pitch` over the middle, counted on a grid of
// sight lines through the view.
float view_share(float a, float yaw, float pitch, float aspect)
{
  const int H = 72, W = int(H * aspect);
  const float ty = std::tan(0.5f * SCENE_FOV_Y), tx = ty * aspect;
  const float cx = std::sin(yaw) * std::cos(pitch), cy = std::sin(pitch), cz = std::cos(yaw) * std::cos(pitch);
  int hits = 0;
  for (int j = 0; j < H; j++)
    for (int i = 0; i < W; i++) {
      const float x = ((i + 0.5f) / W * 2.f - 1.f) * tx, y = ((j + 0.5f) / H * 2.f - 1.f) * ty;
      if ((x * cx + y * cy + cz) / std::sqrt(x * x + y * y + 1.f) >= std::cos(a)) hits++;
    }
  return float(hits) / float(W * H);
}

// Every kind at every size strikes from where its whole body (its bounds)
// can be held in the view and covers at most a fifth of it, wherever in the
// view it stands, in views from square to 21:9; and the kinds as they are
// still come within their strike reach of a player they have in sight.
TEST_F(GameobjWorld, ACreatureStrikesFromWhereItsBodyCoversAtMostAFifthOfTheView)
{
  const Kinds all = kinds_of([&](const char* script) { return run(script); });
  for (const CreatureKind* base : {&all.bird, &all.wyvern, &all.walker}) {
    EXPECT_LT(strike_distance(*base) + base->reach, base->sight);
    for (float size : {0.5f, 1.f, 1.5f, 2.f, 3.f}) {
      CreatureKind k = *base;
      k.size = size;
      const float d = strike_distance(k), a = std::asin(k.bounds * size / d);
      SCOPED_TRACE(::testing::Message() << "bounds " << k.bounds << " size " << size << " strikes from " << d);
      EXPECT_LT(a, 0.5f * SCENE_FOV_Y) << "the bounds do not fit in the view";
      for (float aspect : {1.f, 4.f / 3.f, 16.f / 9.f, 21.f / 9.f}) {
        const float half_w = std::atan(std::tan(0.5f * SCENE_FOV_Y) * aspect), half_h = 0.5f * SCENE_FOV_Y;
        float worst = 0.f;
        for (int u = 0; u <= 8; u++)
          for (int v = 0; v <= 8; v++) worst = std::fmax(worst, view_share(a, half_w * u / 8.f, half_h * v / 8.f, aspect));
        EXPECT_LE(worst, 0.2f) << "aspect " << aspect;
      }
    }
  }
}

// Each kind alone against a player who waits in the open: every blow sets
// out from its strike distance or a little beyond, never nearer, though it
// starts at the player's side (a bird's swoop then comes close, a shot
// flies); blow on blow it brings the player down as soon as its damage and
// pace allow once it is there.
TEST_F(GameobjWorld, EachKindStrikesFromItsDistanceAndBringsTheWaitingPlayerDown)
{
  for (const char* script :
       {"BirdMonster(100.0, 4.0, 101.5);", "WyvernMonster(102.0, 3.0, 100.0);", "LandMonster(101.0, 1.0, 100.0);"}) {
    SCOPED_TRACE(script);
    remove_all_gameobj();
    Player* p = player_placed_at(make4f(100.f, 3.f, 100.f, 1.f));
    ASSERT_TRUE(run(script));
    set_game_mode(play_mode);
    const CreatureKind& kind = the_creature()->kind();
    const float keep = strike_distance(kind);
    const int blows_to_fall = int(std::ceil(PLAYER_MAX_HEALTH / kind.damage));
    // Backing away at its dash speed, then one blow per interval, each on
    // its way for a moment.
    const float limit = keep / kind.dash + float(blows_to_fall) * kind.blowInterval + keep / kind.blowSpeed + 2.f;
    int blows = 0, fell_at = -1, set_out = 0;
    for (int i = 0; i < int(limit * 20.f) && fell_at < 0; i++) {
      const float before = p->health;
      const bool idle = the_creature()->blow.phase == CreatureBlow::IDLE;
      ticks(1);
      if (idle && the_creature()->blow.phase != CreatureBlow::IDLE) {
        set_out++;
        const vec4f d = nearest_world_image(the_creature()->pos, p->pos) - p->pos;
        const float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        EXPECT_GE(dist, keep - 0.01f) << "blow " << set_out;
        EXPECT_LT(dist, keep + kind.reach) << "blow " << set_out;
      }
      if (p->health == before) continue;
      blows++;
      if (p->health > before) fell_at = i;
    }
    EXPECT_GE(set_out, blows);
    EXPECT_GE(fell_at, 0) << "not brought down in " << limit << " s";
    EXPECT_EQ(blows, blows_to_fall);
    set_game_mode(nullptr);
  }
}

TEST_F(GameobjWorld, CreaturesDieOfTheirHurtsAndLeaveTheirList)
{
  ASSERT_TRUE(run("LandMonster(10.0, 1.0, 10.0); BirdMonster(20.0, 10.0, 20.0);"));
  Creature* walker = as_creature(LandMonster_list[0]);
  const float full = walker->kind().maxHealth;
  EXPECT_EQ(walker->health, full);
  walker->hurt(full * 0.5f);
  EXPECT_EQ(LandMonster_list.num, 1);
  walker->hurt(full);
  EXPECT_EQ(LandMonster_list.num, 0);
  EXPECT_EQ(BirdMonster_list.num, 1);
  EXPECT_EQ(static_cast<GameObj*>(static_cast<PluginObject*>(walker))->proximityBin, -1);
  delete_gameobj();
}

// Water on every cell with x from 120 on: a walker heading into it turns
// back, and after a while of wandering it has never stood in water.
TEST_F(GameobjWorld, WalkersKeepOutOfWater)
{
  using namespace HeightmapData;
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 120; x < HMAP_SIZE; x++) water[z][x].amount = 1.f;
  ASSERT_TRUE(run("LandMonster(116.0, 1.0, 50.0); LandMonster(60.0, 1.0, 50.0);"));
  as_creature(LandMonster_list[0])->heading = 1.5707963f;  // east, into the water
  for (int i = 0; i < 600; i++) {
    ticks(1);
    for (void* c : LandMonster_list) {
      const vec4f at = as_creature(c)->pos;
      ASSERT_LT(at[0], 120.f) << "tick " << i;
    }
  }
  EXPECT_EQ(LandMonster_list.num, 2);
}

TEST_F(GameobjWorld, ANewWorldsCreaturesFollowItsSeed)
{
  auto placed = [&](int seed) {
    remove_all_gameobj();
    std::string script = "place_world_objects({seed = " + std::to_string(seed) +
                         ", castle = {x = 128, z = 128}, portals = [{x = 20, z = 30, target = 2}, {x = 40, z = 30}]});";
    EXPECT_TRUE(run(script.c_str()));
    EXPECT_EQ(WorldPortal_list.num, 2);
    std::vector<float> at;
    auto add = [&](auto& list) {
      for (void* c : list) {
        at.push_back(as_creature(c)->pos[0]);
        at.push_back(as_creature(c)->pos[2]);
        const vec4f d = as_creature(c)->pos - make4f(128.5f, 0.f, 128.5f, 0.f);
        EXPECT_GE(d[0] * d[0] + d[2] * d[2], 32.f * 32.f);
      }
    };
    add(LandMonster_list);
    add(BirdMonster_list);
    add(WyvernMonster_list);
    return at;
  };
  const std::vector<float> first = placed(5);
  EXPECT_EQ(LandMonster_list.num, 3);
  EXPECT_EQ(BirdMonster_list.num, 2);
  EXPECT_EQ(WyvernMonster_list.num, 1);
  EXPECT_EQ(CastleObject_list.num, 1);
  ASSERT_EQ(WorldPortal_list.num, 2);
  EXPECT_EQ(static_cast<WorldPortal*>(WorldPortal_list[0])->target, 2);
  EXPECT_EQ(static_cast<WorldPortal*>(WorldPortal_list[1])->target, -1);
  EXPECT_GT(TreeObject_list.num, 0);
  EXPECT_EQ(placed(5), first);
  EXPECT_NE(placed(6), first);

  // A broken entry places nothing at all.
  remove_all_gameobj();
  EXPECT_FALSE(run("place_world_objects({seed = 1, castle = {x = 1, z = 2}, portals = [{z = 1}]});"));
  EXPECT_EQ(CastleObject_list.num, 0);
  EXPECT_EQ(LandMonster_list.num, 0);
}

TEST_F(GameobjWorld, ATowerBurnsACreatureInRangeAndLeavesOneOutOfRange)
{
  // The near one is still, so the shots meet it; the far one sits well out.
  ASSERT_TRUE(run("GuardTower(100.0, 1.0, 100.0); LandMonster(112.0, 1.0, 100.0); LandMonster(100.0, 1.0, 170.0);"));
  Creature* near = as_creature(LandMonster_list[0]);
  Creature* far = as_creature(LandMonster_list[1]);
  WeakPtr<PluginObject> near_ref(near);
  const float full = far->kind().maxHealth;
  int shots = 0;
  for (int i = 0; i < 200 && near_ref.get(); i++) {
    near->turnTimer = 10.f;  // no wandering off
    near->heading = 0.f;
    near->pos = make4f(112.f, 1.f, 100.f, 1.f);
    if (GuardTowerMissile_list.num > 0 && i % 5 == 0) shots++;
    ticks(1);
  }
  EXPECT_EQ(near_ref.get(), nullptr) << "the creature in range lives on";
  EXPECT_GT(shots, 0);
  EXPECT_EQ(LandMonster_list.num, 1);
  EXPECT_EQ(LandMonster_list[0], static_cast<void*>(far));
  EXPECT_EQ(far->health, full);

  // With nothing in range the tower stays quiet.
  ticks(100);
  EXPECT_EQ(GuardTowerMissile_list.num, 0);
  EXPECT_EQ(far->health, full);
}

// A tower made with only its position (the script class makes it as the
// guard tower spell does) shoots as soon as a creature comes near.
TEST_F(GameobjWorld, ATowerNeedsOnlyItsPosition)
{
  ASSERT_TRUE(run("GuardTower(60.0, 1.0, 60.0); BirdMonster(70.0, 11.0, 60.0);"));
  ticks(1);
  ASSERT_EQ(GuardTowerMissile_list.num, 1);
  EXPECT_GT(static_cast<GuardTowerMissile*>(GuardTowerMissile_list[0])->vel[0], 0.f);
}
}  // namespace

// A castle shoots at a creature lingering at the edge of its peace, as a
// tower does, and leaves one far off alone; its shots are heard in flight.
TEST_F(GameobjWorld, ACastleShootsACreatureAtItsEdge)
{
  ASSERT_TRUE(run("CastleObject(100.0, 1.0, 100.0); LandMonster(134.0, 1.0, 100.0); LandMonster(100.0, 1.0, 190.0);"));
  Creature* near = as_creature(LandMonster_list[0]);
  Creature* far = as_creature(LandMonster_list[1]);
  WeakPtr<PluginObject> near_ref(near);
  int shots = 0;
  for (int i = 0; i < 400 && near_ref.get(); i++) {
    near->turnTimer = 10.f;
    near->heading = 0.f;
    near->pos = make4f(134.f, 1.f, 100.f, 1.f);
    far->pos = make4f(100.f, 1.f, 190.f, 1.f);
    if (CastleMissile_list.num > 0 && i % 5 == 0) shots++;
    ticks(1);
  }
  EXPECT_EQ(near_ref.get(), nullptr) << "the creature at the castle's edge lives on";
  EXPECT_GT(shots, 0);
  ASSERT_EQ(LandMonster_list.num, 1);
  EXPECT_EQ(far->health, far->kind().maxHealth);
  far->pos = make4f(100.f, 1.f, 190.f, 1.f);
  ticks(1);
  EXPECT_EQ(CastleMissile_list.num, 0) << "nothing in range, no shot";
}

namespace
{
// A player at work on the land round its home, who neither fights nor
// flees: from the castle gate to one place after another in the open round
// the castle (30 to 70 units from it, 20 to 45 over the land, 8 units a
// second), resting a few seconds at each. Returns how many ticks
// passed before the first blow, and counts the times it fell and woke at
// its castle within `limit` ticks.
struct Flight
{
  int first_blow = -1;
  int falls = 0;
  bool woke_at_castle = true;
};

Flight fly_about(Player* p, const vec4f& castle, uint32_t seed, int limit)
{
  Flight f;
  uint32_t rng = seed * 2654435761u + 1u;
  auto next = [&]() {
    rng = rng * 1664525u + 1013904223u;
    return float(rng >> 8) / 16777216.f;
  };
  vec4f goal = p->pos;
  float rest = 0.f, height = 8.f;
  for (int i = 0; i < limit; i++) {
    const vec4f d = nearest_world_image(goal, p->pos) - p->pos;
    const float len = std::sqrt(d[0] * d[0] + d[2] * d[2]);
    if (len < 0.5f) {
      rest -= 0.05f;
      if (rest <= 0.f) {
        const float a = next() * 6.2831853f, d = 30.f + 40.f * next();
        goal = make4f(wrap_into_world(castle[0] + d * std::cos(a)), 0.f, wrap_into_world(castle[2] + d * std::sin(a)), 1.f);
        rest = 1.f + 4.f * next();
        height = 20.f + 25.f * next();
      }
    } else {
      const float step = std::min(len, 8.f * 0.05f);
      p->pos[0] = wrap_into_world(p->pos[0] + d[0] / len * step);
      p->pos[2] = wrap_into_world(p->pos[2] + d[2] / len * step);
    }
    p->pos[1] = 1.f + height;  // the flat land of the fixture lies at 1
    const float before = p->health;
    update_gameobj(0.05f);
    if (p->health < before && f.first_blow < 0) f.first_blow = i;
    if (p->health > before) {
      // It fell: it wakes at its castle's gate.
      f.falls++;
      const vec4f gate = castle + make4f(0.f, 0.f, PLAYER_RESPAWN_OFFSET, 0.f);
      const vec4f off = nearest_world_image(p->pos, gate) - gate;
      if (off[0] * off[0] + off[2] * off[2] > 0.01f) f.woke_at_castle = false;
      goal = p->pos;
    }
  }
  return f;
}

// A new world's creatures at their default values hunt a player who flies
// about in the open: within a few minutes of play it is found and struck,
// and left to them it falls and wakes at its castle.
TEST_F(GameobjWorld, ADefaultWorldsCreaturesFindAndStrikeAFlyingPlayer)
{
  const int MINUTES_3 = 3 * 60 * 20;
  for (int seed : {1, 2, 3}) {
    SCOPED_TRACE(seed);
    remove_all_gameobj();
    std::string script = "place_world_objects({seed = " + std::to_string(seed) +
                         ", castle = {x = 128, z = 128}, portals = [{x = 20, z = 30, target = 2}]});";
    ASSERT_TRUE(run(script.c_str()));
    const vec4f castle = static_cast<CastleObject*>(CastleObject_list[0])->pos;
    Player* p = player_placed_at(castle + make4f(0.f, 8.f, PLAYER_RESPAWN_OFFSET, 0.f));
    p->onNewPlayer();
    set_game_mode(play_mode);
    const Flight f = fly_about(p, castle, uint32_t(seed), 2 * MINUTES_3);
    EXPECT_GE(f.first_blow, 0) << "never struck";
    EXPECT_LT(f.first_blow, MINUTES_3);
    EXPECT_GE(f.falls, 1);
    EXPECT_TRUE(f.woke_at_castle);
    set_game_mode(nullptr);
  }
}

// A player resting inside its castle's peace is never struck, however long
// the creatures circle outside.
TEST_F(GameobjWorld, AtItsCastleThePlayerIsSafeFromHunters)
{
  ASSERT_TRUE(run("place_world_objects({seed = 4, castle = {x = 128, z = 128}, portals = []});"
                  "BirdMonster(128.5, 10.0, 160.0); WyvernMonster(100.0, 14.0, 128.5);"));
  const vec4f castle = static_cast<CastleObject*>(CastleObject_list[0])->pos;
  Player* p = player_placed_at(castle + make4f(0.f, 8.f, PLAYER_RESPAWN_OFFSET, 0.f));
  set_game_mode(play_mode);
  ticks(60 * 20);
  EXPECT_EQ(p->health, PLAYER_MAX_HEALTH);
  set_game_mode(nullptr);
}
}  // namespace
