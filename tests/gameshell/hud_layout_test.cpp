// The play display's places and the world map view's, by window size:
// nothing covers anything else and everything lies within the window.
#include "gameobj/hudLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Size
{
  int w, h;
};
// The sizes the game offers (-360, -720, -1024), a full-HD desktop, a small
// and a narrow window, and windows of every shape from 5:4 and 4:3 to 21:9
// (1280 x 1005: a 1280 x 720 window a window manager has enlarged).
const Size SIZES[] = {{640, 360},  {1280, 720},  {1920, 1080}, {1280, 1024}, {320, 180},  {800, 600},
                      {1280, 1005}, {1024, 768}, {2560, 1080}, {3440, 1440}, {840, 360}, {640, 512}};

bool inside(const HudRect& r, const Size& s)
{
  return r.x0 >= 0.f && r.y0 >= 0.f && r.x1 <= float(s.w) && r.y1 <= float(s.h) && r.x1 > r.x0 && r.y1 > r.y0;
}
}  // namespace

TEST(HudLayout, NoTwoPlacesOverlapAndAllLieInTheWindow)
{
  for (const Size& s : SIZES) {
    const HudLayout l = layout_hud(s.w, s.h);
    HudRect r[HUD_RECT_COUNT];
    const char* name[HUD_RECT_COUNT];
    hud_rects(l, r, name);
    for (int i = 0; i < HUD_RECT_COUNT; i++) {
      EXPECT_TRUE(inside(r[i], s)) << name[i] << " at " << s.w << "x" << s.h;
      for (int j = i + 1; j < HUD_RECT_COUNT; j++)
        EXPECT_FALSE(hud_rects_overlap(r[i], r[j])) << name[i] << " and " << name[j] << " at " << s.w << "x" << s.h;
    }
  }
}

TEST(HudLayout, PlacesKeepTheirRoleAtEverySize)
{
  for (const Size& s : SIZES) {
    const HudLayout l = layout_hud(s.w, s.h);
    const float cx = s.w * 0.5f, cy = s.h * 0.5f;
    // The crosshair on the view's centre, the way the spells are aimed.
    EXPECT_FLOAT_EQ((l.crosshair.x0 + l.crosshair.x1) * 0.5f, cx);
    EXPECT_FLOAT_EQ((l.crosshair.y0 + l.crosshair.y1) * 0.5f, cy);
    // Each name plate right under its button, the two mirrored about the centre.
    for (const auto& [button, plate] : {std::pair{l.leftButton, l.leftName}, std::pair{l.rightButton, l.rightName}}) {
      EXPECT_GE(plate.y0, button.y1);
      EXPECT_LT(plate.y0 - button.y1, 8.f * l.unit);
      EXPECT_FLOAT_EQ((button.x0 + button.x1) * 0.5f, (plate.x0 + plate.x1) * 0.5f);
    }
    // (To a hundredth of a pixel: at units such as 1.6 the two sides round
    // apart in the last bits.)
    EXPECT_NEAR(cx - l.leftName.x1, l.rightName.x0 - cx, 0.01f) << s.w << "x" << s.h;
    // The error band is as tall as the engine lets it grow.
    EXPECT_EQ(l.error.y1, float(s.h * 45 / 100));
    // Room for a few developer messages, and text no smaller than 12 pixels
    // on the game's own window sizes.
    if (s.h >= 360) {
      EXPECT_GE(l.log.height(), 100.f) << s.w << "x" << s.h;
      EXPECT_GE(l.log.width(), 140.f) << s.w << "x" << s.h;
      EXPECT_GE(l.textSize, 12.f);
    }
  }
}

TEST(MapViewLayout, CrispSquareWithNorthAndLegendInTheWindow)
{
  const struct
  {
    Size s;
    float side;
  } cases[] = {
      {{640, 360}, 256.f},    // one screen pixel per cell
      {{1280, 720}, 512.f},   // one per map pixel
      {{1920, 1080}, 768.f},  // three per cell
      {{1280, 1024}, 768.f},
      {{1280, 1005}, 768.f},
      {{1024, 768}, 512.f},
      {{2560, 1080}, 768.f},
      {{3440, 1440}, 1024.f},
      {{320, 180}, 131.f},    // too small for 256: what there is room for
  };
  for (const auto& c : cases) {
    const MapViewLayout l = layout_map_view(c.s.w, c.s.h);
    EXPECT_EQ(l.map.width(), c.side) << c.s.w << "x" << c.s.h;
    EXPECT_EQ(l.map.height(), l.map.width());
    // Whole pixels: the image is drawn without resampling seams.
    EXPECT_EQ(l.map.x0, std::floor(l.map.x0));
    EXPECT_EQ(l.map.y0, std::floor(l.map.y0));
    for (const HudRect* r : {&l.map, &l.north, &l.legend}) EXPECT_TRUE(inside(*r, c.s)) << c.s.w << "x" << c.s.h;
    EXPECT_FALSE(hud_rects_overlap(l.map, l.north));
    EXPECT_FALSE(hud_rects_overlap(l.map, l.legend));
    EXPECT_LE(l.north.y1, l.map.y0);
    EXPECT_GE(l.legend.x0, l.map.x1);
    // The spell buttons and their plates stay in sight under the map.
    const HudLayout hud = layout_hud(c.s.w, c.s.h);
    for (const HudRect* r : {&hud.leftButton, &hud.rightButton, &hud.leftName, &hud.rightName})
      for (const HudRect* v : {&l.map, &l.north, &l.legend}) EXPECT_FALSE(hud_rects_overlap(*r, *v)) << c.s.w;
  }
}

TEST(MapViewLayout, HeadingArrowFollowsTheCameraAtAnyPitch)
{
  // The view's rows for heading h and pitch p (forward and up, no roll).
  const struct
  {
    float h, p;
    float dx, dy;
  } cases[] = {
      {0.f, 0.f, 0.f, -1.f},                   // level, toward +z: up the map
      {0.f, 1.5707963f, 0.f, -1.f},            // straight up: still north
      {0.f, -1.5707963f, 0.f, -1.f},           // straight down
      {-1.5707963f, 0.3f, 1.f, 0.f},           // toward +x: right
      {3.1415927f, -1.2f, 0.f, 1.f},           // toward -z, looking down: down the map
  };
  for (const auto& c : cases) {
    const float sh = std::sin(c.h), ch = std::cos(c.h), sp = std::sin(c.p), cp = std::cos(c.p);
    const float forward[3] = {-cp * sh, sp, cp * ch}, up[3] = {sp * sh, cp, -sp * ch};
    float dx = 0.f, dy = 0.f;
    map_heading(forward, up, dx, dy);
    EXPECT_NEAR(dx, c.dx, 1e-4f) << c.h << " " << c.p;
    EXPECT_NEAR(dy, c.dy, 1e-4f) << c.h << " " << c.p;
  }
  const float zero[3] = {0.f, 0.f, 0.f};
  float dx = 5.f, dy = 5.f;
  map_heading(zero, zero, dx, dy);
  EXPECT_EQ(dx, 0.f);
  EXPECT_EQ(dy, -1.f);
}
