#include "gameobj/drawing.h"

#include <cmath>
#include <cstring>

#include "gameobj/creatures.h"
#include "gameobj/instBodies.h"
#include "gameobj/scenery.h"
#include "gameobj/towers.h"
#include "worldrender/instRecords.h"
#include "worldrender/hmRender.h"
#include "worldrender/renderInstances.h"
#include "worldrender/scenePasses.h"
#include "worldrender/shadows.h"

SimpleInstRender player_inst, castle_inst, guard_tower_inst, portal_inst, missile_inst;

namespace
{
// The meshes of the objects, each in "meshes/<name>.mesh", in drawing
// order: loading and drawing both read this one list.
#define OBJECT_INST_RENDERS(X)                                                                                      \
  X(player) X(castle) X(guard_tower) X(portal) X(missile)

vec4f current_view_pos() { return cur_view_itm.row[3]; }

// tm turned by `angle` about its own x axis first: a fallen tree or stone.
Matrix44 tilted(const Matrix44& tm, float angle)
{
  const float c = std::cos(angle), s = std::sin(angle);
  Matrix44 r = Matrix44::identity();
  r.row[1] = make4f(0.f, c, s, 0.f);
  r.row[2] = make4f(0.f, -s, c, 0.f);
  return matrix_mul(r, tm);
}

SimpleInstRender& tree_inst_of(const PluginObject* o) { return scenery_variant(o) & 1 ? tree1f_inst : tree1_inst; }
}  // namespace

void init_object_meshes()
{
#define INIT_MESH(name) name##_inst.init("meshes/" #name ".mesh");
  OBJECT_INST_RENDERS(INIT_MESH)
  SIMPLE_INST_RENDERS(INIT_MESH)
  MORPH_INST_RENDERS(INIT_MESH)
  SPLINE_INST_RENDERS(INIT_MESH)
  BUILDING_INST_RENDERS(INIT_MESH)
#undef INIT_MESH
}

// The matrix and mesh of every drawn object, handed to fn(inst, tm, tint,
// shadow scale).
template <class Fn>
void for_each_drawn(Fn fn)
{
  for (Player* p : Player_list) {
    if (p == local_player) continue;  // the camera sits in it
    fn(player_inst, object_matrix(p->pos - make4f(0, 1.2f, 0, 0), 0.f, 1.f), D3dColor(0x00FFFFFFu));
  }
  for (CastleObject* c : CastleObject_list) fn(castle_inst, object_matrix(c->pos, 0.f, 1.f), D3dColor(0x00FFFFFFu));
  for (GuardTower* g : GuardTower_list) fn(guard_tower_inst, object_matrix(g->pos, 0.f, 1.f), D3dColor(0x00FFFFFFu));
  for (WorldPortal* p : WorldPortal_list) {
    // The portal faces the castle side of the world: a fixed turn per target.
    fn(portal_inst, object_matrix(p->pos, 0.6f * float(p->target), 1.f), D3dColor(0x30FFFFFFu));
  }
  auto scenery = [&](SimpleInstRender& inst, SceneryObject* s) {
    Matrix44 tm = object_matrix(s->pos, scenery_yaw(s), scenery_scale(s));
    if (!s->standing()) tm = tilted(tm, s->tilt);
    fn(inst, tm, D3dColor(s->charred ? 0x00383030u : 0x00FFFFFFu));
  };
  for (TreeObject* t : TreeObject_list) scenery(tree_inst_of(t), t);
  for (Stone1StaticObject* s : Stone1StaticObject_list) scenery(stone1_inst, s);
  for (Menhir1StaticObject* s : Menhir1StaticObject_list) scenery(menhir1_inst, s);
  for (Menhir2StaticObject* s : Menhir2StaticObject_list) scenery(menhir2_inst, s);
  for (StoneCup1Object* s : StoneCup1Object_list) scenery(stone_cup1_inst, s);
  for (GuardTowerMissile* m : GuardTowerMissile_list) {
    const float yaw = std::atan2(m->vel[0], m->vel[2]);
    fn(missile_inst, object_matrix(m->pos, yaw, 0.6f), D3dColor(0x80FFFFFFu));
  }
  for (CastleMissile* m : CastleMissile_list) {
    const float yaw = std::atan2(m->vel[0], m->vel[2]);
    fn(missile_inst, object_matrix(m->pos, yaw, 0.6f), D3dColor(0x80FFE080u));
  }
  for (HumanoidStaticObject* h : HumanoidStaticObject_list) {
    Matrix44 tm = object_matrix(h->pos, scenery_yaw(h), 1.f);
    if (!h->standing()) tm = tilted(tm, h->tilt);
    fn(humanoid_inst, tm, D3dColor(0x00FFFFFFu));
  }
}

namespace
{
// Creatures glow red for a moment when hurt.
D3dColor creature_tint(const Creature* c) { return D3dColor(c->flash > 0.f ? 0x80FF6060u : 0x00FFFFFFu); }

bool near_camera(vec4f p)
{
  const vec4f d = nearest_world_image(p, current_view_pos()) - current_view_pos();
  return d[0] * d[0] + d[2] * d[2] < 150.f * 150.f;
}

// The creatures' and the mana gatherers' bodies; t: seconds since the last
// tick (the wing beat runs on between ticks).
void draw_creatures(BodyPass pass, float t)
{
  for (LandMonster* c : LandMonster_list)
    if (near_camera(c->pos)) draw_crawler(pass, c->pos, c->heading, c->kind().size, c->body, creature_tint(c));
  for (WyvernMonster* c : WyvernMonster_list)
    if (near_camera(c->pos)) draw_wyvern(pass, c->pos, c->heading, c->kind().size, c->body, creature_tint(c));
  for (BirdMonster* c : BirdMonster_list)
    if (near_camera(c->pos))
      draw_bird(pass, object_matrix(c->pos, c->heading, c->kind().size), creature_tint(c),
                bird_wing_beat(c->wingPhase + BIRD_BEAT_RATE * t + 2.4f * float(c->serialId)));
  // The mana gatherers pulse as they draw mana.
  for (ManaGatherer* g : ManaGatherer_list)
    if (near_camera(g->pos)) draw_gatherer(pass, g->pos, g->pulse());
}
}  // namespace

void draw_objects(float t)
{
  // Far objects are left out: past the fog they cost without showing.
  const vec4f cam = current_view_pos();
  for_each_drawn([&](SimpleInstRender& inst, const Matrix44& tm, D3dColor tint) {
    const vec4f d = tm.row[3] - cam;
    if (d[0] * d[0] + d[2] * d[2] < 150.f * 150.f) queue_simple(inst, tm, tint);
  });
  draw_creatures(BODY_DRAW, t);
#define RENDER_MESH(name) \
  if (name##_inst.mesh) name##_inst.render();
  OBJECT_INST_RENDERS(RENDER_MESH)
  SIMPLE_INST_RENDERS(RENDER_MESH)
  MORPH_INST_RENDERS(RENDER_MESH)
  SPLINE_INST_RENDERS(RENDER_MESH)
#undef RENDER_MESH
  for (int i = 0; i < HeightmapRenderer::num_house_tiles; ++i) {
    BuildingInstRender* r = HeightmapRenderer::house_tile_info[i].inst;
    if (r->mesh) r->render();
  }
}

void draw_object_shadows(float t)
{
  for_each_drawn([](SimpleInstRender& inst, const Matrix44& tm, D3dColor) {
    if (!inst.mesh) return;
    // The rows carry the scale: the spheres' places scale with them.
    const float scale = v_extract_x(v_length3(tm.row[1]));
    inst.renderShadowBalls(tm, scale);
  });
  draw_creatures(BODY_SHADOW, t);
}

#undef OBJECT_INST_RENDERS
