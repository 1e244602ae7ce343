#include "scripting/worldGenClasses.h"

#include "scripting/scriptBudget.h"

#include "scripting/sqVec4f.h"
#include "scripting/worldNatives.h"

#include "engine/color.h"
#include "world/heightmapData.h"

#include <cmath>
#include <cstdio>
#include <string>

using namespace sqbind;
using namespace HeightmapData;

// ---- colours ----

uint32_t pack_script_color(vec4f c)
{
  // min before max: a lane that is not a number (0 / 0 of an all-zero weight
  // sum) comes out as 1, not 0.
  vec4f clamped = v_max(v_min(c, v_splat(1.0f)), v_zero());
  return vec4f_to_color(clamped).u;
}

// The colour rule for the value at idx: an integer is taken as packed and
// kept bit for bit; anything else by the vector rule, then packed.
static uint32_t color_arg_packed(HSQUIRRELVM vm, SQInteger idx)
{
  if (sq_gettype(vm, idx) == OT_INTEGER) {
    SQInteger i = 0;
    sq_getinteger(vm, idx, &i);
    return (uint32_t)i;
  }
  return pack_script_color(get_vec4f_arg(vm, idx));
}

// The same, unpacked to (r, g, b, a) in 0..1.
static vec4f color_arg_vec(HSQUIRRELVM vm, SQInteger idx)
{
  if (sq_gettype(vm, idx) == OT_INTEGER) {
    SQInteger i = 0;
    sq_getinteger(vm, idx, &i);
    return color_to_vec4f(D3dColor((uint32_t)i));
  }
  return get_vec4f_arg(vm, idx);
}

static uint32_t with_ground_and_surface(uint32_t bits, SQInteger ground, SQInteger surf)
{
  return (bits & ~0xFFu) | (uint32_t(ground) & 15u) | ((uint32_t(surf) & 15u) << 4);
}

// repaint_land(fn): fn(x, z) returns [colour, ground] or
// [colour, ground, colour2, surface] for every cell, z outer, x inner.
static void repaint_land(HSQUIRRELVM vm, SqObject fn)
{
  if (fn.isNull()) throw SquirrelError("null function in repaint_land");
  SqFunc<SqObject> f;
  f.set(vm, fn);
  RepeatedCall<SqObject> call(f);
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      // The result is read where the call leaves it (the next call drops it).
      call.callLeavingResult(x, z);
      SQInteger top = sq_gettop(vm);
      HSQOBJECT r;
      sq_getstackobj(vm, top, &r);
      if (sq_type(r) != OT_ARRAY) throw SquirrelError("repaint_land: the function must return an array");
      SQInteger n = sq_getsize(vm, top);
      // Two elements, or four; anything else would read missing elements.
      if (n != 2 && n < 4)
        throw SquirrelError("repaint_land: expected [colour, ground] or [colour, ground, colour2, surface]");
      Surface& s = surface[cell_index(x, z)];
      // The usual result, all integers, is read in place; anything else goes
      // through the argument rules below.
      SQInteger v[4] = {0, 0, 0, 0};
      bool integers = true;
      for (SQInteger k = 0; k < (n == 2 ? 2 : 4) && integers; k++) {
        HSQOBJECT e = array_element(r, k);
        integers = sq_type(e) == OT_INTEGER;
        v[k] = integers ? e._unVal.nInteger : 0;
      }
      if (integers) {
        s.color = uint32_t(v[0]);
        s.topColor = uint32_t(v[2]);
        s.bits = with_ground_and_surface(s.bits, v[1], v[3]);
        continue;
      }
      // The stack holds the array, so its elements stay alive while read.
      if (SQ_FAILED(sq_reservestack(vm, 4))) throw SquirrelError(vm);
      for (SQInteger k = 0; k < (n == 2 ? 2 : 4); k++) sq_pushobject(vm, array_element(r, k));
      // Elements now at top + 1 .. top + 2 (or + 4).
      SQInteger ground = 0, surf = 0;
      if (SQ_FAILED(sq_getinteger(vm, top + 2, &ground))) throw_type_error();
      uint32_t color = color_arg_packed(vm, top + 1);
      uint32_t top_color = 0;
      if (n != 2) {
        top_color = color_arg_packed(vm, top + 3);
        if (SQ_FAILED(sq_getinteger(vm, top + 4, &surf))) throw_type_error();
      }
      s.color = color;
      s.topColor = top_color;
      s.bits = with_ground_and_surface(s.bits, ground, surf);
    }
}

// recolor_land4(c0, c1, c2, c3): each cell's colour channels (r, g, b, a) are
// the weights of the four colours.
static void recolor_land4(HSQUIRRELVM vm)
{
  vec4f c[4];
  for (int k = 3; k >= 0; k--) {
    if (sq_gettop(vm) < 2 + k) throw_instance_error();
    c[k] = color_arg_vec(vm, 2 + k);
  }
  for (int i = 0; i < HMAP_CELLS; i++) {
    Surface& s = surface[i];
    vec4f w = color_to_vec4f(D3dColor(s.color));
    vec4f sum = v_add(v_add(v_add(v_mul(v_splat(w[0]), c[0]), v_mul(v_splat(w[1]), c[1])), v_mul(v_splat(w[2]), c[2])),
                      v_mul(v_splat(w[3]), c[3]));
    float total = w[0] + w[1] + w[2] + w[3];
    s.color = pack_script_color(v_div(sum, v_splat(total)));
    s.topColor = 0;
    s.bits = with_ground_and_surface(s.bits, GT_SOIL, ST_NONE);
  }
}

// ---- droplet erosion ----

int SqErosionParams::onPeriod()
{
  if (onPeriodFunc.isNull()) return 1;
  onPeriodFunc();
  return 1;
}

// table[key] of the table at stack index `table`, pushed when present; false
// (and nothing pushed) when the key is missing.
static bool push_key(HSQUIRRELVM vm, SQInteger table, const char* key)
{
  sq_pushstring(vm, key, -1);
  if (SQ_SUCCEEDED(sq_rawget(vm, table))) return true;
  return false;
}

static float read_float_key(HSQUIRRELVM vm, SQInteger table, const char* key, float def)
{
  StackRestore restore(vm);
  if (!push_key(vm, table, key)) return def;
  SQFloat f = 0;
  if (SQ_FAILED(sq_getfloat(vm, -1, &f))) throw_type_error();
  return f;
}

static void read_reaction(HSQUIRRELVM vm, SQInteger entry, HeightmapData::ErosionReaction& r)
{
  if (sq_gettype(vm, entry) != OT_ARRAY || sq_getsize(vm, entry) < 3)
    throw SquirrelError("gen_droplet_erosion: a reaction must be [from, to, rate]");
  for (SQInteger k = 0; k < 3; k++) {
    sq_pushinteger(vm, k);
    if (SQ_FAILED(sq_get(vm, entry))) throw SquirrelError(vm);
  }
  SQFloat rate = 0;
  if (SQ_FAILED(sq_getfloat(vm, -1, &rate))) throw_type_error();
  vec4f to = get_vec4f_arg(vm, -2);
  vec4f from = get_vec4f_arg(vm, -3);
  vec4f change = v_mul(v_splat(rate), v_sub(to, from));
  for (int k = 0; k < 4; k++) {
    r.change[k] = change[k];
    r.exponents[k] = (int32_t)lrintf(from[k]);
  }
}

// The parameters that steer a droplet's path, with the values a 256 x 256
// world can use: the fractions in [0, 1], the rest up to far beyond what any
// terrain needs. Out of these ranges the numbers overflow within a few steps
// and turn the land into NaN.
static const struct
{
  const char* key;
  float HeightmapData::ErosionParams::*field;
  float lo, hi;
} k_path_params[] = {
    {"Kq", &HeightmapData::ErosionParams::Kq, 0.0f, 1000.0f},
    {"Kr", &HeightmapData::ErosionParams::Kr, 0.0f, 1.0f},
    {"Kd", &HeightmapData::ErosionParams::Kd, 0.0f, 1.0f},
    {"Kw", &HeightmapData::ErosionParams::Kw, 0.0f, 1.0f},
    {"Ki", &HeightmapData::ErosionParams::Ki, 0.0f, 1.0f},
    {"minSlope", &HeightmapData::ErosionParams::minSlope, 0.0f, 1000.0f},
    {"g", &HeightmapData::ErosionParams::g, -1000.0f, 1000.0f},  // the world stops a droplet that loses all speed
};

void read_erosion_params(HSQUIRRELVM vm, SQInteger idx, SqErosionParams& params)
{
  if (idx < 0) idx = sq_gettop(vm) + 1 + idx;
  if (idx > sq_gettop(vm) || sq_gettype(vm, idx) == OT_NULL) return;
  if (sq_gettype(vm, idx) != OT_TABLE) throw_type_error();

  for (const auto& k : k_path_params) {
    float v = read_float_key(vm, idx, k.key, params.*k.field);
    std::string what = std::string("gen_droplet_erosion: ") + k.key;
    check_script_range(v, k.lo, k.hi, what.c_str());
    params.*k.field = v;
  }
  // These two only colour the deposits: any number is harmless there.
  params.depositBlend = read_float_key(vm, idx, "depositBlend", params.depositBlend);
  params.reactionTime = read_float_key(vm, idx, "reactionTime", params.reactionTime);

  StackRestore restore(vm);
  HSQOBJECT table;
  sq_getstackobj(vm, idx, &table);
  if (push_key(vm, idx, "onPeriod")) {
    sq_poptop(vm);
    params.onPeriodFunc.bind(vm, SqObject(vm, table), "onPeriod");
    // The period only matters with a callback to call.
    if (push_key(vm, idx, "periodStep")) {
      SQInteger step = 0;
      if (SQ_FAILED(sq_getinteger(vm, -1, &step))) throw_type_error();
      params.periodStep = (int32_t)step;
      sq_poptop(vm);
    }
  }
  if (push_key(vm, idx, "reactions")) {
    SQInteger list = sq_gettop(vm);
    if (sq_gettype(vm, list) != OT_ARRAY) throw SquirrelError("gen_droplet_erosion: \"reactions\" must be an array");
    SQInteger n = sq_getsize(vm, list);
    // Every reaction runs at every cell a droplet deposits on.
    check_script_bound(double(n), SCRIPT_MAX_REACTIONS, "gen_droplet_erosion: reaction count");
    for (SQInteger i = 0; i < n; i++) {
      StackRestore each(vm);
      sq_pushinteger(vm, i);
      if (SQ_FAILED(sq_get(vm, list))) throw SquirrelError(vm);
      HeightmapData::ErosionReaction r;
      read_reaction(vm, sq_gettop(vm), r);
      params.reactions.push_back(r);
    }
  }
}

// Erosion keeps the state of its run outside the call (its run-ahead window
// and tallies): a call from inside its own onPeriod would replace that state
// under the running call.
static bool erosion_running = false;
struct ErosionRun
{
  ErosionRun()
  {
    if (erosion_running) throw SquirrelError("gen_droplet_erosion: not allowed inside its own onPeriod callback");
    erosion_running = true;
  }
  ~ErosionRun() { erosion_running = false; }
};

// gen_droplet_erosion(count, params): count droplets with the parameters of
// the table (or the defaults for null).
static void gen_droplet_erosion(HSQUIRRELVM vm, SQInteger count)
{
  ErosionRun one_at_a_time;
  // A negative count would be read as some four billion droplets: hours of
  // erosion for a typing slip.
  if (count < 0) throw SquirrelError("gen_droplet_erosion: droplet count out of range");
  check_script_bound(double(count), SCRIPT_MAX_DROPLETS, "gen_droplet_erosion: droplet count");
  SqErosionParams params;
  read_erosion_params(vm, 3, params);
  params.maxSteps = SCRIPT_MAX_DROPLET_STEPS;
  if (!HeightmapData::genDropletErosion((unsigned)count, params)) {
    // Stopped because the script's time is up or the game is closing: the
    // budget raises its own error at the script's next step.
    if (script_work_should_stop()) return;
    char msg[160];
    snprintf(msg, sizeof(msg), "gen_droplet_erosion: droplet steps out of range (at most %d)",
             int(SCRIPT_MAX_DROPLET_STEPS));
    throw SquirrelError(msg);
  }
}

void register_land_color_natives(HSQUIRRELVM vm)
{
  bind_function(vm, repaint_land, "repaint_land");
  bind_function(vm, recolor_land4, "recolor_land4");
}

void register_droplet_erosion(HSQUIRRELVM vm) { bind_function(vm, gen_droplet_erosion, "gen_droplet_erosion"); }
