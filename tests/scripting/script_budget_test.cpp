// Every entry into a script from the game runs under a time budget: a script
// that never ends (a loop, a generator, recursion through natives, a native
// working on what the script gave it) ends in "script ran too long" with its
// call stack, a script that catches the error still fails, the VM refuses the
// game's calls until its files run again, and a close request stops any of
// them. The budget here is short (0.3 s); nothing waits on a clock.
#include "script_test_support.h"

#include "scripting/scriptBudget.h"
#include "world/genServices.h"

#include <gtest/gtest.h>

#include <string>

using namespace sqbind;

namespace
{

struct ShortBudgets
{
  int64_t saved_gen = script_generation_budget_ms, saved_event = script_event_budget_ms;
  ShortBudgets()
  {
    script_generation_budget_ms = script_event_budget_ms = 300;
    reset_script_budget_state();
  }
  ~ShortBudgets()
  {
    script_generation_budget_ms = saved_gen;
    script_event_budget_ms = saved_event;
    set_script_close_poll(nullptr);
    reset_script_budget_state();
  }
};

// Calls root[name]() as the game calls a script; "" when it succeeds, else
// the error it throws.
std::string call_from_game(TestVM& t, const char* name)
{
  std::string err;
  capture_stdout([&] {
    try {
      SqFunc<void> f;
      f.bindRoot(t.vm, name);
      f();
    } catch (const SquirrelError& e) {
      err = e.desc;
    }
  });
  return err;
}

}  // namespace

TEST(ScriptBudget, EndlessScriptsRunTooLongAndShowWhere)
{
  struct Case
  {
    const char* code;  // defines run()
    const char* where; // a frame of the call stack in the error
  };
  const Case cases[] = {
      {"function spin() { while (true) {} } function run() { spin(); }", "in spin()"},
      {"function gen() { local i = 0; while (true) yield i++; } function run() { foreach (v in gen()) {} }", "in run()"},
      // Recursing through natives, catching each level's failure.
      {"function again(x) { while (true) { try { [0].map(again); } catch (e) {} } } function run() { again(0); }",
       "in again()"},
      // Catching the overrun and returning as if nothing happened.
      {"function run() { try { while (true) {} } catch (e) { ::caught <- e; } }", "in run()"},
      // Natives that run long on the script's input.
      {"function run() { local s = \"a\"; while (s.len() < 300000) s += s; "
       "regexp(\"a*a*a*a*a*a*b\").search(s.slice(0, 300000)); }",
       "in run()"},
      {"function run() { local s = \"ab\"; while (s.len() < 1000000) s += s; local n = 0; "
       "while (true) n += split(s, s).len(); }",
       "in run()"},
      {"function run() { local s = \"x <- 1;\\n\"; while (s.len() < 4000000) s += s; while (true) compilestring(s); }",
       "in run()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ShortBudgets budgets;
    TestVM t;
    ASSERT_TRUE(t.run(c.code));
    std::string err = call_from_game(t, "run");
    EXPECT_EQ(err.rfind("script ran too long", 0), 0u) << err;
    EXPECT_NE(err.find("script_event_time_limit"), std::string::npos) << err;
    EXPECT_NE(err.find(c.where), std::string::npos) << err;
    // The game's next call is refused at once; the script's own code still runs.
    EXPECT_NE(call_from_game(t, "run").find("takes no more calls"), std::string::npos);
    EXPECT_EQ(t.evalInt("1 + 2"), 3);
    // Its files run again: it takes calls again.
    script_budget_forgive(t.vm);
    EXPECT_TRUE(t.run("function run() { ::done <- 1; }"));
    EXPECT_EQ(call_from_game(t, "run"), "");
  }
}

// One call of a string native on a text of megabytes is stopped in the
// middle of its work: escape() of 4 million control characters takes far
// longer than a 50 ms budget.
TEST(ScriptBudget, OneLongEscapeIsStoppedWithinItsCall)
{
  ShortBudgets budgets;
  script_event_budget_ms = 50;
  TestVM t;
  ASSERT_TRUE(t.run("function run() { local s = \"\\x01\"; while (s.len() < (1 << 22)) s += s; escape(s); ::done <- 1; }"));
  std::string err = call_from_game(t, "run");
  EXPECT_EQ(err.rfind("script ran too long", 0), 0u) << err;
  EXPECT_FALSE(t.evalBool("\"done\" in getroottable()"));
}

// A loop whose every round is slow (here an array of 262,144 filled
// elements) is stopped at the first check past its budget: the clock was
// first read only after 64 checks, however long they took.
TEST(ScriptBudget, SlowRoundsAreStoppedSoonAfterTheBudget)
{
  ShortBudgets budgets;
  script_event_budget_ms = 10;
  TestVM t;
  ASSERT_TRUE(t.run("rounds <- 0; function run() { while (true) { local a = array(1 << 18, 0); ::rounds++; } }"));
  std::string err = call_from_game(t, "run");
  EXPECT_EQ(err.rfind("script ran too long", 0), 0u) << err;
  EXPECT_LT(t.evalInt("rounds"), 48);
}

// Calls that end in time are untouched, however many there are.
TEST(ScriptBudget, ScriptsWithinTheBudgetRunAsBefore)
{
  ShortBudgets budgets;
  TestVM t;
  ASSERT_TRUE(t.run("n <- 0; function run() { for (local i = 0; i < 1000; i++) n++; }"));
  for (int i = 0; i < 200; i++) ASSERT_EQ(call_from_game(t, "run"), "");
  EXPECT_EQ(t.evalInt("n"), 200000);
  EXPECT_FALSE(script_work_should_stop());
}

// A callback from a native shares the budget of the call that reached it.
TEST(ScriptBudget, NestedEntriesShareTheOutermostBudget)
{
  ShortBudgets budgets;
  TestVM t;
  ASSERT_TRUE(t.run("function inner() { return 1; } function run() { while (true) call_back(inner); }"));
  bind_function(t.vm, +[](HSQUIRRELVM vm, SqObject fn) {
    SqFunc<int> f;
    f.set(vm, fn);
    return f();
  }, "call_back");
  std::string err = call_from_game(t, "run");
  EXPECT_EQ(err.rfind("script ran too long", 0), 0u) << err;
}

// A close request stops script and world work at once, for good.
TEST(ScriptBudget, ClosingStopsScriptsAndWorldWork)
{
  ShortBudgets budgets;
  script_generation_budget_ms = script_event_budget_ms = 3600 * 1000;
  TestVM t;
  ASSERT_TRUE(t.run("function run() { while (true) {} }"));
  static int polls;
  polls = 0;
  set_script_close_poll(+[] { return ++polls > 3; });
  EXPECT_FALSE(script_work_cut_short());
  std::string err = call_from_game(t, "run");
  EXPECT_EQ(err.rfind("script stopped: the game is closing", 0), 0u) << err;
  EXPECT_TRUE(script_work_cut_short());
  ASSERT_TRUE(gen_work_should_stop);
  EXPECT_TRUE(gen_work_should_stop());
  EXPECT_TRUE(script_work_should_stop());
}

// Script code that a native runs outside any entry (here a _get metamethod of
// a value the native reads, as the plug-in reads a script's results) has the
// event budget between two of the game's quiet points.
TEST(ScriptBudget, ScriptRunOutsideAnyEntryHasABudgetBetweenQuietPoints)
{
  ShortBudgets budgets;
  TestVM t;
  ASSERT_TRUE(t.run("class Slow { function _get(k) { while (true) {} } } slow <- Slow();"));
  SqObject slow = t.eval("slow");
  script_budget_quiet_point();
  std::string err;
  capture_stdout([&] {
    try {
      get_slot(t.vm, slow.o, "anything");
    } catch (const SquirrelError& e) {
      err = e.desc;
    }
  });
  EXPECT_EQ(err.rfind("script ran too long", 0), 0u) << err;
  script_budget_quiet_point();
  EXPECT_EQ(t.evalInt("1 + 1"), 2);
}
