// Effect scripts run in the game's effect VM, as a modder's "test/fx.nut"
// runs, over the world renderer's real particle pools: the shipped effect
// script is loaded once, then each input is run as script text (its own
// definitions in a table of its own; root functions it sets with ::name are
// kept) that may spawn particles with any parameter table, make ramps and
// flood the pools. After it, the game asks for effects by name as the
// plug-in does (the shipped ones and a root "fuzz_effect" the input may
// define), and the effects are stepped over a few ticks. Every input starts
// from empty pools; its runs have a budget of 100 ms, time enough to fill
// the script's shares.
//
// Besides crashes and sanitizer reports, a finding is a pool that breaks
// its bounds: more live particles in a share than its cap, counts that do
// not add up, or a live particle holding a value that is infinite or NaN.
#include "fuzz/fuzzSupport.h"

#include "engine/paths.h"
#include "engine/visualLog.h"
#include "scripting/fxScript.h"
#include "scripting/scriptBudget.h"
#include "scripting/scriptHeap.h"
#include "worldrender/commonFx.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
const int64_t k_budget_ms = 100;
const int k_inputs_per_vm = 4000;
int inputs_on_vm = 0;
const char* const k_effects[] = {"fire_burst", "magic_sparkle", "water_splash", "light_pillar", "fuzz_effect"};

// The effect VM, made anew every few thousand inputs (what inputs keep in
// its root table would otherwise pile up to its ceiling).
HSQUIRRELVM fx_vm()
{
  if (fx_script_vm.vm && inputs_on_vm < k_inputs_per_vm) return fx_script_vm.vm;
  // Closed at exit before the budgets' tables go, as the game closes it at
  // shut-down (registered after they were made, so run before they are
  // destroyed).
  static bool at_exit = (atexit(close_fx_script), true);
  (void)at_exit;
  reset_common_fx();
  close_fx_script();
  fx_script_vm.files.clear();
  inputs_on_vm = 0;
  snprintf(app_path, sizeof(app_path), "%s/data/", QM_SOURCE_DIR);
  init_fx_script();
  HSQUIRRELVM vm = fx_script_vm.vm;
  if (!vm) abort();
  sq_setprintfunc(vm, fuzz_quiet_print, fuzz_quiet_print);
  script_heap_attach(vm, size_t(64) << 20);
  script_event_budget_ms = script_generation_budget_ms = script_tick_budget_ms = k_budget_ms;
  // Inputs run back to back: only each call's own budget counts.
  script_tick_share_percent = 100;
  return vm;
}

bool finite4(const vec4f& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3]); }

void check_pool(const ParticlePool& pool, const char* name)
{
  int live = 0, by_share[PARTICLE_SHARES] = {};
  for (const Particle& p : pool.parts) {
    if (p.life <= 0.f) continue;
    live++;
    bool ok = p.share < PARTICLE_SHARES && p.life <= PARTICLE_MAX_LIFE && std::isfinite(p.age) &&
              std::isfinite(p.size) && std::isfinite(p.h) && std::isfinite(p.uvCentre[0]) &&
              std::isfinite(p.uvCentre[1]) && std::isfinite(p.startRoll) && std::isfinite(p.rollScale) &&
              finite4(p.vel) && finite4(p.accel);
    for (int k = 0; k < 3; ++k) ok = ok && std::isfinite(p.pos[k]) && std::isfinite(p.prevPos[k]);
    if (!ok) {
      fprintf(stderr, "fuzz_script_fx: a live %s particle holds a value out of its bounds\n", name);
      abort();
    }
    if (p.share < PARTICLE_SHARES) by_share[p.share]++;
  }
  bool counts = live == pool.live;
  for (int s = 0; s < PARTICLE_SHARES; ++s) counts = counts && by_share[s] == pool.shareLive[s];
  if (!counts || by_share[PARTICLES_OF_SCRIPT] > SCRIPT_OWN_PARTICLE_CAP ||
      by_share[PARTICLES_FOR_GAME] > SCRIPT_CALLED_PARTICLE_CAP) {
    fprintf(stderr, "fuzz_script_fx: the %s pool holds %d live (%d, %d, %d by share), counted %d\n", name, live,
            by_share[0], by_share[1], by_share[2], pool.live);
    abort();
  }
}

void run_text(const uint8_t* data, size_t size)
{
  HSQUIRRELVM vm = fx_vm();
  inputs_on_vm++;
  fuzz_run_script_text(vm, data, size, "test/fuzz.nut", SCRIPT_BUDGET_TICK);
  script_budget_forgive(vm);
  const vec4f at = make4f(10.f, 20.f, 30.f, 1.f), up = make4f(0.f, 1.f, 0.f, 0.f), c = make4f(1.f, 0.5f, 0.2f, 1.f);
  for (const char* name : k_effects) {
    call_fx_script(name, at, up, c, 1.f);
    script_budget_forgive(vm);
  }
  for (int tick = 0; tick < 3; ++tick) update_common_fx(0.05f);
  check_pool(blend_particles, "blend");
  check_pool(glow_particles, "glow");
  if (particle_share != PARTICLES_OF_GAME) {
    fprintf(stderr, "fuzz_script_fx: the script's share outlived its spawn\n");
    abort();
  }
  reset_common_fx();
  // The root functions an input set stay for the next ones, as a modder's
  // globals would; its ramps are given back once no particle holds them.
  update_fx_script(0.05f);
  script_budget_forgive(vm);
  set_error_message(nullptr);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_on_deep_stack(run_text, data, size);
  return 0;
}
