// The game's watch on what scripts' objects grow after their calls: it trips
// once the process has grown past the scripts' ceiling and margin above the
// level at which the world began, reads the process at most four times a
// second, and stays tripped until the next world begins.
#include "scripting/memoryWatch.h"
#include "scripting/scriptHeap.h"

#include "engine/timer.h"

#include <gtest/gtest.h>

namespace
{
const size_t k_mb = size_t(1) << 20;
size_t level = 0;
int reads = 0;
int64_t now = 0;

size_t read_level()
{
  reads++;
  return level;
}
int64_t clock_now() { return now; }
void advance_ms(int64_t ms) { now += msec_to_ref_time(ms); }

// From the level the watch counts from: no trip at the limit, a trip a byte
// past it.
void expect_trip_a_byte_past_the_limit()
{
  level += memory_watch_limit();
  advance_ms(250);
  EXPECT_FALSE(memory_watch_check());
  level += 1;
  advance_ms(250);
  EXPECT_TRUE(memory_watch_check());
}

class MemoryWatch : public testing::Test
{
protected:
  void SetUp() override
  {
    now = 1000 * get_ref_time_freq();
    set_ref_time_source(clock_now);
    set_memory_watch_reader(read_level);
    level = 300 * k_mb;
    memory_watch_restart();
    reads = 0;
  }
  void TearDown() override
  {
    set_memory_watch_reader(nullptr);
    set_ref_time_source(nullptr);
    memory_watch_restart();
  }
};

TEST_F(MemoryWatch, TripsOnlyPastTheCeilingAndMarginAboveTheWorldsStart)
{
  ASSERT_EQ(memory_watch_limit(), SCRIPT_MEMORY_CEILING + SCRIPT_NATIVE_MARGIN);
  struct Case
  {
    const char* name;
    size_t level;
    bool trips;
  };
  const size_t start = 300 * k_mb;
  const Case cases[] = {
      {"no growth", start, false},
      {"shrunk below the start", start / 2, false},
      {"grown by the limit exactly", start + memory_watch_limit(), false},
      {"a byte past it", start + memory_watch_limit() + 1, true},
      {"far past it", start * 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    level = start;
    memory_watch_restart();
    level = c.level;
    advance_ms(250);
    EXPECT_EQ(memory_watch_check(), c.trips);
    EXPECT_EQ(memory_watch_tripped(), c.trips);
    EXPECT_EQ(memory_watch_growth(), c.level > start ? c.level - start : 0);
  }
}

TEST_F(MemoryWatch, ReadsAtMostFourTimesASecondAndTripsOnceUntilTheNextWorld)
{
  // Checked on every world step (20 a second and more): 4 readings a second.
  for (int i = 0; i < 100; i++) {
    advance_ms(10);
    EXPECT_FALSE(memory_watch_check());
  }
  EXPECT_EQ(reads, 4);
  // Tripped on one check only; the next ones read nothing.
  level += memory_watch_limit() + k_mb;
  advance_ms(250);
  EXPECT_TRUE(memory_watch_check());
  const int tripped_reads = reads;
  for (int i = 0; i < 10; i++) {
    advance_ms(250);
    EXPECT_FALSE(memory_watch_check());
  }
  EXPECT_EQ(reads, tripped_reads);
  EXPECT_TRUE(memory_watch_tripped());
  // The next world counts from where the process stands then.
  memory_watch_restart();
  EXPECT_FALSE(memory_watch_tripped());
  expect_trip_a_byte_past_the_limit();
}

// Where the process memory cannot be read the watch never trips; where it
// could not be read when the world began, its first reading is the start.
TEST_F(MemoryWatch, AnUnreadableLevelNeverTrips)
{
  level = 0;
  memory_watch_restart();
  advance_ms(250);
  EXPECT_FALSE(memory_watch_check());
  level = 100 * k_mb;
  advance_ms(250);
  EXPECT_FALSE(memory_watch_check());
  expect_trip_a_byte_past_the_limit();
}
}  // namespace
