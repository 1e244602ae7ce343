// The plug-in's play display drawn on a real device: the crosshair stands
// out over a white and a black background (a dark edge round a light core)
// and nothing of it leaves its place in the layout; each spell button shows
// the spell its key casts.
#include "gui_device_fixture.h"

#include "gameobj/hudLayout.h"
#include "gameshell/gameobjExports.h"
#include "gameshell/gameobjFuncs.h"
#include "gameshell/gameobjHost.h"

#include "engine/app.h"
#include "engine/config.h"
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

// Each side of the display shows the spell its key casts: with Hill held on
// the left spell and Pit on the right, left-handed play (the left key casts
// Pit) draws Pit's button and plate on the left and Hill's on the right,
// pixel for pixel as the other side shows them in right-handed play.
TEST_F(HudTest, LeftHandedPlayShowsEachKeysSpellOnItsSide)
{
  const int W = 640, H = 360;  // whole-pixel columns: one is the other moved
  resize_d3d(W, H, false, true);
  const HudLayout l = layout_hud(W, H);
  local_player = create_player(make4f(100.f, 20.f, 100.f, 1.f));
  ASSERT_NE(local_player, nullptr);
  const int was_left = left_spell, was_right = right_spell;
  const bool was_handed = left_handed;
  left_spell = 44;   // Hill
  right_spell = 45;  // Pit
  auto picture = [&](bool left) {
    left_handed = left;
    set_back_buffer_target();
    clear_view(D3dColor(0xFF000000u));
    draw_spells_ui(0.f);
    return back_buffer_picture();
  };
  const std::vector<uint32_t> right_handed = picture(false), left_hand = picture(true);
  left_handed = was_handed;
  left_spell = was_left;
  right_spell = was_right;
  remove_all_gameobj();
  ASSERT_EQ(left_hand.size(), size_t(W * H));
  // The differing pixels between a column of one picture and a column of
  // the other, the column being a button with its plate.
  const int x0 = int(l.leftName.x0), y0 = int(l.leftButton.y0), x1 = int(l.leftName.x1), y1 = int(l.leftName.y1);
  const int shift = int(l.rightName.x0) - x0;
  ASSERT_EQ(float(x0 + shift), l.rightName.x0);
  auto differ = [&](const std::vector<uint32_t>& a, int ax, const std::vector<uint32_t>& b, int bx) {
    int n = 0, lit = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < x1 - x0; ++x) {
        const uint32_t pa = a[size_t(y) * W + size_t(ax + x)] | 0xFF000000u;
        const uint32_t pb = b[size_t(y) * W + size_t(bx + x)] | 0xFF000000u;
        n += pa != pb;
        lit += pa != 0xFF000000u;
      }
    EXPECT_GT(lit, 200) << "the column is empty";
    return n;
  };
  // Hill and Pit look different at all, so the comparisons tell them apart.
  EXPECT_GT(differ(right_handed, x0, right_handed, x0 + shift), 100);
  EXPECT_EQ(differ(left_hand, x0, right_handed, x0 + shift), 0) << "the left side does not show Pit";
  EXPECT_EQ(differ(left_hand, x0 + shift, right_handed, x0), 0) << "the right side does not show Hill";
}
