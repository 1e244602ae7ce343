// The plug-in's play display drawn on a real device: the crosshair stands
// out over a white and a black background (a dark edge round a light core)
// and nothing of it leaves its place in the layout.
#include "gui_device_fixture.h"

#include "gameobj/hudLayout.h"
#include "gameshell/gameobjHost.h"

#include "engine/app.h"
#include "engine/input.h"

namespace
{
int luma(uint32_t c) { return (((c >> 16) & 255) * 3 + ((c >> 8) & 255) * 6 + (c & 255)) / 10; }
}  // namespace

class HudTest : public GuiDeviceTest
{
protected:
  static void SetUpTestSuite() { SetUpGuiSuite(640, 360); }
  static void TearDownTestSuite() { TearDownGuiSuite(); }
  void SetUp() override
  {
    GlDeviceTest::SetUp();
    init_input(nullptr);
    isAppActive = true;
    load_gameobj_library(QM_GAMEOBJ_PLUGIN);
    init_new_gui();
  }
  void TearDown() override
  {
    unload_gameobj();
    destroy_queued_gui_elements();
    end_input_frame();
    GlDeviceTest::TearDown();
  }
};

TEST_F(HudTest, CrosshairShowsOverWhiteAndBlack)
{
  const struct
  {
    int w, h;
  } sizes[] = {{640, 360}, {1920, 1080}};
  for (const auto& size : sizes) {
    resize_d3d(size.w, size.h, false, true);
    const HudLayout l = layout_hud(size.w, size.h);
    for (const uint32_t field : {0xFFFFFFFFu, 0xFF000000u, 0xFF7FB0E0u /* sky */}) {
      set_back_buffer_target();
      clear_view(D3dColor(field));
      draw_spells_ui(0.f);
      const std::vector<uint32_t> pic = back_buffer_picture();
      ASSERT_EQ(pic.size(), size_t(size.w) * size_t(size.h));
      int dark = 0, light = 0, outside = 0;
      for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x) {
          const uint32_t c = pic[size_t(y) * size_t(size.w) + size_t(x)] | 0xFF000000u;
          if (c == field) continue;
          if (x < l.crosshair.x0 || x >= l.crosshair.x1 || y < l.crosshair.y0 || y >= l.crosshair.y1) outside++;
          dark += luma(c) < 60;
          light += luma(c) > 200;
        }
      const char* what = field == 0xFFFFFFFFu ? "white" : field == 0xFF000000u ? "black" : "sky";
      EXPECT_EQ(outside, 0) << what << " at " << size.w << "x" << size.h;
      // Over white the dark edge shows, over black the light core; over a
      // middle colour both.
      if (field != 0xFF000000u) {
        EXPECT_GE(dark, 30 * int(l.unit)) << what << " at " << size.w << "x" << size.h;
      }
      if (field != 0xFFFFFFFFu) {
        EXPECT_GE(light, 30 * int(l.unit)) << what << " at " << size.w << "x" << size.h;
      }
      EXPECT_GT(luma(pic[size_t(size.h / 2) * size_t(size.w) + size_t(size.w / 2)]), 200) << what;
    }
  }
}
