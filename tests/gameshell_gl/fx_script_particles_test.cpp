// The effect script's particles in the real pools: its two shares and their
// caps, the room the game's own effects keep while the script floods, and
// the bounds that hold every particle's values finite however the script
// sets them.
#include "scripting/fxScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/dynVBWriter.h"
#include "engine/visualLog.h"
#include "worldrender/object_render_fixture.h"
#include "scripting/scriptBudget.h"
#include "worldrender/commonFx.h"
#include "worldrender/scenePasses.h"

namespace
{
// A parameter table with every key, the values of `edit` laid over it.
const char* k_params = R"(
zero <- make4f(0, 0, 10, 0);
function params(edit = {}) {
  local p = { accel = make4f(0, 0, 0, 0), life = 1.0, delay = 0.0, size = 1.0, mapU = 0, mapV = 0, mapSize = 64,
              startRoll = 0, rollScale = 0, colorAnim = null, sizeAnim = null, rollAnim = null, color = 0xFFFFFFFF };
  foreach (k, v in edit) p[k] = v;
  return p;
}
)";

class FxScriptParticles : public ObjectRenderTest<0>
{
 protected:
  int64_t savedBudget = 0;
  int savedShare = 0;

  void SetUp() override
  {
    ObjectRenderTest<0>::SetUp();
    reset_common_fx();
    cur_view_itm = Matrix44::identity();
    set_error_message(nullptr);
    // Floods of tens of thousands of spawns in one call: the pools' caps are
    // under test here, not the time budget.
    savedBudget = script_tick_budget_ms;
    savedShare = script_tick_share_percent;
    script_tick_budget_ms = 600000;
    script_tick_share_percent = 100;
    reset_script_budget_state();
  }

  void TearDown() override
  {
    close_fx_script();
    fx_script_vm.files.clear();
    reset_common_fx();
    set_error_message(nullptr);
    script_tick_budget_ms = savedBudget;
    script_tick_share_percent = savedShare;
    reset_script_budget_state();
    remove(assets.path("test/fx.nut").c_str());
    ObjectRenderTest<0>::TearDown();
  }

  void start(const std::string& script)
  {
    mkdir(assets.path("test").c_str(), 0755);
    FILE* f = fopen(assets.path("test/fx.nut").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs((std::string(k_params) + script).c_str(), f);
    fclose(f);
    init_fx_script();
    ASSERT_EQ(error_text(), "");
  }

  static std::string error_text()
  {
    return error_message_text.num ? std::string(error_message_text.data) : std::string();
  }
};

TEST_F(FxScriptParticles, AFloodKeepsToItsShareAndTheGamesEffectsKeepTheirRoom)
{
  start(R"(
function flood(n, edit = {}) {
  local p = params(edit);
  for (local i = 0; i < n; i++) { add_glow_particle(zero, zero, p); add_blend_particle(zero, zero, p); }
}
// Endless particles, far past the script's own share in two ticks.
function update_fx(dt) { flood(3000, { life = 1e30 }); }
function burst(a, b, c, f) { flood(f.tointeger()); }
)");
  for (int tick = 0; tick < 3; ++tick) {
    update_fx_script(0.05f);
    update_common_fx(0.05f);
  }
  EXPECT_EQ(error_text(), "") << "particles past the cap are dropped, not an error";
  for (const ParticlePool* pool : {&glow_particles, &blend_particles}) {
    EXPECT_EQ(pool->live, SCRIPT_OWN_PARTICLE_CAP);
    EXPECT_EQ(pool->shareLive[PARTICLES_OF_SCRIPT], SCRIPT_OWN_PARTICLE_CAP);
  }

  // The game's effects still come: asked of the script by name, or added by
  // the game's own code.
  call_fx_script("burst", v_zero(), v_zero(), v_zero(), 10.f);
  add_glow_particle(make4f(0, 0, 10, 1), v_zero(), v_zero(), 1.f, 0.f, 1.f, 0xFFFFFFFFu, 0, 0, 64, 0, 0, nullptr,
                    nullptr, nullptr);
  EXPECT_EQ(glow_particles.shareLive[PARTICLES_FOR_GAME], 10);
  EXPECT_EQ(blend_particles.shareLive[PARTICLES_FOR_GAME], 10);
  EXPECT_EQ(glow_particles.shareLive[PARTICLES_OF_GAME], 1);
  EXPECT_EQ(glow_particles.live, SCRIPT_OWN_PARTICLE_CAP + 11);

  // The effects the game asks for have a cap of their own; the game's own
  // code has none.
  call_fx_script("burst", v_zero(), v_zero(), v_zero(), float(SCRIPT_CALLED_PARTICLE_CAP));
  for (int i = 0; i < 3; ++i)
    add_glow_particle(make4f(0, 0, 10, 1), v_zero(), v_zero(), 1.f, 0.f, 1.f, 0xFFFFFFFFu, 0, 0, 64, 0, 0, nullptr,
                      nullptr, nullptr);
  EXPECT_EQ(glow_particles.live, SCRIPT_OWN_PARTICLE_CAP + SCRIPT_CALLED_PARTICLE_CAP + 4);
  EXPECT_EQ(blend_particles.live, SCRIPT_OWN_PARTICLE_CAP + SCRIPT_CALLED_PARTICLE_CAP);
  EXPECT_LE(glow_particles.parts.num, SCRIPT_OWN_PARTICLE_CAP + SCRIPT_CALLED_PARTICLE_CAP + 4);
  EXPECT_EQ(error_text(), "");

  // Endless was cut to the longest life: past it every share is empty
  // again and the script has its room back.
  update_common_fx(PARTICLE_MAX_LIFE + 1.f);
  for (const ParticlePool* pool : {&glow_particles, &blend_particles}) {
    EXPECT_EQ(pool->live, 0);
    for (int n : pool->shareLive) EXPECT_EQ(n, 0);
  }
  update_fx_script(0.05f);
  update_fx_script(0.05f);
  EXPECT_EQ(glow_particles.shareLive[PARTICLES_OF_SCRIPT], SCRIPT_OWN_PARTICLE_CAP);
}

// Values a script may give (huge, endless, NaN) are held within the bounds;
// nothing stepped over the whole life or drawn in any frame becomes
// infinite or NaN.
TEST_F(FxScriptParticles, ParticleValuesAreHeldWithinBoundsAndStayFinite)
{
  start(R"(
inf <- 1e300 * 1e300;
nan <- inf - inf;
function spawn(a, b, c, f) { add_glow_particle(a, b, params(cases[f.tointeger()])); }
cases <- [
  { life = 1e30 }, { life = inf }, { delay = 1e30 }, { delay = -inf }, { delay = nan },
  { size = -1e30 }, { size = nan }, { mapU = inf, mapV = -1e30, mapSize = nan }, { startRoll = 1e30, rollScale = -inf },
  { accel = make4f(1e30, -inf, nan, -1e30), life = inf },
  { accel = make4f(inf, inf, inf, inf), life = inf },
];
)");
  struct Case
  {
    float life, age, size, mapSize, startRoll, rollScale;
  } want[] = {
      {60, 0, 1, 64, 0, 0},     {60, 0, 1, 64, 0, 0},    {1, -60, 1, 64, 0, 0}, {1, 60, 1, 64, 0, 0},
      {1, 0, 1, 64, 0, 0},      {1, 0, -256, 64, 0, 0},  {1, 0, 0, 64, 0, 0},   {1, 0, 1, 0, 0, 0},
      {1, 0, 1, 64, 1e4f, -1e4f}, {60, 0, 1, 64, 0, 0},  {60, 0, 1, 64, 0, 0},
  };
  const int n = int(sizeof(want) / sizeof(want[0]));
  // Speeds and drags at their worst: the velocity out of range, the drag
  // asked to turn it into growth without end.
  const vec4f huge_pos = make4f(1e30f, -INFINITY, NAN, 1.f), huge_vel = make4f(INFINITY, -1e30f, 1e30f, -1e30f);
  for (int i = 0; i < n; ++i) {
    call_fx_script("spawn", huge_pos, huge_vel, v_zero(), float(i));
    ASSERT_EQ(error_text(), "") << "case " << i;
    ASSERT_EQ(glow_particles.live, i + 1) << "case " << i;
    const Particle& p = glow_particles.parts[i];
    EXPECT_EQ(p.life, want[i].life) << "case " << i;
    EXPECT_EQ(p.age, want[i].age) << "case " << i;
    EXPECT_EQ(p.size, want[i].size) << "case " << i;
    EXPECT_EQ(p.h * 2.f, want[i].mapSize) << "case " << i;
    EXPECT_EQ(p.startRoll, want[i].startRoll) << "case " << i;
    EXPECT_EQ(p.rollScale, want[i].rollScale) << "case " << i;
    EXPECT_TRUE(std::isfinite(p.uvCentre[0]) && std::isfinite(p.uvCentre[1])) << "case " << i;
  }
  // The drag may not leave its range over the longest life: held at its
  // lowest (speeds grow most), or rising to its highest at the end.
  EXPECT_EQ(glow_particles.parts[n - 2].vel[3], PARTICLE_MIN_DRAG);
  EXPECT_EQ(glow_particles.parts[n - 2].accel[3], 0.f);
  EXPECT_FLOAT_EQ(glow_particles.parts[n - 1].accel[3],
                  (PARTICLE_MAX_DRAG - PARTICLE_MIN_DRAG) / (PARTICLE_MAX_LIFE + 0.05f));

  // Every frame of the longest delay and life, records and state finite.
  const int ticks = int((PARTICLE_MAX_DELAY + PARTICLE_MAX_LIFE) / 0.05f + 0.5f) + 4;
  int drawn = 0;
  for (int tick = 0; tick < ticks; ++tick) {
    update_common_fx(0.05f);
    for (const Particle& p : glow_particles.parts) {
      if (p.life <= 0.f) continue;
      for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(std::isfinite(p.pos[k]) && std::isfinite(p.vel[k]) && std::isfinite(p.prevPos[k]))
            << "tick " << tick;
    }
    common_vb_writer.begin([](int, int) {}, 0);
    write_particle_instances(glow_particles, 0.03f, 0.6f);
    const float* r = (const float*)common_vb_writer.startPtr;
    for (int i = 0; i < common_vb_writer.count * 10; ++i)
      if (i % 10 != 5) {  // 5: the colour
        ASSERT_TRUE(std::isfinite(r[i])) << "tick " << tick << ", word " << i;
      }
    drawn += common_vb_writer.count;
    common_vb_writer.flush(true);
  }
  EXPECT_GT(drawn, ticks);
  EXPECT_EQ(glow_particles.live, 0) << "the longest delay and life have ended";
}
}  // namespace
