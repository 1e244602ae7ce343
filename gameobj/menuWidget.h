// The menu widget: a titled column of items (buttons, switches, lines of
// text, empty slots) on one of the game's screen slots, and the error banner
// of the screen that raised an error. The menu screens (menus.cpp), the slot
// lists (slotMenus.cpp), the new-game flow (newGame.cpp) and leaving play
// (leavePlay.cpp) fill menus; this module builds their boxes, moves the focus
// and chooses.
//
// At most one menu screen is open; this module owns which one (the open
// screen, its menu and its two operations) and the banner. A screen is
// made through its createScreen factory by open_screen and released by
// close_menu. Main thread only.
#pragma once

#include "gameobj/guiWidgets.h"

#include "gameshell/gameobjExports.h"

#include "engine/dynArray.h"
#include "engine/utils.h"

#include <string>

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
inline bool clickable(const MenuItem& item) { return item.action || item.check; }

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
  int pointed = -1;           // an item nothing can choose (an empty slot)
                              // that the pointer moved onto: its tooltip
                              // shows until the pointer or the keys move on
  bool dirty = true;          // items changed: build the boxes again

  void add(const char* text, void (*action)(int), int arg = 0, const char* tip = nullptr);
  void addCheck(const char* text, bool* value, const char* tip);
  void addText(const char* text) { add(text, nullptr, 0); }
  void addEmpty(const char* text, const char* tip);
  // What Escape does: the same as an item of `action` and `arg`.
  void setBack(void (*action)(int), int arg);
  // The "Back" item, which Escape chooses too, its tooltip saying where it
  // leads; the focus on it when asked (a question whose other answer
  // cannot be undone).
  void addBack(void (*action)(int), int arg, const char* tip, bool focus = false);
  void clear();
  // The next item from `from` in direction `step` (wrapping) that can be
  // chosen; `from` itself when none can.
  int nextClickable(int from, int step) const;
};

// The open menu screen and its menu (null when the open screen is of its
// own kind, such as the controls screen), and that screen's operations.
extern BaseGuiScreen* open_screen_ptr;
extern Menu* open_menu;
extern void (*update_open)();
extern void (*draw_open)(float dt);

// Builds the menu's panel under the screen's root (made when missing),
// replacing the old one; a left panel stands at the screen's left edge.
void build_menu(BaseGuiScreen* screen, Menu& m, bool left_panel);
// The focus's highlight, and its tooltip (or that of the unchoosable item
// the pointer rests on) while this menu is the open one.
void show_focus(Menu& m);
// One tick of a menu screen: the pointer through the GUI, then the keys.
void update_menu_screen(BaseGuiScreen* screen, Menu& m);
// The focus on the item named `text` (kept when there is none).
void focus_item(Menu& m, const char* text);

// ---- the error banner ----
//
// An error that a menu's action raised (a refused load, a slot in use, a
// failed save) belongs to the screen that shows it: it goes when that screen
// closes, and with a time limit after that many seconds of the menu's ticks,
// so it never lingers over the next screens. A message that something else
// has put up since is left alone.

// How long an error a menu raised stays on screen while its menu stays open.
const float BANNER_SECONDS = 5.f;

// The error message shown now, "" when none.
std::string current_error();
// The error now shown, if any, belongs to the open screen: it goes with it,
// or after `seconds` (0: only with the screen).
void own_banner(float seconds);
void tick_banner(float dt);
// The banner's screen is released: its error goes.
void release_banner(BaseGuiScreen* screen);

// ---- the screens ----

// A screen of one of the game's screen slots, holding one menu.
template <class Base, Base** Slot>
class MenuScreen : public Base
{
public:
  Menu menu;

  void release() override
  {
    release_banner(this);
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

void close_menu();

// Makes the slot's screen through its factory, the open one, and returns
// its menu to fill (null when the slot has no factory).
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

// ---- where Back leads ----
//
// A screen that a menu's item opened gives the focus back to that item when
// it closes (menus.cpp), so that closing it never leaves the focus a key
// away from Quit.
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
void back_to(int where);
