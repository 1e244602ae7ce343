// What the effect script needs from outside scripting: the world renderer's
// two particle pools. (Its reload also empties every common effect through
// reset_common_fx, declared with the world script's needs in
// hmGenScriptServices.h.)
//
// Scripting only declares these; the world renderer defines them, and test
// programs supply their own doubles. Main thread only.
#pragma once

#include "engine/color.h"
#include "engine/ramps.h"
#include "engine/vec4f.h"

// Whom the particles added from now on count against: the game's own code
// (no cap), the effect script of its own accord (update_fx, running its
// files), or the effect script making an effect the game asked it for
// (call_fx_script). The script's two shares are capped per pool (the world
// renderer's commonFx.h); the effect script sets this around each spawn and
// puts back PARTICLES_OF_GAME.
enum ParticleShare
{
  PARTICLES_OF_GAME,
  PARTICLES_OF_SCRIPT,
  PARTICLES_FOR_GAME,
  PARTICLE_SHARES
};
extern int particle_share;

// Adds one particle to the alpha-blended pool: position, velocity and
// acceleration; life and start delay in seconds; base size and colour; the
// sprite's centre and size in the effect atlas (texels); base roll and the
// factor of the roll ramp; colour, size and roll over the normalised age
// (each ramp may be null). Dropped past the cap of the current share; life,
// delay and the other values are held within the bounds of commonFx.h.
void add_blend_particle(vec4f pos, vec4f vel, vec4f accel, float life, float delay, float size, D3dColor color,
                        float mapU, float mapV, float mapSize, float startRoll, float rollScale,
                        ColorRamp* colorAnim, FloatRamp* sizeAnim, FloatRamp* rollAnim);
// The same for the additive (glow) pool.
void add_glow_particle(vec4f pos, vec4f vel, vec4f accel, float life, float delay, float size, D3dColor color,
                       float mapU, float mapV, float mapSize, float startRoll, float rollScale,
                       ColorRamp* colorAnim, FloatRamp* sizeAnim, FloatRamp* rollAnim);
// Whether either pool holds a particle: a particle reads its ramps for as long
// as it lives.
bool any_particle_alive();
