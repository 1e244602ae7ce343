// The state behind the creatures' bodies: a walker's body lies along the way
// it came and on the ground, also where the land rises under it; a flier's
// trails its way through the air; none of it is saved, so a world saves to
// the same bytes whatever the bodies hold and a loaded creature starts its
// body straight behind it.
#include "gameobj_world_fixture.h"

#include "gameobj/creatures.h"
#include "gameobj/objects.h"

#include <cmath>

namespace
{
Creature* creature(void* obj) { return static_cast<Creature*>(static_cast<PluginObject*>(static_cast<GameObj*>(obj))); }

TEST_F(GameobjWorld, WalkersBodiesKeepToTheGroundAndFliersTrailTheirWay)
{
  ASSERT_TRUE(run("LandMonster(100.0, 1.0, 100.0); BirdMonster(140.0, 11.0, 100.0);"));
  ticks(60);
  Creature* walker = creature(LandMonster_list[0]);
  Creature* bird = creature(BirdMonster_list[0]);
  for (Creature* c : {walker, bird}) {
    ASSERT_EQ(c->body.count, int(BodyPath::MAX_POINTS));
    // The newest point close behind the head.
    const vec4f first = nearest_world_image(c->body.points[0], c->pos) - c->pos;
    EXPECT_LT(v_extract_x(v_length3(first)), 1.f);
  }
  for (int i = 0; i < walker->body.count; i++) EXPECT_FLOAT_EQ(walker->body.points[i][1], 1.f) << i;
  for (int i = 0; i < bird->body.count; i++) EXPECT_GT(bird->body.points[i][1], 5.f) << i;

  // The land rises by 2 under the standing walker: its body with it.
  flat_land(3.f);
  ticks(1);
  for (int i = 0; i < walker->body.count; i++) EXPECT_FLOAT_EQ(walker->body.points[i][1], 3.f) << i;

  // Bodies are not saved; a loaded creature starts straight behind itself.
  const std::string saved = saved_objects();
  walker->body.points[3] = make4f(0.f, 50.f, 0.f, 1.f);
  EXPECT_EQ(saved_objects(), saved);
  remove_all_gameobj();
  load_objects_from(saved);
  ASSERT_EQ(LandMonster_list.num, 1);
  EXPECT_EQ(creature(LandMonster_list[0])->body.count, 0);
  ticks(1);
  Creature* loaded = creature(LandMonster_list[0]);
  for (int i = 0; i < loaded->body.count; i++) {
    const vec4f d = nearest_world_image(loaded->body.points[i], loaded->pos) - loaded->pos;
    const float len = v_extract_x(v_length3(d));
    EXPECT_NEAR(d[0] / len, -std::sin(loaded->heading), 1e-3f) << i;
    EXPECT_NEAR(d[2] / len, -std::cos(loaded->heading), 1e-3f) << i;
  }
}
}  // namespace
