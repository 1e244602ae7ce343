#include "engine/input.h"

#include "engine/d3d_render.h"
#include "engine/debug.h"
#include "engine/dynArray.h"
#include "engine/input_sdl.h"
#include "engine/window_x11.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

struct InputNode
{
  InputEvent event;
  InputNode* next;
};

static SDL_Window* input_window = nullptr;
static InputNode* queue_head = nullptr;
static InputNode* queue_tail = nullptr;

// Per key code: 1 went down this tick, 2 went up this tick, 4 went down this
// tick by a single press (a key's first press, a mouse button's press that is
// not a double click's later press).
static unsigned char key_bits[256];
// The presses of this tick in their order, as queued (see getKeyPress).
static DynArray<InputEvent> tick_presses;
// QM_LOG_INPUT in the environment: see end_input_frame.
static bool log_taken_input = false;
static int last_key = 0, last_char = 0;
static int wheel_sum = 0;

static float mouse_x = 0, mouse_y = 0;
static bool mouse_captured = false;
// Where mouse look last left the pointer on the desktop, as read back after
// its warp; not valid after any other warp.
static int steer_anchor_x = 0, steer_anchor_y = 0;
static bool steer_anchor_valid = false;
static bool mouse_over = false;

// Buttons held, as INPUT_*BUTTON bits, following the queued events in order:
// the system's state is already ahead by every event not yet queued.
static int held_buttons = 0;
static int pending_event_mods = -1;

// The window's client size as of the event being handled: the window system
// reports a new size at once, ahead of the events queued before the change,
// whose positions still belong to the old size. 0 until the window reports.
static int event_window_wd = 0, event_window_ht = 0;

void init_input(SDL_Window* window)
{
  input_window = window;
  event_window_wd = event_window_ht = 0;
  if (window) SDL_GetWindowSize(window, &event_window_wd, &event_window_ht);
  for (unsigned char& b : key_bits) b = 0;
  const char* log_env = getenv("QM_LOG_INPUT");
  log_taken_input = log_env && *log_env && strcmp(log_env, "0") != 0;
  held_buttons = 0;
  steer_anchor_valid = false;
  if (window) {
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(window, &wx, &wy);
    int x = gx - wx, y = gy - wy;
    window_to_render_coords(x, y);
    mouse_x = float(x);
    mouse_y = float(y);
  }
}

void set_input_event_mods(int sdl_mods) { pending_event_mods = sdl_mods; }

void input_window_resized(int w, int h)
{
  event_window_wd = w;
  event_window_ht = h;
}

// The scale between the window and the picture, where the two sizes differ
// (the device follows the window a little later than the events do).
static bool window_scale(bool as_of_events, int& ww, int& wh)
{
  ww = wh = 0;
  if (!input_window) return false;
  if (as_of_events && event_window_wd > 0 && event_window_ht > 0) {
    ww = event_window_wd;
    wh = event_window_ht;
  } else {
    SDL_GetWindowSize(input_window, &ww, &wh);
  }
  return ww > 0 && wh > 0 && d3d_wd > 0 && d3d_ht > 0 && (ww != d3d_wd || wh != d3d_ht);
}

void window_to_render_coords(int& x, int& y)
{
  int ww, wh;
  if (!window_scale(true, ww, wh)) return;
  x = int(int64_t(x) * d3d_wd / ww);
  y = int(int64_t(y) * d3d_ht / wh);
}

int rescale_pointer_axis(int v, int old_size, int new_size)
{
  if (old_size < 1 || new_size < 1) return v;
  if (v == old_size / 2) return new_size / 2;
  int r = int(int64_t(v) * new_size / old_size);
  return r < 0 ? 0 : r > new_size - 1 ? new_size - 1 : r;
}

static void warp_pointer(float x, float y);

void input_device_resized(int old_w, int old_h)
{
  mouse_x = float(rescale_pointer_axis(int(mouse_x), old_w, d3d_wd));
  mouse_y = float(rescale_pointer_axis(int(mouse_y), old_h, d3d_ht));
  // The pointer itself goes there too, so that the next move is measured
  // from the place stored (not while it is out on the window's frame).
  if (input_window && mouse_over) warp_pointer(mouse_x, mouse_y);
}

static void render_to_window_coords(int& x, int& y)
{
  int ww, wh;
  if (!window_scale(false, ww, wh)) return;   // the pointer moves now
  x = int((int64_t(x) * ww + ww / 2) / d3d_wd);
  y = int((int64_t(y) * wh + wh / 2) / d3d_ht);
}

static void warp_pointer(float x, float y)
{
  int wx = int(x), wy = int(y);
  render_to_window_coords(wx, wy);
  SDL_WarpMouseInWindow(input_window, wx, wy);
  steer_anchor_valid = false;   // this jump is no motion of the user's
}

// ------------------------------------------------------------ mouse look --

bool steering_point(const PointerRect& window, const PointerRect& screen, int* x, int* y)
{
  int x0 = window.x > screen.x ? window.x : screen.x;
  int y0 = window.y > screen.y ? window.y : screen.y;
  int x1 = window.x + window.w < screen.x + screen.w ? window.x + window.w : screen.x + screen.w;
  int y1 = window.y + window.h < screen.y + screen.h ? window.y + window.h : screen.y + screen.h;
  if (x1 <= x0 || y1 <= y0) return false;
  *x = x0 + (x1 - x0) / 2;
  *y = y0 + (y1 - y0) / 2;
  return true;
}

static bool sdl_get_global(int* x, int* y)
{
  return input_window && pointer_on_desktop(input_window, x, y);
}

static void sdl_warp_global(int x, int y)
{
  int wx = 0, wy = 0;
  if (!input_window || !window_client_origin(input_window, &wx, &wy)) return;
  SDL_WarpMouseInWindow(input_window, x - wx, y - wy);
}

static bool sdl_window_and_screen(PointerRect* window, PointerRect* screen)
{
  if (!input_window || !window_client_origin(input_window, &window->x, &window->y)) return false;
  SDL_GetWindowSize(input_window, &window->w, &window->h);
  int index = SDL_GetWindowDisplayIndex(input_window);
  SDL_Rect r;
  if (index < 0 || SDL_GetDisplayBounds(index, &r) != 0) return false;
  *screen = {r.x, r.y, r.w, r.h};
  return true;
}

PointerSystem default_pointer_system() { return {sdl_get_global, sdl_warp_global, sdl_window_and_screen}; }

PointerSystem pointer_system = default_pointer_system();

void take_steering_motion(float* dx, float* dy)
{
  *dx = *dy = 0.f;
  int gx = 0, gy = 0;
  if (!pointer_system.get_global(&gx, &gy)) return;
  if (steer_anchor_valid) {
    *dx = float(gx - steer_anchor_x);
    *dy = float(gy - steer_anchor_y);
  }
  PointerRect window, screen;
  int tx = 0, ty = 0;
  if (pointer_system.window_and_screen(&window, &screen) && steering_point(window, screen, &tx, &ty) &&
      (gx != tx || gy != ty)) {
    // Moved only when off the point: a warp with nothing to take back could
    // throw away a move arriving between the reading and the warp.
    pointer_system.warp_global(tx, ty);
    if (!pointer_system.get_global(&gx, &gy)) {
      steer_anchor_valid = false;
      return;
    }
  }
  steer_anchor_x = gx;
  steer_anchor_y = gy;
  steer_anchor_valid = true;
}

static int keyboard_state_flags()
{
  int mods = pending_event_mods >= 0 ? pending_event_mods : int(SDL_GetModState());
  pending_event_mods = -1;
  int flags = held_buttons;
  if (mods & KMOD_SHIFT) flags |= INPUT_SHIFT;
  if (mods & KMOD_CTRL) flags |= INPUT_CTRL;
  if (mods & KMOD_ALT) flags |= INPUT_ALT;
  if (mods & KMOD_CAPS) flags |= INPUT_CAPS_LOCK;
  if (mods & KMOD_SCROLL) flags |= INPUT_SCROLL_LOCK;
  if (mods & KMOD_NUM) flags |= INPUT_NUM_LOCK;
  return flags;
}

static int button_flag(int button)
{
  switch (button) {
  case 1: return INPUT_LBUTTON;
  case 2: return INPUT_RBUTTON;
  case 4: return INPUT_MBUTTON;
  default: return 0;
  }
}

static float clamp_to(int v, int size)
{
  if (v > size - 1) v = size - 1;
  if (v < 0) v = 0;
  return float(v);
}

void push_input_event(int type, int key, int scan_code, int flags, int x, int y)
{
  (void)scan_code;   // the character comes from the key code and modifiers
  InputNode* node = new InputNode;
  InputEvent& e = node->event;
  e.type = type;
  e.key = key;
  e.ch = 0;
  e.wheel = 0;
  bool in_range = key >= 0 && key < 256;

  if (type == INPUT_BUTTON_DOWN) held_buttons |= button_flag(key);
  if (type == INPUT_BUTTON_UP) held_buttons &= ~button_flag(key);
  int state = keyboard_state_flags();

  switch (type) {
  case INPUT_KEY_DOWN:
  case INPUT_KEY_UP:
    if (in_range) {
      if (type == INPUT_KEY_UP) {
        key_bits[key] |= 2;
      } else if (!(flags & INPUT_REPEAT)) {
        key_bits[key] |= 1 | 4;
      }
    }
    e.ch = input_key_char(key, state);
    break;
  case INPUT_WHEEL:
    // Wheel positions arrive in client coordinates already.
    e.wheel = key;
    e.key = 0;
    break;
  case INPUT_BUTTON_DOWN:
    if (in_range) key_bits[key] |= (flags & INPUT_REPEAT) ? 1 : 1 | 4;
    if (input_window) SDL_CaptureMouse(SDL_TRUE);
    mouse_captured = true;
    break;
  case INPUT_BUTTON_UP:
    if (in_range) key_bits[key] |= 2;
    if (input_window) {
      SDL_CaptureMouse(SDL_FALSE);
      warp_pointer(mouse_x, mouse_y);
    }
    x = int(mouse_x);
    y = int(mouse_y);
    mouse_captured = false;
    break;
  default: break;
  }

  e.flags = flags | state;

  if (type == INPUT_KEY_DOWN || type == INPUT_KEY_UP) {
    e.x = mouse_x;
    e.y = mouse_y;
  } else {
    e.x = clamp_to(x, d3d_wd);
    e.y = clamp_to(y, d3d_ht);
  }

  if ((type == INPUT_KEY_DOWN && !(flags & INPUT_REPEAT)) || type == INPUT_BUTTON_DOWN) tick_presses.push_back(e);

  node->next = nullptr;
  if (queue_tail) {
    queue_tail->next = node;
  } else {
    queue_head = node;
  }
  queue_tail = node;

  if (type == INPUT_KEY_DOWN || type == INPUT_BUTTON_DOWN) {
    last_key = e.key;
    last_char = e.ch;
  } else if (type == INPUT_MOUSE_MOVE) {
    mouse_x = e.x;
    mouse_y = e.y;
  } else if (type == INPUT_WHEEL) {
    wheel_sum += e.wheel;
  }
}

bool getEvent(InputEvent* event)
{
  InputNode* node = queue_head;
  if (!node) return false;
  queue_head = node->next;
  if (!queue_head) queue_tail = nullptr;
  if (event) *event = node->event;
  delete node;
  return true;
}

void getMousePos(float* x, float* y)
{
  if (x) *x = mouse_x;
  if (y) *y = mouse_y;
}

void setMousePos(float x, float y)
{
  if (input_window) warp_pointer(x, y);
}

int getMouseWheel() { return wheel_sum; }

bool isMouseOver() { return mouse_over; }

bool getKeyState(int vk) { return sdl_vk_held(vk); }

bool keyDown(int vk) { return vk >= 0 && vk < 256 && (key_bits[vk] & 1) != 0; }

bool keyDownSingle(int vk) { return vk >= 0 && vk < 256 && (key_bits[vk] & 4) != 0; }

bool keyUp(int vk) { return vk >= 0 && vk < 256 && (key_bits[vk] & 2) != 0; }

bool getKeyPress(int index, InputEvent* event)
{
  if (index < 0 || index >= tick_presses.num) return false;
  if (event) *event = tick_presses[index];
  return true;
}

int keyPressCount(int vk)
{
  int n = 0;
  if (vk < 0 || vk >= 256) return 0;
  for (int i = 0; i < tick_presses.num; ++i) n += tick_presses[i].key == vk;
  return n;
}

const char* getKeyName(int vk)
{
  static const char* names[256];
  static char numbered[256][4];
  if (!names[0]) {
    for (int i = 0; i < 256; ++i) {
      snprintf(numbered[i], sizeof(numbered[i]), "#%02X", i);
      names[i] = numbered[i];
    }
    static const struct { int vk; const char* name; } named[] = {
        {1, "Left Mouse Button"}, {2, "Right Mouse Button"}, {4, "Middle Mouse Button"},
        {8, "Backspace"}, {9, "Tab"}, {13, "Enter"}, {16, "Shift"}, {17, "Ctrl"}, {18, "Alt"},
        {19, "Pause"}, {20, "Caps Lock"}, {27, "Escape"}, {32, "Space"}, {33, "Page Up"},
        {34, "Page Down"}, {35, "End"}, {36, "Home"}, {37, "Left Arrow"}, {38, "Up Arrow"},
        {39, "Right Arrow"}, {40, "Down Arrow"}, {45, "Insert"}, {46, "Delete"},
        {91, "Left Win"}, {92, "Right Win"}, {93, "Application"}, {106, "Multiply"}, {107, "Add"},
        {109, "Subtract"}, {110, "Decimal"}, {111, "Divide"}, {144, "Num Lock"}, {145, "Scroll Lock"},
        {186, "Semicolon"}, {187, "Equals"}, {188, "Comma"}, {189, "Minus"}, {190, "Period"},
        {191, "Slash"}, {192, "Grave"}, {219, "Left bracket"}, {220, "Backslash"},
        {221, "Right bracket"}, {222, "Apostrophe"},
    };
    for (const auto& n : named) names[n.vk] = n.name;
    static const char* const digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    static const char* const numpad[] = {"NumPad 0", "NumPad 1", "NumPad 2", "NumPad 3", "NumPad 4",
                                         "NumPad 5", "NumPad 6", "NumPad 7", "NumPad 8", "NumPad 9"};
    static const char* const fkeys[] = {"F1", "F2", "F3", "F4", "F5", "F6",
                                        "F7", "F8", "F9", "F10", "F11", "F12"};
    static char letters[26][2];
    for (int i = 0; i < 10; ++i) names[48 + i] = digits[i];
    for (int i = 0; i < 10; ++i) names[96 + i] = numpad[i];
    for (int i = 0; i < 12; ++i) names[112 + i] = fkeys[i];
    for (int i = 0; i < 26; ++i) {
      letters[i][0] = char('A' + i);
      letters[i][1] = 0;
      names[65 + i] = letters[i];
    }
  }
  if (vk < 0 || vk >= 256) return "?";
  return names[vk];
}

int getKey() { return last_key; }

int getChar() { return last_char; }

void update_mouse_over()
{
  if (mouse_captured) {
    mouse_over = true;
  } else if (!input_window) {
    mouse_over = false;
  } else if (SDL_GetWindowFlags(input_window) & SDL_WINDOW_FULLSCREEN) {
    mouse_over = true;
  } else {
    // SDL gives the pointer to the topmost window under it, and to none when
    // the pointer is outside every window of ours.
    mouse_over = SDL_GetMouseFocus() == input_window;
  }
}

void end_input_frame()
{
  if (log_taken_input)
    for (int i = 0; i < tick_presses.num; ++i) debug("input: %s down", getKeyName(tick_presses[i].key));
  for (unsigned char& b : key_bits) b = 0;
  tick_presses.clear();
  while (getEvent(nullptr)) {
  }
  last_key = 0;
  last_char = 0;
  wheel_sum = 0;
}
