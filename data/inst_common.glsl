// Instanced object meshes (worldrender/renderInst.h; meshes made by
// tools/make_meshes.cpp): every mesh vertex is POSITION0 (xyz), NORMAL0
// (normal * 0.5 + 0.5) and COLOR0 (albedo, alpha 1 - emission).
//
// Simple instances: POSITION11, 12 and 13 are the rows of the object's
// rotation (rgb * 2 - 1), each scaled by its alpha * 8; POSITION10 the
// position; COLOR10 the tint (rgb) and extra emission (a).
// With MORPH: the same, and the mesh has a second pose (POSITION1,
// NORMAL1); POSITION15.r is the weight from the first pose (0) to the
// second (1).
// With SPLINE: the mesh is modelled along z from 0 to 1 and bent along a
// cubic Bezier curve: POSITION10 and POSITION13 its ends (z 0 and z 1),
// POSITION11 and POSITION12 its inner control points; NORMAL10 and
// NORMAL11 the up direction (rgb * 2 - 1) and the scale / 8 (a) at either
// end; COLOR10 and COLOR11 the tint and extra emission at either end. The
// mesh's x goes to the curve's side, its y along the up direction.
// Building tiles: POSITION10 the cell (x, z), unwrapped; POSITION11 the
// heights of its corners (x, z), (x + 1, z), (x, z + 1), (x + 1, z + 1);
// POSITION12 the tint (rgb) and the tile code * (1 / 255) (a): quarter
// turns of the tile round the cell's centre. A tile vertex's y is measured
// from the cell's surface.
// vs_c[0..3]: view-projection rows; vs_c[7]: camera position.

#ifdef VSH
in vec4 POSITION0;
in vec4 NORMAL0;
in vec4 COLOR0;
in vec4 POSITION10;
in vec4 POSITION11;
in vec4 POSITION12;
#ifndef BUILDING
in vec4 POSITION13;
in vec4 COLOR10;
#endif
#ifdef MORPH
in vec4 POSITION1;
in vec4 NORMAL1;
in vec4 POSITION15;
#endif
#ifdef SPLINE
in vec4 NORMAL10;
in vec4 NORMAL11;
in vec4 COLOR11;
#endif

vec4 inst_world_to_clip(vec3 p)
{
  return p.x * vs_c[0] + p.y * vs_c[1] + p.z * vs_c[2] + vs_c[3];
}

#ifdef BUILDING
vec2 tile_turn(vec2 q, int k)
{
  if (k == 1) return vec2(-q.y, q.x);
  if (k == 2) return -q;
  if (k == 3) return vec2(q.y, -q.x);
  return q;
}

// World position, normal, albedo and emission of this vertex.
void inst_vertex(out vec3 p, out vec3 n, out vec3 albedo, out float emission)
{
  int k = int(POSITION12.a * 255.0 + 0.5) & 3;
  vec2 uv = tile_turn(POSITION0.xz - 0.5, k) + 0.5;
  vec4 h = POSITION11;
  float ground = mix(mix(h.x, h.y, uv.x), mix(h.z, h.w, uv.x), uv.y);
  p = vec3(POSITION10.x + uv.x, ground + POSITION0.y, POSITION10.y + uv.y);
  vec3 nl = NORMAL0.xyz * 2.0 - 1.0;
  n = normalize(vec3(tile_turn(nl.xz, k), nl.y).xzy);
  albedo = COLOR0.rgb * POSITION12.rgb;
  emission = 1.0 - COLOR0.a;
}
#elif defined(SPLINE)
vec3 spline_point(float t)
{
  float u = 1.0 - t;
  return (u * u * u) * POSITION10.xyz + (3.0 * u * u * t) * POSITION11.xyz + (3.0 * u * t * t) * POSITION12.xyz +
         (t * t * t) * POSITION13.xyz;
}

vec3 spline_tangent(float t)
{
  float u = 1.0 - t;
  vec3 d = (3.0 * u * u) * (POSITION11.xyz - POSITION10.xyz) + (6.0 * u * t) * (POSITION12.xyz - POSITION11.xyz) +
           (3.0 * t * t) * (POSITION13.xyz - POSITION12.xyz);
  if (dot(d, d) > 1e-12) return normalize(d);
  d = POSITION13.xyz - POSITION10.xyz;
  return dot(d, d) > 1e-12 ? normalize(d) : vec3(0.0, 0.0, 1.0);
}

void inst_vertex(out vec3 p, out vec3 n, out vec3 albedo, out float emission)
{
  float t = clamp(POSITION0.z, 0.0, 1.0);
  vec3 fwd = spline_tangent(t);
  vec3 up = mix(NORMAL10.rgb, NORMAL11.rgb, t) * 2.0 - 1.0;
  vec3 side = cross(up, fwd);
  if (dot(side, side) < 1e-8) side = cross(abs(fwd.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(0.0, 0.0, 1.0), fwd);
  side = normalize(side);
  up = cross(fwd, side);
  float scale = mix(NORMAL10.a, NORMAL11.a, t) * 8.0;
  p = spline_point(t) + (POSITION0.x * side + POSITION0.y * up + (POSITION0.z - t) * fwd) * scale;
  vec3 nl = NORMAL0.xyz * 2.0 - 1.0;
  vec3 nw = nl.x * side + nl.y * up + nl.z * fwd;
  n = dot(nw, nw) > 1e-12 ? normalize(nw) : up;
  vec4 tint = mix(COLOR10, COLOR11, t);
  albedo = COLOR0.rgb * tint.rgb;
  emission = clamp(1.0 - COLOR0.a + tint.a, 0.0, 1.0);
}
#else
vec3 inst_row(vec4 c) { return (c.rgb * 2.0 - 1.0) * (c.a * 8.0); }

void inst_vertex(out vec3 p, out vec3 n, out vec3 albedo, out float emission)
{
  vec3 r0 = inst_row(POSITION11), r1 = inst_row(POSITION12), r2 = inst_row(POSITION13);
#ifdef MORPH
  float w = POSITION15.r;
  vec3 pl = mix(POSITION0.xyz, POSITION1.xyz, w);
  vec3 nl = mix(NORMAL0.xyz, NORMAL1.xyz, w) * 2.0 - 1.0;
#else
  vec3 pl = POSITION0.xyz;
  vec3 nl = NORMAL0.xyz * 2.0 - 1.0;
#endif
  p = POSITION10.xyz + pl.x * r0 + pl.y * r1 + pl.z * r2;
  vec3 nw = nl.x * r0 + nl.y * r1 + nl.z * r2;
  n = dot(nw, nw) > 1e-12 ? normalize(nw) : vec3(0.0, 1.0, 0.0);
  albedo = COLOR0.rgb * COLOR10.rgb;
  emission = clamp(1.0 - COLOR0.a + COLOR10.a, 0.0, 1.0);
}
#endif
#endif
