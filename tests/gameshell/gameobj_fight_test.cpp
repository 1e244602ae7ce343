// The fight as the player fights it, on flat land with the real plug-in:
// missiles meet the creature their path crosses, in three dimensions (and
// pass one they miss); Lightning strikes the creature under the crosshair;
// and a player who holds a creature in the crosshair and casts Fireballs
// brings a bird and a walker down with health to spare, and a wyvern at the
// cost of much of its mana and some of its health.
#include "gameobj_world_fixture.h"

#include "gameobj/creatures.h"
#include "gameobj/objects.h"
#include "gameshell/gameModes.h"
#include "gameshell/gameobjExports.h"
#include "worldrender/scenePasses.h"

#include "engine/app.h"
#include "engine/d3d_render.h"
#include "engine/input.h"

#include <algorithm>
#include <cmath>

namespace fight_test
{
const float DT = 0.05f;
const float GROUND = 1.f;  // the fixture's flat land

Creature* as_creature(void* obj) { return static_cast<Creature*>(static_cast<PluginObject*>(static_cast<GameObj*>(obj))); }
Missile* as_missile(void* obj) { return static_cast<Missile*>(static_cast<PluginObject*>(static_cast<GameObj*>(obj))); }

Creature* the_creature()
{
  if (BirdMonster_list.num) return as_creature(BirdMonster_list[0]);
  if (WyvernMonster_list.num) return as_creature(WyvernMonster_list[0]);
  if (LandMonster_list.num) return as_creature(LandMonster_list[0]);
  return nullptr;
}

vec4f unit(vec4f v)
{
  const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return make4f(v[0] / l, v[1] / l, v[2] / l, 0.f);
}

class GameobjFight : public GameobjWorld
{
protected:
  void SetUp() override
  {
    init_input(nullptr);
    d3d_wd = 800;
    d3d_ht = 600;
    isAppActive = true;
    end_input_frame();
    GameobjWorld::SetUp();
  }
  void TearDown() override
  {
    set_game_mode(nullptr);
    GameobjWorld::TearDown();
    end_input_frame();
  }

  static Player* player_at(vec4f p)
  {
    local_player = create_player(p);
    return static_cast<Player*>(local_player);
  }

  // The view from the player's eye with the crosshair on `at`.
  static void look_at(vec4f at)
  {
    const vec4f eye = static_cast<Player*>(local_player)->pos;
    const vec4f fwd = unit(nearest_world_image(at, eye) - eye);
    const vec4f right = unit(v_cross3(make4f(0.f, 1.f, 0.f, 0.f), fwd));
    cur_view_itm.row[0] = right;
    cur_view_itm.row[1] = v_cross3(fwd, right);
    cur_view_itm.row[2] = fwd;
    cur_view_itm.row[3] = eye;
  }

  // One play tick with the left spell button pressed.
  static void cast_left(int id)
  {
    left_spell = id;
    push_input_event(INPUT_BUTTON_DOWN, 1, 0, 0, 10, 10);
    update_spells_ui(DT);
    push_input_event(INPUT_BUTTON_UP, 1, 0, 0, 10, 10);
    end_input_frame();
    update_gameobj(DT);
  }
};

// A Fireball sent from (40, y, 100) along +x past or through a creature at
// (60, y, 100) (its head; facing +z, its body behind it along -z): it hurts
// the creature only where its path crosses the body, and a burst on the
// land far under a flyer leaves the flyer whole.
TEST_F(GameobjFight, AFireballHurtsTheCreatureItsPathCrossesAndNoOther)
{
  struct Case
  {
    const char* creature;  // placed at (60, cy, 100)
    float cy;
    float y, z;            // the Fireball's height and z
    float down;            // its fall per unit it flies
    bool hurts;
  } cases[] = {
      // Through the middle of each kind.
      {"BirdMonster", 12.f, 12.f, 100.f, 0.f, true},
      {"WyvernMonster", 16.f, 16.f, 100.f, 0.f, true},
      {"LandMonster", GROUND, GROUND + 0.6f, 100.f, 0.f, true},
      // Through a wyvern's tail and its wing tip, a walker's last segment.
      {"WyvernMonster", 16.f, 16.f, 94.f, 0.f, true},
      {"WyvernMonster", 16.f, 16.9f, 100.f, 0.f, true},
      {"LandMonster", GROUND, GROUND + 0.6f, 97.8f, 0.f, true},
      // Over a bird, and over and past a wyvern: no harm.
      {"BirdMonster", 12.f, 15.f, 100.f, 0.f, false},
      {"WyvernMonster", 16.f, 20.f, 100.f, 0.f, false},
      {"WyvernMonster", 16.f, 16.f, 91.f, 0.f, false},
      // Down onto the land right under a bird that flies 10 over it.
      {"BirdMonster", GROUND + 10.f, GROUND + 20.f, 100.f, 1.f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.creature << " at height " << c.cy << ", the Fireball at " << c.y << " z " << c.z);
    remove_all_gameobj();
    char script[160];
    snprintf(script, sizeof(script), "%s(60.0, %.2f, 100.0); Fireball(40.0, %.2f, %.2f);", c.creature, c.cy, c.y, c.z);
    ASSERT_TRUE(run(script));
    Creature* cr = the_creature();
    cr->heading = 0.f;
    cr->turnTimer = 100.f;
    const float full = cr->health;
    Missile* m = as_missile(Fireball_list[0]);
    m->vel = unit(make4f(1.f, -c.down, 0.f, 0.f)) * v_splat(45.f);
    m->life = 4.f;
    // The fall case aims at the land under the bird: (60, 1, 100).
    if (c.down > 0.f) m->pos = make4f(60.f - (c.y - GROUND) / c.down, c.y, 100.f, 1.f);
    WeakPtr<PluginObject> alive(cr);
    for (int i = 0; i < 100 && Fireball_list.num; i++) {
      cr->pos[0] = 60.f;  // no wandering
      cr->pos[1] = c.cy;
      cr->pos[2] = 100.f;
      ticks(1);
    }
    EXPECT_EQ(Fireball_list.num, 0);
    const bool hurt = !alive.get() || the_creature()->health < full;
    EXPECT_EQ(hurt, c.hurts);
  }
}

// Lightning cast at a wyvern against the sky strikes it; with no creature
// and no land under the crosshair it is not cast.
TEST_F(GameobjFight, LightningStrikesTheCreatureUnderTheCrosshair)
{
  Player* p = player_at(make4f(100.f, 20.f, 100.f, 1.f));
  ASSERT_TRUE(run("WyvernMonster(100.0, 22.0, 125.0);"));
  Creature* w = the_creature();
  const float full = w->health;
  set_game_mode(nullptr);  // it stays where it is
  look_at(w->pos + make4f(0.f, 0.5f, 0.f, 0.f));
  const float mana = p->mana;
  cast_left(51);
  EXPECT_LT(w->health, full);
  EXPECT_LT(p->mana, mana);

  // Up into the empty sky.
  const float health = w->health, left = p->mana;
  look_at(p->pos + make4f(0.f, 10.f, -1.f, 0.f));
  cast_left(51);
  EXPECT_EQ(w->health, health);
  EXPECT_GE(p->mana, left) << "paid for a cast at nothing";
}

// A player who keeps one creature in the crosshair from the start and
// casts a Fireball whenever its mana allows, at most twice a second,
// standing where it is: the creature falls first, the player keeps health;
// a wyvern costs at least half the mana bar and some health.
TEST_F(GameobjFight, APlayerWhoKeepsACreatureInTheCrosshairBringsItDown)
{
  struct Case
  {
    const char* script;
    float leastMana;    // mana the fight costs at least
    float mostHealthLost;
  } cases[] = {
      {"BirdMonster(100.0, 20.0, 125.0);", 10.f, 50.f},
      {"LandMonster(100.0, 1.0, 118.0);", 20.f, 50.f},
      {"WyvernMonster(100.0, 20.0, 135.0);", 50.f, 60.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    remove_all_gameobj();
    Player* p = player_at(make4f(100.f, 12.f, 100.f, 1.f));
    ASSERT_TRUE(run(c.script));
    Creature* cr = the_creature();
    WeakPtr<PluginObject> alive(cr);
    set_game_mode(play_mode);
    float since_cast = 1.f;
    int casts = 0, ticks_run = 0, blows = 0;
    bool fell = false;
    for (; ticks_run < 60 * 20 && alive.get() && !fell; ticks_run++) {
      look_at(cr->pos + make4f(0.f, cr->kind().flyHeight > 0.f ? 0.f : 0.6f, 0.f, 0.f));
      const float before = p->health, mana = p->mana;
      if (since_cast >= 0.5f && p->mana >= 10.f) {
        cast_left(39);
        since_cast = 0.f;
        if (p->mana < mana) casts++;
      } else {
        update_gameobj(DT);
      }
      since_cast += DT;
      if (p->health < before) blows++;
      fell = p->health > before;
    }
    EXPECT_FALSE(fell);
    EXPECT_EQ(alive.get(), nullptr) << "it lives on after " << ticks_run * DT << " s";
    EXPECT_GE(casts * 10.f, c.leastMana);
    EXPECT_LE(PLAYER_MAX_HEALTH - p->health, c.mostHealthLost);
    printf("%s: down in %.1f s, %d Fireballs, %d blows, the player's health %.0f\n", c.script, ticks_run * DT, casts,
           blows, p->health);
    set_game_mode(nullptr);
  }
}
// A creature with a ridge between it and the player strikes only with a
// clear way to it: a walker comes on over the ridge rather than spitting
// into it from its strike distance, where the player's Fireballs would meet
// the ridge too; a wyvern inside its strike distance, over the crest where
// it first sees the player, stands there and strikes (backing away, it
// sank out of sight behind the crest, came on into sight again, and never
// struck).
TEST_F(GameobjFight, ACreatureStrikesOnlyWithAClearWayToThePlayer)
{
  using namespace HeightmapData;
  // A ridge 12 high along x = 108, its flanks falling 1.5 a unit.
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 101; x <= 115; x++)
      hmap[cell_index(x, z)] = target_hmap[cell_index(x, z)] = std::max(GROUND, 12.f - 1.5f * std::fabs(x - 108.f));
  const char* const kinds[] = {"LandMonster(116.0, 1.0, 100.0);", "WyvernMonster(116.0, 2.5, 100.0);"};
  for (const char* made : kinds) {
    SCOPED_TRACE(made);
    Player* p = player_at(make4f(100.f, GROUND + 1.5f, 100.f, 1.f));
    ASSERT_TRUE(run(made));
    Creature* cr = the_creature();
    cr->heading = -1.5708f;  // facing the player
    set_game_mode(play_mode);
    int blows = 0, ticks_run = 0;
    for (; ticks_run < 30 * 20 && blows == 0; ticks_run++) {
      const bool idle = cr->blow.phase == CreatureBlow::IDLE;
      update_gameobj(DT);
      if (idle && cr->blow.phase != CreatureBlow::IDLE) {
        blows++;
        const vec4f mouth = cr->pos + make4f(0.f, 0.5f * cr->kind().size, 0.f, 0.f);
        const vec4f d = p->pos - mouth;
        float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        EXPECT_FALSE(trace_hmap_ray(mouth, d * v_splat(1.f / len), len))
            << "it struck from (" << cr->pos[0] << " " << cr->pos[1] << " " << cr->pos[2] << ") with the ridge between";
      }
    }
    EXPECT_EQ(blows, 1) << "no blow in " << ticks_run * DT << " s: it never found a clear way";
    set_game_mode(nullptr);
    remove_all_gameobj();
  }
}
}  // namespace fight_test
