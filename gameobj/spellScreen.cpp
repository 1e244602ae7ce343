// The spell screen on GUI boxes, and the play display.
#include "gameobj/spellScreen.h"
#include "gameobj/blowMark.h"
#include "gameobj/hudLayout.h"
#include "gameobj/guiWidgets.h"
#include "gameobj/mapView.h"
#include "gameobj/menuTooltip.h"
#include "gameobj/notices.h"
#include "gameobj/sounds.h"
#include "gameobj/spellCast.h"
#include "gameobj/spellValues.h"

#include "gameshell/controls.h"
#include "gameshell/gameModes.h"
#include "gameshell/gameobjExports.h"
#include "gameshell/spells.h"

#include "engine/app.h"
#include "engine/d3d_render.h"
#include "engine/debug.h"
#include "engine/font.h"
#include "engine/gui/guiDraw.h"
#include "engine/input.h"
#include "engine/text/distFont.h"
#include "engine/visualLog.h"

#include <algorithm>

namespace
{
enum { COLUMNS = 3 };
const float BOX_W = 420.f, BOX_H = 105.f, GAP = 10.f;  // layout units

// Icons go into a batch of their own, drawn after the boxes with the
// distance-field states.
RenderBatch icon_batch(8192);

void render_icons()
{
  start_dist_font_render();
  icon_batch.render();
  end_dist_font_render();
  icon_batch.clear();
}

// Queues a spell icon centred on (x, y), `px` pixels tall.
void draw_spell_icon(const SpellInfo* info, float x, float y, float px, D3dColor color)
{
  if (!info || info->iconId < 0) return;
  const float h = ui_icons.getOrgH(info->iconId);
  if (h <= 0.f) return;
  const float size = px / h;
  ui_icons.renderIcon(icon_batch, make4f(x, y, 1.f, 0.f), size, info->iconId, 0.f, 0.f,
                      0.f, 0.f, color, D3dColor(0u), D3dColor(0u), D3dColor(0u), D3dColor(0u), nullptr);
}

// What each spell does, the tooltip of its box.
const struct
{
  int id;
  const char* tip;
} SPELL_TIPS[] = {
    {39, "A ball of fire: it burns where it strikes and harms creatures"},
    {40, "A globe of water: it floods the land where it lands"},
    {41, "Splits the land into a step where it lands"},
    {43, "A meteor falls where you aim and leaves a crater"},
    {44, "Raises a hill where it lands"},
    {45, "Sinks a pit where it lands"},
    {46, "Raises a volcano that pours out lava"},
    {47, "A spring that pours out water where it lands"},
    {48, "Drains the water where it lands"},
    {49, "A storm whose lightning strikes round where it lands"},
    {50, "Restores your health"},
    {51, "A bolt of lightning where you aim"},
    {68, "Raises a castle where you aim; it becomes your home"},
    {71, "Carries you into the portal nearest where you aim, and out of the world"},
    {83, "Raises a guard tower that shoots at creatures"},
};

const char* spell_tip(int id)
{
  for (const auto& t : SPELL_TIPS)
    if (t.id == id) return t.tip;
  return "";
}

// One spell of the grid: its icon, its name, and L / R on the held ones.
class SpellBox : public GuiBox
{
public:
  int spellId = 0;
  void draw(RenderBatch& batch, float dt) override
  {
    GuiBox::draw(batch, dt);
    const SpellInfo* info = get_spell_info(spellId);
    if (!info) return;
    const float h = rect[3] - rect[1];
    draw_spell_icon(info, rect[0] + h * 0.55f, rect[1] + h * 0.5f, h * 0.7f, D3dColor(0xFFFFFFFFu));
    const float size = resolve_gui_prop(this, 11)[0] * layoutScale;
    // The name over its mana cost.
    const float mid = rect[1] + h * 0.58f;
    gui_text->draw(batch, make4f(rect[0] + h * 1.1f, rect[1] + h * 0.08f, rect[2], mid), -1, D3dColor(0xFFE0E0E0u),
                   size, info->displayName);
    if (const SpellValues* sv = spell_values(spellId)) {
      TempString<32> cost;
      cost.printf("%d mana", int(sv->mana));
      gui_text->draw(batch, make4f(rect[0] + h * 1.1f, mid, rect[2], rect[3] - h * 0.1f), -1, D3dColor(0xFF8CC0FFu),
                     size * 0.8f, cost.c_str());
    }
    // Marked with the keys that cast it.
    const int on_left = spell_of_key(true), on_right = spell_of_key(false);
    const char* held = spellId == on_left && spellId == on_right ? "L R"
                       : spellId == on_left                      ? "L"
                       : spellId == on_right                     ? "R"
                                                                 : nullptr;
    if (held) gui_text->draw(batch, make4f(rect[0], rect[1], rect[2] - 8.f, rect[3]), 1, D3dColor(0xFFFFDD55u), size, held);
  }
};

class SpellsScreen : public spells_gui_screen_Class
{
public:
  DynArray<SpellBox*> boxes;
  GuiBox* footer = nullptr;
  GuiBox* panel = nullptr;
  int focus = 0;
  bool placesLogged = false;
  bool pointerMoved = false;
  float openX = -1.f, openY = -1.f;  // the pointer when the screen opened
  BaseGuiElement* lastHovered = nullptr;

  // Where each spell lies on the screen, once it has been laid out.
  void logPlaces()
  {
    if (placesLogged) return;
    placesLogged = true;
    for (SpellBox* b : boxes) {
      const SpellInfo* info = get_spell_info(b->spellId);
      debug("spells: '%s' at %d %d %d %d", info ? info->displayName : "?", int(b->rect[0]), int(b->rect[1]),
            int(b->rect[2]), int(b->rect[3]));
    }
  }

  SpellsScreen() { build(); }

  // The panel is centred in the band above the play display's spell
  // buttons, which stay in sight under the open screen; in a window too
  // short for that band it stays whole on the screen instead.
  void keepAboveButtons()
  {
    if (d3d_ht <= 0) return;
    const HudLayout l = layout_hud(d3d_wd, d3d_ht);
    // The unit the screen is laid out at: the panel's width may make it
    // smaller than a thousandth of the height.
    const float W = float(d3d_wd), H = float(d3d_ht);
    const float per_unit = gui_screen_scale(root, W, H * 0.001f);
    float below = (H - std::min(l.leftButton.y0, l.rightButton.y0)) / per_unit;
    below = std::max(0.f, std::min(below, H / per_unit - resolve_gui_prop(panel, 7)[0]));
    if (get_element_offsets(panel, true)[3] != below) set_element_offsets(panel, make4f(0, 0, 0, below), true);
  }

  void build()
  {
    GuiBox* rootBox = new_gui_box(nullptr, 0);
    set_gui_prop<3>(rootBox, D3dColor(0x60000000u), true);
    root = rootBox;
    style = &common_style;
    const int rows = (count() + COLUMNS - 1) / COLUMNS;
    const float grid_w = COLUMNS * BOX_W + (COLUMNS - 1) * GAP, grid_h = rows * BOX_H + (rows - 1) * GAP;
    panel = new_gui_box(rootBox, 1u << GF_PANEL);
    panel->centreY = true;
    set_gui_prop<6>(panel, grid_w + 48.f, true);
    set_gui_prop<7>(panel, grid_h + 210.f, true);
    keepAboveButtons();
    GuiBox* title = new_gui_box(panel, 1u << GF_TITLE, "Spells");
    set_gui_prop<7>(title, 60.f, true);
    int n = 0;
    for (auto& row : spell_grid)
      for (int id : row) {
        if (!get_spell_info(id)) continue;
        SpellBox* b = new SpellBox();
        b->classFlags = (1u << GF_ITEM) | (1u << GF_BUTTON) | (1u << GF_TIP);
        b->spellId = id;
        set_element_text(b, spell_tip(id), true);
        b->centreX = false;
        panel->addChild(b);
        set_gui_prop<6>(b, BOX_W, true);
        set_gui_prop<7>(b, BOX_H, true);
        set_element_offsets(b, make4f((n % COLUMNS) * (BOX_W + GAP), 70.f + (n / COLUMNS) * (BOX_H + GAP), 0, 0), true);
        if (id == spell_of_key(true)) focus = boxes.num;
        boxes.push_back(b);
        ++n;
      }
    footer = new_gui_box(panel, 1u << GF_TEXT);
    set_element_offsets(footer, make4f(0, 76.f + grid_h, 0, 0), true);
    set_gui_prop<7>(footer, 50.f, true);
    GuiBox* help = new_gui_box(panel, 1u << GF_TEXT,
                               "Press a spell button over a spell to hold it there.  Enter: left  Space: right");
    set_element_offsets(help, make4f(0, 122.f + grid_h, 0, 0), true);
    set_gui_prop<7>(help, 40.f, true);
    refresh();
  }

  static int count()
  {
    int n = 0;
    for (auto& row : spell_grid)
      for (int id : row)
        if (get_spell_info(id)) ++n;
    return n;
  }

  void refresh()
  {
    const SpellInfo* l = get_spell_info(spell_of_key(true));
    const SpellInfo* r = get_spell_info(spell_of_key(false));
    footer->label.printf("Left button: %s      Right button: %s", l ? l->displayName : "none",
                         r ? r->displayName : "none");
    for (int i = 0; i < boxes.num; ++i) boxes[i]->setClassFlag(GF_FOCUS, i == focus);
  }

  // The spell at `index` onto the left or right key's button.
  void hold(int index, bool left_key)
  {
    if (index < 0 || index >= boxes.num) return;
    spell_of_key(left_key) = boxes[index]->spellId;
    focus = index;
    const SpellInfo* info = get_spell_info(boxes[index]->spellId);
    debug("spells: %s on the %s button", info ? info->displayName : "?", left_key ? "left" : "right");
    menu_click_sound(false);
    refresh();
  }

  void update()
  {
    processInput();
    // The hovered element may be any of the screen's (not only a spell's).
    int hovered_box = -1;
    for (int i = 0; i < boxes.num; i++)
      if (boxes[i] == hovered) hovered_box = i;
    // The focus follows the pointer when it moves onto another spell, once
    // the pointer has moved at all since the screen opened.
    float mx = 0.f, my = 0.f;
    getMousePos(&mx, &my);
    if (openX < 0.f) openX = mx, openY = my;
    if (!pointerMoved && (mx - openX) * (mx - openX) + (my - openY) * (my - openY) > 16.f) pointerMoved = true;
    if (pointerMoved && hovered != lastHovered) {
      lastHovered = hovered;
      if (hovered_box >= 0) focus = hovered_box;
    }
    if (!isAppActive) return;
    // A mouse button chooses what is under the pointer, a key the focus.
    const bool mouse = keyDown(1) || keyDown(2) || keyDown(4);
    const int chosen = mouse ? hovered_box : focus;
    // Each spell button chooses the spell it casts: swapped, the left
    // spell's button answers to the right key.
    const bool swapped = spell_buttons_swapped();
    if (button_down(BUTTON_LEFT_SPELL)) hold(chosen, !swapped);
    if (button_down(BUTTON_RIGHT_SPELL)) hold(chosen, swapped);
    // Each press in its order; Escape closes the screen, and the presses
    // after it are not its own.
    const int n = boxes.num;
    for (const InputEvent& press : keyPresses) {
      if (press.key == VK_ESCAPE) {
        refresh();
        return close_spells_screen();
      }
      if (!n) continue;
      switch (press.key) {
        case VK_LEFT: focus = (focus + n - 1) % n; break;
        case VK_RIGHT: focus = (focus + 1) % n; break;
        case VK_UP: focus = (focus + n - COLUMNS % n) % n; break;
        case VK_DOWN: focus = (focus + COLUMNS) % n; break;
        case VK_RETURN: hold(focus, true); break;
        case VK_SPACE: hold(focus, false); break;
      }
    }
    refresh();
  }

  void release() override
  {
    if (spells_gui_screen == this) spells_gui_screen = nullptr;
    if (cur_game_screen == this) cur_game_screen = nullptr;
    spells_ui_active = false;
    BaseGuiScreen::release();
  }

  static BaseGuiScreen* create() { return new SpellsScreen(); }
};

SpellsScreen* shown_spells_screen() { return static_cast<SpellsScreen*>(static_cast<BaseGuiScreen*>(spells_gui_screen)); }

// ---- the play display ----

// Bitmap-font drawing counts y up from the bottom; the layout counts down.
int y_from_bottom(float y) { return d3d_ht - int(y + 0.5f); }
int px(float x) { return int(x + 0.5f); }

void draw_bar(const HudRect& r, float unit, float value, float max, D3dColor color)
{
  const float k = max > 0.f ? value / max : 0.f;
  const int x0 = px(r.x0), x1 = px(r.x1), y0 = y_from_bottom(r.y1), y1 = y_from_bottom(r.y0);
  const int f = std::max(1, int(2.f * unit + 0.5f));  // the dark frame
  draw_rect(x0, y0, x1, y1, D3dColor(0xA0000000u));
  const int inner = x1 - x0 - 2 * f;
  draw_rect(x0 + f, y0 + f, x0 + f + int(float(inner) * (k < 0.f ? 0.f : k > 1.f ? 1.f : k)), y1 - f, color);
}

// The crosshair: a light plus on a dark edge, seen on sky and on land.
void draw_crosshair(const HudLayout& l)
{
  const int cx = px((l.crosshair.x0 + l.crosshair.x1) * 0.5f), cy = y_from_bottom((l.crosshair.y0 + l.crosshair.y1) * 0.5f);
  const int edge = std::max(1, int(l.unit * 0.8f + 0.5f));
  const int core = std::max(2, int(l.unit * 1.5f + 0.5f));
  const int arm = int(l.crosshair.width() * 0.5f) - edge;  // core's half length
  const int a = core / 2, b = core - a;                    // the core's two sides of the centre
  // The edge is nearly opaque: a lighter one washes out to grey on white.
  draw_rect(cx - arm - edge, cy - a - edge, cx + arm + edge, cy + b + edge, D3dColor(0xE8000000u));
  draw_rect(cx - a - edge, cy - arm - edge, cx + b + edge, cy + arm + edge, D3dColor(0xE8000000u));
  draw_rect(cx - arm, cy - a, cx + arm, cy + b, D3dColor(0xFFFFFFFFu));
  draw_rect(cx - a, cy - arm, cx + b, cy + arm, D3dColor(0xFFFFFFFFu));
}

bool can_cast(int id)
{
  const SpellValues* sv = spell_values(id);
  return local_player && sv && local_player->mana >= sv->mana;
}

// A dark, rounded backing that text reads over whatever lies behind it.
void backing(const HudRect& r, float unit, D3dColor color = D3dColor(0xB0000000u))
{
  render_rounded_box(gui_batch, make4f(r.x0, r.y0, r.x1, r.y1), v_splat(4.f * unit), color, 0.5f, 0.f, 0.f, 0.f,
                     D3dColor(0u), -1.f);
}

// A held spell: its box with the icon (greyed while the mana is short).
void draw_held_icon(int id, const HudRect& r, const HudLayout& l)
{
  const SpellInfo* info = get_spell_info(id);
  if (!info) return;
  render_rounded_box(gui_batch, make4f(r.x0, r.y0, r.x1, r.y1), v_splat(5.f * l.unit), D3dColor(0x90101820u), 0.5f,
                     0.f, 0.f, 0.f, D3dColor(0u), -1.f);
  draw_spell_icon(info, (r.x0 + r.x1) * 0.5f, (r.y0 + r.y1) * 0.5f, l.iconSize,
                  D3dColor(can_cast(id) ? 0xFFFFFFFFu : 0x80808080u));
}

// Its plate: the name on the left, the mana cost on the right in the mana
// bar's blue, both grey while the mana is short.
void draw_held_name(int id, const HudRect& r, const HudLayout& l)
{
  const SpellInfo* info = get_spell_info(id);
  const SpellValues* sv = spell_values(id);
  if (!info || !sv) return;
  backing(r, l.unit);
  const bool ok = can_cast(id);
  TempString<16> cost;
  cost.printf("%d", int(sv->mana));
  const float pad = 5.f * l.unit;
  const float cw = gui_text->width(cost.c_str(), l.textSize);
  gui_text->draw(gui_batch, make4f(r.x1 - pad - cw, r.y0, r.x1 - pad, r.y1), 1,
                 D3dColor(ok ? 0xFF8CC0FFu : 0xFF8090A0u), l.textSize, cost.c_str());
  gui_text->draw(gui_batch, make4f(r.x0 + pad, r.y0, r.x1 - 2.f * pad - cw, r.y1), -1,
                 D3dColor(ok ? 0xFFFFFFFFu : 0xFF9A9A9Au), l.textSize, info->displayName);
}

}  // namespace

void link_spells_screen() { spells_gui_screen_Class::createScreen = SpellsScreen::create; }

void open_spells_screen()
{
  if (spells_gui_screen || !spells_gui_screen_Class::createScreen) return;
  spells_gui_screen = static_cast<spells_gui_screen_Class*>(spells_gui_screen_Class::createScreen());
  spells_ui_active = true;
  debug("spells: screen open");
}

void close_spells_screen()
{
  if (!spells_gui_screen) return;
  hide_menu_tooltip();
  spells_gui_screen->release();
  spells_ui_active = false;
  debug("spells: screen closed");
}

bool spells_screen_open() { return spells_gui_screen != nullptr; }

void update_spells_screen()
{
  SpellsScreen* s = shown_spells_screen();
  if (!s) return;
  s->update();
  // The focused spell's tooltip (the screen may have closed).
  if (shown_spells_screen() == s && s->focus >= 0 && s->focus < s->boxes.num) show_focus_tooltip(s->boxes[s->focus]);
}

void draw_spells_display(float)
{
  const HudLayout l = layout_hud(d3d_wd, d3d_ht);
  start_draw_text();
  if (!spells_gui_screen) draw_crosshair(l);
  if (local_player) {
    draw_bar(l.health, l.unit, local_player->health, PLAYER_MAX_HEALTH, D3dColor(0xE0D03030u));
    draw_bar(l.mana, l.unit, local_player->mana, PLAYER_MAX_MANA, D3dColor(0xE03070F0u));
  }
  end_draw_text();
  begin_gui_pass();
  if (local_player) {
    // Each side shows what its key casts.
    draw_held_icon(spell_of_key(true), l.leftButton, l);
    draw_held_icon(spell_of_key(false), l.rightButton, l);
    draw_held_name(spell_of_key(true), l.leftName, l);
    draw_held_name(spell_of_key(false), l.rightName, l);
  }
  // The last cast's message; the notices under it come last of all.
  if (const char* m = cast_message()) draw_text_plate(m, l.message, l, D3dColor(0xFFFFE080u));
  // A spell just found: its icon rises and fades over the crosshair.
  int found = 0;
  float k = 0.f;
  const SpellInfo* info = pickup_anim(&found, &k) ? get_spell_info(found) : nullptr;
  if (info) {
    const float a = k < 0.8f ? 1.f : (1.f - k) / 0.2f;
    const float cx = (l.crosshair.x0 + l.crosshair.x1) * 0.5f, cy = l.crosshair.y0;
    draw_spell_icon(info, cx, cy - l.iconSize * (1.2f + k), l.iconSize * (1.5f + 0.6f * k),
                    D3dColor((uint32_t(a * 255.f) << 24) | 0xFFFFFFu));
  }
  end_gui_pass();
  render_icons();
  // The developer messages keep to their own place under this display.
  set_visual_log_area(px(l.log.x0), y_from_bottom(l.log.y1), px(l.log.x1), y_from_bottom(l.log.y0), std::max(1, int(l.unit * 0.67f + 0.5f)));
  if (SpellsScreen* s = shown_spells_screen()) {
    s->keepAboveButtons();  // the window may have changed size
    const float dt = gui_frame_dt();
    draw_gui_screen(s, dt);
    render_icons();
    s->logPlaces();
    draw_menu_tooltip(dt);
  }
  // Over everything play shows: the world map while it is held, then the
  // player's notices and the marks of blows, which nothing hides.
  if (cur_game_mode == play_mode) draw_world_map_view();
  begin_gui_pass();
  draw_play_notice(l);
  draw_blow_marks(l.unit, std::min(l.leftButton.y0, l.rightButton.y0));
  end_gui_pass();
  end_gui_render();
}
