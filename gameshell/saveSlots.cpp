// The save slot on disk: paths, the "info" / "uni" / world files, the slot
// lock, saving a slot in one step and loading it.
//
// How a save replaces a slot's files together:
//  0. "info" and "uni" are made in memory and read back with the load's own
//     checks: a save that would not load fails with the load's reason and
//     changes nothing. While the entered world comes from a generation that
//     did not run to its end, its file is not among the new files.
//  1. Every new file ("info", "uni", the entered world's file) is written
//     whole beside its final name as "<name>.tmp.<process id>" and synced,
//     then the folder is synced. The slot still holds the old game.
//  2. The commit record "commit" is written: the files to put in place
//     (temporary name -> final name) and the files to remove (the first save
//     of a new game removes every file of the slot's old game that it does
//     not replace). It is written as "commit.tmp.<pid>", synced, renamed to
//     "commit" and the folder synced. From here on the save is complete.
//  3. The temporary files are renamed over their final names, the files to
//     remove are removed, the folder is synced and "commit" is removed.
// Whoever holds the slot's lock (this game at its next save or load, the next
// game that takes the slot) first completes a "commit" it finds: a temporary
// file that is gone was put in place already, a file to remove that is gone
// was removed, so completing again after a kill is harmless. Then it removes
// the temporary files that no record names: they belong to a save that died
// before its record, whose slot still holds the old files. A failure before
// the record is in place removes the new files and the save fails, leaving
// the slot as it was; a failure after it leaves the save complete, to be put
// in place at the next lock. So a kill or a failure at any point leaves a
// slot that loads as before the save or as after it.
//
// The record is untrusted like every file: a magic, a checksum over its
// bytes, and names that must be files of a slot (never a path, never "lock"
// or "commit"), each named once, none both put and removed, and removals
// only beside a new "info" and "uni". A damaged record is never followed, and
// nothing is removed because of it (its temporary files may be the only copy
// of a complete save): the slot neither loads nor saves and shows as damaged
// until the player overwrites it with a new game, whose first save replaces
// the record and removes every file of the slot. A record the system cannot
// open or read (too many open files, no permission, a failing disk) is not
// damage: every operation on the slot fails with the system's reason and
// changes nothing. A slot without "commit" (every slot saved before the
// record existed) loads as it always did.
#include "gameshell/universe.h"

#include "gameshell/gameCamera.h"
#include "gameshell/gameobjExports.h"
#include "gameshell/gameobjFuncs.h"
#include "gameshell/slotFiles.h"

#include "engine/app.h"
#include "engine/debug.h"
#include "engine/paths.h"
#include "engine/streams.h"
#include "engine/visualLog.h"
#include "scripting/hmGenScript.h"
#include "scripting/hmGenScriptServices.h"
#include "scripting/memoryWatch.h"
#include "scripting/scriptBudget.h"
#include "scripting/scriptSave.h"
#include "scripting/sqbindCall.h"
#include "world/heightmapData.h"
#include "worldrender/sky.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using sqbind::SqObject;
using sqbind::SquirrelError;

// ------------------------------------------------------------------ paths --

TempString<260> get_saved_games_folder() { return get_appdata_path() + SAVED_GAMES_FOLDER; }

TempString<260> saved_game_path(int slot, const char* file)
{
  TempString<260> base = get_appdata_path();
  char path[512];
  int n = snprintf(path, sizeof(path), "%s%s/%d/%s", base.c_str(), SAVED_GAMES_FOLDER, slot, file ? file : "");
  // A cut path could name another file: give none instead.
  if (n < 0 || n >= 260) return TempString<260>();
  return TempString<260>(path);
}

TempString<32> world_file_name(int index) { return TempString<32>::format("w%03d", index); }

namespace
{
const char* const slot_in_use_text = "The slot is in use by another running game";
const char* const game_save_error = "Error saving the game:";
const char* const world_save_error = "Error saving the world:";
const char* const commit_name = "commit";
const char* const lock_name = "lock";

// The game chosen by choose_new_game_slot until its first complete save.
bool fresh_game = false;

// A failure of a save or a slot operation: the header of its message and the text.
struct SlotError
{
  const char* header;
  TempString<512> text;

  SlotError(const char* h, const char* t) : header(h), text(t) {}
  // "<what> (<errno text>)"
  static SlotError os(const char* h, const char* what, int err)
  {
    SlotError e(h, "");
    e.text.printf("%s (%s)", what, strerror(err));
    return e;
  }
};

// "<header>\n<text>" as the on-screen error message, formatted into 1024 characters.
void show_error(const char* header, const char* text)
{
  TempString<1024> msg;
  msg.printf("%s\n%s", header, text);
  set_error_message(msg);
}

void show_stream_error(const char* header, const StreamIOException& e)
{
  TempString<1024> msg;
  msg.printf("%s\n%s (at %X)", header, e.message, unsigned(e.position));
  set_error_message(msg);
}

HSQUIRRELVM require_world_vm()
{
  if (!world_script_vm.vm) throw SquirrelError("the world script is not running");
  return world_script_vm.vm;
}

void make_folder(const char* path)
{
  if (*path) mkdir(path, 0755);  // an existing folder is fine; other failures show when writing
}

void make_slot_folder(int slot)
{
  make_folder(get_appdata_path() + "Quillmere");
  make_folder(get_appdata_path() + SAVED_GAMES_FOLDER);
  make_folder(saved_game_path(slot, ""));
}

bool is_temp_name(const char* name) { return strstr(name, ".tmp.") != nullptr; }

bool all_digits(const char* s, size_t n)
{
  if (n == 0) return false;
  for (size_t i = 0; i < n; i++)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// "info", "uni" or a world file: the files a save puts in place.
bool is_game_file_name(const std::string& n)
{
  if (n == "info" || n == "uni") return true;
  return n.size() >= 4 && n.size() <= 11 && n[0] == 'w' && all_digits(n.c_str() + 1, n.size() - 1);
}

// "<base>.tmp.<digits>"; the base's name is stored in *base.
bool split_temp_name(const std::string& n, std::string* base)
{
  size_t at = n.find(".tmp.");
  if (at == std::string::npos || at == 0 || n.size() - at - 5 > 10 || !all_digits(n.c_str() + at + 5, n.size() - at - 5))
    return false;
  *base = n.substr(0, at);
  return true;
}

// ---- the commit record ----
//
// "commit": u32 SAVE_COMMIT_MAGIC, u32 SAVE_VERSION, u32 count of files put
// in place, u32 count of files removed, then for each file put its temporary
// and its final name, for each file removed its name (a name: u8 length and
// its bytes), and last u32 FNV-1a of all the bytes before it.
struct CommitRecord
{
  struct Put
  {
    std::string temp, name;
  };
  std::vector<Put> puts;
  std::vector<std::string> removals;
};

enum : uint32_t
{
  MAX_COMMIT_BYTES = 1 << 16,
};

uint32_t fnv1a(const char* p, size_t n)
{
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; i++) h = (h ^ uint8_t(p[i])) * 16777619u;
  return h;
}

void write_name(OutputStream& out, const std::string& n)
{
  out.writeValue(uint8_t(n.size()));
  out.write(n.data(), int(n.size()));
}

void encode_record(const CommitRecord& r, MemoryOutputBuffer& out)
{
  out.writeValue(uint32_t(SAVE_COMMIT_MAGIC));
  out.writeValue(uint32_t(SAVE_VERSION));
  out.writeValue(uint32_t(r.puts.size()));
  out.writeValue(uint32_t(r.removals.size()));
  for (const auto& p : r.puts) {
    write_name(out, p.temp);
    write_name(out, p.name);
  }
  for (const auto& n : r.removals) write_name(out, n);
  out.writeValue(fnv1a(out.bytes.data, size_t(out.bytes.num)));
}

std::string read_name(InputStream& in)
{
  uint8_t n = in.readValue<uint8_t>();
  std::string s(n, '\0');
  if (n) in.read(&s[0], n);
  return s;
}

// Checks all of it: a record that is not whole and well-formed is refused.
bool decode_record(const char* data, size_t n, CommitRecord& r)
{
  if (n < 20 || n > MAX_COMMIT_BYTES) return false;
  uint32_t sum;
  memcpy(&sum, data + n - 4, 4);
  if (sum != fnv1a(data, n - 4)) return false;
  try {
    MemoryInputStream in(data, int(n - 4));
    if (in.readValue<uint32_t>() != SAVE_COMMIT_MAGIC || in.readValue<uint32_t>() != SAVE_VERSION) return false;
    uint32_t puts = in.readValue<uint32_t>(), removals = in.readValue<uint32_t>();
    // Each entry takes at least one byte: a count beyond the bytes is damage.
    if (puts > n || removals > n) return false;
    for (uint32_t i = 0; i < puts; i++) {
      CommitRecord::Put p;
      p.temp = read_name(in);
      p.name = read_name(in);
      std::string base;
      if (!is_game_file_name(p.name) || !split_temp_name(p.temp, &base) || base != p.name) return false;
      for (const auto& q : r.puts)
        if (q.name == p.name) return false;
      r.puts.push_back(p);
    }
    for (uint32_t i = 0; i < removals; i++) {
      std::string name = read_name(in), base;
      if (split_temp_name(name, &base) ? !(is_game_file_name(base) || base == commit_name) : !is_game_file_name(name))
        return false;
      // A file put and then removed would be lost; a name twice is no listing
      // of a folder.
      for (const auto& p : r.puts)
        if (p.name == name) return false;
      if (std::find(r.removals.begin(), r.removals.end(), name) != r.removals.end()) return false;
      r.removals.push_back(name);
    }
    // Only the first save of a new game removes files, and it replaces the
    // whole game: a record that removes without putting "info" and "uni"
    // would leave the slot without its game.
    auto puts_file = [&](const char* n) {
      return std::any_of(r.puts.begin(), r.puts.end(), [n](const CommitRecord::Put& p) { return p.name == n; });
    };
    if (!r.removals.empty() && !(puts_file("info") && puts_file("uni"))) return false;
    char extra;
    if (in.readSome(&extra, 1) > 0) return false;
  } catch (const InputStream::Exception&) {
    return false;
  }
  return true;
}

enum RecordState
{
  NO_RECORD,
  RECORD_OK,
  RECORD_DAMAGED,
  RECORD_UNREADABLE,  // the system could not open or read it (*err): nothing is known
};

RecordState read_record(int slot, CommitRecord& r, int* err = nullptr)
{
  TempString<260> path = saved_game_path(slot, commit_name);
  if (path.empty()) return NO_RECORD;
  int fd;
  while ((fd = open(path, O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
  }
  int failure = 0;
  std::vector<char> bytes(MAX_COMMIT_BYTES + 1);
  size_t n = 0;
  if (fd < 0) {
    if (errno == ENOENT) return NO_RECORD;
    failure = errno;
  }
  while (fd >= 0) {
    ssize_t got = read(fd, bytes.data() + n, bytes.size() - n);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failure = errno;
    if (got <= 0) break;
    n += size_t(got);
    if (n == bytes.size()) break;
  }
  if (fd >= 0) close(fd);
  if (failure) {
    // Too many open files, no permission, a failing disk: not damage. The
    // slot is left as it is and the operation fails with the reason.
    if (err) *err = failure;
    return RECORD_UNREADABLE;
  }
  return decode_record(bytes.data(), n, r) ? RECORD_OK : RECORD_DAMAGED;
}

bool exists(const char* path, bool* regular = nullptr)
{
  struct stat st;
  if (lstat(path, &st) != 0) return false;
  if (regular) *regular = S_ISREG(st.st_mode);
  return true;
}

// Puts a complete record's files in place and removes "commit"; harmless to
// repeat. A failure keeps the record (and every file it names) for the next try.
void roll_forward(int slot, const CommitRecord& r)
{
  const char* header = game_save_error;
  TempString<260> folder = saved_game_path(slot, "");
  for (const auto& p : r.puts) {
    TempString<260> temp = saved_game_path(slot, p.temp.c_str()), name = saved_game_path(slot, p.name.c_str());
    if (exists(temp)) {
      if (!rename_slot_file(temp, name)) throw SlotError::os(header, "Can't replace the saved file", errno);
    } else if (!exists(name)) {
      // Neither the new file nor its final name: the record cannot be completed,
      // and the files it names stay for whoever can tell.
      throw SlotError(header, "A file of the slot's last save is missing");
    }
  }
  for (const auto& n : r.removals)
    if (!unlink_slot_file(saved_game_path(slot, n.c_str()))) throw SlotError::os(header, "Can't remove an old file", errno);
  if (!sync_slot_folder(folder)) throw SlotError::os(header, "Can't sync the slot folder", errno);
  if (!unlink_slot_file(saved_game_path(slot, commit_name))) throw SlotError::os(header, "Can't remove the commit record", errno);
  // A later save's temporary files must not be met by this record again.
  if (!sync_slot_folder(folder)) throw SlotError::os(header, "Can't sync the slot folder", errno);
}

// With the slot's lock held, before anything else touches the slot: completes
// a save that a "commit" names, then removes the temporary files no record
// names. A damaged record, or one that cannot be completed, throws unless
// `damaged_ok` (a new game that will replace it): then everything is left as
// it is and false is returned. A record the system cannot read always throws
// with the system's reason, leaving everything as it is.
bool complete_slot(int slot, bool damaged_ok)
{
  CommitRecord r;
  int err = 0;
  switch (read_record(slot, r, &err)) {
    case RECORD_UNREADABLE:
      throw SlotError::os(game_save_error, "Can't read the record of the slot's last save", err);
    case RECORD_DAMAGED:
      if (damaged_ok) return false;
      throw SlotError(game_save_error, "The record of the slot's last save is damaged");
    case RECORD_OK:
      debug("completing the last save of slot %d", slot);
      try {
        roll_forward(slot, r);
      } catch (const SlotError&) {
        if (damaged_ok) return false;
        throw;
      }
      break;
    case NO_RECORD:
      break;
  }
  TempString<260> folder = saved_game_path(slot, "");
  DIR* dir = folder.empty() ? nullptr : opendir(folder);
  if (!dir) return true;
  std::vector<std::string> stale;
  while (dirent* e = readdir(dir))
    if (is_temp_name(e->d_name)) stale.push_back(e->d_name);
  closedir(dir);
  for (const auto& n : stale) {
    TempString<260> path = saved_game_path(slot, n.c_str());
    if (unlink_slot_file(path))
      debug("removed the leftover file %s", path.c_str());
    else
      debug("can't remove the leftover file %s (errno %d)", path.c_str(), errno);
  }
  return true;
}

// ---- the slot lock ----
//
// A running game holds an exclusive lock on the file "lock" in the folder of
// the slot it plays, from choosing the slot until it plays another one or
// lets go of it. Another game finds the slot in use and neither loads nor
// writes it.
int slot_lock_fd = -1;
TempString<260> slot_lock_path;  // the lock file held

// A slot's lock taken for an operation: it becomes the game's lock when
// adopted, else it is let go; the lock the game already holds stays either way.
class SlotLockTaking
{
public:
  bool busy = false;  // another running game holds the slot

  // A lock that cannot be made at all (no such folder, a read-only disk) is
  // no obstacle: the file operations themselves then report what is wrong.
  explicit SlotLockTaking(int slot) : path(saved_game_path(slot, lock_name))
  {
    if (path.empty() || (slot_lock_fd >= 0 && strcmp(path, slot_lock_path) == 0)) return;
    fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    int rc;
    while ((rc = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
      busy = errno == EWOULDBLOCK;
      close(fd);
      fd = -1;
    }
  }
  ~SlotLockTaking()
  {
    if (fd >= 0) close(fd);
  }
  SlotLockTaking(const SlotLockTaking&) = delete;
  SlotLockTaking& operator=(const SlotLockTaking&) = delete;

  void adopt()
  {
    if (fd < 0 && slot_lock_fd >= 0 && strcmp(path, slot_lock_path) == 0) return;
    release_lock_only();
    slot_lock_fd = fd;
    slot_lock_path = fd >= 0 ? path : TempString<260>();
    fd = -1;
  }

  static void release_lock_only()
  {
    if (slot_lock_fd >= 0) close(slot_lock_fd);
    slot_lock_fd = -1;
    slot_lock_path = "";
  }

private:
  TempString<260> path;
  int fd = -1;
};
}  // namespace

void release_slot_lock()
{
  SlotLockTaking::release_lock_only();
  fresh_game = false;
}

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

float read_finite_float(InputStream& in)
{
  float v = in.readValue<float>();
  if (!std::isfinite(v)) throw InputStream::Exception("corrupt world file: sun or camera value not a number", in.tell() - 4);
  return v;
}

// The world-file layout up to the plug-in's objects, as a load reads it: the
// version, the land block (written by its own writer, checked with the load's
// checks), the sun and the camera.
void read_world_head(InputStream& in, bool check_only, float values[8])
{
  if (in.readValue<uint32_t>() != WORLD_FILE_VERSION) throw InputStream::Exception("Unsupported saved game version", -1);
  if (check_only)
    HeightmapData::checkWorldData(in);
  else
    HeightmapData::loadWorldData(in);  // checks the whole block before it changes the grid
  for (int i = 0; i < 8; i++) values[i] = read_finite_float(in);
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
// plug-in reads them, into the world in play).
void check_world_as_loaded(const MemoryOutputBuffer& world)
{
  try {
    MemoryInputStream in(world.bytes.data, world.bytes.num);
    float values[8];
    read_world_head(in, true, values);
  } catch (const InputStream::Exception& e) {
    throw SlotError(world_save_error, e.message);
  }
}
}  // namespace


// ----------------------------------------------------------------- saving --

namespace
{
// The current world in the world-file layout. Throws OutputStream::Exception
// or SquirrelError.
void write_world(OutputStream& out)
{
  if (delete_gameobj) delete_gameobj();
  out.writeValue(uint32_t(WORLD_FILE_VERSION));
  HeightmapData::saveWorldData(out);
  float sun[4] = {sky_sun_dir_target[0], sky_sun_dir_target[1], sky_sun_dir_target[2], sky_sun_dir_target[3]};
  out.write(sun, int(sizeof(sun)));
  out.writeValue(sky_sun_constant);
  out.writeValue(camera_heading);
  out.writeValue(camera_pitch);
  out.writeValue(camera_roll);
  debug("saving gameobjs");
  if (save_gameobjs) save_gameobjs(out);
}

// One file of a save: its final name, its bytes, the header of its failures.
struct SlotFile
{
  std::string name;
  const MemoryOutputBuffer* bytes;
  const char* header;
};

TempString<260> temp_path_for(int slot, const std::string& name, std::string* temp_name)
{
  *temp_name = name + TempString<32>::format(".tmp.%d", int(getpid())).c_str();
  return saved_game_path(slot, temp_name->c_str());
}

// Temporary files of a save that is not complete: removed unless kept.
struct TempFiles
{
  std::vector<TempString<260>> paths;
  bool keep = false;

  ~TempFiles()
  {
    if (keep) return;
    for (const auto& p : paths)
      if (!unlink_slot_file(p)) debug("can't remove the unfinished file %s (errno %d)", p.c_str(), errno);
  }
};

void write_temp_file(const TempString<260>& path, const MemoryOutputBuffer& bytes, const char* header)
{
  if (path.empty()) throw SlotError(header, "Can't create output file");
  SlotFileOp failed = SLOT_FILE_OPEN;
  if (!write_synced_file(path, bytes.bytes.data, size_t(bytes.bytes.num), &failed))
    throw SlotError::os(header, failed == SLOT_FILE_OPEN ? "Can't create output file" : "error writing file", errno);
}

// Steps 1 to 3 of the banner for `files`; with `replace_all` the slot's
// other game files go in the same step. Throws SlotError when the slot keeps
// its old files; once the record is in place it returns (a failure to put
// the files in place is finished at the next lock of the slot).
void commit_save(int slot, const std::vector<SlotFile>& files, bool replace_all)
{
  TempString<260> folder = saved_game_path(slot, ""), commit = saved_game_path(slot, commit_name);
  if (folder.empty() || commit.empty()) throw SlotError(game_save_error, "Can't create output file");

  CommitRecord record;
  for (const auto& f : files) {
    // Something other than a file in the way could never be replaced.
    bool regular = true;
    TempString<260> path = saved_game_path(slot, f.name.c_str());
    if (path.empty() || (exists(path, &regular) && !regular)) throw SlotError(f.header, "Can't replace the saved file");
  }
  if (replace_all) {
    // Every file of the old game; leftovers of a damaged record's save too.
    DIR* dir = opendir(folder);
    if (!dir) throw SlotError::os(game_save_error, "Can't read the slot folder", errno);
    while (dirent* e = readdir(dir)) {
      std::string n = e->d_name, base;
      bool regular = false;
      if (!exists(saved_game_path(slot, n.c_str()), &regular) || !regular) continue;
      bool ours = is_game_file_name(n) || (split_temp_name(n, &base) && (is_game_file_name(base) || base == commit_name));
      bool put = std::any_of(files.begin(), files.end(), [&](const SlotFile& f) { return f.name == n; });
      if (ours && !put) record.removals.push_back(n);
    }
    closedir(dir);
  }

  TempFiles temps;
  for (const auto& f : files) {
    CommitRecord::Put p;
    p.name = f.name;
    TempString<260> path = temp_path_for(slot, f.name, &p.temp);
    temps.paths.push_back(path);
    write_temp_file(path, *f.bytes, f.header);
    record.puts.push_back(p);
  }
  if (!sync_slot_folder(folder)) throw SlotError::os(game_save_error, "error writing file", errno);

  MemoryOutputBuffer bytes;
  encode_record(record, bytes);
  std::string record_temp;
  TempString<260> record_path = temp_path_for(slot, commit_name, &record_temp);
  temps.paths.push_back(record_path);
  write_temp_file(record_path, bytes, game_save_error);
  if (!rename_slot_file(record_path, commit)) throw SlotError::os(game_save_error, "Can't replace the saved files", errno);
  if (!sync_slot_folder(folder)) {
    // Not known to be on disk: taken back, as if it had never been written.
    int err = errno;
    if (unlink_slot_file(commit)) throw SlotError::os(game_save_error, "Can't replace the saved files", err);
    debug("can't take back the commit record of slot %d (errno %d): the save stands", slot, errno);
  }
  temps.keep = true;

  try {
    roll_forward(slot, record);
  } catch (const SlotError& e) {
    debug("slot %d: the save is complete, but putting its files in place failed (%s); finished at the next lock",
          slot, e.text.c_str());
  }
}
}  // namespace

bool save_world(const char* path)
{
  try {
    debug("saving world to %s", path);
    MemoryOutputBuffer bytes;
    write_world(bytes);
    check_world_as_loaded(bytes);
    // One file replaced on its own: written beside it, synced, renamed over it.
    TempString<260> final_path(path);
    TempString<288> temp_path(path);
    temp_path += TempString<32>::format(".tmp.%d", int(getpid())).c_str();
    if (final_path.empty() || temp_path.length() >= 260) throw SlotError(world_save_error, "Can't create output file");
    write_temp_file(TempString<260>(temp_path.c_str()), bytes, world_save_error);
    if (!rename_slot_file(temp_path, final_path)) {
      int err = errno;
      unlink_slot_file(temp_path);
      throw SlotError::os(world_save_error, "Can't replace the saved file", err);
    }
    TempString<260> folder(path);
    if (const char* slash = strrchr(path, '/')) folder.assign(path, int(slash - path + 1));
    if (!sync_slot_folder(folder)) debug("can't sync the folder of %s (errno %d)", path, errno);
    return true;
  } catch (const OutputStream::Exception& e) {
    show_error(world_save_error, e.message);
  } catch (const SquirrelError& e) {
    show_error(world_save_error, e.desc);
  } catch (const SlotError& e) {
    show_error(e.header, e.text);
  }
  return false;
}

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

// ------------------------------------------------------------ slot states --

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

namespace
{
// The grid a world load replaces: one copy for every load (main thread only),
// made at the first load.
struct GridCopy
{
  float hmap[HeightmapData::HMAP_CELLS];
  float target[HeightmapData::HMAP_CELLS];
  HeightmapData::Surface surface[HeightmapData::HMAP_CELLS];
  HeightmapData::Water water[HeightmapData::HMAP_CELLS];
  HeightmapData::Water tmpw[HeightmapData::HMAP_CELLS];
};

// The state a world load replaces, kept until the load has succeeded.
struct WorldSnapshot
{
  GridCopy* grid = nullptr;
  HeightmapData::WaterRow *water_ptr = nullptr, *tmpw_ptr = nullptr;
  MemoryOutputBuffer objects;
  bool have_grid = false, have_objects = false;

  void takeGrid()
  {
    using namespace HeightmapData;
    static std::unique_ptr<GridCopy> copy;
    if (!copy) copy.reset(new GridCopy);
    grid = copy.get();
    const size_t fluid = sizeof(Water) * HMAP_CELLS;
    memcpy(grid->hmap, HeightmapData::hmap, sizeof(HeightmapData::hmap));
    memcpy(grid->target, target_hmap, sizeof(target_hmap));
    memcpy(grid->surface, HeightmapData::surface, sizeof(HeightmapData::surface));
    memcpy(grid->water, HeightmapData::water, fluid);
    memcpy(grid->tmpw, HeightmapData::tmpw, fluid);
    water_ptr = HeightmapData::water;
    tmpw_ptr = HeightmapData::tmpw;
    have_grid = true;
  }

  void restoreGrid()
  {
    using namespace HeightmapData;
    if (!have_grid) return;
    const size_t fluid = sizeof(Water) * HMAP_CELLS;
    HeightmapData::water = water_ptr;
    HeightmapData::tmpw = tmpw_ptr;
    memcpy(HeightmapData::hmap, grid->hmap, sizeof(HeightmapData::hmap));
    memcpy(target_hmap, grid->target, sizeof(target_hmap));
    memcpy(HeightmapData::surface, grid->surface, sizeof(HeightmapData::surface));
    memcpy(HeightmapData::water, grid->water, fluid);
    memcpy(HeightmapData::tmpw, grid->tmpw, fluid);
  }

  // The plug-in's objects in its own saved form, to be loaded back if the
  // new ones are refused.
  void takeObjects()
  {
    if (!save_gameobjs || !load_gameobjs) return;
    try {
      if (delete_gameobj) delete_gameobj();
      save_gameobjs(objects);
      have_objects = true;
    } catch (const OutputStream::Exception& e) {
      debug("can't keep the objects for a failed load: %s", e.message);
    } catch (const SquirrelError& e) {
      debug("can't keep the objects for a failed load: %s", e.desc);
    }
  }

  void restoreObjects()
  {
    if (!have_objects) return;
    try {
      if (remove_all_gameobj) remove_all_gameobj();
      MemoryInputStream in(objects.bytes.data, objects.bytes.num);
      load_gameobjs(in);
      local_player = Player_list.num ? Player_list[0] : nullptr;
    } catch (const InputStream::Exception& e) {
      debug("can't restore the objects after a failed load: %s", e.message);
    } catch (const SquirrelError& e) {
      debug("can't restore the objects after a failed load: %s", e.desc);
    }
  }
};

}  // namespace

WorldLoadResult load_world_file(const char* path)
{
  debug("loading world from %s", path);
  FileInputStream in;
  if (!in.open(path, "rb")) {
    // Only a missing file means the world has not been visited yet.
    if (errno == ENOENT) return WORLD_MISSING;
    show_stream_error("Error loading the world:", InputStream::Exception("Can't open input file", -1));
    return WORLD_FAILED;
  }

  WorldSnapshot old;
  try {
    old.takeGrid();
    float values[8];  // the sun's direction and constant, the camera's angles
    read_world_head(in, false, values);
    const float* sun = values;
    float sun_constant = values[4];
    float heading = values[5];
    float pitch = values[6];
    float roll = values[7];

    old.takeObjects();
    if (remove_all_gameobj) remove_all_gameobj();
    memory_watch_restart();
    reset_common_fx();
    if (load_gameobjs) load_gameobjs(in);
    // The objects end the file; more bytes mean a count or a length in the
    // file was damaged.
    char extra;
    if (in.readSome(&extra, 1) > 0) throw InputStream::Exception("unexpected data after the saved objects", in.tell() - 1);
    in.close();

    set_sun_direction(make4f(sun[0], sun[1], sun[2], sun[3]), false);
    set_sky_sun_constant(sun_constant);
    camera_heading = heading;
    camera_pitch = pitch;
    camera_roll = roll;
    if (Player_list.num) local_player = Player_list[0];
    reset_fluid_surfaces();
    reset_update_time();
    forget_unfinished_world();
    return WORLD_LOADED;
  } catch (const InputStream::Exception& e) {
    show_stream_error("Error loading the world:", e);
  } catch (const SquirrelError& e) {
    show_error("Error loading the world:", e.desc);
  }
  old.restoreGrid();
  old.restoreObjects();
  return WORLD_FAILED;
}

bool load_world(const char* path) { return load_world_file(path) == WORLD_LOADED; }

WorldLoadResult load_slot_world(int index)
{
  // A new game's worlds are its own: the slot's old files are not looked at.
  if (index < 0 || cur_game_slot < 0 || fresh_game) return WORLD_MISSING;
  SlotLockTaking lock(cur_game_slot);
  if (lock.busy) {
    show_error("Error loading the world:", slot_in_use_text);
    return WORLD_FAILED;
  }
  lock.adopt();
  try {
    complete_slot(cur_game_slot, false);
  } catch (const SlotError& e) {
    show_error("Error loading the world:", e.text);
    return WORLD_FAILED;
  }
  return load_world_file(saved_game_path(cur_game_slot, world_file_name(index)));
}

bool load_world(int index) { return load_slot_world(index) == WORLD_LOADED; }
