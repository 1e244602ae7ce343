// The save slot's folder: paths, the commit record, the slot lock, and the
// step that puts a save's files in place.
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
#include "gameshell/slotStore.h"

#include "gameshell/slotFiles.h"
#include "gameshell/universe.h"

#include "engine/debug.h"
#include "engine/paths.h"
#include "engine/visualLog.h"
#include "scripting/hmGenScript.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace slot_store
{
bool fresh_game = false;

SlotError SlotError::os(const char* h, const char* what, int err)
{
  SlotError e(h, "");
  e.text.printf("%s (%s)", what, strerror(err));
  return e;
}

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

static void make_folder(const char* path)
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

namespace
{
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

}  // namespace

RecordState read_record(int slot, CommitRecord& r, int* err)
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

bool exists(const char* path, bool* regular)
{
  struct stat st;
  if (lstat(path, &st) != 0) return false;
  if (regular) *regular = S_ISREG(st.st_mode);
  return true;
}

// Puts a complete record's files in place and removes "commit"; harmless to
// repeat. A failure keeps the record (and every file it names) for the next try.
namespace
{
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

}  // namespace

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

namespace
{
int slot_lock_fd = -1;
TempString<260> slot_lock_path;  // the lock file held
}  // namespace

SlotLockTaking::SlotLockTaking(int slot) : path(saved_game_path(slot, lock_name))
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

SlotLockTaking::~SlotLockTaking()
{
  if (fd >= 0) close(fd);
}

void SlotLockTaking::adopt()
{
  if (fd < 0 && slot_lock_fd >= 0 && strcmp(path, slot_lock_path) == 0) return;
  release_lock_only();
  slot_lock_fd = fd;
  slot_lock_path = fd >= 0 ? path : TempString<260>();
  fd = -1;
}

void SlotLockTaking::release_lock_only()
{
  if (slot_lock_fd >= 0) close(slot_lock_fd);
  slot_lock_fd = -1;
  slot_lock_path = "";
}

// ---- committing a save ----

namespace
{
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
}  // namespace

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
}  // namespace slot_store

void release_slot_lock()
{
  slot_store::SlotLockTaking::release_lock_only();
  slot_store::fresh_game = false;
}
