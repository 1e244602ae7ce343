#include "engine/window_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>

#include <cstdio>

// The X display and window behind an SDL window; false on other systems.
static bool x11_handles(SDL_Window* window, Display** display, Window* xwindow)
{
  if (!window) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *xwindow = info.info.x11.window;
  return *display != nullptr;
}

bool window_manager_running(SDL_Window* window)
{
  Display* display = nullptr;
  Window xwindow = 0;
  if (!x11_handles(window, &display, &xwindow)) return true;
  // Every window manager owns the selection WM_S<screen> while it runs.
  char name[32];
  snprintf(name, sizeof(name), "WM_S%d", DefaultScreen(display));
  Atom selection = XInternAtom(display, name, False);
  return XGetSelectionOwner(display, selection) != None;
}

void place_unmanaged_window(SDL_Window* window, int x, int y, int w, int h)
{
  Display* display = nullptr;
  Window xwindow = 0;
  if (!x11_handles(window, &display, &xwindow) || w < 1 || h < 1) return;
  XMoveResizeWindow(display, xwindow, x, y, unsigned(w), unsigned(h));
  XRaiseWindow(display, xwindow);
  XFlush(display);
}

bool window_client_origin(SDL_Window* window, int* x, int* y)
{
  Display* display = nullptr;
  Window xwindow = 0, child = 0;
  if (x11_handles(window, &display, &xwindow) &&
      XTranslateCoordinates(display, xwindow, DefaultRootWindow(display), 0, 0, x, y, &child))
    return true;
  SDL_GetWindowPosition(window, x, y);
  return window != nullptr;
}

bool pointer_on_desktop(SDL_Window* window, int* x, int* y)
{
  Display* display = nullptr;
  Window xwindow = 0, root = 0, child = 0;
  int wx = 0, wy = 0;
  unsigned mask = 0;
  if (x11_handles(window, &display, &xwindow) &&
      XQueryPointer(display, xwindow, &root, &child, x, y, &wx, &wy, &mask))
    return true;
  SDL_GetGlobalMouseState(x, y);
  return true;
}

#else

bool pointer_on_desktop(SDL_Window*, int* x, int* y)
{
  SDL_GetGlobalMouseState(x, y);
  return true;
}
bool window_manager_running(SDL_Window*) { return true; }
void place_unmanaged_window(SDL_Window*, int, int, int, int) {}
bool window_client_origin(SDL_Window* window, int* x, int* y)
{
  SDL_GetWindowPosition(window, x, y);
  return window != nullptr;
}

#endif
