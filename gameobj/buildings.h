// Buildings as solids for the player's flight: every house tile of the world
// grid (houses, village towers and the castle's walls, towers and keep
// cells), and the meshes that stand on top of them, a castle's keep and a
// guard tower. Each solid is an upright box in x and z, reaching from below
// the ground up to its top: a house tile's box is its cell, its top the
// highest of the cell's four corner heights (the tile is drawn on them); a
// keep or a tower is a box round its foot.
//
// The player is a square of side 2 r round its position, whose body reaches
// BUILDING_CLEARANCE below its eye: a solid whose top lies higher than that
// stops it, and one lower is flown over. Its eye (the camera) keeps
// PLAYER_WALL_DISTANCE from a building's side (r when that is larger): it
// flies as a square of that half side, so a wall it stops at shows as a
// wall, not as one colour over the view. The flight is swept one axis at a
// time (height, x, z), so a player flying at a wall at an angle stops at
// the wall and slides along it. A solid the player's square already
// overlaps (a castle raised under it) never holds it: it can fly out, and
// always up; one nearer than the standoff (raised beside it) holds it where
// it is: it may slide along or move off, never nearer.
// The same solids, with the land and the fluid on it, are what a ray meets:
// the view's aim and a missile's flight share trace_world_ray, so a spell
// lands where the crosshair rests, on a wall, a roof, a keep or the land.
// Everything wraps with the 256 x 256 world. Main thread only.
#pragma once

#include "engine/dynArray.h"
#include "engine/vec4f.h"

// The player passes over a building with its eye this far above the top (it
// clears the merlons on the walls, 0.7 high).
const float BUILDING_CLEARANCE = 0.8f;
// The player's footprint: half the side of its square.
const float PLAYER_RADIUS = 0.6f;
// How near the player's eye comes to a building's side: the view then
// spans about three units of the wall up and down (74 degrees).
const float PLAYER_WALL_DISTANCE = 2.f;

// The keep on a castle and a guard tower: half the side of the box round
// its foot, and its height over the foot.
const float CASTLE_KEEP_HALF = 2.f;
const float CASTLE_KEEP_HEIGHT = 6.8f;
const float GUARD_TOWER_HALF = 1.7f;
const float GUARD_TOWER_HEIGHT = 10.f;

// A solid in coordinates near the place it was gathered for (not wrapped).
struct SolidBox
{
  float x0, z0, x1, z1;  // footprint
  float top;             // height of its top
};

// Every solid whose footprint meets the rectangle (x0, z0)-(x1, z1) (any
// floats; the world wraps), into out (emptied first), in the rectangle's
// coordinates.
void gather_solids(float x0, float z0, float x1, float z1, DynArray<SolidBox>& out);

// The player at pos moved by move among the buildings: the position it
// reaches (x and z wrapped into the world). *blocked (when given) tells
// whether a building cut the move short.
vec4f move_among_buildings(vec4f pos, vec4f move, float radius, bool* blocked = nullptr);

// Whether a building stands in the way of the player at pos: a solid that
// rises higher than its clearance, nearer than its standoff (the larger of
// radius and PLAYER_WALL_DISTANCE).
bool in_building(vec4f pos, float radius);

// What a ray met.
enum RayHit
{
  RAY_MISSED,
  RAY_HIT_LAND,      // the land, or the fluid on it
  RAY_HIT_BUILDING,  // a solid: a house tile, a keep or a guard tower
};

// Follows from + t * dir (dir a unit vector) for t from 0 to dist, and
// returns the first thing it meets, setting dist to where. A solid's hit
// lies just inside its face, so the cell under the point is the building's;
// a solid the ray starts inside does not stop it (it is on its way out).
// A ray that starts under the land meets it at once. Non-finite input misses.
RayHit trace_world_ray(vec4f from, vec4f dir, float& dist);

// The distance across the ground from (x, z) to the nearest building (a
// house tile, keep or guard tower) within range; range when there is none.
float distance_to_building(float x, float z, float range);
