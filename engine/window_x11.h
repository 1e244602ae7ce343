// What SDL does not tell about the desktop the main window lives on: whether
// a window manager runs there, and placing a window directly when none does.
//
// SDL asks the window manager for fullscreen and leaves the rest to it; on a
// bare X server (no window manager, as under Xvfb) such a request is never
// answered and the window keeps its size, while SDL reports the size it asked
// for. The window module then places the window itself. On other window
// systems (Wayland) a compositor always manages the window: nothing to do.
// Main thread only.
#pragma once

struct SDL_Window;

// True unless the window is on an X server that no window manager manages.
bool window_manager_running(SDL_Window* window);

// Moves and sizes the window at once and raises it, bypassing SDL's own
// bookkeeping (which refuses to size a fullscreen window). Only for a window
// no window manager manages; SDL learns the new geometry from the server.
void place_unmanaged_window(SDL_Window* window, int x, int y, int w, int h);

// Where the window's client area starts on the desktop, asked of the server
// at this moment (SDL's own figure may still be the one it asked for while
// a window manager places the window elsewhere).
bool window_client_origin(SDL_Window* window, int* x, int* y);

// The window manager's frame around the window's client area, in pixels:
// left, right, top, bottom. Asked of the manager before the window is
// shown (it answers within a moment); false, and all four 0, when no
// manager runs or none answers.
bool window_frame_extents(SDL_Window* window, int extents[4]);

// Where the pointer is on the desktop at this moment, asked of the server
// (SDL's figure follows the input devices' events and misses a pointer moved
// by a program).
bool pointer_on_desktop(SDL_Window* window, int* x, int* y);
