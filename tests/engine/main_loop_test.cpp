// The fixed-step scheduler, driven by a clock of the test's own: ticks come
// at 20 a second, frames in between see 0 <= time_ik <= 1, a machine that
// falls behind runs six ticks and then forces one frame, a clock that goes
// backwards never produces a negative frame time, and the tick clock's own
// account (ticks, dropped backlog) always adds up to where it stands.
#include <gtest/gtest.h>

#include <vector>

#include "engine/app.h"
#include "engine/timer.h"

namespace {

struct FakeMachine {
  int64_t now = 1000000000;   // never zero-based
  int64_t tick_cost = 0;      // timer units one tick takes
  int64_t frame_cost = 0;     // timer units one frame takes
  int max_ticks = 0;
  int ticks = 0;
  int seconds = 0;
  std::vector<float> frame_ik;          // time_ik of every drawn frame
  std::vector<int> ticks_before_frame;  // ticks run back to back before each frame
  std::vector<int64_t> skipped_before_frame;  // tick_clock_skipped when each frame is drawn
  int run_of_ticks = 0;
  std::vector<int64_t> tick_times;
  int64_t backwards_at_frame = -1;      // frame index at which the clock jumps back
  float min_frame_dt = 1e9f;
};

FakeMachine* m = nullptr;

int64_t fake_now() { return m->now; }
void fake_pump() {}
void fake_tick(float dt)
{
  EXPECT_FLOAT_EQ(dt, 0.05f);
  EXPECT_FLOAT_EQ(time_ik, 1.0f);
  ++m->ticks;
  ++m->run_of_ticks;
  m->tick_times.push_back(m->now);
  m->now += m->tick_cost;
  if (m->ticks >= m->max_ticks) app_quit_requested = true;
}
bool fake_draw(float dt)
{
  if ((int64_t)m->frame_ik.size() == m->backwards_at_frame) m->now -= 5 * update_period;
  m->frame_ik.push_back(time_ik);
  m->ticks_before_frame.push_back(m->run_of_ticks);
  m->skipped_before_frame.push_back(tick_clock_skipped);
  m->run_of_ticks = 0;
  if (dt < m->min_frame_dt) m->min_frame_dt = dt;
  m->now += m->frame_cost;
  return true;
}
void fake_present() {}
bool fake_usable() { return true; }
void fake_sleep(int) {}
void fake_poll() {}
void fake_second() { ++m->seconds; }

void run(FakeMachine& machine, bool (*draw)(float) = fake_draw)
{
  m = &machine;
  app_quit_requested = false;
  set_ref_time_source(fake_now);
  MainLoopHooks h = {fake_now, fake_pump, fake_tick, draw, fake_present, fake_usable, fake_sleep, fake_poll,
                     fake_second};
  main_loop_hooks = h;
  set_update_rate(20, 5);
  const int64_t start = machine.now;
  run_main_loop();
  // The tick clock's own account, which the game logs at close: every tick
  // moves it one period, and it jumps over nothing but what it reports.
  EXPECT_EQ(update_clock, start + (machine.ticks - 1) * update_period + tick_clock_skipped);
  main_loop_hooks = default_main_loop_hooks();
  set_ref_time_source(nullptr);
  app_quit_requested = false;
  m = nullptr;
}

}  // namespace

TEST(MainLoop, FastMachineRunsTwentyTicksASecondWithIkBetweenZeroAndOne)
{
  FakeMachine fm;
  fm.frame_cost = ref_time_freq / 1000;  // 1 ms frames
  fm.tick_cost = ref_time_freq / 2000;
  fm.max_ticks = 200;                    // ten seconds
  run(fm);
  double seconds = (double)(fm.tick_times.back() - fm.tick_times.front()) / ref_time_freq;
  EXPECT_NEAR((fm.ticks - 1) / seconds, 20.0, 0.05);
  for (float ik : fm.frame_ik) {
    EXPECT_GE(ik, 0.0f);
    EXPECT_LE(ik, 1.0f);
  }
  EXPECT_GE(fm.seconds, 9);  // the once-a-second poll
}

TEST(MainLoop, SlowTicksRunSixBackToBackThenForceOneFrame)
{
  FakeMachine fm;
  fm.tick_cost = 2 * (ref_time_freq / 20);  // every tick takes two tick periods
  fm.frame_cost = ref_time_freq / 1000;
  fm.max_ticks = 60;
  run(fm);
  ASSERT_GE(fm.ticks_before_frame.size(), 4u);
  // The due tick and five catch-up ticks, then a forced frame that is
  // already past the next tick (time_ik above 1).
  for (size_t i = 1; i < fm.ticks_before_frame.size(); ++i) {
    EXPECT_EQ(fm.ticks_before_frame[i], 6) << "frame " << i;
    EXPECT_GT(fm.frame_ik[i], 1.0f) << "frame " << i;
  }
}

TEST(MainLoop, FramesLongerThanATickStillRunTwentyTicksASecond)
{
  // Frames of three tick periods: three ticks per frame keep the world on
  // real time; ticks started early never let it run ahead.
  FakeMachine fm;
  fm.frame_cost = 3 * (ref_time_freq / 20);
  fm.max_ticks = 240;
  run(fm);
  ASSERT_GE(fm.ticks_before_frame.size(), 12u);
  for (size_t i = fm.ticks_before_frame.size() - 5; i < fm.ticks_before_frame.size(); ++i)
    EXPECT_EQ(fm.ticks_before_frame[i], 3) << "frame " << i;
  double seconds = (double)(fm.tick_times.back() - fm.tick_times.front()) / ref_time_freq;
  EXPECT_NEAR((fm.ticks - 1) / seconds, 20.0, 0.5);
  for (float ik : fm.frame_ik) EXPECT_GE(ik, 0.0f);
}

TEST(MainLoop, FramesJustUnderATickDoNotSpeedTheWorldUp)
{
  FakeMachine fm;
  fm.frame_cost = ref_time_freq / 20 - ref_time_freq / 1000 * 3;  // 47 ms frames
  fm.tick_cost = ref_time_freq / 200;                               // 5 ms ticks
  fm.max_ticks = 200;
  run(fm);
  double seconds = (double)(fm.tick_times.back() - fm.tick_times.front()) / ref_time_freq;
  EXPECT_NEAR((fm.ticks - 1) / seconds, 20.0, 0.2);
}

TEST(MainLoop, ClockGoingBackwardsGivesZeroElapsed)
{
  FakeMachine fm;
  fm.frame_cost = ref_time_freq / 1000;
  fm.max_ticks = 40;
  fm.backwards_at_frame = 10;
  run(fm);
  EXPECT_GE(fm.min_frame_dt, 0.0f);
  EXPECT_EQ(fm.ticks, 40);
  EXPECT_LT(tick_clock_skipped, 0);  // pulled back: not a dropped backlog
  EXPECT_EQ(tick_backlog_drops, 0);
}

TEST(MainLoop, DroppedBacklogRestartsTheTickClockAtNow)
{
  FakeMachine fm;
  fm.tick_cost = 0;
  fm.frame_cost = ref_time_freq / 1000;
  fm.max_ticks = 30;
  // One enormous stall: the first frame takes ten seconds.
  struct Once {
    static bool draw(float dt)
    {
      bool r = fake_draw(dt);
      if (m->frame_ik.size() == 1) m->now += 10 * ref_time_freq;
      return r;
    }
  };
  run(fm, Once::draw);
  // Ten seconds behind would be 200 ticks; only six run before the frame
  // that drops the backlog, then the loop is back at normal pace.
  ASSERT_GE(fm.ticks_before_frame.size(), 3u);
  EXPECT_EQ(fm.ticks_before_frame[1], 6);
  EXPECT_GT(fm.frame_ik[1], 1.0f);
  for (size_t i = 2; i < fm.frame_ik.size(); ++i) EXPECT_LE(fm.frame_ik[i], 1.0f) << "frame " << i;
  // The drop after the forced frame skips the ten seconds less the six
  // ticks that ran and the one that runs next.
  EXPECT_EQ(fm.skipped_before_frame[1], 0);
  EXPECT_GT(fm.skipped_before_frame[2], 10 * ref_time_freq - 8 * update_period);
  EXPECT_LT(fm.skipped_before_frame[2], 10 * ref_time_freq - 6 * update_period);
  EXPECT_GE(tick_backlog_drops, 1);
}

// With no size configured the window fits the desktop's work area with room
// for a window manager's frame, and is never the screen's whole size.
TEST(DefaultWindowSize, FitsTheWorkAreaWithRoomForAFrame)
{
  struct Case { int work_w, work_h, w, h; } cases[] = {
      {2560, 1440, 1280, 720}, {1920, 1080, 1280, 720},  // room to spare
      {1280, 1005, 1264, 720}, {1280, 1024, 1264, 720},  // as wide as the screen, less the borders
      {1024, 768, 1008, 704},  {640, 480, 624, 416},     // smaller screens
      {20, 40, 10, 20},                                  // no room for a frame: half the area
      {0, 0, 1280, 720},                                 // no work area known
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    default_window_size(c.work_w, c.work_h, &w, &h);
    EXPECT_EQ(w, c.w) << c.work_w << "x" << c.work_h;
    EXPECT_EQ(h, c.h) << c.work_w << "x" << c.work_h;
  }
}

// A window of a configured size lies wholly in the work area with its
// frame: made smaller where the two do not fit, else centred, and moved
// where the centred frame would stick out.
TEST(FramedWindowRect, ClientAndFrameLieInTheWorkArea)
{
  struct Case {
    WindowRect work;
    int frame[4];  // left, right, top, bottom
    int w, h;
    WindowRect want;
    bool fitted;
  } cases[] = {
      // Larger than the screen: the client is the work area less the frame.
      {{0, 0, 1280, 1005}, {1, 1, 26, 4}, 2560, 1080, {1, 26, 1278, 975}, true},
      {{0, 0, 1280, 1005}, {1, 1, 26, 4}, 1280, 1005, {1, 26, 1278, 975}, true},
      {{0, 0, 1280, 1005}, {0, 0, 0, 0}, 2560, 1080, {0, 0, 1280, 1005}, true},
      // A work area that starts beside a panel.
      {{64, 30, 1216, 994}, {2, 2, 20, 2}, 1920, 600, {66, 227, 1212, 600}, true},
      // Fits: centred as asked; moved down where the title bar would stick out.
      {{0, 0, 1280, 1024}, {1, 1, 26, 4}, 1280 - 2, 720, {1, 152, 1278, 720}, false},
      {{0, 0, 1280, 1024}, {1, 1, 30, 4}, 640, 980, {320, 30, 640, 980}, false},
      // No work area known: the size is left as it is.
      {{0, 0, 0, 0}, {1, 1, 26, 4}, 800, 600, {-400, -300, 800, 600}, false},
  };
  for (const Case& c : cases) {
    bool fitted = !c.fitted;
    const WindowRect r = framed_window_rect(c.work, c.frame, c.w, c.h, &fitted);
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.work.w << "x" << c.work.h);
    EXPECT_EQ(r.x, c.want.x);
    EXPECT_EQ(r.y, c.want.y);
    EXPECT_EQ(r.w, c.want.w);
    EXPECT_EQ(r.h, c.want.h);
    EXPECT_EQ(fitted, c.fitted);
    if (c.work.w > 0) {
      EXPECT_GE(r.x - c.frame[0], c.work.x);
      EXPECT_GE(r.y - c.frame[2], c.work.y);
      EXPECT_LE(r.x + r.w + c.frame[1], c.work.x + c.work.w);
      EXPECT_LE(r.y + r.h + c.frame[3], c.work.y + c.work.h);
    }
  }
}
