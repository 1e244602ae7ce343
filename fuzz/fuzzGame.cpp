/*
 * Sets up, once per process, a running game for the fuzz targets and keeps it comparable between
 * inputs. fuzz_game_init loads the plug-in, creates the world script VM, evaluates the world
 * script and a universe through eval, fills the height map grid and registers close_game to run at
 * exit. fuzz_game_after_input and fuzz_world_restore then put objects, the error message and the
 * world back between inputs.
 */
#include "fuzz/fuzzGame.h"

#include "gameshell/gameCamera.h"
#include "gameshell/gameModes.h"
#include "gameshell/gameobjHost.h"
#include "gameshell/universe.h"

#include "engine/random.h"
#include "engine/visualLog.h"
#include "scripting/hmGenScript.h"
#include "scripting/sqbindCall.h"
#include "world/heightmapData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace
{
// The world script of the fuzzed game: a universe of three worlds whose
// worlds each hold a castle.
const char* const k_world_script = R"(
function generate_world(name) { place_castle(40, 50); }
function make_universe(seed) {
  return {worlds = [{name = "Amber"}, {name = "Birch", size = 2.5}, {name = "Cinder"}], enteredWorld = 0, seed = seed};
}
)";

sqbind::SqObject eval(const char* code)
{
  HSQUIRRELVM vm = world_script_vm.vm;
  // Compiles the code, calls it with the root table as this and returns its value; StackRestore
  // pops whatever the call left on the VM's stack, and any compile or run failure aborts.
  sqbind::StackRestore restore(vm);
  if (!compile_script_buffer(vm, code, SQInteger(strlen(code)), "fuzz")) abort();
  sq_pushroottable(vm);
  if (SQ_FAILED(sq_call(vm, 1, SQTrue, SQTrue))) abort();
  return sqbind::SqObject::fromStack(vm, -1);
}
// At exit, before the static script handles go: the game's own shut-down
// order, so nothing is released into a closed VM.
void close_game()
{
  // The plug-in's hooks below are called only when they are set.
  cur_game_mode = nullptr;
  if (remove_all_gameobj) remove_all_gameobj();
  if (delete_gameobj) delete_gameobj();
  local_player = nullptr;
  release_universe_data();
  shutdown_world_script();
  unload_gameobj();
  cur_game_slot = -1;
  release_slot_lock();
}
}  // namespace

void fuzz_game_init()
{
  static bool done = false;
  if (done) return;
  done = true;
  // Overwrite flag 0 keeps any value the caller already set; only XDG_DATA_HOME is forced, so
  // saves land under fuzz_dir().
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("QUILLMERE_NO_DIALOGS", "1", 0);
  setenv("XDG_DATA_HOME", fuzz_dir().c_str(), 1);

  load_gameobj_library(QM_GAMEOBJ_PLUGIN);
  if (!world_script_vm.create(1024)) abort();
  HSQUIRRELVM vm = world_script_vm.vm;
  sq_setprintfunc(vm, fuzz_quiet_print, fuzz_quiet_print);
  bind_universe(vm);
  bind_gameobj(vm);
  // The trailing return gives eval a value once the functions are in the root table, before
  // bind_world_entry_points runs.
  eval((std::string(k_world_script) + "return null;").c_str());
  bind_world_entry_points();

  universe = eval("return make_universe(7);");
  cur_game_info = eval("return {name = \"Fuzzed game\"};");
  fetch_universe_data();
  cur_game_slot = 0;

  using namespace HeightmapData;
  for (int i = 0; i < HMAP_CELLS; i++) {
    // Heights cycle from -5 to 20 in steps of 0.25, e.g. i = 15 gives 105 % 101 = 4, so 1 - 5 =
    // -4.
    hmap[i] = float((i * 7) % 101) * 0.25f - 5.f;
    target_hmap[i] = hmap[i] + 1.f;
    surface[i] = {0xFF000000u | uint32_t(i), uint32_t(i * 31), uint32_t(GT_SOIL | (i & 0x30))};
    water[i >> 8][i & 255] = {float(i % 5) * 0.1f, 0.01f, -0.02f, 0.5f};
  }
  eval("place_castle(20, 30); return null;");
  local_player = create_player(make4f(60.f, 7.f, 9.f, 1.f));
  std::error_code ec;
  std::filesystem::create_directories(fuzz_slot_path(""), ec);
  atexit(close_game);
}

void fuzz_game_after_input()
{
  if (delete_gameobj) delete_gameobj();
  set_error_message(nullptr);
}

void fuzz_world_restore()
{
  using namespace HeightmapData;
  static std::vector<float> heights, targets;
  static std::vector<Surface> surfaces;
  static std::vector<Water> waters, tmpws;
  static uint64_t seed = 0;
  // The first call only takes the snapshot; every later call copies it back over the grid and the
  // seed.
  if (heights.empty()) {
    heights.assign(hmap, hmap + HMAP_CELLS);
    targets.assign(target_hmap, target_hmap + HMAP_CELLS);
    surfaces.assign(surface, surface + HMAP_CELLS);
    waters.assign(&water[0][0], &water[0][0] + HMAP_CELLS);
    tmpws.assign(&tmpw[0][0], &tmpw[0][0] + HMAP_CELLS);
    seed = game_rnd_seed;
    return;
  }
  std::copy(heights.begin(), heights.end(), hmap);
  std::copy(targets.begin(), targets.end(), target_hmap);
  std::copy(surfaces.begin(), surfaces.end(), surface);
  std::copy(waters.begin(), waters.end(), &water[0][0]);
  std::copy(tmpws.begin(), tmpws.end(), &tmpw[0][0]);
  game_rnd_seed = seed;
}

std::string fuzz_slot_path(const char* file) { return saved_game_path(0, file).c_str(); }
