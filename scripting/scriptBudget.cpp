#include "scripting/scriptBudget.h"

#include "scripting/scriptHeap.h"
#include "scripting/sqbind.h"

#include "engine/config.h"
#include "engine/debug.h"
#include "world/genServices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

int64_t script_generation_budget_ms = SCRIPT_GENERATION_SECONDS_DEFAULT * 1000;
int64_t script_event_budget_ms = SCRIPT_EVENT_SECONDS_DEFAULT * 1000;
int64_t script_tick_budget_ms = SCRIPT_TICK_CALL_MS_DEFAULT;
int script_tick_share_percent = SCRIPT_TICK_SHARE_PERCENT;

namespace
{

const int64_t k_ms = 1000000;                 // nanoseconds
const int64_t k_close_poll_every = 50 * k_ms;  // while work runs
// A call made every tick is counted within this much of the processor time
// it uses, so that most calls read that time once or not at all: a call
// shorter than this in real time counts its real time in the window (a wait
// within it counts), and a call that starts within this of the last reading
// counts from that reading as if the thread had run since (a wait between
// them does not count).
const int64_t k_tick_slack = k_ms;
const int k_max_seconds = 24 * 3600;
const int k_max_frames = 8;                   // of the call stack in the error

int depth = 0;              // ScriptEntry objects alive
int64_t deadline = 0;       // of the running budget; 0 until its first check
int64_t budget_ms = 0;     // of the outermost entry
bool generation_budget = false;  // the outermost entry's kind
bool tick_budget = false;   // a call made every tick or frame
int64_t started = 0;        // when the running budget's time began; 0 not yet
// A call made every tick: the thread's processor time when its time began.
int64_t started_cpu = 0;
bool over_real_time = false;  // a call made every tick ran past the event budget
bool expired = false;       // the outermost entry's time ran out
bool closing = false;       // a close request was seen: for good
bool cut_short = false;     // work was stopped because of it
// Script code run outside any entry (a metamethod of a value a native reads)
// counts from the first check after the game's last quiet point.
bool quiet_points = false;  // the game marks them
int64_t loose_start = 0;    // 0: none since the last quiet point
std::string stop_text;      // raised by every check once stopped

// The clock is read every `interval` checks: fewer reads while checks come
// quickly, a read on every check while they come far apart. An entry starts
// reading on every check (its checks may be slow from the first).
int interval = 1;
int countdown = 1;
int64_t last_read = 0;
int64_t next_poll = 0;

bool (*close_poll)() = nullptr;

// VMs whose entry ran too long, with the error they refuse entries with.
// Once the error has reached the game's caller (shown), later refusals fail
// quietly.
struct Refusal
{
  HSQUIRRELVM vm;
  std::string text;
  bool shown;
};
std::vector<Refusal> refused_vms;
const char* const k_refused_note = "\n(the script takes no more calls until it is edited)";

// The budget above (deadline to stop_text) is the innermost entry's that has
// one of its own; the budgets of the entries around it wait here.
struct OuterBudget
{
  int64_t deadline;
  int64_t budget_ms;
  bool generation_budget;
  bool tick_budget;
  bool expired;
  bool over_real_time;
  int64_t started, started_cpu;
  std::string stop_text;
};
std::vector<OuterBudget> outer_budgets;
const void* running_vm = nullptr;  // of the innermost entry (vm_identity)

int64_t clock_ns(clockid_t clock)
{
  timespec ts;
  clock_gettime(clock, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
int64_t now_ns() { return clock_ns(CLOCK_MONOTONIC); }
// A system call, unlike the monotonic clock: read at a call made every
// tick's start and end, and within it only when its time may be up.
int64_t cpu_reading = 0;     // the thread's processor time when last read
int64_t cpu_reading_at = 0;  // the clock then; 0: never read
int64_t read_thread_cpu(int64_t now)
{
  cpu_reading = clock_ns(CLOCK_THREAD_CPUTIME_ID);
  cpu_reading_at = now;
  return cpu_reading;
}
// The processor time of a call made every tick that starts now.
int64_t thread_cpu_at_start(int64_t now)
{
  if (cpu_reading_at && now >= cpu_reading_at && now - cpu_reading_at < k_tick_slack)
    return cpu_reading + (now - cpu_reading_at);
  return read_thread_cpu(now);
}

// ---- the VMs called every tick ----

// Their calls' time in the slices of the last window, newest at
// newest_slice % k_slices.
const int k_slices = 6;
const int64_t k_slice_ns = SCRIPT_TICK_WINDOW_MS * k_ms / k_slices;
struct TickVm
{
  HSQUIRRELVM vm;
  const void* id;    // vm_identity
  std::string name;
  int64_t slices[k_slices] = {};
  int64_t longest = 0;        // call, for the log
  int64_t most_in_window = 0;
};
std::vector<TickVm> tick_vms;
int64_t newest_slice = 0;
// The thread's processor time when the first call of each slice of the
// window began (0: no call in it). A call shorter than k_tick_slack counts
// its real time, which holds any wait within it: the calls of a window never
// used more of the processor than the thread did since, so a machine that
// keeps short calls waiting (busy, or paging the game in) refuses no VM.
int64_t slice_thread_cpu[k_slices] = {};

// The processor time the thread used in the window, as far back as the
// slices know it.
int64_t thread_cpu_in_window(int64_t now)
{
  for (int64_t i = newest_slice - k_slices + 1; i <= newest_slice; i++) {
    const int64_t at = slice_thread_cpu[((i % k_slices) + k_slices) % k_slices];
    if (at) return std::max<int64_t>(read_thread_cpu(now) - at, 0);
  }
  return 0;
}

TickVm* tick_vm_of(const void* id)
{
  for (TickVm& t : tick_vms)
    if (t.id == id) return &t;
  return nullptr;
}

int64_t window_time(const TickVm& t)
{
  int64_t sum = 0;
  for (int64_t s : t.slices) sum += s;
  return sum;
}

std::string ms_text(int64_t ns)
{
  char buf[32];
  snprintf(buf, sizeof(buf), "%.1f", double(ns) / double(k_ms));
  return buf;
}

// A VM and its threads share one identity: an entry made through a thread
// enters the same script as one made through its VM.
const void* vm_identity(HSQUIRRELVM vm)
{
  if (!vm) return nullptr;
  void* shared = sq_getsharedforeignptr(vm);
  return shared ? shared : vm;
}

Refusal* refusal_of(HSQUIRRELVM vm)
{
  for (Refusal& r : refused_vms)
    if (r.vm == vm) return &r;
  return nullptr;
}

// "gen/main.nut" of "/.../bin/gen/main.nut": the file and its folder.
std::string short_source(const SQChar* source)
{
  if (!source) return "unknown";
  std::string s = source;
  size_t last = s.rfind('/');
  if (last == std::string::npos || last == 0) return s;
  size_t before = s.rfind('/', last - 1);
  return before == std::string::npos ? s : s.substr(before + 1);
}

std::string seconds_text(int64_t ms)
{
  char buf[32];
  snprintf(buf, sizeof(buf), "%g", double(ms) / 1000.0);
  return buf;
}

std::string describe_stop(HSQUIRRELVM vm)
{
  std::string text;
  if (expired && tick_budget && over_real_time)
    text = "script ran too long (a call made every tick took over " + seconds_text(script_event_budget_ms) + " s)";
  else if (expired && tick_budget)
    text = "script ran too long (a call made every tick took over " + std::to_string((long long)budget_ms) +
           " ms of processor time)";
  else if (expired)
    text = "script ran too long (over " + seconds_text(budget_ms) + " s; \"" +
           (generation_budget ? "script_time_limit" : "script_event_time_limit") +
           "\" in the configuration raises it)";
  else
    text = "script stopped: the game is closing";
  SQStackInfos si;
  for (SQInteger level = 0; level < k_max_frames && vm && SQ_SUCCEEDED(sq_stackinfos(vm, level, &si)); level++) {
    // Natives have no line; the first script frame is where the script was.
    if (si.line < 0 && level == 0) continue;
    text += "\n  at " + short_source(si.source) + "(" + std::to_string((long long)si.line) + ") in " +
            (si.funcname ? si.funcname : "unknown") + "()";
  }
  return text;
}

// The stop of the running budget as the refusal of its VM.
std::string refused_text;
const std::string& refusal_text()
{
  if (stop_text.empty()) stop_text = describe_stop(nullptr);
  refused_text = stop_text + k_refused_note;
  return refused_text;
}

// The running budget's time begins now. A call made every tick counts the
// processor time its thread uses from here; that grows no faster than the
// clock, so the deadline is the earliest the call could be over.
void start_budget_clock(int64_t now)
{
  deadline = now + budget_ms * k_ms;
  started = last_read = now;
  started_cpu = tick_budget ? thread_cpu_at_start(now) : 0;
}

// A call made every tick reached its deadline: true once it has used its
// time of the processor, or has run as long as any other event may. A call
// the system kept waiting on a busy machine has used less and goes on; its
// next deadline is the earliest it could have used the rest.
bool tick_call_over(int64_t now)
{
  const int64_t last = started + script_event_budget_ms * k_ms;
  if (now >= last) {
    over_real_time = true;
    return true;
  }
  const int64_t rest = budget_ms * k_ms - (read_thread_cpu(now) - started_cpu);
  if (rest <= 0) return true;
  deadline = std::min(now + rest, last);
  return false;
}

// Reads the clock (and asks about closing when due); true when work must stop.
bool clock_says_stop()
{
  // The limit hook may have read the clock for its memory check just now.
  int64_t now = script_heap_check_clock ? script_heap_check_clock : now_ns();
  if (depth > 0 && deadline == 0) start_budget_clock(now);
  int64_t since = now - last_read;
  last_read = now;
  if (since > 2 * k_ms) interval = 1;
  else if (since < k_ms / 4 && interval < 1024) interval *= 2;
  countdown = interval;
  if (close_poll && !closing && now >= next_poll) {
    next_poll = now + k_close_poll_every;
    if (close_poll()) {
      closing = true;
      debug("a close request stops the running work");
    }
  }
  if (depth > 0 && !expired && now >= deadline) expired = !tick_budget || tick_call_over(now);
  if (depth == 0 && quiet_points && !expired) {
    if (!loose_start) {
      loose_start = now;
      budget_ms = script_event_budget_ms;
      generation_budget = tick_budget = false;
    } else if (now - loose_start >= budget_ms * k_ms) {
      expired = true;
    }
  }
  return expired || closing;
}

bool stop_now()
{
  if (expired || closing) return true;
  if (--countdown > 0) return false;
  return clock_says_stop();
}

bool world_work_should_stop() { return script_work_should_stop(); }

// The world's long work asks the same question as the scripts.
struct Install
{
  Install()
  {
    script_heap_time_check = script_time_check;
    gen_work_should_stop = world_work_should_stop;
  }
} install;

int clamp_seconds(int s) { return std::min(std::max(s, 1), k_max_seconds); }

// shown: the text reaches the game's caller as the error of the call that
// ran too long.
void refuse(HSQUIRRELVM vm, const std::string& text, bool shown)
{
  if (!refusal_of(vm)) refused_vms.push_back({vm, text, shown});
}

// A call of t's VM made every tick used spent ns of processor time, ending
// now. When the calls of all such VMs took more than their share of the
// window, the VM that took most is refused.
void add_tick_time(TickVm& t, int64_t now, int64_t spent)
{
  const int64_t slice = now / k_slice_ns;
  if (slice != newest_slice) {
    const int64_t passed = std::min<int64_t>(slice - newest_slice, k_slices);
    for (int64_t i = 1; i <= passed; i++) {
      for (TickVm& v : tick_vms) v.slices[(newest_slice + i) % k_slices] = 0;
      slice_thread_cpu[(newest_slice + i) % k_slices] = 0;
    }
    newest_slice = slice;
    // Read once a slice (the calls' end reads it only when they are long),
    // from this call's start.
    const int64_t cpu = cpu_reading_at == now ? cpu_reading : read_thread_cpu(now);
    slice_thread_cpu[slice % k_slices] = std::max<int64_t>(cpu - spent, 1);
  }
  t.slices[slice % k_slices] += spent;
  t.longest = std::max(t.longest, spent);
  int64_t total = 0;
  TickVm* most = &t;
  for (TickVm& v : tick_vms) {
    const int64_t w = window_time(v);
    v.most_in_window = std::max(v.most_in_window, w);
    total += w;
    if (w > window_time(*most)) most = &v;
  }
  const int64_t share = int64_t(SCRIPT_TICK_WINDOW_MS) * k_ms * script_tick_share_percent;
  if (total * 100 <= share) return;
  // Past the share only by the waits of short calls: nothing ran too long.
  if (std::min(total, thread_cpu_in_window(now)) * 100 <= share) return;
  const std::string text = "script ran too long (its calls made every tick or frame took " +
                           ms_text(window_time(*most)) + " ms of processor time in the last " +
                           std::to_string(SCRIPT_TICK_WINDOW_MS) + " ms)";
  debug("the %s script's calls made every tick take too long; its VM takes no more calls until its files run again",
        most->name.c_str());
  refuse(most->vm, text + k_refused_note, false);
  for (int64_t& s : most->slices) s = 0;
}

}  // namespace

SQInteger script_time_check(HSQUIRRELVM vm)
{
  if (!stop_now()) return SQ_OK;
  if (closing) cut_short = true;
  if (stop_text.empty()) stop_text = describe_stop(vm);
  return sq_throwerror(vm, stop_text.c_str());
}

bool script_work_should_stop()
{
  // The clock is read on every call: natives call it at their progress
  // points, not in their inner loops.
  if (!expired && !closing) clock_says_stop();
  if (closing) cut_short = true;
  return expired || closing;
}

bool script_work_cut_short() { return cut_short; }

ScriptEntry::ScriptEntry(HSQUIRRELVM v, ScriptBudgetKind kind)
    : vm(v), outermost(depth == 0), enclosingVm(running_vm), enclosingHeap(script_heap_begin_entry(v))
{
  Refusal* refusal = refusal_of(vm);
  wasRefused = refusal != nullptr;
  const void* id = vm_identity(vm);
  if (kind == SCRIPT_BUDGET_EVENT && !tick_vms.empty() && tick_vm_of(id)) kind = SCRIPT_BUDGET_TICK;
  // The game's caller shows a refusal once; a nested entry's goes to the
  // script that made it, and generation, asked for by the player, says why
  // it does nothing every time.
  if (wasRefused && outermost && kind != SCRIPT_BUDGET_GENERATION) {
    quiet = refusal->shown;
    refusal->shown = true;
  }
  const int64_t kind_ms = kind == SCRIPT_BUDGET_GENERATION ? script_generation_budget_ms
                          : kind == SCRIPT_BUDGET_TICK     ? script_tick_budget_ms
                                                           : script_event_budget_ms;
  int64_t now = 0;
  if (outermost || wasRefused) {
    // A refused entry runs nothing; its own budget keeps its text apart from
    // the outer entry's.
    ownsBudget = true;
  } else if (id != running_vm) {
    // Another VM's script runs under its own kind of budget, within the
    // outer one: one that would end later shares the outer budget instead.
    now = now_ns();
    if (deadline == 0) start_budget_clock(now);  // the outer entry's time starts now
    ownsBudget = now + kind_ms * k_ms < deadline;
  }
  if (ownsBudget) {
    if (!outermost)
      outer_budgets.push_back({deadline, budget_ms, generation_budget, tick_budget, expired, over_real_time,
                               started, started_cpu, std::move(stop_text)});
    stop_text = wasRefused ? refusal->text : std::string();
    expired = over_real_time = false;
    generation_budget = kind == SCRIPT_BUDGET_GENERATION;
    tick_budget = kind == SCRIPT_BUDGET_TICK;
    budget_ms = kind_ms;
    // The time of an entry that has not read the clock yet starts at its
    // first check (at once: its first call), so a short call from the game
    // reads the clock once.
    if (now) {
      start_budget_clock(now);
    } else {
      deadline = started = last_read = started_cpu = 0;
    }
    interval = countdown = 1;
  }
  if (outermost) {
    // The native stack below here is script work's, counted as its memory.
    script_heap_stack_base(this);
    // The process memory a script may add is counted from here.
    script_heap_new_entry();
  }
  running_vm = id;
  depth++;
}

ScriptEntry::~ScriptEntry()
{
  depth--;
  running_vm = enclosingVm;
  script_heap_end_entry(enclosingHeap);
  if (!ownsBudget) return;
  if (expired && !closing && !wasRefused) {
    debug("a script ran too long; its VM takes no more calls until its files run again");
    // Its caller has the text as this call's error (error()); a nested
    // entry's goes to the script around it.
    refuse(vm, refusal_text(), outermost);
  } else if (tick_budget && started && !wasRefused) {
    // The window counts the processor time the call used.
    if (TickVm* t = tick_vm_of(vm_identity(vm))) {
      const int64_t now = now_ns(), took = now - started;
      add_tick_time(*t, now, took < k_tick_slack ? took : std::max<int64_t>(read_thread_cpu(now) - started_cpu, 0));
    }
  }
  if (outermost) {
    script_heap_stack_base(nullptr);
    expired = false;
    loose_start = 0;
    return;
  }
  // The outer entry goes on under its own budget: its time may have run out
  // meanwhile, which its next check finds.
  OuterBudget& outer = outer_budgets.back();
  deadline = outer.deadline;
  budget_ms = outer.budget_ms;
  generation_budget = outer.generation_budget;
  tick_budget = outer.tick_budget;
  started = outer.started;
  started_cpu = outer.started_cpu;
  over_real_time = outer.over_real_time;
  expired = outer.expired;
  stop_text = std::move(outer.stop_text);
  outer_budgets.pop_back();
  countdown = 1;
}

bool ScriptEntry::stopped() const { return wasRefused || expired || closing; }

const char* ScriptEntry::error() const
{
  if (quiet) return sqbind::SquirrelError::quiet_text;
  if (stop_text.empty()) stop_text = describe_stop(vm);
  // The call that ran too long says that its script takes no more calls.
  if (ownsBudget && expired && !closing && !wasRefused) return refusal_text().c_str();
  return stop_text.c_str();
}

void script_budget_quiet_point()
{
  quiet_points = true;
  loose_start = 0;
  if (depth == 0) {
    expired = false;
    stop_text.clear();
  }
}

void set_script_close_poll(bool (*poll)())
{
  close_poll = poll;
  next_poll = 0;
}

void script_budget_forgive(HSQUIRRELVM vm)
{
  refused_vms.erase(
      std::remove_if(refused_vms.begin(), refused_vms.end(), [vm](const Refusal& r) { return r.vm == vm; }),
      refused_vms.end());
  // Its edited files start with no time of the old ones against them.
  for (TickVm& t : tick_vms)
    if (t.vm == vm)
      for (int64_t& s : t.slices) s = 0;
}

const char* script_tick_vm_name(ScriptTickVm which)
{
  static const char* const names[SCRIPT_TICK_VMS] = {"effect", "sky", "sound"};
  return unsigned(which) < unsigned(SCRIPT_TICK_VMS) ? names[which] : "unknown";
}

void script_budget_every_tick(HSQUIRRELVM vm, ScriptTickVm which)
{
  if (!vm || tick_vm_of(vm_identity(vm))) return;
  TickVm t;
  t.vm = vm;
  t.id = vm_identity(vm);
  t.name = script_tick_vm_name(which);
  tick_vms.push_back(t);
}

void script_budget_vm_closed(HSQUIRRELVM vm)
{
  script_budget_forgive(vm);
  tick_vms.erase(std::remove_if(tick_vms.begin(), tick_vms.end(), [vm](const TickVm& t) { return t.vm == vm; }),
                 tick_vms.end());
}

void log_script_tick_times()
{
  for (const TickVm& t : tick_vms)
    debug("%s script, called every tick or frame: longest call %s ms, at most %s ms in %d ms (processor time)",
          t.name.c_str(), ms_text(t.longest).c_str(), ms_text(t.most_in_window).c_str(), int(SCRIPT_TICK_WINDOW_MS));
}

void read_script_budgets()
{
  int s = SCRIPT_GENERATION_SECONDS_DEFAULT;
  get_config_int("script_time_limit", &s);
  script_generation_budget_ms = int64_t(clamp_seconds(s)) * 1000;
  s = SCRIPT_EVENT_SECONDS_DEFAULT;
  get_config_int("script_event_time_limit", &s);
  script_event_budget_ms = int64_t(clamp_seconds(s)) * 1000;
  debug("script time limits: %lld s for generation, %lld s for other calls",
        (long long)script_generation_budget_ms / 1000, (long long)script_event_budget_ms / 1000);
}

void reset_script_budget_state()
{
  closing = cut_short = expired = quiet_points = false;
  loose_start = 0;
  stop_text.clear();
  refused_vms.clear();
  for (TickVm& t : tick_vms) {
    for (int64_t& s : t.slices) s = 0;
    t.longest = t.most_in_window = 0;
  }
  for (int64_t& c : slice_thread_cpu) c = 0;
  next_poll = 0;
}

bool script_entry_active() { return depth > 0; }

bool script_game_closing() { return closing; }
