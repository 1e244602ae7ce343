#include "gameobj/arrival.h"

#include "gameobj/buildings.h"
#include "gameobj/objectKinds.h"

#include "gameshell/gameCamera.h"
#include "gameshell/gameModes.h"
#include "world/heightmapData.h"

#include "engine/debug.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
const int ARRIVAL_HEADINGS = 16;
const float RING_STEP = 4.f;
const int RINGS = 32;  // out to 124 units: nearly half the world
const float TWO_PI_F = 6.2831853f;
// The spots round a castle's gate a waking player may step to.
const float WAKE_RING_STEP = 2.f;
const int WAKE_RINGS = 3;

// The k-th of a sequence that starts at 0 and swings out to both sides:
// 0, 1, -1, 2, -2, ...
int swing(int k) { return (k & 1) ? (k + 1) / 2 : -(k / 2); }

float planar_distance(vec4f a, float x, float z)
{
  const float dx = wrapped_world_delta(a[0], x), dz = wrapped_world_delta(a[2], z);
  return std::sqrt(dx * dx + dz * dz);
}

WorldPortal* nearest_portal(float x, float z, float* distance)
{
  WorldPortal* best = nullptr;
  *distance = INFINITY;
  for (WorldPortal* p : WorldPortal_list) {
    const float d = planar_distance(p->pos, x, z);
    if (d < *distance) best = p, *distance = d;
  }
  return best;
}

CastleObject* nearest_castle(float x, float z)
{
  CastleObject* best = nullptr;
  float best_d = INFINITY;
  for (CastleObject* c : CastleObject_list) {
    const float d = planar_distance(c->pos, x, z);
    if (d < best_d) best = c, best_d = d;
  }
  return best;
}

// How far a player at (x, z) flies along the heading before it meets a
// portal (one in a lane as wide as the portal's reach and a margin, the
// nearer copy across the wrap); infinity when none lies ahead.
float portal_ahead_distance(float x, float z, float heading)
{
  const float fx = -std::sin(heading), fz = std::cos(heading);
  float nearest = INFINITY;
  for (WorldPortal* p : WorldPortal_list) {
    const float dx = wrapped_world_delta(p->pos[0], x), dz = wrapped_world_delta(p->pos[2], z);
    const float along = dx * fx + dz * fz, side = std::fabs(dx * fz - dz * fx);
    if (along > -ARRIVAL_PORTAL_LANE && side < ARRIVAL_PORTAL_LANE) nearest = std::min(nearest, along);
  }
  return nearest;
}

bool portal_ahead(float x, float z, float heading, float ahead)
{
  return portal_ahead_distance(x, z, heading) < ahead + PORTAL_RADIUS;
}

// Whether a tree or stone stands right in front of a player at (x, z), so
// close that it fills the first view of the world; `behind`: how far behind
// the eye one still does (a tree's crown spreads over the player's head).
template <class T>
bool blocks_view(const DynArray<T*>& list, float x, float z, float heading, float behind)
{
  const float fx = -std::sin(heading), fz = std::cos(heading);
  for (T* o : list) {
    const float dx = wrapped_world_delta(o->pos[0], x), dz = wrapped_world_delta(o->pos[2], z);
    const float along = dx * fx + dz * fz, side = std::fabs(dx * fz - dz * fx);
    if (along > -behind && along < ARRIVAL_VIEW_CLEAR && side < ARRIVAL_VIEW_LANE) return true;
  }
  return false;
}

bool view_blocked(float x, float z, float heading)
{
  return blocks_view(TreeObject_list, x, z, heading, ARRIVAL_CROWN_REACH) ||
         blocks_view(Stone1StaticObject_list, x, z, heading, 1.f);
}

template <class T>
bool any_near(const DynArray<T*>& list, float x, float z, float range)
{
  for (T* o : list)
    if (planar_distance(o->pos, x, z) < range) return true;
  return false;
}

// How far (x, z) lies outside the hunting range of the creature nearest to
// having it in range: below 0 inside it; infinite with no creature.
template <class T>
float hunt_margin_of(const DynArray<T*>& list, float x, float z)
{
  float best = INFINITY;
  for (T* o : list) best = std::min(best, planar_distance(o->pos, x, z) - T::KIND.hunt);
  return best;
}

float hunt_margin(float x, float z)
{
  return std::min(hunt_margin_of(LandMonster_list, x, z),
                  std::min(hunt_margin_of(BirdMonster_list, x, z), hunt_margin_of(WyvernMonster_list, x, z)));
}

// Whether (x, z) keeps its distances from the portals (scaled by `scale`),
// the buildings and the creatures.
bool good_place(float x, float z, float scale)
{
  float portal_d;
  nearest_portal(x, z, &portal_d);
  if (portal_d < ARRIVAL_PORTAL_CLEAR * scale) return false;
  if (any_near(LandMonster_list, x, z, ARRIVAL_CREATURE_CLEAR) || any_near(BirdMonster_list, x, z, ARRIVAL_CREATURE_CLEAR) ||
      any_near(WyvernMonster_list, x, z, ARRIVAL_CREATURE_CLEAR))
    return false;
  return distance_to_building(x, z, ARRIVAL_BUILDING_CLEAR) >= ARRIVAL_BUILDING_CLEAR;
}

// The heading that turns the player's back on the castle nearest to
// (x, z): it faces the open land, and holding forward flies out into the
// world, not into the castle's wall. On the castle itself it faces the gate
// side (+z); 0 without a castle.
float outward_heading(float x, float z)
{
  const CastleObject* c = nearest_castle(x, z);
  if (!c) return 0.f;
  const float dx = wrapped_world_delta(x, c->pos[0]), dz = wrapped_world_delta(z, c->pos[2]);
  return dx == 0.f && dz == 0.f ? 0.f : std::atan2(-dx, dz);
}

// The player's place over (x, z) and its pitch, looking along the heading:
// the view a little down, lifted toward level and then raised until its
// centre passes over the land ahead.
Arrival arrival_point(float x, float z, float heading)
{
  const float fx = -std::sin(heading), fz = std::cos(heading);
  const float ground = surface_height(x, z);
  float y = ground + ARRIVAL_HEIGHT, pitch = ARRIVAL_PITCH;
  // The height the land (and the clearance) reaches at each step ahead.
  const int STEPS = 32;
  float need[STEPS];
  for (int i = 0; i < STEPS; i++) {
    const float s = ARRIVAL_SIGHT * float(i + 1) / float(STEPS);
    need[i] = surface_height(x + fx * s, z + fz * s) + ARRIVAL_SIGHT_CLEAR;
  }
  for (int i = 0; i < STEPS; i++) {
    const float s = ARRIVAL_SIGHT * float(i + 1) / float(STEPS);
    pitch = std::max(pitch, std::atan2(need[i] - y, s));
  }
  if (pitch > 0.f) {
    pitch = 0.f;
    for (float h : need) y = std::max(y, h);
    y = std::min(y, ground + ARRIVAL_HEIGHT + ARRIVAL_MAX_LIFT);
  }
  return {make4f(x, y, z, 1.f), heading, pitch};
}

// The first good place and heading in rings round (wx, wz); false when none.
bool search(float wx, float wz, float scale, Arrival* out)
{
  // Each ring starts on the side away from the castle; from the castle
  // itself, on its gate side (+z).
  const CastleObject* c = nearest_castle(wx, wz);
  const float cx = c ? wrapped_world_delta(wx, c->pos[0]) : 0.f, cz = c ? wrapped_world_delta(wz, c->pos[2]) : 0.f;
  const float away = cx == 0.f && cz == 0.f ? 0.f : std::atan2(-cx, cz);
  for (int ring = 0; ring < RINGS; ring++) {
    const float r = RING_STEP * float(ring);
    const int n = ring == 0 ? 1 : std::max(8, int(TWO_PI_F * r / RING_STEP));
    for (int k = 0; k < n; k++) {
      // Round the ring by the heading convention: angle a lies along (-sin a, cos a).
      const float a = away + TWO_PI_F * float(swing(k)) / float(n);
      const float x = wrap_into_world(wx - r * std::sin(a)), z = wrap_into_world(wz + r * std::cos(a));
      if (!good_place(x, z, scale)) continue;
      const float outward = outward_heading(x, z);
      for (int h = 0; h < ARRIVAL_HEADINGS; h++) {
        const float heading = outward + TWO_PI_F * float(swing(h)) / float(ARRIVAL_HEADINGS);
        if (portal_ahead(x, z, heading, ARRIVAL_PORTAL_AHEAD * scale)) continue;
        // A trunk in front: another place, so the player still faces out.
        if (scale > 0.f && view_blocked(x, z, heading)) break;
        *out = arrival_point(x, z, std::remainder(heading, TWO_PI_F));
        return true;
      }
    }
  }
  return false;
}
}  // namespace

Arrival find_arrival(vec4f wanted)
{
  const float wx = std::isfinite(wanted[0]) ? wrap_into_world(wanted[0]) : 0.f;
  const float wz = std::isfinite(wanted[2]) ? wrap_into_world(wanted[2]) : 0.f;
  Arrival a;
  for (float scale : {1.f, 0.5f, 0.25f, 0.f})
    if (search(wx, wz, scale, &a)) return a;
  // Buildings or creatures everywhere: the wanted place itself.
  return arrival_point(wx, wz, outward_heading(wx, wz));
}

Arrival find_wake_place(vec4f fell_at)
{
  // The place it fell, or the first of the best among the world's points
  // WAKE_GRID apart (with no creature, every margin is infinite).
  const int WAKE_GRID = 8;
  float best_x = fell_at[0], best_z = fell_at[2], best_m = hunt_margin(best_x, best_z);
  for (int z = WAKE_GRID / 2; z < 256; z += WAKE_GRID)
    for (int x = WAKE_GRID / 2; x < 256; x += WAKE_GRID) {
      const float m = hunt_margin(float(x), float(z));
      if (m > best_m) best_x = float(x), best_z = float(z), best_m = m;
    }
  return find_arrival(make4f(best_x, 0.f, best_z, 1.f));
}

Arrival wake_at_castle(float x, float z)
{
  x = wrap_into_world(x);
  z = wrap_into_world(z);
  // Out from the castle, or the heading nearest to that which leads to no
  // portal (as an arrival's) and whose first view is not of a tree or stone
  // standing by the gate; where a crown spreads
  // over the gate itself (every heading is blocked), the nearest spot round
  // it, a few steps aside and no nearer a building, that has such a view.
  const float gate_clear = distance_to_building(x, z, ARRIVAL_BUILDING_CLEAR);
  const float away = outward_heading(x, z);
  for (int ring = 0; ring <= WAKE_RINGS; ring++) {
    const float r = WAKE_RING_STEP * float(ring);
    const int n = ring == 0 ? 1 : 8;
    for (int k = 0; k < n; k++) {
      const float a = away + TWO_PI_F * float(swing(k)) / float(n);
      const float px = wrap_into_world(x - r * std::sin(a)), pz = wrap_into_world(z + r * std::cos(a));
      if (ring && distance_to_building(px, pz, ARRIVAL_BUILDING_CLEAR) < gate_clear) continue;
      const float outward = outward_heading(px, pz);
      for (int h = 0; h < ARRIVAL_HEADINGS; h++) {
        const float heading = outward + TWO_PI_F * float(swing(h)) / float(ARRIVAL_HEADINGS);
        if (portal_ahead(px, pz, heading, ARRIVAL_PORTAL_AHEAD) || view_blocked(px, pz, heading)) continue;
        return arrival_point(px, pz, std::remainder(heading, TWO_PI_F));
      }
    }
  }
  return arrival_point(x, z, away);
}

void take_arrival_view(const Arrival& a)
{
  if (cur_game_mode == main_menu_mode) return;
  camera_heading = a.heading;
  camera_pitch = a.pitch;
  camera_roll = camera_prev_roll = 0.f;
  set_camera_pos(a.pos);
}

void arrive(Player* player)
{
  const Arrival a = find_arrival(player->pos);
  player->pos = a.pos;
  // "arrival: at (x y z) heading h pitch p; portal at (x y z) d away; ahead
  // d; castle at (x y z); building d away": "none" for a missing portal or
  // castle and for no portal ahead, the building's distance read up to 64.
  char portal[96] = "none", ahead[24] = "none", castle[80] = "none";
  float portal_d;
  if (const WorldPortal* p = nearest_portal(a.pos[0], a.pos[2], &portal_d))
    snprintf(portal, sizeof(portal), "at (%.2f %.2f %.2f) %.1f away", p->pos[0], p->pos[1], p->pos[2], portal_d);
  const float ahead_d = portal_ahead_distance(a.pos[0], a.pos[2], a.heading);
  if (ahead_d < INFINITY) snprintf(ahead, sizeof(ahead), "%.1f", ahead_d);
  if (const CastleObject* c = nearest_castle(a.pos[0], a.pos[2]))
    snprintf(castle, sizeof(castle), "at (%.2f %.2f %.2f)", c->pos[0], c->pos[1], c->pos[2]);
  debug("arrival: at (%.2f %.2f %.2f) heading %.4f pitch %.4f; portal %s; ahead %s; castle %s; building %.1f away",
        a.pos[0], a.pos[1], a.pos[2], a.heading, a.pitch, portal, ahead, castle,
        distance_to_building(a.pos[0], a.pos[2], 64.f));
  take_arrival_view(a);
}
