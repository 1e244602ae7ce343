// The hooked file operations of a save.
#include "gameshell/slotFiles.h"

#include "engine/debug.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Each wrapper first asks the fault hook, which can fail the call by returning an errno, and only
// then makes the real system call, retrying it on EINTR. write_synced_file opens the file with
// truncation, writes it in chunks, fsyncs and closes it, and on any failure unlinks the partial
// file while keeping the errno of the first failure.
SlotFileFaultHook slot_file_fault_hook = nullptr;

const char* slot_file_op_name(SlotFileOp op)
{
  switch (op) {
    case SLOT_FILE_OPEN: return "open";
    case SLOT_FILE_WRITE: return "write";
    case SLOT_FILE_SYNC: return "sync";
    case SLOT_FILE_RENAME: return "rename";
    case SLOT_FILE_UNLINK: return "unlink";
  }
  // Reached only by a value outside the enum's named members.
  return "?";
}

namespace
{
// False with errno set when the hook fails the operation.
bool may_run(SlotFileOp op, const char* path)
{
  if (!slot_file_fault_hook) return true;
  int err = slot_file_fault_hook(op, path);
  if (err == 0) return true;
  // The hook's code becomes errno, so callers report it like a real system failure.
  errno = err;
  return false;
}

bool sync_fd(int fd, const char* path)
{
  if (!may_run(SLOT_FILE_SYNC, path)) return false;
  int rc;
  while ((rc = fsync(fd)) != 0 && errno == EINTR) {
  }
  return rc == 0;
}

bool close_keeping_errno(int fd, bool ok)
{
  // close can overwrite errno, so on an earlier failure the saved errno is put back and the first
  // cause is reported.
  int err = errno;
  bool closed = close(fd) == 0;
  if (!ok) errno = err;
  return ok && closed;
}
}  // namespace

bool write_synced_file(const char* path, const void* data, size_t n, SlotFileOp* failed)
{
  if (failed) *failed = SLOT_FILE_OPEN;
  if (!may_run(SLOT_FILE_OPEN, path)) return false;
  int fd;
  while ((fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) < 0 && errno == EINTR) {
  }
  if (fd < 0) return false;
  // From here on a sync or close failure is also reported as SLOT_FILE_WRITE.
  if (failed) *failed = SLOT_FILE_WRITE;
  const char* p = static_cast<const char*>(data);
  bool ok = true;
  while (ok && n > 0) {
    size_t chunk = n < SLOT_FILE_WRITE_CHUNK ? n : size_t(SLOT_FILE_WRITE_CHUNK);
    if (!may_run(SLOT_FILE_WRITE, path)) {
      ok = false;
      break;
    }
    ssize_t w = write(fd, p, chunk);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // A write of zero bytes sets no errno and would loop forever, so it counts as a full disk.
      if (w == 0) errno = ENOSPC;
      ok = false;
      break;
    }
    p += w;
    n -= size_t(w);
  }
  ok = ok && sync_fd(fd, path);
  ok = close_keeping_errno(fd, ok);
  if (!ok) {
    int err = errno;
    // The unlink's errno is only logged; the caller gets the write's errno back.
    if (unlink(path) != 0) debug("can't remove the unfinished file %s (errno %d)", path, errno);
    errno = err;
  }
  return ok;
}

bool rename_slot_file(const char* from, const char* to)
{
  // The hook sees the destination path, not the source.
  if (!may_run(SLOT_FILE_RENAME, to)) return false;
  return rename(from, to) == 0;
}

bool unlink_slot_file(const char* path)
{
  if (!may_run(SLOT_FILE_UNLINK, path)) return false;
  return unlink(path) == 0 || errno == ENOENT;
}

bool sync_slot_folder(const char* folder)
{
  if (!may_run(SLOT_FILE_OPEN, folder)) return false;
  int fd;
  while ((fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0 && errno == EINTR) {
  }
  if (fd < 0) return false;
  // With EINVAL, including one the hook returns for the sync, the folder counts as synced.
  bool ok = sync_fd(fd, folder) || errno == EINVAL;
  return close_keeping_errno(fd, ok);
}
