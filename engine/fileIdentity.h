// What the file watchers compare to tell that a file changed: the file's
// modification time to the nanosecond, its size, and which file it is (device
// and inode). A watcher records the identity when it reads a file and later
// compares the file's identity now with the record: any difference counts as
// a change. So a second save within the same second is seen (its time differs
// in the nanoseconds, or, on a file system of coarse times, in size), and so
// is a save that renames a new file over the old one (another inode), even
// with the old file's time. A file that cannot be examined has the missing
// identity, which differs from every present one: a file created or deleted
// counts as changed.
// A plain value type; any thread.
#pragma once

#include <cstdint>

struct stat;

struct FileIdentity
{
  bool present = false;  // the file could be examined; every other field is 0 when not
  int64_t mtime_ns = 0;  // modification time, nanoseconds since 1970
  int64_t size = 0;
  uint64_t device = 0;
  uint64_t inode = 0;

  bool operator==(const FileIdentity& o) const
  {
    return present == o.present && mtime_ns == o.mtime_ns && size == o.size && device == o.device &&
           inode == o.inode;
  }
  bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};

// The identity of the file at a path (links followed); missing for a null
// path or a file that cannot be examined.
FileIdentity file_identity(const char* path);
// The identity of an open file. A reader takes it before reading, so an edit
// made while it reads shows as a change afterwards.
FileIdentity open_file_identity(int fd);
// The identity in what stat() or fstat() gave.
FileIdentity file_identity(const struct stat& st);
