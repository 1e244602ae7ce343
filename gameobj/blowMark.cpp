#include "gameobj/blowMark.h"

#include "gameshell/gameobjExports.h"
#include "worldrender/scenePasses.h"

#include "engine/d3d_render.h"
#include "engine/gui/guiDraw.h"

#include <cmath>

namespace
{
struct Mark
{
  unsigned striker;
  vec4f from;
  float age;  // seconds; at BLOW_MARK_TIME it is gone
};
Mark marks[MOST_BLOW_MARKS];
int mark_count = 0;

float dot3(vec4f a, vec4f b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Pre-multiplied, as the GUI draws.
D3dColor mark_color(float alpha)
{
  const float a = alpha < 0.f ? 0.f : (alpha > 1.f ? 1.f : alpha);
  const uint32_t A = uint32_t(std::lrint(a * 235.f)), R = uint32_t(std::lrint(a * 255.f)), G = uint32_t(std::lrint(a * 60.f)),
                 B = uint32_t(std::lrint(a * 40.f));
  return D3dColor((A << 24) | (R << 16) | (G << 8) | B);
}

// An arrow head with its tip at (x, y) pointing along (ux, uy), `size`
// pixels long, on a dark edge that shows it on the land as on the sky.
void chevron(float x, float y, float ux, float uy, float size, float width, D3dColor color, D3dColor edge)
{
  const float bx = x - ux * size, by = y - uy * size;  // the middle of its back
  const float px = -uy * size * 0.8f, py = ux * size * 0.8f;
  for (int pass = 0; pass < 2; ++pass) {
    const float w = pass ? width : width * 2.f;
    render_ui_line(gui_batch, make4f(bx + px, by + py, x, y), w, pass ? color : edge);
    render_ui_line(gui_batch, make4f(bx - px, by - py, x, y), w, pass ? color : edge);
  }
}

D3dColor edge_color(float alpha)
{
  const float a = alpha < 0.f ? 0.f : (alpha > 1.f ? 1.f : alpha);
  return D3dColor(uint32_t(std::lrint(a * 150.f)) << 24);
}
}  // namespace

float blow_mark_bearing(vec4f right, vec4f up, vec4f forward, vec4f to)
{
  const float x = dot3(to, right), z = dot3(to, forward);
  const float len = std::sqrt(dot3(to, to));
  if (!(len > 0.f) || !std::isfinite(len)) return 0.f;
  // Straight above or below (within a hundredth of a radian of the up axis).
  if (std::sqrt(x * x + z * z) < len * 0.01f) return dot3(to, up) >= 0.f ? 0.f : 3.14159265f;
  return std::atan2(x, z);
}

void blow_mark_place(float bearing, float width, float height, float rx, float ry, float* x, float* y)
{
  *x = width * 0.5f + std::sin(bearing) * rx;
  *y = height * 0.5f - std::cos(bearing) * ry;
}

void add_blow_mark(unsigned striker, vec4f from)
{
  int i = 0;
  while (i < mark_count && marks[i].striker != striker) ++i;
  if (i == mark_count) {
    if (mark_count == MOST_BLOW_MARKS) {
      // The oldest gives way.
      i = 0;
      for (int k = 1; k < mark_count; ++k)
        if (marks[k].age > marks[i].age) i = k;
    } else {
      ++mark_count;
    }
  }
  marks[i] = {striker, from, 0.f};
}

void update_blow_marks(float dt)
{
  for (int i = 0; i < mark_count;) {
    marks[i].age += dt;
    if (marks[i].age >= BLOW_MARK_TIME)
      marks[i] = marks[--mark_count];
    else
      ++i;
  }
}

void clear_blow_marks() { mark_count = 0; }

int blow_marks_shown() { return mark_count; }

void draw_blow_marks(float unit, float bottom)
{
  if (d3d_wd <= 0 || d3d_ht <= 0) return;
  const float W = float(d3d_wd), H = float(d3d_ht);
  const vec4f eye = cur_view_itm.row[3];
  const float size = 16.f * unit, width = std::fmax(2.f, 3.5f * unit);
  // Within the view's edges, and above the buttons at its foot.
  const float margin = 24.f * unit;
  const float rx = std::fmax(0.f, W * 0.5f - margin);
  const float ry = std::fmax(0.f, std::fmin(H * 0.5f - margin, bottom - H * 0.5f - size));
  for (int i = 0; i < mark_count; ++i) {
    const Mark& m = marks[i];
    const vec4f to = nearest_world_image(m.from, eye) - eye;
    const float bearing = blow_mark_bearing(cur_view_itm.row[0], cur_view_itm.row[1], cur_view_itm.row[2], to);
    float x = 0.f, y = 0.f;
    blow_mark_place(bearing, W, H, rx, ry, &x, &y);
    // Out toward the striker, on the screen (y down).
    const float ux = std::sin(bearing), uy = -std::cos(bearing);
    // Bright for its first second, then fading out.
    const float k = m.age < 1.f ? 1.f : 1.f - (m.age - 1.f) / (BLOW_MARK_TIME - 1.f);
    chevron(x, y, ux, uy, size, width, mark_color(k), edge_color(k));
    chevron(x - ux * size * 0.9f, y - uy * size * 0.9f, ux, uy, size, width, mark_color(k * 0.6f), edge_color(k * 0.6f));
  }
}
