// Bodies that bend or move in themselves, drawn through the game's morph and
// spline instance renderers (records as data/inst_common.glsl reads them):
// a bird's wing beat and the mana gatherer's pulse blend two poses of a
// morph mesh; the wyvern's body and tail and the crawler's four segments
// follow the creature's recent path as cubic curves behind its head.
//
// A creature keeps a BodyPath: a few points of where it has been, spaced a
// fixed distance apart. It is drawing state only: never saved; a loaded or
// new creature starts straight behind its heading. The draw functions take
// plain values (no objects), so each body is drawn and tested alike; each
// either queues its records or, for the shadow pass, submits its shadow
// spheres. Main thread only; queueing needs the renderers' meshes.
#pragma once

#include "engine/color.h"
#include "engine/vec4f.h"
#include "worldrender/renderInst.h"

// A cubic Bezier curve, from its back end p[0] to its front end p[3].
struct BodyCurve
{
  vec4f p[4];
};
vec4f curve_point(const BodyCurve& c, float t);
// The unit direction of the curve at t (towards the front end).
vec4f curve_direction(const BodyCurve& c, float t);

// One morph record: placed as a simple record, weight 0 (first pose) to 1
// (second pose), clamped.
void queue_morph(MorphInstRender& inst, const Matrix44& tm, D3dColor tint, float weight);
// One spline record: the mesh bent along c, y up, scaled by `scale` (at
// most 8), tinted tint_back at its back end and tint_front at its front.
void queue_spline(SplineInstRender& inst, const BodyCurve& c, float scale, D3dColor tint_back, D3dColor tint_front);
// The spline mesh's shadow spheres placed along c as the shader bends it.
void spline_shadow_balls(SplineInstRender& inst, const BodyCurve& c, float scale);

// Where a creature's body has been: points[0] the newest, each about
// `spacing` from the one before; positions as the world keeps them
// (wrapped), read at their image nearest the head.
struct BodyPath
{
  enum { MAX_POINTS = 10 };
  vec4f points[MAX_POINTS];
  int count = 0;

  // Notes the head at pos after a move; starts straight behind `heading`
  // when empty or after a jump (a load, a portal).
  void follow(vec4f pos, float heading, float spacing);
  // The point `dist` along the path behind head (head's own image),
  // continuing straight past its last point.
  vec4f behind(vec4f head, float heading, float dist) const;
  // The curve through the path from `from` to `to` behind head (to > from).
  BodyCurve curve(vec4f head, float heading, float from, float to) const;
};

// How far apart a creature's path points are kept for a body of this size.
float body_path_spacing(float size);

enum BodyPass
{
  BODY_DRAW,    // queue the records
  BODY_SHADOW,  // submit the shadow spheres
};

// Bird at tm; beat 0 (wings up) to 1 (wings down).
void draw_bird(BodyPass pass, const Matrix44& tm, D3dColor tint, float beat);
// The wing beat of a bird at phase (radians) as a morph weight.
float bird_wing_beat(float phase);
const float BIRD_BEAT_RATE = 14.f;  // radians of wing phase a second
// Wyvern with its head at pos (on the world), its body and tail along path.
void draw_wyvern(BodyPass pass, vec4f pos, float heading, float size, const BodyPath& path, D3dColor tint);
// Crawler with its head at pos and its four segments and tail along path.
void draw_crawler(BodyPass pass, vec4f pos, float heading, float size, const BodyPath& path, D3dColor tint);
// Mana gatherer standing at pos; pulse 0 (vanes closed) to 1 (spread).
void draw_gatherer(BodyPass pass, vec4f pos, float pulse);
