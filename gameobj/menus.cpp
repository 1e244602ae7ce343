// The plug-in's menu screens on the GUI runtime.
#include "gameobj/menus.h"

#include "gameobj/controlsScreen.h"
#include "gameobj/devtools.h"
#include "gameobj/optionsScreen.h"
#include "gameobj/guiWidgets.h"
#include "gameobj/notices.h"
#include "gameobj/sounds.h"
#include "gameobj/spellCast.h"
#include "gameobj/universeView.h"

#include "gameshell/gameMain.h"
#include "gameshell/gameModes.h"
#include "gameshell/gameobjExports.h"
#include "gameshell/universe.h"

#include "engine/app.h"
#include "engine/config.h"
#include "engine/d3d_render.h"
#include "engine/debug.h"
#include "engine/font.h"
#include "engine/input.h"
#include "engine/postFx.h"
#include "engine/visualLog.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include "scripting/hmGenScript.h"
#include "scripting/hmGenScriptServices.h"

namespace
{
enum { NUM_SLOTS = 5 };
// How long an error a menu raised stays on screen while its menu stays open.
const float BANNER_SECONDS = 5.f;

struct MenuItem
{
  TempString<128> text;
  void (*action)(int arg);
  int arg;
  TempString<256> tip;
  bool* check;  // a checkbox of this switch, or null for a button
  bool empty;   // drawn as a button that nothing can choose (an empty slot)
};

// A line of text in the column that nothing can choose: no action, no switch.
bool clickable(const MenuItem& item) { return item.action || item.check; }
// Drawn in a button's box: what can be chosen, and an empty slot.
bool boxed(const MenuItem& item) { return clickable(item) || item.empty; }

// A menu's content and its boxes.
struct Menu
{
  TempString<64> title;
  DynArray<MenuItem> items;
  int selected = 0;
  void (*back)() = nullptr;  // Escape: escape_to_back, which runs backAction
  void (*backAction)(int) = nullptr;
  int backArg = 0;
  float width = 0.f;         // of the panel in layout units; 0: the style's

  GuiBox* panel = nullptr;
  DynArray<GuiBox*> buttons;  // one per item
  PointerWatch pointer;
  int pending = -1;           // clicked, chosen after the input pass
  bool dirty = true;          // items changed: build the boxes again

  void add(const char* text, void (*action)(int), int arg = 0, const char* tip = nullptr)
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
  void addCheck(const char* text, bool* value)
  {
    add(text, nullptr, 0);
    items.back().check = value;
  }
  void addText(const char* text) { add(text, nullptr, 0); }
  void addEmpty(const char* text)
  {
    add(text, nullptr, 0);
    items.back().empty = true;
  }
  // What Escape does: the same as an item of `action` and `arg`.
  void setBack(void (*action)(int), int arg);
  // The "Back" item, which Escape chooses too; the focus on it when asked
  // (a question whose other answer cannot be undone).
  void addBack(void (*action)(int), int arg, bool focus = false)
  {
    add("Back", action, arg);
    setBack(action, arg);
    if (focus) selected = items.num - 1;
  }
  void clear()
  {
    items.clear();
    selected = 0;
    back = nullptr;
    backAction = nullptr;
    width = 0.f;
    dirty = true;
  }
  // The next item from `from` in direction `step` (wrapping) that can be
  // chosen; `from` itself when none can.
  int nextClickable(int from, int step) const
  {
    int n = items.num;
    for (int k = 1; k <= n; k++) {
      int i = ((from + step * k) % n + n) % n;
      if (clickable(items[i])) return i;
    }
    return from;
  }
};

BaseGuiScreen* open_screen_ptr = nullptr;
Menu* open_menu = nullptr;

// Escape on the open menu: its back action, which may close the menu, so
// nothing of it is read after.
void escape_to_back()
{
  if (!open_menu || !open_menu->backAction) return;
  void (*action)(int) = open_menu->backAction;
  action(open_menu->backArg);
}

void Menu::setBack(void (*action)(int), int arg)
{
  back = escape_to_back;
  backAction = action;
  backArg = arg;
}

void label_check(GuiBox* b, const MenuItem& item)
{
  b->label.printf("%s: %s", item.text.c_str(), get_element_checked(b) ? "on" : "off");
}

// Builds the menu's panel under the screen's root (made when missing),
// replacing the old one; the old boxes die in the next destruction pass.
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

// The focus's highlight, and its tooltip while this menu is the open one.
void show_focus(Menu& m)
{
  for (int i = 0; i < m.buttons.num; i++) m.buttons[i]->setClassFlag(GF_FOCUS, i == m.selected);
  if (open_menu == &m) show_focus_tooltip(m.selected < m.buttons.num ? m.buttons[m.selected] : nullptr);
}

// One tick of a menu screen: the pointer through the GUI, then the keys.
void update_menu_screen(BaseGuiScreen* screen, Menu& m)
{
  if (m.dirty) build_menu(screen, m, false);
  screen->processInput();
  // One highlight: the focus. The item under a moving pointer takes it, and
  // the keys move it on from there.
  if (m.pointer.moved()) {
    int hovered = m.buttons.find((GuiBox*)screen->hovered);
    if (hovered >= 0 && clickable(m.items[hovered])) m.selected = hovered;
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

// ---- the error banner of a menu ----
//
// An error that a menu's action raised (a refused load, a slot in use, a
// failed save) belongs to the screen that shows it: it goes when that screen
// closes, and with a time limit after that many seconds of the menu's ticks,
// so it never lingers over the next screens. A message that something else
// has put up since is left alone.
struct ScreenBanner
{
  BaseGuiScreen* screen = nullptr;
  std::string text;
  float secondsLeft = 0.f;  // 0: until the screen closes
};
ScreenBanner banner;

std::string current_error() { return has_error_message() ? std::string(error_message_text.data) : std::string(); }

// The error now shown, if any, belongs to the open screen.
void own_banner(float seconds)
{
  if (!has_error_message() || !open_screen_ptr) return;
  banner.screen = open_screen_ptr;
  banner.text = current_error();
  banner.secondsLeft = seconds;
}

void drop_banner()
{
  if (banner.screen && has_error_message() && current_error() == banner.text) set_error_message(nullptr);
  banner = ScreenBanner();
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

// A screen of one of the game's screen slots, holding one menu.
template <class Base, Base** Slot>
class MenuScreen : public Base
{
public:
  Menu menu;

  void release() override
  {
    if (banner.screen == this) drop_banner();
    if (*Slot == this) *Slot = nullptr;
    if (open_menu == &menu) open_menu = nullptr;
    if (open_screen_ptr == this) open_screen_ptr = nullptr;
    if (cur_game_screen == this) cur_game_screen = nullptr;
    BaseGuiScreen::release();
  }
  virtual void update() { update_menu_screen(this, menu); }
  virtual void draw(float dt)
  {
    if (menu.dirty) build_menu(this, menu, false);
    show_focus(menu);
    draw_gui_screen(this, dt);
  }
  static BaseGuiScreen* create() { return new MenuScreen(); }
};

typedef MenuScreen<main_menu_screen_Class, &main_menu_screen> MainMenuScreen;
typedef MenuScreen<game_menu_screen_Class, &game_menu_screen> GameMenuScreen;
typedef MenuScreen<game_slot_screen_Class, &game_slot_screen> SlotScreen;
typedef MenuScreen<credits_screen_Class, &credits_screen> CreditsScreen;
typedef MenuScreen<new_game_note_screen_Class, &new_game_note_screen> NewGameNoteScreen;
typedef MenuScreen<enter_world_screen_Class, &enter_world_screen> EnterWorldScreen;
typedef MenuScreen<cheat_menu_screen_Class, &cheat_menu_screen> CheatScreen;
void fill_universe_menu(Menu& m);

// The map of the worlds under the menu of the worlds.
class UniverseScreen : public MenuScreen<universe_screen_Class, &universe_screen>
{
public:
  UniverseView* view = nullptr;
  float downX = 0.f, downY = 0.f;
  int lastPointed = -1;

  void universeChanged() override { fill_universe_menu(menu); }
  void build()
  {
    if (!view) {
      view = new_universe_view();
      root = view;
    }
    load_universe_view(view);
    build_menu(this, menu, true);
  }
  void update() override
  {
    if (menu.dirty) build();
    update_menu_screen(this, menu);
    // A world under the pointer on the map takes the focus of the list.
    if (universe_screen == this && hovered == view) {
      float x = 0.f, y = 0.f;
      getMousePos(&x, &y);
      int w = universe_view_world_at(view, x, y);
      if (w >= 0 && w != lastPointed) menu.selected = w;
      lastPointed = w;
    }
  }
  // A click on the map (a press and release without a drag) enters the
  // world under the pointer.
  void processInputEvent(NewGuiInputEvent* event, BaseGuiElement* target) override
  {
    int type = event->input.type;
    float x = event->input.x, y = event->input.y;
    BaseGuiScreen::processInputEvent(event, target);
    if (target != view) return;
    if (type == INPUT_BUTTON_DOWN) {
      downX = x;
      downY = y;
    } else if (type == INPUT_BUTTON_UP && fabsf(x - downX) < 5.f && fabsf(y - downY) < 5.f) {
      int w = universe_view_world_at(view, x, y);
      if (w >= 0) {
        debug("universe map: world %d clicked", w);
        menu.pending = w;
      }
    }
    if (type == INPUT_BUTTON_UP || type == INPUT_WHEEL) logView();
  }
  // Where the view went after a drag or a wheel step, and where the first
  // world now stands on the screen.
  void logView()
  {
    float sx = 0.f, sy = 0.f;
    if (view->worlds.num) {
      sx = view->viewOrigin[0] + view->worlds[0].x * view->viewScale[0];
      sy = view->viewOrigin[1] + view->worlds[0].y * view->viewScale[1];
    }
    debug("universe map: centre %.0f %.0f, extent %.0f, world 0 at %.0f %.0f", view->centreX, view->centreY,
          view->extent, sx, sy);
  }
  void draw(float dt) override
  {
    if (menu.dirty) build();
    show_focus(menu);
    restyle();
    view->hot = menu.selected < view->worlds.num ? menu.selected : -1;
    begin_gui_pass();
    draw_universe_view(view, gui_batch);
    end_gui_pass();
    begin_gui_pass();
    menu.panel->draw(gui_batch, dt);
    end_gui_pass();
  }
  static BaseGuiScreen* create() { return new UniverseScreen(); }
};

// The open screen's two operations, whatever its class.
void (*update_open)() = nullptr;
void (*draw_open)(float dt) = nullptr;

// Makes the slot's screen through its factory and opens its menu.
template <class Screen, class Base>
Menu* open_screen(Base*& slot)
{
  close_menu();
  should_close_game_menu = false;
  if (!Base::createScreen) return nullptr;
  Screen* screen = static_cast<Screen*>(Base::createScreen());
  slot = screen;
  cur_game_screen = screen;
  open_screen_ptr = screen;
  open_menu = &screen->menu;
  update_open = [] { static_cast<Screen*>(open_screen_ptr)->update(); };
  draw_open = [](float dt) { static_cast<Screen*>(open_screen_ptr)->draw(dt); };
  return open_menu;
}

// ---- actions ----

void quit(int) { app_quit_requested = true; }
void close_with(int) { should_close_game_menu = true; }
void every_spell(int) { give_every_spell(); }
void reopen_main(int) { open_menu_main(); }

// The focus on the item named `text` (the menu's first when there is none):
// a screen a menu opened gives the focus back to the item that opened it,
// so that closing it never leaves the focus a key away from Quit.
void focus_item(Menu& m, const char* text)
{
  for (int i = 0; i < m.items.num; i++)
    if (strcmp(m.items[i].text.c_str(), text) == 0 && clickable(m.items[i])) m.selected = i;
}

// Where Back (the item, or Escape) leads from a screen that a menu's item
// opened: that menu, the focus on that item.
enum BackTo
{
  BACK_MAIN_LOAD,
  BACK_MAIN_CONTROLS,
  BACK_MAIN_OPTIONS,
  BACK_MAIN_CREDITS,
  BACK_GAME_CONTROLS,
  BACK_GAME_OPTIONS,
  BACK_GAME_QUIT,
};
const struct
{
  bool gameMenu;  // else the main menu
  const char* item;
} BACK_TO[] = {
    {false, "Load game"},  // BACK_MAIN_LOAD
    {false, "Controls"},   // BACK_MAIN_CONTROLS
    {false, "Options"},    // BACK_MAIN_OPTIONS
    {false, "Credits"},    // BACK_MAIN_CREDITS
    {true, "Controls"},    // BACK_GAME_CONTROLS
    {true, "Options"},     // BACK_GAME_OPTIONS
    {true, "Quit"},        // BACK_GAME_QUIT
};

void back_to(int where)
{
  const bool game = BACK_TO[where].gameMenu;
  if (game)
    open_menu_game();
  else
    open_menu_main();
  if (open_menu) focus_item(*open_menu, BACK_TO[where].item);
}

// The same for a screen of its own kind, whose Back takes no argument.
template <int Where>
void back_to_screen()
{
  back_to(Where);
}

// ---- the save slots ----

// Wide enough for a slot's name and the date of its last save.
const float SLOT_PANEL_WIDTH = 860.f;

// "12/13/26 08:43:10", local time, written as the game's name writes the
// time it started ("Started 12/13/26 08:40:52 ..."), so a slot's row reads
// one style of date.
TempString<32> format_save_time(int64_t unix_seconds)
{
  TempString<32> text;
  time_t t = time_t(unix_seconds);
  struct tm local;
  if (unix_seconds <= 0 || !localtime_r(&t, &local)) return text;
  char buf[32];
  if (strftime(buf, sizeof(buf), "%m/%d/%y %H:%M:%S", &local) > 0) text = buf;
  return text;
}

// "Slot 3: <name> (old) - saved 12/13/26 08:43:10", "Slot 3: damaged -
// saved ...", "Slot 3: empty".
TempString<128> slot_label(int slot, const SlotInfo& info)
{
  TempString<128> text;
  if (info.state == SLOT_EMPTY) {
    text.printf("Slot %d: empty", slot + 1);
    return text;
  }
  TempString<32> when = format_save_time(info.saved_time);
  TempString<64> saved;
  if (when.buffer[0]) saved.printf(" - saved %s", when.c_str());
  if (info.state == SLOT_DAMAGED)
    text.printf("Slot %d: damaged%s", slot + 1, saved.c_str());
  else
    text.printf("Slot %d: %s%s%s", slot + 1, info.name.buffer[0] ? info.name.c_str() : "(no name)",
                info.outdated ? " (old)" : "", saved.c_str());
  return text;
}

void load_slot(int slot)
{
  if (load_saved_game(slot)) {
    clear_notices();
    should_close_game_menu = true;
  } else
    own_banner(BANNER_SECONDS);
}

// The slots of the Load game list; an empty slot is a button that says so
// and that nothing can choose.
void show_slots(int)
{
  Menu* m = open_screen<SlotScreen>(game_slot_screen);
  if (!m) return;
  m->title = "Load game";
  m->width = SLOT_PANEL_WIDTH;
  for (int i = 0; i < NUM_SLOTS; i++) {
    SlotInfo info = get_slot_info(i);
    TempString<128> label = slot_label(i, info);
    debug("slot list: %s", label.c_str());
    if (info.state == SLOT_EMPTY)
      m->addEmpty(label.c_str());
    else
      m->add(label.c_str(), load_slot, i);
  }
  m->addBack(back_to, BACK_MAIN_LOAD);
}

// ---- New game ----
//
// A new game goes into a slot that holds no file at all. When every slot
// holds something, the player chooses the one to overwrite and confirms;
// the slot's old files stay until the new game's first save replaces them.

void show_overwrite_choice(int);

// The universe of the game whose slot has been chosen; back to the main
// menu when the world script could not make one (its error is shown).
void start_new_universe()
{
  // A new game starts with the first spells, not those of the game before.
  init_spell_choice();
  generate_universe();
  if (universe.isNull()) {
    cur_game_slot = -1;
    release_slot_lock();
    open_menu_main();
    return;
  }
  clear_notices();
  should_close_game_menu = true;
}

void new_game(int)
{
  std::string before = current_error();
  for (int i = 0; i < NUM_SLOTS; i++) {
    // Refused when another game has taken the slot meanwhile: the next one.
    if (get_slot_info(i).state != SLOT_EMPTY || !choose_new_game_slot(i, false)) continue;
    // A slot found: what the refusals said is moot.
    if (current_error() != before) set_error_message(nullptr);
    debug("new game in slot %d", i + 1);
    start_new_universe();
    return;
  }
  if (current_error() != before) set_error_message(nullptr);
  show_overwrite_choice(0);
}

void overwrite_slot(int slot)
{
  if (!choose_new_game_slot(slot, true)) {
    // Another running game plays in it: the choice again, with the reason.
    show_overwrite_choice(0);
    own_banner(BANNER_SECONDS);
    return;
  }
  debug("new game overwrites slot %d", slot + 1);
  start_new_universe();
}

// "Overwrite slot 3?" with what it holds; the focus on Back.
void confirm_overwrite(int slot)
{
  SlotInfo info = get_slot_info(slot);
  Menu* m = open_screen<NewGameNoteScreen>(new_game_note_screen);
  if (!m) return;
  m->title.printf("Overwrite slot %d?", slot + 1);
  m->width = SLOT_PANEL_WIDTH;
  m->addText(slot_label(slot, info).c_str());
  m->addText("That game is lost once the new one is saved.");
  m->add("Overwrite", overwrite_slot, slot);
  m->addBack(show_overwrite_choice, 0, true);
}

void show_overwrite_choice(int)
{
  Menu* m = open_screen<NewGameNoteScreen>(new_game_note_screen);
  if (!m) return;
  m->title = "New game";
  m->width = SLOT_PANEL_WIDTH;
  m->addText("Every slot holds a game. Which one should the new game replace?");
  for (int i = 0; i < NUM_SLOTS; i++) {
    SlotInfo info = get_slot_info(i);
    TempString<128> label = slot_label(i, info);
    debug("slot list: %s", label.c_str());
    if (info.state == SLOT_EMPTY)
      m->addEmpty(label.c_str());  // taken by another running game
    else
      m->add(label.c_str(), confirm_overwrite, i);
  }
  m->addBack(reopen_main, 0);
}

// ---- leaving play ----
//
// Quit and Main menu save the game first. When that fails, the player is
// told (the error above) and chooses: stay, or leave without saving.

enum { LEAVE_QUIT = 1, LEAVE_FROM_MAP = 2 };  // the argument's bits

void finish_leaving(int how)
{
  if (how & LEAVE_QUIT)
    quit_after_leaving_play();
  else
    go_to_main_menu();
}

void stay_in_play(int how)
{
  if (how & LEAVE_FROM_MAP)
    open_menu_universe();
  else
    open_menu_game();
}

void leave_play(int how)
{
  if (save_before_leaving()) {
    finish_leaving(how);
    return;
  }
  Menu* m = open_screen<GameMenuScreen>(game_menu_screen);
  if (!m) return;
  m->title = "The game was not saved";
  m->add("Stay in the game", stay_in_play, how);
  m->add(how & LEAVE_QUIT ? "Quit without saving" : "Main menu without saving", finish_leaving, how);
  m->setBack(stay_in_play, how);
  own_banner(0.f);  // the reason stays while the question does
}

// Quit from the game menu asks first, the focus on Back: play ends there.
void ask_quit(int)
{
  Menu* m = open_screen<GameMenuScreen>(game_menu_screen);
  if (!m) return;
  m->title = "Quit the game?";
  m->addText("Your game is saved first.");
  m->add("Quit", leave_play, LEAVE_QUIT);
  m->addBack(back_to, BACK_GAME_QUIT, true);
}

void show_credits(int)
{
  Menu* m = open_screen<CreditsScreen>(credits_screen);
  if (!m) return;
  m->title = "Quillmere";
  m->addText("Made with Squirrel, SDL and OpenGL");
  m->addBack(back_to, BACK_MAIN_CREDITS);
}

// The argument: 1 from the game menu, 0 from the main menu.
void show_controls(int from_game)
{
  open_controls_screen(from_game ? back_to_screen<BACK_GAME_CONTROLS> : back_to_screen<BACK_MAIN_CONTROLS>);
}
void show_options(int from_game)
{
  open_options_screen(from_game ? back_to_screen<BACK_GAME_OPTIONS> : back_to_screen<BACK_MAIN_OPTIONS>);
}

void fill_main_menu(Menu& m)
{
  m.clear();
  m.title = "Quillmere";
  m.add("New game", new_game, 0, "Start a new universe in a free slot, or choose one to overwrite");
  m.add("Load game", show_slots);
  m.add("Controls", show_controls, 0, "Choose the keys of the eleven controls");
  m.add("Options", show_options, 0, "Picture, sound and mouse settings");
  m.add("Credits", show_credits);
  m.add("Quit", quit);
}

void save(int)
{
  if (save_game())
    show_notice("Game saved");
  else
    own_banner(0.f);
}

void enter_world(int index)
{
  HSQUIRRELVM vm = universe.vm;
  if (!vm) return;
  sqbind::StackRestore restore(vm);
  sq_pushobject(vm, universe.o);
  sq_pushstring(vm, "enteredWorld", -1);
  sq_pushinteger(vm, index);
  if (SQ_SUCCEEDED(sq_set(vm, -3))) should_close_game_menu = true;
}

void fill_universe_menu(Menu& m)
{
  m.clear();
  m.title = "Universe";
  DynArray<UniverseWorld> worlds;
  read_universe_worlds(worlds);
  for (int i = 0; i < worlds.num; i++) {
    TempString<256> tip;
    tip.printf("%s, danger %d", worlds[i].title.c_str(), worlds[i].level);
    m.add(worlds[i].name.c_str(), enter_world, i, tip.c_str());
  }
  m.add("Main menu", leave_play, LEAVE_FROM_MAP);
}

// ---- the tooltip ----

GuiBox* tooltip_box = nullptr;
bool tooltip_shown = false;
// The focused item the tooltip describes; null: the item under the pointer.
BaseGuiElement* tooltip_anchor = nullptr;

class TooltipScreen : public tooltip_screen_Class
{
public:
  void release() override
  {
    if (tooltip_screen == this) tooltip_screen = nullptr;
    BaseGuiScreen::release();
  }
  static BaseGuiScreen* create() { return new TooltipScreen(); }
};
}  // namespace

void link_menus()
{
  main_menu_screen_Class::createScreen = MainMenuScreen::create;
  game_menu_screen_Class::createScreen = GameMenuScreen::create;
  universe_screen_Class::createScreen = UniverseScreen::create;
  game_slot_screen_Class::createScreen = SlotScreen::create;
  credits_screen_Class::createScreen = CreditsScreen::create;
  new_game_note_screen_Class::createScreen = NewGameNoteScreen::create;
  enter_world_screen_Class::createScreen = EnterWorldScreen::create;
  tooltip_screen_Class::createScreen = TooltipScreen::create;
  cheat_menu_screen_Class::createScreen = CheatScreen::create;
  init_gui_styles();
  // A reload released the old library's screens: the menu of the current
  // mode comes back (at start-up there is no mode yet).
  if (cur_game_mode == main_menu_mode)
    open_menu_main();
  else if (cur_game_mode == universe_mode)
    open_menu_universe();
  else if (cur_game_mode == game_menu_mode)
    open_menu_game();
}

// The main menu is outside play: a notice of the game left goes.
void open_menu_main()
{
  clear_notices();
  if (Menu* m = open_screen<MainMenuScreen>(main_menu_screen)) fill_main_menu(*m);
}

void open_menu_game()
{
  Menu* m = open_screen<GameMenuScreen>(game_menu_screen);
  if (!m) return;
  m->title = "Game menu";
  m->add("Resume", close_with);
  m->add("Save game", save);
  m->add("Main menu", leave_play, 0);
  m->add("Controls", show_controls, 1);
  m->add("Options", show_options, 1);
  m->add("Quit", ask_quit);
  m->setBack(close_with, 0);
}

void open_menu_cheats()
{
  Menu* m = open_screen<CheatScreen>(cheat_menu_screen);
  if (!m) return;
  m->title = "Cheats";
  m->addCheck("Endless mana", &mana_cheat);
  m->addCheck("Monster spawning", &monster_spawn);
  m->add("Every spell", every_spell);
  m->add("Resume", close_with);
  m->setBack(close_with, 0);
}

void open_menu_universe()
{
  if (Menu* m = open_screen<UniverseScreen>(universe_screen)) fill_universe_menu(*m);
}

void close_menu()
{
#define MENU_RELEASE(name) \
  if (name##_screen) name##_screen->release();
  MENU_RELEASE(main_menu)
  MENU_RELEASE(game_menu)
  MENU_RELEASE(universe)
  MENU_RELEASE(game_slot)
  MENU_RELEASE(credits)
  MENU_RELEASE(new_game_note)
  MENU_RELEASE(enter_world)
  MENU_RELEASE(game_options)
  MENU_RELEASE(cheat_menu)
  MENU_RELEASE(game_controls)
#undef MENU_RELEASE
  open_menu = nullptr;
  open_screen_ptr = nullptr;
  should_close_game_menu = false;
  hide_menu_tooltip();
}

bool menu_is_open() { return open_screen_ptr != nullptr; }

UniverseView* open_universe_view()
{
  return universe_screen ? static_cast<UniverseScreen*>(universe_screen)->view : nullptr;
}

void adopt_menu_screen(BaseGuiScreen* screen, void (*update)(), void (*draw)(float dt))
{
  open_screen_ptr = screen;
  open_menu = nullptr;
  update_open = update;
  draw_open = draw;
}

void forget_menu_screen(BaseGuiScreen* screen)
{
  if (open_screen_ptr == screen) open_screen_ptr = nullptr;
}

void update_menu(float dt)
{
  tick_banner(dt);
  update_notices(dt);
  if (open_screen_ptr && update_open) update_open();
}

// The developer messages keep clear of the open screen's panel (the first
// child of its root): beside it on the left where a few words fit, else
// under it; on the screen's corner as usual when neither has room.
static void place_visual_log(const BaseGuiScreen* screen)
{
  if (!screen || !screen->root || screen->root->children.num == 0) return;
  const vec4f p = screen->root->children[0]->rect;  // pixels, y downward
  const int scale = 2, line = scale * bitmap_font.cellH, margin = line;
  const int x1 = int(p[0]) - line / 2, below = d3d_ht - int(p[3]) - line / 2;
  if (x1 - margin >= 6 * line)
    set_visual_log_area(margin, margin, x1, d3d_ht / 2, scale);
  else if (below - margin >= line)
    set_visual_log_area(std::max(margin, int(p[0])), margin, d3d_wd - margin, below, scale);
}

void draw_menu(float)
{
  float dt = gui_frame_dt();
  if (open_screen_ptr && draw_open) draw_open(dt);
  if (open_screen_ptr && open_screen_ptr->root && open_screen_ptr->root->children.num) {
    const vec4f panel = open_screen_ptr->root->children[0]->rect;
    const float p[4] = {panel[0], panel[1], panel[2], panel[3]};
    begin_gui_pass();
    draw_menu_notice(p);
    end_gui_pass();
  }
  place_visual_log(open_screen_ptr);
  draw_menu_tooltip(dt);
  end_gui_render();
}

// ---- tooltip ----

void show_menu_tooltip(const char* text)
{
  if (!tooltip_screen && tooltip_screen_Class::createScreen)
    tooltip_screen = static_cast<tooltip_screen_Class*>(tooltip_screen_Class::createScreen());
  if (!tooltip_screen) return;
  if (!tooltip_screen->root) {
    tooltip_box = new_gui_box(nullptr, 1u << GF_TOOLTIP);
    tooltip_box->labelAlign = -1;
    set_gui_prop<5>(tooltip_box, make4f(10, 0, 10, 0), true);
    tooltip_screen->root = tooltip_box;
    tooltip_screen->style = &tooltip_style;
  }
  tooltip_box->label = text ? text : "";
  tooltip_shown = tooltip_box->label.buffer[0] != 0;
  tooltip_anchor = nullptr;
}

void hide_menu_tooltip()
{
  tooltip_shown = false;
  tooltip_anchor = nullptr;
}

void show_focus_tooltip(BaseGuiElement* focused)
{
  const char* text = focused ? get_element_text(focused) : "";
  if (!text[0]) return hide_menu_tooltip();
  show_menu_tooltip(text);
  if (tooltip_shown) tooltip_anchor = focused;
}

// The tooltip stands beside the panel of the element it describes (right,
// else left), level with that element, so it covers neither the element
// nor its neighbours; where neither side has room, below or above the
// panel. It is as wide as its text, or as the room, its text wrapped.
// The element is the focused one it describes, else the one under the
// pointer; without one it stands by the pointer.
void place_menu_tooltip()
{
  if (!tooltip_box) return;
  tooltip_style.restyle(tooltip_box, false);
  const float scale = float(d3d_ht) * 0.001f, W = float(d3d_wd), H = float(d3d_ht);
  const float margin = 4.f, gap = 12.f * scale, pad_x = 20.f * scale + 8.f, pad_y = 14.f * scale;
  const float size = resolve_gui_prop(tooltip_box, 11)[0] * scale;
  const char* text = tooltip_box->label.c_str();
  const float natural = gui_text->width(text, size) + pad_x;
  // The height of the box at width w, its text wrapped as it will be drawn.
  auto height_at = [&](float w) {
    LabelFit f = gui_text->fit(text, w - pad_x + 8.f, H, size);
    return std::max(44.f * scale, f.numLines * f.lineHeight + pad_y);
  };
  BaseGuiScreen* screen = open_screen_ptr ? open_screen_ptr : cur_game_screen;
  BaseGuiElement* item = !screen ? nullptr : tooltip_anchor ? tooltip_anchor : screen->hovered;
  BaseGuiElement* panel = item;
  while (panel && panel->parent && panel->parent != screen->root) panel = panel->parent;
  vec4f r;
  if (!item || !panel || item == screen->root) {
    float mx = 0.f, my = 0.f;
    getMousePos(&mx, &my);
    float w = std::min(natural, W - 2.f * margin), h = height_at(w);
    float x = std::min(mx + 16.f, W - w - margin), y = std::min(my + 24.f, H - h - margin);
    r = make4f(x, y, x + w, y + h);
  } else {
    vec4f p = panel->rect, e = item->rect;
    const float least = std::min(natural, 200.f * scale);  // narrower reads badly
    float right = W - margin - (p[2] + gap), left = p[0] - gap - margin;
    if (right >= least || left >= least) {
      bool on_right = right >= least;
      float w = std::min(natural, on_right ? right : left), h = height_at(w);
      float x = on_right ? p[2] + gap : p[0] - gap - w;
      float y = std::max(margin, std::min(e[1], H - h - margin));
      r = make4f(x, y, x + w, y + h);
    } else {
      float w = std::min(natural, W - 2.f * margin), h = height_at(w);
      float x = std::max(margin, std::min((e[0] + e[2] - w) * 0.5f, W - w - margin));
      float y = H - margin - (p[3] + gap) >= h ? p[3] + gap : std::max(margin, p[1] - gap - h);
      r = make4f(x, y, x + w, y + h);
    }
  }
  tooltip_box->layout(r, scale);
}

bool menu_tooltip_rect(vec4f& rect)
{
  if (!tooltip_shown || !tooltip_screen || !tooltip_box) return false;
  rect = tooltip_box->rect;
  return true;
}

void draw_menu_tooltip(float dt)
{
  if (!tooltip_shown || !tooltip_screen || !tooltip_box) return;
  place_menu_tooltip();
  begin_gui_pass();
  tooltip_box->draw(gui_batch, dt);
  end_gui_pass();
}

// For programs that hold the plug-in only as a loaded library (the GUI
// tests): the tooltip as the next frame places it, and its box.
extern "C" __attribute__((visibility("default"))) bool gameobj_placed_tooltip(vec4f* rect, BaseGuiElement** box)
{
  if (!menu_tooltip_rect(*rect)) return false;
  place_menu_tooltip();
  *rect = tooltip_box->rect;
  *box = tooltip_box;
  return true;
}
