/*
 * World triggers start one world event and then destroy themselves. A TimeTrigger counts its delay
 * down during play, and a Sensor fires when the living local player comes within its radius.
 * Firing either opens a portal to the trigger's target world or sends a ring of creatures toward
 * it, and both tell the world script. Natural volcanoes follow the land, puff smoke and count down
 * to eruptions that start a LavaSource and hurt what is near. The place functions create these
 * objects from a world seed, and every loadState reads in the order its saveState writes, throwing
 * on values out of range.
 */
#include "gameobj/worldEvents.h"
#include "gameobj/boundNames.h"
#include "gameobj/creatures.h"
#include "gameobj/notices.h"
#include "gameobj/pickups.h"
#include "gameobj/scenery.h"
#include "gameobj/sounds.h"
#include "gameobj/spellCast.h"
#include "gameobj/spellValues.h"

#include "gameshell/gameModes.h"
#include "gameshell/gameobjExports.h"
#include "gameshell/soundEvents.h"
#include "scripting/hmGenScript.h"
#include "scripting/scriptServices.h"
#include "scripting/fxScript.h"

#include "engine/debug.h"

#include <cmath>

namespace
{
float read_float(InputStream& s, float lo, float hi, const char* what)
{
  const float v = s.readValue<float>();
  // NaN, infinity and values outside lo to hi all throw with the stream position.
  if (!std::isfinite(v) || v < lo || v > hi) throw InputStream::Exception(what, s.tell());
  return v;
}

// Whether a creature came (the world may have no room for it).
template <class T>
bool come_from_ring(vec4f centre, float a)
{
  const float x = wrap_into_world(centre[0] + std::cos(a) * WAVE_RING);
  const float z = wrap_into_world(centre[2] + std::sin(a) * WAVE_RING);
  // Walkers come only over dry land; a bird comes in a walker's place.
  if (T::KIND.flyHeight <= 0.f && plugin::get_water(x, z) != 0.f) {
    // A walker that would stand in water becomes a bird at the same place and angle.
    return come_from_ring<BirdMonster>(centre, a);
  }
  if (!world_has_room(1)) return false;
  // The absolute amount of fluid is added to the land height, so the creature appears above its
  // surface.
  const float fluid = std::fabs(plugin::get_water(x, z));
  T* c = new_object<T>(make4f(x, land_height(x, z) + fluid + T::KIND.flyHeight, z, 1.f));
  // Adding π to the angle from the centre turns the creature to face inward.
  c->heading = a + 3.14159265f;  // facing the centre
  c->onLoaded();
  return true;
}

void tell_world_script(const char* event)
{
  if (get_world_script_vm()) world_script_str_event(event);
}
}  // namespace

// ---- triggers ----

void WorldTrigger::fire()
{
  if (flags & 1) return;
  play_sound_event("trigger_activated");
  if (event == EVENT_PORTAL_OPENING) {
    WorldPortal* p = new_portal(make4f(pos[0], land_height(pos[0], pos[2]), pos[2], 1.f), target);
    spell_sound("portal_appears", p->pos + make4f(0.f, 1.5f, 0.f, 0.f));
    show_notice("A portal has opened");
    debug("gameobj: a portal to world %d opened at %.0f %.0f", target, pos[0], pos[2]);
    tell_world_script("portal_opened");
  } else {
    int came = 0;
    if (monster_spawn)
      for (int i = 0; i < WAVE_CREATURES; i++) {
        // Creatures are spread evenly round the ring: with 3 they come at 0, 120 and 240 degrees,
        // and their kinds cycle land, bird and wyvern by index.
        const float a = float(i) * 6.2831853f / float(WAVE_CREATURES);
        if (i % 3 == 0)
          came += come_from_ring<LandMonster>(pos, a);
        else if (i % 3 == 1)
          came += come_from_ring<BirdMonster>(pos, a);
        else
          came += come_from_ring<WyvernMonster>(pos, a);
      }
    // A game without creatures (or a world without room) gets no warning of
    // creatures that never come.
    if (came > 0) show_notice("Creatures are coming");
    // came counts only creatures that were created, not WAVE_CREATURES.
    debug("gameobj: a wave of %d creatures at %.0f %.0f", came, pos[0], pos[2]);
    tell_world_script("creature_wave");
  }
  // Destroyed after either event, so each trigger acts once.
  destroy();
}

void WorldTrigger::saveState(OutputStream& s)
{
  s.writeValue(event);
  // The target is written as int32_t to match the read in loadState.
  s.writeValue(int32_t(target));
}

void WorldTrigger::loadState(InputStream& s)
{
  if (saved_without_state(s)) return;
  event = s.readValue<uint8_t>();
  // Event codes above EVENT_PORTAL_OPENING throw.
  if (event > EVENT_PORTAL_OPENING) throw InputStream::Exception("unknown world event", s.tell());
  target = s.readValue<int32_t>();
}

void TimeTrigger::tick(float dt)
{
  // Only play counts: the world behind the menus does not run it down.
  if (cur_game_mode != play_mode) return;
  delay -= dt;
  // The delay can end up to one tick below zero, which the lower bound in loadState allows for.
  if (delay <= 0.f) fire();
}

void TimeTrigger::saveState(OutputStream& s)
{
  WorldTrigger::saveState(s);
  s.writeValue(delay);
}

void TimeTrigger::loadState(InputStream& s)
{
  WorldTrigger::loadState(s);
  // Checked again here because the base's early return does not end this function.
  if (saved_without_state(s)) return;
  delay = read_float(s, -3600.f, 1e6f, "bad time trigger delay");
}

void Sensor::tick(float)
{
  // No sensor fires while the player is absent or dead.
  if (!local_player || local_player->health <= 0.f) return;
  const vec4f p = local_player->pos;
  // Wrapped deltas measure the short way across the world's edge, and height is ignored, so flying
  // over the sensor counts.
  const float dx = wrapped_world_delta(p[0], pos[0]), dz = wrapped_world_delta(p[2], pos[2]);
  if (dx * dx + dz * dz < radius * radius) fire();
}

void Sensor::saveState(OutputStream& s)
{
  WorldTrigger::saveState(s);
  s.writeValue(radius);
}

void Sensor::loadState(InputStream& s)
{
  WorldTrigger::loadState(s);
  if (saved_without_state(s)) return;
  radius = read_float(s, 0.f, 256.f, "bad sensor radius");
}

void place_world_triggers(uint32_t seed, int level, vec4f castle, int portal_target)
{
  float x, z;
  // If no open point is found, the world simply has no time trigger.
  if (pick_open_point(seed, 60u, 0, castle, 40.f, 70.f, &x, &z)) {
    TimeTrigger* t = new_object<TimeTrigger>(make4f(x, land_height(x, z), z, 1.f));
    t->event = EVENT_CREATURE_WAVE;
    // The delay is spread between TRIGGER_DELAY_MIN and MAX: a hash_unit of 0.5 gives 165 s.
    t->delay = TRIGGER_DELAY_MIN + hash_unit(mix_hash(seed ^ 0x51ED27u)) * (TRIGGER_DELAY_MAX - TRIGGER_DELAY_MIN);
  }
  // Worlds of level 0 get no portal sensor.
  if (level > 0 && pick_open_point(seed, 61u, 0, castle, 50.f, 90.f, &x, &z)) {
    Sensor* s = new_object<Sensor>(make4f(x, land_height(x, z), z, 1.f));
    s->event = EVENT_PORTAL_OPENING;
    s->target = portal_target;
    s->radius = SENSOR_RADIUS;
  }
}

// ---- natural volcanoes ----

float NaturalVolcano::random01()
{
  rng ^= rng << 13;
  rng ^= rng >> 17;
  // This shift step keeps a nonzero state nonzero, which is why loadState rejects 0 and placement
  // forces bit 0 on.
  rng ^= rng << 5;
  return hash_unit(rng);
}

void NaturalVolcano::tick(float dt)
{
  // The height follows the land each tick, so the volcano rides rising or sinking ground.
  pos[1] = land_height(pos[0], pos[2]);
  if ((smoke -= dt) <= 0.f) {
    // The next puff comes in 1.5 to 3.5 s; while erupting, the puff is larger, 1.5 against 0.4.
    smoke = 1.5f + 2.f * random01();
    plugin::spawn_volcano_smoke_fx(pos + make4f(0.f, 1.f, 0.f, 0.f), erupting > 0.f ? 1.5f : 0.4f);
  }
  if (erupting > 0.f) {
    // About 30% of ticks spit lava during an eruption, so the spit rate follows the frame rate.
    if (random01() < 0.3f)
      call_fx_script("lava_spit", pos + make4f(0.f, 1.f, 0.f, 0.f), v_zero(), make4f(1.f, 0.5f, 0.2f, 1.f), 1.f);
    if ((erupting -= dt) <= 0.f) erupting = 0.f;
    // Returning here keeps the countdown to the next eruption paused while erupting.
    return;
  }
  if ((nextEruption -= dt) > 0.f) return;
  nextEruption = ERUPTION_INTERVAL_MIN + random01() * (ERUPTION_INTERVAL_MAX - ERUPTION_INTERVAL_MIN);
  // The timers are set before the room check, so a full world still waits a full interval and gets
  // smoke and spits without lava rather than retrying every tick.
  erupting = ERUPTION_TIME;
  if (!world_has_room(1)) return;
  LavaSource* l = new_object<LavaSource>(pos);
  l->radius = ERUPTION_RADIUS;
  l->rate = ERUPTION_LAVA;
  l->timeLeft = ERUPTION_TIME;
  spell_sound("volcano_explosion", pos);
  // Everything within twice the lava radius, 6 units, is hurt by 20 once at the start.
  hurt_in_radius(pos, ERUPTION_RADIUS * 2.f, 20.f);
  debug("gameobj: a volcano erupts at %.0f %.0f", pos[0], pos[2]);
}

void NaturalVolcano::saveState(OutputStream& s)
{
  s.writeValue(nextEruption);
  s.writeValue(erupting);
  s.writeValue(smoke);
  s.writeValue(rng);
}

void NaturalVolcano::loadState(InputStream& s)
{
  if (saved_without_state(s)) return;
  nextEruption = read_float(s, -3600.f, 1e6f, "bad volcano time");
  erupting = read_float(s, 0.f, 3600.f, "bad volcano eruption");
  smoke = read_float(s, -3600.f, 3600.f, "bad volcano smoke");
  rng = s.readValue<uint32_t>();
  // A zero state is rejected because the shift step would stay at zero forever.
  if (rng == 0) throw InputStream::Exception("bad volcano random state", s.tell());
}

NaturalVolcano* place_natural_volcano(uint32_t seed, float x, float z)
{
  NaturalVolcano* v = new_object<NaturalVolcano>(make4f(x, land_height(x, z), z, 1.f));
  // OR 1 keeps the state nonzero; the cell coordinates are mixed with different multipliers so
  // that vents in nearby cells get different sequences.
  v->rng = mix_hash(seed ^ (uint32_t(cell_coord(x)) * 73856093u) ^ (uint32_t(cell_coord(z)) * 19349663u)) | 1u;
  // The first eruption comes sooner than the later ones.
  v->nextEruption = ERUPTION_INTERVAL_MIN * 0.5f + v->random01() * ERUPTION_INTERVAL_MIN;
  return v;
}
