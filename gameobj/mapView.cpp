// The world map view: the map image centred on the player, with its marks
// and legend.
#include "gameobj/mapView.h"

#include <cmath>

#include "engine/d3d_render.h"
#include "engine/debug.h"
#include "engine/font.h"
#include "engine/gui/guiDraw.h"
#include "engine/vec4f.h"
#include "gameobj/guiWidgets.h"
#include "gameobj/hudLayout.h"
#include "gameobj/mapViewPlace.h"
#include "gameobj/objects.h"
#include "gameshell/controls.h"
#include "gameshell/gameobjExports.h"
#include "worldrender/hmRender.h"
#include "worldrender/scenePasses.h"

namespace
{
const D3dColor EDGE = 0xD0000000u;
const D3dColor PLAYER = 0xFFFFFFFFu;
const D3dColor CASTLE = 0xFFFFC040u;
const D3dColor PORTAL = 0xFFF060FFu;
const D3dColor TEXT = 0xFFE8E8E8u;

void box(float cx, float cy, float half, float radius, D3dColor color)
{
  render_rounded_box(gui_batch, make4f(cx - half, cy - half, cx + half, cy + half), v_splat(radius), color, 0.5f, 0.f,
                     0.f, 0.f, D3dColor(0u), -1.f);
}

// A castle: a gold square on a dark edge.
void castle_mark(float x, float y, float u)
{
  box(x, y, 5.5f * u, 1.f * u, EDGE);
  box(x, y, 3.5f * u, 0.5f * u, CASTLE);
}

// A portal: a violet ring on a dark edge.
void portal_mark(float x, float y, float u)
{
  box(x, y, 6.f * u, 6.f * u, EDGE);
  box(x, y, 4.5f * u, 4.5f * u, PORTAL);
  box(x, y, 2.f * u, 2.f * u, EDGE);
}

// An arrow at (x, y) pointing along (dx, dy) (screen, y down, unit length).
void arrow(float x, float y, float dx, float dy, float u, float len)
{
  const float tipx = x + dx * len * 0.6f, tipy = y + dy * len * 0.6f;
  const float tailx = x - dx * len * 0.4f, taily = y - dy * len * 0.4f;
  const float bx = tipx - dx * len * 0.45f, by = tipy - dy * len * 0.45f;
  const float wx = -dy * len * 0.35f, wy = dx * len * 0.35f;
  const vec4f lines[3] = {make4f(tailx, taily, tipx, tipy), make4f(bx + wx, by + wy, tipx, tipy),
                          make4f(bx - wx, by - wy, tipx, tipy)};
  for (const vec4f& l : lines) render_ui_line(gui_batch, l, 5.f * u, EDGE);
  for (const vec4f& l : lines) render_ui_line(gui_batch, l, 2.2f * u, PLAYER);
}

// The map centred on the player: the cells at its left and bottom edges.
struct MapPlace
{
  const HudRect& map;
  int firstX, firstZ;
  float x(float wx) const { return map_axis(wx, firstX, map.x0, map.x1); }
  float y(float wz) const { return map_axis(wz, firstZ, map.y1, map.y0); }
};

void draw_legend(const MapViewLayout& l)
{
  const float u = l.unit;
  const HudRect& r = l.legend;
  render_rounded_box(gui_batch, make4f(r.x0, r.y0, r.x1, r.y1), v_splat(4.f * u), D3dColor(0xC0000000u), 0.5f, 0.f,
                     0.f, 0.f, D3dColor(0u), -1.f);
  const float row = 18.f * u, sx = r.x0 + 12.f * u, tx = r.x0 + 24.f * u;
  float y = r.y0 + 6.f * u + row * 0.5f;
  arrow(sx, y, 0.f, -1.f, u, 13.f * u);
  gui_text->draw(gui_batch, make4f(tx, y - row * 0.5f, r.x1 - 4.f * u, y + row * 0.5f), -1, TEXT, l.textSize, "You");
  y += row;
  castle_mark(sx, y, u);
  gui_text->draw(gui_batch, make4f(tx, y - row * 0.5f, r.x1 - 4.f * u, y + row * 0.5f), -1, TEXT, l.textSize, "Castle");
  y += row;
  portal_mark(sx, y, u);
  gui_text->draw(gui_batch, make4f(tx, y - row * 0.5f, r.x1 - 4.f * u, y + row * 0.5f), -1, TEXT, l.textSize, "Portal");
}
}  // namespace

void draw_world_map_view()
{
  static bool shown = false;
  if (!force_dev_map && !button_state(BUTTON_MAP)) {
    if (shown) debug("world map hidden");
    shown = false;
    return;
  }
  const MapViewLayout l = layout_map_view(d3d_wd, d3d_ht);
  const float u = l.unit;
  const HudRect& m = l.map;
  // Centred on where the view stands (the player's place in play).
  const vec4f me = cur_view_itm.row[3];
  const MapPlace at{m, map_first_cell(me[0]), map_first_cell(me[2])};
  // "world map shown at WxH, centred on (x z): you at (x y) in (x0 y0 x1 y1)"
  if (!shown)
    debug("world map shown at %dx%d, centred on (%.2f %.2f): you at (%.1f %.1f) in (%.0f %.0f %.0f %.0f)", d3d_wd,
          d3d_ht, me[0], me[2], at.x(me[0]), at.y(me[2]), m.x0, m.y0, m.x1, m.y1);
  shown = true;

  // A dark frame, then the image, one screen pixel per map pixel or a whole
  // number of pixels per cell, sampled without blur.
  begin_gui_pass();
  render_rounded_box(gui_batch, make4f(m.x0 - 4.f * u, m.y0 - 4.f * u, m.x1 + 4.f * u, m.y1 + 4.f * u),
                     v_splat(4.f * u), D3dColor(0xE0000000u), 0.5f, 0.f, 0.f, 0.f, D3dColor(0u), -1.f);
  end_gui_pass();
  if (HeightmapRenderer::mapTex) {
    // Image rows go up the screen with z: north up. The image starts at
    // cell 0, the map at the player's far side: the strips either side of
    // the world's edge.
    MapSpan xs[2], zs[2];
    const int nx = map_spans(at.firstX, m.x0, m.x1, xs);
    const int nz = map_spans(at.firstZ, float(d3d_ht) - m.y1, float(d3d_ht) - m.y0, zs);
    start_draw_image(HeightmapRenderer::mapTex, 512, 512);
    for (int j = 0; j < nz; j++)
      for (int i = 0; i < nx; i++)
        draw_image_quad(int(std::lround(xs[i].screen0)), int(std::lround(zs[j].screen0)), int(std::lround(xs[i].screen1)),
                        int(std::lround(zs[j].screen1)), D3dColor(0xFFFFFFFFu), xs[i].texel0, zs[j].texel0,
                        xs[i].texel1, zs[j].texel1);
    end_draw_image();
  }

  begin_gui_pass();
  for (WorldPortal* p : WorldPortal_list)
    if (std::isfinite(p->pos[0]) && std::isfinite(p->pos[2])) portal_mark(at.x(p->pos[0]), at.y(p->pos[2]), u);
  for (CastleObject* c : CastleObject_list)
    if (std::isfinite(c->pos[0]) && std::isfinite(c->pos[2])) castle_mark(at.x(c->pos[0]), at.y(c->pos[2]), u);
  if (std::isfinite(me[0]) && std::isfinite(me[2])) {
    const vec4f f = cur_view_itm.row[2], up = cur_view_itm.row[1];
    const float fwd[3] = {f[0], f[1], f[2]}, top[3] = {up[0], up[1], up[2]};
    float dx = 0.f, dy = -1.f;
    map_heading(fwd, top, dx, dy);
    arrow(at.x(me[0]), at.y(me[2]), dx, dy, u, 22.f * u);
  }

  // North: an arrow and "N" over the top edge.
  const HudRect& n = l.north;
  render_rounded_box(gui_batch, make4f(n.x0, n.y0, n.x1, n.y1), v_splat(4.f * u), D3dColor(0xC0000000u), 0.5f, 0.f,
                     0.f, 0.f, D3dColor(0u), -1.f);
  gui_text->draw(gui_batch, make4f(n.x0, n.y0, n.x1, n.y1), 0, TEXT, l.textSize, "N");
  draw_legend(l);
  end_gui_pass();
  end_gui_render();
}
