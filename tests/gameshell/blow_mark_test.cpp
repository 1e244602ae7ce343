// The mark of a blow: the bearing of the striker in the view (which side of
// the view the mark stands on) and its place at the view's edge, as plain
// arithmetic; and the marks' list: one a striker, fading with play.
#include "gameobj/blowMark.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const float PI = 3.14159265f;

struct View
{
  vec4f right, up, forward;
};
// Level, facing +z; pitched 60 degrees down; turned to face +x; rolled 90
// degrees (its right pointing down).
const View LEVEL = {make4f(1, 0, 0, 0), make4f(0, 1, 0, 0), make4f(0, 0, 1, 0)};
const View DOWN = {make4f(1, 0, 0, 0), make4f(0, 0.5f, 0.8660254f, 0), make4f(0, -0.8660254f, 0.5f, 0)};
const View EAST = {make4f(0, 0, -1, 0), make4f(0, 1, 0, 0), make4f(1, 0, 0, 0)};
const View ROLLED = {make4f(0, -1, 0, 0), make4f(1, 0, 0, 0), make4f(0, 0, 1, 0)};

TEST(BlowMark, TheBearingTellsTheSideOfTheViewTheStrikerIsOn)
{
  struct Case
  {
    const char* what;
    const View* view;
    vec4f to;
    float bearing;
  } cases[] = {
      // Round a level view.
      {"ahead", &LEVEL, make4f(0, 0, 10, 0), 0.f},
      {"to the right", &LEVEL, make4f(10, 0, 0, 0), PI / 2},
      {"to the left", &LEVEL, make4f(-10, 0, 0, 0), -PI / 2},
      {"behind", &LEVEL, make4f(0, 0, -10, 0), PI},
      {"behind, a little right", &LEVEL, make4f(1, 0, -10, 0), PI - std::atan(0.1f)},
      {"ahead and right", &LEVEL, make4f(10, 0, 10, 0), PI / 4},
      // Height does not change the side: above and behind is behind.
      {"above, behind", &LEVEL, make4f(0, 30, -10, 0), PI},
      {"below, right", &LEVEL, make4f(10, -30, 0, 0), PI / 2},
      // Straight above or below the eye.
      {"straight above", &LEVEL, make4f(0, 10, 0, 0), 0.f},
      {"straight below", &LEVEL, make4f(0, -10, 0, 0), PI},
      // A view turned east: north (+z) lies to its left, south to its right.
      {"north of an east view", &EAST, make4f(0, 0, 10, 0), -PI / 2},
      {"south of an east view", &EAST, make4f(0, 0, -10, 0), PI / 2},
      {"west of an east view", &EAST, make4f(-10, 0, 0, 0), PI},
      // Looking down, a striker level ahead is still ahead, one level
      // behind still behind.
      {"level ahead of a view looking down", &DOWN, make4f(0, 0, 10, 0), 0.f},
      {"level behind a view looking down", &DOWN, make4f(0, 0, -10, 0), PI},
      // Rolled: what is above the eye lies on the view's left.
      {"above a rolled view", &ROLLED, make4f(0, 10, 0.001f, 0), -PI / 2},
      // Nothing to go by.
      {"at the eye", &LEVEL, make4f(0, 0, 0, 0), 0.f},
      {"not a number", &LEVEL, make4f(NAN, 0, 0, 0), 0.f},
  };
  for (const Case& c : cases) {
    const float b = blow_mark_bearing(c.view->right, c.view->up, c.view->forward, c.to);
    // Behind is pi or -pi alike.
    const float d = std::remainder(b - c.bearing, 2.f * PI);
    EXPECT_NEAR(d, 0.f, 1e-3f) << c.what << ": " << b;
  }
}

TEST(BlowMark, TheMarkStandsOnItsSideOfTheView)
{
  struct Case
  {
    float bearing;
    float x, y;
  } cases[] = {
      {0.f, 400.f, 50.f},       // top middle
      {PI / 2, 780.f, 300.f},   // right middle
      {PI, 400.f, 550.f},       // bottom middle
      {-PI / 2, 20.f, 300.f},   // left middle
      {PI / 4, 400.f + 380.f * 0.70710678f, 300.f - 250.f * 0.70710678f},
  };
  for (const Case& c : cases) {
    float x = 0.f, y = 0.f;
    blow_mark_place(c.bearing, 800.f, 600.f, 380.f, 250.f, &x, &y);
    EXPECT_NEAR(x, c.x, 0.01f) << c.bearing;
    EXPECT_NEAR(y, c.y, 0.01f) << c.bearing;
  }
}

TEST(BlowMark, AStrikerHasOneMarkThatFadesWithPlay)
{
  clear_blow_marks();
  add_blow_mark(7, make4f(1, 2, 3, 1));
  add_blow_mark(8, make4f(1, 2, 3, 1));
  EXPECT_EQ(blow_marks_shown(), 2);
  update_blow_marks(BLOW_MARK_TIME - 0.5f);
  add_blow_mark(7, make4f(1, 2, 3, 1));  // its next blow renews it
  EXPECT_EQ(blow_marks_shown(), 2);
  update_blow_marks(1.f);
  EXPECT_EQ(blow_marks_shown(), 1);
  update_blow_marks(BLOW_MARK_TIME);
  EXPECT_EQ(blow_marks_shown(), 0);
  // More strikers than marks: the oldest gives way.
  for (unsigned s = 1; s <= MOST_BLOW_MARKS + 3; ++s) {
    add_blow_mark(s, make4f(0, 0, 0, 1));
    update_blow_marks(0.1f);
  }
  EXPECT_EQ(blow_marks_shown(), MOST_BLOW_MARKS);
  update_blow_marks(BLOW_MARK_TIME - 0.1f * MOST_BLOW_MARKS + 0.05f);
  EXPECT_EQ(blow_marks_shown(), MOST_BLOW_MARKS - 1) << "the oldest goes first";
  clear_blow_marks();
  EXPECT_EQ(blow_marks_shown(), 0);
}
}  // namespace
