// Player notices: one line at a time, ticked, faded and drawn here.
#include "gameobj/notices.h"

#include "gameobj/guiWidgets.h"

#include "gameshell/gameobjExports.h"

#include "engine/d3d_render.h"
#include "engine/debug.h"
#include "engine/gui/guiDraw.h"

#include <algorithm>

namespace
{
TempString<128> notice;
float notice_left = 0.f;  // seconds; 0: no notice

D3dColor faded(uint32_t argb, float alpha)
{
  const uint32_t a = uint32_t(float(argb >> 24) * alpha + 0.5f);
  return D3dColor((a << 24) | (argb & 0xFFFFFFu));
}

HudRect moved_to(const HudRect& r, float cx, float y0)
{
  return {cx - r.width() * 0.5f, y0, cx + r.width() * 0.5f, y0 + r.height()};
}
}  // namespace

void show_notice(const char* text)
{
  notice = text ? text : "";
  notice_left = notice.buffer[0] ? NOTICE_SECONDS : 0.f;
  if (notice_left > 0.f) debug("notice: %s", notice.c_str());
}

void clear_notices() { notice_left = 0.f; }

void update_notices(float dt) { notice_left = notice_left > dt ? notice_left - dt : 0.f; }

const char* current_notice(float* alpha)
{
  if (notice_left <= 0.f) return nullptr;
  if (alpha) *alpha = std::min(1.f, notice_left / NOTICE_FADE);
  return notice.c_str();
}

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

void draw_play_notice(const HudLayout& l)
{
  float alpha = 0.f;
  if (const char* text = current_notice(&alpha)) draw_text_plate(text, l.notice, l, D3dColor(0xFFFFFFFFu), alpha);
}

void draw_menu_notice(const float panel[4])
{
  float alpha = 0.f;
  const char* text = current_notice(&alpha);
  if (!text) return;
  const HudLayout l = layout_hud(d3d_wd, d3d_ht);
  const float gap = 8.f * l.unit, h = l.notice.height(), cx = (panel[0] + panel[2]) * 0.5f;
  // Above the panel, else below it, else at the window's top.
  float y = gap;
  if (panel[1] - gap - h >= gap)
    y = panel[1] - gap - h;
  else if (panel[3] + gap + h <= float(d3d_ht) - gap)
    y = panel[3] + gap;
  draw_text_plate(text, moved_to(l.notice, cx, y), l, D3dColor(0xFFFFFFFFu), alpha);
}

// For programs that hold the plug-in only as a loaded library (the tests):
// the notice shown now and its opacity, or null.
extern "C" __attribute__((visibility("default"))) const char* gameobj_current_notice(float* alpha)
{
  return current_notice(alpha);
}
