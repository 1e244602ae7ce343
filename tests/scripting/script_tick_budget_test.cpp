// The calls the game makes every tick or frame run under a budget measured
// against the tick in the processor time they use: one call past its time,
// or such calls taking more than their share of a few seconds, refuse their
// VM, whatever the event budget; a call the system kept waiting is not
// refused for the wait. The natives here spin or sleep on the clock; every
// wait is bounded and generous.
#include "script_test_support.h"

#include "scripting/scriptBudget.h"
#include "support/set_for_scope.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace sqbind;

namespace
{

int64_t now_ns()
{
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The processor time the calling thread has used, in microseconds.
int64_t cpu_us()
{
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Busy for ms milliseconds of the thread's processor time (a slow native, as
// natives count), however long the machine keeps it waiting.
void spin_ms(int ms)
{
  const int64_t end = cpu_us() + int64_t(ms) * 1000;
  while (cpu_us() < end) {
  }
}

void sleep_ms(int ms)
{
  timespec ts{ms / 1000, long(ms % 1000) * 1000000};
  nanosleep(&ts, nullptr);
}

void sleep_us(int us)
{
  timespec ts{us / 1000000, long(us % 1000000) * 1000};
  nanosleep(&ts, nullptr);
}

// A VM the game calls every tick, with spin_ms and sleep_ms; the event
// budget is far beyond anything a test waits for.
struct TickVM : TestVM
{
  int64_t saved_event = script_event_budget_ms, saved_tick = script_tick_budget_ms;
  int saved_share = script_tick_share_percent;
  explicit TickVM(ScriptTickVm which = SCRIPT_TICK_EFFECT)
  {
    script_event_budget_ms = 3600 * 1000;
    script_tick_budget_ms = SCRIPT_TICK_CALL_MS_DEFAULT;
    reset_script_budget_state();
    script_budget_every_tick(vm, which);
    bind_function(vm, spin_ms, "spin_ms");
    bind_function(vm, sleep_ms, "sleep_ms");
    bind_function(vm, sleep_us, "sleep_us");
    bind_function(vm, cpu_us, "cpu_us");
    run("function update(ms) { spin_ms(ms); } function wait(ms) { sleep_ms(ms); }"
        "function nap(us) { sleep_us(us); }"
        "function spin(ms) { while (true) {} }"
        "function wait_then_work(ms) { sleep_ms(ms); local n = 0; for (local i = 0; i < 10000; i++) n++; }"
        "function work(ms) { local end = cpu_us() + ms * 1000; while (cpu_us() < end) {} }");
  }
  ~TickVM()
  {
    script_event_budget_ms = saved_event;
    script_tick_budget_ms = saved_tick;
    script_tick_share_percent = saved_share;
    reset_script_budget_state();
  }

  // "" when fn(ms) succeeds, else the error the game gets: "(quiet)" for a
  // failure the game shows nowhere.
  std::string call(const char* fn, int ms = 0)
  {
    std::string err;
    capture_stdout([&] {
      try {
        SqFunc<void> f;
        f.bindRoot(vm, fn);
        f(ms);
      } catch (const SquirrelError& e) {
        err = SquirrelError::is_quiet(e.desc) ? "(quiet)" : e.desc;
      }
    });
    return err;
  }
};

const char* const k_tick_call_over = "script ran too long (a call made every tick took over";
const char* const k_tick_call_over_cpu = "ms of processor time)";
const char* const k_share_over = "script ran too long (its calls made every tick or frame took";

}  // namespace

// One call past its time ends in the error and refuses the VM at once,
// however long the event budget. A native cannot be cut short: one that
// works longer than the calls' share of the window refuses the VM when it
// returns. The refusal reaches the game once, with the call that ran too
// long or else with the first call refused; every later call of a minute of
// ticks fails quietly. Its files run again, the VM takes calls again, and a
// new refusal is shown again.
TEST(ScriptTickBudget, ACallPastItsTimeRefusesItsVm)
{
  const struct Case
  {
    const char* fn;
    int ms;
    const char* first;    // the call's own error
    const char* refusal;  // the first error that says the VM is refused
  } cases[] = {
      {"spin", 0, k_tick_call_over, k_tick_call_over},
      {"update", SCRIPT_TICK_WINDOW_MS * SCRIPT_TICK_SHARE_PERCENT / 100 + 100, "", k_share_over},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fn);
    TickVM t;
    for (int round = 0; round < 2; round++) {
      std::vector<std::string> shown;
      const std::string err = t.call(c.fn, c.ms);
      EXPECT_EQ(err.rfind(c.first, 0), 0u) << err;
      if (!err.empty()) shown.push_back(err);
      int quiet = 0;
      for (int tick = 0; tick < 60 * 20; tick++) {
        const std::string next = t.call("update", 0);
        if (next == "(quiet)") quiet++;
        else shown.push_back(next);
      }
      ASSERT_EQ(shown.size(), 1u) << shown.back();
      EXPECT_EQ(shown[0].rfind(c.refusal, 0), 0u) << shown[0];
      EXPECT_NE(shown[0].find("takes no more calls"), std::string::npos) << shown[0];
      EXPECT_EQ(quiet, 60 * 20 - (err.empty() ? 1 : 0));
      script_budget_forgive(t.vm);
      EXPECT_EQ(t.call("update", 0), "");
    }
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

// A call made every tick is charged its own work only: not a long start-up
// or other work of the game before it (outside any script, in another VM's
// generation, between quiet points), nor the time the entry around it has
// run when the game makes the call inside another VM's script.
TEST(ScriptTickBudget, ACallIsChargedOnlyItsOwnWork)
{
  const int before_ms = 5 * SCRIPT_TICK_CALL_MS_DEFAULT;
  const struct Case
  {
    const char* name;
    bool quiet_point;  // the game marks one first
    bool in_generation;  // the work before runs in another VM's generation
    bool nested;       // and the call is made inside it
  } cases[] = {
      {"after work outside any script", false, false, false},
      {"after work between quiet points", true, false, false},
      {"after another VM's long generation", false, true, false},
      {"inside another VM's long generation", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TickVM t;
    TestVM world;
    SetForScope<int64_t> generation(script_generation_budget_ms, int64_t(3600) * 1000);
    if (c.quiet_point) script_budget_quiet_point();
    std::string err = "(not called)";
    {
      std::unique_ptr<ScriptEntry> gen;
      if (c.in_generation) gen.reset(new ScriptEntry(world.vm, SCRIPT_BUDGET_GENERATION));
      spin_ms(before_ms);
      EXPECT_FALSE(script_work_should_stop());
      if (c.nested) err = t.call("update", 1);
    }
    if (!c.nested) err = t.call("update", 1);
    EXPECT_EQ(err, "");
    for (int i = 0; i < 20; i++) EXPECT_EQ(t.call("update", 1), "");
  }
}

// Calls shorter than a millisecond count their real time in the window, but
// never more than the processor time the thread used: many short calls that
// mostly wait (on a busy machine, or while the system pages the game in)
// take far more than the share of the window's real time (most of it here)
// and refuse nothing.
TEST(ScriptTickBudget, ShortCallsThatMostlyWaitAreNotRefusedForTheirShare)
{
  TickVM t;
  const int64_t end = now_ns() + int64_t(SCRIPT_TICK_WINDOW_MS + 500) * 1000000;
  int calls = 0;
  while (now_ns() < end) {
    ASSERT_EQ(t.call("nap", 700), "") << "after " << calls << " calls";
    calls++;
  }
  EXPECT_GT(calls, 100);
}

// Real time bounds a call made every tick only at the event budget: one that
// waits past it is refused whatever processor time it used.
TEST(ScriptTickBudget, ACallWaitingPastTheEventBudgetIsRefused)
{
  TickVM t;
  script_event_budget_ms = 300;
  const std::string err = t.call("wait_then_work", 400);
  EXPECT_EQ(err.rfind("script ran too long (a call made every tick took over 0.3 s)", 0), 0u) << err;
}

namespace
{

// While it lives, the calling thread shares one core (the first it may run
// on) with `busy` threads of its own priority that spin, so the system keeps
// the thread waiting for the processor most of the time.
class SharedCore
{
public:
  explicit SharedCore(int busy)
  {
    restore = pthread_getaffinity_np(pthread_self(), sizeof(saved), &saved) == 0;
    cpu_set_t one;
    CPU_ZERO(&one);
    int core = 0;
    while (core < CPU_SETSIZE - 1 && !CPU_ISSET(core, &saved)) core++;
    CPU_SET(core, &one);
    pinned = restore && pthread_setaffinity_np(pthread_self(), sizeof(one), &one) == 0;
    for (int i = 0; i < busy && pinned; i++)
      spinners.emplace_back([this, one] {
        if (pthread_setaffinity_np(pthread_self(), sizeof(one), &one) != 0) pinned = false;
        running++;
        while (!stop.load(std::memory_order_relaxed)) {
        }
      });
    while (running.load() < int(spinners.size())) sched_yield();
  }
  ~SharedCore()
  {
    stop = true;
    for (std::thread& t : spinners) t.join();
    if (restore) pthread_setaffinity_np(pthread_self(), sizeof(saved), &saved);
  }
  std::atomic<bool> pinned{false};

private:
  cpu_set_t saved;
  bool restore = false;
  std::atomic<bool> stop{false};
  std::atomic<int> running{0};
  std::vector<std::thread> spinners;
};

}  // namespace

// Four threads spinning on the test thread's core leave it about a fifth of
// the processor. Calls that each use three quarters of their time of it, one
// after the other for longer than the window, run past their time in real
// time and fill the window's, and go on; a call that spins past its time is
// still refused.
TEST(ScriptTickBudget, ACallKeptWaitingByABusyCoreIsNotRefused)
{
  TickVM honest, runaway;
  SharedCore core(4);
  ASSERT_TRUE(core.pinned) << "the test could not pin its threads to one core";
  const int work_ms = SCRIPT_TICK_CALL_MS_DEFAULT * 3 / 4;
  int64_t longest = 0;
  const int64_t end = now_ns() + int64_t(SCRIPT_TICK_WINDOW_MS + 500) * 1000000;
  while (now_ns() < end) {
    const int64_t start = now_ns();
    ASSERT_EQ(honest.call("work", work_ms), "");
    longest = std::max(longest, now_ns() - start);
  }
  // What the test is about: the calls waited past their time.
  EXPECT_GT(longest, int64_t(SCRIPT_TICK_CALL_MS_DEFAULT) * 1000000) << "no call was kept waiting";

  const std::string err = runaway.call("spin");
  EXPECT_EQ(err.rfind(k_tick_call_over, 0), 0u) << err;
  EXPECT_NE(err.find(k_tick_call_over_cpu), std::string::npos) << err;
}

// Calls within their time that together take more than their share of the
// time refuse the VM that takes most of it within a few seconds; the other
// VM called every tick, and calls that leave the game most of its time, go
// on. (The share is a tenth here, which the calls reach also when a busy
// machine gives the thread less than a core.)
TEST(ScriptTickBudget, CallsTakingTooMuchOfTheTimeRefuseTheVmThatTakesMost)
{
  TickVM slow(SCRIPT_TICK_EFFECT), quick(SCRIPT_TICK_SKY);
  script_tick_share_percent = 10;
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
  script_tick_share_percent = SCRIPT_TICK_SHARE_PERCENT;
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
