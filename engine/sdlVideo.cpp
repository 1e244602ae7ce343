/*
 * Starts SDL's video and event subsystems. When SDL settles on a driver that draws nowhere and a
 * display variable is set, it quits and restarts only the video subsystem until a real driver
 * comes up or the retries run out. The event subsystem is started once and stays up. The reason
 * handed back through `why` is either SDL's error string or a message kept in a static buffer, so
 * the pointer stays valid after the call returns.
 */
#include "engine/sdlVideo.h"

#include <SDL.h>

#include "engine/debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// 40 restarts 50 ms apart add up to about 2000 ms of waiting at most.
const int RETRIES = 40;
const int RETRY_MS = 50;

bool shows_nothing(const char* driver) { return driver && (!strcmp(driver, "offscreen") || !strcmp(driver, "dummy")); }
}  // namespace

bool start_visible_video(const char** why)
{
  // Static, so the text `why` points at outlives the call; every call writes into this same
  // buffer.
  static char message[256];
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    *why = SDL_GetError();
    return false;
  }
  const char* chosen = getenv("SDL_VIDEODRIVER");
  // An explicit driver choice is accepted as it is, even one that shows nothing.
  if (chosen && chosen[0]) return true;
  const char* x11 = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  const bool display_set = (x11 && x11[0]) || (wayland && wayland[0]);
  // The driver is asked again after each restart; `tries` counts the restarts done so far.
  for (int tries = 0; shows_nothing(SDL_GetCurrentVideoDriver()); tries++) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // With neither variable set, this gives up on the first pass without waiting; otherwise it
    // gives up once 40 restarts have failed.
    if (tries == RETRIES || !display_set) {
      if (x11 && x11[0])
        snprintf(message, sizeof(message), "no display answers (DISPLAY \"%s\")", x11);
      else if (wayland && wayland[0])
        snprintf(message, sizeof(message), "no display answers (WAYLAND_DISPLAY \"%s\")", wayland);
      else
        snprintf(message, sizeof(message), "no display is set (DISPLAY and WAYLAND_DISPLAY are empty)");
      *why = message;
      return false;
    }
    SDL_Delay(RETRY_MS);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      *why = SDL_GetError();
      return false;
    }
    // Logged only on the pass that succeeds, e.g. tries = 2 gives 150 ms.
    if (!shows_nothing(SDL_GetCurrentVideoDriver()))
      debug("the display answered after %d ms", (tries + 1) * RETRY_MS);
  }
  return true;
}
