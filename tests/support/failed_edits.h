// A broken edit of a script file for the tests of failed reloads: before its
// error it makes what a run can make (a global holding memory that would
// pile up over runs, a cycle, an included file's record), each edit its own,
// and changes what the last good run made: kept_by_good_run's globals when
// they are there, and any tables and arrays the test names.
#pragma once

#include "scripting/sqbind.h"

#include <string>
#include <vector>

// What a good run makes for the broken edits to change: a global array, and
// a table holding a nested table, arrays and a function.
inline const char* const kept_by_good_run =
    "hoard <- [1, 2, 3];\n"
    "kept <- {inner = {a = 1, list = [4, 5]}, list = [6, 7], f = @() 8};\n";
// A script expression, true while those are as the good run made them.
inline const char* const kept_as_made =
    "hoard.len() == 3 && hoard[2] == 3 && kept.len() == 3 && kept.inner.len() == 2 && kept.inner.a == 1 && "
    "kept.inner.list.len() == 2 && kept.inner.list[1] == 5 && kept.list.len() == 2 && kept.list[1] == 7 && "
    "kept.f() == 8";

// Script text defining mess_up(x, n), which changes a table or an array x:
// it empties the tables and arrays x holds, then a table has each slot
// replaced, one added, all removed and another added; an array is appended
// to, has its first element replaced, one inserted and grows.
inline const char* const mess_up_function = R"(
local function mess_up(x, n) {
  foreach (k, v in x) if (typeof v == "table" || typeof v == "array") v.clear();
  if (typeof x == "table") {
    foreach (k, v in x) x[k] = "replaced " + n;
    x["added_" + n] <- array(500, n);
    x.clear();
    x.spare <- {n = n};
  } else {
    x.append(array(2000, n));
    x[0] = {n = n};
    x.insert(0, "first " + n);
    x.resize(x.len() + 100, n);
  }
}
)";

// targets: script expressions of more tables and arrays the edit changes, in
// order (what a table or array holds before the table or array).
inline std::string failing_edit(int n, const std::vector<std::string>& targets = {})
{
  const std::string i = std::to_string(n);
  std::string s = mess_up_function;
  s += "if (!(\"hoard\" in getroottable())) hoard <- [];\n"
       "hoard.append(array(2000, " + i + "));\n"
       "if (\"kept\" in getroottable()) {\n"
       "  foreach (x in [hoard, kept.inner, kept.list, kept]) mess_up(x, " + i + ");\n"
       "}\n";
  for (const std::string& t : targets) s += "mess_up(" + t + ", " + i + ");\n";
  return s + "ring <- {n = " + i + "}; ring.self <- ring;\n"
             "include(\"no_such_file_" + i + ".nut\");\n"
             "throw \"broken on purpose " + i + "\";\n";
}

// The value of a script expression in vm as text, "" when it fails.
inline std::string script_probe(HSQUIRRELVM vm, const std::string& expr)
{
  const std::string code = "return \"\" + (" + expr + ");";
  sqbind::StackRestore restore(vm);
  if (!compile_script_buffer(vm, code.c_str(), SQInteger(code.size()), "probe")) return "";
  sq_pushroottable(vm);
  const SQChar* text = nullptr;
  if (SQ_FAILED(sq_call(vm, 1, SQTrue, SQTrue)) || SQ_FAILED(sq_getstring(vm, -1, &text))) return "";
  return text;
}
