// Where a new player arrives in a world and which way it faces. The place
// is searched for in rings round the wanted one (the script's start at the
// castle gate, or the castle itself), the nearest first; the heading is the
// one closest to turning the player's back on its castle (the castle
// nearest to it) among 16, so the first view is of the open land and the
// first flight ahead goes out into the world, not into the castle's wall.
// A place and heading are good when
//   - no portal stands within ARRIVAL_PORTAL_CLEAR, any way: the player does
//     not touch one in the first 3 s of flight at cruising speed;
//   - no portal stands within ARRIVAL_PORTAL_AHEAD ahead, in a lane of
//     ARRIVAL_PORTAL_LANE either side of the heading: holding forward, even
//     at the dash speed, takes at least 5 s to reach one;
//   - no building (house tile, castle keep, guard tower) stands within
//     ARRIVAL_BUILDING_CLEAR, and no creature within ARRIVAL_CREATURE_CLEAR;
//   - no tree or stone stands within ARRIVAL_VIEW_CLEAR ahead, in a lane of
//     ARRIVAL_VIEW_LANE either side, nor a tree up to ARRIVAL_CROWN_REACH
//     behind the eye in that lane (its crown spreads over the player's
//     head): the first view is of the world, not of a trunk or a crown
//     (dropped only when nothing else is left).
// The player stands ARRIVAL_HEIGHT over the land (or the fluid on it) and
// looks a little down, at ARRIVAL_PITCH, so the first view holds the land
// ahead and the sky. Where the land ahead rises into that view (the centre
// of the view would meet it within ARRIVAL_SIGHT), the view is lifted toward
// level, and then the player is raised, so the centre of the view passes at
// least ARRIVAL_SIGHT_CLEAR over the land that far ahead; a waking player
// stands and looks the same way.
// When a world leaves no such place (portals everywhere), the two portal
// distances are halved, and halved again, before anything is taken. The
// search reads the world grid and the object lists only, so the same world
// always gives the same arrival. Main thread only.
#pragma once

#include "gameobj/objects.h"

const float ARRIVAL_PORTAL_CLEAR = 24.f;  // 3 s at the cruising speed (8 units a second)
const float ARRIVAL_PORTAL_AHEAD = 80.f;  // 5 s at the dash speed (16 units a second)
const float ARRIVAL_PORTAL_LANE = PORTAL_RADIUS + 3.f;
const float ARRIVAL_BUILDING_CLEAR = 8.f;
const float ARRIVAL_CREATURE_CLEAR = 16.f;
const float ARRIVAL_VIEW_CLEAR = 12.f;
const float ARRIVAL_VIEW_LANE = 3.f;
const float ARRIVAL_CROWN_REACH = 2.5f;  // a crown's radius (1.6) at the largest tree's scale, and a margin
const float ARRIVAL_HEIGHT = 4.f;  // over the land or the fluid on it
const float ARRIVAL_PITCH = -0.12f;  // radians: about 7 degrees under the horizon
const float ARRIVAL_SIGHT = 16.f;
const float ARRIVAL_SIGHT_CLEAR = 1.f;
const float ARRIVAL_MAX_LIFT = 24.f;  // the most the player is raised over ARRIVAL_HEIGHT for the view

struct Arrival
{
  vec4f pos;
  float heading;  // radians; 0 faces +z, pi/2 faces -x (the camera's heading)
  float pitch;    // radians; below 0 looks down (the camera's pitch)
};

Arrival find_arrival(vec4f wanted);

// Where a fallen player without a castle wakes: the arrival (as above) for
// the point of the world farthest outside every creature's hunting range
// (where the world holds too many for that, the one least inside any), so
// that the creatures do not find it again as soon as it wakes; for the place
// it fell when the world holds no creature.
Arrival find_wake_place(vec4f fell_at);

// Where a fallen player wakes at its castle: (x, z) at its gate, standing
// and looking as an arrival does, its back to the castle, or turned the
// least from that so that holding forward leads to no portal and no tree or
// stone by the gate fills its view; a tree whose crown spreads over the
// gate itself moves it a few units aside.
Arrival wake_at_castle(float x, float z);

// The camera takes the arrival's place, heading and pitch at once (the
// main menu's fly-over keeps its own camera).
void take_arrival_view(const Arrival& a);

// A new player arrives: it is put at the arrival for its position, and,
// outside the main menu (whose fly-over owns the camera), the camera takes
// its place and heading at once. Logs "arrival: ...".
void arrive(Player* player);
