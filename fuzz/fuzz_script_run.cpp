// Scripts compiled and run in the world VM, as a mod's script runs: the
// game's own world scripts loaded and every native of the world's script API
// at hand, under a time budget of a few milliseconds for each input (the
// game's budgets are seconds; a loop or a slow native ends in the same
// "script ran too long" sooner) and a memory ceiling of 64 MB. Each input's
// globals go into a table of its own whose delegate is the root table, so one
// input's definitions do not pile up; the VM is made anew every few thousand
// inputs. Runs on a deep stack, as the game does.
//
// A leak that shows when a VM is closed comes from some input of its life,
// not from the one running then. With QM_FUZZ_VM_INPUTS=<folder> each VM's
// inputs are kept, and when closing it (also at exit) first leaves a leak
// they are written to <folder>/vm-0/ in the order they ran: running those
// files in that order (the program given the files) shows the leak again.
#include "fuzz/fuzzSupport.h"

#include "scripting/hmGenScript.h"
#include "scripting/scriptBudget.h"
#include "scripting/scriptDumps.h"
#include "scripting/scriptHeap.h"
#include "world_script_doubles.h"

#include "engine/paths.h"
#include "engine/visualLog.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

// Present in a sanitizer build only.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace
{
const int64_t k_budget_ms = 5;
const int k_inputs_per_vm = 4000;
int inputs_on_vm = 0;

const char* const keep_dir = getenv("QM_FUZZ_VM_INPUTS");
std::vector<std::string> vm_life;  // the inputs of the open VM, when kept

// Closes the world VM; with keep_dir, writes its life's inputs if that leaves a leak.
void close_vm()
{
  shutdown_world_script();
  // A leak stays in every later check: only the first VM that shows one is written.
  static bool leak_seen = false;
  if (!keep_dir || !__lsan_do_recoverable_leak_check || leak_seen) {
    vm_life.clear();
    return;
  }
  if (__lsan_do_recoverable_leak_check()) {
    leak_seen = true;
    std::string dir = std::string(keep_dir) + "/vm-0";
    mkdir(keep_dir, 0755);
    mkdir(dir.c_str(), 0755);
    for (size_t i = 0; i < vm_life.size(); i++) {
      char name[32];
      snprintf(name, sizeof(name), "/%06zu", i);
      if (FILE* f = fopen((dir + name).c_str(), "wb")) {
        fwrite(vm_life[i].data(), 1, vm_life[i].size(), f);
        fclose(f);
      }
    }
    fprintf(stderr, "fuzz_script_run: closing a VM leaked; its %zu inputs are in %s\n", vm_life.size(), dir.c_str());
  }
  vm_life.clear();
}

HSQUIRRELVM world_vm()
{
  if (world_script_vm.vm && inputs_on_vm < k_inputs_per_vm) return world_script_vm.vm;
  if (world_script_vm.vm) close_vm();
  if (keep_dir) {
    static bool at_exit = (atexit([] {
                             if (world_script_vm.vm) close_vm();
                           }),
                           true);
    (void)at_exit;
  }
  inputs_on_vm = 0;
  snprintf(app_path, sizeof(app_path), "%s/data/", QM_SOURCE_DIR);
  // BitMap.dumpTga writes into a data folder of this run's own, whose dumps
  // folder is kept small for a run of millions of inputs.
  static bool data_home = [] {
    std::string home = fuzz_dir() + "/data";
    mkdir(home.c_str(), 0755);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    dumps_folder_files = 16;
    dumps_folder_bytes = int64_t(8) << 20;
    return true;
  }();
  (void)data_home;
  script_event_budget_ms = script_generation_budget_ms = 60000;  // the game's scripts load in full
  init_world_script();
  HSQUIRRELVM vm = world_script_vm.vm;
  sq_setprintfunc(vm, fuzz_quiet_print, fuzz_quiet_print);
  script_heap_attach(vm, size_t(64) << 20);
  script_event_budget_ms = script_generation_budget_ms = k_budget_ms;
  return vm;
}

void run_text(const uint8_t* data, size_t size)
{
  HSQUIRRELVM vm = world_vm();
  inputs_on_vm++;
  if (keep_dir) vm_life.emplace_back((const char*)data, size);
  fuzz_run_script_text(vm, data, size, "gen/fuzz.nut", SCRIPT_BUDGET_EVENT);
  // The next input starts with a VM that takes calls and shows no error.
  script_budget_forgive(vm);
  set_error_message(nullptr);
  world_script_calls.order.clear();
  world_script_calls.soundEvents.clear();
  fuzz_forget_recorded_calls();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_on_deep_stack(run_text, data, size);
  return 0;
}
