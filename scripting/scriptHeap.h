// scriptHeap: the memory and call-depth ceilings of the script VMs.
//
// Squirrel allocates through this module (the library is built without its
// default allocator): every block carries a small header naming the budget it
// was charged to, so a free gives the bytes back to the same budget. A block
// is charged what it costs: its size and the allocators' headers. A VM's
// budget lives in its shared state; the VM's limit hook (called on every
// script call and backward jump, and every 1,024 instructions), every bound
// native and every entry into the VM make that budget the one charged until
// another VM runs (an entry's end charges again the one charged before it),
// and the hook raises a script error when the call depth or the bytes in use
// pass the ceiling. The script then fails like on any other error and the
// game goes on. Allocations made while no VM has run are charged to no
// ceiling.
//
// The ceiling holds at the allocator: the library asks sq_vm_fits before any
// request a script can make large (a concatenation, the scratch pad, clones,
// sized arrays and slices) and fails the script with "script memory limit
// exceeded" when it would pass the ceiling. A smaller request that passes it,
// or every 8 MiB allocated, has the hook called before the next instruction.
// The native stack that script work uses below the outermost entry into a
// script (script_heap_stack_base: nested calls through natives, threads
// called from scripts) counts against the ceiling as the heap does.
//
// Squirrel's own recursion in native code (freeing or collecting deeply nested
// values, sorting) is bounded by the memory ceiling; the game runs its VMs on
// a thread whose stack is deep enough for whatever fits under it
// (engine/largeStack.h). The compiler bounds the nesting of the text it reads.
//
// Budgets are never freed (blocks charged to one may outlive its VM); the
// budget of a closed VM is reused once nothing is charged to it. The
// module stands alone (it is linked into the Squirrel library). Main thread
// only.
#pragma once

#include <squirrel.h>

#include <cstddef>
#include <cstdint>

enum
{
  SCRIPT_MAX_CALL_DEPTH = 4000,
};
// Bytes one VM may hold: far above what the world scripts use.
constexpr size_t SCRIPT_MEMORY_CEILING = size_t(256) << 20;

// Gives a newly opened VM its own budget and installs the limit hook.
void script_heap_attach(HSQUIRRELVM vm, size_t ceiling = SCRIPT_MEMORY_CEILING,
                        int max_call_depth = SCRIPT_MAX_CALL_DEPTH);
// Before vm is closed: its budget may be given to a VM opened later.
void script_heap_detach(HSQUIRRELVM vm);
// Charges the allocations that follow to vm's budget (a VM without one: none).
// Every bound native calls it with the VM it was called from, as the limit
// hook does not run between a script's natives.
void script_heap_enter(HSQUIRRELVM vm);
// An entry into vm from native code (ScriptEntry) begins: vm's budget is
// charged (none without one) until script_heap_end_entry, given what this
// returned, charges again the budget charged before; so what the code around
// a nested call into another VM makes after it returns is its own VM's.
void* script_heap_begin_entry(HSQUIRRELVM vm);
void script_heap_end_entry(void* before);
// Bytes currently charged to vm's budget (0 without one).
size_t script_heap_used(HSQUIRRELVM vm);
// The most bytes charged to vm's budget at once since the last reset (0
// without one).
size_t script_heap_peak(HSQUIRRELVM vm);
void script_heap_reset_peak(HSQUIRRELVM vm);
// The bytes vm may still allocate before its ceiling (SIZE_MAX without one).
size_t script_heap_room(HSQUIRRELVM vm);
// Where the native stack stood when the outermost entry into a script began
// (null: none now). Set and cleared by scriptBudget.
void script_heap_stack_base(const void* base);
// Asked by the limit hook after the memory and depth ceilings (the time
// budget's check, scripting/scriptBudget); null for none.
extern SQInteger (*script_heap_time_check)(HSQUIRRELVM vm);
// While the limit hook runs script_heap_time_check: the monotonic clock in
// nanoseconds if the hook read it already (0 otherwise), so one check reads
// the clock once.
extern int64_t script_heap_check_clock;

// ---- native memory a script makes ----
// A native object a script makes (a map, a ramp, a vec4f) lives in a block
// charged to the running VM's budget like the VM's own, so the ceiling holds
// for it too; a world object a script makes, which lives on elsewhere, is
// charged by script_heap_charge until its script instance goes. Natives check
// before they make anything, so nothing is half made when it does not fit.

// True when a native block of size bytes fits under the running VM's ceiling.
bool script_heap_fits(size_t size);
// A block of size bytes (zeroed when zero is set) charged to the running VM's
// budget whether or not it fits (ask script_heap_fits first); null when the
// system has no memory. Freed with script_heap_free only.
void* script_heap_alloc(size_t size, bool zero);
void script_heap_free(void* p);
// Charges bytes held elsewhere to the running VM's budget: the budget to give
// them back to (script_heap_uncharge), or null, with nothing charged, when
// they do not fit.
void* script_heap_charge(size_t bytes);
void script_heap_uncharge(void* budget, size_t bytes);

// The budget charged farthest past its ceiling, open or closed (what a
// closed VM made may still be charged to it), when one is charged more than
// margin past it: true, with its charge and ceiling; false otherwise. A
// charge passes the ceiling only where a native charges without asking
// first (script_heap_alloc) or a small request goes over.
bool script_heap_over_ceiling(size_t margin, size_t* used, size_t* ceiling);

// ---- the second line ----
// A native path that allocates without charging still cannot take the
// machine: the limit hook also watches the process's memory (its resident
// size, or the sanitizer's count of live heap bytes where one runs) against
// its level when the outermost run of script code began (every call into a
// VM from native code that no script is running under, inside a ScriptEntry
// or not), and fails the
// script with "script memory limit exceeded" once it grew past the running
// VM's ceiling and SCRIPT_NATIVE_MARGIN. The level is first read once the
// entry has run a millisecond (a short call never reads it), then at most
// once a millisecond of script work (and the clock every few hundred hook
// calls at most), so the check costs the hook almost nothing. The margin is well above what the game's other threads and the
// allocator's retained pages add during one entry, and far below what would
// endanger the machine.
constexpr size_t SCRIPT_NATIVE_MARGIN = size_t(64) << 20;
// The outermost entry into a script (scriptBudget) or run of script code
// begins: the level is taken afresh at the next reading.
void script_heap_new_entry();
// For tests: the process memory the second line reads now (0: it cannot).
size_t script_heap_process_memory();
