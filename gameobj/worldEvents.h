// Objects that start world events, and natural volcanoes.
//
// A time trigger fires after its delay of play; a sensor fires when the
// player comes within its radius. Either starts its event once, where it
// stands, and goes: a creature wave (WAVE_CREATURES creatures come from
// round it; none while spawning is off) or a portal opening (a portal to
// its target world appears there, with "portal_appears"). Firing raises
// "trigger_activated", says what happened on screen and tells the world
// script ("creature_wave" or "portal_opened").
//
// A natural volcano stands on a vent of a volcanic world: it smokes, and
// every few minutes erupts ("volcano_explosion"): lava wells up from the
// vent for ERUPTION_TIME and what stands near is hurt. Main thread only.
#pragma once

#include "gameobj/objects.h"
#include "gameobj/spellValues.h"

enum WorldEventKind : uint8_t
{
  EVENT_CREATURE_WAVE = 0,
  EVENT_PORTAL_OPENING = 1,
};

class WorldTrigger : public PluginObject
{
public:
  uint8_t event = EVENT_CREATURE_WAVE;
  int target = -1;  // the world a portal opening leads to

  // Starts the event where it stands and destroys the trigger.
  void fire();
  void saveState(OutputStream& s) override;
  void loadState(InputStream& s) override;
};

class TimeTrigger : public ListedObject<TimeTrigger, WorldTrigger>
{
public:
  float delay = TRIGGER_DELAY_MAX;  // seconds of play left
  void tick(float dt) override;
  void saveState(OutputStream& s) override;
  void loadState(InputStream& s) override;
};

class Sensor : public ListedObject<Sensor, WorldTrigger>
{
public:
  float radius = SENSOR_RADIUS;
  void tick(float dt) override;
  void saveState(OutputStream& s) override;
  void loadState(InputStream& s) override;
};

class NaturalVolcano : public ListedObject<NaturalVolcano>
{
public:
  float nextEruption = ERUPTION_INTERVAL_MIN;  // seconds until it erupts
  float erupting = 0.f;      // seconds of the eruption left
  float smoke = 0.f;         // seconds until its next puff
  uint32_t rng = 1;          // its own random sequence

  void tick(float dt) override;
  void saveState(OutputStream& s) override;
  void loadState(InputStream& s) override;
  float random01();
};

// The events of a new world from its seed: a time trigger that brings a
// wave near the castle, and in worlds of danger (level > 0) a sensor by a
// portal that opens another way to `portal_target`.
void place_world_triggers(uint32_t seed, int level, vec4f castle, int portal_target);
// A natural volcano on the vent at (x, z).
NaturalVolcano* place_natural_volcano(uint32_t seed, float x, float z);
