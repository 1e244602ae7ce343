// Player notices: the game's stack of them, ticked and drawn here.
#include "gameobj/notices.h"

#include "gameobj/guiWidgets.h"

#include "gameshell/gameobjExports.h"

#include "engine/d3d_render.h"
#include "engine/debug.h"
#include "engine/gui/guiDraw.h"

#include <algorithm>

namespace
{
NoticeStack shown_notices;

D3dColor faded(uint32_t argb, float alpha)
{
  const uint32_t a = uint32_t(float(argb >> 24) * alpha + 0.5f);
  return D3dColor((a << 24) | (argb & 0xFFFFFFu));
}

// The notices one under another from y0, `pitch` apart, each plate as high
// as the notice place allows within its pitch.
void draw_notice_rows(const HudLayout& l, float cx, float y0, float pitch)
{
  const float w = l.notice.width(), h = std::min(l.notice.height(), pitch - 2.f * l.unit);
  float alpha = 0.f;
  for (int i = 0; const char* text = shown_notices.at(i, &alpha); i++) {
    const float y = y0 + float(i) * pitch;
    draw_text_plate(text, {cx - w * 0.5f, y, cx + w * 0.5f, y + h}, l, D3dColor(0xFFFFFFFFu), alpha);
  }
}
}  // namespace

void show_notice(const char* text)
{
  if (!text || !text[0]) return;
  shown_notices.show(text);
  debug("notice: %s", text);
}

void clear_notices() { shown_notices.clear(); }

void update_notices(float dt) { shown_notices.update(dt); }

const char* notice_at(int i, float* alpha) { return shown_notices.at(i, alpha); }

void draw_text_plate(const char* text, const HudRect& r, const HudLayout& l, D3dColor color, float alpha)
{
  const float pad = 8.f * l.unit;
  const float w = std::min(r.width(), gui_text->width(text, l.textSize) + 2.f * pad);
  const float cx = (r.x0 + r.x1) * 0.5f;
  const vec4f back = make4f(cx - w * 0.5f, r.y0, cx + w * 0.5f, r.y1);
  render_rounded_box(gui_batch, back, v_splat(4.f * l.unit), faded(0xB0000000u, alpha), 0.5f, 0.f, 0.f, 0.f,
                     D3dColor(0u), -1.f);
  gui_text->draw(gui_batch, make4f(back[0] + pad, r.y0, back[2] - pad, r.y1), 0, faded(color.u, alpha), l.textSize,
                 text);
}

// The rows share the room between the notice place and the spell buttons,
// so that a full stack stays clear of the buttons in any window.
void draw_play_notice(const HudLayout& l)
{
  const float room = l.leftButton.y0 - 2.f * l.unit - l.notice.y0;
  const float pitch = std::min(l.notice.height() + 2.f * l.unit, room / float(MAX_NOTICES));
  draw_notice_rows(l, (l.notice.x0 + l.notice.x1) * 0.5f, l.notice.y0, pitch);
}

void draw_menu_notice(const float panel[4])
{
  if (!shown_notices.count) return;
  const HudLayout l = layout_hud(d3d_wd, d3d_ht);
  const float gap = 8.f * l.unit, pitch = l.notice.height() + 2.f * l.unit;
  const float h = float(shown_notices.count) * pitch, cx = (panel[0] + panel[2]) * 0.5f;
  // Above the panel, else below it, else at the window's top.
  float y = gap;
  if (panel[1] - gap - h >= gap)
    y = panel[1] - gap - h;
  else if (panel[3] + gap + h <= float(d3d_ht) - gap)
    y = panel[3] + gap;
  draw_notice_rows(l, cx, y, pitch);
}

// For programs that hold the plug-in only as a loaded library (the tests):
// the i-th notice shown now (the oldest first) and its opacity, or null.
extern "C" __attribute__((visibility("default"))) const char* gameobj_notice_at(int i, float* alpha)
{
  return notice_at(i, alpha);
}
