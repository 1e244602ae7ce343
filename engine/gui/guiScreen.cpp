// GUI screens: input routing, restyle and layout, deferred destruction.
#include "engine/gui/guiScreen.h"

#include "engine/d3d_render.h"
#include "engine/debug.h"
#include "engine/gui/guiServices.h"
#include "engine/input.h"

#include <cstring>

namespace
{
// Pending deletions for destroy_queued_gui_elements; the queue functions look a pointer up before
// pushing it, so each pointer appears at most once.
DynArray<BaseGuiScreen*> queued_screens;
DynArray<BaseGuiElement*> queued_elements;

// Reuses the caller's input event with the type swapped for enter or leave, then restores the
// type, so the caller's later routing still sees the original.
void send_crossing(NewGuiInputEvent* event, BaseGuiElement* element, uint32_t type)
{
  uint32_t saved = event->type;
  event->type = type;
  send_event(event, element, GUI_TARGET, nullptr);
  event->type = saved;
}
}  // namespace

// The root is queued, not deleted, so an event still being dispatched through the tree never
// reaches freed memory.
BaseGuiScreen::~BaseGuiScreen()
{
  queue_destruction(root);
  root = captured = hovered = nullptr;
}

void BaseGuiScreen::release() { queue_destruction(this); }

// Key-down and key-up both become GUI_EV_KEY; receivers tell them apart by input.type.
uint32_t gui_event_type_of_input(int input_type)
{
  switch (input_type) {
    case INPUT_KEY_DOWN:
    case INPUT_KEY_UP: return GUI_EV_KEY;
    case INPUT_BUTTON_DOWN: return GUI_EV_BUTTON_DOWN;
    case INPUT_BUTTON_UP: return GUI_EV_BUTTON_UP;
    case INPUT_MOUSE_MOVE: return GUI_EV_MOVE;
    case INPUT_WHEEL: return GUI_EV_WHEEL;
    default: ASSERT_AT("guiRuntime", 0, !"unknown input event type");
  }
  return 0;
}

namespace
{
// The held-button flag of a button's code (1 left, 2 right, 4 middle).
uint32_t held_flag_of(int button)
{
  switch (button) {
    case VK_LBUTTON: return INPUT_LBUTTON;
    case VK_RBUTTON: return INPUT_RBUTTON;
    case VK_MBUTTON: return INPUT_MBUTTON;
    default: return 0;
  }
}
}  // namespace

bool BaseGuiScreen::ownsInput(InputEvent& in)
{
  switch (in.type) {
    case INPUT_BUTTON_DOWN: {
      uint32_t bit = held_flag_of(in.key);
      // The second press of a double click whose first went elsewhere.
      if ((in.flags & INPUT_REPEAT) && bit && !(takenButtons & bit)) return false;
      // heldButtons clears on the release, takenButtons only on resetState, so a later
      // double-click press of a button taken here is accepted.
      heldButtons |= bit;
      takenButtons |= bit;
      break;
    }
    case INPUT_BUTTON_UP: {
      uint32_t bit = held_flag_of(in.key);
      // A release whose press this screen never took is dropped; a button with no flag (bit 0)
      // passes.
      if (bit && !(heldButtons & bit)) return false;
      heldButtons &= ~bit;
      break;
    }
    case INPUT_KEY_DOWN:
    case INPUT_KEY_UP: {
      // Codes outside 0..255 have no bit in heldKeys and pass unchecked.
      if (in.key < 0 || in.key >= 256) break;
      // Example: key 65 uses byte 65 >> 3 = 8 and bit 1 << (65 & 7) = 2.
      uint8_t& byte = heldKeys[in.key >> 3];
      uint8_t bit = uint8_t(1u << (in.key & 7));
      // A key-up or a repeat needs the key to be held here; only the key-up clears it.
      if (in.type == INPUT_KEY_UP || (in.flags & INPUT_REPEAT)) {
        if (!(byte & bit)) return false;
        if (in.type == INPUT_KEY_UP) byte &= uint8_t(~bit);
      } else {
        byte |= bit;
      }
      break;
    }
  }
  const uint32_t all_buttons = INPUT_LBUTTON | INPUT_RBUTTON | INPUT_MBUTTON;
  // Clears from the flags every button bit this screen does not hold, so a button held since
  // before the screen took it does not read as held in routeInput.
  in.flags &= ~int(all_buttons & ~heldButtons);
  return true;
}

void BaseGuiScreen::routeInput(NewGuiInputEvent* ev)
{
  if (!ownsInput(ev->input)) return;
  BaseGuiElement* target;
  // A captured element gets every event; hovered may only be the captured element itself, so enter
  // and leave track whether the pointer is over it.
  if (captured) {
    if (ev->input.flags & GUI_BUTTONS_HELD) {
      BaseGuiElement* h = root ? hit_test(root, ev->input.x, ev->input.y) : nullptr;
      if (h != hovered) {
        if (hovered) send_crossing(ev, hovered, GUI_EV_LEAVE);
        hovered = nullptr;
        if (h == captured) {
          hovered = h;
          send_crossing(ev, h, GUI_EV_ENTER);
        }
      }
      target = captured;
    } else {
      // The first event with no buttons held, usually the button-up, still goes to the captured
      // element; capture ends with it.
      target = captured;
      captured = nullptr;
    }
  } else {
    if (!root) return;
    BaseGuiElement* h = hit_test(root, ev->input.x, ev->input.y);
    if (h != hovered) {
      if (hovered) send_crossing(ev, hovered, GUI_EV_LEAVE);
      hovered = h;
      if (h) send_crossing(ev, h, GUI_EV_ENTER);
    }
    target = h;
  }
  // On a button-down this also captures the target.
  processInputEvent(ev, target);
}

void BaseGuiScreen::processInput()
{
  NewGuiInputEvent ev;
  // Cleared on every call, so keyPresses holds only this drain's presses.
  keyPresses.clear();
  while (getEvent(&ev.input)) {
    // A placeholder: processInputEvent sets the real type from input.type.
    ev.type = GUI_EV_KEY;
    routeInput(&ev);
  }
  float x = 0.f, y = 0.f;
  getMousePos(&x, &y);
  queryTooltip(x, y);
}

void BaseGuiScreen::queryTooltip(float x, float y)
{
  if (!root) return;
  NewGuiTooltipEvent tip(x, y);
  // Unless some element answers GUI_HANDLED, the tooltip is hidden.
  if (send_event(&tip, root, GUI_BROADCAST, nullptr) != GUI_HANDLED) gui_hide_tooltip();
}

void BaseGuiScreen::processInputEvent(NewGuiInputEvent* event, BaseGuiElement* target)
{
  // A null target here leaves nothing captured.
  if (event->input.type == INPUT_BUTTON_DOWN) captured = target;
  // Recorded only here, so an override that does not call this base method keeps its presses out
  // of keyPresses.
  if (event->input.type == INPUT_KEY_DOWN && !(event->input.flags & INPUT_REPEAT)) keyPresses.push_back(event->input);
  event->type = gui_event_type_of_input(event->input.type);
  // Non-key events go to the target alone; keys bubble from the target, or are broadcast from the
  // root when nothing is hit.
  if (event->type != GUI_EV_KEY) {
    if (target) send_event(event, target, GUI_TARGET, nullptr);
  } else if (!target) {
    send_event(event, root, GUI_BROADCAST, nullptr);
  } else {
    send_event(event, target, GUI_BUBBLE, nullptr);
  }
}

void BaseGuiScreen::resetState()
{
  // Forgets capture and every taken button and key, so input begun before this counts as foreign;
  // the hovered element gets a leave at the current pointer position.
  captured = nullptr;
  heldButtons = takenButtons = 0;
  memset(heldKeys, 0, sizeof(heldKeys));
  if (hovered) {
    NewGuiInputEvent ev;
    ev.input.type = INPUT_MOUSE_MOVE;
    getMousePos(&ev.input.x, &ev.input.y);
    send_crossing(&ev, hovered, GUI_EV_LEAVE);
  }
  hovered = nullptr;
}

void BaseGuiScreen::restyle()
{
  if (style && root) style->restyle(root, false);
  // Lays out over the whole back buffer; the second argument is 0.001 of its height, 1.08 at 1080
  // rows.
  if (root) root->layout(make4f(0.f, 0.f, float(d3d_wd), float(d3d_ht)), float(d3d_ht) * 0.001f);
}

// ------------------------------------------------------------ destruction --

void queue_destruction(BaseGuiElement* element)
{
  if (element && queued_elements.find(element) < 0) queued_elements.push_back(element);
}

void queue_destruction(BaseGuiScreen* screen)
{
  if (screen && queued_screens.find(screen) < 0) queued_screens.push_back(screen);
}

// The slot is nulled, not removed, so the indices of a deletion loop already running stay valid.
void forget_queued_gui_element(BaseGuiElement* element)
{
  int i = queued_elements.find(element);
  if (i >= 0) queued_elements[i] = nullptr;
}

void destroy_queued_gui_elements()
{
  // The count is read anew after each deletion: what a destructor queues
  // meanwhile goes in the same pass (screens queued by element destructors
  // wait for the next one).
  for (int i = 0; i < queued_screens.num; i++) delete queued_screens[i];
  queued_screens.clear();
  for (int i = 0; i < queued_elements.num; i++) {
    BaseGuiElement* e = queued_elements[i];
    // Nulled before the delete, so this element's own forget call finds nothing, while queued
    // descendants it forgets become null slots, which delete skips.
    queued_elements[i] = nullptr;
    delete e;
  }
  queued_elements.clear();
}
