/*
 * Scatters trees and stones over a new world and runs them: hashes of an object's x and z set its
 * look, each tick keeps it on the land, topples it when ground or fluid shifts, and lets burnt
 * trees regrow. scatter_scenery walks the map grid with ScatterWalk, which creates each object and
 * calls onLoaded to fix its base height and enter it into the proximity bins. TreeObject::hurt
 * starts at most one BurnEffect per tree. That effect drains the tree's health, spreads once to
 * nearby trees through objects_near and leaves the tree charred. push_out_of_scenery queries the
 * same proximity bins to move a round body clear of standing trunks and stones.
 */
#include "gameobj/scenery.h"
#include "gameobj/sounds.h"
#include "gameobj/village.h"

#include <cmath>

#include "gameshell/proximity.h"
#include "scripting/fxScript.h"
#include "world/heightmapData.h"
#include "world/mapGrid.h"

namespace
{
// A coordinate in 1/64 units as the hash's key. Loaded objects may stand far
// outside the world; those keys wrap instead of overflowing the conversion.
uint32_t coord_key(float v)
{
  float s = v * 64.f;
  // Inside ±2^31 the value converts directly, e.g. v = 1.5 gives key 96.
  if (s > -2147483648.f && s < 2147483648.f) return uint32_t(int32_t(s));
  // Outside that range v is first reduced modulo 2^26, e.g. 4e7 scales to 2.56e9, which fits int64
  // and is then truncated to 32 bits.
  return uint32_t(int64_t(std::fmod(v, 67108864.f) * 64.f));
}

uint32_t hash_xz(float x, float z, uint32_t seed)
{
  // x, z and seed each enter with their own multiplier, so the seeds used in this file (5, 9, 13,
  // 77) give separate values for one position.
  uint32_t h = coord_key(x) * 0x8da6b343u ^ coord_key(z) * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}

// Uses the low 24 bits, unlike hash_unit, so the result lies in [0, 1).
float hash01(uint32_t h) { return float(h & 0xFFFFFF) / 16777216.f; }

// Kinds: 0, 1 trees; 2 boulder; 3, 4 menhirs; 5 stone cup; 6 figure.
float radius_of_kind(int kind) { return kind == 6 ? 0.35f : kind < 2 ? 0.6f : (kind == 2 ? 0.8f : 0.5f); }
// These are unscaled heights; a menhir of kind 3 at scale 1.3 reaches 4.16.
float height_of_kind(int kind) { return kind == 6 ? 1.8f : kind < 2 ? 6.f : (kind == 2 ? 1.2f : 3.2f); }

template <class T>
int kind_if(GameObj* o, int kind)
{
  // Returns kind when o is a T, else -1.
  return dynamic_cast<T*>(o) ? kind : -1;
}

// Trees are always reported as kind 0 and kind 1 never comes from here; anything not matched gives
// -1, which callers skip.
int kind_of(GameObj* o)
{
  int k = -1;
  if ((k = kind_if<TreeObject>(o, 0)) >= 0) return k;
  if ((k = kind_if<Stone1StaticObject>(o, 2)) >= 0) return k;
  if ((k = kind_if<Menhir1StaticObject>(o, 3)) >= 0) return k;
  if ((k = kind_if<Menhir2StaticObject>(o, 4)) >= 0) return k;
  if ((k = kind_if<HumanoidStaticObject>(o, 6)) >= 0) return k;
  return kind_if<StoneCup1Object>(o, 5);
}

// One candidate point per 8 x 8 block, from a hash of the block: open,
// dry, gentle ground without marks gets a tree (mostly) or a stone.
class ScatterWalk : public IWalkMapGrid
{
public:
  void on_map_grid_walk(float x, float z, float size) override
  {
    using namespace HeightmapData;
    const uint32_t h = hash_xz(x, z, 77u);
    // Only blocks with hash01 at or below 0.55 get a candidate.
    if (hash01(h) > 0.55f) return;
    // The point stays 0.5 in from the block's edges, e.g. size 8 gives x + 0.5 up to x + 7.5, and
    // x and z use different bits of h.
    const float px = x + 0.5f + hash01(h >> 3) * (size - 1.f), pz = z + 0.5f + hash01(h * 2654435761u) * (size - 1.f);
    const int cell = cell_index(int(px), int(pz));
    // These are the same tests as open_ground: no marks or houses, no land below 0.3 and no summed
    // rise over 1.2.
    if (cell_marks(surface[cell].bits) != 0 || ground_type(surface[cell].bits) == GT_HOUSE) return;
    const float ground = land_height(px, pz);
    if (ground < 0.3f) return;
    const float slope = std::fabs(land_height(px + 1.f, pz) - ground) + std::fabs(land_height(px, pz + 1.f) - ground);
    if (slope > 1.2f) return;
    const vec4f pos = make4f(px, ground, pz, 1.f);
    // The shares are 72% trees, 12% boulders, 7% and 5% of the two menhirs and 4% stone cups; no
    // figure (kind 6) is scattered.
    const float pick = hash01(h >> 7);
    PluginObject* obj;
    if (pick < 0.72f)
      obj = new_object<TreeObject>(pos);
    else if (pick < 0.84f)
      obj = new_object<Stone1StaticObject>(pos);
    else if (pick < 0.91f)
      obj = new_object<Menhir1StaticObject>(pos);
    else if (pick < 0.96f)
      obj = new_object<Menhir2StaticObject>(pos);
    else
      obj = new_object<StoneCup1Object>(pos);
    obj->onLoaded();
  }
};
}  // namespace

// Only x and z are hashed, so an object keeps its look as it rises or sinks with the land and
// needs none of this saved.
uint32_t scenery_variant(const PluginObject* obj) { return hash_xz(obj->pos[0], obj->pos[2], 5u); }
float scenery_yaw(const PluginObject* obj) { return hash01(hash_xz(obj->pos[0], obj->pos[2], 9u)) * 6.2831853f; }
// The scale ranges from 0.8 up to 1.3.
float scenery_scale(const PluginObject* obj) { return 0.8f + 0.5f * hash01(hash_xz(obj->pos[0], obj->pos[2], 13u)); }

void place_in_proximity(PluginObject* obj, float r)
{
  // The bounds are the square (x - r, z - r, x + r, z + r).
  update_proximity(obj, make4f(obj->pos[0] - r, obj->pos[2] - r, obj->pos[0] + r, obj->pos[2] + r));
}

void place_scenery_in_proximity(PluginObject* obj)
{
  // An unmatched kind of -1 falls into the < 2 branch and gets radius 0.6.
  place_in_proximity(obj, radius_of_kind(kind_of(obj)) * scenery_scale(obj));
}

void SceneryObject::onLoaded()
{
  // NaN marks an unset base, which is taken from the current height.
  if (std::isnan(baseY)) baseY = pos[1];
  place_scenery_in_proximity(this);
}

void SceneryObject::tick(float dt)
{
  using namespace HeightmapData;
  // This also sets the base for an object that ticks before onLoaded.
  if (std::isnan(baseY)) baseY = pos[1];
  if (!standing()) {
    // Toppling, then lying until it is gone, on the ground as it moves.
    pos[1] = land_height(pos[0], pos[2]);
    if (tilt < 1.5707963f) {
      // Tilt reaches the quarter turn after SCENERY_FALL_TIME, then the object lies for
      // SCENERY_LIE_TIME before it is removed.
      tilt += 1.5707963f * dt / SCENERY_FALL_TIME;
      if (tilt > 1.5707963f) tilt = 1.5707963f;
    } else if ((lying += dt) >= SCENERY_LIE_TIME) {
      destroy();
    }
    return;
  }
  const int cell = cell_under(pos[0], pos[2]);
  const float fluid = water[cell >> 8][cell & 255].amount;
  if (fluid < 0.f) hurt(BURN_HARM * 4.f * dt);  // lava sets trees alight
  const float ground = land_height(pos[0], pos[2]);
  // It falls when the ground has moved more than SCENERY_FALL_DEPTH from its base, under lava
  // deeper than 0.3 (negative fluid), or under water deeper than SCENERY_FALL_DEPTH; a nonzero
  // tilt starts the fall.
  if (std::fabs(ground - baseY) > SCENERY_FALL_DEPTH || fluid < -0.3f || fluid > SCENERY_FALL_DEPTH) {
    tilt = 1e-3f;
    pos[1] = ground;
    call_fx_script("smoke_column", pos, make4f(0.2f, 1.f, 0.1f, 0.f), make4f(0.55f, 0.5f, 0.42f, 0.7f), 0.6f);
    return;
  }
  pos[1] = ground;
  if (charred) {
    // Its health grows back with its leaves (kept in the saved health, so a
    // saved world goes on regrowing).
    if (health < 0.f) health = 0.f;
    // Health goes from 0 to TREE_HEALTH in TREE_REGROW_TIME seconds.
    health += TREE_HEALTH / TREE_REGROW_TIME * dt;
    if (health >= TREE_HEALTH) {
      health = TREE_HEALTH;
      charred = false;
      world_sound("tree_regrows", pos + make4f(0.f, 1.f, 0.f, 0.f));
    }
  }
}

void SceneryObject::saveState(OutputStream& s)
{
  // An unset base is saved as the current height, since loadState rejects a non-finite value.
  s.writeValue(std::isnan(baseY) ? pos[1] : baseY);
  s.writeValue(tilt);
  s.writeValue(lying);
  s.writeValue(health);
  s.writeValue(uint8_t(charred));
}

void SceneryObject::loadState(InputStream& s)
{
  baseY = s.readValue<float>();
  tilt = s.readValue<float>();
  lying = s.readValue<float>();
  health = s.readValue<float>();
  const uint8_t c = s.readValue<uint8_t>();
  // The tilt bound sits just above the 1.5707963 that tick clamps to, and health may be as low as
  // -BURN_HARM.
  if (!std::isfinite(baseY) || !(tilt >= 0.f && tilt <= 1.5707964f) || !(lying >= 0.f && lying <= SCENERY_LIE_TIME) ||
      !(health >= -BURN_HARM && health <= TREE_HEALTH) || c > 1)
    throw InputStream::Exception("tree or stone state out of range", s.tell());
  charred = c != 0;
}

void TreeObject::hurt(float amount)
{
  // Nothing happens for a non-positive or NaN amount, a charred tree, a tree with flag bit 1 set,
  // or when world_has_room(1) is false.
  if (!(amount > 0.f) || charred || (flags & 1) || !world_has_room(1)) return;
  for (BurnEffect* b : BurnEffect_list)
    if (b->target.get() == this) return;
  BurnEffect* fire = new_object<BurnEffect>(pos);
  fire->target = this;
}

void BurnEffect::tick(float dt)
{
  // A missing, non-scenery, flagged or already charred target ends the fire.
  SceneryObject* tree = dynamic_cast<SceneryObject*>(target.get());
  if (!tree || (tree->flags & 1) || tree->charred) {
    destroy();
    return;
  }
  age += dt;
  pos = tree->pos;
  follow_sound(&sound, "burn_loop", pos + make4f(0.f, 1.f, 0.f, 0.f), v_zero());
  tree->health -= BURN_HARM * dt;
  const float height = height_of_kind(0) * scenery_scale(tree);
  // The tick count so far (none without a step of time).
  const float ticks = age / dt + 0.5f;
  const int step = ticks >= 0.f && ticks < 1e9f ? int(ticks) : 0;
  if (step % 4 == 0)
    call_fx_script("fire_burst", pos + make4f(0.f, height * 0.6f, 0.f, 0.f), make4f(0.f, 1.f, 0.f, 0.f),
                   make4f(1.f, 0.55f, 0.15f, 1.f), 0.5f);
  if (step % 10 == 0)
    call_fx_script("smoke_column", pos + make4f(0.f, height, 0.f, 0.f), make4f(0.1f, 0.f, 0.1f, 0.f),
                   make4f(0.3f, 0.3f, 0.3f, 0.7f), 0.4f);
  // Halfway through it lights the trees next to it.
  if (!spread && tree->health < TREE_HEALTH * 0.5f) {
    spread = true;
    DynArray<PluginObject*> near;
    objects_near(pos, BURN_SPREAD, near);
    for (PluginObject* o : near)
      if (o != tree && dynamic_cast<TreeObject*>(o)) o->hurt(BURN_HARM);
  }
  // Charring also ends this effect, and the tree's tick then regrows it.
  if (tree->health <= 0.f) {
    tree->charred = true;
    destroy();
  }
}

void BurnEffect::onDestroy()
{
  end_sound(&sound);
  ListedObject<BurnEffect>::onDestroy();
}

void BurnEffect::saveState(OutputStream& s)
{
  write_ref(s, target.get());
  s.writeValue(age);
  s.writeValue(uint8_t(spread));
}

void BurnEffect::loadState(InputStream& s)
{
  // This is the target's serial id; onLoaded resolves it.
  savedTarget = s.readValue<uint32_t>();
  age = s.readValue<float>();
  const uint8_t sp = s.readValue<uint8_t>();
  if (!(age >= 0.f && age < 3600.f) || sp > 1) throw InputStream::Exception("fire state out of range", s.tell());
  spread = sp != 0;
}

void BurnEffect::onLoaded() { target = resolve_ref<PluginObject>(savedTarget); }

void objects_near(vec4f p, float range, DynArray<PluginObject*>& out)
{
  out.clear();
  ProximityQuery q;
  q.proximityQuery(make4f(p[0] - range, p[2] - range, p[0] + range, p[2] + range), false);
  for (int b : q.bins)
    for (GameObj* o : proximity[b]) {
      PluginObject* obj = static_cast<PluginObject*>(o);
      // An object can sit in several bins, so duplicates are skipped, as are flagged objects.
      if ((obj->flags & 1) || out.find(obj) >= 0) continue;
      // The distance is 3D to the nearest wrapped image of the object.
      const vec4f d = nearest_world_image(obj->pos, p) - p;
      if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= range * range) out.push_back(obj);
    }
}

void scatter_scenery()
{
  // This skips when any tree or boulder already exists.
  if (TreeObject_list.num || Stone1StaticObject_list.num) return;
  ScatterWalk walk;
  walk_map_grid(3, walk);
}

bool push_out_of_scenery(vec4f& pos, float radius)
{
  bool pushed = false;
  static ProximityQuery q;
  const float reach = radius + 2.f;
  q.proximityQuery(make4f(pos[0] - reach, pos[2] - reach, pos[0] + reach, pos[2] + reach), false);
  for (int b : q.bins) {
    for (GameObj* o : proximity[b]) {
      const int kind = kind_of(o);
      // Objects kind_of does not recognise are skipped.
      if (kind < 0) continue;
      SceneryObject* s = static_cast<SceneryObject*>(static_cast<PluginObject*>(o));
      if (!s->standing()) continue;
      const float scale = scenery_scale(s);
      // A body above the object's scaled top passes over it.
      if (pos[1] > s->pos[1] + height_of_kind(kind) * scale) continue;
      const vec4f near = nearest_world_image(s->pos, pos);
      const float dx = pos[0] - near[0], dz = pos[2] - near[2];
      // With radius 0.5 and a tree at scale 1, min_d is 1.1, so a body 0.8 away moves out to 1.1
      // along the line from the trunk.
      const float min_d = radius + radius_of_kind(kind) * scale;
      const float d2 = dx * dx + dz * dz;
      if (d2 >= min_d * min_d) continue;
      const float d = std::sqrt(d2);
      // Straight on the trunk's axis: out along x.
      const float nx = d > 1e-4f ? dx / d : 1.f, nz = d > 1e-4f ? dz / d : 0.f;
      // Each overlap pushes from the nearest image in turn, and later tests use the moved
      // position.
      pos[0] = near[0] + nx * min_d;
      pos[2] = near[2] + nz * min_d;
      pushed = true;
    }
  }
  return pushed;
}
