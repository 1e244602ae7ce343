// The calls the game makes every tick or frame run under a budget measured
// against the tick: one call past its time, or such calls taking more than
// their share of a few seconds, refuse their VM, whatever the event budget;
// a short call the system kept waiting is not refused. The natives here spin
// or sleep on the clock; every wait is bounded and generous.
#include "script_test_support.h"

#include "scripting/scriptBudget.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

using namespace sqbind;

namespace
{

int64_t now_ns()
{
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Busy for ms milliseconds of wall time (a slow native, as natives count).
void spin_ms(int ms)
{
  const int64_t end = now_ns() + int64_t(ms) * 1000000;
  while (now_ns() < end) {
  }
}

void sleep_ms(int ms)
{
  timespec ts{ms / 1000, long(ms % 1000) * 1000000};
  nanosleep(&ts, nullptr);
}

// A VM the game calls every tick, with spin_ms and sleep_ms; the event
// budget is far beyond anything a test waits for.
struct TickVM : TestVM
{
  int64_t saved_event = script_event_budget_ms, saved_tick = script_tick_budget_ms;
  explicit TickVM(ScriptTickVm which = SCRIPT_TICK_EFFECT)
  {
    script_event_budget_ms = 3600 * 1000;
    script_tick_budget_ms = SCRIPT_TICK_CALL_MS_DEFAULT;
    reset_script_budget_state();
    script_budget_every_tick(vm, which);
    bind_function(vm, spin_ms, "spin_ms");
    bind_function(vm, sleep_ms, "sleep_ms");
    run("function update(ms) { spin_ms(ms); } function wait(ms) { sleep_ms(ms); }"
        "function spin(ms) { while (true) {} }"
        "function wait_then_work(ms) { sleep_ms(ms); local n = 0; for (local i = 0; i < 10000; i++) n++; }");
  }
  ~TickVM()
  {
    script_event_budget_ms = saved_event;
    script_tick_budget_ms = saved_tick;
    reset_script_budget_state();
  }

  // "" when fn(ms) succeeds, else the error the game gets.
  std::string call(const char* fn, int ms = 0)
  {
    std::string err;
    capture_stdout([&] {
      try {
        SqFunc<void> f;
        f.bindRoot(vm, fn);
        f(ms);
      } catch (const SquirrelError& e) {
        err = e.desc;
      }
    });
    return err;
  }
};

const char* const k_tick_call_over = "script ran too long (a call made every tick took over";
const char* const k_share_over = "script ran too long (its calls made every tick or frame took";

}  // namespace

// One call past its time ends in the error and refuses the VM at once,
// however long the event budget. A native cannot be cut short: one that
// works longer than the calls' share of the window refuses the VM when it
// returns. Its files run again, the VM takes calls again.
TEST(ScriptTickBudget, ACallPastItsTimeRefusesItsVm)
{
  const struct Case
  {
    const char* fn;
    int ms;
    const char* first;    // the call's own error
    const char* refusal;  // in the next call's
  } cases[] = {
      {"spin", 0, k_tick_call_over, k_tick_call_over},
      {"update", SCRIPT_TICK_WINDOW_MS * SCRIPT_TICK_SHARE_PERCENT / 100 + 100, "", k_share_over},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fn);
    TickVM t;
    const std::string err = t.call(c.fn, c.ms);
    EXPECT_EQ(err.rfind(c.first, 0), 0u) << err;
    const std::string next = t.call("update", 0);
    EXPECT_EQ(next.rfind(c.refusal, 0), 0u) << next;
    EXPECT_NE(next.find("takes no more calls"), std::string::npos) << next;
    script_budget_forgive(t.vm);
    EXPECT_EQ(t.call("update", 0), "");
  }
}

// A short call whose thread waited past the call's time (here in a native
// that sleeps; on a busy machine, the system's other work) goes on and
// succeeds, also when it works on after the wait: the processor time it
// used is what counts.
TEST(ScriptTickBudget, AShortCallThatWaitedIsNotRefused)
{
  TickVM t;
  for (const char* fn : {"wait", "wait_then_work", "wait", "wait_then_work"})
    EXPECT_EQ(t.call(fn, 3 * SCRIPT_TICK_CALL_MS_DEFAULT), "") << fn;
  EXPECT_EQ(t.call("update", 1), "");
}

// Calls within their time that together take most of the machine's time
// refuse the VM that takes most of it within a few seconds; the other VM
// called every tick, and calls that leave the game most of its time, go on.
TEST(ScriptTickBudget, CallsTakingTooMuchOfTheTimeRefuseTheVmThatTakesMost)
{
  TickVM slow(SCRIPT_TICK_EFFECT), quick(SCRIPT_TICK_SKY);
  std::string err;
  const int64_t give_up = now_ns() + int64_t(30) * 1000000000;
  while (err.empty() && now_ns() < give_up) {
    err = slow.call("update", SCRIPT_TICK_CALL_MS_DEFAULT / 4);
    EXPECT_EQ(quick.call("update", 1), "");
  }
  EXPECT_NE(err.find(k_share_over), std::string::npos) << err;
  EXPECT_NE(err.find("takes no more calls"), std::string::npos) << err;
  EXPECT_EQ(quick.call("update", 1), "");

  // A tenth of the time for longer than the window: never refused.
  TickVM light;
  const int64_t end = now_ns() + int64_t(SCRIPT_TICK_WINDOW_MS + 500) * 1000000;
  while (now_ns() < end) {
    ASSERT_EQ(light.call("update", 2), "");
    sleep_ms(18);
  }
}

// A VM no longer called every tick (closed, its address free for another)
// runs under the event budget again.
TEST(ScriptTickBudget, AClosedVmLeavesTheTickBudget)
{
  TickVM t;
  script_budget_vm_closed(t.vm);
  EXPECT_EQ(t.call("update", 3 * SCRIPT_TICK_CALL_MS_DEFAULT), "");
}
