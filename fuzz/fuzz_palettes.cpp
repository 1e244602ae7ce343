// The palettes table "gen/palettes.csv", read into a VM of its own whose
// memory ceiling is a little above what the shipped table takes, so that a
// share of the inputs is refused for memory. Beyond crashes it checks that a
// refused file left the VM's charge as it found it (the file's shape is
// weighed before anything is made) and that an accepted one never took the
// VM past its ceiling.
#include "fuzz/fuzzSupport.h"

#include "scripting/palettes.h"
#include "scripting/scriptHeap.h"
#include "scripting/sqbind.h"

#include <cstdio>
#include <cstdlib>

namespace
{

// Room the VM has for the tables: the shipped file takes about 10 KiB, a few
// hundred cells in rows of 200 columns take it all.
constexpr size_t ROOM = 160 << 10;

// A budget of its own, charged nothing yet, with ROOM as its ceiling.
HSQUIRRELVM palettes_vm()
{
  static HSQUIRRELVM vm = [] {
    HSQUIRRELVM v = open_script_vm(1024);
    sq_setprintfunc(v, fuzz_quiet_print, fuzz_quiet_print);
    script_heap_detach(v);
    script_heap_attach(v, ROOM);
    return v;
  }();
  return vm;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static bool ready = (fuzz_use_dir_as_program_folder(), true);
  (void)ready;
  fuzz_write(world_palettes_file, data, size);
  HSQUIRRELVM vm = palettes_vm();
  size_t before = script_heap_used(vm);
  script_heap_reset_peak(vm);
  bool refused = false;
  try {
    load_world_palettes(vm);
  } catch (const sqbind::SquirrelError&) {
    refused = true;
  }
  if (refused && script_heap_used(vm) != before) {
    fprintf(stderr, "a refused file changed the charge from %zu to %zu bytes\n", before, script_heap_used(vm));
    abort();
  }
  if (!refused && script_heap_peak(vm) > ROOM) {
    fprintf(stderr, "the load took the VM to %zu bytes, past its ceiling of %zu\n", script_heap_peak(vm), ROOM);
    abort();
  }
  // Each input starts without a table and frees the one it made: a table
  // kept from input to input would make most runs look like leaks, and
  // libFuzzer then runs them twice and scans the heap.
  sqbind::StackRestore restore(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, "world_palettes", -1);
  sq_deleteslot(vm, -2, SQFalse);
  return 0;
}
