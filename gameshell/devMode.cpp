/*
 * Drives the developer mode. Each tick reads the held keys into a DevFlyInput and moves the camera
 * and its zoom with dev_fly_step. It then rebuilds the view, runs the developer hotkeys, saves the
 * sky's previous state and, unless paused, steps the world. Each frame, the pointer's offset from
 * the centre turns the camera before the scene is drawn. handle_dev_hotkeys walks the tick's key
 * presses in order and passes the keys it does not claim to world_key, which acts only in the
 * developer mode or with Ctrl. The camera globals of gameCamera are the shared state, and
 * begin_camera_tick must run before the fly step.
 */
#include "gameshell/devMode.h"

#include "engine/app.h"
#include "engine/config.h"
#include "engine/d3d_render.h"
#include "engine/gameShellServices.h"
#include "engine/input.h"
#include "engine/postFx.h"
#include "engine/screenshot.h"
#include "engine/visualLog.h"
#include "gameshell/controls.h"
#include "gameshell/gameCamera.h"
#include "gameshell/gameMain.h"
#include "gameshell/gameobjExports.h"
#include "gameshell/gameobjFuncs.h"
#include "gameshell/soundEvents.h"
#include "scripting/hmGenScript.h"
#include "scripting/worldNativesServices.h"
#include "world/erosion.h"
#include "world/heightmapData.h"
#include "worldrender/hmRender.h"
#include "worldrender/scenePasses.h"
#include "worldrender/sky.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Read when each frame is drawn to show the performance graph and the camera position line; F1
// flips it in every mode that calls handle_dev_hotkeys.
bool show_fps = false;

namespace
{
// The one instance; dev_mode holds its address, so the mode checks below compare pointers with
// cur_game_mode.
DevGameMode dev_mode_obj;

const float TWO_PI = 6.2831853f;
// Pitch is clamped to plus or minus HALF_PI in dev_mouse_turn, so the view stops at straight up or
// down.
const float HALF_PI = 1.5707963f;

// +1 when a plus key is held, -1 for a minus key; both give 0.
float key_axis(int plus_a, int plus_b, int minus_a, int minus_b)
{
  float v = 0.f;
  // Either key of a pair counts once: holding both 'E' and Page Up still gives 1, not 2.
  if (getKeyState(minus_a) || getKeyState(minus_b)) v -= 1.f;
  if (getKeyState(plus_a) || getKeyState(plus_b)) v += 1.f;
  return v;
}

void erode_world()
{
  HeightmapData::ErosionParams params;
  params.Kq = 0.1f;
  params.Kr = 0.9f;
  params.Kd = 0.9f;
  HeightmapData::genDropletErosion(92160, params);
  // The eroded land becomes the target, and the land moves toward it.
  std::swap_ranges(HeightmapData::hmap, HeightmapData::hmap + HeightmapData::HMAP_CELLS,
                   HeightmapData::target_hmap);
  // The land textures are rebuilt so the drawing follows the heights after the swap.
  invalidate_land_textures();
  reset_update_time();
}
}  // namespace

// Exposed as the base-class pointer that mode switches and the F9, Escape and world-key checks
// compare against.
GameMode* dev_mode = &dev_mode_obj;

DevFlyInput read_dev_fly_input()
{
  // Returned as it stands while the application is inactive, so an unfocused window neither moves
  // nor zooms the camera.
  DevFlyInput in = {0.f, 0.f, 0.f, 0.f, false, false};
  if (!isAppActive) return in;
  // Each axis is the difference of two 0/1 button states, so opposite buttons held together cancel
  // to 0.
  in.side = float(button_state(BUTTON_RIGHT)) - float(button_state(BUTTON_LEFT));
  in.ahead = float(button_state(BUTTON_FORWARD)) - float(button_state(BUTTON_BACK));
  // up moves along the camera's own up row; lift moves along world up instead, with Q or Home and
  // Z or End.
  in.up = key_axis('E', VK_PRIOR, 'C', VK_NEXT);
  in.lift = key_axis('Q', VK_HOME, 'Z', VK_END);
  in.turbo = button_state(BUTTON_TURBO);
  in.zoom = getKeyState(VK_MBUTTON);
  return in;
}

void dev_fly_step(const DevFlyInput& in, float dt)
{
  // At t = 0 this is the orientation at the end of the last tick; its rows 0, 1 and 2 are right,
  // up and forward.
  const Matrix44 m = get_camera_view(0.f);
  // Example: dt = 0.05 gives 5.55 × 0.05 = 0.2775 units per axis, or 1.665 with turbo (×6).
  float step = DEV_FLY_SPEED * dt;
  if (in.turbo) step *= DEV_TURBO;
  // The axes add independently, so side and ahead both at 1 cover about 1.41 × step.
  if (in.side != 0.f) camera_pos = camera_pos + m.row[0] * v_splat(in.side * step);
  if (in.up != 0.f) camera_pos = camera_pos + m.row[1] * v_splat(in.up * step);
  if (in.ahead != 0.f) camera_pos = camera_pos + m.row[2] * v_splat(in.ahead * step);
  // The offset's w is 0, so camera_pos keeps w = 1.
  if (in.lift != 0.f) camera_pos = camera_pos + make4f(0.f, in.lift * step, 0.f, 0.f);
  // Zoom climbs at 20 per second to 8 while the middle button is held and falls back to 1
  // otherwise; going from 1 to 8 takes (8 − 1) / 20 = 0.35 s.
  if (in.zoom)
    camera_zoom = std::min(camera_zoom + DEV_ZOOM_RATE * dt, DEV_ZOOM_MAX);
  else
    camera_zoom = std::max(camera_zoom - DEV_ZOOM_RATE * dt, 1.f);
}

void dev_mouse_turn(float dx, float dy, float t)
{
  if (invert_mouse_y) dy = -dy;
  // The same 20 t blend that get_camera_view uses, giving the zoom at the moment of the frame.
  // Dividing by it makes turns finer when zoomed: at zoom 8 a pixel turns 0.00025 rad instead of
  // 0.002.
  const float z = camera_prev_zoom + (camera_zoom - camera_prev_zoom) * 20.f * t;
  camera_heading -= DEV_MOUSE_SENSITIVITY * dx / z;
  // One add or subtract of 2π keeps the heading in (−2π, 2π) as long as each turn is smaller than
  // 2π.
  if (camera_heading >= TWO_PI)
    camera_heading -= TWO_PI;
  else if (camera_heading <= -TWO_PI)
    camera_heading += TWO_PI;
  // Pitch is clamped rather than wrapped, so the camera can never flip over the top.
  camera_pitch = std::max(-HALF_PI, std::min(HALF_PI, camera_pitch - DEV_MOUSE_SENSITIVITY * dy / z));
}

// Mouse look, once per frame: while captured, the pointer's offset from the
// centre turns the camera and the pointer goes back to the centre.
static void dev_mouse_look(float t)
{
  FlyControl& fc = fly_control;
  // Losing the pointer or the focus releases capture. On return, the first offset is then taken
  // only to recentre the pointer and does not turn the camera by how far the pointer wandered.
  if (!isMouseOver() || !isAppActive) {
    fc.mouse_captured = false;
    shouldHideMouse = false;
    return;
  }
  float dx, dy;
  take_pointer_offset(&dx, &dy);
  if (fc.mouse_captured) dev_mouse_turn(dx, dy, t);
  fc.mouse_captured = true;
  shouldHideMouse = true;
}

void DevGameMode::enter(GameMode*)
{
  // The fly controls never change roll, so zeroing it here drops any tilt left by the previous
  // mode. Releasing capture makes the first frame's offset ignored.
  camera_roll = 0.f;
  fly_control.mouse_captured = false;
}

void DevGameMode::leave(GameMode*) {}

void DevGameMode::update(float dt)
{
  // Must come first: it copies the current camera into the previous values that the frames between
  // ticks blend from, before this tick moves the camera.
  begin_camera_tick(dt);
  dev_fly_step(read_dev_fly_input(), dt);
  // The view at the tick's end; the F1 camera line prints its position.
  cur_view_itm = get_camera_view(dt);
  handle_dev_hotkeys();
  save_prev_sky_state(dt);
  if (isAppActive && isMouseOver()) {
    // While the left button is held, each tick passes the camera position and forward row to the
    // click handler, if one is bound.
    if (getKeyState(VK_LBUTTON)) {
      const Matrix44 m = get_camera_view(0.f);
      if (on_devmode_click) on_devmode_click(camera_pos, m.row[2]);
    }
    // While the right button is held, the sun direction follows the camera's forward row.
    if (getKeyState(VK_RBUTTON)) set_sun_direction(get_camera_view(0.f).row[2], true);
  }
  // F2 stops only the world step; the camera and the keys keep working.
  if (!world_paused) world_tick(dt);
}

void DevGameMode::render(float t)
{
  // Runs per frame, not per tick, so turning follows the pointer at the frame rate; t gives the
  // zoom of that frame.
  dev_mouse_look(t);
  render_scene(t);
  apply_post_effects();
}

void DevGameMode::drawOverlay(float t)
{
  if (render_dev_world_map) render_dev_world_map(t);
}

// One world key (acting in the developer mode or pressed with Ctrl).
static void world_key(int vk, bool ctrl)
{
  switch (vk) {
    // G builds a new world, with "main_menu" when in the main menu and "game" in any other mode.
    case 'G': generate_world(cur_game_mode == main_menu_mode ? "main_menu" : "game"); break;
    case 'H': HeightmapData::addWaterEverywhere(1.0f); break;
    case 'R': erode_world(); break;
    case 'M':
      // M and N need Ctrl even in the developer mode, and they do nothing until the plug-in binds
      // their handlers.
      if (ctrl && toggle_monster_spawn) toggle_monster_spawn();
      break;
    case 'N':
      if (ctrl && toggle_mana_cheat) toggle_mana_cheat();
      break;
    case VK_F12:
      if (!ctrl) break;
      set_game_mode(game_menu_mode);
      if (open_cheat_menu) open_cheat_menu();
      break;
    case 'I': invalidate_land_textures(); break;
    // Space logs the camera position to three decimals.
    case ' ': debug("at (%.3f %.3f %.3f)", camera_pos[0], camera_pos[1], camera_pos[2]); break;
  }
}

void handle_dev_hotkeys()
{
  // No developer key acts while the window is inactive.
  if (!isAppActive) return;
  // Print Screen acts on release, outside the press loop.
  if (keyUp(VK_SNAPSHOT)) take_screenshot();
  // Each press in its order, with the Ctrl it was pressed with: a quick
  // Ctrl+F12 has let Ctrl go before the tick runs.
  InputEvent press;
  for (int i = 0; getKeyPress(i, &press); ++i) {
    // Only key-down events count; other event types in the list are skipped.
    if (press.type != INPUT_KEY_DOWN) continue;
    const bool ctrl = (press.flags & INPUT_CTRL) != 0;
    switch (press.key) {
      case VK_F1: show_fps = !show_fps; break;
      case VK_F5: use_postfx = !use_postfx; break;
      case VK_F6: use_ppaa = !use_ppaa; break;
      // From the developer mode F9 goes to play; from any other mode, the main menu included, it
      // goes to the developer mode.
      case VK_F9: set_game_mode(cur_game_mode == dev_mode ? play_mode : dev_mode); break;
      case VK_ESCAPE:
        // Over play it closes the screen on top first; the game menu opens
        // on an Escape with nothing else open (a menu closes itself).
        if (cur_game_mode == main_menu_mode || (cur_game_mode == play_mode && close_screen_over_play())) break;
        set_game_mode(game_menu_mode);
        break;
      case VK_F2: world_paused = !world_paused; break;
      case VK_F4: use_wireframe = !use_wireframe; break;
      case VK_F3:
        // Plain F3 toggles fog. Ctrl+F3 instead toggles sound-event logging and either announces
        // it or clears the visual log.
        if (!ctrl) {
          use_fog = !use_fog;
          break;
        }
        sound_event_log = !sound_event_log;
        if (sound_event_log)
          visual_log("logging sound events");
        else
          clear_visual_log();
        break;
      default:
        // Keys not handled above reach world_key only in the developer mode or with Ctrl, which
        // leaves letter keys free in play.
        if (cur_game_mode == dev_mode || ctrl) world_key(press.key, ctrl);
        break;
    }
  }
}
