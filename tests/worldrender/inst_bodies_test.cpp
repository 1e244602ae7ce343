// The 38 instanced meshes the game exports, with the meshes the build makes,
// at both graphics qualities: every one loads its mesh and shaders and draws
// pixels from one record of its kind; a morph body changes with its weight;
// a spline body follows its curve. And the bodies' paths (gameobj/
// instBodies.h): straight behind a new creature, bending where it turned,
// unbroken across the world's wrap.
#include "gameobj/instBodies.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/d3d_render.h"
#include "object_render_fixture.h"
#include "worldrender/hmRender.h"
#include "worldrender/instRecords.h"
#include "worldrender/renderInstances.h"
#include "worldrender/scenePasses.h"
#include "worldrender/shadows.h"

namespace
{
enum Kind
{
  SIMPLE,
  MORPH,
  SPLINE,
  BUILDING
};

struct Instance
{
  const char* name;
  InstRender* inst;
  Kind kind;
  int index;  // within its kind (a building's material)
};

std::vector<Instance> all_instances()
{
  std::vector<Instance> r;
  int counts[4] = {0, 0, 0, 0};
#define ROW(name, kind) r.push_back({#name, &name##_inst, kind, counts[kind]++});
#define SIMPLE_ROW(name) ROW(name, SIMPLE)
#define MORPH_ROW(name) ROW(name, MORPH)
#define SPLINE_ROW(name) ROW(name, SPLINE)
#define BUILDING_ROW(name) ROW(name, BUILDING)
  SIMPLE_INST_RENDERS(SIMPLE_ROW)
  MORPH_INST_RENDERS(MORPH_ROW)
  SPLINE_INST_RENDERS(SPLINE_ROW)
  BUILDING_INST_RENDERS(BUILDING_ROW)
#undef ROW
#undef SIMPLE_ROW
#undef MORPH_ROW
#undef SPLINE_ROW
#undef BUILDING_ROW
  return r;
}

const char* const LOW_SHADER[4] = {"inst_simple.sh", "inst_morph.sh", "inst_spline.sh", "inst_building.sh"};
const char* const HIGH_SHADER[4] = {"dr_inst_simple.sh", "dr_inst_morph.sh", "dr_inst_spline.sh", "dr_inst_building.sh"};

// The world round (128, 10, 128) seen from the front and a little above:
// x across, y up, z going up the picture at half its rate.
const float CX = 128.f, CY = 10.f, CZ = 128.f, HALF = 6.f;
enum { W = 96, H = 96 };
const uint32_t CLEAR = 0xFF203040u;

BodyCurve straight_curve(float length)
{
  BodyCurve c;
  for (int i = 0; i < 4; ++i) c.p[i] = make4f(CX, CY, CZ - length * 0.5f + length * float(i) / 3.f, 1.f);
  return c;
}

BodyCurve bent_curve(float length)
{
  BodyCurve c = straight_curve(length);
  c.p[0][0] += length * 0.6f;
  c.p[1][0] += length * 0.2f;
  return c;
}

template <int QUALITY>
class InstBodiesTest : public ObjectRenderTest<QUALITY>
{
 protected:
  using Base = ObjectRenderTest<QUALITY>;
  static void SetUpTestSuite()
  {
    Base::open_assets();
    mkdir(Base::assets.path("meshes").c_str(), 0755);
    for (const Instance& i : all_instances()) {
      const std::string name = std::string("meshes/") + i.name + ".mesh";
      ASSERT_EQ(symlink((std::string(QM_BIN_DIR) + "/" + name).c_str(), Base::assets.path(name).c_str()), 0);
      i.inst->init(name.c_str());
    }
    init_shadows();
  }
  static void TearDownTestSuite()
  {
    close_shadows();
    for (const Instance& i : all_instances()) {
      i.inst->mesh = nullptr;
      i.inst->shader = nullptr;
    }
    Base::close_assets();
  }
  void SetUp() override
  {
    Base::SetUp();
    target = create_render_texture(W, H, RT_A8R8G8B8);
    ASSERT_NE(target, nullptr);
    cur_view_itm = Matrix44::identity();
    cur_view_itm.row[3] = make4f(CX, CY + 5.f, CZ - 20.f, 1.f);
  }
  void TearDown() override
  {
    set_back_buffer_target();
    release_texture(target);
    Base::TearDown();
  }

  // Draws what queue() queues into every renderer and reads the picture.
  template <class Queue>
  std::vector<uint32_t> picture(Queue queue)
  {
    set_render_target(target, 0, false);
    clear_view_color(CLEAR);
    const float vs[16] = {1.f / HALF, 0, 0, 0, 0, 1.f / HALF, 0, 0, 0, 0.5f / HALF, 0.01f, 0,
                          -CX / HALF, -(CY + 0.5f * CZ) / HALF, 0.5f - 0.01f * CZ, 1.f};
    set_vs_constants(0, vs, 4);
    float zero[4 * 16] = {0};
    set_vs_constants(4, zero, 16);
    set_vs_constants(30, zero, 13);
    const float sun[4] = {0.3f, 0.8f, -0.52f, 0.f}, light[4] = {1.f, 1.f, 1.f, 1.f};
    set_vs_constants(30, sun, 1);
    set_vs_constants(34, light, 1);
    set_zenable(false);
    set_cull_mode(0);
    queue();
    for (const Instance& i : all_instances()) i.inst->render();
    set_cull_mode(1);
    std::vector<uint32_t> px(W * H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) px[y * W + x] = GlDeviceTest::texture_pixel(target, x, y);
    return px;
  }

  static int drawn(const std::vector<uint32_t>& px)
  {
    int n = 0;
    for (uint32_t p : px) n += (p & 0xFFFFFFu) != (CLEAR & 0xFFFFFFu);
    return n;
  }
  static int differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
  {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += (a[i] & 0xFFFFFFu) != (b[i] & 0xFFFFFFu);
    return n;
  }

  // One record of the instance's kind at the middle of the view.
  static void queue_one(const Instance& i)
  {
    const Matrix44 tm = object_matrix(make4f(CX, CY - 1.f, CZ, 1.f), 0.4f, 1.5f);
    switch (i.kind) {
      case SIMPLE:
        queue_simple(*static_cast<SimpleInstRender*>(i.inst), tm, D3dColor(0x00FFFFFFu));
        break;
      case MORPH:
        queue_morph(*static_cast<MorphInstRender*>(i.inst), tm, D3dColor(0x00FFFFFFu), 0.5f);
        break;
      case SPLINE:
        queue_spline(*static_cast<SplineInstRender*>(i.inst), bent_curve(4.f), 1.5f, D3dColor(0x00FFFFFFu),
                     D3dColor(0x00FFFFFFu));
        break;
      case BUILDING: {
        // A tile on flat ground, its material choosing the renderer.
        for (float& h : HeightmapRenderer::curh) h = CY - 1.f;
        HeightmapData::Surface cell = {};
        cell.bits = uint32_t(i.index) << HeightmapData::SURF_MATERIAL_SHIFT;
        queue_house_tile(&cell, int(CX), int(CZ));
        break;
      }
    }
  }

  Texture target = nullptr;
};

using InstBodiesLow = InstBodiesTest<0>;
using InstBodiesHigh = InstBodiesTest<1>;

// Every one of the 38 has the mesh of its kind, whose shader for this
// quality compiles, and one record of it draws pixels.
#define EVERY_INSTANCE_DRAWS(Suite, SHADERS)                                                          \
  TEST_F(Suite, EveryInstanceHasAMeshOfItsKindAndDrawsPixels)                                         \
  {                                                                                                   \
    const std::vector<Instance> all = all_instances();                                               \
    ASSERT_EQ(all.size(), 38u);                                                                       \
    for (const Instance& i : all) {                                                                   \
      ASSERT_NE(i.inst->mesh, nullptr) << i.name;                                                     \
      EXPECT_STREQ(i.inst->mesh->shader.data, LOW_SHADER[i.kind]) << i.name;                          \
      EXPECT_STREQ(i.inst->mesh->shaderHq.data, HIGH_SHADER[i.kind]) << i.name;                       \
      EXPECT_NE(i.inst->shader, nullptr) << i.name << " " << SHADERS[i.kind];                         \
      EXPECT_TRUE(i.kind == BUILDING || i.inst->mesh->spheres.num > 0) << i.name; /* tiles: none */   \
      EXPECT_GT(drawn(picture([&] { queue_one(i); })), 20) << i.name;                                 \
    }                                                                                                 \
  }
EVERY_INSTANCE_DRAWS(InstBodiesLow, LOW_SHADER)
EVERY_INSTANCE_DRAWS(InstBodiesHigh, HIGH_SHADER)

// A morph body at two weights shows two shapes; a spline body on a bent
// curve lies elsewhere than on a straight one, and both still draw.
#define BODIES_MOVE(Suite)                                                                            \
  TEST_F(Suite, MorphBodiesFollowTheirWeightAndSplineBodiesTheirCurve)                                \
  {                                                                                                   \
    const Matrix44 tm = object_matrix(make4f(CX, CY, CZ, 1.f), 0.4f, 1.5f);                           \
    for (MorphInstRender* m : {&bird_body_inst, &gatherer_body_inst}) {                              \
      const auto a = picture([&] { queue_morph(*m, tm, D3dColor(0x00FFFFFFu), 0.f); });               \
      const auto b = picture([&] { queue_morph(*m, tm, D3dColor(0x00FFFFFFu), 1.f); });               \
      EXPECT_GT(drawn(a), 20);                                                                        \
      EXPECT_GT(differing(a, b), 20);                                                                 \
    }                                                                                                 \
    for (SplineInstRender* s : {&wyvern_body_inst, &ctrplr_body01_inst, &ctrplr_body02_inst,          \
                                &ctrplr_body03_inst, &ctrplr_body04_inst}) {                          \
      const D3dColor white(0x00FFFFFFu);                                                              \
      const auto a = picture([&] { queue_spline(*s, straight_curve(4.f), 1.5f, white, white); });     \
      const auto b = picture([&] { queue_spline(*s, bent_curve(4.f), 1.5f, white, white); });         \
      EXPECT_GT(drawn(a), 20);                                                                        \
      EXPECT_GT(drawn(b), 20);                                                                        \
      EXPECT_GT(differing(a, b), 20);                                                                 \
    }                                                                                                 \
  }
BODIES_MOVE(InstBodiesLow)
BODIES_MOVE(InstBodiesHigh)

// The gatherer: its body and eye, and its pulse shows.
TEST_F(InstBodiesHigh, GathererDrawsBodyAndEyeAndPulses)
{
  const vec4f at = make4f(CX, CY - 2.f, CZ, 1.f);
  inst_render_stats = InstRenderStats{0, 0, 0};
  const auto closed = picture([&] { draw_gatherer(BODY_DRAW, at, 0.f); });
  EXPECT_EQ(inst_render_stats.instances, 2);
  EXPECT_GT(drawn(closed), 20);
  EXPECT_GT(differing(closed, picture([&] { draw_gatherer(BODY_DRAW, at, 1.f); })), 20);
}

// Whole creatures: every part queued, and the shadow pass gets the spheres
// of every part, the spline parts' placed along their curve.
TEST_F(InstBodiesHigh, CreaturesQueueEveryPartAndTheirShadowSpheres)
{
  BodyPath path;
  path.follow(make4f(CX, CY, CZ, 1.f), 0.f, body_path_spacing(1.f));
  struct Case
  {
    const char* name;
    void (*draw)(BodyPass, vec4f, float, float, const BodyPath&, D3dColor);
    int parts;
  };
  const Case cases[] = {{"crawler", draw_crawler, 6}, {"wyvern", draw_wyvern, 3}};
  for (const Case& c : cases) {
    inst_render_stats = InstRenderStats{0, 0, 0};
    const auto px = picture([&] { c.draw(BODY_DRAW, make4f(CX, CY, CZ, 1.f), 0.f, 1.f, path, D3dColor(0x00FFFFFFu)); });
    EXPECT_EQ(inst_render_stats.instances, c.parts) << c.name;
    EXPECT_GT(drawn(px), 40) << c.name;

    start_render_shadows();
    c.draw(BODY_SHADOW, make4f(CX, CY, CZ, 1.f), 0.f, 1.f, path, D3dColor(0x00FFFFFFu));
    EXPECT_GE(shadow_submitted.num, c.parts) << c.name;
    // The creature faces +z: all its body lies behind it, within its length.
    for (const ShadowSphere& s : shadow_submitted) {
      EXPECT_NEAR(s.x, CX, 1.5f) << c.name;
      EXPECT_GT(s.z, CZ - 5.f) << c.name;
      EXPECT_LT(s.z, CZ + 3.f) << c.name;
    }
    end_render_shadows();
  }
  // The bird's two poses cast their shadow through its matrix.
  start_render_shadows();
  draw_bird(BODY_SHADOW, object_matrix(make4f(CX, CY, CZ, 1.f), 0.f, 1.f), D3dColor(0), 0.5f);
  EXPECT_EQ(shadow_submitted.num, bird_body_inst.mesh->spheres.num);
  end_render_shadows();
}

// ---- the paths behind the bodies (no device) --------------------------------

float dist3(vec4f a, vec4f b) { return v_extract_x(v_length3(a - b)); }

TEST(BodyPath, StartsStraightBehindTheHeadingThenFollowsTheWayTaken)
{
  BodyPath p;
  const vec4f head = make4f(50.f, 5.f, 50.f, 1.f);
  p.follow(head, 0.f, 0.5f);  // facing +z
  EXPECT_EQ(p.count, int(BodyPath::MAX_POINTS));
  const vec4f back = p.behind(head, 0.f, 2.f);
  EXPECT_NEAR(back[0], 50.f, 1e-4f);
  EXPECT_NEAR(back[2], 48.f, 1e-4f);
  // Past the last point the path goes on straight.
  EXPECT_NEAR(p.behind(head, 0.f, 20.f)[2], 30.f, 1e-3f);

  // It turns to +x: the body bends round the corner behind it.
  vec4f at = head;
  for (int i = 0; i < 6; ++i) {
    at = at + make4f(0.25f, 0.f, 0.f, 0.f);
    p.follow(at, 1.5707963f, 0.5f);
  }
  const BodyCurve c = p.curve(at, 1.5707963f, 0.f, 3.f);
  EXPECT_LT(dist3(c.p[3], at), 1e-4f);                 // the front end at the head
  EXPECT_NEAR(curve_direction(c, 1.f)[0], 1.f, 0.2f);  // still leaving along +x
  EXPECT_LT(curve_direction(c, 0.f)[0], 0.5f);         // its back end still on the old way
  EXPECT_LT(c.p[0][2], 50.f);
}

TEST(BodyPath, StaysWholeAcrossTheWrapAndRestartsAfterAJump)
{
  BodyPath p;
  // Walking +x over the seam at 256 back to 0.
  for (float x = 250.f; x < 258.f; x += 0.25f) p.follow(make4f(wrap_into_world(x), 1.f, 10.f, 1.f), 1.5707963f, 0.5f);
  const vec4f head = make4f(wrap_into_world(257.75f), 1.f, 10.f, 1.f);
  const BodyCurve c = p.curve(head, 1.5707963f, 0.f, 4.f);
  for (float t : {0.f, 0.3f, 0.7f, 1.f}) {
    const vec4f q = curve_point(c, t);
    EXPECT_NEAR(q[2], 10.f, 1e-3f) << t;
    EXPECT_GT(q[0], head[0] - 4.5f) << t;
    EXPECT_LE(q[0], head[0] + 1e-3f) << t;
  }
  // A jump (a portal, a load elsewhere) starts the body afresh behind it.
  const vec4f there = make4f(100.f, 1.f, 100.f, 1.f);
  p.follow(there, 0.f, 0.5f);
  EXPECT_NEAR(p.behind(there, 0.f, 3.f)[2], 97.f, 1e-3f);
  EXPECT_NEAR(p.behind(there, 0.f, 3.f)[0], 100.f, 1e-3f);
}
}  // namespace

#undef EVERY_INSTANCE_DRAWS
#undef BODIES_MOVE
