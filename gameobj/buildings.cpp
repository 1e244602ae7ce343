#include "gameobj/buildings.h"

#include "gameobj/objectKinds.h"

#include "world/heightmapData.h"

#include <algorithm>
#include <cmath>

namespace
{
// Overlaps thinner than this do not count: a player stopped at a face (up
// to rounding, and after its position is wrapped) is outside the solid.
const float TOUCH = 1e-3f;
// A move is swept in steps no longer than this, well under a cell.
const float SWEEP_STEP = 0.5f;
const int MAX_SWEEP_STEPS = 64;

float tile_top(int x, int z)
{
  using namespace HeightmapData;
  const float a = hmap[cell_index(x, z)], b = hmap[cell_index(x + 1, z)];
  const float c = hmap[cell_index(x, z + 1)], d = hmap[cell_index(x + 1, z + 1)];
  return std::max(std::max(a, b), std::max(c, d));
}

bool is_house_tile(int x, int z)
{
  using namespace HeightmapData;
  return ground_type(surface[cell_index(x, z)].bits) == GT_HOUSE;
}

// The box round an object's foot, brought next to (x, z).
SolidBox box_round(vec4f foot, float half, float height, float x, float z)
{
  const float fx = x + wrapped_world_delta(foot[0], x), fz = z + wrapped_world_delta(foot[2], z);
  return {fx - half, fz - half, fx + half, fz + half, foot[1] + height};
}

bool overlaps(float a0, float a1, float b0, float b1) { return a0 < b1 - TOUCH && a1 > b0 + TOUCH; }

// Whether the player's square at (x, z) overlaps the solid's footprint.
bool on_footprint(const SolidBox& s, float x, float z, float r)
{
  return overlaps(x - r, x + r, s.x0, s.x1) && overlaps(z - r, z + r, s.z0, s.z1);
}

// Whether a player with its eye at y passes over the solid (a player held
// at its clearance does, up to rounding).
bool below(const SolidBox& s, float y) { return s.top <= y - BUILDING_CLEARANCE + TOUCH; }

// Whether a solid holds the player at (x, z) with its eye at y: one it flies
// over, or one its own square (half side body) is already in, does not.
bool holds(const SolidBox& s, float x, float z, float y, float body)
{
  return !below(s, y) && !on_footprint(s, x, z, body);
}

// How near the player at (x, z) may come to the solids that hold it: its
// standoff, or the distance it is at already when a solid is nearer (a
// castle raised beside it): from there it may slide along the solid or move
// off, never nearer. The distance to a solid is the half side of the
// largest square round (x, z) clear of it.
float allowed_gap(const DynArray<SolidBox>& solids, float x, float z, float y, float body, float standoff)
{
  float gap = standoff;
  for (const SolidBox& s : solids)
    if (holds(s, x, z, y, body))
      gap = std::min(gap, std::max(std::max(s.x0 - x, x - s.x1), std::max(s.z0 - z, z - s.z1)));
  return gap;
}

// How far the player's square of half side r may go along one axis (its
// centre at c, the other axis at o) by d before it meets a solid in its way.
float sweep_axis(const DynArray<SolidBox>& solids, bool along_x, float c, float o, float d, float r, float y,
                 float body)
{
  for (const SolidBox& s : solids) {
    if (!holds(s, along_x ? c : o, along_x ? o : c, y, body)) continue;
    const float a0 = along_x ? s.x0 : s.z0, a1 = along_x ? s.x1 : s.z1;
    const float b0 = along_x ? s.z0 : s.x0, b1 = along_x ? s.z1 : s.x1;
    if (!overlaps(o - r, o + r, b0, b1) || overlaps(c - r, c + r, a0, a1)) continue;
    if (d > 0.f && a0 >= c + r - TOUCH) d = std::min(d, std::max(0.f, a0 - (c + r)));
    if (d < 0.f && a1 <= c - r + TOUCH) d = std::max(d, std::min(0.f, a1 - (c - r)));
  }
  return d;
}
}  // namespace

void gather_solids(float x0, float z0, float x1, float z1, DynArray<SolidBox>& out)
{
  out.clear();
  if (!(x1 - x0 < 256.f && z1 - z0 < 256.f)) return;  // no place covers more than the world
  const int cx0 = int(std::floor(x0)), cx1 = int(std::floor(x1));
  const int cz0 = int(std::floor(z0)), cz1 = int(std::floor(z1));
  for (int j = cz0; j <= cz1; j++)
    for (int i = cx0; i <= cx1; i++)
      if (is_house_tile(i, j)) out.push_back({float(i), float(j), float(i + 1), float(j + 1), tile_top(i, j)});

  const float mx = (x0 + x1) * 0.5f, mz = (z0 + z1) * 0.5f;
  auto add = [&](const SolidBox& s) {
    if (s.x0 < x1 && s.x1 > x0 && s.z0 < z1 && s.z1 > z0) out.push_back(s);
  };
  for (CastleObject* c : CastleObject_list)
    if (!(c->flags & 1)) add(box_round(c->pos, CASTLE_KEEP_HALF, CASTLE_KEEP_HEIGHT, mx, mz));
  for (GuardTower* g : GuardTower_list)
    if (!(g->flags & 1)) add(box_round(g->pos, GUARD_TOWER_HALF, GUARD_TOWER_HEIGHT, mx, mz));
}

vec4f move_among_buildings(vec4f pos, vec4f move, float radius, bool* blocked)
{
  if (blocked) *blocked = false;
  if (!std::isfinite(move[0]) || !std::isfinite(move[1]) || !std::isfinite(move[2])) return pos;
  const float len = std::sqrt(move[0] * move[0] + move[2] * move[2]);
  const int steps = std::min(MAX_SWEEP_STEPS, std::max(1, int(std::ceil(len / SWEEP_STEP))));
  const vec4f step = move / v_splat(float(steps));
  const float standoff = std::max(radius, PLAYER_WALL_DISTANCE);
  static DynArray<SolidBox> solids;
  for (int k = 0; k < steps; k++) {
    const float reach = standoff + std::fabs(step[0]) + std::fabs(step[2]) + 1.f;
    gather_solids(pos[0] - reach, pos[2] - reach, pos[0] + reach, pos[2] + reach, solids);

    // Down onto a solid (or beside it, within the standoff): it holds the
    // player at its clearance.
    float y = pos[1] + step[1];
    if (step[1] < 0.f)
      for (const SolidBox& s : solids)
        if (on_footprint(s, pos[0], pos[2], standoff) && below(s, pos[1]))
          y = std::max(y, s.top + BUILDING_CLEARANCE);
    pos[1] = y;

    const float r = allowed_gap(solids, pos[0], pos[2], y, radius, standoff);
    const float dx = sweep_axis(solids, true, pos[0], pos[2], step[0], r, y, radius);
    pos[0] += dx;
    const float dz = sweep_axis(solids, false, pos[2], pos[0], step[2], r, y, radius);
    pos[2] += dz;
    if (blocked && (dx != step[0] || dz != step[2])) *blocked = true;
  }
  pos[0] = wrap_into_world(pos[0]);
  pos[2] = wrap_into_world(pos[2]);
  return pos;
}

bool in_building(vec4f pos, float radius)
{
  const float standoff = std::max(radius, PLAYER_WALL_DISTANCE);
  static DynArray<SolidBox> solids;
  gather_solids(pos[0] - standoff, pos[2] - standoff, pos[0] + standoff, pos[2] + standoff, solids);
  for (const SolidBox& s : solids)
    if (on_footprint(s, pos[0], pos[2], standoff) && !below(s, pos[1])) return true;
  return false;
}

float distance_to_building(float x, float z, float range)
{
  static DynArray<SolidBox> solids;
  gather_solids(x - range, z - range, x + range, z + range, solids);
  float best = range;
  for (const SolidBox& s : solids) {
    const float dx = std::max(0.f, std::max(s.x0 - x, x - s.x1));
    const float dz = std::max(0.f, std::max(s.z0 - z, z - s.z1));
    best = std::min(best, std::sqrt(dx * dx + dz * dz));
  }
  return best;
}

// ---- rays ----

namespace
{
// Land samples along a ray are this far apart (in t): under a cell's width,
// so no rise of the land between two samples is stepped over.
const float RAY_LAND_STEP = 0.25f;
// Solids are gathered for pieces of the ray this long.
const float RAY_PIECE = 16.f;
// A solid's hit is moved this far into it along the ray.
const float RAY_INTO_SOLID = 0.02f;

// How far above the land and fluid the ray's point at t lies.
float clearance(vec4f from, vec4f dir, float t)
{
  const vec4f p = from + dir * v_splat(t);
  return p[1] - surface_height(p[0], p[2]);
}

// Where the ray first meets the land within [0, dist]: t, or -1.
float land_hit(vec4f from, vec4f dir, float dist)
{
  if (clearance(from, dir, 0.f) <= 0.f) return 0.f;
  const int steps = std::max(1, int(std::ceil(dist / RAY_LAND_STEP)));
  float above = 0.f;
  for (int i = 1; i <= steps; i++) {
    const float t = std::min(dist, float(i) * RAY_LAND_STEP);
    if (clearance(from, dir, t) > 0.f) {
      above = t;
      continue;
    }
    // Between a sample over the land and one under it: halved down to a
    // small fraction of a sample's length.
    float below = t;
    for (int k = 0; k < 12; k++) {
      const float mid = (above + below) * 0.5f;
      (clearance(from, dir, mid) > 0.f ? above : below) = mid;
    }
    return below;
  }
  return -1.f;
}

// The range of t over which from + t * d lies within [lo, hi] on one axis;
// false when it never does.
bool slab(float o, float d, float lo, float hi, float* t0, float* t1)
{
  if (std::fabs(d) < 1e-9f) return o >= lo && o <= hi;
  float a = (lo - o) / d, b = (hi - o) / d;
  if (a > b) std::swap(a, b);
  *t0 = std::max(*t0, a);
  *t1 = std::min(*t1, b);
  return *t0 <= *t1;
}

// Where the ray enters the solid within [0, limit]: t, or -1 (missed, or it
// starts inside).
float solid_hit(const SolidBox& s, vec4f from, vec4f dir, float limit)
{
  float t0 = -INFINITY, t1 = INFINITY;
  if (!slab(from[0], dir[0], s.x0, s.x1, &t0, &t1) || !slab(from[2], dir[2], s.z0, s.z1, &t0, &t1)) return -1.f;
  // A solid reaches down through the land: only its top bounds it.
  if (!slab(from[1], dir[1], -INFINITY, s.top, &t0, &t1)) return -1.f;
  if (t0 < 0.f || t0 > limit) return -1.f;
  return t0;
}
}  // namespace

RayHit trace_world_ray(vec4f from, vec4f dir, float& dist)
{
  for (int i = 0; i < 3; i++)
    if (!std::isfinite(from[i]) || !std::isfinite(dir[i])) return RAY_MISSED;
  if (!(dist >= 0.f) || !(dist <= 4096.f)) return RAY_MISSED;
  from[0] = wrap_into_world(from[0]);
  from[2] = wrap_into_world(from[2]);

  const float land = land_hit(from, dir, dist);
  float reach = land >= 0.f ? land : dist;
  float solid = -1.f;
  static DynArray<SolidBox> solids;
  for (float a = 0.f; a < reach; a += RAY_PIECE) {
    const float b = std::min(reach, a + RAY_PIECE);
    const vec4f p = from + dir * v_splat(a), q = from + dir * v_splat(b);
    gather_solids(std::min(p[0], q[0]), std::min(p[2], q[2]), std::max(p[0], q[0]), std::max(p[2], q[2]), solids);
    for (const SolidBox& s : solids) {
      const float t = solid_hit(s, from, dir, reach);
      if (t >= 0.f && (solid < 0.f || t < solid)) solid = t;
    }
    if (solid >= 0.f && solid <= b) break;  // what the pieces further on hold lies farther
  }
  if (solid >= 0.f && (land < 0.f || solid <= land)) {
    dist = std::min(solid + RAY_INTO_SOLID, land >= 0.f ? land : INFINITY);
    return RAY_HIT_BUILDING;
  }
  if (land >= 0.f) {
    dist = land;
    return RAY_HIT_LAND;
  }
  return RAY_MISSED;
}
