/*
 * Turns creature bodies into the instance records the morph and spline renderers read, or into
 * shadow spheres for the shadow pass. A BodyPath keeps points the head has passed; curve walks it
 * to four points and fits a cubic Bezier through them, which queue_spline sends as it is and
 * spline_shadow_balls follows with the frame the shader builds. Rigid heads and tails use simple
 * records, the tail turned along the body curve's back end.
 */
#include "gameobj/instBodies.h"

#include <cmath>
#include <cstring>

#include "worldrender/instRecords.h"
#include "worldrender/renderInstances.h"
#include "worldrender/scenePasses.h"
#include "worldrender/shadows.h"

namespace
{
// Must stay 32 bytes to match the record the shader reads, as the static_assert below checks.
struct MorphRecord
{
  uint32_t row[3];
  float pos[3];
  uint32_t tint;
  uint32_t morph;  // r: the weight
};
static_assert(sizeof(MorphRecord) == 32, "morph instance record");

struct SplineRecord
{
  float p[4][3];
  uint32_t up[2];    // up direction * 0.5 + 0.5, scale / 8 in alpha
  uint32_t tint[2];  // back end, front end
};
static_assert(sizeof(SplineRecord) == 64, "spline instance record");

// The proportions of the bodies as tools/make_meshes.cpp models them, at
// size 1, in distances along the path behind the head.
const float WYVERN_BODY_FROM = 0.3f, WYVERN_BODY_LENGTH = 4.f;
const float CRAWLER_STEP = 0.6f, CRAWLER_SEGMENT = 0.7f;
SplineInstRender* const CRAWLER_SEGMENTS[4] = {&ctrplr_body01_inst, &ctrplr_body02_inst, &ctrplr_body03_inst,
                                               &ctrplr_body04_inst};

float clamp01(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }

// The opposite of forward (sin h, 0, cos h), the direction part_at_curve_end reads back with
// atan2(x, z).
vec4f back_of(float heading) { return make4f(-std::sin(heading), 0.f, -std::cos(heading), 0.f); }

// The side and up of the curve's frame at t, as the shader builds them.
void curve_frame(const BodyCurve& c, float t, vec4f& side, vec4f& up)
{
  const vec4f fwd = curve_direction(c, t);
  up = make4f(0.f, 1.f, 0.f, 0.f);
  side = v_cross3(up, fwd);
  // Side vanishes only for a nearly vertical direction; then |fwd.y| exceeds 0.9 and world z
  // stands in for up.
  if (v_extract_x(v_length3_sq(side)) < 1e-8f)
    side = v_cross3(std::fabs(fwd[1]) < 0.9f ? make4f(0.f, 1.f, 0.f, 0.f) : make4f(0.f, 0.f, 1.f, 0.f), fwd);
  side = side * v_splat(1.f / v_extract_x(v_length3(side)));
  up = v_cross3(fwd, side);
}

// A simple record of a rigid part at the curve's end t, turned to face
// along it.
Matrix44 part_at_curve_end(const BodyCurve& c, float t, float size)
{
  const vec4f d = curve_direction(c, t);
  Matrix44 tm = object_matrix(curve_point(c, t), std::atan2(d[0], d[2]), size);
  // The translation is the curve point itself with w 1, so the tail joins the body at the curve's
  // world image.
  tm.row[3] = curve_point(c, t);  // already the image the curve was built at
  tm.row[3][3] = 1.f;
  return tm;
}

void simple_part(BodyPass pass, SimpleInstRender& inst, const Matrix44& tm, float size, D3dColor tint)
{
  if (pass == BODY_DRAW)
    queue_simple(inst, tm, tint);
  else if (inst.mesh)
    inst.renderShadowBalls(tm, size);
}

void spline_part(BodyPass pass, SplineInstRender& inst, const BodyCurve& c, float size, D3dColor tint)
{
  if (pass == BODY_DRAW)
    queue_spline(inst, c, size, tint, tint);
  else if (inst.mesh)
    spline_shadow_balls(inst, c, size);
}
}  // namespace

// t 0 gives p[0], t 1 gives p[3], and t 0.5 gives (p0 + 3p1 + 3p2 + p3) / 8.
vec4f curve_point(const BodyCurve& c, float t)
{
  const float u = 1.f - t;
  return c.p[0] * v_splat(u * u * u) + c.p[1] * v_splat(3.f * u * u * t) + c.p[2] * v_splat(3.f * u * t * t) +
         c.p[3] * v_splat(t * t * t);
}

vec4f curve_direction(const BodyCurve& c, float t)
{
  const float u = 1.f - t;
  vec4f d = (c.p[1] - c.p[0]) * v_splat(3.f * u * u) + (c.p[2] - c.p[1]) * v_splat(6.f * u * t) +
            (c.p[3] - c.p[2]) * v_splat(3.f * t * t);
  d[3] = 0.f;
  float len = v_extract_x(v_length3(d));
  // The derivative is zero where an end point coincides with its neighbour; the chord p3 - p0 then
  // gives the way, and +z when that is zero too.
  if (len <= 1e-6f) {
    d = c.p[3] - c.p[0];
    d[3] = 0.f;
    len = v_extract_x(v_length3(d));
    if (len <= 1e-6f) return make4f(0.f, 0.f, 1.f, 0.f);
  }
  return d * v_splat(1.f / len);
}

void queue_morph(MorphInstRender& inst, const Matrix44& tm, D3dColor tint, float weight)
{
  if (!inst.mesh) return;
  MorphRecord r;
  // The rows as the simple records carry them (worldrender/instRecords.h).
  for (int i = 0; i < 3; ++i) {
    // Each row goes as its direction mapped from -1..1 to 0..1 with its length / 8 in alpha: a row
    // (2, 0, 0) becomes (1, 0.5, 0.5, 0.25), a zero row plain 0.5.
    const float len = v_extract_x(v_length3(tm.row[i]));
    vec4f c = len > 1e-6f ? tm.row[i] * v_splat(0.5f / len) + v_splat(0.5f) : v_splat(0.5f);
    c[3] = len / 8.f;
    r.row[i] = vec4f_to_color(c).u;
  }
  for (int k = 0; k < 3; ++k) r.pos[k] = tm.row[3][k];
  r.tint = tint.u;
  // The weight is rounded to 0..255 and set at bit 16: 0.5 gives 128 << 16.
  r.morph = uint32_t(std::lrint(clamp01(weight) * 255.f)) << 16;
  memcpy(inst.addRecord(), &r, sizeof(r));
}

void queue_spline(SplineInstRender& inst, const BodyCurve& c, float scale, D3dColor tint_back, D3dColor tint_front)
{
  if (!inst.mesh) return;
  SplineRecord r;
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) r.p[i][k] = c.p[i][k];
  // Up is always world y, encoded as (0.5, 1, 0.5); scale / 8 in alpha is why scale stops at 8.
  const uint32_t up = vec4f_to_color(make4f(0.5f, 1.f, 0.5f, scale / 8.f)).u;
  r.up[0] = r.up[1] = up;
  r.tint[0] = tint_back.u;
  r.tint[1] = tint_front.u;
  memcpy(inst.addRecord(), &r, sizeof(r));
}

void spline_shadow_balls(SplineInstRender& inst, const BodyCurve& c, float scale)
{
  if (!inst.mesh) return;
  for (const MeshSphere& s : inst.mesh->spheres) {
    vec4f side, up;
    // A sphere's z places it along the curve (clamped to 0..1) and its x and y offset it along
    // side and up; offsets and radius w grow with scale.
    const float t = clamp01(s.z);
    curve_frame(c, t, side, up);
    vec4f p = curve_point(c, t) + (side * v_splat(s.x) + up * v_splat(s.y)) * v_splat(scale);
    p[3] = 1.f;
    render_shadow_ball(p, s.w * scale);
  }
}

void BodyPath::follow(vec4f pos, float heading, float spacing)
{
  // Measured to the newest point's image nearest pos, so crossing the world's wrap does not count
  // as a jump.
  const vec4f last = count ? nearest_world_image(points[0], pos) - pos : v_zero();
  const float moved = v_extract_x(v_length3(last));
  // Empty, or moved over four spacings: reseed straight back, so at spacing 0.5 the points stand
  // 0.5, 1.0 ... 5.0 behind pos.
  if (count == 0 || moved > spacing * 4.f) {
    const vec4f back = back_of(heading);
    for (int i = 0; i < MAX_POINTS; ++i) points[i] = pos + back * v_splat(spacing * float(i + 1));
    count = MAX_POINTS;
    return;
  }
  // Under one spacing nothing is kept, so the newest point trails the head by less than a spacing;
  // otherwise the oldest point drops off the end.
  if (moved < spacing) return;
  memmove(points + 1, points, sizeof(points[0]) * (MAX_POINTS - 1));
  points[0] = pos;
}

vec4f BodyPath::behind(vec4f head, float heading, float dist) const
{
  vec4f at = head, dir = back_of(heading);
  for (int i = 0; i < count; ++i) {
    const vec4f next = nearest_world_image(points[i], at);
    vec4f d = next - at;
    d[3] = 0.f;
    const float len = v_extract_x(v_length3(d));
    if (len <= 1e-6f) continue;
    dir = d * v_splat(1.f / len);
    // With points 0.5 and 1.0 straight back and dist 0.7, the first leg takes 0.5 and the second
    // returns 0.2 into it.
    if (dist <= len) return at + dir * v_splat(dist);
    dist -= len;
    at = next;
  }
  return at + dir * v_splat(dist);
}

BodyCurve BodyPath::curve(vec4f head, float heading, float from, float to) const
{
  // The cubic through four points of the path a third apart, back to front.
  const float third = (to - from) / 3.f;
  const vec4f q0 = behind(head, heading, to), q1 = behind(head, heading, to - third);
  const vec4f q2 = behind(head, heading, from + third), q3 = behind(head, heading, from);
  BodyCurve c;
  c.p[0] = q0;
  // These weights make the cubic pass through q0, q1, q2 and q3 at t 0, 1/3, 2/3 and 1.
  c.p[1] = (q0 * v_splat(-5.f) + q1 * v_splat(18.f) - q2 * v_splat(9.f) + q3 * v_splat(2.f)) * v_splat(1.f / 6.f);
  c.p[2] = (q0 * v_splat(2.f) - q1 * v_splat(9.f) + q2 * v_splat(18.f) - q3 * v_splat(5.f)) * v_splat(1.f / 6.f);
  c.p[3] = q3;
  for (vec4f& p : c.p) p[3] = 1.f;
  return c;
}

// Ten points half a size apart cover about five sizes, past the wyvern body's 4.3 and the
// crawler's 2.5.
float body_path_spacing(float size) { return 0.5f * size; }

float bird_wing_beat(float phase) { return 0.5f + 0.5f * std::sin(phase); }

void draw_bird(BodyPass pass, const Matrix44& tm, D3dColor tint, float beat)
{
  // The shadow spheres scale with the length of tm's up row.
  if (pass == BODY_DRAW)
    queue_morph(bird_body_inst, tm, tint, beat);
  else if (bird_body_inst.mesh)
    bird_body_inst.renderShadowBalls(tm, v_extract_x(v_length3(tm.row[1])));
}

void draw_wyvern(BodyPass pass, vec4f pos, float heading, float size, const BodyPath& path, D3dColor tint)
{
  const Matrix44 tm = object_matrix(pos, heading, size);
  simple_part(pass, wyvern_head_inst, tm, size, tint);
  // The body runs 0.3 to 4.3 sizes behind the head; the tail stands at its back end, t 0.
  const BodyCurve body =
      path.curve(tm.row[3], heading, WYVERN_BODY_FROM * size, (WYVERN_BODY_FROM + WYVERN_BODY_LENGTH) * size);
  spline_part(pass, wyvern_body_inst, body, size, tint);
  simple_part(pass, wyvern_tail_inst, part_at_curve_end(body, 0.f, size), size, tint);
}

void draw_crawler(BodyPass pass, vec4f pos, float heading, float size, const BodyPath& path, D3dColor tint)
{
  const Matrix44 tm = object_matrix(pos, heading, size);
  simple_part(pass, ctrplr_head_inst, tm, size, tint);
  BodyCurve last = {};
  for (int i = 0; i < 4; ++i) {
    const float from = CRAWLER_STEP * float(i) * size;
    last = path.curve(tm.row[3], heading, from, from + CRAWLER_SEGMENT * size);
    spline_part(pass, *CRAWLER_SEGMENTS[i], last, size, tint);
  }
  simple_part(pass, ctrplr_tail_inst, part_at_curve_end(last, 0.f, size), size, tint);
}

void draw_gatherer(BodyPass pass, vec4f pos, float pulse)
{
  pulse = clamp01(pulse);
  const Matrix44 tm = object_matrix(pos, 0.f, 1.f);
  if (pass == BODY_DRAW) {
    // Fixed size 1 and heading 0; the eye's alpha, in the colour's top byte, runs from 0 to 160
    // with the pulse.
    queue_morph(gatherer_body_inst, tm, D3dColor(0x00FFFFFFu), pulse);
    // The eye glows brighter as the vanes open.
    queue_simple(gatherer_eye_inst, tm, D3dColor(uint32_t(std::lrint(pulse * 160.f)) << 24 | 0x00FFFFFFu));
  } else {
    if (gatherer_body_inst.mesh) gatherer_body_inst.renderShadowBalls(tm, 1.f);
    if (gatherer_eye_inst.mesh) gatherer_eye_inst.renderShadowBalls(tm, 1.f);
  }
}
