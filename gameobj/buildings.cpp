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
