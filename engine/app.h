// The application shell of `game`: start-up in a fixed order, the fixed-step
// main loop (20 ticks a second, at most 5 catch-up ticks, frames drawn between
// ticks with the fraction of the next tick in `time_ik`), the main window and
// its events, the fullscreen switch, and shut-down in a fixed order.
// Owns the process from entry to exit. Main thread only.
//
// The device always has the window's size. Fullscreen uses the desktop's own
// mode: the window covers the screen and the device takes the screen's size;
// on an X server with no window manager the window is placed there directly.
// Leaving fullscreen gives back the window's size and place from before.
// A window with no configured size opens maximised (on a bare X server it is
// given the work area); one of a configured size is made to fit the work
// area together with the window manager's frame.
#pragma once

#include <cstdint>

struct SDL_Window;

extern SDL_Window* main_window;
extern bool isAppActive;
extern bool shouldHideMouse;   // written by the game shell every tick
extern bool isFullscreen;
extern float time_dt;          // in a tick: 0.05; while drawing: seconds since the tick
extern float time_ik;          // in a tick: 1; while drawing: time_dt over the tick length
extern bool app_quit_requested;

extern int64_t update_period;  // tick length in timer units
extern int max_catchup_updates;
extern int64_t update_clock;   // when the current tick became due
// The tick clock's own account since the loop started: how far it moved
// besides one period a tick (a dropped backlog; negative where it was pulled
// back: a clock that went backwards, or a drop while ticks ran ahead of
// time), and how many backlogs were dropped. Always
// update_clock == start + (ticks run - 1) * update_period + tick_clock_skipped.
extern int64_t tick_clock_skipped;
extern int tick_backlog_drops;
extern int64_t update_start_time;
extern int64_t last_update_duration;

enum { PERF_RING_SIZE = 100 };
extern uint32_t update_time_ring[PERF_RING_SIZE];
extern int update_ring_index;
extern uint32_t frame_time_ring[PERF_RING_SIZE];
extern int32_t gpu_load_ring[PERF_RING_SIZE];
extern int frame_ring_index;
extern int cur_fps;

int app_main(int argc, char** argv);
SDL_Window* get_main_window();

void run_main_loop();
void pump_messages();
// For long work on the main thread (script runs, generation, simulation):
// whether the game has been asked to close (the window closed, Alt+F4,
// SIGTERM or SIGINT). Looks at the queued events without taking them, so the
// main loop still sees them; not for inside the main loop's own pumping.
bool app_close_pending();

void set_update_rate(int ticks_per_second, int max_catchup);
void reset_update_time();
void store_update_time();
int get_update_period_usec();

void set_fullscreen(bool fullscreen);
// The window's restored size when none is configured (it opens maximised),
// in a desktop work area of work_w x work_h: 1280 x 720, less where the work
// area has no room for it with a window manager's frame.
void default_window_size(int work_w, int work_h, int* w, int* h);

// A window's client rectangle on the desktop.
struct WindowRect {
  int x, y, w, h;
};
// Where a window of w x h goes in the work area when its frame (left,
// right, top, bottom) must lie wholly in it too: centred, made smaller
// where client and frame are larger than the work area (then *fitted is
// set), and moved where the centred frame would stick out.
WindowRect framed_window_rect(WindowRect work, const int frame[4], int w, int h, bool* fitted);
void set_window_pos(int x, int y, int w, int h);

void close_all_systems();
[[noreturn]] void quit_game(int code);

// The main loop's contact with the world outside it. The defaults are the
// real ones; tests replace them to drive the scheduler with their own clock.
struct MainLoopHooks {
  int64_t (*now)();
  void (*pump)();
  void (*tick)(float dt);          // the game shell's tick
  bool (*draw)(float dt);          // draws one frame; false when none was drawn
  void (*present)();
  bool (*device_usable)();
  void (*sleep_ms)(int ms);
  void (*poll_watch)();
  void (*once_a_second)();         // shader reload, then the game shell's poll
};
extern MainLoopHooks main_loop_hooks;
MainLoopHooks default_main_loop_hooks();
