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

// ---- entries into another VM ----

namespace
{

// A "world" VM whose native call_sky(name) calls root[name]() of a "sky" VM
// as the world script's set_sun_dir calls the sky script. The sky script
// counts its calls to spin(), which never ends, and has ok(), which does.
struct WorldAndSky
{
  TestVM world, sky;
  static HSQUIRRELVM sky_vm;

  explicit WorldAndSky(const char* world_code)
  {
    sky_vm = sky.vm;
    EXPECT_TRUE(sky.run("calls <- 0; function spin() { calls++; while (true) {} } function ok() {}"));
    bind_function(world.vm, +[](const char* name) {
      SqFunc<void> f;
      f.bindRoot(sky_vm, name);
      f();
    }, "call_sky");
    EXPECT_TRUE(world.run(world_code));
    EXPECT_TRUE(world.run("function ok() {}"));
  }
};
HSQUIRRELVM WorldAndSky::sky_vm;

}  // namespace

// A VM that ran too long refuses a call from another VM's script at once: its
// code does not run, and the calling script goes on with the refusal as a
// native's error.
TEST(ScriptBudget, ARefusedVmIsRefusedWhenAnotherScriptCallsIt)
{
  ShortBudgets budgets;
  WorldAndSky t("function run() { try { call_sky(\"spin\"); } catch (e) { ::caught <- e; } }");
  ASSERT_EQ(call_from_game(t.sky, "spin").rfind("script ran too long", 0), 0u);
  EXPECT_EQ(call_from_game(t.world, "run"), "");
  EXPECT_TRUE(t.world.evalBool("caught.find(\"takes no more calls\") != null"));
  EXPECT_EQ(t.sky.evalInt("calls"), 1);
}

// A call into another VM nested in a generation runs under that VM's event
// budget, counted from its own start: past it, that VM is refused and the
// outer script gets the error from its native, which it may catch or let
// through; either way its own generation budget is untouched.
TEST(ScriptBudget, ANestedEntryIntoAnotherVmStopsAtItsOwnLimit)
{
  const struct Case
  {
    const char* run;
    bool fails;  // the world script lets the error through
  } cases[] = {
      {"function run() { ::errors <- []; for (local i = 0; i < 3; i++) try { call_sky(\"spin\"); } catch (e) "
       "errors.push(e); }",
       false},
      {"function run() { ::errors <- []; call_sky(\"spin\"); }", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    ShortBudgets budgets;
    script_generation_budget_ms = 3600 * 1000;
    WorldAndSky t(c.run);
    {
      ScriptEntry generation(t.world.vm, SCRIPT_BUDGET_GENERATION);
      std::string err = call_from_game(t.world, "run");
      EXPECT_FALSE(generation.stopped());
      if (c.fails) {
        EXPECT_EQ(err.rfind("script ran too long (over 0.3 s; \"script_event_time_limit\"", 0), 0u) << err;
        EXPECT_NE(err.find("in spin()"), std::string::npos) << err;
      } else {
        EXPECT_EQ(err, "");
        EXPECT_EQ(t.world.evalInt("errors.len()"), 3);
        EXPECT_TRUE(t.world.evalBool("errors[0].find(\"script ran too long\") == 0"));
        EXPECT_TRUE(t.world.evalBool("errors[1].find(\"takes no more calls\") != null"));
        EXPECT_TRUE(t.world.evalBool("errors[2].find(\"takes no more calls\") != null"));
      }
      EXPECT_EQ(t.sky.evalInt("calls"), 1);
      EXPECT_EQ(call_from_game(t.world, "ok"), "");
    }
    EXPECT_NE(call_from_game(t.sky, "ok").find("takes no more calls"), std::string::npos);
    EXPECT_EQ(call_from_game(t.world, "ok"), "");
  }
}

// The nested call never outlives the outer budget: when that one ends first,
// the outer entry has run too long and its VM is refused, not the other.
TEST(ScriptBudget, ANestedEntryIntoAnotherVmEndsWithTheOuterBudget)
{
  ShortBudgets budgets;
  script_event_budget_ms = 3600 * 1000;
  WorldAndSky t("function run() { try { call_sky(\"spin\"); } catch (e) {} }");
  {
    ScriptEntry generation(t.world.vm, SCRIPT_BUDGET_GENERATION);
    std::string err = call_from_game(t.world, "run");
    EXPECT_EQ(err.rfind("script ran too long (over 0.3 s; \"script_time_limit\"", 0), 0u) << err;
    EXPECT_TRUE(generation.stopped());
  }
  EXPECT_NE(call_from_game(t.world, "ok").find("takes no more calls"), std::string::npos);
  EXPECT_EQ(call_from_game(t.sky, "ok"), "");
}

// A native called from one of the VM's threads calls back into the same VM:
// that entry shares the generation's budget, however short the event budget.
TEST(ScriptBudget, AnEntryThroughAThreadOfTheSameVmSharesItsBudget)
{
  ShortBudgets budgets;
  script_generation_budget_ms = 3600 * 1000;
  script_event_budget_ms = 1;
  TestVM t;
  bind_function(t.vm, +[](HSQUIRRELVM vm, SqObject fn) {
    SqFunc<int> f;
    f.set(vm, fn);
    return f();
  }, "call_back");
  ASSERT_TRUE(t.run("function inner() { local n = 0; for (local i = 0; i < 300000; i++) n++; return n; }"
                    "function run() { ::got <- newthread(function() { return call_back(inner); }).call(); }"));
  {
    ScriptEntry generation(t.vm, SCRIPT_BUDGET_GENERATION);
    EXPECT_EQ(call_from_game(t, "run"), "");
    EXPECT_FALSE(generation.stopped());
  }
  EXPECT_EQ(t.evalInt("got"), 300000);
}
