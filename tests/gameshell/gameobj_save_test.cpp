// The world's objects saved with it: every kind round-trips to the same
// bytes, damaged data is refused with the world left as it was, serial ids
// stay unique, and saved script graphs find the loaded objects again.
#include "gameobj_world_fixture.h"

#include "gameobj/creatures.h"
#include "gameobj/objects.h"

#include "world/houses.h"

#include "scripting/scriptSave.h"
#include "scripting/sqbindCall.h"

#include <cmath>
#include <set>
#include <vector>

namespace
{
const int HEADER = 8;

// Offsets of the records of a saved list of objects (current form).
std::vector<int> record_offsets(const std::string& bytes)
{
  std::vector<int> at;
  uint32_t count;
  memcpy(&count, &bytes[4], 4);
  int p = HEADER;
  for (uint32_t i = 0; i < count; i++) {
    at.push_back(p);
    uint32_t state;
    memcpy(&state, &bytes[p + 17], 4);
    p += 21 + int(state);
  }
  at.push_back(p);
  return at;
}

template <class T>
std::string patched(std::string s, int at, T v)
{
  memcpy(&s[at], &v, sizeof(T));
  return s;
}

// Every list's objects, in order: what a failed load must not change.
std::vector<void*> all_objects()
{
  std::vector<void*> all;
#define GATHER(cls) all.insert(all.end(), cls##_list.begin(), cls##_list.end());
  GAMEOBJ_LIST_CLASSES(GATHER)
#undef GATHER
  return all;
}

TEST_F(GameobjWorld, OneObjectOfEveryKindSavesLoadsAndSavesAgainToTheSameBytes)
{
  ASSERT_TRUE(run(one_of_each(10, 20).c_str()));
  // The player's home is saved as a reference to the castle.
  static_cast<Player*>(Player_list[0])->onNewPlayer();
  const std::string first = saved_objects();
  std::vector<uint32_t> ids;
  for (void* o : all_objects()) ids.push_back(static_cast<BaseObject*>(o)->serialId);
  ASSERT_EQ(ids.size(), size_t(NUM_GAMEOBJ_LISTS));

  remove_all_gameobj();
  load_objects_from(first);
  std::vector<uint32_t> loaded_ids;
  for (void* o : all_objects()) loaded_ids.push_back(static_cast<BaseObject*>(o)->serialId);
  EXPECT_EQ(loaded_ids, ids);
#define ONE_EACH(cls) EXPECT_EQ(cls##_list.num, 1) << #cls;
  GAMEOBJ_LIST_CLASSES(ONE_EACH)
#undef ONE_EACH
  Player* player = static_cast<Player*>(Player_list[0]);
  EXPECT_EQ(player->castle.get(), static_cast<CastleObject*>(CastleObject_list[0]));
  EXPECT_EQ(static_cast<CastleObject*>(CastleObject_list[0])->player.get(), player);
  EXPECT_EQ(saved_objects(), first);
}

TEST_F(GameobjWorld, DamagedObjectDataIsRefusedAndTheWorldLeftAsItWas)
{
  ASSERT_TRUE(run("local p = Player(5.0, 3.0, 6.0); local c = CastleObject(30.0, 1.0, 30.0);"
                  "local w = WorldPortal(50.0, 1.0, 50.0); TreeObject(70.0, 1.0, 70.0);"));
  static_cast<Player*>(Player_list[0])->onNewPlayer();
  const std::string good = saved_objects();
  const std::vector<int> rec = record_offsets(good);
  ASSERT_EQ(rec.size(), 5u);
  // In list order: the player, the tree, the castle, the portal.
  const int player = rec[0], castle = rec[2], portal = rec[3];
  ASSERT_EQ(uint8_t(good[player]), 1);
  ASSERT_EQ(uint8_t(good[castle]), 40);
  const int state = player + 21;        // health, mana, castle reference
  uint32_t castle_id;
  memcpy(&castle_id, &good[castle + 1], 4);

  struct Case
  {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"wrong magic", patched(good, 0, uint32_t(0x12345678))},
      {"huge count", patched(good, 4, uint32_t(0xFFFFFFFF))},
      {"count beyond the records", patched(good, 4, uint32_t(5))},
      {"cut in a record's head", good.substr(0, size_t(castle + 7))},
      {"cut in a record's state", good.substr(0, size_t(state + 5))},
      {"class index 0", patched(good, castle, uint8_t(0))},
      {"class index past the lists", patched(good, castle, uint8_t(54))},
      {"class index 255", patched(good, castle, uint8_t(255))},
      {"position not a number", patched(good, castle + 5, NAN)},
      {"position infinite", patched(good, castle + 13, INFINITY)},
      {"state longer than the kind's", patched(good, player + 17, uint32_t(13))},
      {"state shorter than the kind's", patched(good, player + 17, uint32_t(8))},
      {"state length huge", patched(good, player + 17, uint32_t(0x7FFFFFF0))},
      {"health not a number", patched(good, state, NAN)},
      {"health below zero", patched(good, state, -5.f)},
      {"mana past its top", patched(good, state + 4, 1e9f)},
      {"serial id 0", patched(good, castle + 1, uint32_t(0))},
      {"two objects with one serial id", patched(good, player + 1, castle_id)},
      {"a castle's state where a portal's should be", patched(good, portal, uint8_t(40))},
      {"a castle's ground neither known nor unknown", patched(good, castle + 21, uint8_t(2))},
  };
  // A live world: the failed loads must leave it untouched.
  remove_all_gameobj();
  ASSERT_TRUE(run("CastleObject(99.0, 1.0, 99.0); LandMonster(90.0, 1.0, 90.0);"));
  const std::vector<void*> before = all_objects();
  for (const Case& c : cases) {
    MemoryInputStream in(c.bytes.data(), int(c.bytes.size()));
    EXPECT_THROW(load_gameobjs(in), InputStream::Exception) << c.what;
    EXPECT_EQ(all_objects(), before) << c.what;
    EXPECT_EQ(deleted_gameobjs.num, 0) << c.what;
  }
  remove_all_gameobj();
  load_objects_from(good);
  EXPECT_EQ(saved_objects(), good);
}

// The earlier form: a count of 21-byte records (kind, serial id, position,
// one integer) of players, castles and portals; trees grow again.
TEST_F(GameobjWorld, TheEarlierFormStillLoads)
{
  std::string bytes;
  auto put = [&](auto v) { bytes.append(reinterpret_cast<const char*>(&v), sizeof(v)); };
  auto record = [&](uint8_t kind, uint32_t id, float x, int32_t extra) {
    put(kind);
    put(id);
    put(x);
    put(2.f);
    put(x + 1.f);
    put(extra);
  };
  put(uint32_t(0x314F4751));
  put(uint32_t(3));
  record(0, 7, 10.f, 0);
  record(1, 8, 40.f, 0);
  record(2, 9, 80.f, 4);
  load_objects_from(bytes);
  ASSERT_EQ(Player_list.num, 1);
  ASSERT_EQ(CastleObject_list.num, 1);
  ASSERT_EQ(WorldPortal_list.num, 1);
  EXPECT_EQ(static_cast<WorldPortal*>(WorldPortal_list[0])->target, 4);
  EXPECT_EQ(static_cast<BaseObject*>(static_cast<void*>(WorldPortal_list[0]))->serialId, 9u);
  EXPECT_FLOAT_EQ(static_cast<Player*>(Player_list[0])->pos[2], 11.f);
  EXPECT_GT(TreeObject_list.num, 0);

  for (uint8_t bad_kind : {uint8_t(3), uint8_t(200)}) {
    std::string damaged = bytes;
    damaged[HEADER] = char(bad_kind);
    MemoryInputStream in(damaged.data(), int(damaged.size()));
    EXPECT_THROW(load_gameobjs(in), InputStream::Exception) << int(bad_kind);
  }
}

// The land spells' missiles and the castles' shots kept no state in saves
// made before they flew: such a record still loads, and the shot goes at
// its first tick without acting (no land moves, nothing is burnt).
TEST_F(GameobjWorld, ShotsSavedWithoutStateLoadAndGoWithoutActing)
{
  ASSERT_TRUE(run("HillMissile(10.0, 2.0, 10.0); CastleMissile(40.0, 2.0, 40.0); LandMonster(40.0, 1.0, 40.0);"));
  const std::string full = saved_objects();
  const std::vector<int> at = record_offsets(full);
  std::string bytes = full.substr(0, HEADER);
  for (size_t i = 0; i + 1 < at.size(); i++) {
    std::string rec = full.substr(size_t(at[i]), size_t(at[i + 1] - at[i]));
    const uint8_t cls = uint8_t(rec[0]);
    if (cls != 13 && cls != 41) {  // HillMissile, CastleMissile
      bytes += rec;
      continue;
    }
    bytes += patched(rec.substr(0, 21), 17, uint32_t(0));
  }
  remove_all_gameobj();
  load_objects_from(bytes);
  ASSERT_EQ(HillMissile_list.num, 1);
  ASSERT_EQ(CastleMissile_list.num, 1);
  EXPECT_EQ(saved_objects(), bytes) << "saved again as it was read";
  ticks(2);
  EXPECT_EQ(HillMissile_list.num + CastleMissile_list.num, 0);
  for (float t : HeightmapData::target_hmap) ASSERT_EQ(t, 1.f);
  ASSERT_EQ(LandMonster_list.num, 1);
  EXPECT_EQ(static_cast<Creature*>(static_cast<PluginObject*>(LandMonster_list[0]))->health, 60.f) << "unburnt";
}

// Castles and towers saved before they kept their ground (a castle's state
// empty, a tower's only its reload time) load and find their blocks at their
// first tick; one whose land was left bent under it stands level again.
TEST_F(GameobjWorld, BuildingsSavedBeforeTheyKeptTheirGroundFindTheirBlocks)
{
  using namespace HeightmapData;
  placeHouse(40, 40, -1, target_hmap, false);
  placeHouse(80, 80, -2, target_hmap, false);
  for (int dz = 0; dz <= 18; dz++)
    for (int dx = 0; dx <= 18; dx++) target_hmap[cell_index(31 + dx, 31 + dz)] += 0.1f * float(dx);
  std::copy(std::begin(target_hmap), std::end(target_hmap), std::begin(hmap));
  const std::vector<float> tower_block = [] {
    std::vector<float> v;
    for (int dz = 0; dz <= 4; dz++)
      for (int dx = 0; dx <= 4; dx++) v.push_back(target_hmap[cell_index(78 + dx, 78 + dz)]);
    return v;
  }();

  std::string bytes;
  auto put = [&](auto v) { bytes.append(reinterpret_cast<const char*>(&v), sizeof(v)); };
  put(uint32_t(0x324F4751));
  put(uint32_t(2));
  for (float at : {40.5f, 80.5f}) {
    const bool castle = at < 50.f;
    put(uint8_t(castle ? 40 : 50));
    put(uint32_t(castle ? 3 : 4));
    put(at);
    put(target_hmap[cell_index(int(at), int(at))]);
    put(at);
    put(uint32_t(castle ? 0 : 4));
    if (!castle) put(0.5f);  // the tower's reload time
  }
  load_objects_from(bytes);
  ticks(1);
  ASSERT_EQ(CastleObject_list.num, 1);
  ASSERT_EQ(GuardTower_list.num, 1);
  // The castle's walls stand on one ground again; the tower's block is as it was.
  const float base = target_hmap[cell_index(31, 31)];
  EXPECT_NEAR(base, 1.f + 0.9f, 1e-4f);  // the mean of the bent ground
  for (int dz = 0; dz <= 18; dz++) {
    EXPECT_FLOAT_EQ(target_hmap[cell_index(31 + 18, 31 + dz)], base);  // the block's border
    EXPECT_FLOAT_EQ(target_hmap[cell_index(31 + dz, 31)], base);
  }
  for (int dz = 0, i = 0; dz <= 4; dz++)
    for (int dx = 0; dx <= 4; dx++, i++) EXPECT_EQ(target_hmap[cell_index(78 + dx, 78 + dz)], tower_block[size_t(i)]);
  // They save their ground now: a flag and a height each.
  const std::string again = saved_objects();
  const std::vector<int> rec = record_offsets(again);
  uint32_t castle_state, tower_state;
  memcpy(&castle_state, &again[rec[0] + 17], 4);
  memcpy(&tower_state, &again[rec[1] + 17], 4);
  EXPECT_EQ(castle_state, 5u);
  EXPECT_EQ(tower_state, 9u);
  EXPECT_EQ(again[rec[0] + 21], 1);
}

TEST_F(GameobjWorld, NewObjectsNeverShareASerialIdWithLoadedOnes)
{
  for (uint32_t top : {0xFFFFFFFEu, 0xFFFFFFFFu}) {
    remove_all_gameobj();
    ASSERT_TRUE(run("CastleObject(1.0, 2.0, 3.0); CastleObject(4.0, 2.0, 3.0);"));
    std::string bytes = saved_objects();
    const std::vector<int> rec = record_offsets(bytes);
    bytes = patched(patched(bytes, rec[0] + 1, top), rec[1] + 1, uint32_t(1));
    remove_all_gameobj();
    load_objects_from(bytes);
    ASSERT_EQ(CastleObject_list.num, 2);

    for (int i = 0; i < 4; i++) create_player(v_zero());
    ASSERT_TRUE(run("LandMonster(1.0, 1.0, 1.0);"));
    std::set<uint32_t> ids;
    for (void* o : all_objects()) ids.insert(static_cast<BaseObject*>(o)->serialId);
    EXPECT_EQ(ids.size(), all_objects().size()) << std::hex << top;
    EXPECT_EQ(ids.count(0u), 0u) << std::hex << top;
  }
}

// A script table that holds objects is saved as a graph naming them by
// serial id; loaded again after the world, it holds the loaded objects.
TEST_F(GameobjWorld, SavedScriptGraphsFindTheLoadedObjects)
{
  ASSERT_TRUE(run("kept <- {monster = LandMonster(60.0, 1.0, 60.0), tower = GuardTower(64.0, 1.0, 60.0)};"));
  const std::string objects = saved_objects();
  MemoryOutputBuffer graph;
  {
    sq_pushroottable(vm);
    sqbind::SqObject kept = sqbind::get_slot(vm, sqbind::SqObject::fromStack(vm, -1).o, "kept");
    sq_poptop(vm);
    save_script_data(kept, graph);
    save_script_refs(graph);
  }
  ASSERT_TRUE(run("kept = null;"));
  remove_all_gameobj();
  load_objects_from(objects);

  MemoryInputStream in(graph.bytes.data, graph.bytes.num);
  sqbind::SqObject loaded = load_script_data(in, vm);
  saved_object_list.clear();

  // The script reaches the loaded monster: destroying it from native code
  // leaves the script's instance holding no object.
  SQUserPointer monster = nullptr;
  sq_pushobject(vm, loaded.o);
  sq_pushstring(vm, "monster", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm, -2)));
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getinstanceup(vm, -1, &monster, sqbind::class_tag<BaseObject>())));
  sq_pop(vm, 2);
  ASSERT_EQ(LandMonster_list.num, 1);
  EXPECT_EQ(monster, static_cast<void*>(LandMonster_list[0]));

  static_cast<BaseObject*>(monster)->destroy();
  delete_gameobj();
  sq_pushobject(vm, loaded.o);
  sq_pushstring(vm, "monster", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm, -2)));
  monster = &monster;
  sq_getinstanceup(vm, -1, &monster, sqbind::class_tag<BaseObject>());
  sq_pop(vm, 2);
  EXPECT_EQ(monster, nullptr);
}
}  // namespace

namespace
{
// A reload of the plug-in under a live world: the objects go on with the new
// code, the classes bound again still make objects, and scripts' instances
// still hold theirs.
TEST_F(GameobjWorld, ObjectsAndTheirScriptClassesOutliveAPlugInReload)
{
  ASSERT_TRUE(run("kept <- LandMonster(30.0, 1.0, 30.0); GuardTower(40.0, 1.0, 30.0); TreeObject(60.0, 1.0, 60.0);"));
  void* monster = LandMonster_list[0];
  load_gameobj_library(QM_GAMEOBJ_PLUGIN);
  bind_gameobj(vm);
  ticks(10);
  ASSERT_TRUE(run("BirdMonster(35.0, 10.0, 30.0);"));
  EXPECT_EQ(BirdMonster_list.num, 1);
  ticks(40);
  // The tower has been shooting at the monster.
  if (LandMonster_list.num) {
    Creature* c = static_cast<Creature*>(static_cast<PluginObject*>(static_cast<GameObj*>(LandMonster_list[0])));
    EXPECT_LT(c->health, c->kind().maxHealth);
  }

  SQUserPointer held = nullptr;
  sq_pushroottable(vm);
  sq_pushstring(vm, "kept", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm, -2)));
  sq_getinstanceup(vm, -1, &held, sqbind::class_tag<BaseObject>());
  sq_pop(vm, 2);
  EXPECT_EQ(held, LandMonster_list.num ? monster : nullptr);

  const std::string bytes = saved_objects();
  remove_all_gameobj();
  load_objects_from(bytes);
  EXPECT_EQ(saved_objects(), bytes);
}
}  // namespace

// A saved object far outside the world (x = -4.25e37 in a fuzzer's input,
// castles at 1e30) once loaded as it was, and its first tick converted the
// position to an integer out of range. Far out in x or z is wrapped into the
// world, as the world wraps everything; a height out of range is kept at the
// limit (refusing it would lose the whole world). Positions a world really
// holds, also past its edge, load as saved.
TEST_F(GameobjWorld, FarAwayObjectsAreWrappedIntoTheWorld)
{
  ASSERT_TRUE(run("CastleObject(30.0, 1.0, 30.0); TreeObject(70.0, 1.0, 70.0); WaterSource(90.0, 1.0, 90.0);"));
  const std::string good = saved_objects();
  const std::vector<int> rec = record_offsets(good);
  ASSERT_EQ(rec.size(), 4u);
  const int x = 5, y = 9, z = 13;  // offsets of the position in a record
  struct Case
  {
    const char* what;
    int field;
    float value;
    float loaded;
  } cases[] = {
      {"x far below the float range's end", x, -4.25e37f, 0.f},
      {"x at 1e30", x, 1e30f, 0.f},
      {"z a billion out", z, -1e9f, 0.f},
      {"x just past the limit", x, 65536.5f + 256.f, 0.5f},
      {"x at the limit", x, 65536.f, 65536.f},
      {"x past the world's edge", x, 300.25f, 300.25f},
      {"z below 0", z, -3.5f, -3.5f},
      {"height at 1e30", y, 1e30f, 65536.f},
      {"height far below", y, -70000.f, -65536.f},
      {"height in range", y, -200.f, -200.f},
  };
  for (const Case& c : cases) {
    for (int r = 0; r < 3; r++) {
      SCOPED_TRACE(std::string(c.what) + " in record " + std::to_string(r));
      const std::string bytes = patched(good, rec[size_t(r)] + c.field, c.value);
      remove_all_gameobj();
      MemoryInputStream in(bytes.data(), int(bytes.size()));
      load_gameobjs(in);
      ASSERT_EQ(all_objects().size(), 3u);
      uint32_t serial;
      memcpy(&serial, &bytes[size_t(rec[size_t(r)] + 1)], 4);
      PluginObject* obj = static_cast<PluginObject*>(get_gameobj_by_ser_id(serial));
      ASSERT_NE(obj, nullptr);
      EXPECT_EQ(obj->pos[(c.field - x) / 4], c.loaded);
      // Ticks, saving and loading again all keep to the world.
      ticks(5);
      const std::string again = saved_objects();
      remove_all_gameobj();
      load_objects_from(again);
      EXPECT_EQ(saved_objects(), again);
    }
  }
}
