#include "gameobj/creatureBlows.h"

#include "gameobj/blowMark.h"
#include "gameobj/buildings.h"
#include "gameobj/creatures.h"
#include "gameshell/gameModes.h"
#include "scripting/fxScript.h"
#include "worldrender/trails.h"

#include "engine/debug.h"

#include <cmath>

namespace
{
float blow_length(vec4f v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

bool is_wyvern(const Creature& c) { return &c.kind() == &WYVERN_MONSTER_KIND; }

// The colour of a creature's shot and of the glow round it.
uint32_t shot_color(const Creature& c) { return is_wyvern(c) ? 0xF0FF6018u : 0xE0B8FF40u; }
vec4f shot_rgba(const Creature& c)
{
  const uint32_t rgb = shot_color(c);
  return make4f(float((rgb >> 16) & 255) / 255.f, float((rgb >> 8) & 255) / 255.f, float(rgb & 255) / 255.f, 1.f);
}

vec4f player_was = {0.f, 0.f, 0.f, 0.f};
vec4f player_vel = {0.f, 0.f, 0.f, 0.f};
bool player_seen = false;

// Where a blow from `from` at `speed` meets a player now at `target` who
// keeps its way: the nearest such point, else where it is now.
vec4f lead(vec4f from, vec4f target, float speed)
{
  const vec4f r = target - from, v = player_vel;
  const float a = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] - speed * speed;
  const float b = 2.f * (r[0] * v[0] + r[1] * v[1] + r[2] * v[2]);
  const float c = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
  float t = -1.f;
  if (std::fabs(a) < 1e-6f) {
    if (b < 0.f) t = -c / b;
  } else {
    const float disc = b * b - 4.f * a * c;
    if (disc >= 0.f) {
      const float q = std::sqrt(disc), t1 = (-b - q) / (2.f * a), t2 = (-b + q) / (2.f * a);
      t = t1 > 0.f && (t2 <= 0.f || t1 < t2) ? t1 : t2;
    }
  }
  if (!(t > 0.f) || t > SHOT_LIFE) return target;
  return target + v * v_splat(t);
}

// The blow reaches the player: it is hurt, and shown where from.
void blow_lands(Creature& c, Player& p, vec4f at)
{
  if (cur_game_mode != play_mode || p.rest > 0.f || (p.flags & 1)) return;
  debug("gameobj: a %s's blow reaches the player at (%.2f %.2f %.2f)", c.getClassName(), at[0], at[1], at[2]);
  add_blow_mark(c.serialId, c.pos);
  p.hurt(c.kind().damage);
}

// The nearest approach of the segment from p along dir (unit) for len to
// q: how far along it lies.
float along_to(vec4f p, vec4f dir, float len, vec4f q)
{
  const vec4f d = q - p;
  const float t = d[0] * dir[0] + d[1] * dir[1] + d[2] * dir[2];
  return t < 0.f ? 0.f : (t > len ? len : t);
}

void shot_burst(CreatureBlow& b, vec4f at, const Creature& c)
{
  call_fx_script(is_wyvern(c) ? "fire_burst" : "magic_sparkle", at, make4f(0.f, 1.f, 0.f, 0.f), shot_rgba(c),
                 is_wyvern(c) ? 0.8f : 0.6f);
  end_blow(b);
}
}  // namespace

void note_player_motion(float dt)
{
  Player* p = local_player;
  if (!p || !(dt > 0.f)) {
    player_seen = false;
    player_vel = v_zero();
    return;
  }
  const vec4f moved = player_seen ? nearest_world_image(p->pos, player_was) - player_was : v_zero();
  player_vel = moved * v_splat(1.f / dt);
  player_vel[3] = 0.f;
  // A jump (a fall, a portal, a load) is no way to lead by.
  if (blow_length(player_vel) > 60.f) player_vel = v_zero();
  player_was = p->pos;
  player_seen = true;
}

void start_blow(Creature& c, const Player& prey)
{
  const CreatureKind& k = c.kind();
  CreatureBlow& b = c.blow;
  end_blow(b);
  const vec4f to = lead(c.pos, nearest_world_image(prey.pos, c.pos), k.blowSpeed) - c.pos;
  const float dist = blow_length(to);
  const vec4f dir = dist > 1e-3f ? to * v_splat(1.f / dist) : make4f(std::sin(c.heading), 0.f, std::cos(c.heading), 0.f);
  b.time = 0.f;
  add_blow_mark(c.serialId, c.pos);
  if (k.blow == BLOW_LUNGE) {
    // At where the player will be, stopping short of it.
    b.phase = CreatureBlow::LUNGING;
    b.at = c.pos + dir * v_splat(dist > LUNGE_STOP ? dist - LUNGE_STOP : 0.f);
    b.at[3] = 1.f;
    return;
  }
  // From its mouth, ahead of its head.
  b.phase = CreatureBlow::FLYING;
  b.at = c.pos + dir * v_splat(k.bounds * k.size * 0.45f) + make4f(0.f, 0.5f * k.size, 0.f, 0.f);
  b.at[3] = 1.f;
  b.vel = dir * v_splat(k.blowSpeed);
  b.vel[3] = 0.f;
  b.trail = add_trail_fx(b.at, b.vel, make4f(0.f, 0.35f, 0.f, 0.f), 1.2f, D3dColor(shot_color(c)));
  if (b.trail >= 0) set_trail_tc(b.trail, 4.f, 0.5f, 0.f, 0.5f, 0.75f);
}

bool lunge_step(Creature& c, float dt)
{
  CreatureBlow& b = c.blow;
  if (b.phase != CreatureBlow::LUNGING) return false;
  b.time += dt;
  const vec4f to = nearest_world_image(b.at, c.pos) - c.pos;
  const float dist = blow_length(to), step = c.kind().blowSpeed * dt;
  if (dist > step && b.time < LUNGE_MOST_TIME) {
    c.pos = c.pos + to * v_splat(step / dist);
    c.heading = std::atan2(to[0], to[2]);
  } else {
    // At the end of its lunge: the player still there is struck. It backs
    // away to its strike distance from here (Creature::tick).
    if (b.time < LUNGE_MOST_TIME) c.pos = c.pos + to;
    b.phase = CreatureBlow::IDLE;
    if (Player* p = local_player) {
      const vec4f off = nearest_world_image(p->pos, c.pos) - c.pos;
      if (blow_length(off) <= LUNGE_REACH) blow_lands(c, *p, c.pos);
    }
  }
  c.pos[0] = wrap_into_world(c.pos[0]);
  c.pos[2] = wrap_into_world(c.pos[2]);
  c.pos[3] = 1.f;
  return true;
}

void shot_step(Creature& c, float dt)
{
  CreatureBlow& b = c.blow;
  if (b.phase != CreatureBlow::FLYING) return;
  b.time += dt;
  Player* p = local_player;
  const float speed = c.kind().blowSpeed;
  if (p) {
    // It turns a little after the player's way: one who keeps its course
    // is met, one who dashes aside is missed.
    const vec4f to = lead(b.at, nearest_world_image(p->pos, b.at), speed) - b.at;
    const float len = blow_length(to);
    if (len > 1e-3f) {
      const float k = SHOT_STEER * dt < 1.f ? SHOT_STEER * dt : 1.f;
      b.vel = b.vel + (to * v_splat(speed / len) - b.vel) * v_splat(k);
      const float v = blow_length(b.vel);
      if (v > 1e-3f) b.vel = b.vel * v_splat(speed / v);
    }
  }
  float len = blow_length(b.vel) * dt;
  if (!(len > 1e-6f)) {
    end_blow(b);
    return;
  }
  const vec4f dir = b.vel * v_splat(1.f / blow_length(b.vel));
  // What it meets first this tick: the player, or the land or a building
  // in the way.
  float wall = len;
  const bool blocked = trace_world_ray(b.at, dir, wall) != RAY_MISSED;
  if (p) {
    const vec4f target = nearest_world_image(p->pos, b.at);
    const float t = along_to(b.at, dir, len, target);
    const vec4f near = b.at + dir * v_splat(t);
    if (blow_length(target - near) <= SHOT_REACH && (!blocked || t <= wall)) {
      blow_lands(c, *p, near);
      shot_burst(b, near, c);
      return;
    }
  }
  b.at = b.at + dir * v_splat(blocked ? wall : len);
  b.at[0] = wrap_into_world(b.at[0]);
  b.at[2] = wrap_into_world(b.at[2]);
  if (blocked || b.time >= SHOT_LIFE) {
    shot_burst(b, b.at, c);
    return;
  }
  if (b.trail >= 0 && trails[b.trail].isAlive()) add_trail_point(b.trail, b.at, b.vel, make4f(0.f, 0.35f, 0.f, 0.f));
  call_fx_script(is_wyvern(c) ? "fire_burst" : "magic_sparkle", b.at, b.vel * v_splat(0.05f), shot_rgba(c), 0.5f);
}

void end_blow(CreatureBlow& b)
{
  if (b.trail >= 0 && trails[b.trail].isAlive()) stop_trail_fx(b.trail);
  b.trail = -1;
  b.phase = CreatureBlow::IDLE;
}
