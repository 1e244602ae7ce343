#include "gameobj/buildingFoot.h"

#include "gameobj/objectKinds.h"

#include "engine/debug.h"
#include "scripting/fxScript.h"
#include "world/heightmapData.h"
#include "world/houses.h"

namespace
{
using namespace HeightmapData;

// Changes smaller than this are float noise, not moving land.
const float LAND_STILL = 0.01f;

// A building's block: the template laid with its centre on a cell, as
// placeHouse lays it (corner (dx, dz) is cell (x0 + dx, z0 + dz)).
struct Block
{
  const HouseTemplate* t;
  int x0, z0;

  Block(int x, int z, int type) : t(&house_templates[type == CASTLE_BUILDING ? 0 : 1])
  {
    x0 = (x - t->w / 2) & HMAP_MASK;
    z0 = (z - t->h / 2) & HMAP_MASK;
  }
  int cell(int dx, int dz) const { return cell_index(x0 + dx, z0 + dz); }
  // The wall's height over the levelled ground at a corner; false where the
  // template leaves the land as it is.
  bool wall(int dx, int dz, float& h) const
  {
    const char c = t->heights[(t->h - dz) * (t->w + 1) + dx];
    if (c < '0' || c > '9') return false;
    h = float(c - '0') * t->height_scale * (1.0f / 9.0f);
    return true;
  }
  // Calls fn(cell, wall height) for every corner the template levels.
  template <class Fn>
  void for_walls(Fn fn) const
  {
    for (int dz = 0; dz <= t->h; dz++)
      for (int dx = 0; dx <= t->w; dx++) {
        float h;
        if (wall(dx, dz, h)) fn(cell(dx, dz), h);
      }
  }
  // Calls fn(cell) for every cell the template lays a tile on.
  template <class Fn>
  void for_tiles(Fn fn) const
  {
    for (int dz = 0; dz < t->h; dz++)
      for (int dx = 0; dx < t->w; dx++) {
        const char m = t->materials[(t->h - 1 - dz) * t->w + dx];
        if (m >= 'a' && m <= 'z') fn(cell(dx, dz));
      }
  }
  // Calls fn(cell) for every cell of the block with its border.
  template <class Fn>
  void for_cells(Fn fn) const
  {
    for (int dz = 0; dz <= t->h; dz++)
      for (int dx = 0; dx <= t->w; dx++) fn(cell(dx, dz));
  }
};

// A cell of a building laid by the templates: a house tile in a block that
// carries the house mark (a bare grid's zero records are no buildings).
bool is_marked_house_tile(int cell)
{
  const uint32_t bits = surface[cell].bits;
  return ground_type(bits) == GT_HOUSE && (cell_marks(bits) & MARK_HOUSE);
}

// The target heights of the block against the walls on `base`: their mean
// change and how far the change bends (the largest departure from the mean).
struct LandChange
{
  float mean = 0.f, bend = 0.f, largest = 0.f;
};

LandChange land_change(const Block& b, float base)
{
  double sum = 0.0;
  int n = 0;
  float lo = 0.f, hi = 0.f;
  b.for_walls([&](int cell, float wall) {
    const float d = target_hmap[cell] - (wall + base);
    if (n == 0 || d < lo) lo = d;
    if (n == 0 || d > hi) hi = d;
    sum += double(d);
    n++;
  });
  LandChange c;
  if (n == 0) return c;
  c.mean = float(sum / double(n));
  c.bend = std::fmax(hi - c.mean, c.mean - lo);
  c.largest = std::fmax(std::fabs(lo), std::fabs(hi));
  return c;
}

void lay_walls(const Block& b, float base)
{
  b.for_walls([&](int cell, float wall) { target_hmap[cell] = wall + base; });
}

void dust(vec4f at, float size)
{
  call_fx_script("smoke_column", at, make4f(0.2f, 1.f, 0.1f, 0.f), make4f(0.55f, 0.5f, 0.42f, 0.8f), size);
}

// The walls come down to rubble on the land as it now lies; the tiles and the
// block's house mark go.
void bring_down(const Block& b)
{
  b.for_walls([&](int cell, float wall) { target_hmap[cell] -= wall * (1.f - BUILDING_RUBBLE); });
  b.for_tiles([&](int cell) {
    uint32_t& bits = surface[cell].bits;
    if (is_marked_house_tile(cell)) bits = (bits & SURF_MARK_MASK) | GT_ROCK | (ST_OPEN << SURF_TYPE_SHIFT);
  });
  mark_rect(b.x0, b.z0, b.x0 + b.t->w, b.z0 + b.t->h, 0, MARK_HOUSE);
  for (int i = 0; i < 5; i++) {
    const int dx = i == 4 ? b.t->w / 2 : (i & 1) * b.t->w, dz = i == 4 ? b.t->h / 2 : (i >> 1) * b.t->h;
    const float x = float(b.x0 + dx), z = float(b.z0 + dz);
    dust(make4f(wrap_into_world(x), target_hmap[b.cell(dx, dz)] + 1.f, wrap_into_world(z), 1.f), 1.5f);
  }
}

const char* building_name(int type) { return type == CASTLE_BUILDING ? "castle" : "guard tower"; }
}  // namespace

bool keep_building_on_land(PluginObject& obj, BuildingFoot& foot, int type, float dt)
{
  foot.strain = std::fmax(0.f, foot.strain - BUILDING_SETTLE * dt);
  const int x = cell_coord(obj.pos[0]), z = cell_coord(obj.pos[2]);
  const Block b(x, z, type);
  if (std::isnan(foot.base)) {
    if (!is_marked_house_tile(cell_index(x, z))) {
      // No tile under it: a bare object, carried by the land.
      const float ground = land_height(obj.pos[0], obj.pos[2]);
      if (!std::isnan(foot.ground)) obj.pos[1] += ground - foot.ground;
      foot.ground = ground;
      return true;
    }
    const float base = land_change(b, 0.f).mean;
    if (land_change(b, base).largest >= LAND_STILL) {
      debug("gameobj: a %s stood stretched; it is set level", building_name(type));
      lay_walls(b, base);
    }
    foot.base = base;
    return true;
  }
  const LandChange c = land_change(b, foot.base);
  if (c.largest < LAND_STILL) return true;
  foot.strain += c.bend;
  if (foot.strain <= (type == CASTLE_BUILDING ? CASTLE_BEND : BUILDING_BEND)) {
    if (c.bend >= BUILDING_SHAKEN)
      debug("gameobj: a %s rode the land: it bent %.1f under it (strain %.1f)", building_name(type), c.bend,
            foot.strain);
    foot.base += c.mean;
    lay_walls(b, foot.base);
    obj.pos[1] += c.mean;
    return true;
  }
  debug("gameobj: a %s fell: the land bent %.1f under it (strain %.1f)", building_name(type), c.bend, foot.strain);
  bring_down(b);
  return false;
}

const char* clear_building_site(int x, int z, int type)
{
  const Block b(x, z, type);
  bool built = false;
  b.for_cells([&](int cell) { built = built || (cell_marks(surface[cell].bits) & MARK_HOUSE); });
  if (built) return "Buildings stand in the way";

  // Trees, stones and figures on the block are felled and cleared away.
  const float w = float(b.t->w), h = float(b.t->h);
  const vec4f centre = make4f(float(b.x0) + w * 0.5f, 0.f, float(b.z0) + h * 0.5f, 1.f);
  DynArray<PluginObject*> near;
  objects_near(centre, std::sqrt(w * w + h * h) * 0.5f + 1.f, near);
  for (PluginObject* o : near) {
    if (!dynamic_cast<SceneryObject*>(o)) continue;
    const float dx = wrapped_world_delta(o->pos[0], float(b.x0)), dz = wrapped_world_delta(o->pos[2], float(b.z0));
    if (dx < 0.f || dx > w || dz < 0.f || dz > h) continue;
    dust(o->pos, 0.6f);
    o->destroy();
  }
  return nullptr;
}

void save_building_foot(OutputStream& s, const BuildingFoot& foot)
{
  const bool known = !std::isnan(foot.base);
  s.writeValue(uint8_t(known));
  s.writeValue(known ? foot.base : 0.f);
}

void load_building_foot(InputStream& s, BuildingFoot& foot)
{
  uint8_t known;
  foot.base = NAN;
  if (s.readSome(&known, 1) == 0) return;  // a record from before buildings kept their ground
  const float base = s.readValue<float>();
  if (known > 1 || !(std::fabs(base) <= SAVED_POSITION_LIMIT) || (!known && base != 0.f))
    throw InputStream::Exception("building state out of range", s.tell());
  if (known) foot.base = base;
}
