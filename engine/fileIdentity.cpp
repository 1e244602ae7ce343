/*
 * Builds FileIdentity values from stat data; the path and descriptor forms call stat or fstat and
 * return the missing identity when that fails.
 */
#include "engine/fileIdentity.h"

#include <sys/stat.h>

FileIdentity file_identity(const struct stat& st)
{
  FileIdentity id;
  id.present = true;
  // For example 2 s and 5 ns become 2000000005.
  id.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  id.size = int64_t(st.st_size);
  id.device = uint64_t(st.st_dev);
  id.inode = uint64_t(st.st_ino);
  return id;
}

FileIdentity file_identity(const char* path)
{
  struct stat st;
  if (!path || stat(path, &st) != 0) return FileIdentity();
  return file_identity(st);
}

FileIdentity open_file_identity(int fd)
{
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return FileIdentity();
  return file_identity(st);
}
