#include "gameobj/village.h"
#include "gameobj/boundNames.h"
#include "gameobj/pickups.h"
#include "gameobj/spellCast.h"

#include "world/heightmapData.h"
#include "world/houses.h"

#include "engine/debug.h"

#include <cmath>

namespace
{
const float FIGURE_BUILD_NEAR = 8.f;  // a figure builds this far off, at least
const float FIGURE_BUILD_FAR = 22.f;  // and at most
const float FIGURE_CAST_HEIGHT = 2.f;

bool is_house_cell(int x, int z)
{
  using namespace HeightmapData;
  return ground_type(surface[cell_index(x, z)].bits) == GT_HOUSE;
}
}  // namespace

bool build_house(int x, int z, int type)
{
  using namespace HeightmapData;
  // The larger template spans 10 cells: nothing of a mark within it.
  if (!test_rect_mark(x - 5, z - 5, x + 5, z + 5, 0xFF, 0)) return false;
  const float cx = float(x & 255) + 0.5f, cz = float(z & 255) + 0.5f;
  DynArray<PluginObject*> near;
  objects_near(make4f(cx, 0.f, cz, 1.f), 7.f, near);
  for (PluginObject* o : near)
    if (SceneryObject* s = dynamic_cast<SceneryObject*>(o))
      if (s->standing() && !dynamic_cast<HumanoidStaticObject*>(s)) s->tilt = 1e-3f;
  placeHouse(x, z, type, target_hmap, false);
  return is_house_cell(x, z);
}

// ---- figures ----

void HumanoidStaticObject::tick(float dt)
{
  SceneryObject::tick(dt);
  if (!standing() || (flags & 1) || built >= HOUSES_PER_FIGURE || !world_has_room(ROOM_FOR_A_DEED)) return;
  if ((buildTimer -= dt) > 0.f) return;
  buildTimer = BUILD_INTERVAL;
  float x, z;
  if (!pick_open_point(serialId, 70u, built, pos, FIGURE_BUILD_NEAR, FIGURE_BUILD_FAR, &x, &z)) return;
  SpellAim aim;
  aim.from = pos + make4f(0.f, FIGURE_CAST_HEIGHT, 0.f, 0.f);
  aim.target = nearest_world_image(make4f(x, land_height(x, z), z, 1.f), aim.from);
  const vec4f d = aim.target - aim.from;
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  aim.dir = len > 1e-4f ? d / v_splat(len) : make4f(0.f, 0.f, 1.f, 0.f);
  aim.onLand = true;
  HouseSpell* spell = new_object<HouseSpell>(aim.target);
  if (spell->cast(aim)) {
    built++;
    debug("gameobj: a figure casts a house at %.0f %.0f", x, z);
  } else {
    spell->destroy();
  }
}

void HumanoidStaticObject::saveState(OutputStream& s)
{
  SceneryObject::saveState(s);
  s.writeValue(buildTimer);
  s.writeValue(built);
}

void HumanoidStaticObject::loadState(InputStream& s)
{
  if (saved_without_state(s)) return;
  SceneryObject::loadState(s);
  buildTimer = read_spell_time(s);
  built = s.readValue<uint8_t>();
}

void place_figures(uint32_t seed, vec4f castle)
{
  // Beside house cells within the village's reach of the castle, on open
  // ground next to them.
  int placed = 0;
  for (int attempt = 0; attempt < 400 && placed < FIGURES_PER_WORLD; attempt++) {
    const uint32_t h = mix_hash(seed * 0x2545F491u + uint32_t(attempt) * 0x9E3779B9u);
    const float a = hash_unit(h) * 6.2831853f, d = 20.f + hash_unit(mix_hash(h)) * 55.f;
    const int hx = cell_coord(castle[0] + std::cos(a) * d);
    const int hz = cell_coord(castle[2] + std::sin(a) * d);
    if (!is_house_cell(hx, hz)) continue;
    // Step out of the house to the first open cell on the way back to the castle side.
    for (int step = 1; step <= 8; step++) {
      const float x = float(hx) + 0.5f - std::cos(a) * float(step), z = float(hz) + 0.5f - std::sin(a) * float(step);
      if (!open_ground(x, z)) continue;
      HumanoidStaticObject* f = new_object<HumanoidStaticObject>(make4f(wrap_into_world(x), land_height(x, z),
                                                                        wrap_into_world(z), 1.f));
      f->buildTimer = BUILD_INTERVAL * (0.5f + hash_unit(mix_hash(h ^ 0xABCDu)));
      f->onLoaded();
      placed++;
      break;
    }
  }
}

// ---- the house spell and its missile ----

bool HouseSpell::cast(const SpellAim& aim)
{
  if (!aim.onLand) return false;
  // An arc onto the target: the flight time from the distance, the rise
  // that gravity takes back by then.
  const vec4f from = aim.from;
  const vec4f d = aim.target - from;
  const float flat = std::sqrt(d[0] * d[0] + d[2] * d[2]);
  const float t = std::fmax(0.5f, flat / HOUSE_MISSILE_SPEED);
  HouseMissile* m = new_object<HouseMissile>(from);
  const float g = m->gravity();
  m->vel = make4f(d[0] / t, d[1] / t + 0.5f * g * t, d[2] / t, 0.f);
  m->life = HOUSE_MISSILE_LIFE;
  spell_sound("generic_missile", from);
  pos = from;
  glow = SPELL_GLOW_TIME;
  return true;
}

// Both kept no state before they were used: such a one loads with nothing
// left to do (the spell's glow is out, the missile's time is up).
void HouseSpell::loadState(InputStream& s)
{
  if (!saved_without_state(s)) CastSpell<HouseSpell>::loadState(s);
}

void HouseMissile::loadState(InputStream& s)
{
  if (!saved_without_state(s)) Missile::loadState(s);
}

void HouseMissile::impact(vec4f at)
{
  const int x = cell_coord(at[0]), z = cell_coord(at[2]);
  const int type = int(mix_hash(uint32_t(x) * 977u + uint32_t(z) * 131u) % 3u);
  plugin::spawn_magic_missile_fx(at, make4f(0.f, 3.f, 0.f, 0.f), 0xFFE0C080u);
  if (build_house(x, z, type)) {
    spell_sound("land_moving", at);
    debug("gameobj: a house was built at %d %d", x, z);
  }
}
