// Mode switching and the main-menu, play and game-menu modes.
#include "gameshell/gameModes.h"

#include "gameshell/controls.h"
#include "gameshell/gameCamera.h"
#include "gameshell/gameMain.h"
#include "gameshell/gameobjExports.h"
#include "gameshell/gameobjHost.h"

#include "gameshell/universe.h"

#include "engine/app.h"
#include "engine/config.h"
#include "engine/postFx.h"
#include "engine/d3d_render.h"
#include "engine/gameShellServices.h"
#include "engine/input.h"
#include "scripting/hmGenScript.h"
#include "scripting/hmGenScriptServices.h"
#include "world/heightmapData.h"
#include "world/noise.h"
#include "worldrender/hmRender.h"
#include "worldrender/scenePasses.h"
#include "worldrender/scenePassesServices.h"
#include "worldrender/sky.h"

#include <cmath>

static MainMenuMode main_menu_mode_obj;
static PlayGameMode play_mode_obj;
static GameMenuMode game_menu_mode_obj;

GameMode* cur_game_mode = nullptr;
GameMode* main_menu_mode = &main_menu_mode_obj;
GameMode* play_mode = &play_mode_obj;
GameMode* game_menu_mode = &game_menu_mode_obj;

static const float FULL_TURN = 6.2831853f;
static const float QUARTER_TURN = 1.5707963f;

// With next null the old mode is left and no mode is current afterwards, since no enter runs.
void set_game_mode(GameMode* next)
{
  if (next == cur_game_mode) return;
  GameMode* old = cur_game_mode;
  // old is null only on the first switch after start-up, and then only enter runs.
  if (old) old->leave(next);
  cur_game_mode = next;
  if (next) next->enter(old);
}

// The "main_menu" world is generated before the mode switch because MainMenuMode::enter reads that
// world's heights to place the camera.
void go_to_main_menu()
{
  close_game_menu();
  release_universe_data();
  release_slot_lock();
  generate_world("main_menu");
  set_game_mode(main_menu_mode);
}

// Row 2 of the view matrix serves as forward; play_tick likewise takes row 0 as sideways.
static vec4f forward_of(const Matrix44& m) { return m.row[2]; }

// ---- main menu: a fly-over of the world behind the menu ----

float main_menu_turn_noise(float T)
{
  // Each octave doubles the frequency, shifts it by 0.5 and halves its weight (weights 1, 0.5,
  // down to 1/32). For T = 10 the samples are taken at 1, 2.5, 5.5, 11.5, 23.5 and 47.5.
  float x = 0.1f * T;
  float n = noise1(x);
  float xi = x, w = 1.f;
  for (int i = 1; i <= 5; i++) {
    xi = 2.f * xi + 0.5f;
    w *= 0.5f;
    n += w * noise1(xi);
  }
  return n;
}

static float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

void MainMenuMode::enter(GameMode*)
{
  camera_pos = make4f(0.f, 0.f, 0.f, 1.f);
  vec4f depth = HeightmapData::calcSquareDepth(make4f(0.f, -5.f, 0.f, 1.f), 5.f, true);
  camera_pos[1] = camera_pos[1] + depth[1];
  camera_prev_pos = camera_pos;
  // time restarts at 0, so every entry starts the turn noise from the same point.
  heading = prev_heading = pitch = prev_pitch = heading_rate = pitch_rate = time = 0.f;
  camera_heading = camera_pitch = camera_roll = 0.f;
  open_main_menu();
}

void MainMenuMode::leave(GameMode*) { close_game_menu(); }

void MainMenuMode::update(float dt)
{
  // The previous heading and pitch are taken before the step, so render can interpolate from them;
  // camera_heading is set first so get_camera_view uses this tick's heading.
  begin_camera_tick(dt);
  prev_heading = heading;
  camera_heading = heading;
  prev_pitch = pitch;
  camera_pitch = pitch;
  time += dt;

  handle_dev_hotkeys();

  Matrix44 m = get_camera_view(dt);
  vec4f fwd = forward_of(m);
  // The camera moves 10 units a second along forward, which is 0.5 units per 0.05 s tick.
  camera_pos += fwd * v_splat(10.f) * v_splat(dt);

  float target_heading_rate = 0.04f * main_menu_turn_noise(time);

  // Climb when the ground 10 units ahead comes closer than 5 units below, dive
  // when it lies more than 10 units further down.
  vec4f ahead = camera_pos + v_splat(10.f) * fwd - make4f(0.f, 5.f, 0.f, 0.f);
  float r = HeightmapData::calcSquareDepth(ahead, 10.f, true)[0];
  float target_pitch_rate = 0.f;
  // Example: r = 2 with level flight (fwd[1] = 0) gives a target of atan2(2, 10), about 0.197,
  // minus the current pitch. Any r below -10 aims as if r were -10.
  if (r > 0.f || r < -10.f) {
    float rr = r > 0.f ? r : -10.f;
    target_pitch_rate = atan2f(rr + 10.f * fwd[1], 10.f) - camera_pitch;
  }

  // Both target rates are clamped to 0.5 per second (0.025 per 0.05 s tick). Each actual rate then
  // moves a fifth of the way toward its target per tick.
  float limit = 0.5f * dt;
  target_pitch_rate = clampf(target_pitch_rate, -limit, limit);
  target_heading_rate = clampf(target_heading_rate, -limit, limit);
  pitch_rate += (target_pitch_rate - pitch_rate) * 0.2f;
  pitch += pitch_rate;
  heading_rate += (target_heading_rate - heading_rate) * 0.2f;
  heading += heading_rate;
  // A heading rate of 0.025 gives a roll of -0.25.
  camera_roll = -10.f * heading_rate;  // bank into the turn

  // Never closer than 0.5 to the ground.
  vec4f r2 = HeightmapData::calcSquareDepth(camera_pos - make4f(0.f, 0.5f, 0.f, 0.f), 0.5f, true);
  if (v_any(v_cmp_gt(r2, v_zero()))) camera_pos[1] = camera_pos[1] + r2[1];

  // Only x (i = 0) and z (i = 2) wrap. The +16 keeps q positive for coordinates above -4096, so
  // they land in [0, 256); for example, x = -10 becomes 246.
  for (int i = 0; i < 3; i += 2) {
    float q = camera_pos[i] / 256.f + 16.f;
    camera_pos[i] = (q - truncf(q)) * 256.f;
  }

  cur_view_itm = get_camera_view(dt);
  update_game_menu(dt);
  invalidate_land_textures();
  save_prev_sky_state(dt);
  world_tick(dt);  // the world keeps living behind the menu, paused or not

  // should_close_game_menu is only read here, not cleared.
  if (should_close_game_menu) set_game_mode(universe_mode);
}

void MainMenuMode::render(float t)
{
  // With 20 ticks a second, t = 0.025 gives k = 0.5, halfway between the last two ticks.
  float k = 20.f * t;
  camera_heading = prev_heading + (heading - prev_heading) * k;
  camera_pitch = prev_pitch + (pitch - prev_pitch) * k;
  render_scene(t);
  apply_post_effects();
}

void MainMenuMode::drawOverlay(float t) { draw_game_menu(t); }

// ---- play ----

static void play_tick(float dt)
{
  FlyControl& fc = fly_control;
  // The double-press timers count down to zero and stay there.
  fc.forward_timer = fc.forward_timer - dt > 0.f ? fc.forward_timer - dt : 0.f;
  fc.back_timer = fc.back_timer - dt > 0.f ? fc.back_timer - dt : 0.f;
  float damp = 1.f - 4.f * dt;
  // The roll decays by 1 - 4 dt per tick (0.8 at dt = 0.05); the factor is floored at 0 for ticks
  // longer than 0.25 s.
  camera_roll *= damp > 0.f ? damp : 0.f;

  // While the window is inactive, the timers and roll still decay but the camera does not move.
  if (!isAppActive) {
    fc.mouse_captured = false;
    shouldHideMouse = false;
    return;
  }
  Matrix44 m = get_camera_view(0.f);

  // A second press within 0.2 s dashes that way until a later single press
  // (both presses may fall into one tick).
  for (int n = button_presses(BUTTON_BACK); n > 0; --n) {
    // Two back presses in one tick: the second pass sees the 0.2 set by the first and sets turn to
    // -1. The forward loop runs after this one, so it decides turn when both are pressed.
    fc.turn = fc.back_timer > 0.f ? -1 : 0;
    fc.back_timer = 0.2f;
  }
  for (int n = button_presses(BUTTON_FORWARD); n > 0; --n) {
    fc.turn = fc.forward_timer > 0.f ? 1 : 0;
    fc.forward_timer = 0.2f;
  }

  float side = float(button_state(BUTTON_RIGHT)) - float(button_state(BUTTON_LEFT));
  // A forward dash adds to the held forward button, giving ahead = 2 before normalising.
  float ahead = float(button_state(BUTTON_FORWARD)) - float(button_state(BUTTON_BACK)) + float(fc.turn);
  float rise = float(button_state(BUTTON_UP)) - float(button_state(BUTTON_DOWN));

  float base = 8.f * dt;
  // The base speed is 8 units a second (0.4 per 0.05 s tick), doubled while dashing or with turbo.
  float speed = (fc.turn != 0 || button_state(BUTTON_TURBO)) ? 2.f * base : base;

  vec4f move = v_splat(side) * m.row[0] + v_splat(ahead) * m.row[2] + v_splat(rise) * make4f(0.f, 1.f, 0.f, 0.f);
  float len = v_extract_x(v_length3(move));
  // Normalising keeps diagonal moves at the same speed; a zero vector is left as zero rather than
  // divided.
  move = len > 0.f ? move / v_splat(len) : v_zero();
  move = move * v_splat(speed);

  if (local_player) {
    GameObj* player = as_gameobj(local_player);
    // Without a local player the camera does not move.
    player->move(dt, speed, &move, &m, fc.turn);
    vec4f pos;
    camera_pos = *player->getPos(&pos);
  }
  // Only the horizontal part counts; play_mouse_look interpolates it to roll the camera.
  fc.hspeed = sqrtf(move[0] * move[0] + move[2] * move[2]);
}

void play_mouse_turn(float dx, float dy, float speed)
{
  if (invert_mouse_y) dy = -dy;
  // 0.002 radians per unit of offset: 100 gives 0.2.
  camera_heading -= 0.002f * dx;
  // A single wrap keeps the heading within one full turn either way as long as one call turns it
  // by less than a full turn.
  if (camera_heading >= FULL_TURN)
    camera_heading -= FULL_TURN;
  else if (camera_heading <= -FULL_TURN)
    camera_heading += FULL_TURN;
  camera_pitch = clampf(camera_pitch - 0.002f * dy, -QUARTER_TURN, QUARTER_TURN);
  camera_roll += 0.002f * dx * speed * 0.2f;
}

bool close_screen_over_play()
{
  if (spells_gui_screen) {
    // close_spells_ui may be null; the open spell screen still counts as closed.
    if (close_spells_ui) close_spells_ui();
    return true;
  }
  if (button_state(BUTTON_MAP)) {
    hold_button_up(BUTTON_MAP);
    return true;
  }
  return false;
}

// Mouse look of the play camera, once per frame.
static void play_mouse_look(float t)
{
  FlyControl& fc = fly_control;
  float s = fc.prev_hspeed + (fc.hspeed - fc.prev_hspeed) * 20.f * t;
  if (!isMouseOver() || !isAppActive) {
    fc.mouse_captured = false;
    shouldHideMouse = false;
    return;
  }
  if (update_spells_ui_mouse(t)) {
    fc.mouse_captured = false;
    return;
  }
  float dx, dy;
  take_pointer_offset(&dx, &dy);
  // The first frame after capture only takes the offset, so the pointer's earlier position does
  // not swing the camera.
  if (fc.mouse_captured) play_mouse_turn(dx, dy, s);
  fc.mouse_captured = true;
  shouldHideMouse = true;
}

void PlayGameMode::enter(GameMode* previous)
{
  reset_fly_control();
  claim_play_input();
  // onLeaveDevMode is called only when play is entered from dev_mode with a local player.
  if (previous == dev_mode && local_player) as_gameobj(local_player)->onLeaveDevMode();
}

void PlayGameMode::leave(GameMode*) {}

void PlayGameMode::update(float dt)
{
  begin_camera_tick(dt);
  update_play_input();
  play_tick(dt);
  cur_view_itm = get_camera_view(dt);
  handle_dev_hotkeys();
  // While paused, the camera and hotkeys keep running, but the world and the spell UI stop.
  if (!world_paused) {
    save_prev_sky_state(dt);
    world_tick(dt);
    update_spells_ui(dt);
  }
}

void PlayGameMode::render(float t)
{
  play_mouse_look(t);
  render_scene(t);
  apply_post_effects();
}

// The play display, and the world map over it while the map button is held.
void PlayGameMode::drawOverlay(float t)
{
  draw_spells_ui(t);
  // render_dev_world_map may be null, and is then skipped.
  if (render_dev_world_map) render_dev_world_map(t);
}

// ---- game menu: over the world as it stood at the last tick ----

void GameMenuMode::enter(GameMode* prev)
{
  previous = prev;
  open_game_menu();
}

void GameMenuMode::leave(GameMode*) { close_game_menu(); }

void GameMenuMode::update(float dt)
{
  begin_camera_tick(dt);
  handle_dev_hotkeys();
  cur_view_itm = get_camera_view(dt);
  update_game_menu(dt);
  invalidate_land_textures();
  // The menu returns to the mode it was entered from once the plug-in sets should_close_game_menu.
  if (should_close_game_menu && previous != cur_game_mode) set_game_mode(previous);
}

void GameMenuMode::render(float)
{
  // A fixed t of one full tick (0.05 s) draws the state of the last tick, so the picture stays
  // still between frames.
  render_scene(0.05f);
  apply_post_effects();
}

void GameMenuMode::drawOverlay(float t) { draw_game_menu(t); }
