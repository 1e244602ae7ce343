// The game's life: start-up in a fixed order ending in the main menu, the
// 20-a-second tick (the current mode's update, then the listener, music, GUI
// clean-up and a forced plug-in reload when asked), the world step the modes
// run, the frame (the mode's scene and overlay, then the error message, the
// visual log and the camera line), the loading screen, the once-a-second
// hot-reload poll, the device-reset hook and shut-down in about the reverse
// order of start-up. The engine calls the entry points of
// engine/gameShellServices.h; this header adds what the modes, the renderer
// and the plug-in's menus use. Main thread only.
//
// Leaving play saves the game first, as entering a world and the warp do:
// the plug-in's Quit and Main menu call save_before_leaving and ask the
// player when it fails; closing the window, Alt+F4 and SIGTERM (which SDL
// turns into a quit request) have no one to ask, so close_game saves, logs
// the outcome and goes on closing. That save may take at most
// close_save_limit_seconds: past it the process ends without it (the slot
// then holds the game as it was before that save began). A fatal error
// raised inside a script call closes everything but the scripts, the plug-in
// and the save: those are in use below it on the stack.
//
// With QM_LOG_TICKS set (not "0") when init_game runs, every tick logs
// "tick N": a test reads the rate the game runs at from its log.
#pragma once

#include "engine/d3d_misc.h"
#include "engine/d3d_shaders.h"
#include "engine/renderBatch.h"

// Render resources owned by the game: the scene picture (screen size) and the
// quarter-size shadow and G-buffer copies; 0 when not made.
extern Texture scene_image;
extern Texture shadow_image, shadow_blur_image, gbuf0_quarter, gbuf1_quarter;
// The deferred path's shaders (high quality only).
extern Shader* deferred_final_shader;
extern Shader* deferred_light_shader;
extern Shader* deferred_shadow_blur_shader;
// The loading screen's background quad; the scene grab gives it scene_image.
extern StdRenderBatchState loading_image_state;

// One world step: fluid surfaces, heights, fluid, effects, the plug-in's objects.
void world_tick(float dt);
// Runs the world alone for that many seconds in 0.05 s steps behind the
// splash "Simulating the world" (shown at most about 20 times a second, so
// the run is not bound to the display's rate); nothing for seconds <= 0.
// Cut short when the program is asked to close meanwhile (the window closed,
// SIGTERM), so that closing never waits for the rest of the run.
void simulate_world(float seconds);
// True while a game is played that a save would write: a universe in a slot.
bool game_in_play();
// The save before play ends, logged as "saving the game before leaving" and
// its outcome. True when saved or when no game is in play; false with the
// error shown (the game goes on).
bool save_before_leaving();
// Ends the program at the end of this tick as closing the window does, but
// without the close's own save: the game was saved for leaving, or the
// player chose to leave it unsaved.
void quit_after_leaving_play();
// Set by quit_after_leaving_play, cleared by init_game.
extern bool quit_settled;
// The limit of the close's save (10).
extern int close_save_limit_seconds;
// close_game's first step: with a quit asked for (app_quit_requested) that
// no menu has settled and a game in play, saves it within the limit and logs
// the outcome. close_game tries it once.
void save_at_close();

// Releases and makes again the four quarter-size textures; fatal
// "Can't create low-resolution scene textures" when one cannot be made.
void init_low_res_scene_textures();
