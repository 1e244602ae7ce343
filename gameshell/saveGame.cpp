// Saving and loading a game: "info" and "uni" made and checked in memory,
// then committed with the entered world's file in one step (slotStore.h);
// a load reads and checks both files before the game in memory changes.
#include "gameshell/universe.h"

#include "gameshell/gameobjExports.h"
#include "gameshell/gameobjFuncs.h"
#include "gameshell/slotStore.h"
#include "gameshell/worldFiles.h"

#include "engine/debug.h"
#include "engine/visualLog.h"
#include "scripting/hmGenScript.h"
#include "scripting/scriptBudget.h"
#include "scripting/scriptSave.h"
#include "scripting/sqbindCall.h"

#include <vector>

using sqbind::SqObject;
using sqbind::SquirrelError;
using namespace slot_store;

// -------------------------------------------------------- reading a save --

SqObject read_slot_value(InputStream& in, HSQUIRRELVM vm)
{
  SqObject value = load_data(in, vm);
  // The value is the whole rest of the file; more bytes mean a length or a
  // count inside it was damaged.
  char extra;
  if (in.readSome(&extra, 1) > 0) throw InputStream::Exception("unexpected data after the saved value", in.tell() - 1);
  return value;
}

namespace
{
// The bytes of "info" or "uni": the headers, then the value.
SqObject read_slot_stream(InputStream& in, bool with_magic, HSQUIRRELVM vm)
{
  if (with_magic && in.readValue<uint32_t>() != SAVE_INFO_MAGIC)
    throw InputStream::Exception("Unsupported saved game version", -1);
  if (in.readValue<uint32_t>() != SAVE_VERSION) throw InputStream::Exception("Unsupported saved game version", -1);
  return read_slot_value(in, vm);
}

// "info" or "uni" of a slot.
SqObject read_slot_file(int slot, const char* name, bool with_magic, HSQUIRRELVM vm)
{
  FileInputStream in;
  if (!in.open(saved_game_path(slot, name), "rb")) throw InputStream::Exception("Can't open input file", -1);
  return read_slot_stream(in, with_magic, vm);
}

// The universe map and the world entry need a table with a "worlds" array
// and an integer "enteredWorld" that is -1 or one of its worlds.
void check_loaded_universe(const SqObject& uni)
{
  if (uni.getType() != OT_TABLE) throw SquirrelError("the saved universe is not a table");
  HSQUIRRELVM vm = uni.vm;
  sqbind::StackRestore restore(vm);
  sq_pushobject(vm, uni.o);
  sq_pushstring(vm, "worlds", -1);
  if (SQ_FAILED(sq_get(vm, -2)) || sq_gettype(vm, -1) != OT_ARRAY)
    throw SquirrelError("the saved universe has no \"worlds\" array");
  SQInteger count = sq_getsize(vm, -1);
  sq_poptop(vm);
  sq_pushstring(vm, "enteredWorld", -1);
  SQInteger entered = 0;
  if (SQ_FAILED(sq_get(vm, -2)) || SQ_FAILED(sq_getinteger(vm, -1, &entered)) || sq_gettype(vm, -1) != OT_INTEGER)
    throw SquirrelError("the saved universe has no integer \"enteredWorld\"");
  if (entered < -1 || entered >= count) throw SquirrelError("the saved universe enters a world it does not have");
}

// A save's "info" and "uni" read back as a load reads them, with its checks:
// a save that would not load fails with the load's reason before any file of
// the slot is touched. Throws SlotError.
void check_as_loaded(const MemoryOutputBuffer& info, const MemoryOutputBuffer& uni)
{
  try {
    HSQUIRRELVM vm = require_world_vm();
    MemoryInputStream info_in(info.bytes.data, info.bytes.num);
    read_slot_stream(info_in, true, vm);
    MemoryInputStream uni_in(uni.bytes.data, uni.bytes.num);
    check_loaded_universe(read_slot_stream(uni_in, false, vm));
  } catch (const InputStream::Exception& e) {
    throw SlotError(game_save_error, e.message);
  } catch (const SquirrelError& e) {
    throw SlotError(game_save_error, e.desc);
  }
}

// The same for a save's world file, but for the plug-in's objects (only the
}  // namespace

// ----------------------------------------------------------------- saving --

bool save_game()
{
  // Closing stopped a generation or simulation half-way: the world in memory
  // is unfinished, and the last save stays as it is.
  if (script_work_cut_short()) {
    debug("not saving: closing stopped the world's work half-way");
    return false;
  }
  set_error_message(nullptr);
  if (cur_game_slot < 0) {
    set_error_message("No slot selected for the saved game");
    return false;
  }
  const int slot = cur_game_slot;
  make_slot_folder(slot);
  SlotLockTaking lock(slot);
  if (lock.busy) {
    show_error(game_save_error, slot_in_use_text);
    return false;
  }
  lock.adopt();

  try {
    // A new game replaces a damaged record with its own.
    complete_slot(slot, fresh_game);
    if (save_spells) save_spells();

    // Every file is made in memory first: a value that cannot be saved, or a
    // universe without "enteredWorld", fails before any file of the slot is
    // touched.
    MemoryOutputBuffer info, uni, world;
    int entered;
    try {
      info.writeValue(uint32_t(SAVE_INFO_MAGIC));
      info.writeValue(uint32_t(SAVE_VERSION));
      save_data(cur_game_info, info);
      uni.writeValue(uint32_t(SAVE_VERSION));
      save_data(universe, uni);
    } catch (const OutputStream::Exception& e) {
      throw SlotError(game_save_error, e.message);
    } catch (const SquirrelError& e) {
      throw SlotError(game_save_error, e.desc);
    }
    check_as_loaded(info, uni);
    try {
      entered = get_entered_world();
    } catch (const SquirrelError& e) {
      throw SlotError(game_save_error, e.desc);
    }
    // A world whose generation was stopped is not written: the slot keeps
    // the world's last file, or has none and the next visit generates the
    // world again. The player's progress ("info", "uni") is saved as usual.
    const bool unfinished = entered >= 0 && world_generation_unfinished();
    if (unfinished) debug("not saving world #%d: its generation did not finish", entered);
    std::vector<SlotFile> files;
    if (entered >= 0 && !unfinished) {
      TempString<32> name = world_file_name(entered);
      debug("saving world to %s", saved_game_path(slot, name).c_str());
      try {
        write_world(world);
      } catch (const OutputStream::Exception& e) {
        throw SlotError(world_save_error, e.message);
      } catch (const SquirrelError& e) {
        throw SlotError(world_save_error, e.desc);
      }
      check_world_as_loaded(world);
      files.push_back({name.c_str(), &world, world_save_error});
    }
    files.push_back({"uni", &uni, game_save_error});
    files.push_back({"info", &info, game_save_error});
    commit_save(slot, files, fresh_game);
    fresh_game = false;
    return true;
  } catch (const SlotError& e) {
    show_error(e.header, e.text);
  }
  return false;
}

// ---------------------------------------------------------------- loading --

bool load_saved_game(int slot)
{
  set_error_message(nullptr);
  if (slot < 0) {
    set_error_message("No slot selected for loading the game");
    return false;
  }
  try {
    // Staged: the game in memory, and the slot it holds, change only once
    // both files have been read and checked whole.
    HSQUIRRELVM vm = require_world_vm();
    SlotLockTaking lock(slot);
    if (lock.busy) throw InputStream::Exception(slot_in_use_text, -1);
    complete_slot(slot, false);
    SqObject info = read_slot_file(slot, "info", true, vm);
    SqObject uni = read_slot_file(slot, "uni", false, vm);
    check_loaded_universe(uni);

    lock.adopt();
    cur_game_slot = -1;
    release_universe_data();
    cur_game_info = info;
    universe = uni;
    fetch_universe_data();
    if (load_spells) load_spells();
    cur_game_slot = slot;
    fresh_game = false;
    return true;
  } catch (const InputStream::Exception& e) {
    show_error("Error loading the game:", e.message);
  } catch (const SquirrelError& e) {
    show_error("Error loading the game:", e.desc);
  } catch (const SlotError& e) {
    show_error("Error loading the game:", e.text);
  }
  return false;
}

