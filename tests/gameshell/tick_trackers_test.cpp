// The performance graph's "game objs" and "world script" rows: one world step
// on a clock that moves only when the plug-in or the world script spends
// time, and what each tracker stores for the tick.
#include "gameshell/gameMain.h"
#include "gameshell/gameobjExports.h"
#include "gameshell/gameobjFuncs.h"

#include "engine/timer.h"
#include "engine/updateStats.h"
#include "scripting/hmGenScript.h"
#include "scripting/sqbindCall.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
int64_t fake_now = 1000000;
int64_t fake_clock() { return fake_now; }

// The world script's natives: time passing inside the script, and an event
// sent back into the script from a native (a nested call).
void spend(SQInteger ticks) { fake_now += ticks; }
void send(const char* event) { world_script_str_event(event); }

const char* const tracker_script = R"(
function process_event(e) {
  if (e == "work") spend(5000);
  if (e == "nested") { spend(1000); send("work"); spend(1000); }
}
)";

// The plug-in's step: time of its own around an event for the world script.
struct PluginStep
{
  int64_t before, after;
  const char* event;  // null: none
} plugin_step;

void plugin_update(float)
{
  fake_now += plugin_step.before;
  if (plugin_step.event) world_script_str_event(plugin_step.event);
  fake_now += plugin_step.after;
}

class TickTrackers : public ::testing::Test
{
protected:
  void SetUp() override
  {
    set_ref_time_source(fake_clock);
    ASSERT_TRUE(world_script_vm.create(1024));
    HSQUIRRELVM vm = world_script_vm.vm;
    sqbind::bind_function(vm, &spend, "spend");
    sqbind::bind_function(vm, &send, "send");
    sqbind::StackRestore restore(vm);
    ASSERT_TRUE(compile_script_buffer(vm, tracker_script, SQInteger(strlen(tracker_script)), "trackers"));
    sq_pushroottable(vm);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue)));
    bind_world_entry_points();
    update_gameobj = plugin_update;
  }
  void TearDown() override
  {
    update_gameobj = nullptr;
    shutdown_world_script();
    set_ref_time_source(nullptr);
  }
};
}  // namespace

TEST_F(TickTrackers, TheWorldStepFillsTheGameObjectsAndWorldScriptRows)
{
  // Microseconds stored for the tick (the clock counts 100 ns): the plug-in's
  // row holds all of its step, the world script it called included; the
  // script's row counts a call nested in another call once.
  struct Case
  {
    const char* name;
    PluginStep step;
    uint32_t gameobj_us, script_us;
  } cases[] = {
      {"the plug-in alone", {3000, 0, nullptr}, 300, 0},
      {"the plug-in sends the world script an event", {2000, 1000, "work"}, 800, 500},
      {"the world script sends itself an event", {0, 0, "nested"}, 700, 700},
  };
  int ring = 0;
  for (const Case& c : cases) {
    plugin_step = c.step;
    reset_all_update_stats();
    simulate_world(0.05f);  // one world step, as a tick makes
    store_all_update_stats(ring);
    EXPECT_EQ(gameobjTiming.samples[ring], c.gameobj_us) << c.name;
    EXPECT_EQ(worldScriptTiming.samples[ring], c.script_us) << c.name;
    ring++;
  }
  // Both rows are in the graph's list.
  EXPECT_GE(update_stats_trackers.find(&gameobjTiming), 0);
  EXPECT_GE(update_stats_trackers.find(&worldScriptTiming), 0);
}
