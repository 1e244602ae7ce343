// scriptBudget: the time budget of script work, and stopping script and
// world work when the game is closing.
//
// Every entry into a script from the game (a script file run at start-up or
// reload, world or universe generation, an event, a tooltip, a sky or sound
// call, a plug-in's call) is marked by a ScriptEntry on the C stack. The
// outermost entry starts the clock with its kind's budget; entries nested in
// it into the same VM or one of its threads (a native calling back into a
// script, a script including a file) share that budget. An entry into another VM (the world
// script's set_sun_dir calling the sky script) runs under a budget of its own
// kind counted from its own start, but never past the outer one's end: when
// its own runs out, that VM is refused, the nested entry fails and the outer
// script gets the failure as from any native, its own budget untouched.
// Natives' own work counts against the budget too: they run between the
// checks.
// While an entry runs, what is allocated is charged to its VM's memory
// budget; its end charges again the budget charged before (scriptHeap).
//
// The VMs' limit hook (scriptHeap) calls script_time_check on every script
// call and backward jump, and the long natives of the string library, the
// compiler and array.sort call the hook as they work. Past the budget every
// check, until the entry whose budget it is ends, raises "script ran too long" with
// the script's call stack: a script that catches the error cannot go on, and
// an entry whose script swallowed it still reports it (stopped()). The VM of
// an entry whose own budget ran out then refuses every further entry, nested
// or not (refused(), with the same text) until its script files are run again
// (script_budget_forgive), so a runaway per-tick function costs one budget,
// not one per tick; the game shows the refusal once, not at every refused
// call (error()).
//
// Calls the game makes every tick or frame (every entry into the VMs of
// ScriptTickVm below) run under a budget measured against the 50 ms tick
// instead, in the processor time the calling thread uses from the call's
// start: one such call may use script_tick_budget_ms of it, and all of them
// together at most script_tick_share_percent of any SCRIPT_TICK_WINDOW_MS of
// real time. Past either the VM is refused as above, so a slow per-tick
// function costs one short stall and the game then runs at its full rate.
// Time the system kept the thread off the processor (a busy machine) counts
// for neither, so a call is never refused for a wait; real time bounds such a
// call only at the event budget. A native's work is not cut short: a call
// that spent its time in one counts in the window when it returns. The
// processor time costs a system call to read, the clock hardly anything: a
// call's checks read it only once the clock says its time may be used up
// (the processor time grows no faster), a call reads it at its start unless
// it was read within the last millisecond, and at its end only when the call
// took a millisecond or more (a shorter one counts its real time, and the
// calls of a window count no more than the processor time the thread used
// in it, read once a slice of the window: short calls kept waiting are not
// refused for their share).
//
// Script code that runs outside any entry (a metamethod of a script value a
// native reads, say) shares one event budget between two of the game's quiet
// points (script_budget_quiet_point: the start of every tick and frame);
// without quiet points it has none, as in tests.
//
// Closing: the game installs a poll (set_script_close_poll) that says whether
// the user or the system asked it to close. While work runs it is asked at
// most every 50 ms; once it says yes, every check fails with "script stopped:
// the game is closing" and script_work_should_stop() is true for good, so
// script and world work unwind within moments and the main loop shuts down.
//
// The clock is read on the first checks of an entry, then every few checks
// while they come quickly and on every check while they come far apart (a
// script calling slow natives), so a check mostly costs a decrement. Main
// thread only.
#pragma once

#include <squirrel.h>

#include <cstdint>

enum ScriptBudgetKind
{
  SCRIPT_BUDGET_EVENT,       // a call made while the game runs
  SCRIPT_BUDGET_GENERATION,  // script files run, a world or universe generated
  SCRIPT_BUDGET_TICK,        // a call made every tick or frame
};

// Milliseconds each kind may run; read from the configuration at start-up,
// where they are whole seconds ("script_time_limit" for generation,
// "script_event_time_limit" for the rest).
extern int64_t script_generation_budget_ms;
extern int64_t script_event_budget_ms;
enum
{
  SCRIPT_GENERATION_SECONDS_DEFAULT = 60,
  SCRIPT_EVENT_SECONDS_DEFAULT = 10,
};
// Milliseconds of processor time one call made every tick or frame may use,
// and the percent of any SCRIPT_TICK_WINDOW_MS all of them may use together.
extern int64_t script_tick_budget_ms;
extern int script_tick_share_percent;
enum
{
  SCRIPT_TICK_CALL_MS_DEFAULT = 40,
  SCRIPT_TICK_WINDOW_MS = 3000,
  SCRIPT_TICK_SHARE_PERCENT = 40,
};

class ScriptEntry
{
public:
  explicit ScriptEntry(HSQUIRRELVM vm, ScriptBudgetKind kind = SCRIPT_BUDGET_EVENT);
  ~ScriptEntry();
  // An entry into a VM that ran too long before: nothing may run (error()
  // says why).
  bool refused() const { return wasRefused; }
  // The budget ran out or the game is closing: the entry has failed whatever
  // its script returned.
  bool stopped() const;
  // The text of the refusal or of the stop. A VM's refusal reaches the game
  // once: the error of the call that ran too long (or of the first call
  // refused, when calls took too much of a window) says so; later calls get
  // sqbind::SquirrelError::quiet_text, which the game shows nowhere.
  const char* error() const;

  ScriptEntry(const ScriptEntry&) = delete;
  ScriptEntry& operator=(const ScriptEntry&) = delete;

private:
  HSQUIRRELVM vm;
  bool outermost;
  bool wasRefused = false;
  bool quiet = false;              // refused, and the refusal was shown before
  bool ownsBudget = false;         // else it shares the enclosing entry's
  const void* enclosingVm;         // the VM of the entry around this one
  void* enclosingHeap;             // the memory budget charged before it began
};

// The limit hook's time check: SQ_OK, or the error raised in vm.
SQInteger script_time_check(HSQUIRRELVM vm);
// For natives and world work at their progress points: true when the running
// entry's budget has run out or the game is closing.
bool script_work_should_stop();
// True once a close request has stopped work: what that work built is
// unfinished and must not be saved.
bool script_work_cut_short();

// No script runs now (the game calls it at the start of every tick and frame).
void script_budget_quiet_point();
// poll() returns true when the game has been asked to close; null for none.
void set_script_close_poll(bool (*poll)());
// vm's script files run again (or vm is new or closed): it takes entries again.
void script_budget_forgive(HSQUIRRELVM vm);

// ---- the VMs the game calls every tick or frame ----
// The whole list: every entry into these VMs (outside their files' runs) is
// made every tick or frame, or per object in a tick, and runs under the
// tick's budget. The module that makes each VM marks it with its row.
enum ScriptTickVm : int
{
  SCRIPT_TICK_EFFECT,  // update_fx each tick; an effect's function per object or event (scripting/fxScript.cpp)
  SCRIPT_TICK_SKY,     // get_sky_colors as the sun moves (worldrender/sky.cpp)
  SCRIPT_TICK_SOUND,   // a sound event's function per sound played (gameshell/soundEvents.cpp); do_music_chaining
  SCRIPT_TICK_VMS
};
// Its name in the log ("effect").
const char* script_tick_vm_name(ScriptTickVm which);
// vm is `which` of the table: its event entries run under the tick's budget.
void script_budget_every_tick(HSQUIRRELVM vm, ScriptTickVm which);
// vm is new or closed: forgiven, and no longer called every tick.
void script_budget_vm_closed(HSQUIRRELVM vm);
// Logs, for each VM called every tick, its longest call and the most
// processor time its calls took in one window (the game does at shut-down).
void log_script_tick_times();
// Reads the two budgets from the configuration store.
void read_script_budgets();
// For tests: forgets a close request and every refused VM.
void reset_script_budget_state();

// A script entry is running (the C stack holds a ScriptEntry): a VM may be
// executing below the caller, so it must not be closed from here.
bool script_entry_active();

// A close request has been seen: the game calls no script from here on, and
// the entries made once per object (effects, sounds) show no error for it.
bool script_game_closing();
