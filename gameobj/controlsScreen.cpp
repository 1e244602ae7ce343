// The controls screen: rows of buttons and their key boxes.
#include "gameobj/controlsScreen.h"

#include "gameobj/guiWidgets.h"
#include "gameobj/menuTooltip.h"
#include "gameobj/menus.h"
#include "gameobj/sounds.h"

#include "gameshell/controls.h"
#include "gameshell/gameobjExports.h"

#include "engine/app.h"
#include "engine/debug.h"
#include "engine/input.h"

#include <functional>
#include <string>

namespace
{
// Rows 0..10 are the buttons; the last item is Back.
enum { BACK_ITEM = NUM_BUTTONS, NUM_ITEMS = NUM_BUTTONS + 1 };
const float KEY_BOX_WIDTH = 250.f;  // layout units

// The keys of play that no binding moves, shown under the buttons for
// reading, never chosen.
const struct
{
  const char* name;
  const char* key;
} FIXED_KEYS[] = {
    {"Lightning", "L"},
    {"Game menu", "Escape"},
    {"Full screen", "Alt+Enter"},
    {"Cheat menu", "Ctrl+F12"},
};
enum { NUM_FIXED = sizeof(FIXED_KEYS) / sizeof(FIXED_KEYS[0]) };
const float FIXED_LINE_HEIGHT = 40.f;

// The lines of the fixed keys under `panel`: the name, and the key in a box
// like the buttons' (which nothing can click).
void add_fixed_keys(GuiBox* panel)
{
  for (const auto& k : FIXED_KEYS) {
    GuiBox* line = new_gui_box(panel, 1u << GF_TEXT, k.name);
    set_gui_prop<7>(line, FIXED_LINE_HEIGHT, true);
    set_element_offsets(line, make4f(0, 0, 0, 6), true);
    line->labelAlign = -1;
    set_gui_prop<5>(line, make4f(16, 2, 6, 2), true);
    line->labelRight = KEY_BOX_WIDTH + 16.f;
    GuiBox* key = new_gui_box(line, 1u << GF_KEYCAP, k.key);
    key->rightX = true;
    set_gui_prop<6>(key, KEY_BOX_WIDTH, true);
  }
}

class ControlsScreen : public game_controls_screen_Class
{
public:
  void (*back)() = nullptr;
  GuiBox* items[NUM_ITEMS] = {};  // the rows, then Back
  GuiBox* boxes[NUM_BUTTONS] = {};
  GuiBox* note = nullptr;  // says what the last binding swapped
  int selected = 0;
  int waiting = -1;      // the row whose box waits for a key
  int pending = -1;      // clicked, chosen after the input pass
  PointerWatch pointer;

  ControlsScreen()
  {
    build();
    pointer.reset();
  }

  void release() override
  {
    if (game_controls_screen == this) game_controls_screen = nullptr;
    if (cur_game_screen == this) cur_game_screen = nullptr;
    forget_menu_screen(this);
    BaseGuiScreen::release();
  }

  void build()
  {
    GuiBox* r = new_gui_box(nullptr, 0);
    set_gui_prop<3>(r, D3dColor(0u), true);
    root = r;
    style = &common_style;
    GuiBox* panel = new_gui_box(r, 1u << GF_PANEL);
    panel->stack = true;
    panel->centreY = true;
    set_gui_prop<6>(panel, 620.f, true);
    set_gui_prop<7>(panel, 44.f + 60.f + 50.f * NUM_ITEMS + (FIXED_LINE_HEIGHT + 6.f) * NUM_FIXED + 44.f, true);
    GuiBox* title = new_gui_box(panel, 1u << GF_TITLE, "Controls");
    set_gui_prop<7>(title, 60.f, true);
    for (int i = 0; i < NUM_ITEMS; i++) {
      bool row = i < NUM_BUTTONS;
      if (i == BACK_ITEM) add_fixed_keys(panel);
      GuiBox* item = new_gui_box(panel, (1u << GF_ITEM) | (1u << GF_BUTTON) | (1u << GF_TIP),
                                 row ? get_button_ui_name(i) : "Back");
      TempString<256> tip;
      if (row)
        tip.printf("Choose it, then press the new key or mouse button for %s (Escape keeps the old one)",
                   get_button_ui_name(i));
      else
        tip = "Back to the menu; every key is stored already";
      set_element_text(item, tip.c_str(), true);
      set_gui_prop<7>(item, 44.f, true);
      set_element_offsets(item, make4f(0, 0, 0, 6), true);
      add_gui_listener(item->onClick, on_click([this, i](bool) { pending = i; }));
      items[i] = item;
      if (!row) break;
      item->labelAlign = -1;
      set_gui_prop<5>(item, make4f(16, 4, 6, 4), true);
      item->labelRight = KEY_BOX_WIDTH + 16.f;  // the name stays clear of its key box
      GuiBox* box = new_gui_box(item, (1u << GF_KEYBOX) | (1u << GF_KEYCAP));
      box->rightX = true;
      set_gui_prop<6>(box, KEY_BOX_WIDTH, true);
      add_gui_listener(box->onClickKey, new GuiFuncListener<std::function<void(BaseGuiElement*, int)>,
                                                            BaseGuiElement*, int>(
                                            [this, i](BaseGuiElement*, int key) { boxKey(i, key); }));
      boxes[i] = box;
    }
    note = new_gui_box(panel, 1u << GF_TEXT);
    showKeys();
  }

  void showKeys()
  {
    for (int i = 0; i < NUM_BUTTONS; i++) {
      if (i == waiting)
        boxes[i]->label = "press a key";
      else
        boxes[i]->label = get_button_key_name(i).c_str();
      boxes[i]->setClassFlag(GF_WAITING, i == waiting);
    }
    for (int i = 0; i < NUM_ITEMS; i++) items[i]->setClassFlag(GF_FOCUS, i == selected);
    for (int i = 0; i < NUM_BUTTONS; i++) boxes[i]->setClassFlag(GF_FOCUS, i == selected);
  }

  void wait(int row)
  {
    debug("controls: waiting for the key of %s", get_button_ui_name(row));
    waiting = row;
    selected = row;
    showKeys();
  }

  // A key or mouse button the box of `row` caught (or a key meant for it).
  void boxKey(int row, int key)
  {
    if (waiting != row) {
      // A click on a box that is not waiting makes it wait.
      if (key == 1) {
        menu_click_sound(false);
        wait(row);
      }
      return;
    }
    waiting = -1;
    if (key != VK_ESCAPE) bind(row, key);
    showKeys();
  }

  // Binds the key to the button of `row`. A key that another button has
  // already goes over to this one and that button takes this one's old key,
  // so no key ever drives two controls; the swap is said on the screen.
  void bind(int row, int key)
  {
    int old = get_button_key(row);
    int other = -1;
    for (int i = 0; i < NUM_BUTTONS; i++)
      if (i != row && get_button_key(i) == key) other = i;
    set_button_key(row, key);
    menu_click_sound(false);
    if (other < 0) {
      debug("controls: %s = %s", get_button_ui_name(row), get_button_key_name(row).c_str());
      note->label = "";
      return;
    }
    set_button_key(other, old);
    debug("controls: %s = %s (swapped with %s)", get_button_ui_name(row), get_button_key_name(row).c_str(),
          get_button_ui_name(other));
    debug("controls: %s = %s (swapped with %s)", get_button_ui_name(other), get_button_key_name(other).c_str(),
          get_button_ui_name(row));
    note->label.printf("%s took %s from %s, which now has %s", get_button_ui_name(row),
                       get_button_key_name(row).c_str(), get_button_ui_name(other), get_button_key_name(other).c_str());
  }

  void processInputEvent(NewGuiInputEvent* event, BaseGuiElement* target) override
  {
    const InputEvent& in = event->input;
    if (waiting >= 0 && in.type == INPUT_KEY_DOWN) {
      // Every key goes to the waiting box, wherever the pointer is, and is
      // no key of the screen's; a held key's repeats go nowhere.
      if (!(in.flags & INPUT_REPEAT)) boxKey(waiting, in.key);
      return;
    }
    if (waiting >= 0 && in.type == INPUT_BUTTON_DOWN && target != boxes[waiting]) {
      // A click elsewhere ends the wait (and may start another).
      waiting = -1;
      showKeys();
    }
    BaseGuiScreen::processInputEvent(event, target);
  }

  void choose(int i)
  {
    menu_click_sound(false);
    if (i < NUM_BUTTONS) {
      wait(i);
      return;
    }
    debug("menu Controls: Back");
    if (back) back();  // releases this screen: nothing of it is used after
  }

  void update()
  {
    processInput();
    // One highlight, the focus: the row under a moving pointer takes it.
    if (pointer.moved()) {
      for (int i = 0; i < NUM_ITEMS; i++)
        if (hovered == items[i] || (i < NUM_BUTTONS && hovered == boxes[i])) selected = i;
      showKeys();
    }
    if (pending >= 0) {
      int i = pending;
      pending = -1;
      choose(i);
      return;
    }
    if (!isAppActive) return;
    // Each press in its order (a key a waiting box took is none of them);
    // Enter on Back and Escape close the screen, and the presses after them
    // are not its own.
    for (const InputEvent& press : keyPresses) {
      if (waiting >= 0) {
        boxKey(waiting, press.key);  // Enter on a row made its box wait
      } else if (press.key == VK_UP || press.key == VK_DOWN) {
        selected = (selected + (press.key == VK_UP ? NUM_ITEMS - 1 : 1)) % NUM_ITEMS;
        menu_click_sound(false);
        showKeys();
      } else if (press.key == VK_RETURN) {
        if (selected == BACK_ITEM) return choose(BACK_ITEM);
        choose(selected);
      } else if (press.key == VK_ESCAPE) {
        return choose(BACK_ITEM);
      }
    }
  }

  // The focused row's tooltip, after the pointer's had its say.
  void showTip()
  {
    if (game_controls_screen == this) show_focus_tooltip(items[selected]);
  }

  static BaseGuiScreen* create() { return new ControlsScreen(); }
};

ControlsScreen* the_controls_screen() { return static_cast<ControlsScreen*>(game_controls_screen); }
}  // namespace

void link_controls_screen() { game_controls_screen_Class::createScreen = ControlsScreen::create; }

void open_controls_screen(void (*back)())
{
  close_menu();
  if (!game_controls_screen_Class::createScreen) return;
  ControlsScreen* screen = static_cast<ControlsScreen*>(game_controls_screen_Class::createScreen());
  game_controls_screen = screen;
  cur_game_screen = screen;
  screen->back = back;
  std::string keys;
  for (int i = 0; i < NUM_BUTTONS; i++)
    keys += std::string(i ? ", " : "") + get_button_ui_name(i) + " " + get_button_key_name(i).c_str();
  debug("controls screen: %s", keys.c_str());
  adopt_menu_screen(
      screen,
      [] {
        the_controls_screen()->update();
        // Back may have closed the screen.
        if (ControlsScreen* s = the_controls_screen()) s->showTip();
      },
      [](float dt) { draw_gui_screen(the_controls_screen(), dt); });
}
