// What a cast spell leaves in the world: the spell itself, sparkling for a
// moment where it was cast, the missiles that fly to their target (fireball,
// water globe, meteor, and the land spells: fracture, hill, pit, volcano,
// water source and sink, thunderstorm, which do their work where they land)
// and the lasting sources (water source and sink, lava source of a volcano,
// thunderstorm) that act every tick until their time is up. Each is a list
// class; each saves the state it needs to go on after a load (trails and
// sounds start again by themselves). A missile is heard while it flies: its
// sound follows it.
//
// Included at the end of objects.h, so every file that knows the object
// lists knows these classes too. Main thread only.
#pragma once

#include "gameobj/objects.h"
#include "world/heightmapData.h"

class Creature;

// Where a spell is aimed: from the caster along the view to what it meets.
struct SpellAim
{
  vec4f from;    // the caster's eye
  vec4f dir;     // unit view direction
  vec4f target;  // the point the view meets (onLand), else from + dir * range
  bool onLand;   // the view meets the land, the fluid on it or a building
};

// ---- missiles ----

// Flies from its position with vel under gravity and leaves a trail; when it
// meets the land, a fluid surface or a building (as the view's aim meets
// them), a creature's body (a missile that harms: hitsCreatures), or its
// time runs out, it calls impact at the point where its path met it and is
// destroyed. Where a land spell strikes a building, its work
// is done on the land under that point: the building rides or falls by its
// rules (buildingFoot.h).
class Missile : public PluginObject
{
public:
  vec4f vel = v_zero();
  float life = 0.f;     // seconds of flight left
  int trail = -1;       // the trail slot, -1 for none; not saved
  unsigned sound = 0;   // the channel of its flight sound; not saved
  bool spent = false;   // loaded from a save that kept no flight: goes without acting
  bool struckCreature = false;  // impact met a creature's body, not the land (not saved)

  ~Missile() override;
  void tick(float dt) override;
  void onDestroy() override;
  void saveState(OutputStream& s) override;
  void loadState(InputStream& s) override;

  virtual void impact(vec4f at) = 0;
  virtual float gravity() const { return 0.f; }
  virtual uint32_t trailColor() const = 0;
  virtual const char* fxName() const = 0;  // the effect that follows it
  virtual float fxSize() const { return 0.15f; }
  virtual const char* flightSound() const { return "generic_missile"; }
  // Whether it bursts on a creature in its way (the land spells fly on to
  // the land).
  virtual bool hitsCreatures() const { return false; }
};

// A missile passes this near a creature's body and meets it.
const float MISSILE_PAD = 0.3f;

// Burns where it lands: everything in the burn radius is hurt.
class Fireball : public ListedObject<Fireball, Missile>
{
public:
  void impact(vec4f at) override;
  uint32_t trailColor() const override { return 0xE0FF8020u; }
  const char* fxName() const override { return "fire_burst"; }
  const char* flightSound() const override { return "fireball_missile"; }
  bool hitsCreatures() const override { return true; }
  const char* getClassName() override { return "Fireball"; }
};

// Lets its water out where it lands, deepest at the centre.
class Waterball : public ListedObject<Waterball, Missile>
{
public:
  float gravity() const override { return 12.f; }
  void impact(vec4f at) override;
  uint32_t trailColor() const override { return 0xC060A0FFu; }
  const char* fxName() const override { return "water_splash"; }
  const char* getClassName() override { return "Waterball"; }
};

// Falls from the sky and leaves a crater; everything near is hurt.
class MeteorMissile : public ListedObject<MeteorMissile, Missile>
{
public:
  void impact(vec4f at) override;
  uint32_t trailColor() const override { return 0xF0FFA040u; }
  const char* fxName() const override { return "fire_burst"; }
  const char* flightSound() const override { return "meteor_missile"; }
  bool hitsCreatures() const override { return true; }
  const char* getClassName() override { return "MeteorMissile"; }
};

// A land spell on its way: it flies straight along the caster's view and
// does the spell's work where it meets the land. Its flight (direction,
// time left) is all it keeps: the spell's numbers come from the spell table.
class LandMissile : public Missile
{
public:
  uint32_t trailColor() const override { return 0xD0E0C080u; }
  const char* fxName() const override { return "magic_sparkle"; }
  float fxSize() const override { return 0.5f; }
};

// Speed and flight time of a land spell aimed from `from` at `target`, the
// short way across the world's wrap.
void aim_land_missile(Missile* m, vec4f from, vec4f target);

#define PLUGIN_LAND_MISSILES(X) \
  X(FaultMissile) X(HillMissile) X(PitMissile) X(VolcanoMissile) X(WaterSourceMissile) X(WaterSinkMissile)

#define PLUGIN_LAND_MISSILE_CLASS(cls)                   \
  class cls : public ListedObject<cls, LandMissile>      \
  {                                                      \
  public:                                                \
    void impact(vec4f at) override;                      \
    const char* getClassName() override { return #cls; } \
  };
PLUGIN_LAND_MISSILES(PLUGIN_LAND_MISSILE_CLASS)
#undef PLUGIN_LAND_MISSILE_CLASS

// The storm flies as a gust of wind and breaks where it lands.
class ThunderstormMissile : public ListedObject<ThunderstormMissile, LandMissile>
{
public:
  void impact(vec4f at) override;
  const char* flightSound() const override { return "thstorm_missile"; }
  const char* getClassName() override { return "ThunderstormMissile"; }
};

// ---- lasting sources ----

// Pours rate * (1 - d / radius) of fluid a second into every cell closer
// than radius to its position, for timeLeft seconds.
class FluidSource : public PluginObject
{
public:
  float radius = 1.f;
  float rate = 0.f;
  float timeLeft = 0.f;

  void tick(float dt) override;
  void saveState(OutputStream& s) override;
  void loadState(InputStream& s) override;
  virtual void pour(int cell, float q) = 0;
};

// Water in (rate > 0, a source) or out (rate < 0, a sink).
class WaterSource : public ListedObject<WaterSource, FluidSource>
{
public:
  void tick(float dt) override;
  void pour(int cell, float q) override { add_cell_water(cell, q); }
  const char* getClassName() override { return "WaterSource"; }
};

// The lava of a volcano, heard while it pours.
class LavaSource : public ListedObject<LavaSource, FluidSource>
{
public:
  unsigned sound = 0;  // not saved
  void tick(float dt) override;
  void onDestroy() override;
  void pour(int cell, float q) override { add_cell_lava(cell, q); }
  const char* getClassName() override { return "LavaSource"; }
};

// Rain on every cell within radius and a lightning strike at a random point
// of it every 1 / strikeRate seconds, for timeLeft seconds.
class ThunderstormObject : public ListedObject<ThunderstormObject>
{
public:
  float radius = 1.f;
  float harm = 0.f;
  float strikeRate = 1.f;
  float timeLeft = 0.f;
  float nextStrike = 0.f;

  void tick(float dt) override;
  void saveState(OutputStream& s) override;
  void loadState(InputStream& s) override;
  const char* getClassName() override { return "ThunderstormObject"; }
};

// ---- the spells ----

// Raises the sound event of that name at a place in the world.
unsigned spell_sound(const char* event, vec4f at);
// The sparkle of a spell at its target, once a tick.
void spell_glow_fx(vec4f at);
// A saved time in seconds; throws InputStream::Exception unless it is a
// number from 0 to an hour.
float read_spell_time(InputStream& s);

// A spell of the spell table: cast does its work at once (and may leave a
// missile or a source behind); afterwards the spell sparkles at its target
// for SPELL_GLOW_TIME and goes.
template <class T>
class CastSpell : public ListedObject<T, Spell>
{
public:
  float glow = 0.f;  // seconds of sparkle left
  void tick(float dt) override
  {
    glow -= dt;
    spell_glow_fx(this->pos);
    if (glow <= 0.f) this->destroy();
  }
  void saveState(OutputStream& s) override { s.writeValue(glow); }
  void loadState(InputStream& s) override { glow = read_spell_time(s); }
};

#define PLUGIN_CAST_SPELLS(X)                                                                                   \
  X(FireballSpell, 39) X(WaterballSpell, 40) X(FaultSpell, 41) X(MeteorSpell, 43) X(HillSpell, 44)             \
  X(PitSpell, 45) X(VolcanoSpell, 46) X(WaterSourceSpell, 47) X(WaterSinkSpell, 48) X(ThunderstormSpell, 49)    \
  X(HealingSpell, 50) X(LightningSpell, 51) X(CastleSpell, 68) X(UsePortalSpell, 71) X(GuardTowerSpell, 83)

#define PLUGIN_CAST_SPELL_CLASS(cls, id)                   \
  class cls : public CastSpell<cls>                        \
  {                                                        \
  public:                                                  \
    bool cast(const SpellAim& aim) override;               \
    int spellId() const override { return id; }            \
    const char* getClassName() override { return #cls; }  \
  };
PLUGIN_CAST_SPELLS(PLUGIN_CAST_SPELL_CLASS)
#undef PLUGIN_CAST_SPELL_CLASS

// Hurts every object of the proximity grid within r of at (in three
// dimensions, wrapping) by amount: a creature whose body comes that near,
// any other object whose position does; returns how many. With `by` (the
// class name of what hurts them) each creature hurt is logged as hit.
int hurt_in_radius(vec4f at, float r, float amount, const char* by = nullptr);
// Hurts one object that `by` (a class name) hit at `at`; a creature's hit
// is logged with the health it has left.
void hurt_by(PluginObject* target, float amount, vec4f at, const char* by);
// Adds dh * (1 - d^2 / r^2)^2 to the target height of every cell closer
// than r to (x, z): the land then rises (or sinks) toward it.
void bump_targets(float x, float z, float r, float dh);
// A lightning bolt from the sky onto the land at (x, z); hurts what stands
// within r of it (`by` as for hurt_in_radius).
void lightning_strike(float x, float z, float r, float harm, const char* by = nullptr);
// A bolt from the sky onto a point in the air (a creature's body).
void lightning_bolt_to(vec4f at);
// The creature whose body the view's aim meets before the land, a building
// or its range, and where (*at); null when none.
Creature* creature_in_aim(const SpellAim& aim, vec4f* at);
