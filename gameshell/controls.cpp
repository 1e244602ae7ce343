// Key bindings and their configuration store values.
#include "gameshell/controls.h"

#include "engine/config.h"
#include "engine/gui/guiEvents.h"
#include "engine/input.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace
{
struct ButtonInfo
{
  const char* configKey;
  const char* uiName;
  int defaultKey;
};

const ButtonInfo buttons[NUM_BUTTONS] = {
    {"B_forward", "Forward", 87},        // W
    {"B_back", "Backward", 83},          // S
    {"B_left", "Left", 65},              // A
    {"B_right", "Right", 68},            // D
    {"B_up", "Up", 32},                  // space
    {"B_down", "Down", 67},              // C
    {"B_turbo", "Go faster", 16},        // shift
    {"B_lspell", "Left spell", 1},       // left mouse button
    {"B_rspell", "Right spell", 2},      // right mouse button
    {"B_map", "Show map", 9},            // tab
    {"B_spells", "Select spells", 17},   // control
};

int bound_keys[NUM_BUTTONS] = {87, 83, 65, 68, 32, 67, 16, 1, 2, 9, 17};

bool is_button_index(int button) { return button >= 0 && button < NUM_BUTTONS; }

// The leading decimal number of a stored value as atoi reads it ("" and
// "x" give 0, "-5" gives -5), saturated to int instead of overflowing.
int parse_key_code(const char* text)
{
  long v = strtol(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int(v);
}
}  // namespace

// ---- the key box ----

namespace
{
void set_key_box_state(BaseGuiElement* e, bool pressed, bool hover)
{
  set_element_pressed(e, pressed, false);
  set_element_hover(e, hover, false);
}
}  // namespace

int KeyBoxBehavior::handle(NewGuiEvent* event, BaseGuiElement* element, int)
{
  if (event->type == GUI_EV_RESET) {
    set_key_box_state(element, false, false);
    return GUI_PASS;
  }
  if (!element->isEnabled()) return GUI_PASS;
  bool hover = true;
  switch (event->type) {
    case GUI_EV_LEAVE:
      hover = false;
      // fall through
    case GUI_EV_ENTER:
      set_element_hover(element, hover, false);
      return GUI_HANDLED;
    case GUI_EV_KEY:
    case GUI_EV_BUTTON_DOWN: {
      const InputEvent& in = static_cast<NewGuiInputEvent*>(event)->input;
      if (event->type == GUI_EV_KEY && in.type != INPUT_KEY_DOWN) return GUI_HANDLED;
      if (hit_test(element, in.x, in.y) == element) call_gui_listeners(element->onClickKey, element, in.key);
      return GUI_HANDLED;
    }
    default:
      return GUI_HANDLED;
  }
}

void KeyBoxBehavior::attach(BaseGuiElement* element) { set_key_box_state(element, false, false); }

void KeyBoxBehavior::detach(BaseGuiElement* element) { set_key_box_state(element, false, false); }

KeyBoxBehavior keybox_behavior;

void init_controls()
{
  for (int i = 0; i < NUM_BUTTONS; ++i) {
    bound_keys[i] = buttons[i].defaultKey;
    char value[65];
    if (get_config_str(buttons[i].configKey, value, sizeof(value)) && value[0] == '#')
      bound_keys[i] = parse_key_code(value + 1);
  }
  register_behavior(&keybox_behavior, "keybox");
}

const char* get_button_ui_name(int button) { return is_button_index(button) ? buttons[button].uiName : nullptr; }

TempString<260> get_button_key_name(int button)
{
  TempString<260> name;
  if (!is_button_index(button)) return name;
  const char* text = getKeyName(bound_keys[button]);
  if (text) name.printf("%s", text);
  return name;
}

int get_button_key(int button) { return is_button_index(button) ? bound_keys[button] : 0; }

// The key that works a button in play: left-handed, the two spell buttons
// swap their keys (the bindings themselves stay as stored).
bool spell_buttons_swapped() { return left_handed; }

static int played_key(int button)
{
  if (spell_buttons_swapped() && button == BUTTON_LEFT_SPELL) return bound_keys[BUTTON_RIGHT_SPELL];
  if (spell_buttons_swapped() && button == BUTTON_RIGHT_SPELL) return bound_keys[BUTTON_LEFT_SPELL];
  return bound_keys[button];
}

// The click that closed the screen play took over from may be the first of a
// double click: the next press of that button, if it comes within the
// double-click time (ten ticks, half a second) of that click or the system
// flags it as a double click's, does not go down in play. That one press at
// most: every later press is the player's, however quick. The pointer play
// keeps in the middle of the window may be far from where the click began,
// so the time alone tells. Bits are 1 << the button's code.
static const int DOUBLE_CLICK_TICKS = 10;
static const int mouse_codes[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
static unsigned foreign_clicks = 0, dropped_presses = 0;
static int ticks_since_click[3];

void claim_play_input()
{
  foreign_clicks = dropped_presses = 0;
  for (int i = 0; i < 3; ++i) {
    const int vk = mouse_codes[i];
    if (keyDown(vk) || keyUp(vk) || getKeyState(vk)) {
      foreign_clicks |= 1u << vk;
      ticks_since_click[i] = 0;
    }
  }
}

void update_play_input()
{
  dropped_presses = 0;
  for (int i = 0; i < 3; ++i) {
    const int vk = mouse_codes[i];
    const unsigned bit = 1u << vk;
    if (!(foreign_clicks & bit)) continue;
    const bool in_time = ++ticks_since_click[i] <= DOUBLE_CLICK_TICKS;
    if (keyDown(vk) && (in_time || !keyDownSingle(vk))) dropped_presses |= bit;
    // The double click's second press came (dropped or a fresh one), or its
    // time ran out: the button is play's own from now on.
    if (keyDown(vk) || !in_time) foreign_clicks &= ~bit;
  }
}

int button_presses(int button)
{
  if (!is_button_index(button)) return 0;
  const int vk = played_key(button);
  int n = keyPressCount(vk);
  if (n > 0 && vk >= 0 && vk < 32 && (dropped_presses & (1u << vk))) --n;  // the double click's, the first
  return n;
}

bool button_down(int button) { return button_presses(button) > 0; }

bool button_up(int button) { return is_button_index(button) && keyUp(played_key(button)); }
// The buttons hold_button_up keeps up until their keys are let go.
static unsigned held_up_buttons = 0;

bool button_state(int button)
{
  if (!is_button_index(button)) return false;
  const unsigned bit = 1u << button;
  if (!getKeyState(played_key(button))) held_up_buttons &= ~bit;
  return !(held_up_buttons & bit) && getKeyState(played_key(button));
}

void hold_button_up(int button)
{
  if (is_button_index(button) && getKeyState(played_key(button))) held_up_buttons |= 1u << button;
}

void set_button_key(int button, int key)
{
  if (!is_button_index(button)) return;
  bound_keys[button] = key;
  char value[16];
  snprintf(value, sizeof(value), "#%d", key);
  set_config_str(buttons[button].configKey, value, -1);
}
