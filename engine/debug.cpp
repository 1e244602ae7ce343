#include "engine/debug.h"

#include <SDL.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

extern char** environ;

static const char* window_title = "Quillmere 0.22";

static void (*fatal_close_hook)() = nullptr;
static bool message_boxes_enabled = true;
static bool in_fatal = false;

void set_fatal_close_hook(void (*hook)()) { fatal_close_hook = hook; }
void set_message_boxes_enabled(bool enabled) { message_boxes_enabled = enabled; }
void set_message_box_window_title(const char* title) { window_title = title ? title : ""; }

void vdebug(const char* fmt, va_list args) { vfprintf(stdout, fmt, args); }

void debug_(const char* fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  vdebug(fmt, args);
  va_end(args);
}

void debug(const char* fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  vdebug(fmt, args);
  va_end(args);
  fputs("\n", stdout);
  fflush(stdout);
}

// A message box needs a display; without one (tests, CI, a console) the text
// on standard error is all there is.
static bool display_available()
{
  if (!message_boxes_enabled) return false;
  const char* no_dialogs = getenv("QUILLMERE_NO_DIALOGS");
  if (no_dialogs && *no_dialogs && *no_dialogs != '0') return false;
  const char* x = getenv("DISPLAY");
  const char* w = getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

void error_message(const char* text)
{
  debug("ERROR: %s", text);
  if (!display_available()) return;
  char title[256];
  snprintf(title, sizeof(title), "%s - FATAL ERROR", window_title);
  // The X toolkit's message window works with or without a window manager;
  // SDL's own box waits forever for a window manager that may not be there.
  const char* argv[] = {"xmessage", "-center", "-title", title, "-buttons", "OK:0", "-default", "OK", text, nullptr};
  pid_t pid = 0;
  if (getenv("DISPLAY") && posix_spawnp(&pid, "xmessage", nullptr, nullptr, (char**)argv, environ) == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return;
  }
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
}

// The closing after a fatal error is given this long; then the process ends
// without it. A system that waits on a thread, a lock or a device that no
// longer answers must not keep a broken game alive, and nothing reads the
// close requests (SIGTERM among them) while the fatal path runs.
static const unsigned k_fatal_close_seconds = FATAL_CLOSE_SECONDS;
static const char k_fatal_close_late[] = "closing after the fatal error did not end in time; the game ends without it\n";

// Only calls that are safe while the main thread may hold any lock.
static void end_without_closing()
{
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    ssize_t written = write(fd, k_fatal_close_late, sizeof(k_fatal_close_late) - 1);
    (void)written;
  }
  _exit(100);
}

static void* fatal_watchdog(void*)
{
  timespec left = {time_t(k_fatal_close_seconds), 0};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
  end_without_closing();
  return nullptr;
}

static void on_fatal_alarm(int) { end_without_closing(); }

// A thread that ends the process when closing has not; when no thread can
// be made (memory exhausted is one way here), an alarm signal instead.
static void start_fatal_watchdog()
{
  pthread_attr_t attr;
  bool made = false;
  if (pthread_attr_init(&attr) == 0) {
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t thread;
    made = pthread_create(&thread, &attr, fatal_watchdog, nullptr) == 0;
    pthread_attr_destroy(&attr);
  }
  if (made) return;
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_handler = on_fatal_alarm;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGALRM, &sa, nullptr);
  sigset_t alarm_only;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);
  alarm(k_fatal_close_seconds);
}

void fatal(const char* fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  fputs("\n\n", stderr);
  vfprintf(stderr, fmt, args);
  va_end(args);
  fputs("\n", stderr);
  fflush(stdout);
  fflush(stderr);

  if (in_fatal) {
    // Raised while closing after an earlier fatal: do not close again.
    _Exit(100);
  }
  in_fatal = true;
  // Nothing takes the close request a termination signal queues from here
  // on: it ends the process as it would any program's.
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);

  char msg[4096];
  va_start(args, fmt);
  vsnprintf(msg, sizeof(msg), fmt, args);
  va_end(args);
  error_message(msg);
  // The user's time with the message box is not counted.
  start_fatal_watchdog();
  if (fatal_close_hook) fatal_close_hook();
  fflush(stdout);
  fflush(stderr);
  _Exit(100);
}

void assert_failed(const char* file, int line, const char* expr)
{
  fatal("%s(%d): failed ASSERT(%s)", file, line, expr);
}
