// The play screen's places, from the window size alone.
#include "gameobj/hudLayout.h"

#include <algorithm>
#include <cmath>

#include "engine/visualLog.h"

namespace
{
// Layout units (pixels at 640 x 360).
const float MARGIN = 8.f;
const float BAR_W = 124.f, BAR_H = 11.f, BAR_GAP = 4.f;
const float COLUMN_W = 112.f, COLUMN_GAP = 16.f;  // a button with its plate
const float PLATE_H = 16.f, BUTTON = 40.f, BUTTON_GAP = 3.f;
const float CROSSHAIR = 15.f;
const float MESSAGE_HALF_W = 150.f, MESSAGE_H = 20.f, MESSAGE_BELOW_CENTRE = 28.f, NOTICE_GAP = 4.f;
const float LOG_GAP = 6.f;

HudRect centred(float cx, float cy, float w, float h) { return {cx - w * 0.5f, cy - h * 0.5f, cx + w * 0.5f, cy + h * 0.5f}; }
}  // namespace

HudLayout layout_hud(int width, int height)
{
  const float W = float(width), H = float(height);
  const float u = std::min(W / 640.f, H / 360.f);
  const float cx = W * 0.5f, cy = H * 0.5f, m = MARGIN * u;
  HudLayout l;
  l.unit = u;

  // Bottom left: mana lowest, health above it.
  l.mana = {m, H - m - BAR_H * u, m + BAR_W * u, H - m};
  l.health = {m, l.mana.y0 - BAR_GAP * u - BAR_H * u, m + BAR_W * u, l.mana.y0 - BAR_GAP * u};

  // Bottom centre: two columns, each a button over its name plate.
  const float col = (COLUMN_W + COLUMN_GAP) * 0.5f * u;
  l.leftName = {cx - col - COLUMN_W * 0.5f * u, H - m - PLATE_H * u, cx - col + COLUMN_W * 0.5f * u, H - m};
  l.rightName = {cx + col - COLUMN_W * 0.5f * u, l.leftName.y0, cx + col + COLUMN_W * 0.5f * u, H - m};
  const float by = l.leftName.y0 - BUTTON_GAP * u - BUTTON * 0.5f * u;
  l.leftButton = centred(cx - col, by, BUTTON * u, BUTTON * u);
  l.rightButton = centred(cx + col, by, BUTTON * u, BUTTON * u);
  l.iconSize = BUTTON * 0.7f * u;

  l.crosshair = centred(cx, cy, CROSSHAIR * u, CROSSHAIR * u);

  const float my = cy + MESSAGE_BELOW_CENTRE * u;
  l.message = {cx - MESSAGE_HALF_W * u, my, cx + MESSAGE_HALF_W * u, my + MESSAGE_H * u};
  const float ny = l.message.y1 + NOTICE_GAP * u;
  l.notice = {l.message.x0, ny, l.message.x1, ny + MESSAGE_H * u};
  l.textSize = 12.f * u;

  // The error band may take the top, as tall as the engine lets it grow.
  l.error = {0.f, 0.f, W, float(error_message_max_height(height))};

  // The developer messages: left of the message, between the error band
  // and the bars.
  l.log = {m, l.error.y1 + BAR_GAP * u, l.message.x0 - m, l.health.y0 - LOG_GAP * u};
  return l;
}

void hud_rects(const HudLayout& l, HudRect out[HUD_RECT_COUNT], const char* names[HUD_RECT_COUNT])
{
  const HudRect rects[HUD_RECT_COUNT] = {l.health,    l.mana,      l.leftButton, l.rightButton, l.leftName,
                                         l.rightName, l.crosshair, l.message,    l.notice,     l.log,
                                         l.error};
  static const char* const NAMES[HUD_RECT_COUNT] = {"health",     "mana",      "left button", "right button",
                                                    "left name",  "right name", "crosshair",  "message",
                                                    "notice",     "log",        "error"};
  for (int i = 0; i < HUD_RECT_COUNT; i++) {
    out[i] = rects[i];
    if (names) names[i] = NAMES[i];
  }
}

MapViewLayout layout_map_view(int width, int height)
{
  const float W = float(width), H = float(height);
  const float u = std::min(W / 640.f, H / 360.f);
  const float m = MARGIN * u, gap = 8.f * u, legend_w = 92.f * u, north_h = 18.f * u;
  MapViewLayout l;
  l.unit = u;
  l.textSize = 12.f * u;
  // Above the spell buttons, which stay in sight.
  const float bottom = layout_hud(width, height).leftButton.y0 - BAR_GAP * u;
  const float room = std::max(1.f, std::min(W - 2.f * m - gap - legend_w, bottom - m - north_h));
  // Whole multiples of 256 keep every map cell the same number of pixels.
  const float side = room >= 256.f ? float(int(room / 256.f) * 256) : float(int(room));
  const float x0 = float(int((W - side - gap - legend_w) * 0.5f));
  const float y0 = float(int(m + north_h + (bottom - m - north_h - side) * 0.5f));
  l.map = {x0, y0, x0 + side, y0 + side};
  const float cx = x0 + side * 0.5f;
  l.north = {cx - 9.f * u, y0 - north_h, cx + 9.f * u, y0 - 2.f * u};
  l.legend = {l.map.x1 + gap, y0, l.map.x1 + gap + legend_w, y0 + 66.f * u};
  return l;
}

bool hud_rects_overlap(const HudRect& a, const HudRect& b)
{
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

void map_heading(const float forward[3], const float up[3], float& dx, float& dy)
{
  // Tipped by a pitch p, forward.xz is cos p times the heading and up.xz
  // minus sin p times it (cos p = up.y, sin p = forward.y): this sum is the
  // heading itself.
  const float hx = forward[0] * up[1] - up[0] * forward[1], hz = forward[2] * up[1] - up[2] * forward[1];
  const float len = std::sqrt(hx * hx + hz * hz);
  if (!(len > 1e-6f)) {
    dx = 0.f, dy = -1.f;
    return;
  }
  dx = hx / len, dy = -hz / len;
}
