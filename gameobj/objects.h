// The plug-in's game objects: a player that flies over the land, castles and
// world portals that the world script places, and a plain class for every
// other kind of object the game keeps a list of. Every class lives in its
// list (gameobjExports.h) from creation until it is destroyed; destroyed
// objects wait in deleted_gameobjs until delete_queued_objects frees them.
//
// Class index order (the table the game keeps across reloads): 0 the common
// base, 1-53 the list classes in list order, 54 Spell, 55-84 spare classes
// kept so that later kinds of object can take an index without changing the
// count. Main thread only.
#pragma once

#include "gameshell/gameobjExports.h"
#include "gameshell/proximity.h"

#include "engine/streams.h"
#include "gameobj/buildingFoot.h"

// The common base: a position. Never a live object's class.
class PluginObject : public GameObj
{
public:
  vec4f pos = {0.f, 0.f, 0.f, 1.f};
  // What a script was charged for making it, given back when it is deleted
  // (scriptClasses.h). Kept in the object, so it moves to the new library
  // with the object when the plug-in is swapped.
  void* scriptCharge = nullptr;
  size_t scriptChargeBytes = 0;

  PluginObject() = default;
  PluginObject(const PluginObject&) = delete;
  PluginObject& operator=(const PluginObject&) = delete;
  // A script instance that outlives the object reads a null object.
  ~PluginObject() override;

  // One play tick of the object's own behaviour: update_gameobj calls it on
  // every live object, in list order. It may destroy this or other objects.
  virtual void tick(float dt) { (void)dt; }
  // Harm from fire, missiles or creatures; objects without health ignore it.
  virtual void hurt(float amount) { (void)amount; }
  // The kind's own state, saved after the common record (class, serial id,
  // position). loadState reads what saveState wrote, on an object not yet in
  // its list, and throws InputStream::Exception on bad values.
  virtual void saveState(OutputStream&) {}
  virtual void loadState(InputStream&) {}
  // onLoaded (BaseObject's) runs on every loaded object once all of them are
  // in their lists: objects find the ones they refer to (by serial id) and
  // take their places in the proximity grid there.

  void move(float, float, vec4f*, Matrix44*, int) override {}
  vec4f* getPos(vec4f* out) override
  {
    *out = pos;
    return out;
  }
  void onLeaveDevMode() override {}
  void onNewPlayer() override {}
  const char* getClassName() override { return "PluginObject"; }
};

// The list of each list class, found by the class; its name and class index.
template <class T>
struct ListClass;
#define PLUGIN_LIST_OF(cls)                                  \
  inline DynArray<cls*>& list_of(cls*) { return cls##_list; } \
  template <>                                                 \
  struct ListClass<cls>                                       \
  {                                                           \
    static const char* name() { return #cls; }                \
  };
GAMEOBJ_LIST_CLASSES(PLUGIN_LIST_OF)
#undef PLUGIN_LIST_OF

// Pushes obj's script instance of the class bound for type_tag, making it on
// first use (the object keeps it in scriptObj).
void push_script_instance(PluginObject* obj, HSQUIRRELVM vm, SQUserPointer type_tag, const char* class_name);

// An object of list class T: it leaves its list when it is destroyed.
template <class T, class Base = PluginObject>
class ListedObject : public Base
{
public:
  void onDestroy() override
  {
    // Searched from the back: the newest objects go soonest, and a world
    // cleared goes from its last object to its first.
    DynArray<T*>& list = list_of(static_cast<T*>(nullptr));
    for (int i = list.num - 1; i >= 0; --i)
      if (list[i] == static_cast<T*>(this)) {
        list.erase(i, 1);
        break;
      }
    remove_proximity_object(this);
    Base::onDestroy();
  }
  const char* getClassName() override { return ListClass<T>::name(); }
  void push(HSQUIRRELVM vm) override { push_script_instance(this, vm, sqbind::class_tag<T>(), ListClass<T>::name()); }
};

struct SpellAim;

// A spell of the spell table (missiles.h): does its work where it is aimed;
// false when it cannot (nothing there to act on).
class Spell : public PluginObject
{
public:
  virtual bool cast(const SpellAim&) { return false; }
  virtual int spellId() const { return 0; }
};

const float PLAYER_MAX_HEALTH = 100.f;
const float PLAYER_MAX_MANA = 100.f;
// A fallen player wakes this far from its castle's foot, on the gate side.
const float PLAYER_RESPAWN_OFFSET = 14.f;
// Creatures leave a player freshly woken from a fall, or loaded from a save,
// alone this many seconds of play.
const float PLAYER_WAKE_REST = 5.f;

class Player : public ListedObject<Player>
{
public:
  bool new_player_called = false;
  float health = PLAYER_MAX_HEALTH;
  float mana = PLAYER_MAX_MANA;
  WeakPtr<CastleObject> castle;  // home: where the player wakes after falling
  uint32_t savedCastle = 0;      // its serial id, between loadState and onLoaded
  float rest = 0.f;              // seconds of play creatures still leave it alone (not saved)
  void tick(float dt) override;
  void move(float dt, float speed, vec4f* move, Matrix44* camera, int turn) override;
  // Links the player and the world's castle when there is exactly one, and
  // brings the player to its arrival (arrival.h).
  void onNewPlayer() override;
  void hurt(float amount) override;
  void saveState(OutputStream& s) override;
  void loadState(InputStream& s) override;
  void onLoaded() override;
  const char* getClassName() override { return "Player"; }
};

class CastleObject : public ListedObject<CastleObject>
{
public:
  WeakPtr<Player> player;  // the player whose home it is
  float reload = 0.f;      // seconds until it can shoot again (towers.cpp); not saved
  BuildingFoot foot;       // its block of the land (buildingFoot.h)
  // Rides the land under it (or falls with it and is destroyed), and shoots.
  void tick(float dt) override;
  void saveState(OutputStream& s) override { save_building_foot(s, foot); }
  void loadState(InputStream& s) override { load_building_foot(s, foot); }
  const char* getClassName() override { return "CastleObject"; }
};

class WorldPortal : public ListedObject<WorldPortal>
{
public:
  int target = -1;  // the world it leads to
  void saveState(OutputStream& s) override { s.writeValue(int32_t(target)); }
  void loadState(InputStream& s) override { target = s.readValue<int32_t>(); }
  const char* getClassName() override { return "WorldPortal"; }
};

// Whether an object's saved state holds no bytes: a kind that kept no state
// in earlier saves reads such a record as an object already spent.
bool saved_state_is_empty(InputStream& s);

// Serial-id references in saved state: 0 for none; a reference that finds no
// live object of the wanted class when the world is loaded reads null.
void write_ref(OutputStream& s, BaseObject* obj);
// True when a kind's saved state is empty: it was saved before the kind
// kept any state, and loads with its defaults.
bool saved_without_state(InputStream& s);
// The live object with that serial id, or null.
BaseObject* find_object(uint32_t serial_id);
template <class T>
T* resolve_ref(uint32_t serial_id)
{
  return dynamic_cast<T*>(static_cast<PluginObject*>(find_object(serial_id)));
}

// Every list class lives with its kind: trees and stones in scenery.h (and
// village figures and the house spell in village.h, which it includes),
// creatures in creatures.h, guard towers and the castles' shots in towers.h,
// the spells of the spell table and the missiles and sources they leave in
// missiles.h, spell objects and light pillars in pickups.h, mana gatherers
// and balls in mana.h, triggers, sensors and natural volcanoes in
// worldEvents.h.

// Spare class index N (55-84): distinct tables for kinds of object to come.
template <int N>
class SpareObject : public PluginObject
{
};

// The 85 class tables in index order.
void** plugin_class_tables();

// A serial id no live object carries (never 0).
uint32_t new_serial_id();

// The objects made while a record is open, in the order they were made
// (what one call placed, whatever serial ids they carry). Records nest: a
// record sees the objects of the records opened within it. An object deleted
// while a record is open is taken out of it.
int open_new_object_record();
// Closes the record that open_new_object_record returned `start` for and
// appends its objects to out.
void close_new_object_record(int start, DynArray<PluginObject*>& out);
void note_new_object(PluginObject* obj);

// A new object of class T at pos, with a fresh serial id, appended to its list.
template <class T>
T* new_object(vec4f pos)
{
  T* obj = new T();
  obj->pos = pos;
  obj->serialId = new_serial_id();
  list_of(obj).push_back(obj);
  note_new_object(obj);
  return obj;
}
// The most objects a world holds: what the load of a saved world accepts.
// Scripts place at most half of it (scriptClasses); what the game makes in
// play on its own (casts and what they leave, shots, fire, mana balls,
// houses, the events' creatures) is made only while the world has room, so
// no played world becomes one its load refuses.
const int MOST_WORLD_OBJECTS = 65536;
// Room a deed of the game keeps for what it makes after it (a cast's missile
// and the source or storm it leaves): a deed begins only with this much.
const int ROOM_FOR_A_DEED = 64;
// The objects in every list.
int objects_in_world();
// Whether the world can take `count` more objects.
bool world_has_room(int count);
Player* new_player(vec4f pos);
CastleObject* new_castle(vec4f pos);
WorldPortal* new_portal(vec4f pos, int target);

// Calls fn(list) for each of the 53 lists.
template <class Fn>
void for_each_list(Fn fn)
{
#define PLUGIN_VISIT_LIST(cls) fn(cls##_list);
  GAMEOBJ_LIST_CLASSES(PLUGIN_VISIT_LIST)
#undef PLUGIN_VISIT_LIST
}

// Ticks every live object once (objects created during the pass wait for
// the next tick; destroyed ones are skipped).
void tick_objects(float dt);
// Deletes the destroyed objects and empties deleted_gameobjs.
void delete_queued_objects();
// Destroys and deletes every object; no player remains.
void remove_all_objects();

// A player within PORTAL_RADIUS of a portal's foot across the ground, and
// less than PORTAL_HEIGHT above it, passes through it.
const float PORTAL_RADIUS = 3.f;
const float PORTAL_HEIGHT = 8.f;
// The portal a player at p touches, or null.
WorldPortal* touched_portal(vec4f p);

// Land height at (x, z): bilinear between the four nearest cells, wrapping
// (any float: the world's natives pass on what scripts give them).
float land_height(float x, float z);
// The top of the land and the fluid (water or lava) on it at (x, z).
float surface_height(float x, float z);

// The grid column (or row) of the cell holding coordinate v: floor(v) & 255,
// for any float (far ones wrapped first, infinite or not a number: 0), so no
// position converts to an int out of range.
int cell_coord(float v);
// The grid index of the cell under (x, z).
int cell_under(float x, float z);

// Saved positions are wrapped into the world (0 to 256 in x and z) when
// farther out than this; heights are kept within it.
const float SAVED_POSITION_LIMIT = 65536.f;

// The objects of a world after the world data: a magic word, a count, then
// per object its class index, serial id, position and its own state
// (length-prefixed). Files of the earlier form (players, castles and
// portals only; scenery grew again on loading) still load.
void save_objects(OutputStream& stream);
// Reads and checks every record first and links the objects into their
// lists only when all of it is sound; throws InputStream::Exception
// otherwise, leaving the world's objects as they were.
void load_objects(InputStream& stream);

#include "gameobj/missiles.h"
#include "gameobj/pickups.h"
#include "gameobj/mana.h"
#include "gameobj/worldEvents.h"
