/*
 * Guard towers and castles count down a reload timer. When it runs out, they ask shoot_at_creature
 * for a missile of their own class aimed at the nearest creature in range. Both first keep their
 * building foot on the land and destroy themselves when that fails; the local player's castle also
 * hands back the Castle spell and reports shaking. HomingMissile steers toward its weak target
 * each tick, strikes it when it is within this step's reach, and otherwise bursts on the ground or
 * when its life runs out. Saving writes velocity, life and a target reference that onLoaded
 * resolves after loading; an empty saved state marks the missile spent.
 */
#include "gameobj/towers.h"
#include "gameobj/notices.h"

#include <cmath>

#include "gameobj/creatures.h"
#include "gameobj/scenery.h"
#include "gameobj/sounds.h"
#include "gameobj/spellCast.h"
#include "scripting/fxScript.h"
#include "worldrender/trails.h"

namespace
{
// Added to the distance one tick covers to decide a hit, so a fast missile cannot step past its
// target between ticks: at 24 units/s and dt 1/60 the reach is 1.5 + 0.4 = 1.9 units.
const float HIT_RADIUS = 1.5f;
const float STEER = 6.f;  // how fast the missile turns after its target (1/s)
const int CASTLE_SPELL = 68;

float length3(vec4f v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

bool finite3(vec4f v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }
}  // namespace

template <class T>
T* shoot_at_creature(vec4f watch, vec4f from, float range)
{
  // A full world fires nothing, and the caller then leaves its reload at zero, so the shot is
  // tried again next tick.
  Creature* prey = world_has_room(1) ? nearest_creature(watch, range) : nullptr;
  if (!prey) return nullptr;
  // Aims at the copy of the prey nearest to the muzzle in the wrapped world, so a creature just
  // over the edge is shot at the short way.
  const vec4f aim = nearest_world_image(prey->pos, from) - from;
  const float len = length3(aim);
  T* m = new_object<T>(from);
  // With prey sitting on the muzzle (aim shorter than 1e-3), the shot goes straight up rather than
  // dividing by almost zero.
  m->vel = len > 1e-3f ? aim * v_splat(TOWER_MISSILE_SPEED / len) : make4f(0.f, TOWER_MISSILE_SPEED, 0.f, 0.f);
  m->target = prey;
  call_fx_script("fire_burst", from, make4f(0.f, 1.f, 0.f, 0.f), make4f(1.f, 0.6f, 0.2f, 1.f), 0.4f);
  return m;
}
// Both missile classes are instantiated here because the template body exists only in this file.
template GuardTowerMissile* shoot_at_creature<GuardTowerMissile>(vec4f, vec4f, float);
template CastleMissile* shoot_at_creature<CastleMissile>(vec4f, vec4f, float);

void GuardTower::tick(float dt)
{
  // The foot is kept before the reload runs, so a tower whose land failed is gone before it can
  // shoot.
  if (!keep_building_on_land(*this, foot, TOWER_BUILDING, dt)) {
    destroy();
    return;
  }
  reload -= dt;
  if (reload > 0.f) return;
  const vec4f top = pos + make4f(0.f, TOWER_TOP, 0.f, 0.f);
  // A shot restarts the reload; finding no prey leaves it at 0 so the search repeats each tick
  // until something comes in range.
  reload = shoot_at_creature<GuardTowerMissile>(pos, top, TOWER_RANGE) ? TOWER_RELOAD : 0.f;
}

void CastleObject::tick(float dt)
{
  // Read before keep_building_on_land updates the foot, so the rise in strain over this one tick
  // can be compared with BUILDING_SHAKEN.
  const float strain = foot.strain;
  // Only the local player's castle gets the spell back and the notices; any other castle falls
  // silently.
  const bool home = player.get() && player.get() == local_player;
  if (!keep_building_on_land(*this, foot, CASTLE_BUILDING, dt)) {
    // The way back to a home: the Castle spell raises another.
    if (home) {
      add_spell_to_grid_place(CASTLE_SPELL);
      show_notice("Your castle fell with the land under it: the Castle spell raises another");
    }
    destroy();
    return;
  }
  // Land that shook it: more soon would bring it down.
  if (home && foot.strain >= strain + BUILDING_SHAKEN)
    show_notice("Your castle shook: more moving land under it soon would bring it down");
  reload -= dt;
  if (reload > 0.f) return;
  const vec4f top = pos + make4f(0.f, CASTLE_TOP, 0.f, 0.f);
  reload = shoot_at_creature<CastleMissile>(pos, top, CASTLE_RANGE) ? CASTLE_RELOAD : 0.f;
}

void GuardTower::loadState(InputStream& s)
{
  reload = s.readValue<float>();
  // A non-finite reload or one above 60 s throws with the stream position; the foot is read
  // afterwards, in the order saveState writes them.
  if (!std::isfinite(reload) || reload > 60.f) throw InputStream::Exception("guard tower state out of range", s.tell());
  load_building_foot(s, foot);
}

void HomingMissile::tick(float dt)
{
  // A spent missile is removed on its first tick, before it moves, hurts anything or starts a
  // trail or sound.
  if (spent) {
    destroy();
    return;
  }
  life -= dt;
  PluginObject* aim = target.get();
  // A target with flag bit 1 set is dropped, and the missile flies straight on at its last
  // velocity until ground or life ends it.
  if (aim && (aim->flags & 1)) aim = nullptr;
  if (aim) {
    // Steer toward the target at full speed.
    const vec4f to = nearest_world_image(aim->pos, pos) - pos;
    const float len = length3(to);
    if (len < HIT_RADIUS + TOWER_MISSILE_SPEED * dt) {
      hurt_by(aim, TOWER_DAMAGE, pos, getClassName());
      burst();
      return;
    }
    const vec4f want = to * v_splat(TOWER_MISSILE_SPEED / len);
    // Blends the velocity toward the ideal heading at rate STEER, clamped to 1 so a long tick
    // cannot overshoot; at dt 1/60, k is 0.1 and a tenth of the error goes each tick.
    const float k = STEER * dt < 1.f ? STEER * dt : 1.f;
    vel = vel + (want - vel) * v_splat(k);
    const float speed = length3(vel);
    // Renormalised so steering changes only direction; a blended velocity near zero keeps its
    // small length for this step.
    if (speed > 1e-3f) vel = vel * v_splat(TOWER_MISSILE_SPEED / speed);
  }
  pos = pos + vel * v_splat(dt);
  // Only x and z wrap; height is not a wrapped axis.
  pos[0] = wrap_into_world(pos[0]);
  pos[2] = wrap_into_world(pos[2]);

  follow_sound(&sound, flightSound(), pos, vel);
  const vec4f side = make4f(0.f, 0.25f, 0.f, 0.f);
  // The trail is started on the first tick, including after loading, since trail is not saved.
  if (trail < 0) {
    trail = add_trail_fx(pos, vel, side, 0.5f, trailColor());
  } else {
    add_trail_point(trail, pos, vel, side);
  }
  // Life runs down even while homing, so a missile that keeps missing a moving target bursts after
  // TOWER_MISSILE_LIFE seconds.
  if (pos[1] <= land_height(pos[0], pos[2]) || life <= 0.f) burst();
}

// Burns what is round it (creatures, trees) and goes out.
void HomingMissile::burst()
{
  DynArray<PluginObject*> near;
  objects_near(pos, TOWER_BLAST, near);
  for (PluginObject* o : near)
    if (o != target.get()) o->hurt(TOWER_DAMAGE * 0.5f);
  call_fx_script("fire_burst", pos, make4f(0.f, 1.f, 0.f, 0.f), make4f(1.f, 0.5f, 0.1f, 1.f), 1.f);
  destroy();
}

void HomingMissile::onDestroy()
{
  // Stops the trail and the flight sound on every way a missile ends, then lets the base class
  // finish.
  if (trail >= 0) stop_trail_fx(trail);
  trail = -1;
  end_sound(&sound);
  PluginObject::onDestroy();
}

void HomingMissile::saveState(OutputStream& s)
{
  // A spent missile writes nothing, which loads again as an empty state and so stays spent.
  if (spent) return;
  const float v[3] = {vel[0], vel[1], vel[2]};
  s.write(v, sizeof(v));
  s.writeValue(life);
  write_ref(s, target.get());
}

void HomingMissile::loadState(InputStream& s)
{
  // Castles' shots were kept without state before castles shot.
  if (saved_state_is_empty(s)) {
    spent = true;
    return;
  }
  float v[3];
  s.read(v, sizeof(v));
  vel = make4f(v[0], v[1], v[2], 0.f);
  life = s.readValue<float>();
  savedTarget = s.readValue<uint32_t>();
  // The target id is read before the checks to keep the stream in step with saveState; a velocity
  // above four times missile speed or a life outside -1 to TOWER_MISSILE_LIFE throws.
  if (!finite3(vel) || length3(vel) > 4.f * TOWER_MISSILE_SPEED || !(life >= -1.f && life <= TOWER_MISSILE_LIFE))
    throw InputStream::Exception("guard tower missile state out of range", s.tell());
}

// Resolved here rather than in loadState because the referred object may be loaded later than the
// missile.
void HomingMissile::onLoaded() { target = resolve_ref<PluginObject>(savedTarget); }
