// The world map centred on the player: the player stands in the middle of
// the map wherever it is, a place near it stands as near it on the map
// across the world's edge, and the image's strips cover the map once.
#include "gameobj/mapViewPlace.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const float A0 = 100.f, A1 = 612.f;  // a map 512 pixels wide: 2 a cell
const float PX_PER_CELL = (A1 - A0) / 256.f;

// Where `w` stands from the middle of the map, in cells, with the map
// centred on `centre`.
float cells_from_middle(float w, float centre)
{
  return (map_axis(w, map_first_cell(centre), A0, A1) - (A0 + A1) * 0.5f) / PX_PER_CELL;
}
}  // namespace

TEST(MapViewPlace, ThePlayerStandsInTheMiddleAndItsCastleBesideIt)
{
  struct
  {
    const char* what;
    float player, castle;  // along one axis
    float castleOffset;    // cells from the player on the map
  } cases[] = {
      {"mid-world", 128.f, 138.f, 10.f},
      {"at the origin, the castle west across the edge", 0.3f, 250.3f, -6.f},
      {"at the far edge, the castle east across it", 253.5f, 3.5f, 6.f},
      {"a place outside the world's range", -20.f, -10.f, 10.f},
      {"beyond the world's width", 600.f, 590.f, -10.f},
      {"half way round", 0.f, 127.f, 127.f},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    const float me = cells_from_middle(c.player, c.player);
    EXPECT_LE(std::fabs(me), 0.5f) << "the player is " << me << " cells from the middle";
    EXPECT_NEAR(cells_from_middle(c.castle, c.player) - me, c.castleOffset, 1e-3f);
    const float x = map_axis(c.castle, map_first_cell(c.player), A0, A1);
    EXPECT_TRUE(x >= A0 && x < A1) << x;
  }
  // No number: a map all the same, from cell 0.
  EXPECT_EQ(map_first_cell(NAN), 0);
  EXPECT_EQ(map_first_cell(INFINITY), 0);
}

// The strips of the image lie side by side over the whole map, and each
// screen point shows the texels of the world cell the marks put there.
TEST(MapViewPlace, TheImagesStripsCoverTheMapOnceAndShowTheirCells)
{
  for (float centre : {128.f, 0.f, 64.2f, 255.9f, 200.f}) {
    SCOPED_TRACE(centre);
    const int first = map_first_cell(centre);
    MapSpan s[2];
    const int n = map_spans(first, A0, A1, s);
    ASSERT_TRUE(n == 1 || n == 2);
    EXPECT_EQ(n, first == 0 ? 1 : 2);
    EXPECT_FLOAT_EQ(s[0].screen0, A0);
    EXPECT_FLOAT_EQ(s[n - 1].screen1, A1);
    int texels = 0;
    for (int i = 0; i < n; i++) {
      if (i) {
        EXPECT_FLOAT_EQ(s[i].screen0, s[i - 1].screen1);
      }
      EXPECT_LT(s[i].texel0, s[i].texel1);
      texels += s[i].texel1 - s[i].texel0;
      // 2 texels a cell: the strip's width on screen matches its texels.
      EXPECT_NEAR((s[i].screen1 - s[i].screen0) / PX_PER_CELL, (s[i].texel1 - s[i].texel0) / 2.f, 1e-3f);
      // The cell at the strip's start is the one map_axis puts there.
      const float cell = s[i].texel0 / 2.f + 0.5f;
      EXPECT_NEAR(map_axis(cell, first, A0, A1), s[i].screen0 + 0.5f * PX_PER_CELL, 1e-3f);
    }
    EXPECT_EQ(texels, 512);
  }
}
