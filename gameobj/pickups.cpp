/*
 * Places the spells a new world offers and runs them until the player takes one. Seeded hashing
 * picks spots on open ground in a ring around a point. place_spell_object makes each spell object
 * together with a light pillar standing on the ground below it. Each tick the object follows the
 * land, drags its pillar along and hands over its spell when the living player is inside it or its
 * pillar. The pillar is saved as a serial id, which loadState reads and onLoaded resolves, so
 * onLoaded must come after loadState.
 */
#include "gameobj/pickups.h"
#include "gameobj/boundNames.h"
#include "gameobj/scenery.h"
#include "gameobj/sounds.h"
#include "gameobj/spellCast.h"
#include "gameobj/spellValues.h"

#include "gameshell/spells.h"
#include "scripting/fxScript.h"
#include "world/heightmapData.h"

#include "engine/debug.h"

#include <cmath>

namespace
{
// Throws with the stream position on NaN, infinity or a value outside [lo, hi], so a damaged save
// fails the load instead of leaving bad numbers in the object.
float read_pickup_float(InputStream& s, float lo, float hi, const char* what)
{
  const float v = s.readValue<float>();
  if (!std::isfinite(v) || v < lo || v > hi) throw InputStream::Exception(what, s.tell());
  return v;
}

// Each channel is scaled to [0, 1] and the result is in r, g, b, a order, e.g. the default
// 0xFFFFD060 gives (1, 0.816, 0.376, 1).
vec4f argb_to_vec(uint32_t c)
{
  return make4f(float((c >> 16) & 255) / 255.f, float((c >> 8) & 255) / 255.f, float(c & 255) / 255.f,
                float(c >> 24) / 255.f);
}
}  // namespace

uint32_t mix_hash(uint32_t h)
{
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

// Keeps the top 24 bits over 2^24, so the result never reaches 1: h = 0xFFFFFFFF gives
// 16777215/16777216.
float hash_unit(uint32_t h) { return float(h >> 8) / 16777216.f; }

bool open_ground(float x, float z)
{
  using namespace HeightmapData;
  const int cell = cell_under(x, z);
  if (cell_marks(surface[cell].bits) != 0 || ground_type(surface[cell].bits) == GT_HOUSE) return false;
  // Any nonzero fluid amount rules the cell out, whether it is positive or negative.
  if (water[cell >> 8][cell & 255].amount != 0.f) return false;
  const float ground = land_height(x, z);
  if (ground < 0.3f) return false;
  // The rises over one unit along x and along z are added: rises of 0.5 and 0.6 pass (1.1), but
  // 0.7 and 0.6 fail (1.3).
  return std::fabs(land_height(x + 1.f, z) - ground) + std::fabs(land_height(x, z + 1.f) - ground) <= 1.2f;
}

bool pick_open_point(uint32_t seed, uint32_t salt, int i, vec4f avoid, float keep_off, float reach, float* x,
                     float* z)
{
  for (int attempt = 0; attempt < 64; attempt++) {
    // Seed, salt, index and attempt are all hashed together, so the same inputs always give the
    // same sequence of tries, and changing i or salt changes the point.
    const uint32_t h = mix_hash(seed * 0x9E3779B9u ^ mix_hash(salt * 7919u + uint32_t(i) * 977u + uint32_t(attempt) * 131071u));
    // The angle covers a full turn and the distance is uniform between keep_off and reach, e.g.
    // keep_off 30, reach 80, unit 0.5 gives 55.
    const float a = hash_unit(h) * 6.2831853f, d = keep_off + hash_unit(mix_hash(h)) * (reach - keep_off);
    const float px = wrap_into_world(avoid[0] + std::cos(a) * d), pz = wrap_into_world(avoid[2] + std::sin(a) * d);
    if (!open_ground(px, pz)) continue;
    *x = px;
    *z = pz;
    return true;
  }
  // Gives up after 64 rejected tries.
  return false;
}

// ---- light pillars ----

void LightPillarEffect::tick(float dt)
{
  // A negative life fails the first test and never counts down; life 0.1 with dt 0.16 removes the
  // pillar this tick.
  if (life >= 0.f && (life -= dt) <= 0.f) {
    destroy();
    return;
  }
  // A column of rising sparkles, thickest at its foot.
  call_fx_script("light_pillar", pos, make4f(0.f, height, 0.f, 0.f), argb_to_vec(color), 1.f);
}

void LightPillarEffect::saveState(OutputStream& s)
{
  s.writeValue(height);
  s.writeValue(color);
  s.writeValue(life);
}

void LightPillarEffect::loadState(InputStream& s)
{
  if (saved_without_state(s)) return;
  height = read_pickup_float(s, 0.f, 1000.f, "bad light pillar height");
  color = s.readValue<uint32_t>();
  // The lower bound of -1 lets a pillar that stands until removed load back.
  life = read_pickup_float(s, -1.f, 3600.f, "bad light pillar life");
}

// ---- spell objects ----

SpellObject* place_spell_object(int spell_id, float x, float z)
{
  // For an unknown spell nothing is created.
  if (!get_spell_info(spell_id)) return nullptr;
  const float ground = land_height(x, z);
  SpellObject* s = new_object<SpellObject>(make4f(x, ground + SPELL_OBJECT_HOVER, z, 1.f));
  s->spellId = spell_id;
  LightPillarEffect* p = new_object<LightPillarEffect>(make4f(x, ground, z, 1.f));
  p->height = SPELL_PILLAR_HEIGHT;
  s->pillar = p;
  // savedPillar is still 0 here, so onLoaded keeps the pillar just set and only enters the object
  // into proximity.
  s->onLoaded();
  return s;
}

namespace
{
// Near the object itself, or anywhere inside its pillar of light from the
// object up to the pillar's top (the pillar as wide as the object's reach).
bool within_pickup(const SpellObject* s, vec4f p)
{
  // The wrapped deltas let an object across the world's seam still count as near.
  const float dx = wrapped_world_delta(p[0], s->pos[0]), dz = wrapped_world_delta(p[2], s->pos[2]);
  const float dy = p[1] - s->pos[1];
  const float across = dx * dx + dz * dz, reach = SPELL_PICKUP_RADIUS * SPELL_PICKUP_RADIUS;
  if (across + dy * dy < reach) return true;
  const LightPillarEffect* pillar = s->pillar.get();
  // This is the column above the object: inside the radius across, at or above the object's
  // height, and no higher than the pillar's top.
  return pillar && across < reach && dy >= 0.f && p[1] <= pillar->pos[1] + pillar->height;
}
}  // namespace

SpellObject* touched_spell_object(vec4f p)
{
  // Objects with bit 1 of flags set are passed over.
  for (SpellObject* s : SpellObject_list)
    if (!(s->flags & 1) && within_pickup(s, p)) return s;
  return nullptr;
}

void SpellObject::tick(float dt)
{
  if (!spellId) {
    destroy();
    return;
  }
  age += dt;
  // Until sounds are heard this is retried each tick, so the sound plays only once.
  if (!announced && world_sounds_heard()) {
    announced = true;
    spell_sound("spell_appears", pos);
  }
  // It keeps to the ground as the land moves under it.
  pos[1] = land_height(pos[0], pos[2]) + SPELL_OBJECT_HOVER;
  if (LightPillarEffect* p = pillar.get()) p->pos = make4f(pos[0], pos[1] - SPELL_OBJECT_HOVER, pos[2], 1.f);
  if (world_sounds_heard()) follow_sound(&hum, "spell_loop", pos, v_zero());
  // A few sparkles a second, not every tick.
  if (std::fmod(age, 0.5f) < dt) plugin::spawn_spellobj_fx(pos, 0.4f);
  // A dead player takes nothing.
  if (local_player && local_player->health > 0.f && within_pickup(this, local_player->pos)) {
    take_found_spell(spellId);
    destroy();
  }
}

void SpellObject::onDestroy()
{
  end_sound(&hum);
  if (LightPillarEffect* p = pillar.get()) p->destroy();
  ListedObject<SpellObject>::onDestroy();
}

void SpellObject::saveState(OutputStream& s)
{
  s.writeValue(int32_t(spellId));
  s.writeValue(age);
  s.writeValue(uint8_t(announced));
  write_ref(s, pillar.get());
}

void SpellObject::loadState(InputStream& s)
{
  if (saved_without_state(s)) return;  // it holds no spell and goes at once
  spellId = s.readValue<int32_t>();
  // Spell id 0 is accepted and the object goes at its first tick.
  if (spellId && !get_spell_info(spellId)) throw InputStream::Exception("spell object of an unknown spell", s.tell());
  age = read_pickup_float(s, 0.f, 1e9f, "bad spell object age");
  announced = s.readValue<uint8_t>() != 0;
  // This is only the pillar's serial id; onLoaded turns it back into the pillar.
  savedPillar = s.readValue<uint32_t>();
}

void SpellObject::onLoaded()
{
  if (savedPillar) pillar = resolve_ref<LightPillarEffect>(savedPillar);
  place_in_proximity(this, SPELL_PICKUP_RADIUS);
}

void place_spell_objects(uint32_t seed, vec4f avoid, float keep_off)
{
  // The spells the player lacks, in table order.
  int lacking[64];
  int n = 0;
  // The scan stops at the table's zero id or after 64 lacking spells.
  for (const SpellInfo* row = spell_table; row->id && n < 64; ++row)
    if (!grid_has_spell(row->id)) lacking[n++] = row->id;
  for (int i = 0; i < SPELL_OBJECTS_PER_WORLD && n > 0; i++) {
    // k is chosen by hash, then the last entry fills its slot, so no spell is placed twice: with n
    // = 3 and k = 0, lacking[0] takes lacking[2] and n becomes 2.
    const int k = int(mix_hash(seed + uint32_t(i) * 0x632BE5ABu) % uint32_t(n));
    const int id = lacking[k];
    lacking[k] = lacking[--n];
    float x, z;
    // The spell is already out of lacking, so when no point is found it is not offered again by a
    // later i.
    if (!pick_open_point(seed, 40u, i, avoid, keep_off, keep_off + 50.f, &x, &z)) continue;
    place_spell_object(id, x, z);
    debug("gameobj: the %s spell lies at %.0f %.0f", get_spell_info(id)->displayName, x, z);
  }
}
