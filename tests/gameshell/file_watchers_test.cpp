// Every watcher of files sees a save made within the same second as the
// version it recorded: by the nanoseconds of the file's time or, at the same
// time to the nanosecond, by its size or its inode (an editor that saves by
// renaming a new file over the old). The watchers: the script VMs (the world,
// effect, sky and sound VMs share SqReloadableVM), the world palettes and
// the plug-in's sources; the shaders' are checked on a device (tests/gl).
#include <gtest/gtest.h>

#include "gameshell/gameobjReload.h"
#include "scripting/palettes.h"
#include "scripting/sqVMReload.h"
#include "scripting/sqbind.h"

#include "engine/paths.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "support/test_dir.h"

namespace
{

const time_t k_second = 1600000000;
const long k_saved_ns = 100000000;  // the recorded version's time in that second

// Writes text to path with its time set to k_second and nsec.
void save(const std::string& path, const char* text, long nsec)
{
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs(text, f);
  fclose(f);
  timespec times[2] = {{k_second, nsec}, {k_second, nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct Watcher
{
  const char* name;
  const char* file;  // relative to the program's folder
  std::function<void(const std::string& path)> record;
  std::function<bool()> changed;
};

struct Edit
{
  const char* what;
  const char* text;  // the file's new contents (the recorded ones: "// a\n")
  long nsec;         // the new time's nanoseconds, within the same second
  bool renamed;      // saved as a new file renamed over the old
};

}  // namespace

TEST(FileWatchers, SeeASecondSaveWithinTheSameSecond)
{
  std::string dir = make_test_dir("file_watchers");
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(mkdir((dir + "/gen").c_str(), 0755), 0);
  char saved_app_path[260];
  memcpy(saved_app_path, app_path, sizeof(app_path));
  snprintf(app_path, sizeof(app_path), "%s/", dir.c_str());
  std::unique_ptr<SqReloadableVM> scripts;
  HSQUIRRELVM palettes_vm = open_script_vm(1024);
  ASSERT_NE(palettes_vm, nullptr);

  const Watcher watchers[] = {
      {"script VM", "main.nut",
       [&](const std::string& path) {
         scripts.reset(new SqReloadableVM);
         ASSERT_TRUE(scripts->create(1024));
         ASSERT_TRUE(scripts->include(path.c_str()));
       },
       [&] { return scripts->filesChanged(); }},
      {"world palettes", "gen/palettes.csv", [&](const std::string&) { load_world_palettes(palettes_vm); },
       [] { return world_palettes_changed(); }},
      {"plug-in sources", "main.cpp",
       [](const std::string& path) {
         gameobj_deps.clear();
         scan_dll_deps(path.c_str());
         ASSERT_EQ(gameobj_deps.num, 1);
       },
       [] { return dll_deps_changed(); }},
  };
  const Edit edits[] = {
      {"a second save in the same second", "// b\n", 900000000, false},
      {"the same time, another size", "// bb\n", k_saved_ns, false},
      {"the same time and size, a new file renamed over the old", "// b\n", k_saved_ns, true},
  };
  for (const Watcher& w : watchers) {
    for (const Edit& e : edits) {
      const std::string path = dir + "/" + w.file;
      save(path, "// a\n", k_saved_ns);
      w.record(path);
      EXPECT_FALSE(w.changed()) << w.name << ": nothing was saved yet";
      if (e.renamed) {
        save(path + ".tmp", e.text, e.nsec);
        ASSERT_EQ(rename((path + ".tmp").c_str(), path.c_str()), 0);
      } else {
        save(path, e.text, e.nsec);
      }
      EXPECT_TRUE(w.changed()) << w.name << ": " << e.what;
    }
  }

  scripts.reset();
  close_script_vm(palettes_vm);
  world_palettes_identity = FileIdentity();
  gameobj_deps.clear();
  memcpy(app_path, saved_app_path, sizeof(app_path));
  remove_test_dir(dir);
}
