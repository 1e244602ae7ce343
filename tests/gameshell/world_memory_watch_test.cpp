// The world step and the memory watch: once the process has grown past the
// scripts' ceiling and margin above the world's start, the plug-in's objects
// are no longer stepped (the menu world's are removed) and the error is on
// screen; the next world steps them again.
#include "gameshell/gameMain.h"
#include "gameshell/gameModes.h"
#include "gameshell/gameobjExports.h"
#include "gameshell/gameobjFuncs.h"

#include "engine/timer.h"
#include "engine/visualLog.h"
#include "scripting/memoryWatch.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const size_t k_mb = size_t(1) << 20;
int64_t watch_now = 1000000;
size_t level = 0;
int steps = 0;
int removals = 0;

int64_t watch_clock() { return watch_now; }
size_t fake_level() { return level; }
void count_world_step(float) { steps++; }
void count_removal() { removals++; }

// One world step a second later, as the off-screen simulation makes it.
void step_a_second_later()
{
  watch_now += get_ref_time_freq();
  simulate_world(0.05f);
}

std::string shown() { return error_message_text.num ? std::string(error_message_text.data) : std::string(); }
}  // namespace

TEST(WorldMemoryWatch, TheObjectsStopOnceTheProcessGrewPastTheLimitUntilTheNextWorld)
{
  set_ref_time_source(watch_clock);
  set_memory_watch_reader(fake_level);
  update_gameobj = count_world_step;
  remove_all_gameobj = count_removal;
  GameMode* const mode = cur_game_mode;
  struct Case
  {
    GameMode* mode;
    const char* shown;
    int removals;
  };
  const Case cases[] = {
      {play_mode, "The world's objects are stopped: the game's memory grew by", 0},
      {main_menu_mode, "The world's objects are removed: the game's memory grew by", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    cur_game_mode = c.mode;
    steps = removals = 0;
    set_error_message(nullptr);
    level = 200 * k_mb;
    memory_watch_restart();

    step_a_second_later();
    level += memory_watch_limit();
    step_a_second_later();
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(shown(), "");

    level += 40 * k_mb;
    step_a_second_later();
    step_a_second_later();
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(removals, c.removals);
    EXPECT_EQ(shown().rfind(c.shown, 0), 0u) << shown();
    const std::string limit = "past the scripts' limit of " + std::to_string(memory_watch_limit() >> 20) + " MB";
    EXPECT_NE(shown().find(limit), std::string::npos) << shown();

    memory_watch_restart();
    step_a_second_later();
    EXPECT_EQ(steps, 3);
  }

  cur_game_mode = mode;
  update_gameobj = nullptr;
  remove_all_gameobj = nullptr;
  set_error_message(nullptr);
  set_memory_watch_reader(nullptr);
  set_ref_time_source(nullptr);
  memory_watch_restart();
}
