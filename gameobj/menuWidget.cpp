// The menu widget: the boxes of a menu, its focus and keys, and the error
// banner of its screen.
#include "gameobj/menuWidget.h"

#include "gameobj/menuTooltip.h"
#include "gameobj/sounds.h"

#include "engine/app.h"
#include "engine/debug.h"
#include "engine/input.h"
#include "engine/visualLog.h"

#include <algorithm>
#include <cstring>
#include <functional>

BaseGuiScreen* open_screen_ptr = nullptr;
Menu* open_menu = nullptr;
void (*update_open)() = nullptr;
void (*draw_open)(float dt) = nullptr;

namespace
{
// Drawn in a button's box: what can be chosen, and an empty slot.
bool boxed(const MenuItem& item) { return clickable(item) || item.empty; }

// Escape on the open menu: its back action, which may close the menu, so
// nothing of it is read after.
void escape_to_back()
{
  if (!open_menu || !open_menu->backAction) return;
  void (*action)(int) = open_menu->backAction;
  action(open_menu->backArg);
}

void label_check(GuiBox* b, const MenuItem& item)
{
  b->label.printf("%s: %s", item.text.c_str(), get_element_checked(b) ? "on" : "off");
}

void click_sound(const Menu& m) { menu_click_sound(strcmp(m.title.c_str(), "Universe") == 0); }

void choose(Menu& m, int i)
{
  if (i < 0 || i >= m.items.num || !clickable(m.items[i])) return;
  click_sound(m);
  m.selected = i;
  const MenuItem& item = m.items[i];
  if (item.check) {
    // Enter on a checkbox clicks it as the mouse would.
    if (NewGuiEventHandler* cb = get_behavior("checkbox"))
      static_cast<ButtonBehavior*>(cb)->click(m.buttons[i], nullptr);
    return;
  }
  debug("menu %s: %s", m.title.c_str(), item.text.c_str());
  // The action may close this menu or open another: nothing of it is used after.
  item.action(item.arg);
}
}  // namespace

// ---- the menu ----

void Menu::add(const char* text, void (*action)(int), int arg, const char* tip)
{
  MenuItem& item = items.push_default();
  item.text = text;
  item.action = action;
  item.arg = arg;
  item.tip = tip ? tip : "";
  item.check = nullptr;
  item.empty = false;
  dirty = true;
}

void Menu::addCheck(const char* text, bool* value, const char* tip)
{
  add(text, nullptr, 0, tip);
  items.back().check = value;
}

void Menu::addEmpty(const char* text, const char* tip)
{
  add(text, nullptr, 0, tip);
  items.back().empty = true;
}

void Menu::setBack(void (*action)(int), int arg)
{
  back = escape_to_back;
  backAction = action;
  backArg = arg;
}

void Menu::addBack(void (*action)(int), int arg, const char* tip, bool focus)
{
  add("Back", action, arg, tip);
  setBack(action, arg);
  if (focus) selected = items.num - 1;
}

void Menu::clear()
{
  items.clear();
  selected = 0;
  back = nullptr;
  backAction = nullptr;
  width = 0.f;
  dirty = true;
}

int Menu::nextClickable(int from, int step) const
{
  int n = items.num;
  for (int k = 1; k <= n; k++) {
    int i = ((from + step * k) % n + n) % n;
    if (clickable(items[i])) return i;
  }
  return from;
}

// The old panel's boxes die in the next destruction pass.
void build_menu(BaseGuiScreen* screen, Menu& m, bool left_panel)
{
  if (!screen->root) {
    // The whole screen, drawing nothing itself.
    GuiBox* root = new_gui_box(nullptr, 0);
    set_gui_prop<3>(root, D3dColor(0u), true);
    screen->root = root;
  }
  screen->style = &common_style;
  screen->resetState();
  if (m.panel) {
    screen->root->removeChild(m.panel);
    queue_destruction(m.panel);
  }
  GuiBox* panel = new_gui_box(nullptr, 1u << GF_PANEL);
  // The panel first in the root: it wins the hit test over a viewer drawn
  // under it.
  BaseGuiElement* first = panel;
  screen->root->children.insert(0, 1, &first);
  panel->parent = screen->root;
  panel->stack = true;
  float height = 44.f + 70.f;
  for (int i = 0; i < m.items.num; i++) height += boxed(m.items[i]) ? 60.f : 44.f;
  set_gui_prop<7>(panel, height, true);
  if (m.width > 0.f) set_gui_prop<6>(panel, m.width, true);
  if (left_panel) {
    panel->centreX = false;
    panel->centreY = true;
    set_gui_prop<6>(panel, 380.f, true);
    set_element_offsets(panel, make4f(30, 0, 0, 0), true);
  } else {
    // Below the middle of the screen, where the pointer starts; a menu too
    // tall for that rises to keep its panel clear of the bottom edge (the
    // screen is 1000 layout units high).
    set_element_offsets(panel, make4f(0, std::min(480.f, 1000.f - 20.f - height), 0, 0), true);
  }
  new_gui_box(panel, 1u << GF_TITLE, m.title.c_str());
  m.buttons.clear();
  m.pointer.reset();
  m.pointed = -1;
  for (int i = 0; i < m.items.num; i++) {
    const MenuItem& item = m.items[i];
    uint32_t flags = (1u << GF_ITEM) | (item.check ? 1u << GF_CHECK : 1u << GF_BUTTON);
    if (!clickable(item)) flags = item.empty ? (1u << GF_ITEM) | (1u << GF_EMPTY) : 1u << GF_TEXT;
    GuiBox* b = new_gui_box(panel, flags | (item.tip.buffer[0] ? 1u << GF_TIP : 0u), item.text.c_str());
    if (item.tip.buffer[0]) set_element_text(b, item.tip.c_str(), true);
    Menu* mp = &m;
    if (item.check) {
      set_element_checked(b, *item.check, true);
      label_check(b, item);
      // The checkbox behaviour flips the element's checked state; the switch follows it.
      add_gui_listener(b->onCheckChanged, new GuiFuncListener<std::function<void(bool)>, bool>([mp, i, b](bool v) {
        MenuItem& it = mp->items[i];
        *it.check = v;
        label_check(b, it);
        debug("menu %s: %s", mp->title.c_str(), b->label.c_str());
      }));
    } else if (item.action) {
      add_gui_listener(b->onClick, on_click([mp, i](bool) { mp->pending = i; }));
    }
    m.buttons.push_back(b);
  }
  m.panel = panel;
  if (m.selected >= m.items.num) m.selected = 0;
  if (m.items.num && !clickable(m.items[m.selected])) m.selected = m.nextClickable(m.selected, 1);
  m.dirty = false;
}

void show_focus(Menu& m)
{
  for (int i = 0; i < m.buttons.num; i++) m.buttons[i]->setClassFlag(GF_FOCUS, i == m.selected);
  const int described = m.pointed >= 0 ? m.pointed : m.selected;
  if (open_menu == &m) show_focus_tooltip(described < m.buttons.num ? m.buttons[described] : nullptr);
}

void update_menu_screen(BaseGuiScreen* screen, Menu& m)
{
  if (m.dirty) build_menu(screen, m, false);
  screen->processInput();
  // One highlight: the focus. The item under a moving pointer takes it, and
  // the keys move it on from there.
  if (m.pointer.moved()) {
    int hovered = m.buttons.find((GuiBox*)screen->hovered);
    if (hovered >= 0 && clickable(m.items[hovered])) m.selected = hovered;
    // An empty slot takes no hover (nothing to click): found by its box.
    float x = 0.f, y = 0.f;
    getMousePos(&x, &y);
    m.pointed = -1;
    for (int i = 0; i < m.buttons.num; i++) {
      const vec4f r = m.buttons[i]->rect;
      if (m.items[i].empty && x >= r[0] && x < r[2] && y >= r[1] && y < r[3]) m.pointed = i;
    }
  }
  int n = m.items.num;
  if (m.pending >= 0) {
    int i = m.pending;
    m.pending = -1;
    choose(m, i);
    return;
  }
  if (!isAppActive || n == 0) return show_focus(m);
  // Each press in its order. Enter and Escape may close this menu: the
  // presses after them in the tick are not this menu's.
  if (screen->keyPresses.num) m.pointed = -1;  // the keys' focus is described again
  for (const InputEvent& press : screen->keyPresses) {
    if (press.key == VK_UP || press.key == VK_DOWN) {
      m.selected = m.nextClickable(m.selected, press.key == VK_UP ? -1 : 1);
      click_sound(m);
    } else if (press.key == VK_RETURN) {
      show_focus(m);
      return choose(m, m.selected);
    } else if (press.key == VK_ESCAPE && m.back) {
      click_sound(m);
      return m.back();
    }
  }
  show_focus(m);
}

void focus_item(Menu& m, const char* text)
{
  for (int i = 0; i < m.items.num; i++)
    if (strcmp(m.items[i].text.c_str(), text) == 0 && clickable(m.items[i])) m.selected = i;
}

// ---- the error banner ----

namespace
{
struct ScreenBanner
{
  BaseGuiScreen* screen = nullptr;
  std::string text;
  float secondsLeft = 0.f;  // 0: until the screen closes
};
ScreenBanner banner;

void drop_banner()
{
  if (banner.screen && has_error_message() && current_error() == banner.text) set_error_message(nullptr);
  banner = ScreenBanner();
}
}  // namespace

std::string current_error() { return has_error_message() ? std::string(error_message_text.data) : std::string(); }

void own_banner(float seconds)
{
  if (!has_error_message() || !open_screen_ptr) return;
  banner.screen = open_screen_ptr;
  banner.text = current_error();
  banner.secondsLeft = seconds;
}

void tick_banner(float dt)
{
  if (!banner.screen) return;
  if (current_error() != banner.text) {
    banner = ScreenBanner();  // replaced or cleared by something else
  } else if (banner.secondsLeft > 0.f && (banner.secondsLeft -= dt) <= 0.f) {
    drop_banner();
  }
}

void release_banner(BaseGuiScreen* screen)
{
  if (banner.screen == screen) drop_banner();
}
