#include "scripting/fxScript.h"

#include "scripting/baseLibGuards.h"
#include "scripting/fxServices.h"
#include "scripting/hmGenScriptServices.h"
#include "scripting/rampClasses.h"
#include "scripting/scriptBudget.h"
#include "scripting/sqVec4f.h"
#include "scripting/worldNatives.h"

#include "engine/color.h"
#include "engine/debug.h"
#include "engine/visualLog.h"

#include <string>
#include <unordered_set>
#include <vector>

using namespace sqbind;

SqReloadableVM fx_script_vm;

// The script's update_fx; bound again after every reload, since the old
// closure belongs to the script that was replaced.
static SqFunc<void> update_fx_func;

// A particle reads its ramps through their native pointers for its whole
// life, which may outlast the script's own reference (a ramp made for one
// spawn, a global ramp replaced): every ramp given to a particle is held here
// until no particle is alive. A script that makes ramps without end runs
// into its VM's memory ceiling.
static std::vector<SqObject> ramps_in_use;
static std::unordered_set<const void*> ramps_held;
// Spawns under way: reading a spawn's parameters may run script code (a
// metamethod) that spawns again, and the outer spawn holds ramps no particle
// has yet.
static int spawns_running = 0;
// Calls the game made by name (call_fx_script) under way: what the script
// spawns in them counts against the share of the game's effects, everything
// else against the script's own (fxServices.h).
static int calls_for_game = 0;

static void hold_ramp(const SqObject& ramp, const void* native)
{
  if (!native || !ramps_held.insert(native).second) return;
  ramps_in_use.push_back(ramp);
}

static void release_ramps_unless_in_use()
{
  if (ramps_in_use.empty() || spawns_running > 0 || any_particle_alive()) return;
  ramps_in_use.clear();
  ramps_held.clear();
}

static void show_fx_error(const char* text)
{
  if (SquirrelError::is_quiet(text)) return;  // shown when the script stopped
  std::string msg = std::string("Error in fx script:\n") + (text ? text : "");
  set_error_message(msg.c_str());
}

// ---- particle parameter tables ----

namespace
{

// Reads the slots of one parameter table; each value is converted while the
// table is held, so the ramp pointers stay valid during the spawn call.
struct ParamReader
{
  HSQUIRRELVM vm;
  HSQOBJECT table;

  SqObject slot(const char* key) const { return get_slot(vm, table, key); }

  float number(const char* key) const
  {
    SqObject v = slot(key);
    if (!sq_isnumeric(v.o)) throw_type_error();
    return sq_objtofloat(&v.o);
  }

  // The native data of a ramp (an instance of the class tagged `tag`, or
  // null), kept alive while particles live.
  void* ramp(const char* key, SQUserPointer tag) const
  {
    SqObject v = slot(key);
    StackRestore restore(vm);
    sq_pushobject(vm, v.o);
    void* native = get_instance_arg(vm, sq_gettop(vm), tag, true);
    hold_ramp(v, native);
    return native;
  }

  // Copied while the value is held: a metamethod may have made it just for
  // this read.
  vec4f vector(const char* key) const
  {
    SqObject v = slot(key);
    StackRestore restore(vm);
    sq_pushobject(vm, v.o);
    return ((SqVec4f*)get_instance_arg(vm, sq_gettop(vm), class_tag<SqVec4f>(), false))->v;
  }

  // An integer is 0xAARRGGBB; anything else is (r, g, b, a) in 0..1 by the
  // vector rule, clamped and rounded into bytes.
  D3dColor color(const char* key) const
  {
    SqObject v = slot(key);
    if (sq_isinteger(v.o)) return D3dColor(uint32_t(sq_objtointeger(&v.o)));
    StackRestore restore(vm);
    sq_pushobject(vm, v.o);
    return vec4f_to_color(get_vec4f_arg(vm, sq_gettop(vm)));
  }
};

struct SpawnRunning
{
  SpawnRunning() { spawns_running++; }
  ~SpawnRunning() { spawns_running--; }
};

// The share one particle is added under; the game's own again after it.
struct ScriptShare
{
  ScriptShare() { particle_share = calls_for_game > 0 ? PARTICLES_FOR_GAME : PARTICLES_OF_SCRIPT; }
  ~ScriptShare() { particle_share = PARTICLES_OF_GAME; }
};

struct CallForGame
{
  CallForGame() { calls_for_game++; }
  ~CallForGame() { calls_for_game--; }
};

void spawn_particle(HSQUIRRELVM vm, const vec4f& pos, const vec4f& vel, const SqObject& params, bool glow)
{
  // Ramps held before the outermost spawn are let go here, not by a spawn
  // nested in this one's parameter reads.
  release_ramps_unless_in_use();
  SpawnRunning running;
  ParamReader p{vm, params.o};
  vec4f accel = p.vector("accel");
  float life = p.number("life");
  float delay = p.number("delay");
  float size = p.number("size");
  float map_u = p.number("mapU");
  float map_v = p.number("mapV");
  float map_size = p.number("mapSize");
  float start_roll = p.number("startRoll");
  float roll_scale = p.number("rollScale");
  ColorRamp* color_anim = (SqColorRamp*)p.ramp("colorAnim", class_tag<SqColorRamp>());
  FloatRamp* size_anim = (SqFloatRamp*)p.ramp("sizeAnim", class_tag<SqFloatRamp>());
  FloatRamp* roll_anim = (SqFloatRamp*)p.ramp("rollAnim", class_tag<SqFloatRamp>());
  D3dColor color = p.color("color");
  ScriptShare share;
  if (glow)
    add_glow_particle(pos, vel, accel, life, delay, size, color, map_u, map_v, map_size, start_roll, roll_scale,
                      color_anim, size_anim, roll_anim);
  else
    add_blend_particle(pos, vel, accel, life, delay, size, color, map_u, map_v, map_size, start_roll, roll_scale,
                       color_anim, size_anim, roll_anim);
}

void fx_add_blend_particle(HSQUIRRELVM vm, const vec4f& pos, const vec4f& vel, SqObject params)
{
  spawn_particle(vm, pos, vel, params, false);
}

void fx_add_glow_particle(HSQUIRRELVM vm, const vec4f& pos, const vec4f& vel, SqObject params)
{
  spawn_particle(vm, pos, vel, params, true);
}

}  // namespace

void register_fx_natives(HSQUIRRELVM vm)
{
  bind_function(vm, fx_add_blend_particle, "add_blend_particle");
  bind_function(vm, fx_add_glow_particle, "add_glow_particle");
}

// ---- life of the VM ----

bool init_fx_script()
{
  if (!fx_script_vm.create(1024)) fatal("error creating fx script VM");
  HSQUIRRELVM vm = fx_script_vm.vm;
  set_script_vm_name(vm, "effect");
  script_budget_every_tick(vm, SCRIPT_TICK_EFFECT);
  try {
    register_ramp_classes(vm);
    register_vec4f_random_color_natives(vm);
    register_fx_natives(vm);
    if (!fx_script_vm.include("test/fx.nut")) return false;
    update_fx_func.bindRoot(vm, "update_fx");
    return !update_fx_func.isNull();
  } catch (const SquirrelError& e) {
    show_fx_error(e.desc);
  }
  return false;
}

void reload_fx_script_if_changed()
{
  HSQUIRRELVM vm = fx_script_vm.vm;
  if (!vm || !fx_script_vm.filesChanged()) return;
  set_error_message(nullptr);
  reset_common_fx();
  try {
    sq_reseterror(vm);
    if (!fx_script_vm.reload(true)) throw SquirrelError(vm);
    update_fx_func.bindRoot(vm, "update_fx");
  } catch (const SquirrelError& e) {
    show_fx_error(e.desc);
  }
}

void update_fx_script(float dt)
{
  release_ramps_unless_in_use();
  if (!fx_script_vm.vm || update_fx_func.isNull() || script_game_closing()) return;
  try {
    update_fx_func(dt);
  } catch (const SquirrelError& e) {
    if (!script_game_closing()) show_fx_error(e.desc);
  }
}

void close_fx_script()
{
  ramps_in_use.clear();
  ramps_held.clear();
  update_fx_func.release();
  fx_script_vm.close();
}

void call_fx_script(const char* name, vec4f a, vec4f b, vec4f c, float f)
{
  HSQUIRRELVM vm = fx_script_vm.vm;
  // Once the game is closing, a tick's objects call here no more: one error
  // line each would only slow the close down.
  if (!vm || script_game_closing()) return;
  if (!name) name = "";
  try {
    SqFunc<void> fn;
    fn.bindRoot(vm, name);
    if (fn.isNull()) throw SquirrelError((std::string("No '") + name + "' function in script").c_str());
    CallForGame for_game;
    fn(a, b, c, f);
  } catch (const SquirrelError& e) {
    if (!script_game_closing()) show_fx_error(e.desc);
  }
}
