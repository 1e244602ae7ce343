// What each save slot holds, read without its lock and without changing
// anything (the load and new-game menus), and choosing a slot for a new game.
#include "gameshell/universe.h"

#include "gameshell/gameobjExports.h"
#include "gameshell/slotStore.h"

#include "engine/debug.h"
#include "engine/visualLog.h"
#include "scripting/hmGenScript.h"
#include "scripting/sqbindCall.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

using sqbind::SqObject;
using sqbind::SquirrelError;
using namespace slot_store;

namespace
{
// A slot's folder as a load would find it once its record is completed,
// read without the lock and without changing anything.
struct SlotView
{
  bool listed = false;          // the folder exists and could be read
  bool any_file = false;        // a file other than the lock and leftovers of no save
  bool damaged_record = false;
  int64_t newest = 0;           // the newest modification time of those files
  TempString<260> info_path;    // where "info" is (a complete record's new one)
};

SlotView view_slot(int slot)
{
  SlotView v;
  TempString<260> folder = saved_game_path(slot, "");
  if (slot < 0 || folder.empty()) return v;
  DIR* dir = opendir(folder);
  if (!dir) {
    // A folder that is there but cannot be read is not empty.
    v.any_file = errno != ENOENT;
    return v;
  }
  v.listed = true;
  CommitRecord record;
  RecordState rs = read_record(slot, record);
  for (const auto& p : record.puts) {
    // A file put by the record in neither place: the record cannot be completed.
    if (rs == RECORD_OK && !exists(saved_game_path(slot, p.temp.c_str())) && !exists(saved_game_path(slot, p.name.c_str())))
      rs = RECORD_DAMAGED;
  }
  // A record the system could not read is no sign of damage: the slot shows
  // what "info" holds, and its load fails with the reason.
  v.damaged_record = rs == RECORD_DAMAGED;
  v.info_path = saved_game_path(slot, "info");
  while (dirent* e = readdir(dir)) {
    const char* n = e->d_name;
    if (!strcmp(n, ".") || !strcmp(n, "..") || !strcmp(n, lock_name)) continue;
    if (is_temp_name(n)) {
      auto put = std::find_if(record.puts.begin(), record.puts.end(), [&](const CommitRecord::Put& p) { return p.temp == n; });
      if (rs != RECORD_OK || put == record.puts.end()) continue;  // a leftover of a save that never completed
      if (put->name == "info") v.info_path = saved_game_path(slot, n);
    }
    v.any_file = true;
    struct stat st;
    TempString<260> path = saved_game_path(slot, n);
    if (!path.empty() && stat(path, &st) == 0 && int64_t(st.st_mtime) > v.newest) v.newest = int64_t(st.st_mtime);
  }
  closedir(dir);
  return v;
}

enum InfoState
{
  INFO_READ,
  INFO_OTHER_KIND,  // not an "info" of this game: "? ? ?"
  INFO_UNREADABLE,
};

// Reads the name of an "info" file; outdated as get_saved_game_name's flag.
InfoState read_info_name(const char* path, bool& outdated, TempString<260>& name)
{
  outdated = false;
  name = "";
  HSQUIRRELVM vm = world_script_vm.vm;
  try {
    FileInputStream in;
    if (!*path || !in.open(path, "rb")) return INFO_UNREADABLE;
    if (in.readValue<uint32_t>() != SAVE_INFO_MAGIC) {
      outdated = true;
      return INFO_OTHER_KIND;
    }
    if (in.readValue<uint32_t>() != SAVE_VERSION) outdated = true;
    if (!vm) return INFO_READ;  // no script VM to read the value with: the headers must do
    SqObject info = read_slot_value(in, vm);
    SqObject value = sqbind::get_slot(vm, info.o, "name");
    if (value.getType() == OT_NULL) return INFO_READ;
    if (value.getType() != OT_STRING) throw SquirrelError("sq_get*() failed (type error)");
    const SQChar* text = nullptr;
    sqbind::StackRestore restore(vm);
    sq_pushobject(vm, value.o);
    sq_getstring(vm, -1, &text);
    // The game's own names are short; a longer one is shown cut.
    int length = int(sqbind::string_length(value.o));
    name.assign(text, length < 259 ? length : 259);
    return INFO_READ;
  } catch (const InputStream::Exception&) {
  } catch (const SquirrelError&) {
  }
  name = "";
  return INFO_UNREADABLE;
}
}  // namespace

TempString<260> get_saved_game_name(int slot, bool& outdated)
{
  outdated = false;
  TempString<260> name;
  if (slot < 0 || !world_script_vm.vm) return name;
  SlotView v = view_slot(slot);
  if (v.damaged_record) return name;
  if (read_info_name(v.info_path, outdated, name) == INFO_OTHER_KIND) name = "? ? ?";
  return name;
}

SlotInfo get_slot_info(int slot)
{
  SlotInfo info{SLOT_EMPTY, false, 0, TempString<260>()};
  SlotView v = view_slot(slot);
  if (!v.any_file) return info;
  info.state = SLOT_DAMAGED;
  info.saved_time = v.newest;
  if (v.damaged_record || !v.listed) return info;
  TempString<260> name;
  if (read_info_name(v.info_path, info.outdated, name) == INFO_READ) {
    info.state = SLOT_GAME;
    info.name = name;
  }
  return info;
}

bool choose_new_game_slot(int slot, bool overwrite)
{
  set_error_message(nullptr);
  if (slot < 0) return false;
  make_slot_folder(slot);
  SlotLockTaking lock(slot);
  if (lock.busy) {
    set_error_message(slot_in_use_text);
    return false;
  }
  // What a dead game left is finished first, so the slot is seen as it is.
  try {
    complete_slot(slot, true);
  } catch (const SlotError& e) {
    debug("slot %d: %s", slot, e.text.c_str());
  }
  if (!overwrite && get_slot_info(slot).state != SLOT_EMPTY) return false;
  lock.adopt();
  cur_game_slot = slot;
  fresh_game = true;
  return true;
}

// ---------------------------------------------------------------- worlds --
