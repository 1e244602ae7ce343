// Creatures: land monsters that crawl over dry ground, birds and wyverns
// that fly over it. Each wanders on its own. During play, flyers hunt the
// player: within their hunting range they make for it at their dash speed
// and height wherever it flies; a creature that has the player within sight
// closes in and strikes when it is close enough. None comes within
// CASTLE_PEACE of a castle, where the player is safe, and none goes for a
// player freshly woken from a fall or a load (Player::rest); those that were
// hunting it when it fell let it go for CREATURE_SATED seconds. A creature
// strikes from no nearer than its strike distance, far enough for its whole
// body to be seen (and aimed at): closer, it backs away before it strikes.
// Its blow is seen coming (creatureBlows.h): a bird swoops at the player
// and back, a walker spits and a wyvern breathes fire that flies to the
// player; the harm lands when the blow arrives. Fire, missiles and
// lava hurt it where they meet its body (creature_body), and it dies when
// its health is gone. Creatures keep their
// place in the proximity grid up to date (guard towers find them there). A
// new world gets a few, placed from its seed. Each is heard where it is: as
// it appears, now and then while it lives (its call follows it as it moves),
// when it strikes and when it is hurt.
//
// Combat: it starts ("start_combat") when a creature first has the player in
// sight and ends ("end_combat") once none has for COMBAT_CALM seconds (or
// every attacker is dead). Main thread only.
#pragma once

#include "gameobj/creatureBlows.h"
#include "gameobj/instBodies.h"
#include "gameobj/objects.h"
#include "worldrender/scenePasses.h"

#include <cmath>

// What one kind of creature is like.
struct CreatureKind
{
  float maxHealth;
  float speed;        // units per second, wandering
  float dash;         // units per second, making for the player
  float flyHeight;    // over the ground; 0 walks on it
  float sight;        // closes in on the player within this distance
  float hunt;         // makes for the player within this distance (at least sight)
  float reach;        // hurts the player up to this far beyond its strike distance
  float damage;       // per blow
  float blowInterval; // seconds between blows
  float radius;       // its footprint in the proximity grid
  float size;         // its mesh's scale
  float bounds;       // at size 1, the radius round its head that holds its whole body, bent any way
  int blow;           // how its blow reaches the player: BLOW_LUNGE or BLOW_SHOT
  float blowSpeed;    // units per second of its lunge or its shot
};

// How much of the view's height a creature's bounds span at most when it
// strikes, seen in the middle of the view at zoom 1. Turned anywhere in the
// view, they then cover at most a fifth of a view of any shape from square
// to 21:9 (off the middle, a sphere's picture stretches).
const float STRIKE_VIEW_SPAN = 0.4f;

// The nearest a creature of kind k strikes from, measured from its head:
// there its bounds (at its size) span STRIKE_VIEW_SPAN of the view's height.
inline float strike_distance(const CreatureKind& k)
{
  // The bounds' angular radius a: tan a = span / (1 / tan(fov / 2)).
  const float tan_a = STRIKE_VIEW_SPAN * std::tan(0.5f * SCENE_FOV_Y);
  return k.bounds * k.size * std::sqrt(1.f + tan_a * tan_a) / tan_a;
}

// Creatures keep out of this reach round every castle and leave a player
// alone inside it.
const float CASTLE_PEACE = 28.f;
// Creatures that were hunting the player when it fell wander this long
// before they hunt again: a fallen player is never felled again and again.
const float CREATURE_SATED = 60.f;

extern const CreatureKind LAND_MONSTER_KIND, BIRD_MONSTER_KIND, WYVERN_MONSTER_KIND;

class Creature : public PluginObject
{
public:
  float health = 0.f;
  float heading = 0.f;      // radians; 0 faces +z, pi/2 faces +x
  float turnTimer = 0.f;    // seconds until it picks a new way to wander
  float blowTimer = 0.f;    // seconds until it can strike again
  float flash = 0.f;        // seconds of the hurt glow left
  float sated = 0.f;        // seconds it still lets a fallen player go (not saved)
  uint32_t rng = 0;         // its own random sequence (0: not started)
  // How its body is drawn (not saved): where it has been, and a bird's wing
  // phase in radians.
  BodyPath body;
  float wingPhase = 0.f;
  // Not saved: a loaded creature does not call out as if it had just come.
  float callTimer = -1.f;   // seconds until its next call (below 0: not yet heard)
  bool loaded = false;      // read from a saved world
  unsigned voice = 0;       // the channel of its last call, moved with it
  CreatureBlow blow;        // its blow on its way (not saved)

  virtual const CreatureKind& kind() const = 0;
  void tick(float dt) override;
  void hurt(float amount) override;
  void saveState(OutputStream& s) override;
  void loadState(InputStream& s) override;
  void onLoaded() override;
  void onDestroy() override;

private:
  float random01();
  void wander(float dt);
  void updateProximity();
};

template <class T>
class CreatureOf : public ListedObject<T, Creature>
{
public:
  CreatureOf() { this->health = T::KIND.maxHealth; }
  const CreatureKind& kind() const override { return T::KIND; }
};

class LandMonster : public CreatureOf<LandMonster>
{
public:
  static constexpr const CreatureKind& KIND = LAND_MONSTER_KIND;
};
class BirdMonster : public CreatureOf<BirdMonster>
{
public:
  static constexpr const CreatureKind& KIND = BIRD_MONSTER_KIND;
};
class WyvernMonster : public CreatureOf<WyvernMonster>
{
public:
  static constexpr const CreatureKind& KIND = WYVERN_MONSTER_KIND;
};

// Where a creature's body is, for what hits it: up to three capsules (a
// segment and a radius round it) at the image nearest `near`: a bird's
// wings as one ball, a walker's head to tail, a wyvern's snout to tail and
// its wings from tip to tip.
struct BodyCapsule
{
  vec4f a, b;
  float radius;
};
struct CreatureBody
{
  BodyCapsule parts[3];
  int count = 0;
};
CreatureBody creature_body(const Creature& c, vec4f near);
// The first point of the segment from p to p + dir * len (dir a unit
// vector) within `pad` of the body: its distance along the segment, or -1
// when the segment passes it by.
float segment_meets_body(const CreatureBody& body, vec4f p, vec4f dir, float len, float pad);
// The distance from p to the body's surface (0 inside it).
float distance_to_body(const CreatureBody& body, vec4f p);
// The creature whose body the segment meets first, and how far along it
// (*dist); null when none does.
Creature* first_creature_on(vec4f p, vec4f dir, float len, float pad, float* dist);
// The farthest any creature's body reaches from its position.
const float MOST_BODY_REACH = 10.f;

// The creature nearest to p within range (across the world's wrap), found
// through the proximity grid; null when none.
Creature* nearest_creature(vec4f p, float range);
// Every creature within range of p, into out (emptied first).
void creatures_near(vec4f p, float range, DynArray<Creature*>& out);

// The player fell at `at`: every creature hunting it there (within its
// hunting range) lets it go for CREATURE_SATED seconds.
void creatures_let_go(vec4f at);

const float COMBAT_CALM = 3.f;  // seconds without an attacker before combat ends

// After every object's tick: ends combat with its sound once it is over.
void update_combat(float dt);
// Forgets the combat without a sound (the world's objects are gone).
void reset_combat();

// Places a new world's creatures from its seed on open, dry land at least
// `keep_off` from `avoid` (the castle). Nothing when spawning is off.
void place_creatures(uint32_t seed, vec4f avoid, float keep_off);
