/*
 * Runs the gatherers and the mana balls they send home. When a gatherer's charge is full and the
 * local player's castle stands within reach, it spawns a ManaBall holding the charge and aimed at
 * that castle; the ball flies straight over the land and adds its amount to each player owning
 * that castle. Both save a few values and reject out-of-range ones on load; a ball finds its
 * castle again in onLoaded.
 */
#include "gameobj/mana.h"
#include "gameobj/boundNames.h"
#include "gameobj/pickups.h"
#include "gameobj/scenery.h"
#include "gameobj/sounds.h"
#include "gameobj/spellValues.h"

#include "worldrender/trails.h"

#include "engine/debug.h"

#include <cmath>

namespace
{
// Throws with the stream position when the value is not finite or lies outside lo..hi, so a phase
// of 1.5 stops the load.
float read_mana_float(InputStream& s, float lo, float hi, const char* what)
{
  const float v = s.readValue<float>();
  if (!std::isfinite(v) || v < lo || v > hi) throw InputStream::Exception(what, s.tell());
  return v;
}

const float PULSE_SECONDS = 1.6f;  // one beat of a gatherer
const uint32_t MANA_COLOR = 0xE060A0FFu;
}  // namespace

CastleObject* gatherer_castle(vec4f p)
{
  if (!local_player) return nullptr;
  CastleObject* home = local_player->castle.get();
  if (!home || (home->flags & 1)) return nullptr;
  const float dx = wrapped_world_delta(home->pos[0], p[0]), dz = wrapped_world_delta(home->pos[2], p[2]);
  // Distances go across the world's wrap, and the test is inclusive: at exactly GATHERER_REACH the
  // castle still counts.
  return dx * dx + dz * dz <= GATHERER_REACH * GATHERER_REACH ? home : nullptr;
}

// ---- gatherers ----

float ManaGatherer::pulse() const
{
  // sin squared: 0 at phase 0 and 1, and 1 at 0.5, the moment tick spawns its puff.
  const float s = std::sin(phase * 3.14159265f);
  return s * s;
}

void ManaGatherer::tick(float dt)
{
  const float before = phase;
  phase += dt / PULSE_SECONDS;
  // Keeps phase in 0..1 however long dt is: 0.9 plus 0.25 becomes 0.15.
  if (phase >= 1.f) phase -= std::floor(phase);
  // Its pulse shows as a puff of mana at each beat's height.
  if (before < 0.5f && phase >= 0.5f)
    plugin::spawn_magic_missile_fx(pos + make4f(0.f, GATHERER_TOP, 0.f, 0.f), make4f(0.f, 1.f, 0.f, 0.f), MANA_COLOR);
  // It keeps to the ground as the land moves.
  pos[1] = land_height(pos[0], pos[2]);
  if (world_sounds_heard()) follow_sound(&hum, "mana_idle", pos + make4f(0.f, 1.f, 0.f, 0.f), v_zero());
  charge = std::fmin(MANA_BALL_AMOUNT, charge + GATHERER_RATE * dt);
  // A full charge stays full, so a gatherer with no castle in reach or no room in the world tries
  // again each tick.
  if (charge < MANA_BALL_AMOUNT) return;
  CastleObject* castle = gatherer_castle(pos);
  if (!castle || !world_has_room(1)) return;
  ManaBall* ball = new_object<ManaBall>(pos + make4f(0.f, GATHERER_TOP, 0.f, 0.f));
  ball->amount = charge;
  ball->life = MANA_BALL_LIFE;
  ball->target = castle;
  charge = 0.f;
  plugin::spawn_magic_missile_fx(ball->pos, make4f(0.f, 3.f, 0.f, 0.f), MANA_COLOR);
  debug("gameobj: a gatherer sends a mana ball from %.0f %.0f", pos[0], pos[2]);
}

void ManaGatherer::onDestroy()
{
  end_sound(&hum);
  ListedObject<ManaGatherer>::onDestroy();
}

void ManaGatherer::saveState(OutputStream& s)
{
  s.writeValue(charge);
  s.writeValue(phase);
}

void ManaGatherer::loadState(InputStream& s)
{
  if (saved_without_state(s)) return;
  charge = read_mana_float(s, 0.f, MANA_BALL_AMOUNT, "bad mana gatherer charge");
  phase = read_mana_float(s, 0.f, 1.f, "bad mana gatherer pulse");
}

void ManaGatherer::onLoaded() { place_in_proximity(this, 1.f); }

void place_gatherers(uint32_t seed, vec4f castle, float keep_off)
{
  for (int i = 0; i < GATHERERS_PER_WORLD; i++) {
    float x, z;
    if (!pick_open_point(seed, 50u, i, castle, keep_off, keep_off + 40.f, &x, &z)) continue;
    ManaGatherer* g = new_object<ManaGatherer>(make4f(x, land_height(x, z), z, 1.f));
    // Hashed from seed and index, so a given seed always gives the same starting beats.
    g->phase = hash_unit(mix_hash(seed + uint32_t(i)));
    g->onLoaded();
  }
}

// ---- mana balls ----

ManaBall::~ManaBall()
{
  if (trail >= 0) stop_trail_fx(trail);
}

void ManaBall::onDestroy()
{
  end_sound(&sound);
  ListedObject<ManaBall>::onDestroy();
}

void ManaBall::tick(float dt)
{
  CastleObject* castle = target.get();
  life -= dt;
  if (!castle || (castle->flags & 1) || life <= 0.f) {
    plugin::spawn_magic_missile_fx(pos, v_zero(), MANA_COLOR);
    destroy();
    return;
  }
  // Straight for the castle's top, over the land on the way.
  const vec4f goal = nearest_world_image(castle->pos + make4f(0.f, 8.f, 0.f, 0.f), pos);
  const vec4f d = goal - pos;
  const float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const float step = MANA_BALL_SPEED * dt;
  // It arrives when one more step would reach the goal; the added mana is capped at
  // PLAYER_MAX_MANA.
  if (dist <= step) {
    for (Player* p : Player_list)
      if (p->castle.get() == castle) p->mana = std::fmin(PLAYER_MAX_MANA, p->mana + amount);
    debug("gameobj: a mana ball brought %.1f mana to its castle", amount);
    plugin::spawn_magic_missile_fx(goal, make4f(0.f, 2.f, 0.f, 0.f), MANA_COLOR);
    destroy();
    return;
  }
  const vec4f vel = d * v_splat(MANA_BALL_SPEED / dist);
  pos += vel * v_splat(dt);
  pos[0] = wrap_into_world(pos[0]);
  pos[2] = wrap_into_world(pos[2]);
  pos[1] = std::fmax(pos[1], land_height(pos[0], pos[2]) + 2.f);
  if (world_sounds_heard()) follow_sound(&sound, "generic_missile", pos, vel);
  const vec4f side = make4f(0.f, 0.25f, 0.f, 0.f);
  // A new trail starts when none is held or the old one died; if adding fails, the next tick tries
  // again.
  if (trail < 0 || !trails[trail].isAlive()) {
    trail = add_trail_fx(pos, vel, side, 0.4f, D3dColor(MANA_COLOR));
    if (trail >= 0) set_trail_tc(trail, 4.f, 0.5f, 0.f, 0.5f, 0.75f);
  } else {
    add_trail_point(trail, pos, vel, side);
  }
}

void ManaBall::saveState(OutputStream& s)
{
  s.writeValue(amount);
  s.writeValue(life);
  write_ref(s, target.get());
}

void ManaBall::loadState(InputStream& s)
{
  if (saved_without_state(s)) return;  // no castle to fly to: it fades at once
  amount = read_mana_float(s, 0.f, PLAYER_MAX_MANA, "bad mana ball amount");
  life = read_mana_float(s, -1.f, 3600.f, "bad mana ball life");
  // Resolved in onLoaded; 0 leaves the target empty, so the ball fades on its first tick.
  savedTarget = s.readValue<uint32_t>();
}

void ManaBall::onLoaded()
{
  if (savedTarget) target = resolve_ref<CastleObject>(savedTarget);
}
