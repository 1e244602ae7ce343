// Villages: figures stand by the houses of a world, keep to the ground like
// the trees and stones (and fall where it moves far under them), and now
// and then build a house near by with the house spell: the spell throws a
// house missile that flies in an arc and builds where it lands (a house of
// the templates, on ground with no mark; trees and stones on its cells fall
// first). A figure builds at most HOUSES_PER_FIGURE houses. Main thread only.
#pragma once

#include "gameobj/missiles.h"
#include "gameobj/scenery.h"
#include "gameobj/spellValues.h"

class HumanoidStaticObject : public ListedObject<HumanoidStaticObject, SceneryObject>
{
public:
  float buildTimer = BUILD_INTERVAL;  // seconds until it builds
  uint8_t built = 0;                  // houses it has built

  void tick(float dt) override;
  void saveState(OutputStream& s) override;
  void loadState(InputStream& s) override;
};

// Throws a house missile from its caster along the aim (an arc onto the
// target); false when the aim meets no land.
class HouseSpell : public CastSpell<HouseSpell>
{
public:
  bool cast(const SpellAim& aim) override;
  void loadState(InputStream& s) override;
  const char* getClassName() override { return "HouseSpell"; }
};

class HouseMissile : public ListedObject<HouseMissile, Missile>
{
public:
  float gravity() const override { return 9.8f; }
  void impact(vec4f at) override;
  uint32_t trailColor() const override { return 0xC0E0C080u; }
  const char* fxName() const override { return "magic_sparkle"; }
  void loadState(InputStream& s) override;
  const char* getClassName() override { return "HouseMissile"; }
};

// Builds a house of type (0-2) on cell (x, z) when its ground is free of
// marks, felling the trees and stones on it; true when it stands.
bool build_house(int x, int z, int type);
// The figures of a new world from its seed, by the houses round the castle.
void place_figures(uint32_t seed, vec4f castle);
