// The tooltip: its screen, its text and where it stands.
#include "gameobj/menuTooltip.h"

#include "gameobj/guiWidgets.h"
#include "gameobj/menuWidget.h"

#include "gameshell/gameobjExports.h"

#include "engine/d3d_render.h"
#include "engine/input.h"

#include <algorithm>

namespace
{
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

void link_menu_tooltip() { tooltip_screen_Class::createScreen = TooltipScreen::create; }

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
  // The panel: the element's ancestor that stands in its screen's root (a
  // focused element may be of a screen that is not a menu's, the spell
  // screen's).
  BaseGuiScreen* screen = open_screen_ptr ? open_screen_ptr : cur_game_screen;
  BaseGuiElement* item = tooltip_anchor ? tooltip_anchor : screen ? screen->hovered : nullptr;
  BaseGuiElement* panel = item;
  while (panel && panel->parent && panel->parent->parent) panel = panel->parent;
  vec4f r;
  if (!item || !panel || !item->parent) {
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
