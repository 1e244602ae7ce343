#include "scripting/scriptHeap.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <unistd.h>

// Live heap bytes, defined by the address sanitizer's run-time where it runs
// (its resident size holds freed blocks in quarantine, so it says little).
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

// The library's side of the allocator (declared in its squtils.h).
void* sq_vm_malloc(SQUnsignedInteger size);
void* sq_vm_realloc(void* p, SQUnsignedInteger oldsize, SQUnsignedInteger size);
void sq_vm_free(void* p, SQUnsignedInteger size);
bool sq_vm_fits(SQUnsignedInteger size);
extern SQInteger sq_vm_limitcountdown;
extern SQInteger sq_vm_runs;
void sq_vm_run_begins();

namespace
{

struct Budget
{
  size_t used = 0;
  size_t peak = 0;  // most of used since the last reset
  size_t ceiling = SIZE_MAX;
  SQInteger maxCallDepth = 0;
  Budget* next = nullptr;  // every budget made, newest first
  bool open = true;        // its VM has not been closed
};

// Keeps the blocks that follow it aligned as malloc's own.
struct alignas(16) BlockHeader
{
  Budget* owner;
  size_t size;
};

Budget unowned;           // charged while no VM has run
Budget* current = &unowned;
Budget* all_budgets = nullptr;
thread_local const char* stack_base = nullptr;  // see script_heap_stack_base
size_t allocated_since_check = 0;

// Requests the library may make without asking first; passing the ceiling
// with one stops the script before its next instruction.
constexpr size_t SMALL_REQUEST = 64 << 10;
// Allocated bytes after which the hook is called before the next instruction.
constexpr size_t CHECK_EVERY_BYTES = size_t(8) << 20;

// The system itself is out of memory (every request a script can make large
// is refused under its ceiling first): nothing sound is left to do.
[[noreturn]] void out_of_memory(size_t size)
{
  fprintf(stderr, "out of memory: a script VM asked for %zu bytes\n", size);
  fflush(stderr);
  abort();
}

// What a block of size bytes costs: the request, our header and malloc's
// own, rounded as malloc rounds. A script of many small values (threads,
// closures) holds half again its requests' bytes in these.
size_t cost(size_t size) { return (size + sizeof(BlockHeader) + sizeof(size_t) + 15) & ~size_t(15); }

void* finish(BlockHeader* h, Budget* owner, size_t size)
{
  h->owner = owner;
  h->size = size;
  size = cost(size);
  owner->used += size;
  if (owner->used > owner->peak) owner->peak = owner->used;
  allocated_since_check += size;
  if (owner->used > owner->ceiling || allocated_since_check > CHECK_EVERY_BYTES) sq_vm_limitcountdown = 0;
  return h + 1;
}

// Bytes of native stack script work uses below the outermost entry.
size_t stack_in_use()
{
  char here;
  const char* top = &here;
  return stack_base && stack_base > top ? size_t(stack_base - top) : 0;
}

Budget* budget_of(HSQUIRRELVM vm) { return vm ? (Budget*)sq_getsharedforeignptr(vm) : nullptr; }

// ---- the second line ----

const int64_t k_ms = 1000000;  // nanoseconds
// Hook calls between clock reads: fewer while calls come quickly, every call
// while they come far apart (a script calling slow natives). The most between
// two reads bounds how much a loop that turns slow (a native taking memory
// on every round) takes before the reads come often again.
const int k_max_clock_interval = 256;
int clock_interval = 1;
int clock_countdown = 1;
int64_t last_clock = 0;
int64_t last_level_read = 0;  // the process memory is read at most once a ms
int64_t entry_start = 0;      // the entry's first clock reading (0: none yet)
bool level_known = false;     // the level at the outermost entry
size_t entry_level = 0;
int statm_fd = -2;            // -2: not opened yet, -1: unreadable

int64_t now_ns()
{
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

size_t process_memory()
{
  if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
  if (statm_fd == -2) statm_fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (statm_fd < 0) return 0;
  // "size resident shared ...", in pages; an open file reads afresh at 0.
  char buf[128];
  ssize_t n = pread(statm_fd, buf, sizeof(buf) - 1, 0);
  if (n <= 0) return 0;
  buf[n] = 0;
  char* end = nullptr;
  strtoull(buf, &end, 10);
  unsigned long long pages = strtoull(end, nullptr, 10);
  static const long page = sysconf(_SC_PAGESIZE);
  return size_t(pages) * size_t(page > 0 ? page : 4096);
}

// True when the process has grown past b's ceiling and the margin since the
// outermost entry began; called when clock_countdown runs out.
bool process_grew_too_much(const Budget* b)
{
  int64_t now = now_ns();
  script_heap_check_clock = now;
  int64_t since = now - last_clock;
  last_clock = now;
  if (since > 2 * k_ms) clock_interval = 1;
  else if (since < k_ms / 4 && clock_interval < k_max_clock_interval) clock_interval *= 2;
  clock_countdown = clock_interval;
  // A call shorter than a millisecond never reads the process memory (the
  // read costs a short call several times its own time): the level is first
  // read once the entry has run a millisecond, then at most once a ms. What
  // a native takes in that first millisecond is far inside the margin.
  if (!entry_start) entry_start = now;
  if (now - entry_start < k_ms || now - last_level_read < k_ms) return false;
  size_t level = process_memory();
  if (!level) return false;
  last_level_read = now;
  if (!level_known) {
    entry_level = level;
    level_known = true;
    return false;
  }
  size_t limit = b->ceiling > SIZE_MAX - SCRIPT_NATIVE_MARGIN ? SIZE_MAX : b->ceiling + SCRIPT_NATIVE_MARGIN;
  if (level <= entry_level || level - entry_level <= limit) return false;
  // Read again on the next check: a script that catches the error does not
  // go on while the memory stays taken.
  clock_countdown = 1;
  last_level_read = 0;
  return true;
}

SQInteger limit_hook(HSQUIRRELVM vm, SQInteger call_depth)
{
  Budget* b = budget_of(vm);
  if (!b) return SQ_OK;
  current = b;
  allocated_since_check = 0;
  if (call_depth > b->maxCallDepth) return sq_throwerror(vm, "script call depth limit exceeded (runaway recursion?)");
  script_heap_check_clock = 0;
  SQInteger r;
  if (b->used > b->ceiling || stack_in_use() > b->ceiling - b->used ||
      (--clock_countdown <= 0 && process_grew_too_much(b)))
    r = sq_throwerror(vm, "script memory limit exceeded");
  else
    r = script_heap_time_check ? script_heap_time_check(vm) : SQ_OK;
  script_heap_check_clock = 0;
  return r;
}

}  // namespace

SQInteger (*script_heap_time_check)(HSQUIRRELVM vm) = nullptr;
int64_t script_heap_check_clock = 0;
SQInteger sq_vm_limitcountdown = 0;
SQInteger sq_vm_runs = 0;

// Every run of script code from native code, inside a ScriptEntry or not, is
// measured from the process's level when it began.
void sq_vm_run_begins() { script_heap_new_entry(); }

bool sq_vm_fits(SQUnsignedInteger size)
{
  if (size <= SMALL_REQUEST) return true;
  const Budget* b = current;
  return b->used <= b->ceiling && size <= b->ceiling - b->used;
}

// ---- Squirrel's allocator ----

void* sq_vm_malloc(SQUnsignedInteger size)
{
  if (size > SIZE_MAX - sizeof(BlockHeader)) out_of_memory(size);
  BlockHeader* h = (BlockHeader*)malloc(sizeof(BlockHeader) + size);
  if (!h) out_of_memory(size);
  return finish(h, current, size);
}

void* sq_vm_realloc(void* p, SQUnsignedInteger, SQUnsignedInteger size)
{
  if (!p) return sq_vm_malloc(size);
  if (size > SIZE_MAX - sizeof(BlockHeader)) out_of_memory(size);
  BlockHeader* old = (BlockHeader*)p - 1;
  Budget* owner = old->owner;
  size_t old_size = old->size;
  BlockHeader* h = (BlockHeader*)realloc(old, sizeof(BlockHeader) + size);
  if (!h) out_of_memory(size);
  owner->used -= cost(old_size);
  return finish(h, owner, size);
}

void sq_vm_free(void* p, SQUnsignedInteger)
{
  if (!p) return;
  BlockHeader* h = (BlockHeader*)p - 1;
  h->owner->used -= cost(h->size);
  free(h);
}

// ---- budgets ----

void script_heap_attach(HSQUIRRELVM vm, size_t ceiling, int max_call_depth)
{
  // Deliberately never freed: a block charged to it may outlive the VM. The
  // budget of a closed VM is taken again once nothing is charged to it, so
  // VMs opened and closed one after another share a few budgets.
  Budget* b = all_budgets;
  while (b && (b->open || b->used != 0)) b = b->next;
  if (!b) {
    b = new Budget;
    b->next = all_budgets;
    all_budgets = b;
  }
  b->open = true;
  b->ceiling = ceiling;
  b->peak = b->used;
  b->maxCallDepth = max_call_depth;
  sq_setsharedforeignptr(vm, b);
  sq_setlimithook(vm, limit_hook);
  current = b;
}

void script_heap_stack_base(const void* base) { stack_base = (const char*)base; }

void script_heap_detach(HSQUIRRELVM vm)
{
  Budget* b = budget_of(vm);
  if (!b) return;
  b->open = false;
  if (current == b) current = &unowned;
}

void script_heap_enter(HSQUIRRELVM vm)
{
  Budget* b = budget_of(vm);
  if (b) current = b;
}

void* script_heap_begin_entry(HSQUIRRELVM vm)
{
  Budget* before = current;
  Budget* b = budget_of(vm);
  current = b ? b : &unowned;
  return before;
}

void script_heap_end_entry(void* before)
{
  Budget* b = (Budget*)before;
  // A budget closed meanwhile (the entry closed the VM around it) is charged
  // no more.
  current = b && b->open ? b : &unowned;
}

size_t script_heap_used(HSQUIRRELVM vm)
{
  Budget* b = budget_of(vm);
  return b ? b->used : 0;
}

size_t script_heap_peak(HSQUIRRELVM vm)
{
  Budget* b = budget_of(vm);
  return b ? b->peak : 0;
}

void script_heap_reset_peak(HSQUIRRELVM vm)
{
  Budget* b = budget_of(vm);
  if (b) b->peak = b->used;
}

size_t script_heap_room(HSQUIRRELVM vm)
{
  Budget* b = budget_of(vm);
  if (!b) return SIZE_MAX;
  return b->used < b->ceiling ? b->ceiling - b->used : 0;
}

// ---- native memory a script makes ----

bool script_heap_fits(size_t size)
{
  const Budget* b = current;
  if (size > SIZE_MAX / 2) return false;
  return b->used <= b->ceiling && cost(size) <= b->ceiling - b->used;
}

void* script_heap_alloc(size_t size, bool zero)
{
  if (size > SIZE_MAX / 2) return nullptr;
  size_t total = sizeof(BlockHeader) + size;
  BlockHeader* h = (BlockHeader*)(zero ? calloc(1, total) : malloc(total));
  if (!h) return nullptr;
  return finish(h, current, size);
}

void script_heap_free(void* p) { sq_vm_free(p, 0); }

void* script_heap_charge(size_t bytes)
{
  Budget* b = current;
  if (b->used > b->ceiling || bytes > b->ceiling - b->used) return nullptr;
  b->used += bytes;
  if (b->used > b->peak) b->peak = b->used;
  return b;
}

void script_heap_uncharge(void* budget, size_t bytes)
{
  if (budget) ((Budget*)budget)->used -= bytes;
}

bool script_heap_over_ceiling(size_t margin, size_t* used, size_t* ceiling)
{
  const Budget* worst = nullptr;
  size_t worst_past = 0;
  for (const Budget* b = all_budgets; b; b = b->next) {
    if (b->ceiling > SIZE_MAX - margin || b->used <= b->ceiling + margin) continue;
    if (b->used - b->ceiling > worst_past) {
      worst = b;
      worst_past = b->used - b->ceiling;
    }
  }
  if (!worst) return false;
  *used = worst->used;
  *ceiling = worst->ceiling;
  return true;
}

void script_heap_new_entry()
{
  // Its first check reads the clock: the entry's calls may be slow from the
  // start.
  level_known = false;
  entry_start = 0;
  clock_interval = clock_countdown = 1;
}

size_t script_heap_process_memory() { return process_memory(); }
