// The Options screen: a row per option of the game's table, and Back.
#include "gameobj/optionsScreen.h"

#include "gameobj/guiWidgets.h"
#include "gameobj/menuTooltip.h"
#include "gameobj/menus.h"
#include "gameobj/sounds.h"

#include "gameshell/gameobjExports.h"
#include "gameshell/options.h"

#include "engine/app.h"
#include "engine/config.h"
#include "engine/debug.h"
#include "engine/gui/guiDraw.h"
#include "engine/input.h"

#include <algorithm>
#include <functional>
#include <string>

namespace
{
// Rows 0 .. NUM_OPTIONS - 1 are the options in table order; the last item is Back.
enum { BACK_ITEM = NUM_OPTIONS, NUM_ITEMS = NUM_OPTIONS + 1 };

// The value at the right of a row: a dark box with the value's text, and
// for a volume a bar filled to its share.
class OptionValueBox : public GuiBox
{
public:
  float fill = -1.f;  // 0 .. 1 for a volume; below 0 no bar

  void draw(RenderBatch& batch, float) override
  {
    if (hidden) return;
    const float s = layoutScale;
    render_rounded_box(batch, rect, v_splat(6.f * s), D3dColor(0xFF0C1014u), 0.5f, 0.f, 0.f, std::max(1.f, s),
                       D3dColor(0xFF707880u), 0.f);
    if (fill > 0.f) {
      const float inset = 3.f * s;
      vec4f bar = make4f(rect[0] + inset, rect[1] + inset, 0.f, rect[3] - inset);
      bar[2] = bar[0] + (rect[2] - rect[0] - 2.f * inset) * std::min(fill, 1.f);
      render_rounded_box(batch, bar, v_splat(4.f * s), D3dColor(0xFF2E5A78u), 0.5f, 0.f, 0.f, 0.f, D3dColor(0u),
                         -1.f);
    }
    const float size = resolve_gui_prop(this, 11)[0] * s;
    gui_text->draw(batch, innerRect, 0, D3dColor(0xFFFFFFFFu), size, label.c_str());
  }
};

// The next or previous value of an option: a volume moves to the next whole
// step (a stored value between steps lands on one), a choice by one; both
// stop at their ends unless `wrap`.
int stepped(int id, int dir, bool wrap)
{
  const OptionInfo* o = get_option_info(id);
  const int v = get_option(id), step = o->step, top = o->maxValue;
  int next = dir > 0 ? (v / step + 1) * step : (v % step ? v / step * step : v - step);
  if (wrap && dir > 0 && v >= top) next = 0;
  return std::min(top, std::max(0, next));
}

class OptionsScreen : public game_options_screen_Class
{
public:
  void (*back)() = nullptr;
  GuiBox* items[NUM_ITEMS] = {};  // the rows, then Back
  OptionValueBox* values[NUM_OPTIONS] = {};
  GuiBox* panel = nullptr;
  GuiBox* note = nullptr;
  int selected = 0;
  int pending = -1;   // clicked, chosen after the input pass
  int dragging = -1;  // the volume row whose bar the pointer holds
  BaseGuiElement* lastHovered = nullptr;
  // Where the pointer stood at the first tick: the focus follows the
  // pointer only once it has moved, so a pointer resting over a row when
  // the screen opens does not take the keys' focus from the first row.
  float openX = -1.f, openY = -1.f;
  bool pointerMoved = false;

  OptionsScreen() { build(); }

  void release() override
  {
    if (dragging >= 0) store_option(dragging);
    dragging = -1;
    if (game_options_screen == this) game_options_screen = nullptr;
    if (cur_game_screen == this) cur_game_screen = nullptr;
    forget_menu_screen(this);
    BaseGuiScreen::release();
  }

  static OptionKind kind(int row) { return get_option_info(row)->kind; }

  void build()
  {
    GuiBox* r = new_gui_box(nullptr, 0);
    set_gui_prop<3>(r, D3dColor(0u), true);
    root = r;
    style = &common_style;
    panel = new_gui_box(r, 1u << GF_PANEL);
    panel->stack = true;
    panel->centreY = true;
    set_gui_prop<6>(panel, 700.f, true);
    GuiBox* title = new_gui_box(panel, 1u << GF_TITLE, "Options");
    set_gui_prop<7>(title, 60.f, true);
    for (int i = 0; i < NUM_ITEMS; i++) {
      const bool row = i < NUM_OPTIONS;
      const OptionInfo* o = row ? get_option_info(i) : nullptr;
      uint32_t flags = (1u << GF_ITEM) | (row && o->kind == OPTION_SWITCH ? 1u << GF_CHECK : 1u << GF_BUTTON);
      GuiBox* item = new_gui_box(panel, flags | (1u << GF_TIP), row ? o->name : "Back");
      set_gui_prop<7>(item, 44.f, true);
      set_element_offsets(item, make4f(0, 0, 0, 6), true);
      items[i] = item;
      if (!row) {
        set_element_text(item, "Back to the menu; every change is stored already", true);
        add_gui_listener(item->onClick, on_click([this](bool) { pending = BACK_ITEM; }));
        break;
      }
      set_element_text(item, o->tip, true);
      item->labelAlign = -1;
      set_gui_prop<5>(item, make4f(16, 4, 6, 4), true);
      OptionValueBox* value = new OptionValueBox();
      item->addChild(value);
      value->rightX = true;
      set_gui_prop<6>(value, 250.f, true);
      values[i] = value;
      if (o->kind == OPTION_SWITCH) {
        // The checkbox behaviour flips the element's state; the option follows it.
        add_gui_listener(item->onCheckChanged,
                         new GuiFuncListener<std::function<void(bool)>, bool>([this, i](bool on) { change(i, on); }));
      } else if (o->kind == OPTION_CHOICE) {
        add_gui_listener(item->onClick, on_click([this, i](bool) { pending = i; }));
      }
    }
    note = new_gui_box(panel, 1u << GF_TEXT);
    set_gui_prop<7>(note, 44.f, true);
    showValues();
  }

  void showValues()
  {
    for (int i = 0; i < NUM_OPTIONS; i++) {
      const OptionInfo* o = get_option_info(i);
      values[i]->label = option_value_text(i).c_str();
      values[i]->fill = o->kind == OPTION_VOLUME ? float(get_option(i)) / float(o->maxValue) : -1.f;
      if (o->kind == OPTION_SWITCH) set_element_checked(items[i], get_option(i) != 0, true);
    }
    for (int i = 0; i < NUM_ITEMS; i++) items[i]->setClassFlag(GF_FOCUS, i == selected);
    if (game_options_screen == this) show_focus_tooltip(items[selected]);
    if (option_waits_for_restart(OPT_GFX_QUALITY))
      note->label.printf("Graphics quality %s from the next start", option_value_text(OPT_GFX_QUALITY).c_str());
    else if (gfx_quality == 0)
      note->label = "Shadows show at high quality only";
    else
      note->label = "";
    // The panel grows by the note's line while there is one.
    note->hidden = !note->label.buffer[0];
    set_gui_prop<7>(panel, 44.f + 60.f + 50.f * NUM_ITEMS + (note->hidden ? 0.f : 44.f), false);
  }

  // Applies and stores the row's new value.
  void change(int row, int value)
  {
    if (value == get_option(row) && kind(row) != OPTION_SWITCH) return;
    set_option(row, value);
    menu_click_sound(false);
    showValues();
  }

  // Flips a switch through its checkbox, so that the element and the option agree.
  void flip(int row)
  {
    if (NewGuiEventHandler* cb = get_behavior("checkbox"))
      static_cast<ButtonBehavior*>(cb)->click(items[row], nullptr);
  }

  // Enter or a click on a row.
  void choose(int i)
  {
    selected = i;
    if (i == BACK_ITEM) {
      menu_click_sound(false);
      debug("menu Options: Back");
      if (back) back();  // releases this screen: nothing of it is used after
      return;
    }
    if (kind(i) == OPTION_SWITCH)
      flip(i);
    else
      change(i, stepped(i, 1, true));
  }

  // Left (-1) or Right (+1) on a row.
  void step(int i, int dir)
  {
    if (i == BACK_ITEM) return;
    if (kind(i) == OPTION_SWITCH)
      flip(i);
    else
      change(i, stepped(i, dir, false));
  }

  // The volume under the pointer's x on the bar of that row, in hundredths.
  int volumeAt(int row, float x) const
  {
    const vec4f r = values[row]->rect;
    float t = r[2] > r[0] ? (x - r[0]) / (r[2] - r[0]) : 0.f;
    t = std::min(1.f, std::max(0.f, t));
    const int top = get_option_info(row)->maxValue;
    return int(t * 100.f + 0.5f) * top / 100;
  }

  bool overBar(int row, float x, float y) const
  {
    const vec4f r = values[row]->rect;
    return x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3];
  }

  void processInputEvent(NewGuiInputEvent* event, BaseGuiElement* target) override
  {
    const InputEvent& in = event->input;
    const float x = float(in.x), y = float(in.y);
    if (in.type == INPUT_BUTTON_DOWN && in.key == VK_LBUTTON) {
      for (int i = 0; i < NUM_OPTIONS; i++) {
        if (kind(i) != OPTION_VOLUME || (target != items[i] && target != values[i]) || !overBar(i, x, y)) continue;
        dragging = selected = i;
        set_option(i, volumeAt(i, x), false);
        showValues();
      }
    } else if (in.type == INPUT_MOUSE_MOVE && dragging >= 0) {
      set_option(dragging, volumeAt(dragging, x), false);
      showValues();
    } else if (in.type == INPUT_BUTTON_UP && dragging >= 0) {
      store_option(dragging);
      menu_click_sound(false);
      dragging = -1;
    }
    BaseGuiScreen::processInputEvent(event, target);
  }

  void update()
  {
    processInput();
    float mx = 0.f, my = 0.f;
    getMousePos(&mx, &my);
    if (openX < 0.f) openX = mx, openY = my;
    if (!pointerMoved && (mx - openX) * (mx - openX) + (my - openY) * (my - openY) > 16.f) pointerMoved = true;
    if (pointerMoved && hovered != lastHovered) {
      lastHovered = hovered;
      for (int i = 0; i < NUM_ITEMS; i++)
        if (hovered == items[i] || (i < NUM_OPTIONS && hovered == values[i])) selected = i;
      showValues();
    }
    // The pointer's tooltip gives way to the focus's.
    show_focus_tooltip(items[selected]);
    if (pending >= 0) {
      int i = pending;
      pending = -1;
      choose(i);
      return;
    }
    if (!isAppActive) return;
    // Each press in its order; Enter on Back and Escape close the screen,
    // and the presses after them are not its own.
    for (const InputEvent& press : keyPresses) {
      switch (press.key) {
        case VK_UP:
        case VK_DOWN:
          selected = (selected + (press.key == VK_UP ? NUM_ITEMS - 1 : 1)) % NUM_ITEMS;
          menu_click_sound(false);
          showValues();
          break;
        case VK_LEFT: step(selected, -1); break;
        case VK_RIGHT: step(selected, 1); break;
        case VK_RETURN:
          if (selected == BACK_ITEM) return choose(BACK_ITEM);
          choose(selected);
          break;
        case VK_ESCAPE: return choose(BACK_ITEM);
      }
    }
  }

  static BaseGuiScreen* create() { return new OptionsScreen(); }
};

OptionsScreen* the_options_screen() { return static_cast<OptionsScreen*>(game_options_screen); }
}  // namespace

void link_options_screen() { game_options_screen_Class::createScreen = OptionsScreen::create; }

void open_options_screen(void (*back)())
{
  close_menu();
  if (!game_options_screen_Class::createScreen) return;
  OptionsScreen* screen = static_cast<OptionsScreen*>(game_options_screen_Class::createScreen());
  game_options_screen = screen;
  cur_game_screen = screen;
  screen->back = back;
  std::string values;
  for (int i = 0; i < NUM_OPTIONS; i++)
    values += std::string(i ? ", " : "") + get_option_info(i)->name + " " + option_value_text(i).c_str();
  debug("options screen: %s", values.c_str());
  adopt_menu_screen(
      screen, [] { the_options_screen()->update(); }, [](float dt) { draw_gui_screen(the_options_screen(), dt); });
}
