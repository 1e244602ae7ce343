// Missiles, lasting sources and the thunderstorm: their flight, their work
// on the world and their saved state.
#include "gameobj/missiles.h"
#include "gameobj/buildings.h"
#include "gameobj/creatures.h"
#include "gameobj/effects.h"
#include "gameobj/sounds.h"
#include "gameobj/spellValues.h"

#include "gameshell/proximity.h"
#include "gameshell/soundEvents.h"
#include "world/hmGen.h"
#include "worldrender/lightning.h"
#include "worldrender/trails.h"
#include "scripting/fxScript.h"

#include "engine/debug.h"
#include "engine/random.h"

#include <cmath>

namespace
{
vec4f missile_rgba(float r, float g, float b, float a) { return make4f(r, g, b, a); }

// Reads one float and throws InputStream::Exception, carrying the stream position, when it is not
// finite or lies outside lo to hi (both ends allowed). The loadState methods below use it instead
// of reading values raw.
float read_finite(InputStream& s, float lo, float hi)
{
  float v = s.readValue<float>();
  if (!std::isfinite(v) || v < lo || v > hi) throw InputStream::Exception("bad value in a spell's saved state", s.tell());
  return v;
}

// Calls fn(cell, d) for every cell whose corner lies closer than r to (x, z).
// Far out only the place within the world matters; a position that is not a
// number or a radius past a few worlds selects no cell.
template <class Fn>
void for_cells_in_radius(float x, float z, float r, Fn fn)
{
  // The negated test also turns away a NaN radius. A zero or negative radius gets here but selects
  // nothing, because no distance is below it.
  if (!std::isfinite(x) || !std::isfinite(z) || !(r <= 1024.f)) return;
  // fmod keeps the sign of x and stays within ±256, so the int bounds below stay small. For
  // example, x = 2000000.5 becomes 128.5.
  if (std::fabs(x) >= 1048576.f) x = std::fmod(x, 256.f);
  if (std::fabs(z) >= 1048576.f) z = std::fmod(z, 256.f);
  // The square of integer corners that could lie within r. For example, x = 10.3 and r = 2 give
  // columns 8 to 13.
  const int x0 = int(floorf(x - r)), x1 = int(ceilf(x + r));
  const int z0 = int(floorf(z - r)), z1 = int(ceilf(z + r));
  for (int cz = z0; cz <= z1; ++cz)
    for (int cx = x0; cx <= x1; ++cx) {
      const float dx = float(cx) - x, dz = float(cz) - z;
      const float d = sqrtf(dx * dx + dz * dz);
      // The test is strict, so fn only runs when r > 0 and d / r < 1. Callers that divide by r or
      // fade by 1 - d / r depend on this.
      if (d < r) fn(HeightmapData::cell_index(cx, cz), d);
    }
}
}  // namespace

// ---- shared ----

float read_spell_time(InputStream& s) { return read_finite(s, 0.f, 3600.f); }

unsigned spell_sound(const char* event, vec4f at) { return world_sound(event, at); }

void spell_glow_fx(vec4f at)
{
  // The sparkle starts half a unit above the point and moves upward.
  call_fx_script("magic_sparkle", at + make4f(0, 0.5f, 0, 0), make4f(0, 1, 0, 0), missile_rgba(0.8f, 0.7f, 1.f, 1.f), 0.3f);
}

int hurt_in_radius(vec4f at, float r, float amount, const char* by)
{
  // A negative or NaN radius hurts nothing and returns 0.
  if (!(r >= 0.f)) return 0;
  // A creature's body reaches farther than the footprint it is filed under.
  const float reach = r + MOST_BODY_REACH;
  ProximityQuery q;
  // The query is a rectangle in x and z, widened by the body reach on each side.
  q.proximityQuery(make4f(at[0] - reach, at[2] - reach, at[0] + reach, at[2] + reach), false);
  // Gathered first: a hurt object may leave the grid or go.
  DynArray<PluginObject*> hit;
  for (int b : q.bins)
    for (GameObj* o : proximity[b]) {
      PluginObject* p = static_cast<PluginObject*>(o);
      // The same object can be filed in more than one bin. The find check keeps it from being hurt
      // or counted twice. Objects with the low flag bit set are skipped, as hurt_by skips them.
      if ((p->flags & 1) || hit.find(p) >= 0) continue;
      float d;
      if (Creature* c = dynamic_cast<Creature*>(p)) {
        // A creature's distance is taken to its body. Any other object's distance is taken from
        // its nearest wrapped image, in three dimensions.
        d = distance_to_body(creature_body(*c, at), at);
      } else {
        const vec4f off = nearest_world_image(p->pos, at) - at;
        d = std::sqrt(off[0] * off[0] + off[1] * off[1] + off[2] * off[2]);
      }
      // The test is inclusive, unlike the strict cell test of for_cells_in_radius.
      if (d <= r) hit.push_back(p);
    }
  for (PluginObject* p : hit) hurt_by(p, amount, at, by);
  // Returns the number of distinct objects gathered within r.
  return hit.num;
}

void hurt_by(PluginObject* target, float amount, vec4f at, const char* by)
{
  // A null target, or one with the low flag bit set, takes no harm.
  if (!target || (target->flags & 1)) return;
  Creature* c = by ? dynamic_cast<Creature*>(target) : nullptr;
  // Logs only when a name is given, the target is a Creature and the amount is positive. The
  // health shown is the value expected after the hit, since hurt has not run yet.
  if (c && amount > 0.f)
    debug("gameobj: a %s hits a %s at (%.2f %.2f %.2f); its health %.1f", by, c->getClassName(), at[0], at[1], at[2],
          c->health - amount);
  target->hurt(amount);
}

void bump_targets(float x, float z, float r, float dh)
{
  // Adds dh·(1 − d²/r²)² to the target heights, not to the current land. The result is a smooth
  // bump, full at the centre and zero at the rim. For example, r = 4, d = 2 and dh = 2 give k =
  // 0.75 and a rise of 1.125.
  for_cells_in_radius(x, z, r, [&](int cell, float d) {
    const float k = 1.f - (d * d) / (r * r);
    HeightmapData::target_hmap[cell] += dh * (k * k);
  });
}

void lightning_strike(float x, float z, float r, float harm, const char* by)
{
  strike_lightning(make4f(x, 0.f, z, 1.f), make4f(0, 0, 1, 0), 0.f);
  // The harm is centred at the land's height under (x, z). The count of creatures hit is dropped.
  hurt_in_radius(make4f(x, land_height(x, z), z, 1.f), r, harm, by);
}

void lightning_bolt_to(vec4f at)
{
  // As strike_lightning draws it onto the land: from high above, a little
  // to the side, bent on its way.
  const vec4f start = at + make4f(rnd_float_signed() * 6.f, 45.f, rnd_float_signed() * 6.f, 0.f);
  // The bend comes from a tangent that covers 0.4 of the path plus a random sideways push.
  const vec4f tangent = (at - start) * v_splat(0.4f) + make4f(rnd_float_signed() * 8.f, 0.f, rnd_float_signed() * 8.f, 0.f);
  add_lightning_fx(start, at, tangent, 0.45f, 7.f, 2.5f, 0.7f, 0xFFD0E0FFu, 40);
  call_fx_script("magic_sparkle", at, make4f(0, 1, 0, 0), missile_rgba(0.7f, 0.8f, 1.f, 1.f), 1.5f);
}

Creature* creature_in_aim(const SpellAim& aim, vec4f* at)
{
  // The search reaches only as far as the aimed land point when there is one, so a creature behind
  // that point is not found. Otherwise it reaches MAX_CAST_RANGE.
  float range = MAX_CAST_RANGE;
  if (aim.onLand) {
    const vec4f d = nearest_world_image(aim.target, aim.from) - aim.from;
    range = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  }
  float dist = 0.f;
  // No padding is used here, unlike MISSILE_PAD for missiles in flight.
  Creature* c = first_creature_on(aim.from, aim.dir, range, 0.f, &dist);
  // The hit point is wrapped into the world in x and z and given w = 1, which makes it a point.
  if (c && at) {
    *at = aim.from + aim.dir * v_splat(dist);
    (*at)[0] = wrap_into_world((*at)[0]);
    (*at)[2] = wrap_into_world((*at)[2]);
    (*at)[3] = 1.f;
  }
  return c;
}

// ---- missiles ----

Missile::~Missile()
{
  if (trail >= 0) stop_trail_fx(trail);
}

void Missile::tick(float dt)
{
  // A spent missile, such as one loaded from an empty state, is destroyed on its first tick
  // without any impact.
  if (spent) {
    destroy();
    return;
  }
  // Gravity changes the velocity before the step, so this tick's path already curves with it.
  vel[1] -= gravity() * dt;
  // This tick's path, taken as straight, traced as the view's aim is.
  const vec4f step = vel * v_splat(dt);
  float len = v_extract_x(v_length3(step));
  const vec4f dir = len > 1e-6f ? step / v_splat(len) : make4f(0.f, -1.f, 0.f, 0.f);
  // A zero, tiny or NaN step gives length 0 and a straight-down direction, so the traces below
  // cover no distance.
  if (!(len > 1e-6f)) len = 0.f;
  vec4f next = pos + step;
  life -= dt;
  const RayHit hit = trace_world_ray(pos, dir, len);
  if (hit != RAY_MISSED) next = pos + dir * v_splat(len);
  // A creature's body in its way, before the land, in three dimensions.
  float at_body = 0.f;
  // Only missiles whose hitsCreatures() is true look for bodies. at_body is the distance along
  // dir, and it replaces the landing point.
  Creature* body = hitsCreatures() ? first_creature_on(pos, dir, len, MISSILE_PAD, &at_body) : nullptr;
  if (body) next = pos + dir * v_splat(at_body);
  // Only x and z wrap; the height is left as it is.
  next[0] = wrap_into_world(next[0]);
  next[2] = wrap_into_world(next[2]);
  // A missile lands on a body, on a hit of the world ray, or in the air when its life runs out.
  // struckCreature is set before impact so that MeteorMissile::impact can read it.
  if (body || hit != RAY_MISSED || life <= 0.f) {
    pos = next;
    struckCreature = body != nullptr;
    debug("gameobj: %s lands at (%.2f %.2f %.2f) %s%s", getClassName(), pos[0], pos[1], pos[2],
          body ? "on a " : hit == RAY_HIT_BUILDING ? "on a building" : hit == RAY_HIT_LAND ? "on the land" : "in the air",
          body ? body->getClassName() : "");
    impact(pos);
    destroy();
    return;
  }
  pos = next;
  follow_sound(&sound, flightSound(), pos, vel);
  const vec4f side = make4f(0.f, 0.3f, 0.f, 0.f);
  // A new trail starts when there is none or the old one has died. Otherwise the trail grows by
  // one point.
  if (trail < 0 || !trails[trail].isAlive()) {
    trail = add_trail_fx(pos, vel, side, 0.5f, trailColor());
    if (trail >= 0) set_trail_tc(trail, 4.f, 0.5f, 0.f, 0.5f, 0.75f);
  } else {
    add_trail_point(trail, pos, vel, side);
  }
  call_fx_script(fxName(), pos, vel * v_splat(0.1f), missile_rgba(1.f, 0.7f, 0.3f, 1.f), fxSize());
}

void Missile::onDestroy()
{
  end_sound(&sound);
  PluginObject::onDestroy();
}

void Missile::saveState(OutputStream& s)
{
  // A spent missile writes nothing. On load, its empty state marks it spent again, so it goes on
  // its next tick.
  if (spent) return;
  // The order is velocity x, y, z, then life, as loadState reads it back. The velocity must stay
  // within ±1000 and the life within 0 to 3600.
  const float v[4] = {vel[0], vel[1], vel[2], life};
  s.write(v, sizeof(v));
}

void Missile::loadState(InputStream& s)
{
  // The land spells' missiles were kept without state before they flew.
  if (saved_state_is_empty(s)) {
    spent = true;
    return;
  }
  float v[3];
  for (float& c : v) c = read_finite(s, -1000.f, 1000.f);
  vel = make4f(v[0], v[1], v[2], 0.f);
  life = read_spell_time(s);
}

void Fireball::impact(vec4f at)
{
  const SpellValues* sv = spell_values(39);
  hurt_in_radius(at, sv->radius, sv->amount, getClassName());
  const int cell = cell_under(at[0], at[2]);
  // The cell index splits into a row (high bits) and a column (low 8 bits). For example, cell 513
  // reads water[2][1].
  const bool wet = HeightmapData::water[cell >> 8][cell & 255].amount > 0.f;
  spell_sound(wet ? "fireball_hit_water" : "fireball_hit", at);
  call_fx_script(wet ? "steam_puff" : "fire_burst", at, make4f(0, 1, 0, 0), missile_rgba(1.f, 0.6f, 0.2f, 1.f), 1.5f);
}

void Waterball::impact(vec4f at)
{
  const SpellValues* sv = spell_values(40);
  const float r = sv->radius, depth = sv->amount;
  // Water fades linearly from the full depth at the centre to none at the rim. For example, r = 4
  // and d = 1 add 0.75 of the depth.
  for_cells_in_radius(at[0], at[2], r, [&](int cell, float d) { add_cell_water(cell, depth * (1.f - d / r)); });
  spell_sound("fireball_hit_water", at);
  call_fx_script("water_splash", at, make4f(0, 4, 0, 0), missile_rgba(0.6f, 0.7f, 1.f, 1.f), 1.5f);
}

void MeteorMissile::impact(vec4f at)
{
  const SpellValues* sv = spell_values(43);
  // Burst on a creature in the air, it leaves the land as it was.
  if (!struckCreature) HeightmapData::genCrater(Point2{at[0], at[2]}, sv->radius, METEOR_DEPTH, HeightmapData::target_hmap);
  hurt_in_radius(at, 2.f * sv->radius, sv->amount, getClassName());
  spell_sound("meteor_hit", at);
  call_fx_script("fire_burst", at, make4f(0, 6, 0, 0), missile_rgba(1.f, 0.6f, 0.2f, 1.f), 3.f);
  call_fx_script("smoke_column", at, make4f(0.3f, 0, 0.2f, 0), missile_rgba(0.3f, 0.3f, 0.3f, 0.8f), 2.f);
}

// ---- land spells, where they land ----

void aim_land_missile(Missile* m, vec4f from, vec4f target)
{
  // The short way across the world's wrap.
  const vec4f d = make4f(wrapped_world_delta(target[0], from[0]), target[1] - from[1],
                         wrapped_world_delta(target[2], from[2]), 0.f);
  const float len = v_extract_x(v_length3(d));
  // The velocity has speed LAND_MISSILE_SPEED and takes the short way across the wrap. It is
  // straight down when the target is within 1e-3. The life is the flight time plus one second, so
  // on running out the missile lands in the air.
  m->vel = len > 1e-3f ? d * v_splat(LAND_MISSILE_SPEED / len) : make4f(0.f, -LAND_MISSILE_SPEED, 0.f, 0.f);
  // Time to get there and a little more: it lands where the land is then.
  m->life = len / LAND_MISSILE_SPEED + 1.f;
}

void FaultMissile::impact(vec4f at)
{
  // The fault runs across the flight: its cliff faces the caster.
  Point2 normal{vel[0], vel[2]};
  const float len = sqrtf(normal.x * normal.x + normal.z * normal.z);
  // The normal comes from the horizontal velocity. A vertical flight falls back to (0, 1).
  normal = len > 1e-4f ? Point2{normal.x / len, normal.z / len} : Point2{0.f, 1.f};
  HeightmapData::genFault(Point2{at[0], at[2]}, normal, spell_values(41)->amount, 0.5f, 4.f, nullptr,
                          HeightmapData::GT_ROCK, 255, HeightmapData::target_hmap);
  spell_sound("generic_cast", at);
}

void HillMissile::impact(vec4f at)
{
  const SpellValues* sv = spell_values(44);
  // A hill; PitMissile uses the same bump with a negated amount.
  bump_targets(at[0], at[2], sv->radius, sv->amount);
  spell_sound("generic_cast", at);
}

void PitMissile::impact(vec4f at)
{
  const SpellValues* sv = spell_values(45);
  bump_targets(at[0], at[2], sv->radius, -sv->amount);
  spell_sound("generic_cast", at);
}

void VolcanoMissile::impact(vec4f at)
{
  const SpellValues* sv = spell_values(46);
  // A cone rises, and lava wells up from its top for a while.
  bump_targets(at[0], at[2], sv->radius, VOLCANO_CONE);
  LavaSource* l = new_object<LavaSource>(at);
  // The lava wells over 0.4 of the cone's radius. For example, a radius of 10 gives 4.
  l->radius = sv->radius * 0.4f;
  l->rate = sv->amount;
  l->timeLeft = sv->duration;
  // The cone bursts open as a vent does when it erupts.
  spell_sound("volcano_explosion", at);
  debug("gameobj: the Volcano erupts at %.0f %.0f", at[0], at[2]);
}

namespace
{
void open_water_source(vec4f at, int id, float sign)
{
  const SpellValues* sv = spell_values(id);
  WaterSource* w = new_object<WaterSource>(at);
  w->radius = sv->radius;
  // A sign of +1 pours water, as a source; −1 drains it, as a sink.
  w->rate = sign * sv->amount;
  w->timeLeft = sv->duration;
  spell_sound("generic_cast", at);
}
}  // namespace

void WaterSourceMissile::impact(vec4f at) { open_water_source(at, 47, 1.f); }
void WaterSinkMissile::impact(vec4f at) { open_water_source(at, 48, -1.f); }

void ThunderstormMissile::impact(vec4f at)
{
  const SpellValues* sv = spell_values(49);
  ThunderstormObject* t = new_object<ThunderstormObject>(at);
  t->radius = sv->radius;
  t->harm = sv->amount;
  t->strikeRate = sv->speed;
  t->timeLeft = sv->duration;
  // The first bolt falls 0.3 s after the storm begins.
  t->nextStrike = 0.3f;
}

// ---- sources ----

void FluidSource::tick(float dt)
{
  const float r = radius, q = rate * dt;
  // rate is per second. A negative rate drains, with the same linear fade from the centre.
  for_cells_in_radius(pos[0], pos[2], r, [&](int cell, float d) { pour(cell, q * (1.f - d / r)); });
  timeLeft -= dt;
  // The final tick still pours before the object is destroyed.
  if (timeLeft <= 0.f) destroy();
}

void FluidSource::saveState(OutputStream& s)
{
  // The order is radius, rate, then time left, which loadState checks against 0.5 to 64, ±100 and
  // 0 to 3600.
  const float v[3] = {radius, rate, timeLeft};
  s.write(v, sizeof(v));
}

void FluidSource::loadState(InputStream& s)
{
  radius = read_finite(s, 0.5f, 64.f);
  rate = read_finite(s, -100.f, 100.f);
  timeLeft = read_spell_time(s);
}

void WaterSource::tick(float dt)
{
  const vec4f at = make4f(pos[0], surface_height(pos[0], pos[2]), pos[2], 1.f);
  // Counts twentieths of the time left and shows the effect on every third. For example, 1.5 s
  // gives 30, which is shown, and 2.0 s gives 40, which is not.
  if (int(timeLeft * 20.f) % 3 == 0) {
    if (rate > 0.f)
      call_fx_script("water_splash", at, make4f(0, 3, 0, 0), missile_rgba(0.6f, 0.75f, 1.f, 1.f), 0.4f);
    else
      call_fx_script("magic_sparkle", at, make4f(0, -1, 0, 0), missile_rgba(0.3f, 0.5f, 1.f, 1.f), 0.4f);
  }
  FluidSource::tick(dt);
}

void LavaSource::tick(float dt)
{
  const vec4f at = make4f(pos[0], surface_height(pos[0], pos[2]), pos[2], 1.f);
  // Keeps the eruption sound at the vent each tick; onDestroy ends it.
  follow_sound(&sound, "volcano_eruption", at, v_zero());
  // Lava spits on every second twentieth of the time left, smoke on every fifth.
  if (int(timeLeft * 20.f) % 2 == 0) call_fx_script("lava_spit", at, make4f(0, 1, 0, 0), missile_rgba(1.f, 0.45f, 0.1f, 1.f), 0.8f);
  if (int(timeLeft * 20.f) % 5 == 0)
    call_fx_script("smoke_column", at + make4f(0, 2, 0, 0), make4f(0.3f, 0, 0.1f, 0), missile_rgba(0.25f, 0.25f, 0.25f, 0.8f), 1.f);
  FluidSource::tick(dt);
}

void LavaSource::onDestroy()
{
  end_sound(&sound);
  ListedObject<LavaSource, FluidSource>::onDestroy();
}

// ---- thunderstorm ----

void ThunderstormObject::tick(float dt)
{
  // The rain is even across the disc, STORM_RAIN per second, with no fade.
  for_cells_in_radius(pos[0], pos[2], radius, [&](int cell, float) { add_cell_water(cell, STORM_RAIN * dt); });
  // Four falling drops per tick, at random points of the square around the storm, 14 above the
  // land.
  for (int i = 0; i < 4; ++i) {
    const float x = pos[0] + rnd_float_signed() * radius, z = pos[2] + rnd_float_signed() * radius;
    call_fx_script("water_splash", make4f(x, land_height(x, z) + 14.f, z, 1.f), make4f(0, -18, 0, 0),
                   missile_rgba(0.7f, 0.75f, 0.9f, 0.7f), 0.1f);
  }
  nextStrike -= dt;
  if (nextStrike <= 0.f) {
    // Adding rather than resetting keeps the leftover time, so a rate of 2 strikes every 0.5 s on
    // average. A rate of 0 strikes once a second.
    nextStrike += strikeRate > 0.f ? 1.f / strikeRate : 1.f;
    // A point of the storm's disc.
    const float a = rnd_float() * 6.2831853f, d = sqrtf(rnd_float()) * radius;
    const float x = wrap_into_world(pos[0] + cosf(a) * d), z = wrap_into_world(pos[2] + sinf(a) * d);
    // Each bolt's own harm radius comes from spell_values(51), not from the storm's radius.
    lightning_strike(x, z, spell_values(51)->radius, harm, getClassName());
    spell_sound("thstorm_lightning", make4f(x, land_height(x, z), z, 1.f));
  }
  timeLeft -= dt;
  if (timeLeft <= 0.f) destroy();
}

void ThunderstormObject::saveState(OutputStream& s)
{
  // The order is radius, harm, rate, time left, then the next strike's wait, as loadState reads
  // them.
  const float v[5] = {radius, harm, strikeRate, timeLeft, nextStrike};
  s.write(v, sizeof(v));
}

void ThunderstormObject::loadState(InputStream& s)
{
  radius = read_finite(s, 0.5f, 64.f);
  harm = read_finite(s, 0.f, 10000.f);
  strikeRate = read_finite(s, 0.f, 100.f);
  timeLeft = read_spell_time(s);
  nextStrike = read_spell_time(s);
}
