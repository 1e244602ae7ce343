// A script can exhaust nothing but its own budget: allocating base functions
// with wild sizes, runaway recursion, unbounded growth and deeply nested values
// end in a script error (or are freed safely), and the VM stays usable.
#include "natives_fixture.h"
#include "script_test_support.h"

#include "scripting/bitMap.h"
#include "scripting/hmapMask.h"
#include "scripting/intMap.h"
#include "scripting/rampClasses.h"
#include "scripting/scriptBudget.h"
#include "scripting/scriptHeap.h"
#include "scripting/sqVec4f.h"

#include "engine/largeStack.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace sqbind;

namespace
{

// The text of the error that ended the last failed run.
std::string vm_last_error(HSQUIRRELVM vm)
{
  SquirrelError e(vm);
  return e.desc;
}

// Runs body on a stack as deep as the game's own: values nested as deep as
// the memory ceiling allows are freed by recursion.
void on_game_stack(const std::function<void()>& body)
{
  run_on_large_stack(
      [](void* p) {
        (*(const std::function<void()>*)p)();
        return 0;
      },
      (void*)&body);
}

}  // namespace

// Each line once crashed the whole program; now each is a script error.
TEST(ScriptLimits, OverLimitIsAScriptErrorAndTheVmGoesOn)
{
  struct Case
  {
    const char* code;
    const char* error;  // a part of the error text
  };
  const Case cases[] = {
      {"local a = array(-5);", "array size out of range"},
      {"local a = array(2e9);", "array size out of range"},
      {"local a = array(1e30, 0);", "array size out of range"},
      {"local a = []; a.resize(1 << 40);", "array size out of range"},
      {"local a = [1]; a.resize(-1);", "array size out of range"},
      {"function f(n) { return f(n + 1) + 1; } f(0);", "call depth limit"},
      {"local t = {}; for (local i = 0;; i++) t[i] <- i;", "memory limit"},
      {"local s = \"x\"; while (true) s += s;", "memory limit"},
      {"function g(a) { return g([a, a]); } g(null);", "memory limit"},  // a tail call, no frame kept
  };
  on_game_stack([&] {
    TestVM t;
    // A smaller ceiling than the game's keeps the test quick.
    script_heap_attach(t.vm, size_t(32) << 20);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.code);
      std::string out = capture_stdout([&] { EXPECT_FALSE(t.run(c.code)); });
      EXPECT_NE(vm_last_error(t.vm).find(c.error), std::string::npos) << vm_last_error(t.vm);
      // The error was reported with its call stack, and the VM still works.
      EXPECT_NE(out.find("CALLSTACK"), std::string::npos);
      sq_collectgarbage(t.vm);
      EXPECT_EQ(t.evalInt("array(3, 7).len() + [1].len()"), 4);
    }
  });
}

// Growth with no call and no backward jump between its steps (the lines of
// one function, one array literal) once went on until the system ran out of
// memory: the ceiling was checked only at calls and jumps. Each now ends in
// the memory-limit error without its budget passing the ceiling by more than
// a small request, and the VM goes on.
TEST(ScriptLimits, StraightLineGrowthStopsAtTheCeiling)
{
  std::string doubling = "local s = \"0123456789abcdef\";";
  for (int i = 0; i < 34; i++) doubling += " s = s + s;";
  std::string clones = "local a = array(100000, 1); local b = [";
  for (int i = 0; i < 40; i++) clones += "clone a, ";
  clones += "0];";
  std::string slices = "local s = \"0123456789abcdef\"; local t = [";
  for (int i = 0; i < 19; i++) slices += " s = s + s,";  // 8 MB, then copies of it
  for (int i = 1; i < 40; i++) slices += " s.slice(" + std::to_string(i) + "),";
  slices += " 0];";
  const std::string cases[] = {
      doubling,
      clones,
      slices,
      "local s = \"0123456789abcdef\"; s += s; s += s; s += s; s += s; s += s; s += s; s += s; s += s; s += s; "
      "s += s; s += s; s += s; s += s; s += s; s += s; s += s; s += s; s += s; s += s; "
      "local e = [s.tolower(), s.toupper(), format(\"%s%s\", s, s), split(s, \"x\"), escape(s)];",
      "local a = [1]; a.extend(a); a.extend(a); a.extend(a); a.extend(a); a.extend(a); a.extend(a); a.extend(a); "
      "a.extend(a); a.extend(a); a.extend(a); a.extend(a); a.extend(a); a.extend(a); a.extend(a); a.extend(a); "
      "a.extend(a); a.extend(a); a.extend(a); a.extend(a); a.extend(a); a.extend(a); a.extend(a); a.extend(a);",
      "local a = array(1 << 19, 0); local m = [a.map(@(x) x), a.map(@(x) x), a.slice(1), a.slice(2), clone a];",
  };
  on_game_stack([&] {
    TestVM t;
    const size_t ceiling = size_t(16) << 20;
    script_heap_attach(t.vm, ceiling);
    for (const std::string& code : cases) {
      SCOPED_TRACE(code.substr(0, 120));
      script_heap_reset_peak(t.vm);
      capture_stdout([&] { EXPECT_FALSE(t.run(code.c_str())); });
      size_t peak = script_heap_peak(t.vm);
      EXPECT_NE(vm_last_error(t.vm).find("script memory limit exceeded"), std::string::npos) << vm_last_error(t.vm);
      sq_collectgarbage(t.vm);
      EXPECT_LT(script_heap_used(t.vm), ceiling / 4);
      EXPECT_LE(peak, ceiling + (size_t(1) << 20));
      EXPECT_EQ(t.evalInt("array(3, 7).len() + [1].len()"), 4);
    }
  });
}

// A script that calls threads from threads holds a native stack that grows
// with every level; it counts against the ceiling with the heap, so the
// recursion ends sooner than the heap alone would end it.
TEST(ScriptLimits, ThreadsCalledFromScriptsCountTheirNativeStack)
{
  on_game_stack([] {
    auto depth_reached = [](bool entered) {
      TestVM t;
      script_heap_attach(t.vm, size_t(16) << 20);
      EXPECT_TRUE(t.run("depth <- 0; function f(n) { ::depth = n; return newthread(f).call(n + 1); }"));
      capture_stdout([&] {
        if (entered) {
          ScriptEntry entry(t.vm);
          EXPECT_FALSE(t.run("f(0);"));
        } else {
          EXPECT_FALSE(t.run("f(0);"));
        }
      });
      EXPECT_NE(vm_last_error(t.vm).find("script memory limit exceeded"), std::string::npos) << vm_last_error(t.vm);
      return t.evalInt("depth");
    };
    SQInteger heap_only = depth_reached(false), counted = depth_reached(true);
    EXPECT_GT(counted, 1000);
    EXPECT_LT(counted, heap_only * 9 / 10) << heap_only;
  });
}

// Text nested a million deep, in every way the grammar recurses, is a compile
// error (once the compiler overflowed the native stack); text nested as
// deeply as people write still compiles. Run on the main thread's stack.
TEST(ScriptLimits, DeeplyNestedTextIsACompileError)
{
  auto repeat = [](const char* s, int n) {
    std::string r;
    for (int i = 0; i < n; i++) r += s;
    return r;
  };
  const int n = 1000000;
  const std::string deep[] = {
      "x <- " + repeat("(", n) + "1" + repeat(")", n) + ";",
      "x <- " + repeat("[", n) + repeat("]", n) + ";",
      "x <- " + repeat("{a = ", n) + "1" + repeat("}", n) + ";",
      repeat("{", n) + repeat("}", n),
      "x <- " + repeat("!", n) + "1;",
      "x <- " + repeat("-", n) + "1;",
      "x <- " + repeat("1 || ", n) + "1;",
      "x <- " + repeat("1 && ", n) + "1;",
      "x <- " + repeat("1 ? 1 : ", n) + "1;",
      "local a; " + repeat("a = ", n) + "1;",
      "local a; " + repeat("a, ", n) + "a;",
      repeat("if (1) ", n) + "x <- 1;",
      "x <- " + repeat("function() { return ", n) + "1" + repeat("}", n) + ";",
      "x <- " + repeat("print(", n) + "1" + repeat(")", n) + ";",
  };
  TestVM t;
  for (const std::string& src : deep) {
    SCOPED_TRACE(src.substr(0, 40));
    std::string out = capture_stdout([&] {
      StackRestore restore(t.vm);
      EXPECT_FALSE(compile_script_buffer(t.vm, src.c_str(), (SQInteger)src.size(), "deep.nut"));
    });
    // Some shapes run out of the function's stack slots first.
    EXPECT_TRUE(out.find("expression nested too deeply") != std::string::npos ||
                out.find("too many locals") != std::string::npos)
        << out.substr(0, 300);
  }
  // compilestring reports it as a script error.
  EXPECT_FALSE(capture_stdout([&] {
                 EXPECT_FALSE(t.run("local o = \"(\", c = \")\"; for (local i = 0; i < 20; i++) { o += o; c += c; } "
                                    "compilestring(o + \"1\" + c)();"));
               }).empty());
  EXPECT_NE(vm_last_error(t.vm).find("expression nested too deeply"), std::string::npos) << vm_last_error(t.vm);
  // As deep as people write, and deeper.
  EXPECT_TRUE(t.run(("x <- " + repeat("(", 300) + "1" + repeat(")", 300) + ";").c_str()));
  EXPECT_TRUE(t.run(("y <- " + repeat("[", 200) + repeat("]", 200) + ";").c_str()));
  EXPECT_TRUE(t.run((repeat("{", 1500) + "z <- 3;" + repeat("}", 1500)).c_str()));
  EXPECT_EQ(t.evalInt("x + z"), 4);
}

// A for loop's increment with short cuts (||, &&, ?:) is moved after the body
// when compiled; laid down through the optimizer it once came out shorter,
// and its jumps left the loop after one round or ran into what followed.
TEST(ScriptLimits, ForIncrementsWithShortCutsKeepTheirJumps)
{
  TestVM t;
  EXPECT_TRUE(t.run("local n = 0; for (local i = 0; n < 50; 1 || 1 || 1 || 1 || 1 || 1 || i++) n++; a <- n;"));
  EXPECT_TRUE(t.run("local n = 0, i = 0; for (; i < 7; i = (i > 100 && i < 200) ? i : i + 1) {} b <- i;"));
  EXPECT_TRUE(t.run("local t = {x = 1}, n = 0; for (local i = 0; n < 20; 1 || 1 || 1 || i++) n++; "
                    "foreach (k, v in t) n += v; c <- n;"));
  EXPECT_EQ(t.evalInt("a"), 50);
  EXPECT_EQ(t.evalInt("b"), 7);
  EXPECT_EQ(t.evalInt("c"), 21);
}

// The guarded functions keep the base library's behaviour for sane sizes.
// Integers wrap around on overflow, in constants and at run time.
TEST(ScriptLimits, IntegerOverflowWrapsAround)
{
  TestVM t;
  // 01000000000000000000000 (octal) is 2^63: it wraps to the smallest integer.
  EXPECT_TRUE(t.run("local m = -01000000000000000000000; local x = 9223372036854775807; "
                    "w <- [m == x + 1, -m == m, x * 2 == -2, m - 1 == x, m % -1 == 0, m / 1 == m, x / -1 == -x];"));
  for (int i = 0; i < 7; i++) EXPECT_EQ(t.evalInt(("w[" + std::to_string(i) + "] ? 1 : 0").c_str()), 1) << i;
  // The one quotient that does not fit is a script error, and the VM goes on.
  EXPECT_FALSE(t.run("local m = -9223372036854775807 - 1; q <- m / -1;"));
  EXPECT_FALSE(t.run("local m = -9223372036854775807 - 1; local d = -1; d = m / d;"));
  EXPECT_EQ(t.evalInt("7 / -1 + 7 % -1"), -7);
}

TEST(ScriptLimits, GuardedArrayFunctionsBehaveAsBefore)
{
  TestVM t;
  EXPECT_EQ(t.evalInt("array(3).len()"), 3);
  EXPECT_TRUE(t.evalBool("array(2).top() == null"));
  EXPECT_EQ(t.evalInt("array(4, 9)[3]"), 9);
  EXPECT_EQ(t.evalInt("array(2.9, 1).len()"), 2);
  EXPECT_EQ(t.evalInt("array(0).len()"), 0);
  EXPECT_TRUE(t.run("a <- [1, 2]; a.resize(4, 5); b <- [1, 2, 3]; b.resize(1);"));
  EXPECT_EQ(t.evalInt("a[1] * 100 + a[2] * 10 + a[3]"), 255);
  EXPECT_EQ(t.evalInt("b.len()"), 1);
  EXPECT_FALSE(capture_stdout([&] { EXPECT_FALSE(t.run("array(\"3\");")); }).empty());
}

// Deep but legal recursion still runs; the budget is freed with what it holds.
TEST(ScriptLimits, DeepLegalRecursionRunsAndMemoryIsGivenBack)
{
  TestVM t;
  EXPECT_TRUE(t.run("function f(n) { return n == 0 ? 0 : 1 + f(n - 1); } depth <- f(3000);"));
  EXPECT_EQ(t.evalInt("depth"), 3000);
  size_t before = script_heap_used(t.vm);
  EXPECT_TRUE(t.run("big <- array(1000000, 1);"));
  EXPECT_GT(script_heap_used(t.vm), before + 15000000);
  EXPECT_TRUE(t.run("big = null;"));
  EXPECT_LT(script_heap_used(t.vm), before + 1000000);
}

// VMs opened and closed one after another reuse the closed VMs' budgets: a
// reused budget starts empty with the new VM's ceiling, and two open VMs
// never share one.
TEST(ScriptLimits, ClosedVmBudgetsAreReusedCleanAndOpenOnesAreNot)
{
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    TestVM other, small;  // other opens first: in later rounds it gets the small budget
    script_heap_attach(small.vm, size_t(4) << 20);
    size_t other_before = script_heap_used(other.vm);
    EXPECT_LT(other_before, size_t(1) << 20);
    EXPECT_TRUE(small.run("big <- array(100000, 1);"));
    capture_stdout([&] { EXPECT_FALSE(small.run("big2 <- array(1000000, 1);")); });
    EXPECT_EQ(script_heap_used(other.vm), other_before);
    // 16 MB: over the small ceiling the other VM's budget may have had before.
    EXPECT_TRUE(other.run("big <- array(1000000, 1);"));
  }
}

TEST(ScriptLimits, MillionDeepNestingIsFreedAndCollectedOnTheGameStack)
{
  on_game_stack([] {
    TestVM t;
  // A million-deep nested array, collected and then freed.
    EXPECT_TRUE(t.run("local a = []; for (local i = 0; i < 1000000; i++) a = [a]; deep <- a;"));
    sq_collectgarbage(t.vm);
    EXPECT_TRUE(t.run("collectgarbage(); deep = null;"));
    // A cycle through the bottom of a deep chain, left to the collector.
    EXPECT_TRUE(t.run("local a = []; local b = a; for (local i = 0; i < 300000; i++) a = [a]; b.append(a); a = b = null;"));
    sq_collectgarbage(t.vm);
  });
}

// Compiling malformed text ends in a compile error: these once wrote outside
// the compiler's target stack or leaked.
TEST(ScriptLimits, MalformedScriptsAreCompileErrors)
{
  const char* sources[] = {
      "x++ = 2",
      "n--=e",
      "local x = 1; x++ <- 3",
      "a.b-- = 1",
      "for (local i = 0; i < 3; i++) { ) }",
      "for (local i = 0; i < 3; i++) for (local j = 0; j < 3; j++) { local k = ; }",
      // An operand of an operator followed by an assignment: a local, a
      // variable of the enclosing function, logical and unary operators.
      "local h; i + h = 1",
      "function f(h) { return function() { i + h = 1 } }",
      "local h; i < h += 1",
      "local h; i || h = 1",
      "local h; i && h <- 1",
      "function f(h) { return function() { -h = 1 } }",
      // Bare `base` changed, and the result of a prefix increment.
      "class A { function f() { ++base } }",
      "class A { function f() { base-- } }",
      "class A { function f() { delete base } }",
      "class A { function f() { class base {} } }",
      "local x = 0; ++ ++x",
      // A unary operator inside a prefix increment, delete or class name.
      "local t; @()---t",
      "function f(x) { return function() { ++ !x } }",
      "local a = {b = 1}; -- -a.b",
      "local a = {b = 1}; delete -a.b",
      "local a = {b = 1}; class ~a.b {}",
  };
  TestVM t;
  for (const char* src : sources) {
    SCOPED_TRACE(src);
    std::string out = capture_stdout([&] {
      StackRestore restore(t.vm);
      EXPECT_FALSE(compile_script_buffer(t.vm, src, (SQInteger)strlen(src), "bad.nut"));
    });
    EXPECT_NE(out.find("bin/bad.nut(1,"), std::string::npos) << out;
    EXPECT_NE(out.find("): error: "), std::string::npos) << out;
  }
  // Loops and postfix operators still compile and run as before.
  EXPECT_TRUE(t.run("s <- 0; for (local i = 0; i < 4; i++) for (local j = 0; j < 3; j++) s += i * j; "
                    "local a = [1]; a[0]++; s += a[0]--; s += a[0];"));
  EXPECT_EQ(t.evalInt("s"), 18 + 2 + 1);
  // Operators and assignments together still compile and run as before.
  EXPECT_TRUE(t.run("local a = 1; a = a + 2; a += 3; local b = -a; b = (a || b) ? a * 2 : 0; "
                    "local o = {v = 0}; o.v <- b + 1; r <- (function(h) { return function() { h = h + 1; return h; } })(b)();"));
  EXPECT_EQ(t.evalInt("r"), 13);
  EXPECT_TRUE(t.run("class A { x = 1; function f() { return ++x; } } class B extends A { function f() { return base.f() * 10; } } "
                    "local t = {a = 1, b = 2}; delete t.a; local y = 1; ++y; y++; q <- B().f() + y + t.len();"));
  EXPECT_EQ(t.evalInt("q"), 20 + 3 + 1);
  EXPECT_TRUE(t.run("local o = {v = 2}; local x = 3; u <- (function() { return - -x + -o.v + (typeof -o.v).len() + (!o.v ? 1 : 0); })();"));
  EXPECT_EQ(t.evalInt("u"), 3 - 2 + 7);
}

// Native objects a script makes (a 256 KiB mask, a map, a ramp, a vec4f)
// once lived outside the VM's budget: a loop keeping them grew the process
// by hundreds of megabytes a second while the budget saw only the instances.
// Each is now charged to the VM, so the loop ends in the memory-limit error
// with no more objects made than fit under the ceiling, and the VM goes on.
TEST(ScriptLimits, NativeObjectsAScriptMakesAreChargedToItsVm)
{
  struct Case
  {
    const char* make;  // an expression making one object
    size_t bytes;      // the native bytes of one object
  };
  const Case cases[] = {
      {"HmapMask(0)", sizeof(HmapMask)},
      {"HmapMask(@(x, z) x)", sizeof(HmapMask)},
      {"HmapMask.fromSlope()", sizeof(HmapMask)},
      {"fast_skeleton_map(b)", sizeof(HmapMask)},
      {"IntMap(0)", sizeof(IntMap)},
      {"BitMap(1)", sizeof(BitMap)},
      {"b.inverse()", sizeof(BitMap)},
      {"b.floodFillMask(0, 0)", sizeof(BitMap)},
      {"FloatRamp.linear(0, 1)", sizeof(SqFloatRamp)},
      {"ColorRamp.constRamp(0xff00ff)", sizeof(SqColorRamp)},
      {"ColorRamp(@(t) 0)", sizeof(SqColorRamp)},
      {"vec4f(1, 2, 3, 4)", sizeof(SqVec4f)},
      {"vec4f(1) + vec4f(2)", sizeof(SqVec4f)},
  };
  on_game_stack([&] {
    NativesVM t;
    register_int_map(t.vm);
    register_bit_map(t.vm);
    register_distance_map_natives(t.vm);
    const size_t ceiling = size_t(16) << 20;
    script_heap_attach(t.vm, ceiling);
    ASSERT_TRUE(t.run("b <- BitMap(0); b.set(3, 3, true);"));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.make);
      std::string code = std::string("n <- 0; local k = []; while (true) { k.push(") + c.make + "); n++; }";
      script_heap_reset_peak(t.vm);
      capture_stdout([&] { EXPECT_FALSE(t.run(code.c_str())); });
      EXPECT_NE(vm_last_error(t.vm).find("script memory limit exceeded"), std::string::npos) << vm_last_error(t.vm);
      EXPECT_LE(size_t(t.evalInt("n")) * c.bytes, ceiling);
      EXPECT_LE(script_heap_peak(t.vm), ceiling + (size_t(1) << 20));
      sq_collectgarbage(t.vm);
      EXPECT_LT(script_heap_used(t.vm), ceiling / 4);
      EXPECT_EQ(t.evalInt("(HmapMask(2).get(1, 1) + IntMap(3).get(0, 0)).tointeger()"), 5);
    }
  });
}

// A native object that does not fit fails the script before anything is
// made: no instance is left holding half an object, and the budget is as it
// was once the failed call's values are collected.
TEST(ScriptLimits, NativeObjectThatDoesNotFitMakesNothing)
{
  const char* makers[] = {"HmapMask(0)", "IntMap(7)", "HmapMask.fromWater()", "HmapMask(@(x, z) x)"};
  NativesVM t;
  register_int_map(t.vm);
  script_heap_attach(t.vm, size_t(4) << 20);
  // Masks until the next one does not fit: less room than a mask is left.
  ASSERT_TRUE(t.run("r <- null; keep <- []; while (true) { local m; try { m = HmapMask(0); } catch (e) { break; } "
                    "keep.push(m); }"));
  ASSERT_GT(t.evalInt("keep.len()"), 4);
  sq_collectgarbage(t.vm);
  const size_t before = script_heap_used(t.vm);
  for (const char* make : makers) {
    SCOPED_TRACE(make);
    std::string code = std::string("r = ") + make + ";";
    capture_stdout([&] { EXPECT_FALSE(t.run(code.c_str())); });
    EXPECT_NE(vm_last_error(t.vm).find("script memory limit exceeded"), std::string::npos) << vm_last_error(t.vm);
    EXPECT_TRUE(t.evalBool("r == null"));
    sq_collectgarbage(t.vm);
    EXPECT_LE(script_heap_used(t.vm), before);
  }
  // Freeing what it keeps makes room again.
  EXPECT_TRUE(t.run("keep = null; r = HmapMask(1);"));
}

namespace
{
HSQUIRRELVM sky_vm_for_world;
// The world script's way into the sky VM (as set_sun_dir calls the sky script).
void call_sky(const char* name)
{
  SqFunc<void> f;
  f.bindRoot(sky_vm_for_world, name);
  f();
}
}  // namespace

// What the world script makes right after a call into the sky VM returns is
// the world's: once the charge stayed with the sky until the world's next
// call or jump, so a world keeping masks made that way failed every sky call
// with the sky's memory limit. The sky's count is as it was.
TEST(ScriptLimits, AfterANestedCallIntoAnotherVmChargesGoToTheCallersVm)
{
  struct Case
  {
    const char* make;  // made right after call_sky returns, kept by the world
    size_t bytes;      // at least what it costs
  };
  const Case cases[] = {
      {"HmapMask(0)", sizeof(HmapMask)},        // a native object
      {"IntMap(0)", sizeof(IntMap)},            // another class's native
      {"array(100000, 0)", 100000 * 16},        // the VM's own allocation
      {"call_sky(\"ok\") || HmapMask(0)", sizeof(HmapMask)},  // two nested calls in a row
  };
  TestVM sky;
  NativesVM world;
  register_int_map(world.vm);
  sky_vm_for_world = sky.vm;
  ASSERT_TRUE(sky.run("function ok() {}"));
  bind_function(world.vm, call_sky, "call_sky");
  ASSERT_TRUE(world.run("kept <- []; call_sky(\"ok\");"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.make);
    const size_t sky_before = script_heap_used(sky.vm), world_before = script_heap_used(world.vm);
    std::string code = std::string("call_sky(\"ok\"); kept.push(") + c.make + ");";
    ASSERT_TRUE(world.run(code.c_str()));
    EXPECT_EQ(script_heap_used(sky.vm), sky_before);
    EXPECT_GE(script_heap_used(world.vm) - world_before, c.bytes);
  }
}

namespace
{
// A native that takes memory the budget never sees, as a missed path would.
std::vector<void*> uncharged_blocks;
void leak_uncharged(int bytes)
{
  void* p = malloc(size_t(bytes));
  if (!p) throw SquirrelError("out of memory");
  memset(p, 1, size_t(bytes));
  uncharged_blocks.push_back(p);
}
}  // namespace

// The second line: memory a native takes without charging it still ends the
// script once the process has grown past the ceiling and the margin since the
// entry began, and what the native kept is then all that was taken.
TEST(ScriptLimits, UnchargedNativeMemoryIsStoppedByTheProcessCheck)
{
  if (!script_heap_process_memory()) GTEST_SKIP() << "the process memory cannot be read here";
  TestVM t;
  const size_t ceiling = size_t(16) << 20;
  script_heap_attach(t.vm, ceiling);
  bind_function(t.vm, leak_uncharged, "leak");
  {
    ScriptEntry entry(t.vm, SCRIPT_BUDGET_GENERATION);
    capture_stdout([&] { EXPECT_FALSE(t.run("while (true) leak(1 << 20);")); });
  }
  EXPECT_NE(vm_last_error(t.vm).find("script memory limit exceeded"), std::string::npos) << vm_last_error(t.vm);
  const size_t taken = uncharged_blocks.size() << 20;
  for (void* p : uncharged_blocks) free(p);
  uncharged_blocks.clear();
  EXPECT_GE(taken, ceiling + SCRIPT_NATIVE_MARGIN - (size_t(8) << 20));
  EXPECT_LE(taken, ceiling + SCRIPT_NATIVE_MARGIN + (size_t(64) << 20));
  // A script that catches the error gets it again at its next check.
  {
    ScriptEntry entry(t.vm, SCRIPT_BUDGET_GENERATION);
    EXPECT_TRUE(t.run("n <- 0; for (local i = 0; i < 1000; i++) n++;"));
  }
  EXPECT_EQ(t.evalInt("n"), 1000);
}

#if !defined(__SANITIZE_ADDRESS__)
// A native object the system has no memory for is a script error, not the
// fatal path: under an address-space cap a loop of masks with a ceiling far
// above the cap ends in "out of memory" and the program goes on.
TEST(ScriptLimits, FailedNativeAllocationIsAScriptError)
{
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    NativesVM t;
    script_heap_attach(t.vm, size_t(64) << 30);
    rlimit cap = {};
    getrlimit(RLIMIT_AS, &cap);
    // Room for 64 MiB more than the process holds now.
    long pages = 0, resident = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
      if (fscanf(f, "%ld %ld", &pages, &resident) != 2) pages = 0;
      fclose(f);
    }
    if (!pages) _exit(3);
    cap.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);
    if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(4);
    bool ok = true;
    capture_stdout([&] { ok = t.run("local k = []; while (true) k.push(HmapMask(0));"); });
    if (ok) _exit(5);
    std::string e = vm_last_error(t.vm);
    if (e.find("out of memory") == std::string::npos) _exit(6);
    _exit(t.evalInt("[1, 2].len()") == 2 ? 0 : 7);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif
