// The shared camera and its per-tick bookkeeping.
#include "gameshell/gameCamera.h"

#include "engine/d3d_render.h"
#include "engine/debug.h"
#include "engine/input.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// w = 1 marks a point; the offsets added to it have w = 0, so it stays 1.
vec4f camera_pos = {0.f, 0.f, 0.f, 1.f};
vec4f camera_prev_pos = {0.f, 0.f, 0.f, 1.f};
float camera_heading = 0.f, camera_pitch = 0.f;
float camera_roll = 0.f, camera_prev_roll = 0.f;
float camera_zoom = 1.f, camera_prev_zoom = 1.f;
vec4f cur_frame_color = {0.f, 0.f, 0.f, 0.f};
vec4f prev_frame_color = {0.f, 0.f, 0.f, 0.f};
bool world_paused = false;
FlyControl fly_control;

vec4f wrapped_diff(vec4f a, vec4f b) { return wrap_world_pos(a - b); }

Matrix44 get_camera_view(float t)
{
  // The frame fraction reaches 1 at t = 0.05; for example, t = 0.01 gives k = 0.2, a fifth of the
  // way from the previous values to the current ones.
  float k = 20.f * t;
  float roll = (1.f - k) * camera_prev_roll + k * camera_roll;
  float cr = cosf(roll), sr = sinf(roll);
  float cp = cosf(camera_pitch), sp = sinf(camera_pitch);
  float ch = cosf(camera_heading), sh = sinf(camera_heading);

  Matrix44 rz, rx, ry;
  rz.row[0] = make4f(cr, -sr, 0.f, 0.f);
  rz.row[1] = make4f(sr, cr, 0.f, 0.f);
  rz.row[2] = make4f(0.f, 0.f, 1.f, 0.f);
  rz.row[3] = make4f(0.f, 0.f, 0.f, 1.f);
  rx.row[0] = make4f(1.f, 0.f, 0.f, 0.f);
  rx.row[1] = make4f(0.f, cp, -sp, 0.f);
  rx.row[2] = make4f(0.f, sp, cp, 0.f);
  rx.row[3] = make4f(0.f, 0.f, 0.f, 1.f);
  ry.row[0] = make4f(ch, 0.f, sh, 0.f);
  ry.row[1] = make4f(0.f, 1.f, 0.f, 0.f);
  ry.row[2] = make4f(-sh, 0.f, ch, 0.f);
  ry.row[3] = make4f(0.f, 0.f, 0.f, 1.f);

  // Roll, then pitch, then heading, in row-vector order; rows 0 to 2 of the product are right, up
  // and forward in world space, each with w = 0.
  Matrix44 m = rz * rx * ry;
  // Blending through wrapped_diff makes a crossing of the world's edge move the short way instead
  // of sweeping across the whole map.
  m.row[3] = camera_prev_pos + wrapped_diff(camera_pos, camera_prev_pos) * v_splat(k);
  return m;
}

void begin_camera_tick(float dt)
{
  // Runs before the mode moves anything, so the copies hold the tick's start values.
  camera_prev_pos = camera_pos;
  camera_prev_roll = camera_roll;
  fly_control.prev_hspeed = fly_control.hspeed;
  camera_prev_zoom = camera_zoom;
  prev_frame_color = cur_frame_color;
  vec4f f = make4f(0.f, 0.f, 0.f, 0.5f * dt);
  // f is zero in r, g and b, so only alpha fades, clamped at 0; for example, a = 1 with dt = 0.05
  // becomes 0.975 − 0.025 = 0.95.
  cur_frame_color = v_max(v_zero(), (v_splat(1.f) - f) * cur_frame_color - f);
}

void set_camera_pos(vec4f p) { camera_pos = camera_prev_pos = p; }

void reset_fly_control()
{
  camera_zoom = 1.f;
  fly_control.forward_timer = fly_control.back_timer = 0.f;
  fly_control.turn = 0;
  fly_control.hspeed = fly_control.prev_hspeed = 0.f;
  // Previous equals current, so the next frame draws no slide.
  camera_prev_pos = camera_pos;
  fly_control.mouse_captured = false;
}

void take_pointer_offset(float* dx, float* dy)
{
  // A program driving the game from outside (QM_LOG_INPUT, see input.h)
  // reads where the mouse has turned the view; a still view logs nothing.
  static const bool log_view = [] {
    const char* e = getenv("QM_LOG_INPUT");
    return e && *e && strcmp(e, "0") != 0;
  }();
  // NaN equals nothing, so the first call always logs a line.
  static float logged_heading = NAN, logged_pitch = NAN;
  if (log_view && !(camera_heading == logged_heading && camera_pitch == logged_pitch)) {
    debug("view: heading %.4f pitch %.4f", camera_heading, camera_pitch);
    logged_heading = camera_heading;
    logged_pitch = camera_pitch;
  }
  take_steering_motion(dx, dy);
}
