// GUI event delivery, hit testing, the behaviour registry and the six
// standard behaviours.
#include "engine/gui/guiEvents.h"

#include <cmath>
#include <cstring>

#include "engine/gui/guiServices.h"

// --------------------------------------------------------------- registry --

namespace
{
struct Registration
{
  const char* name;
  NewGuiEventHandler* behavior;
};
DynArray<Registration> registry;
}  // namespace

// Stores the name pointer as given, without a copy, so the string must outlive its entry. A null
// argument or an already registered name is ignored, so the first registration of a name keeps it.
void register_behavior(NewGuiEventHandler* behavior, const char* name)
{
  if (!behavior || !name || get_behavior(name)) return;
  registry.push_back(Registration{name, behavior});
}

// Linear search comparing names with strcmp; null or unknown names give null.
NewGuiEventHandler* get_behavior(const char* name)
{
  if (!name) return nullptr;
  for (const Registration& r : registry)
    if (strcmp(r.name, name) == 0) return r.behavior;
  return nullptr;
}

int num_registered_behaviors() { return registry.num; }

// Keeps the first `count` registrations and erases the rest, returning how many went. For example,
// with 8 registered and count 6, entries 6 and 7 are erased and 2 is returned; a count at or past
// the end erases nothing.
int unregister_behaviors_after(int count)
{
  if (count < 0) count = 0;
  if (count >= registry.num) return 0;
  int n = registry.num - count;
  registry.erase(count, n);
  return n;
}

// --------------------------------------------------------------- delivery --

int dispatch_to_behaviors(BaseGuiElement* element, NewGuiEvent* event, int mode)
{
  // The element's mask is the OR of its behaviours' masks, so this rejects the event before
  // visiting any behaviour. Inside the loop, each behaviour's own mask filters again, and the
  // first nonzero result ends delivery.
  if (!(element->eventMask & event->type) || element->behaviors.num == 0) return GUI_PASS;
  // A handler may add behaviours: index anew each time.
  for (int i = 0; i < element->behaviors.num; i++) {
    NewGuiEventHandler* b = element->behaviors[i];
    if (!(b->eventMask & event->type)) continue;
    if (int r = b->handle(event, element, mode)) return r;
  }
  return GUI_PASS;
}

int send_event(NewGuiEvent* event, BaseGuiElement* element, int mode, BaseGuiElement* stop)
{
  if (!element) return 0;
  switch (mode) {
    // Recurses to the ancestors first, so the outermost one is dispatched to before the element.
    // The recursion does not climb past `stop`: for a chain A, B, C with stop B, sending to C
    // reaches B, then C. A nonzero result from an ancestor ends delivery.
    case GUI_ROOT_FIRST:
      if (element != stop && element->parent)
        if (int r = send_event(event, element->parent, GUI_ROOT_FIRST, stop)) return r;
      return dispatch_to_behaviors(element, event, GUI_ROOT_FIRST);
    // Walks from the element up through its parents, including `stop`, and ends with 0 after
    // `stop` or the root.
    case GUI_BUBBLE:
      for (BaseGuiElement* e = element; e; e = e->parent) {
        if (int r = dispatch_to_behaviors(e, event, GUI_BUBBLE)) return r;
        if (e == stop) return 0;
      }
      return 0;
    case GUI_TARGET:
      return dispatch_to_behaviors(element, event, GUI_TARGET);
    // A node's GUI_SKIP becomes 0 here, so the parent's loop goes on with the next sibling without
    // entering this subtree. Any other nonzero result ends the whole broadcast. Otherwise the
    // children are visited in array order.
    case GUI_BROADCAST: {
      int r = dispatch_to_behaviors(element, event, GUI_BROADCAST);
      if (r == GUI_SKIP) return 0;
      if (r) return r;
      for (int i = 0; i < element->children.num; i++)
        if (int rc = send_event(event, element->children[i], GUI_BROADCAST, stop)) return rc;
      return 0;
    }
    default:
      return 0;
  }
}

// Left and top edges are excluded and right and bottom included. For rect (0, 0, 10, 10), x = 0
// misses and x = 10 hits.
bool gui_rect_contains(vec4f rect, float x, float y)
{
  // Written so that a NaN on either side fails every comparison.
  return rect[0] < x && x <= rect[2] && rect[1] < y && y <= rect[3];
}

BaseGuiElement* hit_test(BaseGuiElement* root, float x, float y)
{
  // The result is whatever the broadcast leaves in ev.hit, which a box's hit-test handler sets
  // when the point lies in its rectangle.
  NewGuiHittestEvent ev(x, y);
  send_event(&ev, root, GUI_BROADCAST, nullptr);
  return ev.hit;
}

// ------------------------------------------------------------- hit boxes --

namespace
{
// The steps a hit box and a tooltip box share. A hidden box hides its whole
// subtree: it declines, so the broadcast skips its children and goes on with
// its siblings. Then its children in array order; a child's 1 ends the
// search. GUI_PASS: the box's own rectangle decides.
int search_box_children(NewGuiEvent* event, BaseGuiElement* element, int mode)
{
  // The recursive send to a child runs that child's own box handler, which searches its children
  // before its own rectangle. The innermost containing box therefore claims the event, and the
  // first child in array order wins among overlapping siblings.
  if (element->isHidden()) return GUI_SKIP;
  for (int i = 0; i < element->children.num; i++)
    if (send_event(event, element->children[i], mode, nullptr) == GUI_HANDLED) return GUI_HANDLED;
  return GUI_PASS;
}
}  // namespace

bool NewGuiHittestHandler::contains(BaseGuiElement* element, float x, float y)
{
  return gui_rect_contains(element->rect, x, y);
}

int NewGuiHittestHandler::handle(NewGuiEvent* event, BaseGuiElement* element, int mode)
{
  if (event->type != GUI_EV_HITTEST || !element) return GUI_PASS;
  if (int r = search_box_children(event, element, mode)) return r;
  NewGuiHittestEvent* ev = static_cast<NewGuiHittestEvent*>(event);
  // A miss returns GUI_SKIP, so the broadcast in send_event moves on to the next sibling.
  if (!contains(element, ev->x, ev->y)) return GUI_SKIP;
  ev->hit = element;
  return GUI_HANDLED;
}

bool TooltipBoxBehavior::contains(BaseGuiElement* element, float x, float y)
{
  return gui_rect_contains(element->rect, x, y);
}

int TooltipBoxBehavior::handle(NewGuiEvent* event, BaseGuiElement* element, int mode)
{
  if (event->type != GUI_EV_TOOLTIP || !element) return GUI_PASS;
  if (int r = search_box_children(event, element, mode)) return r;
  NewGuiTooltipEvent* ev = static_cast<NewGuiTooltipEvent*>(event);
  if (!contains(element, ev->x, ev->y)) return GUI_SKIP;
  char text[256];
  // Copies at most 255 characters and terminates the buffer. An empty text hides the tooltip
  // instead of showing one.
  strncpy(text, get_element_text(element), 255);
  text[255] = 0;
  if (text[0])
    gui_show_tooltip(text);
  else
    gui_hide_tooltip();
  return GUI_HANDLED;
}

// ---------------------------------------------------------------- buttons --

namespace
{
// Clears pressed and hover, calling the release listeners when it was pressed.
void release_button(BaseGuiElement* e)
{
  // Reads the state before clearing it, so the release listeners fire only when there was a press
  // to end.
  bool was_pressed = get_element_pressed(e);
  set_element_pressed(e, false, false);
  set_element_hover(e, false, false);
  if (was_pressed) call_gui_listeners(e->onRelease);
}

bool buttons_held(const NewGuiEvent* event)
{
  return (static_cast<const NewGuiInputEvent*>(event)->input.flags & GUI_BUTTONS_HELD) != 0;
}
}  // namespace

int ButtonBehavior::handle(NewGuiEvent* event, BaseGuiElement* element, int)
{
  // Reset is handled before the enabled check, so a disabled button still clears its state. It
  // returns GUI_PASS so that later behaviours see the reset too.
  if (event->type == GUI_EV_RESET) {
    release_button(element);
    return GUI_PASS;
  }
  if (!element->isEnabled()) return GUI_PASS;
  // The press listeners are chosen by comparing this snapshot with the state after the switch, so
  // each change fires exactly one list. Entering with buttons held counts as a press.
  bool was_pressed = get_element_pressed(element);
  NewGuiInputEvent* ev = static_cast<NewGuiInputEvent*>(event);
  switch (event->type) {
    case GUI_EV_ENTER:
      set_element_pressed(element, buttons_held(event), false);
      set_element_hover(element, true, false);
      break;
    case GUI_EV_LEAVE:
      set_element_pressed(element, false, false);
      set_element_hover(element, false, false);
      break;
    case GUI_EV_BUTTON_DOWN:
      set_element_pressed(element, true, false);
      break;
    case GUI_EV_BUTTON_UP: {
      bool held = buttons_held(event);
      set_element_pressed(element, held, false);
      // The click needs the release to happen over this element, tested by hit-testing from the
      // element itself. Click listeners run before the release listeners below.
      bool over = hit_test(element, ev->input.x, ev->input.y) == element;
      set_element_hover(element, over, false);
      if (!held && over) click(element, ev);
      break;
    }
    default:
      break;
  }
  bool pressed = get_element_pressed(element);
  if (pressed != was_pressed) {
    if (pressed)
      call_gui_listeners(element->onPress);
    else
      call_gui_listeners(element->onRelease);
  }
  // Every event that gets past the enabled check, including unhandled types, ends delivery to
  // later behaviours.
  return GUI_HANDLED;
}

void ButtonBehavior::attach(BaseGuiElement* element)
{
  set_element_pressed(element, false, false);
  set_element_hover(element, false, false);
}

void ButtonBehavior::detach(BaseGuiElement* element) { release_button(element); }

void ButtonBehavior::click(BaseGuiElement* element, NewGuiInputEvent* event)
{
  // The key comes from the event, or is 0 without one. The key listeners run first, then the click
  // listeners, which get the checked state.
  call_gui_listeners<BaseGuiElement*, int>(element->onClickKey, element, event ? event->input.key : 0);
  call_gui_listeners<bool>(element->onClick, get_element_checked(element));
}

void CheckboxBehavior::attach(BaseGuiElement* element)
{
  ButtonBehavior::attach(element);
  set_element_checked(element, get_element_checked(element), false);
}

void CheckboxBehavior::click(BaseGuiElement* element, NewGuiInputEvent* event)
{
  // Toggles and reports the new state before the base click, so the click listeners also see the
  // new state.
  bool checked = !get_element_checked(element);
  set_element_checked(element, checked, false);
  call_gui_listeners<bool>(element->onCheckChanged, checked);
  ButtonBehavior::click(element, event);
}

void RadioButtonBehavior::attach(BaseGuiElement* element)
{
  ButtonBehavior::attach(element);
  set_element_checked(element, get_element_checked(element), false);
}

void RadioButtonBehavior::click(BaseGuiElement* element, NewGuiInputEvent* event)
{
  // The group is the siblings that carry this same behaviour. The first pass sets every state and
  // the second notifies, so every listener sees the group's final state. Without a parent, nothing
  // is checked.
  if (BaseGuiElement* parent = element->parent) {
    for (BaseGuiElement* c : parent->children)
      if (c->behaviors.find(this) >= 0) set_element_checked(c, c == element, false);
    for (BaseGuiElement* c : parent->children)
      if (c->behaviors.find(this) >= 0) call_gui_listeners<bool>(c->onCheckChanged, get_element_checked(c));
  }
  ButtonBehavior::click(element, event);
}

// ----------------------------------------------------------------- slider --

BaseGuiElement* get_slider_thumb(BaseGuiElement* slider)
{
  // Returns the first child carrying the thumb flag, or null when there is none.
  for (BaseGuiElement* c : slider->children)
    if (c->hasClassFlag(GUI_FLAG_SLIDER_THUMB)) return c;
  return nullptr;
}

void place_slider_thumb(BaseGuiElement* slider, double t)
{
  BaseGuiElement* thumb = get_slider_thumb(slider);
  if (!thumb) return;
  if (!(t >= 0.0)) t = 0.0;  // a NaN goes to the start
  if (t > 1.0) t = 1.0;
  float w = thumb->rect[2] - thumb->rect[0];
  // The span left over after the thumb's width, converted to layout units by the scale. For
  // example, span 200, thumb 20, t = 0.25 and scale 2 give left 22.5 and right 67.5. The offsets
  // are read through their running transition, so the top and bottom lanes keep their current
  // values.
  float free_span = (slider->innerRect[2] - slider->innerRect[0]) - w;
  float tf = float(t);
  float scale = slider->layoutScale;
  vec4f off = get_element_offsets(thumb, true);
  off[0] = free_span * tf / scale;
  off[2] = (free_span - free_span * tf) / scale;
  set_element_offsets(thumb, off, false);
}

int HSliderBehavior::handle(NewGuiEvent* event, BaseGuiElement* element, int)
{
  if (event->type == GUI_EV_NOTIFY) {
    if (static_cast<NewGuiNotifyEvent*>(event)->code != GUI_NOTIFY_VALUE_CHANGED) return GUI_PASS;
    // A zero maximum is treated as 1. For example, value 3 with maximum 4 places the thumb at
    // 0.75.
    double maximum = get_element_max_value(element);
    if (maximum == 0.0) maximum = 1.0;
    place_slider_thumb(element, get_element_value(element) / maximum);
    return GUI_HANDLED;
  }
  // Like the button's reset, this comes before the enabled check and passes the event on.
  if (event->type == GUI_EV_RESET) {
    set_element_pressed(element, false, false);
    set_element_hover(element, false, false);
    return GUI_PASS;
  }
  if (!element->isEnabled()) return GUI_PASS;
  NewGuiInputEvent* ev = static_cast<NewGuiInputEvent*>(event);
  float x = ev->input.x, y = ev->input.y;
  if (event->type == GUI_EV_ENTER)
    set_element_hover(element, true, false);
  else if (event->type == GUI_EV_LEAVE)
    set_element_hover(element, false, false);
  else
    set_element_hover(element, hit_test(element, x, y) == element, false);

  // Without held buttons, the event only updates hover and clears pressed; dragging needs a held
  // button.
  if (!buttons_held(event)) {
    set_element_pressed(element, false, false);
    return GUI_HANDLED;
  }
  set_element_pressed(element, true, false);
  if (BaseGuiElement* thumb = get_slider_thumb(element)) {
    float w = thumb->rect[2] - thumb->rect[0];
    float free_span = (element->innerRect[2] - element->innerRect[0]) - w;
    // Centres the thumb on the pointer. For example, with innerRect starting at 100, span 200 and
    // thumb width 20, the free span is 180, and x = 190 gives t = 80 / 180 ≈ 0.44.
    float t = ((x - w * 0.5f) - element->innerRect[0]) / free_span;
    // Clamped so that a NaN (no free span) lands at the start.
    if (!(t >= 0.f)) t = 0.f;
    if (t > 1.f) t = 1.f;
    double value = double(t) * get_element_max_value(element);
    // The value listeners run only when the value actually changed. The thumb is placed on every
    // drag step either way.
    if (value != get_element_value(element)) {
      set_element_value(element, value, false);
      call_gui_listeners<BaseGuiElement*>(element->onValueChanged, element);
    }
    place_slider_thumb(element, t);
  }
  return GUI_HANDLED;
}

void HSliderBehavior::attach(BaseGuiElement* element)
{
  set_element_pressed(element, false, false);
  set_element_hover(element, false, false);
}

// Detaching clears pressed and hover just as attaching does; no listeners fire.
void HSliderBehavior::detach(BaseGuiElement* element) { attach(element); }

// --------------------------------------------------------------- standard --

NewGuiHittestHandler gui_hittest_box_handler;
namespace
{
ButtonBehavior std_button;
CheckboxBehavior std_checkbox;
RadioButtonBehavior std_radio_button;
TooltipBoxBehavior std_tooltip_box;
HSliderBehavior std_h_slider;
}  // namespace
// Points at the standard button instance, which is also registered below under "button".
ButtonBehavior* button_behavior = &std_button;

// Registration ignores names already present, so a second call adds nothing.
void register_std_behaviors()
{
  register_behavior(&gui_hittest_box_handler, "solid_box");
  register_behavior(&std_button, "button");
  register_behavior(&std_checkbox, "checkbox");
  register_behavior(&std_radio_button, "radio_button");
  register_behavior(&std_tooltip_box, "tooltip_box");
  register_behavior(&std_h_slider, "h_slider");
}
