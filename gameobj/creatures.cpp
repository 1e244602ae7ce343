#include "gameobj/creatures.h"

#include <cmath>

#include "gameobj/blowMark.h"
#include "gameobj/buildings.h"
#include "gameobj/devtools.h"
#include "gameobj/pickups.h"
#include "gameobj/scenery.h"
#include "gameobj/sounds.h"
#include "gameshell/gameModes.h"
#include "gameshell/audio.h"
#include "gameshell/gameCamera.h"
#include "gameshell/proximity.h"
#include "gameshell/soundEvents.h"
#include "scripting/fxScript.h"
#include "world/heightmapData.h"

#include "engine/debug.h"

// Flyers outpace a player who only cruises (8 units a second) but not one who
// dashes (16): fleeing, or reaching a castle, stays possible. The bounds are
// the bodies' as tools/make_meshes.cpp models them: a bird's wing tips; the
// far end of a wyvern's tail spade (4.3 along its path behind the head, and
// 0.9 more) and of the crawler's tail (2.5 along, 0.9 more with its spines).
// A bird swoops at the player; a walker spits and a wyvern breathes fire
// from where it stands (creatureBlows.h).
//                                health speed dash  fly   sight hunt   reach damage blow  radius size  bounds blow        its speed
const CreatureKind LAND_MONSTER_KIND = {60.f, 3.f, 4.5f, 0.f, 22.f, 22.f, 2.5f, 8.f, 1.0f, 1.0f, 1.0f, 3.4f, BLOW_SHOT, 22.f};
const CreatureKind BIRD_MONSTER_KIND = {30.f, 7.f, 11.f, 10.f, 30.f, 90.f, 2.5f, 4.f, 1.2f, 0.8f, 1.0f, 2.1f, BLOW_LUNGE, 30.f};
const CreatureKind WYVERN_MONSTER_KIND = {200.f, 6.f, 10.f, 14.f, 36.f, 120.f, 3.5f, 10.f, 2.0f, 2.0f, 1.5f, 5.3f, BLOW_SHOT, 30.f};

namespace
{
const float PI = 3.14159265f;
const float TURN_RATE = 2.5f;       // radians per second
const float CLIMB_RATE = 4.f;       // units per second
const float LAVA_BURN = 30.f;       // harm per second standing in lava
const float DROWNING = 10.f;        // harm per second for walkers in deep water
const float DEEP_WATER = 0.5f;
const float MAX_SAVED_HEALTH = 1000.f;

// Whether the straight way from `from` to `to` (the nearest image of it
// across the world's edge) meets neither the land nor a building.
bool clear_way(vec4f from, vec4f to)
{
  const vec4f d = nearest_world_image(to, from) - from;
  float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(len > 1e-3f)) return true;
  return trace_world_ray(from, d * v_splat(1.f / len), len) == RAY_MISSED;
}
const float CALL_EVERY = 4.f;       // seconds between a creature's calls, and up to as much again

// What each kind sounds like; null where a kind makes no sound.
struct CreatureSounds
{
  const char* spawn;
  const char* idle;
  const char* attack;
  const char* hit;
};
const CreatureSounds LAND_MONSTER_SOUNDS = {"caterpillar_spawn", "caterpillar_idle", "caterpillar_attack", "caterpillar_hit"};
const CreatureSounds BIRD_MONSTER_SOUNDS = {nullptr, "bird_idle", nullptr, "bird_hit"};
const CreatureSounds WYVERN_MONSTER_SOUNDS = {"wyvern_spawn", "wyvern_idle", "wyvern_attack", "wyvern_hit"};

const CreatureSounds& sounds_of(const Creature* c)
{
  const CreatureKind* k = &c->kind();
  return k == &WYVERN_MONSTER_KIND ? WYVERN_MONSTER_SOUNDS : k == &BIRD_MONSTER_KIND ? BIRD_MONSTER_SOUNDS : LAND_MONSTER_SOUNDS;
}

// Its voice: the event at its place, followed while it plays.
void call_out(Creature* c, const char* event)
{
  if (event) c->voice = world_sound(event, c->pos + make4f(0.f, 0.5f, 0.f, 0.f));
}

// A castle within CASTLE_PEACE of p across the ground, or null.
CastleObject* castle_near(vec4f p)
{
  for (CastleObject* c : CastleObject_list) {
    const vec4f d = nearest_world_image(c->pos, p) - p;
    if (d[0] * d[0] + d[2] * d[2] < CASTLE_PEACE * CASTLE_PEACE) return c;
  }
  return nullptr;
}

float fluid_at(float x, float z)
{
  const int cell = cell_under(x, z);
  return HeightmapData::water[cell >> 8][cell & 255].amount;
}

// The smallest turn from a to b, in (-pi, pi].
float angle_to(float a, float b)
{
  float d = std::fmod(b - a, 2.f * PI);
  if (d > PI) d -= 2.f * PI;
  if (d <= -PI) d += 2.f * PI;
  return d;
}

// Creatures that had the player in sight this tick; seconds since the last.
int attackers = 0;
bool fighting = false;
float calm = 0.f;

// A creature has the player in sight: combat starts now, before any blow.
void join_combat()
{
  attackers++;
  if (fighting) return;
  fighting = true;
  debug("gameobj: combat starts");
  play_sound_event("start_combat");
}
}  // namespace

float Creature::random01()
{
  if (rng == 0) rng = mix_hash(serialId * 0x9E3779B9u + 1u) | 1u;
  rng ^= rng << 13;
  rng ^= rng >> 17;
  rng ^= rng << 5;
  return hash_unit(rng);
}

void Creature::tick(float dt)
{
  const CreatureKind& k = kind();
  const vec4f was = pos;
  if (callTimer < 0.f) {
    if (!loaded) call_out(this, sounds_of(this).spawn);
    callTimer = CALL_EVERY * (1.f + hash_unit(mix_hash(serialId)));
  } else if ((callTimer -= dt) <= 0.f) {
    call_out(this, sounds_of(this).idle);
    callTimer = CALL_EVERY * (1.f + hash_unit(mix_hash(serialId + uint32_t(rng))));
  }
  if (flash > 0.f) flash -= dt;
  if (blowTimer > 0.f) blowTimer -= dt;
  if (sated > 0.f) sated -= dt;

  // The player within sight draws it (only in play: not behind the menus or
  // in the developer's free flight); otherwise it wanders.
  Player* prey = cur_game_mode == play_mode ? local_player : nullptr;
  vec4f to_prey = v_zero();
  float prey_dist = 1e9f;
  if (prey) {
    to_prey = nearest_world_image(prey->pos, pos) - pos;
    prey_dist = std::sqrt(to_prey[0] * to_prey[0] + to_prey[1] * to_prey[1] + to_prey[2] * to_prey[2]);
  }
  const bool exposed = prey && sated <= 0.f && prey->rest <= 0.f && !castle_near(prey->pos);
  const bool chasing = exposed && prey_dist < k.sight;
  const bool hunting = exposed && prey_dist < k.hunt;
  // It strikes only with nothing between its mouth and the player: with
  // the land or a building in the way it comes on until the way is clear,
  // rather than spitting into a hill that the player cannot shoot through
  // either.
  const bool in_sight = chasing && clear_way(pos + make4f(0.f, 0.5f * k.size, 0.f, 0.f), prey->pos);
  if (chasing) join_combat();
  // The height a flyer takes at (x, z) from `y` this tick: over the land
  // (or the fluid on it), at the player's height while it makes for it, it
  // climbs or dives as fast as it flies.
  const auto flight_y = [&](float x, float z, float y) {
    const float top = surface_height(x, z);
    const float floor_y = top + 1.5f;
    float want_y = top + k.flyHeight;
    if (hunting) want_y = prey->pos[1] > floor_y ? prey->pos[1] : floor_y;
    const float dy = want_y - y, most = (hunting ? k.dash : CLIMB_RATE) * dt;
    y += dy > most ? most : (dy < -most ? -most : dy);
    return y < floor_y ? floor_y : y;
  };
  shot_step(*this, dt);
  // A lunge takes it where it lunges; its own way waits meanwhile.
  const bool lunging = lunge_step(*this, dt);
  const float keep = strike_distance(k);
  bool cornered = false;
  if (!lunging) {
    CastleObject* home = chasing ? nullptr : castle_near(pos);
    if (home) {
      // Out of the castle's peace, the shortest way.
      const vec4f away = pos - nearest_world_image(home->pos, pos);
      heading = std::atan2(away[0], away[2]);
      turnTimer = 1.f;
    } else if (hunting) {
      const float want = std::atan2(to_prey[0], to_prey[2]);
      const float turn = angle_to(heading, want);
      const float most = TURN_RATE * dt;
      heading += turn > most ? most : (turn < -most ? -most : turn);
    } else {
      wander(dt);
    }

    // A step forward, unless a walker would step into water or lava. Within
    // its strike distance it backs away, facing the player, and it holds a
    // little beyond it.
    float dx = std::sin(heading), dz = std::cos(heading);
    float step = (hunting ? k.dash : k.speed) * dt;
    const float prey_flat = std::sqrt(to_prey[0] * to_prey[0] + to_prey[2] * to_prey[2]);
    const bool backing = in_sight && prey_dist < keep;
    if (backing && prey_flat > 0.01f) {
      // Straight away from the player, whichever way it faces.
      dx = -to_prey[0] / prey_flat;
      dz = -to_prey[2] / prey_flat;
      step = k.dash * dt;
    } else if (in_sight && prey_dist < keep + k.reach * 0.6f) {
      step = 0.f;
    }
    const float nx = pos[0] + dx * step, nz = pos[2] + dz * step;
    const bool wet_ahead = k.flyHeight <= 0.f && step > 0.f && fluid_at(nx + dx, nz + dz) != 0.f &&
                           fluid_at(pos[0], pos[2]) == 0.f;
    // Backed against water, or to where the player would drop out of its
    // sight, it stands, and strikes from there. A flyer's next place is
    // judged at the height it would fly there: judged at this one, it backed
    // over a crest, sank out of sight behind it, came on again into sight
    // and backed again, and never struck.
    const vec4f next = make4f(nx, k.flyHeight > 0.f ? flight_y(nx, nz, pos[1]) : land_height(nx, nz), nz, 1.f);
    cornered = backing && (wet_ahead || !clear_way(next + make4f(0.f, 0.5f * k.size, 0.f, 0.f), prey->pos));
    if (wet_ahead && !cornered) {
      heading += PI;
      turnTimer = 1.f + random01();
    } else if (!cornered) {
      pos[0] = wrap_into_world(nx);
      pos[2] = wrap_into_world(nz);
    }

    const float ground = land_height(pos[0], pos[2]);
    if (k.flyHeight > 0.f) {
      pos[1] = flight_y(pos[0], pos[2], pos[1]);
    } else {
      pos[1] = ground;
    }
  }
  updateProximity();
  body.follow(pos, heading, body_path_spacing(k.size));
  // A walker's body lies on the ground where it rises or sinks under it.
  if (k.flyHeight <= 0.f)
    for (int i = 0; i < body.count; ++i) body.points[i][1] = land_height(body.points[i][0], body.points[i][2]);
  wingPhase = std::fmod(wingPhase + BIRD_BEAT_RATE * dt, 2.f * PI);
  if (voice && is_sound_playing(voice) && dt > 0.f)
    update_3d_sound(voice, pos + make4f(0.f, 0.5f, 0.f, 0.f), (nearest_world_image(pos, was) - was) * v_splat(1.f / dt));

  if (in_sight && !lunging && blow.phase == CreatureBlow::IDLE && (prey_dist >= keep || cornered) &&
      prey_dist < keep + k.reach && blowTimer <= 0.f) {
    // The camera's place and turn tell a reader of the log what the player
    // saw of it.
    debug("gameobj: a %s at (%.2f %.2f %.2f) strikes the player at (%.2f %.2f %.2f) from %.2f; bounds %.2f; camera "
          "at (%.2f %.2f %.2f) heading %.4f pitch %.4f roll %.4f",
          getClassName(), pos[0], pos[1], pos[2], prey->pos[0], prey->pos[1], prey->pos[2], prey_dist,
          k.bounds * k.size, camera_pos[0], camera_pos[1], camera_pos[2], camera_heading, camera_pitch, camera_roll);
    call_out(this, sounds_of(this).attack);
    start_blow(*this, *prey);
    blowTimer = k.blowInterval;
  }
  // Walkers burn in lava and drown in deep water.
  if (k.flyHeight <= 0.f) {
    const float fluid = fluid_at(pos[0], pos[2]);
    if (fluid < 0.f) hurt(LAVA_BURN * dt);
    else if (fluid > DEEP_WATER) hurt(DROWNING * dt);
  }
}

void Creature::wander(float dt)
{
  turnTimer -= dt;
  if (turnTimer > 0.f) return;
  heading += (random01() - 0.5f) * 2.f;
  turnTimer = 1.5f + 2.f * random01();
}

void Creature::hurt(float amount)
{
  if (!(amount > 0.f) || (flags & 1)) return;
  health -= amount;
  flash = 0.3f;
  call_out(this, sounds_of(this).hit);
  if (health > 0.f) return;
  debug("gameobj: a %s was killed at (%.2f %.2f %.2f)", getClassName(), pos[0], pos[1], pos[2]);
  call_fx_script("fire_burst", pos + make4f(0.f, 1.f, 0.f, 0.f), make4f(0.f, 1.f, 0.f, 0.f),
                 make4f(1.f, 0.5f, 0.2f, 1.f), kind().size);
  destroy();
}

void Creature::onDestroy()
{
  end_blow(blow);
  PluginObject::onDestroy();
}

void Creature::updateProximity()
{
  const float r = kind().radius;
  update_proximity(this, make4f(pos[0] - r, pos[2] - r, pos[0] + r, pos[2] + r));
}

void Creature::saveState(OutputStream& s)
{
  s.writeValue(health);
  // As loading keeps it: a heading saved once more after a load is the same.
  s.writeValue(std::fmod(heading, 2.f * PI));
  s.writeValue(turnTimer);
  s.writeValue(blowTimer);
  s.writeValue(rng);
}

void Creature::loadState(InputStream& s)
{
  health = s.readValue<float>();
  heading = s.readValue<float>();
  turnTimer = s.readValue<float>();
  blowTimer = s.readValue<float>();
  rng = s.readValue<uint32_t>();
  loaded = true;
  if (!(health > 0.f && health <= MAX_SAVED_HEALTH) || !std::isfinite(heading) || !std::isfinite(turnTimer) ||
      !std::isfinite(blowTimer))
    throw InputStream::Exception("creature state out of range", s.tell());
  heading = std::fmod(heading, 2.f * PI);
}

void Creature::onLoaded() { updateProximity(); }

// ---- where its body is ----

namespace
{
float body_length(vec4f v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

float distance_to_capsule(const BodyCapsule& c, vec4f p)
{
  const vec4f ab = c.b - c.a, ap = p - c.a;
  const float ll = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
  float t = ll > 1e-8f ? (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / ll : 0.f;
  t = t < 0.f ? 0.f : (t > 1.f ? 1.f : t);
  const float d = body_length(p - (c.a + ab * v_splat(t))) - c.radius;
  return d > 0.f ? d : 0.f;
}

BodyCapsule capsule(vec4f a, vec4f b, float radius)
{
  a[3] = b[3] = 1.f;
  return {a, b, radius};
}
}  // namespace

CreatureBody creature_body(const Creature& c, vec4f near)
{
  const CreatureKind& k = c.kind();
  const float s = k.size;
  const vec4f head = nearest_world_image(c.pos, near);
  const vec4f fwd = make4f(std::sin(c.heading), 0.f, std::cos(c.heading), 0.f);
  const vec4f side = make4f(std::cos(c.heading), 0.f, -std::sin(c.heading), 0.f);
  const vec4f up = make4f(0.f, 1.f, 0.f, 0.f);
  // The path behind the head, at the head's own image.
  auto behind = [&](float d) { return nearest_world_image(c.body.behind(c.pos, c.heading, d), head); };
  CreatureBody b;
  if (&k == &BIRD_MONSTER_KIND) {
    // Wing tip to wing tip (the model's 1.7 at size 1).
    b.parts[b.count++] = capsule(head, head, 1.7f * s);
  } else if (&k == &WYVERN_MONSTER_KIND) {
    // Snout to tail spade, and the wings across its shoulders.
    b.parts[b.count++] = capsule(head + fwd * v_splat(2.5f * s) + up * v_splat(0.6f * s), behind(4.8f * s), 0.9f * s);
    b.parts[b.count++] = capsule(head - side * v_splat(3.3f * s) + up * v_splat(0.7f * s),
                                 head + side * v_splat(3.3f * s) + up * v_splat(0.7f * s), 0.8f * s);
  } else {
    // The crawler lies on the ground, its head before it and its four
    // segments and tail behind.
    b.parts[b.count++] = capsule(head + fwd * v_splat(1.3f * s) + up * v_splat(0.55f * s),
                                 behind(2.8f * s) + up * v_splat(0.4f * s), 0.7f * s);
  }
  return b;
}

float distance_to_body(const CreatureBody& body, vec4f p)
{
  float d = 1e30f;
  for (int i = 0; i < body.count; ++i) d = std::fmin(d, distance_to_capsule(body.parts[i], p));
  return d;
}

float segment_meets_body(const CreatureBody& body, vec4f p, vec4f dir, float len, float pad)
{
  if (!(len >= 0.f)) return -1.f;
  // The distance from a point moving along a line to a capsule is convex in
  // the point's place: its least is found by narrowing, then the first
  // place within reach before it.
  float best = -1.f;
  for (int i = 0; i < body.count; ++i) {
    CreatureBody one;
    one.parts[0] = body.parts[i];
    one.count = 1;
    auto g = [&](float t) { return distance_to_body(one, p + dir * v_splat(t)) - pad; };
    float lo = 0.f, hi = len;
    for (int n = 0; n < 40 && hi - lo > 1e-4f; ++n) {
      const float m1 = lo + (hi - lo) / 3.f, m2 = hi - (hi - lo) / 3.f;
      if (g(m1) <= g(m2)) hi = m2;
      else lo = m1;
    }
    const float least = 0.5f * (lo + hi);
    if (g(least) > 0.f) continue;
    float a = 0.f, b = least;
    if (g(0.f) > 0.f) {
      for (int n = 0; n < 40 && b - a > 1e-4f; ++n) {
        const float m = 0.5f * (a + b);
        if (g(m) > 0.f) a = m;
        else b = m;
      }
    } else {
      b = 0.f;
    }
    if (best < 0.f || b < best) best = b;
  }
  return best;
}

Creature* first_creature_on(vec4f p, vec4f dir, float len, float pad, float* dist)
{
  Creature* first = nullptr;
  float first_at = 0.f;
  auto look = [&](auto& list) {
    for (auto* obj : list) {
      Creature* c = static_cast<Creature*>(static_cast<PluginObject*>(obj));
      if (c->flags & 1) continue;
      // Far from the whole segment: not worth the trace.
      const vec4f head = nearest_world_image(c->pos, p);
      const vec4f d = head - p;
      float t = d[0] * dir[0] + d[1] * dir[1] + d[2] * dir[2];
      t = t < 0.f ? 0.f : (t > len ? len : t);
      if (body_length(head - (p + dir * v_splat(t))) > MOST_BODY_REACH + pad) continue;
      const float at = segment_meets_body(creature_body(*c, p), p, dir, len, pad);
      if (at >= 0.f && (!first || at < first_at)) {
        first = c;
        first_at = at;
      }
    }
  };
  look(LandMonster_list);
  look(BirdMonster_list);
  look(WyvernMonster_list);
  if (first && dist) *dist = first_at;
  return first;
}

void creatures_near(vec4f p, float range, DynArray<Creature*>& out)
{
  DynArray<PluginObject*> near;
  objects_near(p, range, near);
  out.clear();
  for (PluginObject* o : near)
    if (Creature* c = dynamic_cast<Creature*>(o)) out.push_back(c);
}

void creatures_let_go(vec4f at)
{
  DynArray<Creature*> near;
  const float widest = std::fmax(LAND_MONSTER_KIND.hunt, std::fmax(BIRD_MONSTER_KIND.hunt, WYVERN_MONSTER_KIND.hunt));
  creatures_near(at, widest, near);
  for (Creature* c : near) {
    const vec4f d = nearest_world_image(c->pos, at) - at;
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < c->kind().hunt * c->kind().hunt) c->sated = CREATURE_SATED;
  }
}

Creature* nearest_creature(vec4f p, float range)
{
  DynArray<Creature*> near;
  creatures_near(p, range, near);
  Creature* best = nullptr;
  float best_d2 = 0.f;
  for (Creature* c : near) {
    const vec4f d = nearest_world_image(c->pos, p) - p;
    const float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!best || d2 < best_d2) {
      best = c;
      best_d2 = d2;
    }
  }
  return best;
}

namespace
{
// Open, dry ground that is no house.
bool fit_for_walker(float x, float z)
{
  using namespace HeightmapData;
  const int cell = cell_under(x, z);
  return fluid_at(x, z) == 0.f && ground_type(surface[cell].bits) != GT_HOUSE && land_height(x, z) >= 0.3f;
}

template <class T>
void place_some(int count, uint32_t seed, uint32_t salt, vec4f avoid, float keep_off)
{
  for (int i = 0; i < count; i++) {
    for (int attempt = 0; attempt < 64; attempt++) {
      const uint32_t h = mix_hash(seed * 0x9E3779B9u ^ mix_hash(salt + uint32_t(i) * 977u + uint32_t(attempt) * 131071u));
      const float x = hash_unit(h) * 256.f, z = hash_unit(mix_hash(h)) * 256.f;
      const vec4f at = nearest_world_image(make4f(x, 0.f, z, 1.f), avoid);
      const float ax = at[0] - avoid[0], az = at[2] - avoid[2];
      if (ax * ax + az * az < keep_off * keep_off) continue;
      if (T::KIND.flyHeight <= 0.f && !fit_for_walker(x, z)) continue;
      const float ground = surface_height(x, z);
      T* c = new_object<T>(make4f(x, ground + T::KIND.flyHeight, z, 1.f));
      c->heading = hash_unit(mix_hash(h ^ 0x5bd1e995u)) * 2.f * PI;
      c->rng = mix_hash(h + 7u) | 1u;
      c->onLoaded();
      break;
    }
  }
}
}  // namespace

void update_combat(float dt)
{
  update_blow_marks(dt);
  note_player_motion(dt);
  if (!local_player) {
    reset_combat();  // the player left the world: nobody to tell
    return;
  }
  if (attackers > 0) {
    calm = 0.f;
  } else if (fighting) {
    // Over at once when no creature is left, else after a calm.
    calm += dt;
    const bool any_left = LandMonster_list.num + BirdMonster_list.num + WyvernMonster_list.num > 0;
    if (calm >= COMBAT_CALM || !any_left) {
      fighting = false;
      debug("gameobj: combat ends");
      play_sound_event("end_combat");
    }
  }
  attackers = 0;
}

void reset_combat()
{
  clear_blow_marks();
  fighting = false;
  calm = 0.f;
  attackers = 0;
}

void place_creatures(uint32_t seed, vec4f avoid, float keep_off)
{
  if (!monster_spawn) return;
  place_some<LandMonster>(3, seed, 1u, avoid, keep_off);
  place_some<BirdMonster>(2, seed, 2u, avoid, keep_off);
  place_some<WyvernMonster>(1, seed, 3u, avoid, keep_off);
}
