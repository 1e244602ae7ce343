// Closing the game (the window closed, Alt+F4, SIGTERM) saves the game in
// play when no menu did so for the quit, never on the fatal path, and never
// holds the close up past its limit. A fatal error inside a script call
// closes the game around the running script and ends the process.
#include "save_slot_fixture.h"

#include "gameshell/gameMain.h"
#include "gameshell/slotFiles.h"

#include "engine/app.h"
#include "engine/debug.h"
#include "scripting/scriptBudget.h"

#include <thread>
#include <unistd.h>

namespace
{
using namespace save_test;

class CloseSave : public SaveSlot
{
protected:
  void TearDown() override
  {
    app_quit_requested = false;
    quit_settled = false;
    close_save_limit_seconds = 10;
    slot_file_fault_hook = nullptr;
    SaveSlot::TearDown();
  }
};

TEST_F(CloseSave, AQuitThatNoMenuSettledSavesTheGameInPlay)
{
  struct Case
  {
    const char* what;
    bool quit_asked;  // false: a fatal error closes the game
    bool settled;     // Quit in a menu saved already, or left unsaved
    bool in_play;
    bool saves;
  } cases[] = {
      {"window closed while playing", true, false, true, true},
      {"fatal error while playing", false, false, true, false},
      {"Quit from the game menu", true, true, true, false},
      {"window closed in the main menu", true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove_all(slot_dir(), ec);
    new_game(1, "first");
    if (!c.in_play) release_universe_data();
    app_quit_requested = c.quit_asked;
    quit_settled = c.settled;
    save_at_close();
    EXPECT_EQ(fs::exists(slot_path("info")), c.saves);
    if (c.saves) {
      ASSERT_TRUE(load_saved_game(0)) << error_text();
      EXPECT_TRUE(SaveSlot::script_true("universe.tag == \"first\""));
    }
  }
}

TEST_F(CloseSave, AFailedSaveAtCloseIsLoggedAndTheCloseGoesOn)
{
  new_game(1, "first");
  run("universe.rawdelete(\"enteredWorld\");");  // no save accepts it
  app_quit_requested = true;
  testing::internal::CaptureStdout();
  save_at_close();
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("could not save the game before closing: Error saving the game: "), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(slot_path("info")));
}

// A disk that stops answering in the middle of the save: the process ends at
// the limit, saying so, instead of hanging.
int hang_on_rename(SlotFileOp op, const char*)
{
  if (op == SLOT_FILE_RENAME) std::this_thread::sleep_for(std::chrono::hours(1));
  return 0;
}

TEST_F(CloseSave, ASaveAtCloseThatHangsEndsTheProcessAtTheLimit)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  new_game(1, "first");
  app_quit_requested = true;
  close_save_limit_seconds = 1;
  slot_file_fault_hook = hang_on_rename;
  EXPECT_EXIT(save_at_close(), testing::ExitedWithCode(1), "the save at close did not end within 1 s");
}

void native_with_a_broken_set_up() { fatal("a native found its set-up broken"); }

// The world VM is running the script that called the native when the fatal
// path closes every system: it is left alone (closing it under its script
// hung the game), the rest closes, and the process exits with code 100.
TEST_F(CloseSave, AFatalErrorInsideAScriptCallClosesAroundTheScriptAndExits)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  sqbind::bind_function(world_script_vm.vm, &native_with_a_broken_set_up, "native_with_a_broken_set_up");
  run("function deep(n) { local held = {list = [n]}; return n ? deep(n - 1) : native_with_a_broken_set_up(); }");
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);  // the log too, for the pattern
        set_fatal_close_hook(close_all_systems);
        ScriptEntry entry(world_script_vm.vm);
        run("deep(20);");
      },
      testing::ExitedWithCode(100),
      "a native found its set-up broken(.|\n)*closing inside a script call(.|\n)*closed all systems");
}
}  // namespace
