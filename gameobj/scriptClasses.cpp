#include "gameobj/scriptClasses.h"

#include "gameobj/objectKinds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "scripting/scriptHeap.h"
#include "scripting/sqbindCall.h"

namespace
{
// What each object costs beyond its own size: its slot in its class's list,
// with its slack.
const size_t OBJECT_BOOKKEEPING_BYTES = 128;

// Makes an object of `bytes` with make(), charged (with its bookkeeping) to
// the running script while it lives: a script placing objects in a loop meets
// its memory ceiling as it does with anything else it makes. Nothing is
// charged when it does not fit or when making it fails (throws or makes none).
template <class Make>
auto make_charged(size_t bytes, Make make) -> decltype(make())
{
  bytes += OBJECT_BOOKKEEPING_BYTES;
  void* budget = script_heap_charge(bytes);
  if (!budget) throw sqbind::SquirrelError("script memory limit exceeded");
  decltype(make()) obj;
  try {
    obj = make();
  } catch (...) {
    script_heap_uncharge(budget, bytes);
    throw;
  }
  if (!obj) {
    script_heap_uncharge(budget, bytes);
    return obj;
  }
  obj->scriptCharge = budget;
  obj->scriptChargeBytes = bytes;
  return obj;
}

// The world's rule for what scripts place. The objects live on after the
// call and act on every tick (castles and towers shoot, and their shots leave
// effects), so a script may add one only while the world holds fewer than
// these: far above what the world scripts place (a castle and a few portals a
// world), and all kinds together well under what a saved world may hold.
const int MOST_CASTLES = 64;
const int MOST_GUARD_TOWERS = 256;
const int MOST_PORTALS = 1024;
const int MOST_OBJECTS = MOST_WORLD_OBJECTS / 2;

template <class T>
int most_of_kind()
{
  return MOST_OBJECTS;
}
template <>
int most_of_kind<CastleObject>()
{
  return MOST_CASTLES;
}
template <>
int most_of_kind<GuardTower>()
{
  return MOST_GUARD_TOWERS;
}
template <>
int most_of_kind<WorldPortal>()
{
  return MOST_PORTALS;
}

// cls: the class whose count is full, or null for all objects.
[[noreturn]] void refuse_placing(int held, const char* cls)
{
  char text[160];
  snprintf(text, sizeof(text), "the world holds %d objects%s%s already, the most a script may place", held,
           cls ? " of class " : "", cls ? cls : "");
  throw sqbind::SquirrelError(text);
}

// Throws the script error when the world has no room for `count` more T.
template <class T>
void check_world_room(int count = 1)
{
  const int all = objects_in_world();
  if (all > MOST_OBJECTS - count) refuse_placing(all, nullptr);
  const int held = list_of(static_cast<T*>(nullptr)).num;
  if (held > most_of_kind<T>() - count) refuse_placing(held, ListClass<T>::name());
}

// Runs place(), a native's placing of objects on a script's behalf (scenery,
// creatures, figures, volcanoes ...), under the rule for what scripts place:
// every object it made is charged to the running script as one made by its
// class, and once the world holds more than a script may place, the charge
// does not fit or place() throws, every object it made is destroyed again and
// the script gets the error. What place() made is what was recorded as made
// meanwhile (objects join their lists at the end, so they are the lists'
// tails), whatever serial ids they got: a loaded world may hold any id.
//
// charge_made: the part after place(), once for all the places (a template
// of each place() walking every class's list took most of this file's
// compile time).
void charge_made(const DynArray<PluginObject*>& made);

template <class Place>
void place_charged(Place place)
{
  DynArray<PluginObject*> made;
  const int record = open_new_object_record();
  try {
    place();
  } catch (...) {
    close_new_object_record(record, made);
    // Destroyed, they leave their lists now, and their charges go with them.
    for (PluginObject* obj : made) obj->destroy();
    throw;
  }
  close_new_object_record(record, made);
  charge_made(made);
}

void charge_made(const DynArray<PluginObject*>& made)
{
  if (!made.num) return;
  DynArray<PluginObject*> sorted;
  sorted.append(made.num, made.data);
  std::sort(sorted.begin(), sorted.end());
  const auto was_made = [&](PluginObject* obj) { return std::binary_search(sorted.begin(), sorted.end(), obj); };
  DynArray<PluginObject*> listed;
  DynArray<size_t> sizes;
  const char* full_class = nullptr;
  int full_held = 0;
  for_each_list([&](auto& list) {
    using T = std::remove_pointer_t<std::decay_t<decltype(list[0])>>;
    int i = list.num;
    while (i > 0 && was_made(list[i - 1])) i--;
    if (i < list.num && list.num > most_of_kind<T>()) {
      full_class = ListClass<T>::name();
      full_held = i;
    }
    for (; i < list.num; i++) {
      listed.push_back(list[i]);
      sizes.push_back(sizeof(T) + OBJECT_BOOKKEEPING_BYTES);
    }
  });
  const int all = objects_in_world();
  bool charged = true;
  for (int i = 0; i < listed.num && charged && !full_class && all <= MOST_OBJECTS; i++) {
    if (listed[i]->scriptCharge) continue;
    listed[i]->scriptCharge = script_heap_charge(sizes[i]);
    listed[i]->scriptChargeBytes = listed[i]->scriptCharge ? sizes[i] : 0;
    charged = listed[i]->scriptCharge != nullptr;
  }
  if (charged && !full_class && all <= MOST_OBJECTS) return;
  for (PluginObject* obj : made) obj->destroy();
  if (full_class) refuse_placing(full_held, full_class);
  if (all > MOST_OBJECTS) refuse_placing(all - made.num, nullptr);
  throw sqbind::SquirrelError("script memory limit exceeded");
}

template <class T>
void construct(HSQUIRRELVM vm, float x, float y, float z)
{
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
    throw sqbind::SquirrelError("object position is not a number");
  check_world_room<T>();
  place_charged([&] {
    T* obj = make_charged(sizeof(T), [&] { return new_object<T>(make4f(x, y, z, 1.f)); });
    sqbind::init_instance(obj, vm, nullptr);
    obj->scriptObj = sqbind::SqObject::fromStack(vm, 1);
    obj->onLoaded();
  });
}

// A castle on the cell (x, z); the village and its marks are in place by
// then, so trees keep off them.
void place_castle(int x, int z)
{
  const float cx = float(x & 255) + 0.5f, cz = float(z & 255) + 0.5f;
  check_world_room<CastleObject>();
  place_charged([&] {
    make_charged(sizeof(CastleObject), [&] { return new_castle(make4f(cx, land_height(cx, cz), cz, 1.f)); });
    scatter_scenery();
  });
}

void place_portal(int x, int z, int target)
{
  const float px = float(x & 255) + 0.5f, pz = float(z & 255) + 0.5f;
  check_world_room<WorldPortal>();
  make_charged(sizeof(WorldPortal), [&] { return new_portal(make4f(px, land_height(px, pz), pz, 1.f), target); });
}

const float CREATURES_KEEP_OFF_CASTLE = 32.f;
const float GATHERERS_KEEP_OFF_CASTLE = 18.f;
const float SPELLS_KEEP_OFF_CASTLE = 25.f;

// The number in slot `key` of a table or array element (integer or float);
// false when it is missing or not a number.
bool number_slot(HSQUIRRELVM vm, const HSQOBJECT& container, const char* key, float* out)
{
  sqbind::StackRestore restore(vm);
  sq_pushobject(vm, container);
  sq_pushstring(vm, key, -1);
  SQFloat f;
  if (SQ_FAILED(sq_rawget(vm, -2)) || SQ_FAILED(sq_getfloat(vm, -1, &f)) || !std::isfinite(f)) return false;
  *out = float(f);
  return true;
}

// The most entries a native reads from one of a script's arrays or tables:
// far above what a world's entry holds (a few portals and vents), and a
// bound on what one call makes the game read and place.
const int MOST_ENTRIES_READ = 4096;

// The elements of the array in slot `key` (none when it is missing or no
// array); a script error when it holds more than MOST_ENTRIES_READ.
DynArray<sqbind::SqObject> array_slot(HSQUIRRELVM vm, const HSQOBJECT& container, const char* key)
{
  using namespace sqbind;
  DynArray<SqObject> out;
  StackRestore restore(vm);
  sq_pushobject(vm, container);
  sq_pushstring(vm, key, -1);
  if (SQ_FAILED(sq_rawget(vm, -2)) || sq_gettype(vm, -1) != OT_ARRAY) return out;
  const SQInteger n = sq_getsize(vm, -1);
  if (n > MOST_ENTRIES_READ) {
    char text[160];
    snprintf(text, sizeof(text), "the world's %s hold %lld entries, more than the %d a native reads", key,
             (long long)n, MOST_ENTRIES_READ);
    throw SquirrelError(text);
  }
  for (SQInteger i = 0; i < n; i++) {
    sq_pushinteger(vm, i);
    if (SQ_FAILED(sq_get(vm, -2))) throw SquirrelError("can't read an element of the world's table");
    out.push_back(SqObject::fromStack(vm, -1));
    sq_poptop(vm);
  }
  return out;
}

// The objects of a new world from its entry: {seed, castle = {x, z},
// portals = [{x, z, target}, ...], and optionally level and vents = [{x, z}]}
// (a portal without a target leads nowhere).
void place_world_objects(sqbind::SqObject w)
{
  using namespace sqbind;
  HSQUIRRELVM vm = w.vm;
  if (w.getType() != OT_TABLE) throw SquirrelError("place_world_objects() needs the world's table");
  SqObject castle = get_slot(vm, w.o, "castle");
  const int cx = get_int_slot(vm, castle.o, "x"), cz = get_int_slot(vm, castle.o, "z");
  SqObject portals = get_slot(vm, w.o, "portals");
  if (portals.getType() != OT_ARRAY) throw SquirrelError("the world's portals are not an array");
  // Everything is read before anything is placed.
  DynArray<int> read;
  for (const SqObject& p : array_slot(vm, w.o, "portals")) {
    read.push_back(get_int_slot(vm, p.o, "x"));
    read.push_back(get_int_slot(vm, p.o, "z"));
    float target = -1.f;
    read.push_back(number_slot(vm, p.o, "target", &target) && target >= 0.f && target < 65536.f ? int(target) : -1);
  }
  DynArray<float> vents;
  for (const SqObject& v : array_slot(vm, w.o, "vents")) {
    float x, z;
    if (!number_slot(vm, v.o, "x", &x) || !number_slot(vm, v.o, "z", &z))
      throw SquirrelError("a vent of the world has no place");
    vents.push_back(x);
    vents.push_back(z);
  }
  float level = 0.f;
  number_slot(vm, w.o, "level", &level);
  const uint32_t seed = uint32_t(get_int_slot(vm, w.o, "seed"));

  // Room for the castle, the portals and the vents before any is placed;
  // what the world's own placers make is checked as they make it.
  check_world_room<CastleObject>();
  check_world_room<WorldPortal>(read.num / 3);
  check_world_room<NaturalVolcano>(vents.num / 2 + 1 + read.num / 3);
  // A call that fails takes away all it placed, the castle and portals too.
  place_charged([&] {
    place_castle(cx, cz);
    for (int i = 0; i + 2 < read.num; i += 3) place_portal(read[i], read[i + 1], read[i + 2]);
    const vec4f home = CastleObject_list.back()->pos;
    // The village's figures, the gatherers and the spells to find keep off
    // the castle; the events of the world wait round it.
    place_creatures(seed, home, CREATURES_KEEP_OFF_CASTLE);
    place_figures(seed, home);
    place_gatherers(seed, home, GATHERERS_KEEP_OFF_CASTLE);
    place_spell_objects(seed, home, SPELLS_KEEP_OFF_CASTLE);
    place_world_triggers(seed, int(level), home, read.num >= 3 ? read[2] : -1);
    for (int i = 0; i + 1 < vents.num; i += 2)
      place_natural_volcano(seed, wrap_into_world(vents[i]), wrap_into_world(vents[i + 1]));
  });
}

template <class T>
void bind_class(HSQUIRRELVM vm)
{
  sqbind::ClassDef<T>(vm, ListClass<T>::name(), "BaseObject").ctor(construct<T>);
}
}  // namespace

void uncharge_script_object(PluginObject* obj)
{
  script_heap_uncharge(obj->scriptCharge, obj->scriptChargeBytes);
  obj->scriptCharge = nullptr;
  obj->scriptChargeBytes = 0;
}

void bind_object_classes(HSQUIRRELVM vm)
{
  sqbind::bind_function(vm, place_castle, "place_castle");
  sqbind::bind_function(vm, place_portal, "place_portal");
  sqbind::bind_function(vm, place_world_objects, "place_world_objects");
  sqbind::create_class(vm, "BaseObject", nullptr, sqbind::class_tag<BaseObject>());
#define PLUGIN_BIND_CLASS(cls) bind_class<cls>(vm);
  GAMEOBJ_LIST_CLASSES(PLUGIN_BIND_CLASS)
#undef PLUGIN_BIND_CLASS
}
