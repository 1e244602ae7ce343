/*
 * Keeps one module-wide state behind the functions declared in the header. memory_watch_restart
 * takes the baseline from the test reader or scriptHeap's process reading, clears growth and the
 * trip, and schedules the next reading a quarter second on. Each memory_watch_check after that
 * time reads again, takes a late baseline if the first reading was zero, and latches tripped once
 * growth passes the limit.
 */
#include "scripting/memoryWatch.h"

#include "scripting/scriptHeap.h"

#include "engine/timer.h"

namespace
{
const int64_t k_read_every_ms = 250;

size_t (*reader)() = nullptr;
bool baseline_known = false;  // false: the next reading is the baseline
size_t baseline = 0;
size_t growth = 0;
bool tripped = false;
int64_t next_read = 0;  // reference time

size_t read_level() { return reader ? reader() : script_heap_process_memory(); }
}  // namespace

void memory_watch_restart()
{
  const size_t level = read_level();
  baseline_known = level != 0;
  baseline = level;
  growth = 0;
  tripped = false;
  next_read = get_ref_time() + msec_to_ref_time(k_read_every_ms);
}

bool memory_watch_check()
{
  if (tripped) return false;
  const int64_t now = get_ref_time();
  if (now < next_read) return false;
  // The next reading is scheduled before the level is read, so a zero reading still waits another
  // 250 ms.
  next_read = now + msec_to_ref_time(k_read_every_ms);
  const size_t level = read_level();
  if (!level) return false;  // no reading on this system
  if (!baseline_known) {
    // No world began since start-up (or the reading failed then).
    baseline = level;
    baseline_known = true;
    return false;
  }
  // Growth stops at zero when memory falls below the baseline, so the unsigned subtraction never
  // wraps.
  growth = level > baseline ? level - baseline : 0;
  if (growth <= memory_watch_limit()) return false;
  tripped = true;
  return true;
}

bool memory_watch_tripped() { return tripped; }
size_t memory_watch_growth() { return growth; }
size_t memory_watch_limit() { return SCRIPT_MEMORY_CEILING + SCRIPT_NATIVE_MARGIN; }

void set_memory_watch_reader(size_t (*r)()) { reader = r; }
