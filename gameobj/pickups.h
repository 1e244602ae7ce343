// Spells found in the worlds. A new world holds a spell object or two of
// spells the player lacks, floating over the land under a light pillar that
// shows them from afar; the player takes one by flying through it or
// through its pillar at any height up to the pillar's top (the spell joins
// the spell grid). A spell object sparkles and hums
// ("spell_loop") where it floats; "spell_appears" sounds when it first
// shows. A light pillar stands on its own: it needs nothing but its place,
// and a spell object takes its pillar with it when it goes. Main thread only.
#pragma once

#include "gameobj/objects.h"
#include "gameobj/spellValues.h"

class LightPillarEffect : public ListedObject<LightPillarEffect>
{
public:
  float height = SPELL_PILLAR_HEIGHT;
  uint32_t color = 0xFFFFD060u;  // ARGB: gold, against the blue sky
  float life = -1.f;             // seconds left; below 0 it stands until removed

  void tick(float dt) override;
  void saveState(OutputStream& s) override;
  void loadState(InputStream& s) override;
};

class SpellObject : public ListedObject<SpellObject>
{
public:
  int spellId = 0;  // 0: none (it goes at its first tick)
  float age = 0.f;         // seconds it has floated: its bob and spin
  bool announced = false;  // "spell_appears" has sounded
  WeakPtr<LightPillarEffect> pillar;
  uint32_t savedPillar = 0;  // its serial id, between loadState and onLoaded
  unsigned hum = 0;          // its "spell_loop"; not saved

  void tick(float dt) override;
  void onDestroy() override;
  void saveState(OutputStream& s) override;
  void loadState(InputStream& s) override;
  void onLoaded() override;
};

// A spell object of that spell over the ground at (x, z), with its pillar;
// null for a spell not in the table.
SpellObject* place_spell_object(int spell_id, float x, float z);
// The spell objects of a new world, from its seed: up to
// SPELL_OBJECTS_PER_WORLD spells the player does not hold, on open land at
// least `keep_off` from the castle at `avoid`.
void place_spell_objects(uint32_t seed, vec4f avoid, float keep_off);
// The spell object the player at p flies through (it or its pillar), or null.
SpellObject* touched_spell_object(vec4f p);

// Open, dry, gentle land without marks or houses at (x, z): where the
// world's own objects may stand.
bool open_ground(float x, float z);
// A well-mixed hash of h, and its top bits as a number in [0, 1).
uint32_t mix_hash(uint32_t h);
float hash_unit(uint32_t h);
// A point on open ground at least keep_off from avoid and at most
// reach from it, picked by (seed, salt, i); false when none is found.
bool pick_open_point(uint32_t seed, uint32_t salt, int i, vec4f avoid, float keep_off, float reach, float* x,
                     float* z);
