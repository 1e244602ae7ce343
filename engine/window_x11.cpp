/*
 * Answers questions about the desktop that SDL leaves to the window manager, by reaching through
 * SDL to the X display and window under it. Each public function starts with x11_handles; when the
 * window is not on X11, or the build has no X11 video driver, it falls back to SDL's own figures
 * or to a fixed answer. window_frame_extents asks the manager only after window_manager_running
 * says one runs, and may block for up to a second waiting for the reply.
 */
#include "engine/window_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>

// The X display and window behind an SDL window; false on other systems.
static bool x11_handles(SDL_Window* window, Display** display, Window* xwindow)
{
  if (!window) return false;
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo fails unless the version field names the SDL headers in use, so it is
  // filled first.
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
  // Without X handles the window counts as managed, so callers keep to SDL's own path.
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
  // XFlush sends the queued move and raise to the server without waiting for it to act on them.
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
  // SDL's figure is the fallback; the result is false only for a null window.
  return window != nullptr;
}

// _NET_FRAME_EXTENTS as the manager last set it on the window.
static bool read_frame_extents(Display* display, Window xwindow, Atom atom, int extents[4])
{
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool ok = XGetWindowProperty(display, xwindow, atom, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            type == XA_CARDINAL && format == 32 && count == 4 && data;
  if (ok) {
    const long* v = reinterpret_cast<const long*>(data);  // format 32 comes as longs
    // Each extent outside 0..4095 is taken as 0, so a bad property never yields a huge frame.
    for (int i = 0; i < 4; ++i) extents[i] = v[i] >= 0 && v[i] < 4096 ? int(v[i]) : 0;
  }
  if (data) XFree(data);
  return ok;
}

bool window_frame_extents(SDL_Window* window, int extents[4])
{
  extents[0] = extents[1] = extents[2] = extents[3] = 0;
  Display* display = nullptr;
  Window xwindow = 0;
  if (!x11_handles(window, &display, &xwindow) || !window_manager_running(window)) return false;
  const Atom atom = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  if (read_frame_extents(display, xwindow, atom, extents)) return true;
  // A window not yet mapped has no frame: the manager is asked to set the
  // extents it will give it.
  XEvent request = {};
  request.xclient.type = ClientMessage;
  request.xclient.window = xwindow;
  request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &request);
  XFlush(display);
  // Polls 100 times, 10 ms apart; XSync makes the server handle everything sent so far before each
  // read.
  for (int i = 0; i < 100; ++i) {  // up to a second
    XSync(display, False);
    if (read_frame_extents(display, xwindow, atom, extents)) return true;
    SDL_Delay(10);
  }
  return false;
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
  // Always true: when the X query fails, SDL's global mouse position is reported instead.
  return true;
}

#else

// Builds without an X11 video driver: every window counts as managed, frame extents stay unknown
// and placing does nothing.
bool pointer_on_desktop(SDL_Window*, int* x, int* y)
{
  SDL_GetGlobalMouseState(x, y);
  return true;
}
bool window_manager_running(SDL_Window*) { return true; }
bool window_frame_extents(SDL_Window*, int extents[4])
{
  extents[0] = extents[1] = extents[2] = extents[3] = 0;
  return false;
}
void place_unmanaged_window(SDL_Window*, int, int, int, int) {}
bool window_client_origin(SDL_Window* window, int* x, int* y)
{
  SDL_GetWindowPosition(window, x, y);
  return window != nullptr;
}

#endif
