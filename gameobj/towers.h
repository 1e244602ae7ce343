// Guard towers and castles: each watches the land round it, finds the
// nearest creature within its range through the proximity grid and shoots
// at it now and then. The shot (GuardTowerMissile, CastleMissile) flies
// with a trail and its sound, steering after its target, and burns what it
// meets: its target, or the creatures round the place where it hits the
// ground. A tower needs nothing but its position: new_object<GuardTower>(pos).
// One built by the spell stands on its block of the land, rides it and
// falls with it; so does a castle (buildingFoot.h). A player's castle that
// the land shakes tells it so; one that falls leaves it the Castle spell
// (in its grid) to raise another home.
// Main thread only.
#pragma once

#include "gameobj/objects.h"

const float TOWER_RANGE = 32.f;      // creatures farther off are left alone
const float TOWER_RELOAD = 1.5f;     // seconds between shots
const float TOWER_TOP = 10.2f;       // the shots leave from this high
const float TOWER_DAMAGE = 35.f;     // harm of one fireball
const float TOWER_MISSILE_SPEED = 24.f;
const float TOWER_MISSILE_LIFE = 4.f;  // seconds before it burns out
const float TOWER_BLAST = 2.5f;      // creatures this near where it hits are burnt
// A castle guards a wider ring than the peace it keeps (CASTLE_PEACE), so
// creatures that linger at its edge are shot at.
const float CASTLE_RANGE = 40.f;
const float CASTLE_RELOAD = 2.5f;
const float CASTLE_TOP = 9.f;

class GuardTower : public ListedObject<GuardTower>
{
public:
  float reload = 0.f;  // seconds until the next shot
  BuildingFoot foot;   // its block of the land (buildingFoot.h)
  void tick(float dt) override;
  void saveState(OutputStream& s) override
  {
    s.writeValue(reload);
    save_building_foot(s, foot);
  }
  void loadState(InputStream& s) override;
};

// A shot of a tower or a castle.
class HomingMissile : public PluginObject
{
public:
  vec4f vel = {0.f, 0.f, 0.f, 0.f};
  float life = TOWER_MISSILE_LIFE;
  WeakPtr<PluginObject> target;
  uint32_t savedTarget = 0;  // its serial id, between loadState and onLoaded
  int trail = -1;            // not saved: a loaded missile starts a new one
  unsigned sound = 0;        // its flight sound; not saved
  bool spent = false;        // loaded from a save that kept no flight: goes without acting

  void tick(float dt) override;
  void onDestroy() override;
  void saveState(OutputStream& s) override;
  void loadState(InputStream& s) override;
  void onLoaded() override;
  virtual uint32_t trailColor() const = 0;
  virtual const char* flightSound() const = 0;

private:
  void burst();
};

class GuardTowerMissile : public ListedObject<GuardTowerMissile, HomingMissile>
{
public:
  uint32_t trailColor() const override { return 0xFF4090FFu; }
  const char* flightSound() const override { return "fireball_missile"; }
};

class CastleMissile : public ListedObject<CastleMissile, HomingMissile>
{
public:
  uint32_t trailColor() const override { return 0xFFFFD070u; }
  const char* flightSound() const override { return "generic_missile"; }
};

// A shot of class T from `from` at the creature nearest to `watch` within
// range; null when there is none.
template <class T>
T* shoot_at_creature(vec4f watch, vec4f from, float range);
