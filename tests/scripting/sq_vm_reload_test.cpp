// SqReloadableVM: files run once, re-run when their time changes, and what a
// failing re-run leaves behind. A file rewritten in place within one tick of
// the file system's clock may keep its time, so every edit sets its time
// explicitly.
#include <gtest/gtest.h>

#include "scripting/scriptHeap.h"
#include "scripting/sqVMReload.h"

#include "script_test_support.h"
#include "support/failed_edits.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "support/test_dir.h"

using namespace sqbind;

namespace
{

class ReloadTest : public testing::Test
{
protected:
  std::string dir;
  SqReloadableVM rvm;
  time_t clock = 1600000000;

  void SetUp() override
  {
    dir = make_test_dir("reload");
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(rvm.create(1024));
  }
  void TearDown() override
  {
    rvm.close();
    remove_test_dir(dir);
  }

  std::string path(const char* name) { return dir + "/" + name; }

  // A script that counts its runs in runs_<name>, then runs body.
  static std::string counted(const char* name, const char* body = "")
  {
    return std::string("runs_") + name + " <- (\"runs_" + name + "\" in getroottable() ? runs_" + name +
           " : 0) + 1;\n" + body + "\n";
  }

  void setTime(const std::string& p)
  {
    timespec times[2] = {{clock, 0}, {clock, 0}};
    clock += 10;
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  }
  // Rewrites the file in place.
  void write(const char* name, const std::string& text)
  {
    std::string p = path(name);
    FILE* f = fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
    setTime(p);
  }
  // Replaces the file the way editors save: a new file renamed over it.
  void replace(const char* name, const std::string& text)
  {
    std::string tmp = path("editor.tmp");
    FILE* f = fopen(tmp.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
    setTime(tmp);
    ASSERT_EQ(rename(tmp.c_str(), path(name).c_str()), 0);
  }

  SQInteger global(const char* name)
  {
    StackRestore restore(rvm.vm);
    sq_pushroottable(rvm.vm);
    sq_pushstring(rvm.vm, name, -1);
    if (SQ_FAILED(sq_get(rvm.vm, -2))) return -1;
    SQInteger i = -2;
    sq_getinteger(rvm.vm, -1, &i);
    return i;
  }
  bool include(const char* name)
  {
    bool ok = false;
    capture_stdout([&] { ok = rvm.include(path(name).c_str()); });
    return ok;
  }
  bool reload(bool force)
  {
    bool ok = false;
    capture_stdout([&] { ok = rvm.reload(force); });
    return ok;
  }
};

}  // namespace

TEST_F(ReloadTest, IncludeRunsAFileOnceWhateverItsCase)
{
  EXPECT_FALSE(rvm.filesChanged());
  EXPECT_TRUE(rvm.reloadFiles(false));
  write("a.nut", counted("a"));
  EXPECT_TRUE(include("a.nut"));
  std::string upper = path("a.nut");
  for (char& c : upper) c = (char)toupper(c);
  EXPECT_TRUE(rvm.include(upper.c_str()));
  EXPECT_EQ(global("runs_a"), 1);
  EXPECT_EQ(rvm.files.num, 1);

  EXPECT_FALSE(include("missing.nut"));
  EXPECT_EQ(rvm.files.num, 2);  // listed, so a later reload tries again
}

TEST_F(ReloadTest, EditedFilesAreRerunByThePoll)
{
  write("a.nut", counted("a", "value <- 1;"));
  write("b.nut", counted("b"));
  ASSERT_TRUE(include("a.nut"));
  ASSERT_TRUE(include("b.nut"));
  EXPECT_FALSE(rvm.filesChanged());

  write("a.nut", counted("a", "value <- 2;"));
  EXPECT_TRUE(rvm.filesChanged());
  EXPECT_TRUE(reload(false));
  EXPECT_EQ(global("runs_a"), 2);
  EXPECT_EQ(global("runs_b"), 1);
  EXPECT_EQ(global("value"), 2);
  EXPECT_FALSE(rvm.filesChanged());

  replace("b.nut", counted("b", "value <- 3;"));
  EXPECT_TRUE(rvm.filesChanged());
  EXPECT_TRUE(reload(false));
  EXPECT_EQ(global("runs_a"), 2);
  EXPECT_EQ(global("runs_b"), 2);
  EXPECT_EQ(global("value"), 3);
}

TEST_F(ReloadTest, FailingRunIsUndoneToTheLastGoodOne)
{
  write("a.nut", "function f() { return 1; }\nfunction h() { return f(); }\n");
  ASSERT_TRUE(include("a.nut"));
  SqFunc<int> h;
  h.bindRoot(rvm.vm, "h");
  write("a.nut", "function f() { return 2; }\nthrow \"bad\";\nfunction g() { return 3; }\n");
  std::string out = capture_stdout([&] { EXPECT_FALSE(rvm.reload(false)); });
  EXPECT_NE(out.find("ERROR: bad"), std::string::npos) << out;
  // The last good run's functions find its globals again.
  EXPECT_EQ(h(), 1);
  h.release();
  SqFunc<int> g;
  g.bindRoot(rvm.vm, "g");
  EXPECT_TRUE(g.isNull());
  EXPECT_FALSE(rvm.filesChanged());  // not re-run until it changes again
}

// Any number of failed runs, of any shape, leave the VM's charge where the
// last good run left it, and the next good edit runs.
TEST_F(ReloadTest, FailedRunsGiveBackWhatTheyMade)
{
  struct Case
  {
    const char* name;
    const char* broken;  // %d: the edit's number
  } cases[] = {
      {"thrown after replacing the globals",
       "function f() { return %d; }\nif (!(\"hoard\" in getroottable())) hoard <- [];\n"
       "hoard.append(array(2000, %d));\nthrow \"broken on purpose %d\";\n"},
      {"a cycle made, then thrown", "t <- {n = %d}; t.self <- t; u <- [t, @() t];\nthrow \"broken\";\n"},
      {"new files included, then thrown", "include(\"%s/n%d.nut\"); include(\"%s/m%d.nut\");\nthrow \"broken\";\n"},
      {"does not compile", "function f() { return %d \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("a.nut", "function f() { return 1; }\nkept <- array(1000, 0);\n");
    rvm.files.clear();
    ASSERT_TRUE(include("a.nut"));
    const int listed = rvm.files.num;
    const size_t before = script_heap_used(rvm.vm);
    for (int i = 0; i < 100; i++) {
      char text[512];
      if (strstr(c.broken, "%s"))
        snprintf(text, sizeof(text), c.broken, dir.c_str(), i, dir.c_str(), i);
      else
        snprintf(text, sizeof(text), c.broken, i, i, i);
      write("a.nut", text);
      EXPECT_FALSE(reload(true));
    }
    EXPECT_EQ(rvm.files.num, listed);
    // Within a few allocator blocks of the level before the failures.
    EXPECT_LE(script_heap_used(rvm.vm), before + 4096);
    write("a.nut", "function f() { return 7; }\nkept <- array(1000, 0);\n");
    EXPECT_TRUE(reload(true));
    SqFunc<int> f;
    f.bindRoot(rvm.vm, "f");
    EXPECT_EQ(f(), 7);
    f.release();
    EXPECT_LE(script_heap_used(rvm.vm), before + 4096);
  }
}

// A table only the game holds, which scripts reach through the native "held".
HSQOBJECT held_by_game;
SQInteger push_held(HSQUIRRELVM vm)
{
  sq_pushobject(vm, held_by_game);
  return 1;
}

// A failed run that changes what the last good run made, by any way a script
// has to it, leaves it as it was: the same objects with the same contents (in
// the same order), and the VM's charge where it was.
TEST_F(ReloadTest, FailedRunsLeaveWhatTheLastGoodRunMadeAsItWas)
{
  {
    StackRestore restore(rvm.vm);
    sq_newtable(rvm.vm);
    sq_pushstring(rvm.vm, "a", -1);
    sq_pushinteger(rvm.vm, 1);
    sq_newslot(rvm.vm, -3, SQFalse);
    sq_getstackobj(rvm.vm, -1, &held_by_game);
    sq_addref(rvm.vm, &held_by_game);
    sq_pushroottable(rvm.vm);
    sq_pushstring(rvm.vm, "held", -1);
    sq_newclosure(rvm.vm, push_held, 0);
    sq_newslot(rvm.vm, -3, SQFalse);
  }
  struct Case
  {
    const char* name;
    std::string good, broken, probe;  // probe: a script expression the failures must not change
  } cases[] = {
      {"globals emptied, appended to and replaced", kept_by_good_run, failing_edit(1), kept_as_made},
      {"a table only the game holds", "", "held().clear(); held().b <- array(100, 0); throw \"broken\";",
       "held().len() + \" \" + held().a"},
      {"delegates", "proto <- {x = 1}; d <- {}; d.setdelegate(proto);",
       "d.setdelegate(null); proto.setdelegate(d); proto.x = 2; throw \"broken\";",
       "d.x + \" \" + (proto.getdelegate() == null)"},
      {"a class and its instance", "class C { v = 1; function m() { return 1; } }\nobj <- C();",
       "obj.v = 5; C.extra <- function() { return 2; }; throw \"broken\";",
       "obj.v + \" \" + obj.m() + \" \" + (\"extra\" in C)"},
      {"free variables and a function's root",
       "local count = 0;\nfunction next_id() { return ++count; }\nfunction peek() { return count; }\n"
       "function get_g() { return g; }\ng <- 1;",
       "next_id(); next_id(); get_g.setroot({g = 2}); throw \"broken\";", "peek() + \" \" + get_g()"},
      {"the root and constant tables replaced", "g <- 1;",
       "const broken_const = 1; setroottable({}); setconsttable({}); throw \"broken\";",
       "g + \" \" + (\"broken_const\" in getconsttable())"},
      {"a table only a suspended generator holds",
       "gen <- (function() { local t = {a = 1}; while (true) yield t; })(); resume gen;",
       "local t = resume gen; t.a = 5; t.b <- array(100, 0); throw \"broken\";",
       "(resume gen).len() + \" \" + (resume gen).a"},
      {"the order of a table's slots",
       "ordered <- {}; for (local i = 0; i < 40; i++) ordered[\"k\" + i] <- i;\n"
       "function order() { local s = \"\"; foreach (k, v in ordered) s += k; return s; }",
       "ordered.clear(); for (local i = 39; i >= 0; i--) ordered[\"k\" + i] <- i;\n"
       "for (local i = 0; i < 200; i++) ordered[\"x\" + i] <- i; throw \"broken\";",
       "order()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("a.nut", c.good);
    rvm.files.clear();
    ASSERT_TRUE(include("a.nut"));
    const std::string before = script_probe(rvm.vm, c.probe);
    ASSERT_NE(before, "");
    if (c.probe == kept_as_made) {
      EXPECT_EQ(before, "true");
    }
    const size_t used = script_heap_used(rvm.vm);
    for (int i = 0; i < 100; i++) {
      write("a.nut", c.broken);
      EXPECT_FALSE(reload(true));
    }
    EXPECT_EQ(script_probe(rvm.vm, c.probe), before);
    EXPECT_LE(script_heap_used(rvm.vm), used + 4096);
  }
  sq_release(rvm.vm, &held_by_game);
}

TEST_F(ReloadTest, StopsAtTheFirstFailingFile)
{
  write("a.nut", counted("a"));
  write("b.nut", counted("b"));
  write("c.nut", counted("c"));
  ASSERT_TRUE(include("a.nut"));
  ASSERT_TRUE(include("b.nut"));
  ASSERT_TRUE(include("c.nut"));
  write("a.nut", counted("a"));
  write("b.nut", counted("b", "throw \"broken\";"));
  write("c.nut", counted("c"));
  // The failed run is undone, a's part of it too; c never ran. The poll
  // waits for the next edit rather than failing again.
  EXPECT_FALSE(reload(false));
  EXPECT_EQ(global("runs_a"), 1);
  EXPECT_EQ(global("runs_b"), 1);
  EXPECT_EQ(global("runs_c"), 1);
  EXPECT_FALSE(rvm.filesChanged());

  // Once b is mended, every file changed since the last good run runs again.
  write("b.nut", counted("b"));
  EXPECT_TRUE(rvm.filesChanged());
  EXPECT_TRUE(reload(false));
  EXPECT_EQ(global("runs_a"), 2);
  EXPECT_EQ(global("runs_b"), 2);
  EXPECT_EQ(global("runs_c"), 2);
  EXPECT_TRUE(reload(false));  // and then none is left waiting
  EXPECT_EQ(global("runs_a"), 2);
  EXPECT_EQ(global("runs_c"), 2);
}

TEST_F(ReloadTest, ForcedReloadRerunsEveryFileInIncludeOrder)
{
  write("inner.nut", "order.append(\"inner\");\n");
  write("outer.nut", "order.append(\"outer\");\ninclude(dir + \"/inner.nut\");\n");
  {
    StackRestore restore(rvm.vm);
    sq_pushroottable(rvm.vm);
    sq_pushstring(rvm.vm, "dir", -1);
    sq_pushstring(rvm.vm, dir.c_str(), -1);
    sq_newslot(rvm.vm, -3, SQFalse);
    sq_pushstring(rvm.vm, "order", -1);
    sq_newarray(rvm.vm, 0);
    sq_newslot(rvm.vm, -3, SQFalse);
  }
  ASSERT_TRUE(include("outer.nut"));
  EXPECT_EQ(rvm.files.num, 2);
  EXPECT_TRUE(reload(true));

  StackRestore restore(rvm.vm);
  sq_pushroottable(rvm.vm);
  sq_pushstring(rvm.vm, "order", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(rvm.vm, -2)));
  const char* expected[] = {"outer", "inner", "outer", "inner"};
  ASSERT_EQ(sq_getsize(rvm.vm, -1), 4);
  for (int i = 0; i < 4; i++) {
    sq_pushinteger(rvm.vm, i);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(rvm.vm, -2)));
    const SQChar* s = "";
    sq_getstring(rvm.vm, -1, &s);
    EXPECT_STREQ(s, expected[i]);
    sq_poptop(rvm.vm);
  }
}

TEST_F(ReloadTest, RecreatingTheVmKeepsTheList)
{
  write("a.nut", counted("a"));
  ASSERT_TRUE(include("a.nut"));
  ASSERT_TRUE(rvm.create(1024));
  EXPECT_TRUE(include("a.nut"));
  EXPECT_EQ(global("runs_a"), -1);  // not run in the new VM
  EXPECT_TRUE(reload(true));
  EXPECT_EQ(global("runs_a"), 1);
}

// A script's include of a name too long for a full path is a script error,
// not the end of the program; the list of files stays as it was.
TEST_F(ReloadTest, IncludeOfAPathTooLongIsAScriptError)
{
  const std::string far(300, 'a');
  write("long.nut", "caught <- 0;\ntry { include(\"" + far + ".nut\"); } catch (e) { caught = e == \"include: path too long\" ? 1 : 2; }\n");
  ASSERT_TRUE(include("long.nut"));
  EXPECT_EQ(global("caught"), 1);
  EXPECT_EQ(rvm.files.num, 1);
}

// A script including names in a loop lists each once: its records are charged
// to the VM, a name listed before (in any case) is found again and runs
// nothing, and the records of a list cleared from outside are given back.
TEST_F(ReloadTest, IncludedRecordsAreChargedToTheVmAndFoundAgain)
{
  const int n = SQ_MAX_WATCHED_FILES - 1;  // with loop.nut itself, a full list
  std::string again = path("NX");
  for (char& c : again) c = (char)toupper(c);
  write("loop.nut", "for (local i = 0; i < " + std::to_string(n) + "; i++) include(\"" + path("nx") + "\" + i);\n" +
                        "for (local i = 0; i < " + std::to_string(n) + "; i++) include(\"" + again + "\" + i);\n");
  const size_t before = script_heap_used(rvm.vm);
  include("loop.nut");
  EXPECT_EQ(rvm.files.num, n + 1);
  const size_t after = script_heap_used(rvm.vm);
  EXPECT_GE(after - before, size_t(n) * sizeof(SqReloadableVM::FileRecord));

  rvm.files.clear();
  write("a.nut", counted("a"));
  EXPECT_TRUE(include("a.nut"));
  EXPECT_EQ(rvm.files.num, 1);
  EXPECT_LT(script_heap_used(rvm.vm), after - size_t(n) * sizeof(SqReloadableVM::FileRecord));

  // A record replaced from outside, the count the same: the file it named
  // runs again when included, and the one now listed is found.
  write("b.nut", counted("b"));
  snprintf(rvm.files[0].path, sizeof(rvm.files[0].path), "%s", path("b.nut").c_str());
  EXPECT_TRUE(include("b.nut"));
  EXPECT_EQ(global("runs_b"), -1);
  EXPECT_TRUE(include("a.nut"));
  EXPECT_EQ(global("runs_a"), 2);
}

// The list holds at most SQ_MAX_WATCHED_FILES files: the include past it is a
// script error that lists nothing, so the poll's work stays bounded; files
// listed before are still found.
TEST_F(ReloadTest, IncludePastTheListsCapIsAScriptError)
{
  write("loop.nut", "caught <- \"\";\ntry { for (local i = 0; i < " + std::to_string(SQ_MAX_WATCHED_FILES + 10) +
                        "; i++) include(\"" + path("nx") + "\" + i); } catch (e) { caught = e; }\n");
  EXPECT_TRUE(include("loop.nut"));
  EXPECT_EQ(rvm.files.num, SQ_MAX_WATCHED_FILES);
  StackRestore restore(rvm.vm);
  sq_pushroottable(rvm.vm);
  sq_pushstring(rvm.vm, "caught", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(rvm.vm, -2)));
  const SQChar* caught = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(rvm.vm, -1, &caught)));
  const std::string full = "include: too many script files (at most " + std::to_string(SQ_MAX_WATCHED_FILES) + ")";
  EXPECT_STREQ(caught, full.c_str());
  EXPECT_FALSE(rvm.filesChanged());
  EXPECT_TRUE(include("nx7"));
  EXPECT_EQ(rvm.files.num, SQ_MAX_WATCHED_FILES);
}
