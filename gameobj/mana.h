// Mana gatherers and the mana balls they send. A gatherer stands on the
// land of a world, pulses as it draws mana from it (GATHERER_RATE a second)
// and hums ("mana_idle"); each time it holds MANA_BALL_AMOUNT it sends a
// mana ball to the player's castle when that stands within GATHERER_REACH
// (else it keeps what it holds). A ball flies to the castle's top, trailing
// sparks, and gives its mana to the castle's player when it arrives; it
// fades when its castle is gone or its time runs out. Main thread only.
#pragma once

#include "gameobj/objects.h"

class ManaGatherer : public ListedObject<ManaGatherer>
{
public:
  float charge = 0.f;  // mana held, toward the next ball
  float phase = 0.f;   // seconds of its pulse, 0 to 1 a beat
  unsigned hum = 0;    // its "mana_idle"; not saved

  // How far its pulse has swelled, 0 to 1 (its look follows it).
  float pulse() const;
  void tick(float dt) override;
  void onDestroy() override;
  void saveState(OutputStream& s) override;
  void loadState(InputStream& s) override;
  void onLoaded() override;
};

class ManaBall : public ListedObject<ManaBall>
{
public:
  float amount = 0.f;  // mana it carries
  float life = 0.f;  // seconds left
  WeakPtr<CastleObject> target;
  uint32_t savedTarget = 0;  // its serial id, between loadState and onLoaded
  int trail = -1;            // not saved: a loaded ball starts a new one
  unsigned sound = 0;        // heard in flight; not saved

  ~ManaBall() override;
  void tick(float dt) override;
  void onDestroy() override;
  void saveState(OutputStream& s) override;
  void loadState(InputStream& s) override;
  void onLoaded() override;
};

// The castle a gatherer at p sends its balls to: the local player's home
// when it is within reach, else null.
CastleObject* gatherer_castle(vec4f p);
// A world's gatherers, from its seed, on open land round the castle.
void place_gatherers(uint32_t seed, vec4f castle, float keep_off);
