// Failed reloads of the world script and the universe the game keeps in its
// VM: whatever a broken edit did to the universe before it failed, the game
// saves and loads the universe as the last good run left it.
#include "save_slot_fixture.h"

#include "scripting/scriptHeap.h"

#include "support/failed_edits.h"

#include <fcntl.h>
#include <sys/stat.h>

using namespace save_test;

namespace
{

// The file's time is set for every edit: a file rewritten within one tick of
// the file system's clock may keep its time.
void write_script(const std::string& path, const std::string& text, int second)
{
  write_bytes(path, text);
  const time_t t = time(nullptr) - 1000 + second;
  const struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

// Broken edits that first empty, append to and replace the universe's worlds
// (or the universe itself) and what the last good run made, or try to save,
// leave the universe whole, a hundred times over: the slot keeps its bytes,
// and the universe saves to the same bytes and loads back.
TEST_F(SaveSlot, FailedWorldEditsLeaveTheUniverseWholeToSaveAndLoad)
{
  const std::string main = data_dir + "/main.nut";
  // The fixture's script, generating nothing, and globals to break.
  const std::string good =
      std::string(slot_test_script) + "function generate_world(name) {}\n" + kept_by_good_run;
  world_script_vm.files.clear();
  write_script(main, good, 0);
  ASSERT_TRUE(world_script_vm.include(main.c_str()));
  bind_world_entry_points();

  struct Case
  {
    const char* name;
    std::string prefix;
    std::vector<std::string> targets;
  } cases[] = {
      {"the worlds changed in place", "", {"::universe.worlds[0]", "::universe.worlds", "::universe"}},
      {"the universe replaced", "::universe = {worlds = [], enteredWorld = 2};\n", {}},
      // Saving or leaving is refused while the files run: the run is not
      // known to be good yet.
      {"the worlds emptied and saved",
       "::universe.worlds.clear(); try { save_game(); } catch (e) {} try { leave_world(); } catch (e) {}\n", {}},
  };
  int second = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(save_game()) << error_text();
    const std::string saved_uni = read_bytes(slot_path("uni"));
    ASSERT_FALSE(saved_uni.empty());
    const char* const whole = "::universe.len() + \" \" + ::universe.worlds.len() + \" \" + "
                              "::universe.worlds[1].name + \" \" + ::universe.seed + \" \" + ::universe.tag";
    const std::string as_made = script_probe(world_script_vm.vm, whole);
    EXPECT_NE(as_made.find(" 3 Birch 1 first"), std::string::npos) << as_made;
    const size_t before = script_heap_used(world_script_vm.vm);
    for (int i = 0; i < 100; i++) {
      write_script(main, c.prefix + failing_edit(i, c.targets) + good, second++);
      reload_world_script_if_changed();
    }
    EXPECT_NE(error_text().find("broken on purpose 99"), std::string::npos) << error_text();
    EXPECT_EQ(script_probe(world_script_vm.vm, kept_as_made), "true");
    EXPECT_EQ(script_probe(world_script_vm.vm, whole), as_made);
    EXPECT_LE(script_heap_used(world_script_vm.vm), before + 4096);

    EXPECT_TRUE(read_bytes(slot_path("uni")) == saved_uni);
    set_error_message(nullptr);
    ASSERT_TRUE(save_game()) << error_text();
    EXPECT_TRUE(read_bytes(slot_path("uni")) == saved_uni);
    new_game(9, "other");
    ASSERT_TRUE(load_saved_game(0)) << error_text();
    EXPECT_EQ(script_probe(world_script_vm.vm, whole), as_made);
  }
}
