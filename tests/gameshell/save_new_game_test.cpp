// New games and the slots they take: a slot holding any file is never taken
// without the overwrite, a chosen slot's old game is neither loaded nor
// removed before the new game's first save, the slot states the slot screen
// shows, and the lock that keeps two running games out of one slot.
#include "save_slot_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace save_test;

namespace
{
const int slots = 5;

std::string dir_of(int slot) { return saved_game_path(slot, "").c_str(); }
std::string path_in(int slot, const char* file) { return saved_game_path(slot, file).c_str(); }

std::vector<std::string> names_in(int slot)
{
  std::vector<std::string> names;
  for (const auto& f : folder_contents(dir_of(slot))) names.push_back(f.first);
  return names;
}

class NewGame : public SaveSlot
{
protected:
  // A game saved in `slot` inside world 0 after a visit to world 1.
  static void save_game_in(int slot, int seed)
  {
    new_game(seed, ("slot" + std::to_string(slot)).c_str());
    cur_game_slot = slot;
    make_world(seed);
    set_entered_world(1);
    ASSERT_TRUE(save_game()) << error_text();
    set_entered_world(0);
    ASSERT_TRUE(save_game()) << error_text();
  }

  // A new game in memory for the slot chosen: as the menu's New game makes it.
  static void new_universe(int seed, const char* tag)
  {
    int slot = cur_game_slot;
    new_game(seed, tag);
    cur_game_slot = slot;
    remove_all_gameobj();
    run("generated.clear();");
  }
};

TEST_F(NewGame, ASixthNewGameTouchesNoSavedSlotUntilOneIsChosenAndReplacesItWhole)
{
  std::map<int, std::map<std::string, std::string>> before;
  for (int i = 0; i < slots; i++) save_game_in(i, i + 1);
  for (int i = 0; i < slots; i++) before[i] = folder_contents(dir_of(i));

  // Every slot holds a game: none is taken without the question.
  for (int i = 0; i < slots; i++) {
    EXPECT_EQ(get_slot_info(i).state, SLOT_GAME) << i;
    cur_game_slot = 9;
    EXPECT_FALSE(choose_new_game_slot(i, false)) << i;
    EXPECT_EQ(error_text(), "") << i;
    EXPECT_EQ(cur_game_slot, 9) << i;
  }

  // Slot 3 chosen to overwrite: nothing changes on disk until the new game's
  // first save, and the old game's world is not loaded: it is generated.
  ASSERT_TRUE(choose_new_game_slot(2, true)) << error_text();
  EXPECT_EQ(cur_game_slot, 2);
  new_universe(42, "new");
  choose_world(0);
  EXPECT_EQ(cur_game_mode, play_mode);
  EXPECT_TRUE(script_true("generated.len() == 1")) << "the old game's world file was loaded";
  for (int i = 0; i < slots; i++) {
    if (i != 2) {
      EXPECT_EQ(folder_contents(dir_of(i)), before[i]) << "slot " << i;
    }
  }

  // The first save (made on entering the world) replaced slot 3 whole.
  EXPECT_EQ(names_in(2), (std::vector<std::string>{"info", "lock", "uni", "w000"}));
  EXPECT_NE(read_bytes(path_in(2, "w000")), before[2]["w000"]);
  SlotInfo info = get_slot_info(2);
  EXPECT_EQ(info.state, SLOT_GAME);
  EXPECT_STREQ(info.name.c_str(), "Game new");
  ASSERT_TRUE(load_saved_game(2)) << error_text();
  EXPECT_TRUE(script_true("universe.tag == \"new\""));
  // Later saves of the new game are ordinary ones.
  set_entered_world(1);
  ASSERT_TRUE(save_game()) << error_text();
  EXPECT_EQ(names_in(2), (std::vector<std::string>{"info", "lock", "uni", "w000", "w001"}));
}

TEST_F(NewGame, ANewGameLeftBeforeItsFirstSaveLeavesTheSlotAsItWas)
{
  save_game_in(0, 1);
  auto before = folder_contents(slot_dir());
  ASSERT_TRUE(choose_new_game_slot(0, true));
  new_universe(5, "abandoned");
  // Its worlds are its own, whatever files the slot holds.
  EXPECT_EQ(load_slot_world(0), WORLD_MISSING);
  EXPECT_FALSE(load_world(1));
  release_slot_lock();
  EXPECT_EQ(folder_contents(slot_dir()), before);
  ASSERT_TRUE(load_saved_game(0)) << error_text();
  EXPECT_TRUE(load_world(0)) << error_text();
}

TEST_F(NewGame, AnOrphanedWorldMakesTheSlotDamagedAndIsNeverLoadedIntoANewGame)
{
  // A first save cut short by an earlier version: the world file and "uni",
  // no "info". Its world has three castles.
  set_entered_world(0);
  run("place_castle(60, 60); place_castle(70, 70);");
  ASSERT_TRUE(save_game()) << error_text();
  fs::remove(slot_path("info"));
  fs::remove(slot_path("lock"));
  auto before = folder_contents(slot_dir());
  release_slot_lock();
  cur_game_slot = -1;

  SlotInfo info = get_slot_info(0);
  EXPECT_EQ(info.state, SLOT_DAMAGED);
  EXPECT_STREQ(info.name.c_str(), "");
  int64_t newest = 0;
  for (const char* f : {"uni", "w000"}) {
    struct stat st;
    ASSERT_EQ(stat(slot_path(f).c_str(), &st), 0);
    newest = std::max(newest, int64_t(st.st_mtime));
  }
  EXPECT_EQ(info.saved_time, newest);
  EXPECT_FALSE(choose_new_game_slot(0, false));
  EXPECT_EQ(cur_game_slot, -1);
  EXPECT_FALSE(load_saved_game(0));
  before["lock"] = "";
  EXPECT_EQ(folder_contents(slot_dir()), before);

  // Overwritten on purpose: the new game generates its world.
  ASSERT_TRUE(choose_new_game_slot(0, true));
  new_universe(7, "over the orphan");
  choose_world(0);
  EXPECT_TRUE(script_true("generated.len() == 1"));
  EXPECT_EQ(CastleObject_list.num, 1);
  EXPECT_EQ(get_slot_info(0).state, SLOT_GAME);
}

TEST_F(NewGame, TheSlotStatesShownReadTheFolderWithoutChangingIt)
{
  set_entered_world(0);
  ASSERT_TRUE(save_game()) << error_text();
  const auto game = folder_contents(slot_dir());
  std::string other_version = game.at("info"), other_magic = game.at("info");
  other_version[4] ^= 1;
  other_magic[0] ^= 1;
  // A first save whose record is in place and whose files are not: the game
  // it names is the slot's.
  const std::string commit = std::string("\x02\x04\x11\x13\x00\x23\x07\x14\x01\x00\x00\x00\x00\x00\x00\x00", 16) +
                             "\x0binfo.tmp.77" + "\x04info";
  uint32_t h = 2166136261u;
  for (char c : commit) h = (h ^ uint8_t(c)) * 16777619u;
  const std::string record = commit + std::string(reinterpret_cast<const char*>(&h), 4);

  struct
  {
    const char* what;
    std::map<std::string, std::string> files;  // {"-", ""}: no folder at all
    SlotState state;
    const char* name;
    bool outdated;
  } cases[] = {
      // empty
      {"no folder", {{"-", ""}}, SLOT_EMPTY, "", false},
      {"an empty folder", {}, SLOT_EMPTY, "", false},
      {"only the lock", {{"lock", ""}}, SLOT_EMPTY, "", false},
      {"a save that died before its record", {{"lock", ""}, {"uni.tmp.12", "x"}, {"commit.tmp.12", "y"}}, SLOT_EMPTY, "", false},
      // games
      {"a saved game", game, SLOT_GAME, "Game first", false},
      {"another save version", {{"info", other_version}, {"uni", game.at("uni")}}, SLOT_GAME, "Game first", true},
      {"a first save not yet in place", {{"commit", record}, {"info.tmp.77", game.at("info")}}, SLOT_GAME, "Game first", false},
      // damaged
      {"an orphaned world", {{"w000", game.at("w000")}}, SLOT_DAMAGED, "", false},
      {"a first save cut short", {{"uni", game.at("uni")}, {"w000", game.at("w000")}}, SLOT_DAMAGED, "", false},
      {"a damaged info", {{"info", game.at("info").substr(0, 12)}, {"uni", game.at("uni")}}, SLOT_DAMAGED, "", false},
      {"another kind of info", {{"info", other_magic}}, SLOT_DAMAGED, "", true},
      {"a damaged record", {{"commit", record.substr(1)}, {"info", game.at("info")}}, SLOT_DAMAGED, "", false},
      {"a file of no game", {{"notes.txt", "mine"}}, SLOT_DAMAGED, "", false},
  };
  release_slot_lock();
  for (const auto& c : cases) {
    fs::remove_all(slot_dir());
    if (!c.files.count("-")) {
      fs::create_directories(slot_dir());
      for (const auto& f : c.files) write_bytes(slot_path(f.first.c_str()), f.second);
    }
    auto before = folder_contents(slot_dir());
    SlotInfo info = get_slot_info(0);
    EXPECT_EQ(info.state, c.state) << c.what;
    EXPECT_STREQ(info.name.c_str(), c.name) << c.what;
    EXPECT_EQ(info.outdated, c.outdated) << c.what;
    EXPECT_EQ(info.saved_time != 0, c.state != SLOT_EMPTY) << c.what;
    EXPECT_EQ(folder_contents(slot_dir()), before) << c.what;
    EXPECT_EQ(fs::exists(slot_dir()), !c.files.count("-")) << c.what;
  }
}

TEST_F(NewGame, ASlotInUseByAnotherGameIsRefusedWhereverItWouldBeTouched)
{
  set_entered_world(0);
  ASSERT_TRUE(save_game()) << error_text();
  auto before = folder_contents(slot_dir());
  release_slot_lock();
  int other = open(slot_path("lock").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);

  const std::string in_use = "The slot is in use by another running game";
  struct
  {
    const char* what;
    bool (*act)();
    const char* header;
  } cases[] = {
      {"New game", [] { return choose_new_game_slot(0, false); }, ""},
      {"New game over it", [] { return choose_new_game_slot(0, true); }, ""},
      {"Load game", [] { return load_saved_game(0); }, "Error loading the game:\n"},
      {"a save", [] { return save_game(); }, "Error saving the game:\n"},
      {"a world's file", [] { return load_slot_world(0) != WORLD_FAILED; }, "Error loading the world:\n"},
  };
  for (const auto& c : cases) {
    cur_game_slot = 0;
    set_error_message(nullptr);
    EXPECT_FALSE(c.act()) << c.what;
    EXPECT_EQ(error_text(), c.header + in_use) << c.what;
    EXPECT_EQ(folder_contents(slot_dir()), before) << c.what;
  }
  // The slot state is read without the lock.
  EXPECT_EQ(get_slot_info(0).state, SLOT_GAME);
  close(other);
  EXPECT_TRUE(choose_new_game_slot(0, true));
}

TEST_F(NewGame, TwoGamesChoosingNewGameAtOnceGetTwoSlots)
{
  save_game_in(0, 1);  // slot 1 holds a game, the others are empty
  release_slot_lock();
  cur_game_slot = -1;

  int go[2], results[2], hold[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(results), 0);
  ASSERT_EQ(pipe(hold), 0);
  pid_t pids[2];
  for (int c = 0; c < 2; c++) {
    pids[c] = fork();
    ASSERT_GE(pids[c], 0);
    if (pids[c] == 0) {
      if (!freopen("/dev/null", "w", stdout)) _exit(4);
      close(go[1]);
      close(results[0]);
      close(hold[1]);
      char x;
      if (read(go[0], &x, 1) != 0) _exit(5);  // both start when the parent closes it
      // The menu's New game: the first slot that takes it.
      int chosen = -1;
      for (int i = 0; i < slots && chosen < 0; i++)
        if (choose_new_game_slot(i, false)) chosen = i;
      int saved = 0;
      if (chosen >= 0) {
        new_universe(10 + c, c ? "child b" : "child a");
        saved = save_game() ? 1 : 0;
      }
      int report[3] = {c, chosen, saved};
      if (write(results[1], report, sizeof(report)) != sizeof(report)) _exit(6);
      // Both keep their slots until the parent has seen both.
      if (read(hold[0], &x, 1) != 0) _exit(7);
      _exit(0);
    }
  }
  close(go[0]);
  close(results[1]);
  close(hold[0]);
  close(go[1]);
  int chosen[2] = {-1, -1}, saved[2] = {0, 0};
  for (int k = 0; k < 2; k++) {
    int report[3];
    ASSERT_EQ(read(results[0], report, sizeof(report)), ssize_t(sizeof(report)));
    chosen[report[0]] = report[1];
    saved[report[0]] = report[2];
  }
  close(hold[1]);
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  close(results[0]);

  for (int c = 0; c < 2; c++) {
    ASSERT_GE(chosen[c], 1) << "child " << c << " took no slot, or the saved one";
    EXPECT_EQ(saved[c], 1) << c;
  }
  EXPECT_NE(chosen[0], chosen[1]);
  EXPECT_STREQ(get_slot_info(chosen[0]).name.c_str(), "Game child a");
  EXPECT_STREQ(get_slot_info(chosen[1]).name.c_str(), "Game child b");
  EXPECT_STREQ(get_slot_info(0).name.c_str(), "Game slot0");
}
}  // namespace
