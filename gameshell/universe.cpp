// The universe state between script calls: the handles, the root slots of
// the world script VM that mirror them, the entered world, and the natives.
#include "gameshell/universe.h"

#include "engine/visualLog.h"
#include "scripting/hmGenScript.h"
#include "scripting/sqbindCall.h"

using sqbind::SqObject;
using sqbind::SquirrelError;

SqObject universe;
SqObject worlds;
SqObject cur_game_info;

namespace
{
// Prefers the VM that owns the universe handle and falls back to the running world script's VM
// when that handle has no VM, so fetching and setting the current world also work before a
// universe is held.
HSQUIRRELVM universe_vm() { return universe.vm ? universe.vm : world_script_vm.vm; }

void set_root_slot(HSQUIRRELVM vm, const char* key, const HSQOBJECT& value)
{
  // Pops everything pushed below when the function returns, whatever sq_newslot's result.
  sqbind::StackRestore restore(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, key, -1);
  sq_pushobject(vm, value);
  // The stack holds root table, key and value, so -3 is the root table; sq_newslot creates the key
  // or overwrites it, and SQFalse makes it a plain slot.
  sq_newslot(vm, -3, SQFalse);
}

void set_root_slot_null(HSQUIRRELVM vm, const char* key)
{
  HSQOBJECT null_obj;
  // A reset handle is Squirrel's null, so the root key stays present but holds null.
  sq_resetobject(&null_obj);
  set_root_slot(vm, key, null_obj);
}
}  // namespace

void fetch_universe_data()
{
  HSQUIRRELVM vm = universe_vm();
  if (!vm) throw SquirrelError("the world script is not running");
  // The slot is read before the root is touched, so a universe without "worlds" throws here and
  // root "universe" keeps its old value.
  worlds = sqbind::get_slot(vm, universe.o, "worlds");
  set_root_slot(vm, "universe", universe.o);
}

void release_universe_data()
{
  // Only the world script's own VM is cleared; without one the root slots are skipped, but the
  // handles below are reset anyway.
  if (HSQUIRRELVM vm = world_script_vm.vm) {
    set_root_slot_null(vm, "universe");
    set_root_slot_null(vm, "cur_world");
  }
  worlds.reset();
  universe.reset();
  cur_game_info.reset();
}

int get_entered_world()
{
  // Guards the slot read against a null handle or a non-table value, with its own message for the
  // no-game case.
  if (universe.getType() != OT_TABLE) throw SquirrelError("no universe is loaded");
  return sqbind::get_int_slot(universe.vm, universe.o, "enteredWorld");
}

void set_entered_world(int index)
{
  if (universe.getType() != OT_TABLE) throw SquirrelError("no universe is loaded");
  HSQUIRRELVM vm = universe.vm;
  sqbind::StackRestore restore(vm);
  sq_pushobject(vm, universe.o);
  sq_pushstring(vm, "enteredWorld", -1);
  sq_pushinteger(vm, index);
  // sq_set only overwrites a key the table already has; it does not create "enteredWorld".
  if (SQ_FAILED(sq_set(vm, -3))) throw SquirrelError(vm);
}

void set_cur_world(int index)
{
  HSQUIRRELVM vm = universe_vm();
  // With no VM there is no root to set, and nothing is shown.
  if (!vm) return;
  try {
    sqbind::StackRestore restore(vm);
    sq_pushobject(vm, worlds.o);
    sq_pushinteger(vm, index);
    // sq_get replaces the index with worlds[index]; an index the array lacks, such as 5 of 3
    // worlds, fails here.
    if (SQ_FAILED(sq_get(vm, -2))) throw SquirrelError(vm);
    set_root_slot(vm, "cur_world", SqObject::fromStack(vm, -1).o);
  } catch (const SquirrelError& e) {
    TempString<1024> msg;
    msg.printf("Error in world script:\n%s", e.desc);
    set_error_message(msg);
    // The root "cur_world" is set to null so scripts do not keep the world set before.
    set_root_slot_null(vm, "cur_world");
  }
}

// ----------------------------------------------------------------- natives --

// A generation's script may not save or leave: the world or universe it is
// making is unfinished, and leaving without a game generates a world again,
// inside the running generation.
static void refuse_inside_generation(const char* native)
{
  if (!world_generation_running()) return;
  TempString<128> msg;
  msg.printf("%s: not while a world or universe is being generated", native);
  // The thrown error becomes the calling script's error, so the action never starts.
  throw SquirrelError(msg.c_str());
}

static bool save_game_native()
{
  refuse_inside_generation("save_game");
  return save_game();
}

static void leave_world_native()
{
  refuse_inside_generation("leave_world");
  leave_world();
}

void bind_universe(HSQUIRRELVM vm)
{
  sqbind::bind_function(vm, &save_game_native, "save_game");
  sqbind::bind_function(vm, &leave_world_native, "leave_world");
}
