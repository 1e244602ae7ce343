// Boxes, selectors, transitions, the label stand-in and the common style.
#include "gameobj/guiWidgets.h"

#include <algorithm>
#include <string>

#include "gameshell/gameobjExports.h"
#include "gameshell/universe.h"

#include "engine/d3d_render.h"
#include "engine/font.h"
#include "engine/gui/guiDraw.h"
#include "engine/text/distFont.h"
#include "engine/input.h"
#include "engine/timer.h"

namespace
{
// Labels in the engine's bitmap font, into a batch of their own that is
// drawn after the boxes (the font counts rows from the bottom, so its quads
// cannot share a batch's overlap order with the boxes). Its glyphs have one
// size.
RenderBatch text_batch(16384);

// Label drawer for the bitmap font. Its glyphs have one size, so measure and lineHeight ignore px;
// the line height is the height of "X". drawLine queues into text_batch rather than the batch it
// is given.
class BitmapGuiText : public GuiTextDrawer
{
  // Friendship lets DistGuiText fall back to the protected drawLine of this class.
  friend class DistGuiText;

public:
  float measure(const char* text, float) override
  {
    int w = 0, h = 0;
    calc_text_size(text, -1, w, h);
    return float(w);
  }
  float lineHeight(float) override
  {
    int w = 0, h = 0;
    calc_text_size("X", -1, w, h);
    return float(h);
  }

protected:
  void drawLine(RenderBatch&, vec4f rect, int align, D3dColor color, float, const char* text) override
  {
    // The anchor is the left edge, the right edge or the centre, following the sign of align.
    int x = align < 0 ? int(rect[0]) : align > 0 ? int(rect[2]) : int((rect[0] + rect[2]) * 0.5f);
    // The font counts rows from the bottom, so the rect's vertical centre is flipped against
    // d3d_ht. With d3d_ht 720 and rows 100..140, y is 600.
    int y = d3d_ht - int((rect[1] + rect[3]) * 0.5f);
    batch_text(text_batch, text, -1, x, y, align, 0, color);
  }
};
BitmapGuiText bitmap_gui_text;

// Labels in the distance-field font, in the batch of the boxes (so they
// keep the boxes' overlap order); the bitmap font while the game's font is
// not loaded.
class DistGuiText : public GuiTextDrawer
{
public:
  // The divisions by default_font.size below rely on this test for a positive size.
  static bool ready() { return default_font.state && default_font.size > 0; }
  float measure(const char* text, float px) override
  {
    if (!ready()) return bitmap_gui_text.measure(text, px);
    if (!text || !text[0]) return 0.f;
    vec4f box = default_font.calcTextBox(text, -1);
    // calcTextBox measures at the font's own size, so the width is scaled by the drawn size over
    // that size. A box 200 wide at font size 32, drawn at size 16, gives 100.
    return (box[2] - box[0]) * dist_text_drawn_size(px) / float(default_font.size);
  }
  float lineHeight(float px) override
  {
    if (!ready()) return bitmap_gui_text.lineHeight(px);
    return float(default_font.lineHeight) * dist_text_drawn_size(px) / float(default_font.size);
  }

protected:
  void drawLine(RenderBatch& batch, vec4f rect, int align, D3dColor color, float px, const char* text) override
  {
    if (!ready()) return bitmap_gui_text.drawLine(batch, rect, align, color, px, text);
    // Maps the sign convention to the distance font's flags; centred text passes 0.
    int a = align < 0 ? DIST_ALIGN_LEFT : align > 0 ? DIST_ALIGN_RIGHT : 0;
    default_font.renderText(batch, rect, a, color, px, text, -1, 0.f, 0.f, 0.f, 0.f, D3dColor(0u), nullptr);
  }
};
DistGuiText dist_gui_text;

vec4f value_of(GuiBox* e, int slot, float dt) { return get_gui_value(e, slot, dt); }

// Greedy word wrap at spaces into at most LabelFit::MAX_LINES lines no
// wider than `room`; false when a word alone is wider or the lines run out.
bool wrap_label(GuiTextDrawer& font, const char* text, float room, float px, LabelFit& out)
{
  out.numLines = 0;
  std::string rest(text);
  while (!rest.empty()) {
    size_t start = rest.find_first_not_of(' ');
    if (start == std::string::npos) break;
    rest.erase(0, start);
    // Leading spaces are dropped before this check, so trailing spaces never use up a line.
    if (out.numLines == LabelFit::MAX_LINES) return false;
    // The longest run of whole words that fits.
    size_t end = 0;
    // Measures the text up to each space in turn and stops at the first prefix that is too wide.
    // For "aa bb cc" where only "aa bb" fits, cut is tried at 2, then 5, then 8; end stays at 5.
    for (size_t sp = rest.find(' '); ; sp = rest.find(' ', sp + 1)) {
      size_t cut = sp == std::string::npos ? rest.size() : sp;
      if (font.measure(rest.substr(0, cut).c_str(), px) > room) break;
      end = cut;
      if (sp == std::string::npos) break;
    }
    // An end of 0 means the first word alone is wider than room.
    if (!end) return false;
    out.lines[out.numLines++] = rest.substr(0, end).c_str();
    rest.erase(0, end);
  }
  return true;
}

// The longest start of `text` that fits `room` with "..." after it.
TempString<256> cut_label(GuiTextDrawer& font, const char* text, float room, float px)
{
  // Drops one character from the end, then any trailing spaces, and tries the rest with "..."; the
  // first fit is the longest. It returns empty when not even "..." fits. The uncut text is never
  // tried.
  std::string t(text);
  TempString<256> out;
  while (!t.empty()) {
    t.pop_back();
    while (!t.empty() && t.back() == ' ') t.pop_back();  // never "word ..."
    std::string candidate = t + "...";
    if (font.measure(candidate.c_str(), px) <= room) {
      out = candidate.c_str();
      return out;
    }
  }
  return out;
}
}  // namespace

// Sizes are clamped to MIN_SIZE here as they are in fit.
float GuiTextDrawer::width(const char* text, float size) { return measure(text, std::max(size, MIN_SIZE)); }

LabelFit GuiTextDrawer::fit(const char* text, float boxW, float boxH, float size)
{
  LabelFit f;
  float s0 = std::max(size, MIN_SIZE);
  // The smallest size fit may use: s0 times FIT_SHRINK, raised to FIT_FLOOR, but never above s0.
  // When s0 is already below FIT_FLOOR, the text never shrinks.
  float floor = std::min(s0, std::max(FIT_FLOOR, s0 * FIT_SHRINK));
  f.size = s0;
  f.lineHeight = lineHeight(s0);
  // Empty text gives zero lines at the requested size.
  if (!text || !text[0]) return f;
  float w = measure(text, s0);
  if (w <= boxW) {
    f.numLines = 1;
    f.lines[0] = text;
    return f;
  }
  // A box with no width can hold nothing, so it gets zero lines.
  if (boxW <= 0.f) return f;
  // Smaller, within the limit.
  float s1 = std::max(floor, s0 * boxW / w);
  if (measure(text, s1) <= boxW) {
    f.size = s1;
    f.lineHeight = lineHeight(s1);
    f.numLines = 1;
    f.lines[0] = text;
    return f;
  }
  // Wrapped, as large as the box's height allows.
  for (float s = s0;; s = std::max(floor, s - 1.f)) {
    LabelFit w2;
    if (wrap_label(*this, text, boxW, s, w2) && w2.numLines * lineHeight(s) <= boxH) {
      w2.size = s;
      w2.lineHeight = lineHeight(s);
      return w2;
    }
    if (s <= floor) break;
  }
  // Cut.
  f.size = floor;
  f.lineHeight = lineHeight(floor);
  f.lines[0] = cut_label(*this, text, boxW, floor);
  f.numLines = f.lines[0].buffer[0] ? 1 : 0;
  f.cut = true;
  return f;
}

void GuiTextDrawer::draw(RenderBatch& batch, vec4f rect, int align, D3dColor color, float size, const char* text)
{
  if (!text || !text[0]) return;
  LabelFit f = fit(text, rect[2] - rect[0], rect[3] - rect[1], size);
  // The lines are centred vertically as a block. A single line gets the whole rect, and drawLine
  // centres it.
  float y = (rect[1] + rect[3] - f.numLines * f.lineHeight) * 0.5f;
  for (int i = 0; i < f.numLines; i++, y += f.lineHeight) {
    vec4f line = f.numLines == 1 ? rect : make4f(rect[0], y, rect[2], y + f.lineHeight);
    drawLine(batch, line, align, color, f.size, f.lines[i].c_str());
  }
}

// The drawer every box uses: the distance-field font, which falls back to bitmap on its own.
GuiTextDrawer* gui_text = &dist_gui_text;

// -------------------------------------------------------------------- box --

float gui_screen_scale(BaseGuiElement* root, float width, float scale)
{
  // Each visible child with a positive width (prop 6) limits the scale so that it and its side
  // margins fit `width`; each margin counts as at least SCREEN_EDGE. With width 1000, a panel of
  // 520 and margins of 40 (if above SCREEN_EDGE), the limit is 1000/600, about 1.67. The scale is
  // only ever lowered.
  if (!root) return scale;
  for (BaseGuiElement* c : root->children) {
    if (c->isHidden()) continue;
    const vec4f m = get_element_offsets(c, true);
    const float w = resolve_gui_prop(c, 6)[0];
    if (w > 0.f) scale = std::min(scale, width / (w + std::max(m[0], SCREEN_EDGE) + std::max(m[2], SCREEN_EDGE)));
  }
  return scale;
}

void GuiBox::layout(vec4f avail, float scale)
{
  // A screen's root: its unit fits the panels to the window.
  if (!parent) scale = gui_screen_scale(this, avail[2] - avail[0], scale);
  layoutScale = scale;
  // Margins, size (props 6 and 7) and padding (prop 5) are all multiplied by the same scale. A
  // size of 0 fills the space given.
  vec4f m = get_element_offsets(this, true) * scale;
  float w = resolve_gui_prop(this, 6)[0] * scale, h = resolve_gui_prop(this, 7)[0] * scale;
  float x0 = avail[0] + m[0], x1 = avail[2] - m[2];
  float y0 = avail[1] + m[1], y1 = avail[3] - m[3];
  // A fixed width is placed at the right, in the centre, or by default at the left.
  if (w > 0.f) {
    if (rightX)
      x0 = x1 - w;
    else if (centreX)
      x0 = (x0 + x1 - w) * 0.5f;
    x1 = x0 + w;
  }
  // A fixed height is centred or placed at the top; there is no bottom alignment.
  if (h > 0.f) {
    if (centreY) y0 = (y0 + y1 - h) * 0.5f;
    y1 = y0 + h;
  }
  rect = make4f(x0, y0, x1, y1);
  vec4f pad = resolve_gui_prop(this, 5) * scale;
  innerRect = make4f(x0 + pad[0], y0 + pad[1], x1 - pad[2], y1 - pad[3]);
  float cursor = innerRect[1];
  // Unstacked children all share innerRect. Stacked ones each start below the previous child plus
  // its bottom margin: a child ending at 150 with margin 8 at scale 1 puts the next at 158.
  for (BaseGuiElement* c : children) {
    if (!stack) {
      c->layout(innerRect, scale);
      continue;
    }
    c->layout(make4f(innerRect[0], cursor, innerRect[2], innerRect[3]), scale);
    cursor = c->rect[3] + get_element_offsets(c, true)[3] * scale;
  }
}

void GuiBox::draw(RenderBatch& batch, float dt)
{
  // A hidden box draws neither itself nor its children.
  if (hidden) return;
  // Values are read with dt so that transitions advance while drawing. The background is slot 3
  // and the border slot 10.
  vec4f bg = value_of(this, 3, dt);
  vec4f border = value_of(this, 10, dt);
  float border_w = resolve_gui_prop(this, 4)[0] * layoutScale;
  // Nothing is drawn unless the fill is visible, or the border is both visible and wide.
  if (bg[3] > 0.f || (border[3] > 0.f && border_w > 0.f)) {
    vec4f radii = resolve_gui_prop(this, 20) * layoutScale;
    // The border is the second box, grown by its width behind the fill.
    bool with_border = border[3] > 0.f && border_w > 0.f;
    render_rounded_box(batch, rect, radii, vec4f_to_color(bg), 0.5f, 0.f, 0.f, with_border ? border_w : 0.f,
                       with_border ? vec4f_to_color(border) : D3dColor(0u), with_border ? 0.f : -1.f);
  }
  // The label comes after its box and before the children, so children draw over it.
  if (label.buffer[0]) {
    vec4f tc = value_of(this, 12, dt);
    float size = resolve_gui_prop(this, 11)[0] * layoutScale;
    gui_text->draw(batch, labelRect(), labelAlign, vec4f_to_color(tc), size, label.c_str());
  }
  drawChildren(batch, dt);
}

vec4f GuiBox::labelRect() const
{
  // The right edge is pulled in by labelRight, but never past the left edge, so the width is never
  // negative.
  return make4f(innerRect[0], innerRect[1], std::max(innerRect[0], innerRect[2] - labelRight * layoutScale),
                innerRect[3]);
}

LabelFit GuiBox::fitLabel()
{
  vec4f r = labelRect();
  // Uses the same rect and size as draw, so the result matches what is shown.
  return gui_text->fit(label.c_str(), r[2] - r[0], r[3] - r[1], resolve_gui_prop(this, 11)[0] * layoutScale);
}

void GuiBox::drawChildren(RenderBatch& batch, float dt)
{
  // Children that are not GuiBox are skipped.
  for (BaseGuiElement* c : children)
    if (GuiBox* b = dynamic_cast<GuiBox*>(c)) b->draw(batch, dt);
}

GuiBox* new_gui_box(BaseGuiElement* parent, uint32_t flags, const char* label)
{
  GuiBox* b = new GuiBox();
  b->classFlags = flags;
  // A null label becomes an empty one; a null parent leaves the box unattached.
  b->label = label ? label : "";
  if (parent) parent->addChild(b);
  return b;
}

void PointerWatch::reset() { getMousePos(&x, &y); }

// Compares with the last reading and stores the new one, so a single move reports true once.
bool PointerWatch::moved()
{
  float nx = 0.f, ny = 0.f;
  getMousePos(&nx, &ny);
  bool m = nx != x || ny != y;
  x = nx;
  y = ny;
  return m;
}

// -------------------------------------------------------------- selectors --

bool FlagSelector::matches(BaseGuiElement* e)
{
  // All bits in flags must be set; hover and pressed are extra conditions only when asked for.
  if ((e->classFlags & flags) != flags) return false;
  if (hover && !get_element_hover(e)) return false;
  if (pressed && !get_element_pressed(e)) return false;
  return true;
}

vec4f FadeTransition::value(vec4f target, float dt)
{
  // t builds up across calls, giving a linear blend from `from` to the target. With seconds 0.15
  // and dt 0.05, k is 1/3 after one call. A non-positive duration jumps straight to the target.
  t += dt;
  float k = seconds > 0.f ? std::min(t / seconds, 1.f) : 1.f;
  return from + (target - from) * v_splat(k);
}

// ------------------------------------------------------------------ style --

void init_gui_styles()
{
  register_std_behaviors();
  register_uni_viewer();
  const uint32_t PANEL = 1u << GF_PANEL, TITLE = 1u << GF_TITLE, ITEM = 1u << GF_ITEM, FOCUS = 1u << GF_FOCUS,
                 TIP = 1u << GF_TIP, TOOLTIP = 1u << GF_TOOLTIP, TEXT = 1u << GF_TEXT, BUTTON = 1u << GF_BUTTON,
                 CHECK = 1u << GF_CHECK, KEYBOX = 1u << GF_KEYBOX, WAITING = 1u << GF_WAITING,
                 EMPTY = 1u << GF_EMPTY, KEYCAP = 1u << GF_KEYCAP;
  // The sheets are built only once; later calls leave the existing sheets as they are.
  if (!common_style.sheets.num) {
    GuiStyle& s = common_style;
    // Panels: dark fill, border 2 wide, corner radii 14, padding 24/20/24/24 and width 520.
    s.addSheet(new FlagSelector(PANEL, 0),
               gui_prop<3>(0xC0101820u, gui_prop<10>(0x80608090u, gui_prop<4>(2.f, gui_prop<20>(v_splat(14.f),
               gui_prop<5>(make4f(24, 20, 24, 24), gui_prop<6>(520.f, gui_behaviors_prop("solid_box\0"))))))));
    // Labels keep clear of their boxes' edges.
    const vec4f text_pad = make4f(16, 0, 16, 0);
    s.addSheet(new FlagSelector(TITLE, 0),
               gui_prop<7>(70.f, gui_prop<12>(0xFFFFE8A0u, gui_prop<3>(0u, gui_prop<11>(36.f, gui_prop<5>(text_pad))))));
    s.addSheet(new FlagSelector(TEXT, 0),
               gui_prop<7>(44.f, gui_prop<12>(0xFFBBBBBBu, gui_prop<3>(0u, gui_prop<5>(text_pad)))));
    s.addSheet(new FlagSelector(ITEM, 0),
               gui_prop<7>(52.f, gui_prop<19>(make4f(0, 0, 0, 8), gui_prop<3>(0x66000000u, gui_prop<12>(0xFFBBBBBBu,
               gui_prop<20>(v_splat(8.f), gui_prop<5>(text_pad,
               gui_transition_prop(new FadeTransition(0.15f), "\x04\x0D"))))))));
    s.addSheet(new FlagSelector(BUTTON, 0), gui_behaviors_prop("solid_box\0button\0"));
    s.addSheet(new FlagSelector(CHECK, 0), gui_behaviors_prop("solid_box\0checkbox\0"));
    s.addSheet(new FlagSelector(ITEM | FOCUS, 1), gui_prop<3>(0xCC305070u, gui_prop<12>(0xFFFFDD55u)));
    s.addSheet(new FlagSelector(ITEM, 2, false, true), gui_prop<3>(0xFF203040u));
    s.addSheet(new FlagSelector(ITEM | EMPTY, 1), gui_prop<12>(0xFF80868Cu));
    s.addSheet(new FlagSelector(TIP, 0), gui_behaviors_prop("tooltip_box\0"));
    // Key boxes are opaque: the border box lies behind the whole fill.
    s.addSheet(new FlagSelector(KEYCAP, 0),
               gui_prop<3>(0xFF0C1014u, gui_prop<10>(0xFF707880u, gui_prop<4>(1.f, gui_prop<20>(v_splat(6.f),
               gui_prop<5>(make4f(10, 0, 10, 0), gui_prop<12>(0xFFFFFFFFu)))))));
    s.addSheet(new FlagSelector(KEYBOX, 0), gui_behaviors_prop("solid_box\0keybox\0"));
    s.addSheet(new FlagSelector(KEYBOX | FOCUS, 1), gui_prop<10>(0xFFFFDD55u));
    s.addSheet(new FlagSelector(KEYBOX | WAITING, 2), gui_prop<3>(0xFF805018u, gui_prop<10>(0xFFFFDD55u)));
  }
  if (!tooltip_style.sheets.num) {
    tooltip_style.addSheet(new FlagSelector(TOOLTIP, 0),
                           gui_prop<3>(0xE0202020u, gui_prop<10>(0xC0A0A0A0u, gui_prop<4>(1.f,
                           gui_prop<20>(v_splat(6.f), gui_prop<12>(0xFFFFFFFFu))))));
  }
}

// ------------------------------------------------------------------ drawing --

float gui_frame_dt()
{
  static int64_t last = 0;
  int64_t now = get_ref_time();
  // The first call returns 0. The result is clamped to [0, 0.1], so a 250 ms stall counts as 0.1
  // and transitions don't jump.
  float dt = last ? get_time_sec(now - last) : 0.f;
  last = now;
  return std::min(std::max(dt, 0.f), 0.1f);
}

void begin_gui_pass()
{
  gui_batch.clear();
  text_batch.clear();
}

// The box batch is drawn before text_batch, so bitmap labels land over every box. Both batches are
// cleared afterwards.
void end_gui_pass()
{
  set_gui_render_states();
  start_dist_font_render();
  gui_batch.render();
  text_batch.render();
  end_dist_font_render();
  gui_batch.clear();
  text_batch.clear();
}

// Restores the depth, blend and cull states that drawing the world expects after the GUI.
void end_gui_render()
{
  set_blend_none();
  set_zenable(true);
  set_zwrite(true);
  set_cull_mode(1);
}

void draw_gui_screen(BaseGuiScreen* screen, float dt)
{
  if (!screen) return;
  // The screen is restyled before drawing. Screens whose root is not a GuiBox draw nothing.
  screen->restyle();
  GuiBox* root = dynamic_cast<GuiBox*>(screen->root);
  if (!root) return;
  begin_gui_pass();
  root->draw(gui_batch, dt);
  end_gui_pass();
}

// For programs that hold the plug-in only as a loaded library (the GUI
// tests): a text fitted to a box of w x h pixels as labels are; the label
// of a box as it is drawn, and where (false for an element that is not a
// box or has no label).
extern "C" __attribute__((visibility("default"))) void gameobj_fit_text(const char* text, float w, float h, float size,
                                                                        LabelFit* fit)
{
  *fit = gui_text->fit(text, w, h, size);
}

extern "C" __attribute__((visibility("default"))) bool gameobj_fitted_label(BaseGuiElement* e, LabelFit* fit,
                                                                            vec4f* rect)
{
  GuiBox* b = dynamic_cast<GuiBox*>(e);
  // Hidden boxes and boxes without a label report false, the same cases draw skips.
  if (!b || b->hidden || !b->label.buffer[0]) return false;
  *fit = b->fitLabel();
  *rect = b->labelRect();
  return true;
}
