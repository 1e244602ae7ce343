// Creatures in play are drawn with their whole bodies by our plug-in: after
// its init_inst_render each of the game's 38 instance renderers has a mesh
// at either graphics quality, and a crawler, a bird and a wyvern that the
// world script placed and that walked or flew a while draw through the
// renderers of every body part, the bent ones included.
#include "gameshell/gameobj_world_fixture.h"
#include "gameshell/gameobjExports.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "engine/config.h"
#include "engine/d3d_render.h"
#include "engine/dynVBWriter.h"
#include "engine/mesh.h"
#include "gl/asset_dir.h"
#include "gl/gl_fixture.h"
#include "scripting/sqbind.h"
#include "world/heightmapData.h"
#include "worldrender/renderInst.h"
#include "worldrender/renderInstances.h"
#include "worldrender/scenePasses.h"
#include "worldrender/scenePassesServices.h"

namespace
{
class CreatureBodiesInPlay : public GameobjWorldOn<GlDeviceTest>
{
protected:
  inline static TempAppDir assets;

  static void SetUpTestSuite()
  {
    GlDeviceTest::SetUpTestSuite();
    assets.open();
    std::filesystem::create_directory_symlink(std::string(QM_GENERATED_ASSETS) + "/meshes", assets.path("meshes"));
    common_vb_writer.create(COMMON_VB_SIZE);
  }
  static void TearDownTestSuite()
  {
    common_vb_writer.release();
    free_all_meshes();
    close_shaders();
    assets.close();
    GlDeviceTest::TearDownTestSuite();
  }
  void TearDown() override
  {
    GameobjWorldOn<GlDeviceTest>::TearDown();
    gfx_quality = 1;
  }
};

TEST_F(CreatureBodiesInPlay, EveryRendererHasAMeshAndEveryBodyPartIsDrawn)
{
  enum { W = 128, H = 128 };
  ASSERT_TRUE(run("LandMonster(100.0, 1.0, 100.0); BirdMonster(106.0, 6.0, 104.0); WyvernMonster(96.0, 9.0, 108.0);"));
  for (int i = 0; i < 40; i++) update_gameobj(0.05f);  // two seconds on their way

  for (int quality : {0, 1}) {
    SCOPED_TRACE(quality);
    gfx_quality = quality;
    init_inst_render();
#define HAS_MESH(name) EXPECT_NE(name##_inst.mesh, nullptr) << #name;
    SIMPLE_INST_RENDERS(HAS_MESH)
    MORPH_INST_RENDERS(HAS_MESH)
    SPLINE_INST_RENDERS(HAS_MESH)
    BUILDING_INST_RENDERS(HAS_MESH)
#undef HAS_MESH

    // Straight down on the 60 x 60 units round them.
    Texture target = create_render_texture(W, H, RT_A8R8G8B8);
    ASSERT_NE(target, nullptr);
    set_render_target(target, 0, false);
    clear_view_color(0xFF203040u);
    cur_view_itm = Matrix44::identity();
    cur_view_itm.row[3] = make4f(100.f, 40.f, 104.f, 1.f);
    const float k = 1.f / 30.f;
    const float vs[16] = {k, 0, 0, 0, 0, 0, 0.005f, 0, 0, k, 0, 0, -100.f * k, -104.f * k, 0.5f, 1.f};
    set_vs_constants(0, vs, 4);
    float light[4 * 16] = {0};
    set_vs_constants(4, light, 16);
    set_vs_constants(30, light, 13);
    light[1] = 1.f;  // the sun straight above, white
    set_vs_constants(30, light, 1);
    const float white[4] = {1.f, 1.f, 1.f, 1.f};
    set_vs_constants(34, white, 1);
    set_zenable(false);
    set_cull_mode(0);

    inst_render_stats = InstRenderStats{0, 0, 0};
    render_gameobj(0.f);
    set_cull_mode(1);
    // Crawler: head, four segments, tail; bird: its body; wyvern: head,
    // body and tail.
    EXPECT_EQ(inst_render_stats.instances, 10);
    int drawn = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) drawn += (texture_pixel(target, x, y) & 0xFFFFFFu) != 0x203040u;
    EXPECT_GT(drawn, 80);
    set_back_buffer_target();
    release_texture(target);
  }
}
}  // namespace
