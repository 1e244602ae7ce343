// The world's own objects, on flat land: every class lives through a tick,
// a save and a load to the same bytes; spells are found by flying through
// them; gatherers send mana to the castle; triggers and sensors start their
// events once; volcanoes erupt; figures build houses; a new world's entry
// places them all; older saves of these classes (no state) still load.
#include "gameobj_world_fixture.h"

#include "gameobj/objectKinds.h"
#include "gameobj/spellValues.h"
#include "gameshell/gameModes.h"
#include "gameshell/gameobjFuncs.h"
#include "gameshell/spells.h"
#include "scripting/scriptHeap.h"
#include "world/houses.h"

#include "worldrender/scenePasses.h"

#include <dlfcn.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
template <class T>
T* only(DynArray<T*>& list)
{
  return list.num == 1 ? list[0] : nullptr;
}

Player* player_at(vec4f p)
{
  local_player = create_player(p);
  return local_player;
}

template <class Fn>
void for_each_place(Fn fn)
{
#define PLACES(cls) \
  for (cls * o : cls##_list) fn(o);
  GAMEOBJ_LIST_CLASSES(PLACES)
#undef PLACES
}

bool grid_holds(int id)
{
  for (auto& row : spell_grid)
    for (int v : row)
      if (v == id) return true;
  return false;
}

// Gives the objects the state they have in play, so that each lives on
// through a tick: missiles in flight, spells still glowing, sources running.
void bring_to_life()
{
  Player* p = only(Player_list);
  p->pos = make4f(200.f, 30.f, 200.f, 1.f);  // far from every object: nothing is picked up or set off
  p->onNewPlayer();
  auto flying = [](Missile* m) {
    m->pos[1] = 30.f;
    m->vel = make4f(1.f, 2.f, 0.f, 0.f);
    m->life = 5.f;
  };
  flying(only(Fireball_list));
  flying(only(Waterball_list));
  flying(only(MeteorMissile_list));
  flying(only(HouseMissile_list));
#define FLYING(cls) flying(only(cls##_list));
  PLUGIN_LAND_MISSILES(FLYING)
#undef FLYING
  flying(only(ThunderstormMissile_list));
  only(GuardTowerMissile_list)->pos[1] = 30.f;
  only(CastleMissile_list)->pos[1] = 30.f;
  only(GuardTower_list)->reload = TOWER_RELOAD;  // no second shot at the creatures near
  only(CastleObject_list)->reload = TOWER_RELOAD;
#define GLOWING(cls, id) only(cls##_list)->glow = 1.f;
  PLUGIN_CAST_SPELLS(GLOWING)
#undef GLOWING
  only(HouseSpell_list)->glow = 1.f;
  only(WaterSource_list)->timeLeft = 5.f;
  only(LavaSource_list)->timeLeft = 5.f;
  only(ThunderstormObject_list)->timeLeft = 5.f;
  only(ThunderstormObject_list)->nextStrike = 5.f;
  SpellObject* s = only(SpellObject_list);
  s->spellId = 43;
  s->pillar = only(LightPillarEffect_list);
  ManaBall* b = only(ManaBall_list);
  b->target = only(CastleObject_list);
  b->life = 30.f;
  b->amount = MANA_BALL_AMOUNT;
  only(BurnEffect_list)->target = only(TreeObject_list);
}

TEST_F(GameobjWorld, EveryClassLivesThroughATickASaveAndALoadToTheSameBytes)
{
  ASSERT_TRUE(run(one_of_each(40, 60).c_str()));
  bring_to_life();
  ticks(1);
#define ALIVE(cls) EXPECT_EQ(cls##_list.num, 1) << #cls " did not live through its tick";
  GAMEOBJ_LIST_CLASSES(ALIVE)
#undef ALIVE
  const std::string first = saved_objects();

  remove_all_gameobj();
  load_objects_from(first);
#define ONE_EACH(cls) EXPECT_EQ(cls##_list.num, 1) << #cls " was not loaded";
  GAMEOBJ_LIST_CLASSES(ONE_EACH)
#undef ONE_EACH
  // The references come back: the spell object's pillar, the ball's castle.
  EXPECT_EQ(only(SpellObject_list)->pillar.get(), only(LightPillarEffect_list));
  EXPECT_EQ(only(ManaBall_list)->target.get(), only(CastleObject_list));
  EXPECT_TRUE(saved_objects() == first) << "saved again to other bytes";
  // And the loaded world runs on.
  local_player = only(Player_list);
  ticks(1);
  EXPECT_EQ(SpellObject_list.num, 1);
  EXPECT_EQ(ManaGatherer_list.num, 1);
}

// Older saves kept no state for these classes: such records still load,
// with the defaults (the world is not refused for them).
TEST_F(GameobjWorld, RecordsOfTheseClassesWithoutStateStillLoad)
{
  const uint8_t classes[] = {4, 5, 10, 21, 38, 39, 43, 48, 49, 53};  // indices of the ten classes
  MemoryOutputBuffer out;
  out.writeValue(uint32_t(0x324F4751));
  out.writeValue(uint32_t(sizeof(classes)));
  uint32_t id = 1;
  for (uint8_t c : classes) {
    out.writeValue(c);
    out.writeValue(id++);
    const float xyz[3] = {50.f + float(id), 1.f, 50.f};
    out.write(xyz, sizeof(xyz));
    out.writeValue(uint32_t(0));
  }
  load_objects_from(std::string(out.bytes.data, size_t(out.bytes.num)));
  EXPECT_EQ(NaturalVolcano_list.num + SpellObject_list.num + HouseMissile_list.num + HouseSpell_list.num +
                HumanoidStaticObject_list.num + ManaGatherer_list.num + ManaBall_list.num + TimeTrigger_list.num +
                Sensor_list.num + LightPillarEffect_list.num,
            10);
  EXPECT_EQ(only(TimeTrigger_list)->delay, TRIGGER_DELAY_MAX);
  // A spell object of no spell and a ball with no castle go at their first tick.
  ticks(1);
  EXPECT_EQ(SpellObject_list.num, 0);
  EXPECT_EQ(ManaBall_list.num, 0);
}

// ---- spells found in the world ----

TEST_F(GameobjWorld, ASpellObjectIsTakenByFlyingThroughItOnce)
{
  init_spell_grid();
  add_initial_spells();
  ASSERT_FALSE(grid_holds(43));
  ASSERT_TRUE(run("local s = SpellObject(100.0, 4.0, 100.0); local p = LightPillarEffect(100.0, 1.0, 100.0);"));
  SpellObject* s = only(SpellObject_list);
  s->spellId = 43;
  s->pillar = only(LightPillarEffect_list);
  Player* p = player_at(make4f(100.f + SPELL_PICKUP_RADIUS + 1.f, 4.f, 100.f, 1.f));
  ticks(5);
  EXPECT_EQ(SpellObject_list.num, 1) << "taken from outside its radius";
  EXPECT_FALSE(grid_holds(43));
  // It floats over the ground as the land moves under it.
  EXPECT_FLOAT_EQ(s->pos[1], 1.f + SPELL_OBJECT_HOVER);

  p->pos = s->pos + make4f(0.5f, 0.f, 0.f, 0.f);
  ticks(1);
  EXPECT_TRUE(grid_holds(43));
  EXPECT_EQ(SpellObject_list.num, 0);
  EXPECT_EQ(LightPillarEffect_list.num, 0) << "its pillar stays behind";
  // Found again, it does not take a second place in the grid.
  ASSERT_TRUE(run("SpellObject(100.0, 4.0, 100.0);"));
  only(SpellObject_list)->spellId = 43;
  ticks(1);
  int places = 0;
  for (auto& row : spell_grid)
    for (int v : row) places += v == 43;
  EXPECT_EQ(places, 1);
}

// The pillar of light over a spell object takes the spell too: a pass
// through it at dash speed (0.8 a tick) at any height from the ground up to
// its top takes it; one over the top or beside the pillar does not.
TEST_F(GameobjWorld, APassThroughThePillarAtAnyHeightTakesTheSpell)
{
  init_spell_grid();
  add_initial_spells();
  const float top = 1.f + SPELL_PILLAR_HEIGHT;  // the land is at 1
  struct
  {
    const char* what;
    float y, z;  // of the pass, along x through x = 100
    bool taken;
  } passes[] = {
      {"just above the ground", 2.5f, 100.f, true},
      {"at the object", 1.f + SPELL_OBJECT_HOVER, 100.5f, true},
      {"halfway up", 1.f + SPELL_PILLAR_HEIGHT / 2.f, 101.f, true},
      {"just under its top", top - 0.2f, 99.f, true},
      {"over its top", top + 1.f, 100.f, false},
      {"beside it, halfway up", 1.f + SPELL_PILLAR_HEIGHT / 2.f, 100.f + SPELL_PICKUP_RADIUS + 0.3f, false},
  };
  for (const auto& pass : passes) {
    remove_all_gameobj();
    ASSERT_TRUE(run("SpellObject(100.0, 4.0, 100.0); LightPillarEffect(100.0, 1.0, 100.0);"));
    SpellObject* s = only(SpellObject_list);
    ASSERT_NE(s, nullptr);
    s->spellId = 43;
    s->pillar = only(LightPillarEffect_list);
    Player* p = player_at(make4f(90.f, pass.y, pass.z, 1.f));
    for (int i = 0; i < 25 && SpellObject_list.num; i++) {
      p->pos[0] += 0.8f;
      ticks(1);
    }
    EXPECT_EQ(grid_holds(43), pass.taken) << pass.what;
    EXPECT_EQ(SpellObject_list.num, pass.taken ? 0 : 1) << pass.what;
    init_spell_grid();
    add_initial_spells();
  }
}

TEST_F(GameobjWorld, ANewGameHoldsTheFirstSpellsAndTheWorldsHoldOnlyOthers)
{
  init_spell_grid();
  add_initial_spells();
  for (int id : INITIAL_SPELLS) EXPECT_TRUE(grid_holds(id)) << id;
  int held = 0;
  for (auto& row : spell_grid)
    for (int v : row) held += v != 0;
  EXPECT_EQ(held, int(sizeof(INITIAL_SPELLS) / sizeof(INITIAL_SPELLS[0])));

  player_at(make4f(5.f, 3.f, 5.f, 1.f));
  for (int seed = 1; seed <= 8; seed++) {
    remove_all_gameobj();
    player_at(make4f(5.f, 3.f, 5.f, 1.f));
    ASSERT_TRUE(run(("place_world_objects({seed = " + std::to_string(seed) +
                     ", castle = {x = 128, z = 128}, portals = [{x = 30, z = 40, target = 2}]});")
                        .c_str()));
    EXPECT_EQ(SpellObject_list.num, SPELL_OBJECTS_PER_WORLD) << seed;
    for (SpellObject* s : SpellObject_list) {
      EXPECT_FALSE(grid_holds(s->spellId)) << "a world offers a spell the player holds";
      EXPECT_NE(s->pillar.get(), nullptr);
    }
    if (SpellObject_list.num == 2) {
      EXPECT_NE(SpellObject_list[0]->spellId, SpellObject_list[1]->spellId);
    }
  }
  // Holding every spell, a world offers none.
  add_all_spells();
  remove_all_gameobj();
  ASSERT_TRUE(run("place_world_objects({seed = 3, castle = {x = 128, z = 128}, portals = []});"));
  EXPECT_EQ(SpellObject_list.num, 0);
}

// ---- mana gatherers ----

TEST_F(GameobjWorld, AGathererSendsManaBallsToThePlayersCastleInReach)
{
  struct Case
  {
    const char* what;
    float castleX;
    bool home;
    bool mana;
  } cases[] = {
      {"castle near", 130.f, true, true},
      {"castle out of reach", 100.f + GATHERER_REACH + 20.f, true, false},
      {"no home castle", 130.f, false, false},
  };
  for (const Case& c : cases) {
    remove_all_gameobj();
    Player* p = player_at(make4f(10.f, 3.f, 10.f, 1.f));
    char script[160];
    snprintf(script, sizeof(script), "ManaGatherer(100.0, 1.0, 100.0); CastleObject(%f, 1.0, 100.0);", c.castleX);
    ASSERT_TRUE(run(script));
    if (c.home) p->onNewPlayer();
    p->mana = 10.f;
    // Long enough to fill a ball, and for it to fly the distance.
    const int n = int((MANA_BALL_AMOUNT / GATHERER_RATE) * 20.f) + 2;
    ticks(n);
    EXPECT_EQ(ManaBall_list.num, c.mana ? 1 : 0) << c.what;
    EXPECT_LE(only(ManaGatherer_list)->charge, MANA_BALL_AMOUNT) << c.what;
    ticks(int(40.f / MANA_BALL_SPEED * 20.f) + 5);
    EXPECT_EQ(p->mana, c.mana ? 10.f + MANA_BALL_AMOUNT : 10.f) << c.what;
  }
}

TEST_F(GameobjWorld, AManaBallWhoseCastleIsGoneFades)
{
  Player* p = player_at(make4f(10.f, 3.f, 10.f, 1.f));
  ASSERT_TRUE(run("CastleObject(150.0, 1.0, 100.0); ManaBall(100.0, 5.0, 100.0);"));
  p->onNewPlayer();
  ManaBall* b = only(ManaBall_list);
  b->target = only(CastleObject_list);
  b->amount = 5.f;
  b->life = 30.f;
  ticks(2);
  ASSERT_EQ(ManaBall_list.num, 1);
  only(CastleObject_list)->destroy();
  ticks(1);
  EXPECT_EQ(ManaBall_list.num, 0);
  EXPECT_EQ(p->mana, PLAYER_MAX_MANA);  // untouched (it was full)
}

// ---- world events ----

TEST_F(GameobjWorld, ATimeTriggerBringsItsWaveOnceAfterItsDelayOfPlay)
{
  struct Case
  {
    bool spawn;
    int creatures;
  } cases[] = {{true, WAVE_CREATURES}, {false, 0}};
  auto notice_at = reinterpret_cast<const char* (*)(int, float*)>(dlsym(gameobj_dll_handle, "gameobj_notice_at"));
  ASSERT_NE(notice_at, nullptr);
  for (const Case& c : cases) {
    remove_all_gameobj();
    player_at(make4f(10.f, 3.f, 10.f, 1.f));
    // Every notice shown before fades.
    for (int i = 0; i < 20 * 12; i++) update_spells_ui(0.05f);
    ASSERT_EQ(notice_at(0, nullptr), nullptr);
    monster_spawn = c.spawn;
    ASSERT_TRUE(run("TimeTrigger(100.0, 1.0, 100.0);"));
    only(TimeTrigger_list)->delay = 1.f;
    // Behind the menus the delay does not run down.
    set_game_mode(nullptr);
    ticks(40);
    EXPECT_EQ(TimeTrigger_list.num, 1);
    set_game_mode(play_mode);
    ticks(19);
    EXPECT_EQ(TimeTrigger_list.num, 1);
    ticks(2);
    EXPECT_EQ(TimeTrigger_list.num, 0);
    EXPECT_EQ(LandMonster_list.num + BirdMonster_list.num + WyvernMonster_list.num, c.creatures);
    // The player is warned of creatures only when some come.
    const char* notice = notice_at(0, nullptr);
    EXPECT_EQ(std::string(notice ? notice : ""), c.creatures ? "Creatures are coming" : "");
    ticks(40);
    EXPECT_LE(LandMonster_list.num + BirdMonster_list.num + WyvernMonster_list.num, c.creatures);
    set_game_mode(nullptr);
  }
  monster_spawn = true;
}

TEST_F(GameobjWorld, ASensorOpensItsPortalWhenThePlayerComesNear)
{
  Player* p = player_at(make4f(100.f + SENSOR_RADIUS + 2.f, 5.f, 100.f, 1.f));
  ASSERT_TRUE(run("Sensor(100.0, 1.0, 100.0);"));
  Sensor* s = only(Sensor_list);
  s->event = EVENT_PORTAL_OPENING;
  s->target = 3;
  ticks(5);
  EXPECT_EQ(WorldPortal_list.num, 0);
  p->pos[0] = 100.f + SENSOR_RADIUS - 2.f;
  ticks(1);
  ASSERT_EQ(WorldPortal_list.num, 1);
  EXPECT_EQ(WorldPortal_list[0]->target, 3);
  EXPECT_FLOAT_EQ(WorldPortal_list[0]->pos[0], 100.f);
  EXPECT_EQ(Sensor_list.num, 0);
  ticks(5);
  EXPECT_EQ(WorldPortal_list.num, 1) << "a sensor fires once";
}

TEST_F(GameobjWorld, ANaturalVolcanoErupts_AndALoadedOneGoesOnWhereItWas)
{
  player_at(make4f(10.f, 3.f, 10.f, 1.f));
  ASSERT_TRUE(run("NaturalVolcano(100.0, 1.0, 100.0);"));
  NaturalVolcano* v = only(NaturalVolcano_list);
  v->nextEruption = 0.5f;
  ticks(8);
  EXPECT_EQ(LavaSource_list.num, 0);
  ticks(4);
  ASSERT_EQ(LavaSource_list.num, 1);
  EXPECT_GT(v->erupting, 0.f);
  EXPECT_GE(v->nextEruption, ERUPTION_INTERVAL_MIN);
  // Saved mid-eruption, loaded, both run on alike.
  const std::string saved = saved_objects();
  ticks(20);
  const std::string ran = saved_objects();
  remove_all_gameobj();
  load_objects_from(saved);
  local_player = only(Player_list);
  ticks(20);
  EXPECT_EQ(saved_objects(), ran);
}

// ---- villages ----

TEST_F(GameobjWorld, AFigureBuildsAHouseWhereItsMissileLands)
{
  using namespace HeightmapData;
  player_at(make4f(10.f, 3.f, 10.f, 1.f));
  ASSERT_TRUE(run("HumanoidStaticObject(100.5, 1.0, 100.5);"));
  HumanoidStaticObject* f = only(HumanoidStaticObject_list);
  f->buildTimer = 0.1f;
  ticks(3);
  ASSERT_EQ(HouseMissile_list.num, 1);
  EXPECT_EQ(HouseSpell_list.num, 1);
  EXPECT_EQ(f->built, 1);
  // Where it will land: the first house cell to appear.
  ticks(int(HOUSE_MISSILE_LIFE * 20.f) + 2);
  EXPECT_EQ(HouseMissile_list.num, 0);
  int houses = 0;
  for (const Surface& cell : surface) houses += ground_type(cell.bits) == GT_HOUSE;
  EXPECT_GT(houses, 0) << "no house was built";
  // A figure builds no more than its share.
  for (int i = 0; i < HOUSES_PER_FIGURE + 2; i++) {
    f->buildTimer = 0.f;
    ticks(int(HOUSE_MISSILE_LIFE * 20.f) + 2);
  }
  EXPECT_EQ(f->built, HOUSES_PER_FIGURE);
}

TEST_F(GameobjWorld, AHouseIsNotBuiltOnMarkedGroundAndFellsTheTreesOnIt)
{
  using namespace HeightmapData;
  player_at(make4f(10.f, 3.f, 10.f, 1.f));
  struct Case
  {
    bool marked;
    bool built;
  } cases[] = {{false, true}, {true, false}};
  for (const Case& c : cases) {
    remove_all_gameobj();
    flat_land(1.f);
    player_at(make4f(10.f, 3.f, 10.f, 1.f));
    if (c.marked) mark_rect(98, 98, 102, 102, MARK_PLACE, MARK_PLACE);
    ASSERT_TRUE(run("TreeObject(100.5, 1.0, 100.5); HouseMissile(100.5, 1.2, 100.5);"));
    HouseMissile* m = only(HouseMissile_list);
    m->vel = make4f(0.f, -5.f, 0.f, 0.f);
    m->life = 2.f;
    ticks(2);
    EXPECT_EQ(ground_type(surface[cell_index(100, 100)].bits) == GT_HOUSE, c.built);
    EXPECT_EQ(only(TreeObject_list)->standing(), !c.built);
  }
}

// A world entry with vents and a level places every kind of the world's own
// objects; the same seed places them alike.
TEST_F(GameobjWorld, AWorldEntryPlacesTheWorldsOwnObjects)
{
  using namespace HeightmapData;
  init_spell_grid();
  add_initial_spells();
  // A village: houses round the castle.
  for (int i = 0; i < 8; i++) {
    const float a = float(i) * 0.785f;
    placeHouse(int(128.f + std::cos(a) * 40.f), int(128.f + std::sin(a) * 40.f), i % 3, hmap, false);
  }
  const char* entry =
      "place_world_objects({seed = 77, level = 2, castle = {x = 128, z = 128}, portals = [{x = 30, z = 40, "
      "target = 5}], vents = [{x = 200.5, z = 60, r = 10.0}]});";
  std::string first;
  for (int round = 0; round < 2; round++) {
    remove_all_gameobj();
    player_at(make4f(5.f, 3.f, 5.f, 1.f));
    ASSERT_TRUE(run(entry));
    EXPECT_EQ(NaturalVolcano_list.num, 1);
    EXPECT_EQ(ManaGatherer_list.num, GATHERERS_PER_WORLD);
    EXPECT_EQ(TimeTrigger_list.num, 1);
    ASSERT_EQ(Sensor_list.num, 1);
    EXPECT_EQ(Sensor_list[0]->target, 5);
    EXPECT_GT(HumanoidStaticObject_list.num, 0);
    EXPECT_EQ(SpellObject_list.num, SPELL_OBJECTS_PER_WORLD);
    EXPECT_EQ(LightPillarEffect_list.num, SPELL_OBJECTS_PER_WORLD);
    for (HumanoidStaticObject* h : HumanoidStaticObject_list)
      EXPECT_NE(ground_type(surface[cell_index(int(h->pos[0]) & 255, int(h->pos[2]) & 255)].bits), GT_HOUSE) << "a figure inside a house";
    // Where each object stands, list by list.
    std::string places;
    for_each_place([&](const PluginObject* o) {
      char at[64];
      snprintf(at, sizeof(at), "%s %.3f %.3f;", const_cast<PluginObject*>(o)->getClassName(), o->pos[0], o->pos[2]);
      places += at;
    });
    if (round == 0) {
      first = places;
    } else {
      EXPECT_TRUE(places == first) << "the same seed placed the objects elsewhere";
    }
  }
  // A home world (level 0, no vents) has no sensor and no volcano.
  remove_all_gameobj();
  ASSERT_TRUE(run("place_world_objects({seed = 77, castle = {x = 128, z = 128}, portals = []});"));
  EXPECT_EQ(Sensor_list.num, 0);
  EXPECT_EQ(NaturalVolcano_list.num, 0);
  // A vent without a place is refused before anything is placed.
  remove_all_gameobj();
  EXPECT_FALSE(run("place_world_objects({seed = 1, castle = {x = 1, z = 2}, portals = [], vents = [{r = 3.0}]});"));
  EXPECT_EQ(CastleObject_list.num, 0);
}

// Objects a script makes are charged to its memory budget while they live:
// a loop placing them ends in the memory-limit error, and deleting them gives
// their bytes back.
TEST_F(GameobjWorld, ObjectsAScriptMakesCountAgainstItsMemoryCeiling)
{
  remove_all_gameobj();
  script_heap_attach(vm, size_t(512) << 10);  // met before the world's rule on portals
  const size_t empty = script_heap_used(vm);
  EXPECT_FALSE(run("while (true) { TreeObject(100.5, 1.0, 100.5); place_portal(3, 4, 1); }"));
  const size_t objects =
      size_t(TreeObject_list.num) * sizeof(TreeObject) + size_t(WorldPortal_list.num) * sizeof(WorldPortal);
  EXPECT_GT(TreeObject_list.num, 100);
  sq_collectgarbage(vm);
  const size_t full = script_heap_used(vm);
  remove_all_gameobj();
  sq_collectgarbage(vm);
  EXPECT_GE(full - script_heap_used(vm), objects);
  // What stays is the VM's own tables, grown for the references it held.
  EXPECT_LE(script_heap_used(vm) - empty, (full - empty) / 4);
}

// The world's rule for what scripts place: a script adds an object only
// while the world holds fewer than its kind's most (castles and guard towers
// shoot on every tick) and fewer than the most of all objects together; past
// that it gets an error naming the count, and the world keeps what it has.
TEST_F(GameobjWorld, AScriptPlacesObjectsOnlyWhileTheWorldHasRoom)
{
  struct Case
  {
    const char* place;  // one object, at index i
    int most;
    const char* error;
    int (*held)();  // what the world holds of the kind
  };
  auto castles = [] { return CastleObject_list.num; };
  auto portals = [] { return WorldPortal_list.num; };
  auto all = [] {
    int n = 0;
    for_each_place([&](PluginObject*) { n++; });
    return n;
  };
  const Case cases[] = {
      // Castles and portals, by their natives and by their classes.
      {"place_castle(i & 255, 40)", 64, "the world holds 64 objects of class CastleObject already", castles},
      {"CastleObject(i & 255, 1.0, 60.5)", 64, "the world holds 64 objects of class CastleObject already", castles},
      {"place_portal(i & 255, i >> 8, 1)", 1024, "the world holds 1024 objects of class WorldPortal already", portals},
      {"WorldPortal(i & 255, 1.0, i >> 8)", 1024, "the world holds 1024 objects of class WorldPortal already", portals},
      {"GuardTower(i & 255, 1.0, 90.5)", 256, "the world holds 256 objects of class GuardTower already",
       [] { return GuardTower_list.num; }},
      // Any other class counts toward all objects together.
      {"TreeObject(i & 255, 1.0, i >> 8)", 32768, "the world holds 32768 objects already", all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    remove_all_gameobj();
    const std::string script = std::string("local i = 0, err = \"\"; try { for (; i < 100000; i++) ") + c.place +
                               "; } catch (e) { err = e; }\n"
                               "if (i != " + std::to_string(c.most) + " || err.find(\"" + c.error +
                               ", the most a script may place\") != 0) throw \"placed \" + i + \": \" + err;";
    EXPECT_TRUE(run(script.c_str()));
    EXPECT_EQ(c.held(), c.most);
  }
  // Room again once the world holds fewer.
  TreeObject_list[0]->destroy();
  EXPECT_TRUE(run("TreeObject(3.5, 1.0, 4.5);"));
  EXPECT_FALSE(run("TreeObject(5.5, 1.0, 4.5);"));
}

// A world entry is a script's placing like any other: a native reads at most
// 4,096 entries of its tables, everything it places (creatures, figures,
// gatherers, spells, triggers, volcanoes, scenery) passes the world's room
// check and is charged to the script, and what does not fit is a script
// error that takes away all the call placed, its castle and portals too.
// A loaded world may hold an object of the top serial id (new ids are then
// searched for below it): what the call placed is known all the same.
TEST_F(GameobjWorld, EverythingAWorldEntryPlacesIsChargedAndWithinTheWorldsRoom)
{
  auto objects = [] {
    int n = 0;
    for_each_place([&](PluginObject*) { n++; });
    return n;
  };
  struct Case
  {
    const char* name;
    int trees;          // placed by the script before the entry
    int vents;          // in the entry
    const char* error;  // a part of the script error, or null
    bool top_id;        // the trees are loaded, one of them with serial id 0xFFFFFFFF
  };
  const Case cases[] = {
      {"100,000 vents", 0, 100000, "the world's vents hold 100000 entries, more than the 4096 a native reads", false},
      {"4,096 vents", 0, 4096, nullptr, false},
      {"vents past the room left", 30000, 4000, "the most a script may place", false},
      {"the world's own objects past the room left", 32760, 0, "the most a script may place", false},
      {"after a load of the top serial id", 20, 3, nullptr, true},
      {"past the room left after a load of the top serial id", 32760, 0, "the most a script may place", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remove_all_gameobj();
    sq_collectgarbage(vm);
    const std::string fill =
        "for (local i = 0; i < " + std::to_string(c.trees) + "; i++) TreeObject(i & 255, 1.0, (i >> 8) + 0.5);";
    ASSERT_TRUE(run(fill.c_str()));
    if (c.top_id) {
      // Loaded trees are no script's: the load charges nothing.
      TreeObject_list[c.trees / 2]->serialId = 0xFFFFFFFFu;
      const std::string saved = saved_objects();
      remove_all_gameobj();
      sq_collectgarbage(vm);
      load_objects_from(saved);
      ASSERT_EQ(TreeObject_list.num, c.trees);
    }
    const size_t before = script_heap_used(vm);
    const std::string entry = "local v = array(" + std::to_string(c.vents) +
                              "); foreach (i, _ in v) v[i] = {x = i & 255, z = (i >> 8) + 0.5};\n"
                              "try { place_world_objects({seed = 77, level = 2, castle = {x = 128, z = 128}, "
                              "portals = [{x = 30, z = 40, target = 5}], vents = v}); ::err <- \"\"; } "
                              "catch (e) { ::err <- e; }";
    ASSERT_TRUE(run(entry.c_str()));
    std::string err = "(none)";
    const SQInteger top = sq_gettop(vm);
    sq_pushroottable(vm);
    sq_pushstring(vm, "err", -1);
    const SQChar* text = nullptr;
    if (SQ_SUCCEEDED(sq_get(vm, -2)) && SQ_SUCCEEDED(sq_getstring(vm, -1, &text))) err = text;
    sq_settop(vm, top);
    if (c.error) {
      EXPECT_NE(err.find(c.error), std::string::npos) << err;
      EXPECT_EQ(objects(), c.trees);
      // Their charges are given back (the vents' tables stay the script's).
      delete_gameobj();
      sq_collectgarbage(vm);
      if (!c.vents) {
        EXPECT_LE(script_heap_used(vm), before + 1024);
      }
    } else {
      EXPECT_EQ(err, "");
      EXPECT_EQ(NaturalVolcano_list.num, c.vents);
    }
    EXPECT_LE(objects(), 32768);
    // Every object the entry left is charged to the script.
    size_t placed = 0;
#define PLACED_BYTES(cls) placed += size_t(cls##_list.num) * sizeof(cls);
    GAMEOBJ_LIST_CLASSES(PLACED_BYTES)
#undef PLACED_BYTES
    placed -= size_t(c.trees) * sizeof(TreeObject);
    EXPECT_GE(script_heap_used(vm) - before, placed);
  }
  remove_all_gameobj();
}

// The game's own growth in play keeps a world loadable: a world holding all
// that a saved world may (half of it placed by a script, the rest loaded)
// makes nothing more as it plays (its castle finds a creature in reach and
// shoots nothing), and its save loads again.
TEST_F(GameobjWorld, AFullWorldMakesNothingMoreInPlayAndItsSaveLoads)
{
  auto objects = [] {
    int n = 0;
    for_each_place([&](PluginObject*) { n++; });
    return n;
  };
  const char* half = "CastleObject(100.5, 1.0, 100.5); LandMonster(125.5, 1.0, 100.5); "
                     "for (local i = 0; i < 32766; i++) TreeObject(i & 255, 1.0, (i >> 8) + 0.5);";
  remove_all_gameobj();
  ASSERT_TRUE(run(half));
  const std::string first = saved_objects();
  remove_all_gameobj();
  ASSERT_TRUE(run(half));  // the same again, under new serial ids
  load_objects_from(first);
  ASSERT_EQ(objects(), 65536);
  // The castles see the creature 25 units off: a shot would fly for a while.
  for (int i = 0; i < 20; i++) {
    ticks(1);
    EXPECT_EQ(CastleMissile_list.num, 0);
    EXPECT_LE(objects(), 65536);
  }
  const std::string full = saved_objects();
  remove_all_gameobj();
  load_objects_from(full);
  EXPECT_GT(objects(), 65000);
}

// An object outlives a swap of the plug-in with its charge: the library
// that deletes it gives the charge back, so swaps leave the script's count
// where it was (once each swap left it higher for good, until the ceiling).
TEST_F(GameobjWorld, ChargesOfObjectsMoveOverASwapOfThePlugin)
{
  remove_all_gameobj();
  script_heap_attach(vm, size_t(8) << 20);
  const size_t made = sizeof(TreeObject) + sizeof(WorldPortal);
  size_t first = 0;
  for (int round = 0; round < 4; round++) {
    ASSERT_TRUE(run("::kept <- TreeObject(100.5, 1.0, 100.5); place_portal(3, 4, 1);"));
    const size_t held = script_heap_used(vm);
    load_gameobj_library(QM_GAMEOBJ_PLUGIN);  // the objects move over
    bind_gameobj(vm);
    ASSERT_EQ(TreeObject_list.num, 1);
    remove_all_gameobj();
    ASSERT_TRUE(run("::kept = null;"));
    sq_collectgarbage(vm);
    EXPECT_GE(held - script_heap_used(vm), made);
    if (round == 0) first = script_heap_used(vm);
  }
  EXPECT_LT(script_heap_used(vm), first + made);
}

// ---- the names the game binds but never calls ----

TEST_F(GameobjWorld, TheBoundNamesActOnTheGamesCurrentState)
{
  player_at(make4f(10.f, 3.f, 10.f, 1.f));
  ASSERT_TRUE(run("LandMonster(50.0, 1.0, 50.0); BirdMonster(60.0, 5.0, 60.0); WyvernMonster(70.0, 9.0, 70.0);"));
  remove_all_monsters();
  update_gameobj(0.05f);
  EXPECT_EQ(LandMonster_list.num + BirdMonster_list.num + WyvernMonster_list.num, 0);

  // The view looks straight down on (120, 130): the land spells act there.
  cur_view_itm = Matrix44::identity();
  cur_view_itm.row[0] = make4f(1, 0, 0, 0);
  cur_view_itm.row[1] = make4f(0, 0, 1, 0);
  cur_view_itm.row[2] = make4f(0, -1, 0, 0);
  cur_view_itm.row[3] = make4f(120.f, 30.f, 130.f, 1.f);
  add_magic_volcano();
  ASSERT_EQ(LavaSource_list.num, 1);
  EXPECT_FLOAT_EQ(LavaSource_list[0]->pos[0], 120.f);
  EXPECT_FLOAT_EQ(LavaSource_list[0]->pos[2], 130.f);
  create_hill();
  EXPECT_GT(HeightmapData::target_hmap[HeightmapData::cell_index(120, 130)], 1.f + VOLCANO_CONE);

  // The player takes the spell object it touches.
  init_spell_grid();
  ASSERT_TRUE(run("SpellObject(10.0, 3.0, 10.0);"));
  only(SpellObject_list)->spellId = 49;
  pick_up_spell();
  EXPECT_TRUE(grid_holds(49));
  update_gameobj(0.05f);
  EXPECT_EQ(SpellObject_list.num, 0);
}
}  // namespace
