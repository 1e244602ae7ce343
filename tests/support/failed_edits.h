// A broken edit of a script file for the tests of failed reloads: before its
// error it makes what a run can make (a global holding memory that would
// pile up over runs, a cycle, an included file's record), each edit its own.
#pragma once

#include <string>

inline std::string failing_edit(int n)
{
  const std::string i = std::to_string(n);
  return "if (!(\"hoard\" in getroottable())) hoard <- [];\n"
         "hoard.append(array(2000, " + i + "));\n"
         "ring <- {n = " + i + "}; ring.self <- ring;\n"
         "include(\"no_such_file_" + i + ".nut\");\n"
         "throw \"broken on purpose " + i + "\";\n";
}
