// World scripts that place objects through the real gameobj plug-in's natives
// (fuzzGame.h): place_world_objects with tables the script builds (thousands
// of vents and portals, many calls, hostile slots), place_castle, place_portal
// and the object classes' constructors. Each input runs in the fuzz game's
// world VM, in a table of its own whose delegate is the root table, as one
// entry with a generation budget of 200 ms, time enough to build a table of
// tens of thousands of entries (a native's work is not cut short: the check
// after it stops the script), under the game's memory ceiling. Every input starts from an empty world on the same
// land; what it placed is removed after it.
#include "fuzz/fuzzGame.h"

#include "gameshell/gameobjFuncs.h"
#include "gameshell/gameobjHost.h"

#include "engine/visualLog.h"
#include "scripting/hmGenScript.h"
#include "scripting/scriptBudget.h"

namespace
{
const int64_t k_budget_ms = 200;

void clear_world()
{
  remove_all_gameobj();
  delete_gameobj();
}

void run_world_script(const uint8_t* data, size_t size)
{
  fuzz_game_init();
  HSQUIRRELVM vm = world_script_vm.vm;
  script_generation_budget_ms = k_budget_ms;
  clear_world();
  fuzz_world_restore();
  fuzz_run_script_text(vm, data, size, "gen/fuzz.nut", SCRIPT_BUDGET_GENERATION);
  script_budget_forgive(vm);
  clear_world();
  fuzz_game_after_input();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_on_deep_stack(run_world_script, data, size);
  return 0;
}
