// The world step's memory watch: once a script's budget is charged past its
// ceiling and margin (a native that charged without asking first), the
// plug-in's objects are no longer stepped (the menu world's are removed) and
// the error names the charge; they step again once the charge is back under.
// What is not charged to a script (the window, the driver, a long session)
// never stops them.
#include "gameshell/gameMain.h"
#include "gameshell/gameModes.h"
#include "gameshell/gameobjExports.h"
#include "gameshell/gameobjFuncs.h"

#include "engine/visualLog.h"
#include "scripting/scriptHeap.h"
#include "support/set_for_scope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const size_t k_mb = size_t(1) << 20;
int steps = 0;
int removals = 0;

void count_world_step(float) { steps++; }
void count_removal() { removals++; }

std::string shown() { return error_message_text.num ? std::string(error_message_text.data) : std::string(); }
}  // namespace

TEST(WorldMemoryWatch, TheObjectsStopWhileAScriptIsChargedPastItsCeilingAndMargin)
{
  SetForScope<decltype(update_gameobj)> step_hook(update_gameobj, count_world_step);
  SetForScope<decltype(remove_all_gameobj)> removal_hook(remove_all_gameobj, count_removal);
  SetForScope<GameMode*> mode(cur_game_mode);
  struct Case
  {
    GameMode* mode;
    const char* shown;
    int removals;
  };
  const Case cases[] = {
      {play_mode, "The world's objects are stopped: a script's values", 0},
      {main_menu_mode, "The world's objects are removed: a script's values", 1},
  };
  const size_t ceiling = 4 * k_mb;
  // Closed however the cases end.
  struct CappedVm
  {
    HSQUIRRELVM vm = sq_open(1024);
    explicit CappedVm(size_t ceiling) { script_heap_attach(vm, ceiling); }
    ~CappedVm()
    {
      script_heap_detach(vm);
      sq_close(vm);
    }
  };
  {
    CappedVm capped(ceiling);
    HSQUIRRELVM vm = capped.vm;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.shown);
      cur_game_mode = c.mode;
      steps = removals = 0;
      set_error_message(nullptr);

      // Up to the ceiling and margin exactly: the objects go on.
      script_heap_enter(vm);
      const size_t within = ceiling + SCRIPT_NATIVE_MARGIN - script_heap_used(vm) - 64;
      void* big = script_heap_alloc(within, false);
      ASSERT_TRUE(big);
      simulate_world(0.05f);
      EXPECT_EQ(steps, 1);
      EXPECT_EQ(shown(), "");

      // A megabyte past it: stopped, and the error names the charge once.
      void* more = script_heap_alloc(k_mb, false);
      simulate_world(0.05f);
      simulate_world(0.05f);
      EXPECT_EQ(steps, 1);
      EXPECT_EQ(removals, c.removals);
      EXPECT_EQ(shown().rfind(c.shown, 0), 0u) << shown();
      const std::string limit = "past its limit of " + std::to_string((ceiling + SCRIPT_NATIVE_MARGIN) >> 20) + " MB";
      EXPECT_NE(shown().find(limit), std::string::npos) << shown();

      // Given back: the objects step again.
      script_heap_free(more);
      script_heap_free(big);
      simulate_world(0.05f);
      EXPECT_EQ(steps, 2);
    }
  }

  // Memory the scripts were never charged (the window's buffers, a long
  // session) stops nothing, however much it is.
  steps = 0;
  cur_game_mode = play_mode;
  set_error_message(nullptr);
  const size_t taken = 384 * k_mb;
  char* window = (char*)malloc(taken);
  ASSERT_TRUE(window);
  memset(window, 1, taken);
  simulate_world(0.05f);
  free(window);
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(shown(), "");
  set_error_message(nullptr);
}
