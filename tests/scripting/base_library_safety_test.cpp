// The base and string library functions that call back into the script, or
// that index a script's text or array, keep to memory they own whatever the
// callback does. Each line of the table once read or wrote freed or
// out-of-range memory (seen under AddressSanitizer); now each ends in its
// result or in a script error, and the VM goes on.
#include "script_test_support.h"

#include "scripting/baseLibGuards.h"
#include "scripting/hmapMask.h"
#include "scripting/scriptBudget.h"
#include "scripting/scriptHeap.h"

#include <gtest/gtest.h>

#include <sqstdstring.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace sqbind;

namespace
{

std::string last_error(HSQUIRRELVM vm) { return SquirrelError(vm).desc; }

// Grows the VM's stack well past where any caller's frame lies.
const char* const k_deep = "function deep(n) { return n == 0 ? 0 : 1 + deep(n - 1); } ";

struct Case
{
  const char* code;    // sets `r`, or fails
  const char* error;   // a part of the error text; null: runs and r == expect
  const char* expect;  // r's value, printed as a string
};

// Runs each case in one VM (with deep() defined); after each the VM collects
// its garbage and still works.
template <size_t N>
void run_cases(TestVM& t, const Case (&cases)[N])
{
  EXPECT_TRUE(t.run(k_deep));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_TRUE(t.run("r <- null;"));
    bool ok = false;
    capture_stdout([&] { ok = t.run(c.code); });
    if (c.error) {
      EXPECT_FALSE(ok);
      EXPECT_NE(last_error(t.vm).find(c.error), std::string::npos) << last_error(t.vm);
    } else {
      ASSERT_TRUE(ok) << last_error(t.vm);
      SqObject r = t.eval("r == null ? \"null\" : r.tostring()");
      const SQChar* s = nullptr;
      StackRestore restore(t.vm);
      sq_pushobject(t.vm, r.o);
      sq_getstring(t.vm, -1, &s);
      EXPECT_STREQ(s, c.expect);
    }
    sq_collectgarbage(t.vm);
    EXPECT_EQ(t.evalInt("[3, 1, 2].reduce(@(a, b) a + b)"), 6);
  }
}

}  // namespace

TEST(BaseLibrarySafety, CallbacksThatChangeTheirContainerAreSafe)
{
  const Case cases[] = {
      // array.sort: the compare function (or a _cmp metamethod) clears the
      // array; the sort swapped past its new end.
      {"local a = [[3], [2], [1], [0]]; a.sort(function(x, y) { a.clear(); a.append(1); return 0; });",
       "array resized while sorting", nullptr},
      {"class K { v = 0; constructor(x) { v = x; } function _cmp(o) { ::arr.clear(); return v <=> o.v; } } "
       "::arr <- [K(3), K(1), K(2), K(5)]; ::arr.sort();",
       "array resized while sorting", nullptr},
      {"local a = [5, 4, 3, 2, 1]; a.sort(function(x, y) { a.resize(0); a.extend([9, 9, 9, 9, 9]); return x <=> y; }); "
       "r <- a.len();",
       nullptr, "5"},
      {"local a = [5, 4, 3, 2, 1]; a.sort(function(x, y) { a.push(0); return x <=> y; });", "array resized while sorting",
       nullptr},
      // array.reduce and array.filter: the callback grows the VM's stack,
      // which held the array they went on reading.
      {"r <- [1, 2, 3].reduce(function(x, y) { deep(3000); return x + y; });", nullptr, "6"},
      {"r <- [1, 2, 3].filter(function(i, x) { deep(3000); return true; }).len();", nullptr, "3"},
      // array.map and apply: the callback shrinks the array it walks.
      {"local a = [1, 2, 3, 4]; r <- a.map(function(x) { a.clear(); deep(3000); return x; }).len();", nullptr, "4"},
      {"local a = [1, 2, 3, 4]; a.apply(function(x) { a.resize(1); deep(3000); return x; }); r <- a.len();", nullptr,
       "1"},
      // acall: an argument array longer than the stack's room was pushed
      // past its end.
      {"local p = array(100000, 1); p[0] = this; r <- (function(...) { return vargv.len(); }).acall(p);", nullptr,
       "99999"},
      // Growing the stack for acall's arguments left the captured locals of
      // the running function pointing at the freed stack.
      {"function f() { local x = \"kept\"; local g = function(...) { return x; }; "
       "local p = array(5000, 1); p[0] = this; g.acall(p); return g(); } r <- f();",
       nullptr, "kept"},
      {"local t = newthread(function(...) { return vargv.len(); }); local p = array(300, 1); p.insert(0, t); "
       "r <- t.call.acall(p);",
       nullptr, "300"},
      // Extending an array by itself while it reallocates.
      {"local a = [[1], [2], [3], [4], [5]]; a.extend(a); a.extend(a); a.extend(a); r <- a.len();", nullptr, "40"},
      // Iterating a table or class that the loop's body changes.
      {"local t = {a = 1}; local n = 0; foreach (k, v in t) { for (local i = 0; i < 100; i++) t[k + i] <- i; "
       "if (++n > 1000) break; } r <- n > 0;",
       nullptr, "true"},
      {"class C { a = 1; b = 2; } local n = 0; foreach (k, v in C) { C.rawset(\"x\" + n, n); n++; } r <- n >= 2;", nullptr,
       "true"},
      // escape(): bytes above 127 were printed as eight hex digits into room
      // for two.
      {"local s = \"\"; for (local i = 0; i < 64; i++) s += \"\\xff\"; r <- escape(s).len();", nullptr, "256"},
      {"r <- escape(\"\\x80a\\x01\");", nullptr, "\\x80a\\x01"},
      // regexp.search and capture took any start index.
      {"r <- regexp(\"z\").search(\"abc\", 100000);", "start index out of range", nullptr},
      {"r <- regexp(\"z\").capture(\"abc\", -100000);", "start index out of range", nullptr},
      {"r <- regexp(\"c\").search(\"abc\", 3) == null && regexp(\"c\").search(\"abc\", 1).begin == 2;", nullptr, "true"},
      // A regular expression of an empty pattern (or one starting with a zero
      // byte) got room for no node and wrote its first past it.
      {"local n = 0; foreach (p in [\"\", \"\\x00\" + \"ab\"]) try { regexp(p).search(\"abc\"); n++; } catch (e) { n++; } "
       "r <- n;",
       nullptr, "2"},
      // format(): a conversion of many flags was copied past the room for it
      // (an integer conversion grows by its length, "ll", too).
      {"r <- format(\"%-----------------s\", \"x\");", "format too long", nullptr},
      {"r <- format(\"%----------------d\", 1);", "format too long", nullptr},
      {"r <- format(\"%---------------d|%---------------s|%+08.2f\", 7, \"ab\", 1.5);", nullptr, "7|ab|+0001.50"},
      // Shifts by 64 or more, or by a negative count: the count modulo 64.
      {"r <- [1 << 64, 1 >> -1, -1 >>> 70, -5 << 3, 3 << 65, -1 >> 100].reduce(@(a, b) a + \",\" + b);", nullptr,
       "1,0,288230376151711743,-40,6,-1"},
  };
  TestVM t;
  run_cases(t, cases);
}

// What a hostile script tries on the VM itself: metamethods and callbacks
// that recurse or grow the stack, objects made without their constructor or
// given another class's, a null root table, threads of native functions,
// delegate cycles, classes changed after their instances, bindenv on odd
// values, weak references to collected values. The first lines each once
// crashed the program or read freed or foreign memory (under the sanitizers);
// the rest already ended well and stay as guards.
TEST(BaseLibrarySafety, HostileScriptsEndInAScriptError)
{
  const Case cases[] = {
      // The base class's _inherited grew the stack that held the new class's
      // slot: the class and its attributes were written into freed memory.
      {"class B { function _inherited(a) { deep(3000); } } class D extends B </ tag = 7 /> { x = 1 } "
       "r <- D().x + D.getattributes(null).tag;",
       nullptr, "8"},
      // A null root table was read as a table by the next closure made.
      {"setroottable(null); r <- function() { return 1; };", "invalid type, expected table", nullptr},
      // regexp methods read the expression of any instance: none (instance(),
      // clone, a subclass that skips the base constructor) or another class's
      // native data; the constructor replaced what an instance held.
      {"r <- regexp.instance().match(\"a\");", "not a constructed regexp", nullptr},
      {"r <- (clone regexp(\"a\")).search(\"a\");", "not a constructed regexp", nullptr},
      {"class R extends regexp { constructor() {} } r <- R().capture(\"a\");", "not a constructed regexp", nullptr},
      {"r <- regexp.subexpcount.call(BitMap(1));", "not a constructed regexp", nullptr},
      {"local x = regexp(\"a\"); x.constructor(\"b\");", "regexp already constructed", nullptr},
      {"regexp.constructor.call(BitMap(1), \"a\");", "regexp constructor called on another object", nullptr},
      // A bound class's constructor called again, or on another class's
      // instance, replaced (and lost) the native object it held.
      {"local b = BitMap(1); b.constructor(0);", "constructor called on an object already constructed", nullptr},
      {"local x = regexp(\"a\"); BitMap.constructor.call(x, 1); r <- x.match(\"a\");",
       "constructor called on an object of another class", nullptr},
      {"BitMap.constructor.call(GameObj.instance(), 1);", "constructor called on an object of another class", nullptr},
      // ... or from the fill callback of its own run on the same instance.
      {"class M extends HmapMask { constructor() { local me = this; base.constructor(function(x, z) { "
       "if (x + z == 0) HmapMask.constructor.call(me, 0.5); return 0.25; }); } } r <- M().get(0, 0);",
       "constructor called on an object already constructed", nullptr},
      // newthread read a native function as a script closure's prototype.
      {"r <- newthread(array).call(3, 1).len();", nullptr, "3"},
      // Guards that already held.
      {"local t = {}; t.setdelegate({ _get = function(k) { return t[k]; } }); r <- t.x;", "Native stack overflow",
       nullptr},
      {"class C { function _cmp(o) { return this <=> o; } } r <- C() < C();", "Native stack overflow", nullptr},
      {"class C { function _nexti(i) { foreach (k, v in this) {} return null; } } foreach (k, v in C()) {}",
       "Native stack overflow", nullptr},
      {"local a = {}; local b = {}; a.setdelegate(b); b.setdelegate(a);", "cycle", nullptr},
      {"class C { x = 1; } local c = C(); C.y <- 2;", "already been instantiated", nullptr},
      {"r <- (function() { return this; }).bindenv({}.weakref())();", "expected: 'table|class|instance'", nullptr},
      {"local t = {}; local w = t.weakref(); t = null; collectgarbage(); r <- w.ref() == null;", nullptr, "true"},
  };
  TestVM t;
  t.bindTestClasses();
  register_hmap_mask(t.vm);
  run_cases(t, cases);
}

// A compile error inside a name or string the compiler has just read (here
// an empty character constant after `a.b`), or while it read a named
// constant, leaked that string: the bytes charged to the VM grew with every
// failed compile (LeakSanitizer sees it too).
TEST(BaseLibrarySafety, FailedCompilesGiveTheirMemoryBack)
{
  const char* sources[] = {"a.b''", "local x = \"s\" ''", "function f(a) { return a.c''; }", "const K = 'ab'"};
  TestVM t;
  for (const char* src : sources) {
    SCOPED_TRACE(src);
    auto compile = [&] {
      capture_stdout([&] {
        StackRestore restore(t.vm);
        EXPECT_FALSE(compile_script_buffer(t.vm, src, (SQInteger)strlen(src), "bad.nut"));
      });
    };
    compile();
    sq_collectgarbage(t.vm);
    size_t before = script_heap_used(t.vm);
    for (int i = 0; i < 50; i++) compile();
    sq_collectgarbage(t.vm);
    EXPECT_EQ(script_heap_used(t.vm), before);
  }
  // A named constant read where the function runs out of stack slots (a call
  // of 300 arguments): the error left the constant's value (a new string for
  // every compile here) referenced for good.
  auto compile_call = [&](int i) {
    char def[64];
    snprintf(def, sizeof(def), "const N = \"value %03d\"; f(", i);
    std::string src = def;
    for (int a = 0; a < 300; a++) src += "N, ";
    src += "N);";
    capture_stdout([&] {
      StackRestore restore(t.vm);
      EXPECT_FALSE(compile_script_buffer(t.vm, src.c_str(), (SQInteger)src.size(), "bad.nut"));
    });
    EXPECT_NE(last_error(t.vm).find("too many locals"), std::string::npos) << last_error(t.vm);
  };
  compile_call(0);
  sq_collectgarbage(t.vm);
  size_t before = script_heap_used(t.vm);
  for (int i = 1; i <= 50; i++) compile_call(i);
  sq_collectgarbage(t.vm);
  EXPECT_EQ(script_heap_used(t.vm), before);
}

// Regular expressions a script builds: the compiler recursed once per element
// and once more per group or alternative, asked for 32 bytes a character
// without asking the ceiling, and the matcher recursed once per repetition of
// a chain. Each once overflowed the native stack or grew far past the
// ceiling; now each is a script error near the ceiling, and patterns people
// write still work. Run on the test's own (small) stack.
TEST(BaseLibrarySafety, RegexpsKeepToTheScriptsLimits)
{
  const Case cases[] = {
      // A million parentheses, or two MiB of one letter: their nodes pass
      // the ceiling before any is made.
      {"local s = \"(\"; for (local i = 0; i < 20; i++) s += s; regexp(s);", "script memory limit exceeded", nullptr},
      {"local s = \"a\"; for (local i = 0; i < 21; i++) s += s; regexp(s);", "script memory limit exceeded", nullptr},
      // Groups and alternatives nested past the bound.
      {"local s = \"(\"; for (local i = 0; i < 12; i++) s += s; regexp(s);", "regexp nested too deeply", nullptr},
      // A flat list of alternatives is no nesting: 2,000 compile and match
      // their last; past 5,000 in one group the error says what it is.
      {"local s = \"a\"; for (local i = 0; i < 2000; i++) s += \"|b\" + i; r <- regexp(s).search(\"xb1999y\").begin;",
       nullptr, "1"},
      {"local s = \"a\"; for (local i = 0; i < 5000; i++) s += \"|a\"; regexp(s);", "regexp has too many alternatives",
       nullptr},
      {"local s = \"a\"; for (local i = 0; i < 4999; i++) s += \"|b\"; r <- regexp(\"(\" + s + \")c\").match(\"bc\");",
       nullptr, "true"},
      {"local s = \"\"; for (local i = 0; i < 1200; i++) s += \"(?:\"; regexp(s + \"a\");", "regexp nested too deeply",
       nullptr},
      // A backslash at the end of a pattern made in a script.
      {"regexp(\"ab\\\\\");", "character expected after '\\' at the end of the regexp", nullptr},
      // A flat chain of 131,072 repetitions compiles in a loop; its
      // match recursed once for each.
      {"local p = \"a+\"; for (local i = 0; i < 17; i++) p += p; local s = \"a\"; "
       "for (local i = 0; i < 17; i++) s += s; r <- regexp(p).match(s);",
       "regexp match recursed too deeply", nullptr},
      // Nested as deeply as people write, they still compile and match.
      {"local s = \"\"; for (local i = 0; i < 900; i++) s += \"(\"; s += \"a\"; for (local i = 0; i < 900; i++) s += \")\"; "
       "local x = regexp(s); r <- x.match(\"a\") + \",\" + x.subexpcount();",
       nullptr, "true,901"},
      {"local s = \"a\"; for (local i = 0; i < 900; i++) s += \"|b\" + i; r <- regexp(s).search(\"xb899y\").begin;", nullptr,
       "1"},
      {"r <- regexp(\"^([a-z]+)-(\\\\d+)$\").capture(\"key-42\").map(@(m) m.end - m.begin).reduce(@(a, b) a + \",\" + b);",
       nullptr, "6,3,2"},
      {"local p = \"\"; for (local i = 0; i < 2000; i++) p += \"a\"; r <- regexp(p + \"b\").search(p + p + \"b\").begin;",
       nullptr, "2000"},
      // A repetition of something that matches nothing looped for ever.
      {"r <- regexp(\"(a*)*b\").match(\"c\") + \",\" + regexp(\"(a?){3}x\").match(\"ax\") + \",\" + "
       "regexp(\"(x*)+y\").search(\"zzy\").begin;",
       nullptr, "false,true,2"},
  };
  TestVM t;
  const size_t ceiling = size_t(16) << 20;
  script_heap_attach(t.vm, ceiling);
  script_heap_reset_peak(t.vm);
  run_cases(t, cases);
  EXPECT_LE(script_heap_peak(t.vm), ceiling + (size_t(1) << 20));
}

// Long regexp work on a long subject (a search that tries every start, a
// balanced match scanning to the end from each, a class as long as the
// subject tried on each character) stops with the time budget.
TEST(BaseLibrarySafety, LongRegexpWorkStopsWithTheTimeBudget)
{
  const char* codes[] = {
      "local s = \"ab\"; for (local i = 0; i < 20; i++) s += s; regexp(\"(a|b)*c\").search(s);",
      "local s = \"(\"; for (local i = 0; i < 22; i++) s += s; regexp(\"\\\\m()\").search(s);",
      "local s = \"b\"; for (local i = 0; i < 20; i++) s += s; regexp(\"[\" + s + \"]\").search(s.toupper());",
      "local s = \"a\"; for (local i = 0; i < 20; i++) s += s; regexp(\"(a|aa)*(a|aa)*(a|aa)*b\").capture(s);",
  };
  int64_t saved = script_event_budget_ms;
  script_event_budget_ms = 300;
  reset_script_budget_state();
  for (const char* code : codes) {
    SCOPED_TRACE(code);
    TestVM t;
    capture_stdout([&] {
      ScriptEntry entry(t.vm);
      EXPECT_FALSE(t.run(code));
    });
    EXPECT_NE(last_error(t.vm).find("script ran too long"), std::string::npos) << last_error(t.vm);
    reset_script_budget_state();
  }
  script_event_budget_ms = saved;
}

// Stack levels count down from the running function: a negative one read a
// frame past the top of the call stack (junk, or a crash far from it).
TEST(BaseLibrarySafety, NegativeStackLevelsAreRefused)
{
  const Case cases[] = {
      {"r <- getstackinfos(-1);", "stack level must be 0 or more", nullptr},
      {"r <- getstackinfos(-2);", "stack level must be 0 or more", nullptr},
      {"r <- getstackinfos(-100000);", "stack level must be 0 or more", nullptr},
      {"local t = newthread(function() { local x = 1; suspend(x); }); t.call(); r <- t.getstackinfos(-5);",
       "stack level must be 0 or more", nullptr},
      // Levels on the stack, and past its bottom, as before.
      {"function f() { local here = 3; return getstackinfos(1); } r <- f().locals.here + \",\" + "
       "(getstackinfos(100000) == null);",
       nullptr, "3,true"},
      {"local t = newthread(function() { local x = 7; suspend(x); }); t.call(); "
       "r <- t.getstackinfos(0).locals.x + \",\" + (t.getstackinfos(50) == null);",
       nullptr, "7,true"},
  };
  TestVM t;
  run_cases(t, cases);
}

// suspend() hands control to whoever resumed the thread. In a thread a script
// runs, that is the script: coroutines work. Anywhere the game called, it was
// the game, which went on with the VM suspended mid-script: the next suspend
// failed ("already suspended") and closures of the stale frame wrote into
// later calls' locals. Now that is a script error naming the script, and the
// VM is idle after every call.
TEST(BaseLibrarySafety, SuspendReturnsOnlyToTheScriptThatResumed)
{
  const Case cases[] = {
      // The game's call, at its top or below script calls.
      {"suspend();", "the world script suspended itself", nullptr},
      {"function f() { return g(); } function g() { suspend(7); } f();", "the world script suspended itself", nullptr},
      {"try { suspend(); } catch (e) { r <- e; }", nullptr, "the world script suspended itself"},
      // A closure of the frame that tried cannot reach a later call's locals.
      {"function f() { local a = 1; ::keep <- function() { a = 99; }; suspend(); } try { f(); } catch (e) {} "
       "function h() { local x = 5; ::keep(); return x; } r <- h();",
       nullptr, "5"},
      // Threads a script runs suspend and resume as coroutines, nested too.
      {"local t = newthread(function(a) { local b = suspend(a + 1); return b * 2; }); "
       "r <- t.call(1) + \",\" + t.wakeup(5) + \",\" + t.getstatus();",
       nullptr, "2,10,idle"},
      {"local inner = newthread(function() { suspend(\"i\"); return \"k\"; }); "
       "local outer = newthread(function() { local x = inner.call(); x += suspend(\"j\"); return x + inner.wakeup(); }); "
       "r <- outer.call() + outer.wakeup(\"-\");",
       nullptr, "ji-k"},
      {"local t = newthread(function() { try { suspend(1); } catch (e) { return \"caught \" + e; } }); t.call(); "
       "r <- t.wakeupthrow(\"x\");",
       nullptr, "caught x"},
      {"local t = newthread(function() { suspend(1); }); t.call(); t.wakeup(); r <- t.getstatus();", nullptr, "idle"},
      {"local t = newthread(function() { suspend(1); throw \"inner\"; }); t.call(); t.wakeup();", "inner", nullptr},
      // A function of the game's call run in a thread it made, or by the
      // thread's library functions through call/acall, is still the script's.
      {"local t = newthread(function() { return (function() { suspend(3); return 4; })(); }); "
       "r <- t.call() + t.wakeup();",
       nullptr, "7"},
      {"local t = newthread(function(a) { suspend(a); return a + 1; }); r <- t.call.acall([t, 2]) + t.wakeup.call(t);",
       nullptr, "5"},
  };
  TestVM t;
  set_script_vm_name(t.vm, "world");
  run_cases(t, cases);
  EXPECT_EQ(sq_getvmstate(t.vm), SQ_VMSTATE_IDLE);

  // A thread the game calls directly (a callback a script stored while
  // running in a thread) is the game's call too.
  ASSERT_TRUE(t.run("::th <- newthread(function() {}); ::susp <- function() { suspend(5); return 1; };"));
  SqObject th = t.eval("::th"), fn = t.eval("::susp");
  HSQUIRRELVM thread = nullptr;
  {
    StackRestore restore(t.vm);
    sq_pushobject(t.vm, th.o);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getthread(t.vm, -1, &thread)));
  }
  {
    StackRestore restore(thread);
    sq_pushobject(thread, fn.o);
    sq_pushroottable(thread);
    capture_stdout([&] { EXPECT_FALSE(SQ_SUCCEEDED(sq_call(thread, 1, SQFalse, SQTrue))); });
  }
  EXPECT_NE(last_error(thread).find("the world script suspended itself"), std::string::npos) << last_error(thread);
  EXPECT_EQ(sq_getvmstate(thread), SQ_VMSTATE_IDLE);
}

// The regexp compiler read the pattern past its terminating zero when the
// pattern ended inside an escape or a balanced match. Each pattern is
// compiled from a buffer of exactly its size (AddressSanitizer sees a read
// past it) and from one whose zero is the last byte before an unreadable
// page (any build faults on such a read); each fails with its error.
TEST(BaseLibrarySafety, RegexpCompilerStopsAtThePatternsEnd)
{
  struct Row
  {
    const char* pattern;
    const char* error;  // a part of the compile error
  };
  const char* const trailing = "character expected after '\\' at the end of the regexp";
  const Row rows[] = {
      // A backslash at the end, outside a class, inside one, in a range.
      {"a\\", trailing},
      {"\\", trailing},
      {"(a|b\\", trailing},
      {"[\\", trailing},
      {"[a\\", trailing},
      {"[!-\\", trailing},
      // A balanced match with neither of its characters.
      {"\\m", "balanced chars expected"},
  };
  const long page = sysconf(_SC_PAGESIZE);
  char* guarded = (char*)mmap(nullptr, size_t(page) * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(guarded, MAP_FAILED);
  ASSERT_EQ(mprotect(guarded + page, size_t(page), PROT_NONE), 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pattern);
    size_t size = strlen(row.pattern) + 1;
    char* exact = (char*)malloc(size);
    memcpy(exact, row.pattern, size);
    char* at_page_end = guarded + page - size;
    memcpy(at_page_end, row.pattern, size);
    for (const char* pattern : {(const char*)exact, (const char*)at_page_end}) {
      const SQChar* error = nullptr;
      SQRex* rex = sqstd_rex_compile(pattern, &error);
      EXPECT_EQ(rex, nullptr);
      if (rex) sqstd_rex_free(rex);
      std::string text = rex ? "(compiled)" : error;
      EXPECT_NE(text.find(row.error), std::string::npos) << text;
    }
    free(exact);
  }
  munmap(guarded, size_t(page) * 2);
  // Patterns ending just after an escape or a balanced match compile as
  // before.
  for (const char* pattern : {"a\\\\", "[a\\]]", "\\m()", "x\\d", "[\\t-\\r]"}) {
    const SQChar* error = nullptr;
    SQRex* rex = sqstd_rex_compile(pattern, &error);
    EXPECT_NE(rex, nullptr) << pattern << ": " << (error ? error : "");
    if (rex) sqstd_rex_free(rex);
  }
}
