// The keyboard and mouse input queue and the per-tick key state.
//
// The window's event handling (input_sdl) turns each system event into one
// push_input_event call; the tick reads the queue with getEvent and the key
// bits with keyDown / keyUp; end_input_frame, at the end of every tick,
// discards what is left, so events and key bits live exactly one tick. Keys
// are Windows virtual-key codes (saved key bindings and the plug-in compare
// them); mouse buttons are 1 left, 2 right, 4 middle. Positions are client
// pixels. Every function is safe without a window (init_input(nullptr)), so
// tests drive the queue directly. Main thread only.
//
// The key bits merge the presses of a tick: a key pressed twice went down
// once, and a modifier read with getKeyState is the one held as the tick
// runs. Whatever counts presses or asks for a shortcut reads the tick's
// presses instead (getKeyPress, keyPressCount): each one in order with the
// modifiers and buttons held at its own moment, readable all tick whoever
// takes the queue. A slow machine runs few ticks a second, and a quick
// Ctrl+F12 is over within one.
//
// With QM_LOG_INPUT set (not "0") when init_input runs, every tick logs, as
// it ends, each press of a key or button it had ("input: Enter down"), one
// line a press: a program driving the game from outside can wait for that
// line to know the game has seen a press.
//
// Mouse look measures the pointer on the desktop, not in the window: each
// step reads where the pointer is, counts how far it went since the last
// step, and puts it back at the steering point, the middle of the part of
// the window that lies on the screen (the window's middle when all of it
// does). Where a warp really left the pointer is read back, so a warp that
// cannot reach its point (a window larger than the screen or partly off it)
// is never read as motion, and with no input the camera never turns.
#pragma once

#include <cstddef>

struct SDL_Window;

enum
{
  INPUT_KEY_DOWN = 1,
  INPUT_KEY_UP = 2,
  INPUT_BUTTON_DOWN = 3,
  INPUT_BUTTON_UP = 4,
  INPUT_MOUSE_MOVE = 5,
  INPUT_WHEEL = 6,
};

// The Windows virtual-key codes the game names (letters and digits are
// their upper-case ASCII codes).
enum
{
  VK_LBUTTON = 1,
  VK_RBUTTON = 2,
  VK_MBUTTON = 4,
  VK_RETURN = 13,
  VK_CONTROL = 17,
  VK_ESCAPE = 27,
  VK_SPACE = 32,
  VK_PRIOR = 33,  // Page Up
  VK_NEXT = 34,   // Page Down
  VK_END = 35,
  VK_HOME = 36,
  VK_LEFT = 37,
  VK_UP = 38,
  VK_RIGHT = 39,
  VK_DOWN = 40,
  VK_SNAPSHOT = 44,  // Print Screen
  VK_F1 = 112,
  VK_F2 = 113,
  VK_F3 = 114,
  VK_F4 = 115,
  VK_F5 = 116,
  VK_F6 = 117,
  VK_F9 = 120,
  VK_F12 = 123,
};

// Flag bits of InputEvent::flags.
enum
{
  INPUT_SHIFT = 1,
  INPUT_CTRL = 2,
  INPUT_ALT = 4,
  INPUT_CAPS_LOCK = 8,
  INPUT_SCROLL_LOCK = 16,
  INPUT_NUM_LOCK = 32,
  INPUT_REPEAT = 64,   // key already down, or a double click
  INPUT_LBUTTON = 128,
  INPUT_RBUTTON = 256,
  INPUT_MBUTTON = 512,
};

struct InputEvent
{
  int type;
  int key;     // virtual-key code, or button; 0 for move and wheel
  int flags;
  int ch;      // character the key produces, 0 when none
  int wheel;   // steps away from the user, wheel events only
  float x, y;
};
// The plug-in reads events through this layout.
static_assert(sizeof(InputEvent) == 28 && offsetof(InputEvent, y) == 24, "seven 32-bit fields");

void init_input(SDL_Window* window);
// A pointer position in the window to one in the picture (the device's
// size), for a window whose size differs from the device's.
void window_to_render_coords(int& x, int& y);
// The window's new client size, told in the order of the window's events:
// the positions of the events handled after it belong to that size (the
// window system's own figure runs ahead of the queue).
void input_window_resized(int w, int h);
// The device went from old_w x old_h to its present size: the stored pointer
// position keeps its place in the picture (the middle stays the middle
// exactly), so a camera steered by the pointer's offset from the middle does
// not turn when the window is resized or switches fullscreen. A pointer over
// the window is moved to that place. No event is queued.
void input_device_resized(int old_w, int old_h);
// The position `v` on an axis of `old_size` pixels, moved to one of
// `new_size` pixels by that rule.
int rescale_pointer_axis(int v, int old_size, int new_size);

// Queues one event. For key events x and y are ignored (the event takes the
// stored pointer position); for wheel events `key` is the number of steps.
// Other positions are clamped into the device rectangle.
void push_input_event(int type, int key, int scan_code, int flags, int x, int y);

// The modifier state (SDL_Keymod bits) of the event about to be pushed, taken
// by the next push_input_event instead of the current state: a key event
// carries the state of its own moment, which may differ from the state after
// all pending events were read.
void set_input_event_mods(int sdl_mods);

bool getEvent(InputEvent* event);
void getMousePos(float* x, float* y);
void setMousePos(float x, float y);   // moves the system pointer only
int getMouseWheel();
bool isMouseOver();
bool getKeyState(int vk);   // held at this moment
bool keyDown(int vk);       // went down this tick
bool keyUp(int vk);         // went up this tick
// Went down this tick by a single press: a key's first press, or a mouse
// button's press that is not the second (or later) press of a double click.
bool keyDownSingle(int vk);
// The index-th press of this tick (oldest first) as it was queued: a key's
// first press (a repeat is none) or any button press. False past the last.
bool getKeyPress(int index, InputEvent* event);
// How many presses of the key or button this tick had.
int keyPressCount(int vk);
const char* getKeyName(int vk);   // "?" outside 0..255
int getKey();    // last key or button that went down this tick
int getChar();   // its character

// One mouse-look step: the pointer's motion (window pixels) since the last
// step, and the pointer put back at the steering point. The first step after
// any other warp of the pointer (a resize, a button let go) counts nothing.
void take_steering_motion(float* dx, float* dy);

// A rectangle on the desktop: x, y of its top-left corner, width, height.
struct PointerRect
{
  int x, y, w, h;
};
// The steering point of a window's client rectangle on a screen: the middle
// of the part on the screen; false when no part is.
bool steering_point(const PointerRect& window, const PointerRect& screen, int* x, int* y);

// What mouse look asks of the system; tests put their own in to play a
// desktop on which a pointer cannot go everywhere.
struct PointerSystem
{
  bool (*get_global)(int* x, int* y);   // where the pointer is on the desktop
  void (*warp_global)(int x, int y);    // moves it there, as far as it can go
  bool (*window_and_screen)(PointerRect* window, PointerRect* screen);
};
extern PointerSystem pointer_system;
PointerSystem default_pointer_system();

void update_mouse_over();
void end_input_frame();
