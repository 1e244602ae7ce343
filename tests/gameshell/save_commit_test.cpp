// A save changes a slot's files in one step: killed just before any one of
// its file operations, or failing at any one of them with a full disk, it
// leaves a slot that loads as the old game or as the new one, whole, never a
// mix; and a damaged commit record is refused without losing anything.
#include "save_slot_fixture.h"
#include "slot_fault.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace save_test;

namespace
{
using Files = std::map<std::string, std::string>;

// The slot's files without its lock.
Files slot_files()
{
  Files f = folder_contents(saved_game_path(0, "").c_str());
  f.erase("lock");
  return f;
}

// A saved state of slot 0 and what it holds in memory once loaded.
struct State
{
  Files files;
  std::string tag;
  int castles;
};

class SaveCommit : public SaveSlot
{
protected:
  State old_state, new_state;
  std::vector<std::pair<SlotFileOp, std::string>> ops;  // the new save's file operations

  // The slot as old_state again (the lock stays held).
  void restore_old()
  {
    for (const auto& f : slot_files()) fs::remove(slot_path(f.first.c_str()));
    for (const auto& f : old_state.files) write_bytes(slot_path(f.first.c_str()), f.second);
  }

  enum Scenario
  {
    LATER_SAVE,     // a later save of a game: every file of the slot changes
    NEW_GAME_SAVE,  // the first save of a new game chosen over the slot's old
                    // one: the old game's second world file must go with it
  } scenario = LATER_SAVE;
  std::string new_objects;  // the new world's objects in their saved form

  // The new state in memory. After the first time its objects come back
  // from their saved form, so they keep their serial ids and every save of
  // it writes the same bytes.
  void make_new()
  {
    int seed = scenario == LATER_SAVE ? 2 : 3;
    if (scenario == NEW_GAME_SAVE) {
      ASSERT_TRUE(choose_new_game_slot(0, true)) << error_text();
    }
    new_game(seed, scenario == LATER_SAVE ? "second state of the game" : "third");
    set_entered_world(0);
    if (new_objects.empty()) {
      make_world(seed);
      run(scenario == LATER_SAVE ? "place_castle(90, 91);" : "place_castle(90, 91); place_castle(120, 91);");
    } else {
      make_world_state(seed);
      remove_all_gameobj();
      MemoryInputStream in(new_objects.data(), int(new_objects.size()));
      load_gameobjs(in);
      local_player = Player_list.num ? Player_list[0] : nullptr;
    }
  }

  // The old game on disk; the new state and the operations of its save from
  // one save made here with every operation logged.
  void prepare(Scenario s)
  {
    scenario = s;
    set_entered_world(1);
    make_world(1);
    ASSERT_TRUE(save_game()) << error_text();
    set_entered_world(0);
    ASSERT_TRUE(save_game()) << error_text();
    old_state = {slot_files(), "first", 1};

    make_new();
    FileFault::count();
    ASSERT_TRUE(save_game()) << error_text();
    FileFault::off();
    ops = FileFault::current().log;
    new_state = {slot_files(), s == LATER_SAVE ? "second state of the game" : "third", s == LATER_SAVE ? 2 : 3};
    new_objects = new_state.files["w000"].substr(4 + HeightmapData::WORLD_DATA_SIZE + 32);
    ASSERT_NE(old_state.files, new_state.files);
    restore_old();
  }

  // Slot 0 loads as one of the two states, whole: every file and nothing
  // else, the universe, the world with a player and its castles.
  void expect_old_or_new(const std::string& what, const State* only = nullptr)
  {
    ASSERT_TRUE(load_saved_game(0)) << what << ": " << error_text();
    Files now = slot_files();
    const State* s = now == old_state.files ? &old_state : now == new_state.files ? &new_state : nullptr;
    if (!s) {
      std::string names;
      for (const auto& f : now) names += f.first + " ";
      FAIL() << what << ": the slot mixes the two saves: " << names;
    }
    if (only) {
      EXPECT_EQ(s, only) << what << ": loads as the " << (s == &old_state ? "old" : "new") << " game";
    }
    EXPECT_TRUE(script_true(("universe.tag == \"" + s->tag + "\"").c_str())) << what;
    remove_all_gameobj();
    ASSERT_TRUE(load_world(0)) << what << ": " << error_text();
    EXPECT_EQ(Player_list.num, 1) << what;
    EXPECT_EQ(CastleObject_list.num, s->castles) << what;
  }

  // The number of the operation that puts the commit record in place.
  int record_rename() const
  {
    for (size_t i = 0; i < ops.size(); i++)
      if (ops[i].first == SLOT_FILE_RENAME && ops[i].second == slot_path("commit")) return int(i);
    return -1;
  }

  static std::string op_text(const std::pair<SlotFileOp, std::string>& op)
  {
    return std::string(slot_file_op_name(op.first)) + " " + fs::path(op.second).filename().string();
  }

  // A child process makes the new save and is killed just before operation n.
  void save_killed_at(int n)
  {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (!freopen("/dev/null", "w", stdout)) _exit(4);
      make_new();
      FileFault::at_op(n, 0);
      _exit(save_game() ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "operation " << n << ": status " << status;
  }

  // Killed before each operation of the save in turn: old or new, and old
  // whenever the kill came before the record was in place.
  void kill_at_every_operation()
  {
    int commit = record_rename();
    ASSERT_GT(commit, 0);
    for (int n = 0; n < int(ops.size()); n++) {
      restore_old();
      save_killed_at(n);
      expect_old_or_new("killed before " + op_text(ops[size_t(n)]), n <= commit ? &old_state : nullptr);
      if (HasFailure()) return;
    }
  }

  // A full disk at each operation in turn. Until the record is known to be
  // on disk the save fails with the message and the slot is as it was; after
  // that (renames and removals, which a full disk does not stop) the save
  // stands and is put in place by the next load.
  void full_disk_at_every_operation()
  {
    int commit = record_rename();
    ASSERT_GT(commit, 0);
    int durable = commit + 2;  // the folder opened and synced after the rename
    ASSERT_EQ(ops[size_t(durable)].first, SLOT_FILE_SYNC);
    for (int n = 0; n < int(ops.size()); n++) {
      std::string what = "no space at " + op_text(ops[size_t(n)]);
      restore_old();
      make_new();
      FileFault::at_op(n, ENOSPC);
      bool saved = save_game();
      FileFault::off();
      if (n <= durable) {
        EXPECT_FALSE(saved) << what;
        EXPECT_EQ(error_text().rfind("Error saving the", 0), 0u) << what << ": " << error_text();
        EXPECT_NE(error_text().find("No space left on device"), std::string::npos) << what << ": " << error_text();
        EXPECT_EQ(slot_files(), old_state.files) << what << ": the slot is as it was, with no file left over";
        expect_old_or_new(what, &old_state);
      } else {
        EXPECT_TRUE(saved) << what << ": " << error_text();
        expect_old_or_new(what, &new_state);
      }
      if (HasFailure()) return;
    }
  }

  // Every kind of operation is among those tried.
  void expect_every_kind()
  {
    for (SlotFileOp kind : {SLOT_FILE_OPEN, SLOT_FILE_WRITE, SLOT_FILE_SYNC, SLOT_FILE_RENAME, SLOT_FILE_UNLINK}) {
      bool seen = false;
      for (const auto& op : ops) seen = seen || op.first == kind;
      EXPECT_TRUE(seen) << slot_file_op_name(kind);
    }
    debug("the save makes %d file operations", int(ops.size()));
  }
};

TEST_F(SaveCommit, ALaterSaveKilledBeforeAnyFileOperationLoadsOldOrNew)
{
  prepare(LATER_SAVE);
  expect_every_kind();
  kill_at_every_operation();
}

TEST_F(SaveCommit, ANewGamesFirstSaveKilledBeforeAnyFileOperationLoadsOldOrNew)
{
  prepare(NEW_GAME_SAVE);
  ASSERT_EQ(new_state.files.count("w001"), 0u) << "the old game's other world goes with the first save";
  expect_every_kind();
  kill_at_every_operation();
}

TEST_F(SaveCommit, AFullDiskAtAnyFileOperationFailsTheSaveOrLetsItStand)
{
  prepare(LATER_SAVE);
  full_disk_at_every_operation();
}

TEST_F(SaveCommit, AFullDiskAtAnyFileOperationOfANewGamesFirstSaveKeepsTheOldGame)
{
  prepare(NEW_GAME_SAVE);
  full_disk_at_every_operation();
}

TEST_F(SaveCommit, PuttingACommittedSaveInPlaceSurvivesBeingKilledAtEveryStep)
{
  prepare(LATER_SAVE);
  // The record is in place, no file of it yet.
  int first_put = record_rename() + 3;
  ASSERT_EQ(ops[size_t(first_put)].first, SLOT_FILE_RENAME);
  restore_old();
  save_killed_at(first_put);
  Files committed = folder_contents(slot_dir());

  // The next game's load completes it; killed before each of its operations,
  // the one after still does.
  FileFault::count();
  ASSERT_TRUE(load_saved_game(0)) << error_text();
  FileFault::off();
  int steps = int(FileFault::current().log.size());
  ASSERT_GT(steps, 3);
  for (int n = 0; n < steps; n++) {
    for (const auto& f : slot_files()) fs::remove(slot_path(f.first.c_str()));
    for (const auto& f : committed) write_bytes(slot_path(f.first.c_str()), f.second);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      FileFault::at_op(n, 0);
      load_saved_game(0);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << n;
    expect_old_or_new("completing, killed at step " + std::to_string(n), &new_state);
    if (HasFailure()) return;
  }
}

// ---- damaged commit records ----

std::string le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

std::string name_bytes(const std::string& n) { return std::string(1, char(n.size())) + n; }

// A record as a save writes it, checksum included.
std::string record(const std::vector<std::pair<std::string, std::string>>& puts, const std::vector<std::string>& removals,
                   uint32_t count_extra = 0)
{
  std::string r = le32(SAVE_COMMIT_MAGIC) + le32(SAVE_VERSION) + le32(uint32_t(puts.size()) + count_extra) +
                  le32(uint32_t(removals.size()));
  for (const auto& p : puts) r += name_bytes(p.first) + name_bytes(p.second);
  for (const auto& n : removals) r += name_bytes(n);
  uint32_t h = 2166136261u;
  for (char c : r) h = (h ^ uint8_t(c)) * 16777619u;
  return r + le32(h);
}

TEST_F(SaveCommit, ADamagedCommitRecordIsRefusedAndNothingIsLost)
{
  set_entered_world(0);
  ASSERT_TRUE(save_game()) << error_text();
  Files game = slot_files();
  std::string good = record({{"uni.tmp.7", "uni"}, {"info.tmp.7", "info"}}, {"w001"});
  std::string flipped = good;
  flipped[9] ^= 0x40;

  struct
  {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      // not whole
      {"empty", "", "damaged"},
      {"cut", good.substr(0, good.size() - 1), "damaged"},
      {"a byte appended", good + "x", "damaged"},
      {"a byte changed", flipped, "damaged"},
      {"not a record", "uni.tmp.7 uni\n", "damaged"},
      // whole, checksum right, contents wrong
      {"a count beyond its bytes", record({{"uni.tmp.7", "uni"}}, {}, 0x7FFFFFFF), "damaged"},
      {"a path to remove", record({}, {"../../info"}), "damaged"},
      {"a folder to remove", record({}, {"/tmp/x"}), "damaged"},
      {"the lock to remove", record({}, {"lock"}), "damaged"},
      {"a file of no game to remove", record({}, {"notes.txt"}), "damaged"},
      {"the record put over the lock", record({{"lock.tmp.7", "lock"}}, {}), "damaged"},
      {"a temporary name of another file", record({{"w000.tmp.7", "info"}}, {}), "damaged"},
      {"a file put twice", record({{"uni.tmp.7", "uni"}, {"uni.tmp.8", "uni"}}, {}), "damaged"},
      {"a name with a slash", record({{"sub/uni.tmp.7", "sub/uni"}}, {}), "damaged"},
      {"another version", [&] { std::string r = good; r[4] ^= 1; return r; }(), "damaged"},
      {"an empty name to remove", record({}, {""}), "damaged"},
      {"an empty name put", record({{"", ""}}, {}), "damaged"},
      {"a name of dots put", record({{"...tmp.7", ".."}}, {}), "damaged"},
      // each name well-formed, together a loss
      {"a file put and removed", record({{"uni.tmp.7", "uni"}, {"info.tmp.7", "info"}}, {"uni"}), "damaged"},
      {"a file removed twice", record({{"uni.tmp.7", "uni"}, {"info.tmp.7", "info"}}, {"w001", "w001"}), "damaged"},
      {"a world removed beside no new game", record({{"uni.tmp.7", "uni"}}, {"w000"}), "damaged"},
      {"the game removed", record({}, {"info", "uni", "w000"}), "damaged"},
      // well-formed, but a file it puts is in neither place
      {"a new world that is gone", record({{"w002.tmp.7", "w002"}}, {}), "missing"},
  };
  for (const auto& c : cases) {
    for (const auto& f : slot_files()) fs::remove(slot_path(f.first.c_str()));
    for (const auto& f : game) write_bytes(slot_path(f.first.c_str()), f.second);
    write_bytes(slot_path("commit"), c.bytes);
    write_bytes(slot_path("uni.tmp.7"), "maybe the only copy");
    Files before = slot_files();
    set_error_message(nullptr);

    EXPECT_FALSE(load_saved_game(0)) << c.what;
    EXPECT_EQ(error_text().rfind("Error loading the game:\n", 0), 0u) << c.what << ": " << error_text();
    EXPECT_NE(error_text().find(c.message), std::string::npos) << c.what << ": " << error_text();
    EXPECT_FALSE(save_game()) << c.what;
    EXPECT_EQ(error_text().rfind("Error saving the game:\n", 0), 0u) << c.what << ": " << error_text();
    EXPECT_EQ(load_slot_world(0), WORLD_FAILED) << c.what;
    SlotInfo info = get_slot_info(0);
    EXPECT_EQ(info.state, SLOT_DAMAGED) << c.what;
    EXPECT_NE(info.saved_time, 0) << c.what;
    bool outdated;
    EXPECT_STREQ(get_saved_game_name(0, outdated).c_str(), "") << c.what;
    EXPECT_FALSE(choose_new_game_slot(0, false)) << c.what;
    // Compared without printing: the files run to megabytes.
    EXPECT_TRUE(slot_files() == before) << c.what << ": nothing is removed or replaced";
  }

  // Only a new game chosen over it replaces it, in its first save.
  ASSERT_TRUE(choose_new_game_slot(0, true));
  new_game(4, "fourth");
  ASSERT_TRUE(save_game()) << error_text();
  std::vector<std::string> names;
  for (const auto& f : slot_files()) names.push_back(f.first);
  EXPECT_EQ(names, (std::vector<std::string>{"info", "uni"}));
  ASSERT_TRUE(load_saved_game(0)) << error_text();
  EXPECT_TRUE(script_true("universe.tag == \"fourth\""));
}

// A record the system cannot open or read is no damage: loading, saving, a
// world's load and a new game's first save over it fail with the system's
// reason, the slot lists as the game it holds, and nothing is completed,
// repaired or removed. (Tests may run as root, where no permission stops a
// read: a link to itself fails the open, a folder fails the read.)
TEST_F(SaveCommit, ARecordTheSystemCannotReadFailsWithItsReasonAndChangesNothing)
{
  set_entered_world(0);
  ASSERT_TRUE(save_game()) << error_text();
  write_bytes(slot_path("uni.tmp.7"), "maybe the only copy");
  // The slot's files but the lock and the record, which is no file here.
  auto others = [] {
    Files f;
    for (const auto& e : fs::directory_iterator(saved_game_path(0, "").c_str())) {
      std::string n = e.path().filename().string();
      if (n != "lock" && n != "commit") f[n] = read_bytes(e.path().string());
    }
    return f;
  };
  struct
  {
    const char* what;
    void (*make)(const std::string& path);
    int err;
  } cases[] = {
      {"the open fails", [](const std::string& p) { ASSERT_EQ(symlink("commit", p.c_str()), 0); }, ELOOP},
      {"the read fails", [](const std::string& p) { ASSERT_TRUE(fs::create_directory(p)); }, EISDIR},
  };
  for (const auto& c : cases) {
    fs::remove_all(slot_path("commit"));
    c.make(slot_path("commit"));
    Files before = others();
    std::string reason = std::string("Can't read the record of the slot's last save (") + strerror(c.err) + ")";

    EXPECT_FALSE(load_saved_game(0)) << c.what;
    EXPECT_EQ(error_text(), "Error loading the game:\n" + reason) << c.what;
    EXPECT_FALSE(save_game()) << c.what;
    EXPECT_EQ(error_text(), "Error saving the game:\n" + reason) << c.what;
    EXPECT_EQ(load_slot_world(0), WORLD_FAILED) << c.what;
    EXPECT_EQ(error_text(), "Error loading the world:\n" + reason) << c.what;
    SlotInfo info = get_slot_info(0);
    EXPECT_EQ(info.state, SLOT_GAME) << c.what;
    EXPECT_STREQ(info.name.c_str(), "Game first") << c.what;
    // Not even a new game chosen over it replaces what the record may name.
    ASSERT_TRUE(choose_new_game_slot(0, true)) << c.what;
    new_game(4, "fourth");
    EXPECT_FALSE(save_game()) << c.what;
    EXPECT_EQ(error_text(), "Error saving the game:\n" + reason) << c.what;
    release_slot_lock();

    EXPECT_TRUE(others() == before) << c.what << ": nothing is completed, repaired or removed";
    EXPECT_TRUE(fs::is_symlink(slot_path("commit")) || fs::is_directory(slot_path("commit"))) << c.what;
  }
}

TEST_F(SaveCommit, ASlotSavedBeforeTheRecordExistedLoadsAsBefore)
{
  // A slot as earlier versions left it: the three files and a leftover
  // temporary file of a save that died, no record.
  set_entered_world(0);
  ASSERT_TRUE(save_game()) << error_text();
  write_bytes(slot_path("info.tmp.4242"), "torn");
  Files before = slot_files();
  before.erase("info.tmp.4242");
  release_slot_lock();
  new_game(9, "other");
  ASSERT_TRUE(load_saved_game(0)) << error_text();
  EXPECT_TRUE(script_true("universe.tag == \"first\""));
  EXPECT_TRUE(load_world(0)) << error_text();
  EXPECT_EQ(slot_files(), before);
}
}  // namespace
