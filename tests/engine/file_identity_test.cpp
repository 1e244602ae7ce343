// What a file watcher compares: the time to the nanosecond, the size and the
// inode, the same through a path and through an open file; a missing file
// differs from every present one.
#include <gtest/gtest.h>

#include "engine/fileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/test_dir.h"

TEST(FileIdentity, HoldsTheNanosecondsSizeAndInodeOfTheFile)
{
  std::string dir = make_test_dir("file_identity");
  ASSERT_FALSE(dir.empty());
  std::string path = dir + "/a.nut";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("12345", f);
  fclose(f);
  timespec times[2] = {{1600000000, 123456789}, {1600000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  FileIdentity id = file_identity(path.c_str());
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_TRUE(id.present);
  EXPECT_EQ(id.mtime_ns, 1600000000123456789);
  EXPECT_EQ(id.size, 5);
  EXPECT_EQ(id.inode, uint64_t(st.st_ino));
  EXPECT_EQ(id.device, uint64_t(st.st_dev));
  EXPECT_EQ(id, file_identity(st));
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(open_file_identity(fd), id);
  close(fd);

  // One nanosecond later is another identity.
  times[0].tv_nsec = times[1].tv_nsec = 123456790;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_NE(file_identity(path.c_str()), id);

  // A file that cannot be examined: missing, unlike any present file.
  const FileIdentity missing;
  EXPECT_EQ(file_identity((dir + "/gone.nut").c_str()), missing);
  EXPECT_EQ(file_identity(nullptr), missing);
  EXPECT_EQ(open_file_identity(-1), missing);
  EXPECT_FALSE(missing.present);
  EXPECT_NE(id, missing);
  remove_test_dir(dir);
}
