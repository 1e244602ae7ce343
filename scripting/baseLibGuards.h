// baseLibGuards: our own natives in front of Squirrel base library functions
// that a script could turn against the game.
//
// `array(size, fill)` and `array.resize(size, fill)` take
// any number and allocate what they are told; these refuse a size that is
// negative, not finite or more than the VM's memory ceiling leaves room for,
// with a script error, before anything is allocated.
//
// `suspend()` hands control back to whoever resumed the running thread. In a
// thread a script runs (thread.call, wakeup, wakeupthrow) that is the script;
// anywhere else it is the game, which would go on with the VM suspended in
// the middle of the script and its frame left on the stack. There suspend is
// refused with "the <name> script suspended itself" (the name the VM's owner
// gave it), so the game's call fails as on any script error and nothing is
// left suspended. Main thread only.
#pragma once

#include <squirrel.h>

// Replaces root "array" and "suspend", and the arrays' "resize" and the
// threads' "call", "wakeup" and "wakeupthrow", in a newly opened VM.
void guard_base_library(HSQUIRRELVM vm);
// What vm's errors call its script ("world" for "the world script ...").
void set_script_vm_name(HSQUIRRELVM vm, const char* name);
