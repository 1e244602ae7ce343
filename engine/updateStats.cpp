/*
 * Times tick phases per tracker: begin and end add the outermost measurement's timer ticks to
 * accum, store turns accum into microseconds in one ring slot, and the main loop stores every
 * registered tracker, then resets them.
 */
#include "engine/updateStats.h"

#include <cstring>

#include "engine/timer.h"

DynArray<UpdateStatsTracker*> update_stats_trackers;

UpdateStatsTracker::UpdateStatsTracker(const char* n) : index(-1), start(0), accum(0), name(n), avg(0), max(0), colour(0), depth(0)
{
  memset(samples, 0, sizeof(samples));
}

void UpdateStatsTracker::store(int i)
{
  if (i < 0 || i >= NUM_SAMPLES) return;
  // 64-bit arithmetic: a phase that ran for minutes (a debugger stop) must
  // not wrap into a small value.
  uint64_t freq = uint64_t(get_ref_time_freq());
  // For example, 25,000 ticks at a 10 MHz timer store 2,500 microseconds; a zero frequency stores
  // 0.
  uint64_t us = freq ? (unsigned __int128)accum * 1000000u / freq : 0;
  samples[i] = us > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(us);
}

void UpdateStatsTracker::begin()
{
  if (index < 0) register_update_stats_tracker(this);
  if (depth++ == 0) start = get_ref_time();
}

void UpdateStatsTracker::end()
{
  if (depth == 0 || --depth > 0) return;
  int64_t now = get_ref_time();
  // A reading not past start adds nothing, so accum never shrinks.
  if (now > start) accum += uint64_t(now - start);
}

void register_update_stats_tracker(UpdateStatsTracker* tracker)
{
  if (!tracker || update_stats_trackers.find(tracker) >= 0) return;
  // The index is read before the append, so it equals the tracker's slot.
  tracker->index = update_stats_trackers.num;
  update_stats_trackers.push_back(tracker);
}

void store_all_update_stats(int ring_index)
{
  for (UpdateStatsTracker* t : update_stats_trackers) t->store(ring_index);
}

void reset_all_update_stats()
{
  for (UpdateStatsTracker* t : update_stats_trackers) t->reset();
}
