#include "scripting/scriptDumps.h"

#include "scripting/sqbind.h"

#include "engine/paths.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int dumps_generation_files = 64;
int64_t dumps_generation_bytes = int64_t(64) << 20;
int dumps_folder_files = 1000;
int64_t dumps_folder_bytes = int64_t(256) << 20;

namespace
{

const char* const k_files_key = "quillmere.dumps.files";
const char* const k_generation_key = "quillmere.dumps.generation";
// The generation under way; a VM's counts belong to the one it holds.
SQInteger generation = 1;
const char* const k_bytes_key = "quillmere.dumps.bytes";

SQInteger registry_int(HSQUIRRELVM vm, const char* key)
{
  SQInteger top = sq_gettop(vm);
  SQInteger value = 0;
  sq_pushregistrytable(vm);
  sq_pushstring(vm, key, -1);
  if (SQ_SUCCEEDED(sq_rawget(vm, -2))) sq_getinteger(vm, -1, &value);
  sq_settop(vm, top);
  return value;
}

void set_registry_int(HSQUIRRELVM vm, const char* key, SQInteger value)
{
  SQInteger top = sq_gettop(vm);
  sq_pushregistrytable(vm);
  sq_pushstring(vm, key, -1);
  sq_pushinteger(vm, value);
  sq_newslot(vm, -3, SQFalse);
  sq_settop(vm, top);
}

bool is_plain_file_name(const char* name)
{
  if (!name[0] || name[0] == '.') return false;
  for (const char* c = name; *c; c++)
    if (!isalnum((unsigned char)*c) && *c != '.' && *c != '_' && *c != '-') return false;
  return true;
}

[[noreturn]] void fail(const char* what, const std::string& text) { throw sqbind::SquirrelError((what + (": " + text)).c_str()); }

// Closes a descriptor when it goes out of scope.
struct Fd
{
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd()
  {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// The dumps folder, made when missing; -1 (errno set) when it cannot be
// opened or is a link. The data folder above it may be a link (the user's
// choice of where data lives); the dumps folder itself may not.
int open_dumps_folder(const std::string& base)
{
  std::string parent = base + SCRIPT_DUMPS_FOLDER;
  parent.resize(parent.rfind('/'));
  mkdir(parent.c_str(), 0755);  // an existing folder is fine; other failures show when opening
  Fd up(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (up.fd < 0) return -1;
  const char* leaf = strrchr(SCRIPT_DUMPS_FOLDER, '/') + 1;
  mkdirat(up.fd, leaf, 0755);
  return openat(up.fd, leaf, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

struct FolderUse
{
  int64_t files = 0, bytes = 0;
};

// Entries of the folder and the bytes of its regular files, leaving out
// `skip` (the temporary file); false when it cannot be read.
bool folder_use(int dir, const char* skip, FolderUse& use)
{
  int fd = dup(dir);
  if (fd < 0) return false;
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return false;
  }
  while (dirent* e = readdir(d)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..") || !strcmp(e->d_name, skip)) continue;
    use.files++;
    struct stat st;
    if (fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) use.bytes += st.st_size;
  }
  closedir(d);
  return true;
}

bool write_all(int fd, const char* p, size_t n)
{
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

}  // namespace

void begin_dumps_generation() { generation++; }

void write_script_dump(HSQUIRRELVM vm, const char* what, const char* name, const void* data, size_t size)
{
  if (!is_plain_file_name(name))
    fail(what, "the name must be a plain file name (letters, digits, '.', '_' and '-', not starting with '.'); "
               "the file goes to the dumps folder");
  std::string base = get_appdata_path().c_str();
  std::string path = base + SCRIPT_DUMPS_FOLDER "/" + name;
  if (path.size() >= 260 || !full_path_fits(path.c_str())) fail(what, "path too long");

  // Counts of an earlier generation (or none yet) start again from zero.
  if (registry_int(vm, k_generation_key) != generation) {
    set_registry_int(vm, k_generation_key, generation);
    set_registry_int(vm, k_files_key, 0);
    set_registry_int(vm, k_bytes_key, 0);
  }
  SQInteger files = registry_int(vm, k_files_key), bytes = registry_int(vm, k_bytes_key);
  if (files >= dumps_generation_files || int64_t(size) > dumps_generation_bytes - int64_t(bytes))
    fail(what, "this generation has written all the dumps it may (" + std::to_string(dumps_generation_files) +
                   " files, " + std::to_string(dumps_generation_bytes >> 20) +
                   " MiB); more are written after the next generation starts");

  Fd dir(open_dumps_folder(base));
  if (dir.fd < 0)
    fail(what, std::string("cannot open the dumps folder (it must be a folder, not a link): ") + strerror(errno));

  // What stands at the name now: nothing, or a regular file to replace.
  struct stat old;
  bool replacing = false;
  if (fstatat(dir.fd, name, &old, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(old.st_mode))
      fail(what, std::string("\"") + name + "\" in the dumps folder is not a regular file; it is left as it is");
    replacing = true;
  } else if (errno != ENOENT) {
    fail(what, std::string("cannot examine \"") + name + "\" in the dumps folder: " + strerror(errno));
  }

  // A hidden name no plain name can take, one per process.
  std::string tmp = ".write-" + std::to_string(getpid()) + ".tmp";
  FolderUse use;
  if (!folder_use(dir.fd, tmp.c_str(), use)) fail(what, std::string("cannot read the dumps folder: ") + strerror(errno));
  int64_t files_after = use.files + (replacing ? 0 : 1);
  int64_t bytes_after = use.bytes - (replacing ? int64_t(old.st_size) : 0) + int64_t(size);
  if (files_after > dumps_folder_files || bytes_after > dumps_folder_bytes)
    fail(what, "the dumps folder is full (" + std::to_string(dumps_folder_files) + " files, " +
                   std::to_string(dumps_folder_bytes >> 20) + " MiB at most); delete old dumps to write more");

  unlinkat(dir.fd, tmp.c_str(), 0);  // left by an earlier failure; removes a link, never its target
  int fd = openat(dir.fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) fail(what, std::string("cannot write in the dumps folder: ") + strerror(errno));
  bool ok = write_all(fd, (const char*)data, size);
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && renameat(dir.fd, tmp.c_str(), dir.fd, name) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlinkat(dir.fd, tmp.c_str(), 0);
    fail(what, std::string("cannot write \"") + name + "\" in the dumps folder: " + strerror(err));
  }
  set_registry_int(vm, k_files_key, files + 1);
  set_registry_int(vm, k_bytes_key, bytes + SQInteger(size));
}
