// One fault in a save's file operations, through slot_file_fault_hook: every
// operation is logged; the one numbered `at` (from 0), or the first of kind
// `op` on a path ending with `suffix`, fails with `err`, or with err 0 kills
// the process just before it runs.
#pragma once

#include "gameshell/slotFiles.h"

#include <csignal>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace save_test
{
struct FileFault
{
  int at = -1;
  SlotFileOp op = SLOT_FILE_OPEN;
  const char* suffix = nullptr;
  int err = 0;
  std::vector<std::pair<SlotFileOp, std::string>> log;

  static FileFault& current()
  {
    static FileFault f;
    return f;
  }

  static int hook(SlotFileOp op, const char* path)
  {
    FileFault& f = current();
    int n = int(f.log.size());
    f.log.emplace_back(op, path);
    std::string p = path;
    bool hit = f.at >= 0 ? n == f.at
                         : f.suffix && op == f.op && p.size() >= strlen(f.suffix) &&
                               p.compare(p.size() - strlen(f.suffix), std::string::npos, f.suffix) == 0;
    if (!hit) return 0;
    if (f.err == 0) raise(SIGKILL);
    f.at = -1, f.suffix = nullptr;  // one fault only
    return f.err;
  }

  // Logs from now on; no fault.
  static void count()
  {
    current() = FileFault();
    slot_file_fault_hook = hook;
  }
  static void at_op(int n, int err)
  {
    count();
    current().at = n;
    current().err = err;
  }
  static void at_first(SlotFileOp op, const char* suffix, int err)
  {
    count();
    current().op = op;
    current().suffix = suffix;
    current().err = err;
  }
  static void off() { slot_file_fault_hook = nullptr; }
};
}  // namespace save_test
