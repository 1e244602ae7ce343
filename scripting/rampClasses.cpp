/*
 * Binds the ColorRamp and FloatRamp classes into a Squirrel VM. Each class has a constructor that
 * samples a script function and static makers for fade, constant and linear ramps. Colour values
 * go through ramp_color, which accepts a packed integer or anything the vector rule accepts. The
 * constructors bind the new native to the instance only after every sample is filled. The static
 * makers return the native pointer for sqbind to wrap.
 */
#include "scripting/rampClasses.h"

#include "scripting/sqVec4f.h"

#include "engine/color.h"

#include <cstdlib>

using namespace sqbind;

// The type tags live in the game, so the plug-in shares them.
template struct sqbind::ClassTag<SqColorRamp>;
template struct sqbind::ClassTag<SqFloatRamp>;

// An integer is a packed colour; anything else goes through the vector rule.
static vec4f ramp_color(const SqObject& value)
{
  // The integer's low 32 bits are read as a packed colour.
  if (sq_isinteger(value.o)) return color_to_vec4f(D3dColor(uint32_t(sq_objtointeger(&value.o))));
  HSQUIRRELVM vm = value.vm;
  // The restore pops the pushed value once get_vec4f_arg has read it from the top of the stack.
  StackRestore restore(vm);
  sq_pushobject(vm, value.o);
  return get_vec4f_arg(vm, sq_gettop(vm));
}

template <typename R>
static R* alloc_ramp()
{
  return new_native<R>();
}

// ---- ColorRamp ----

// ColorRamp(fn): sample i is fn(i / 256) by the colour rule.
static void color_ramp_ctor(HSQUIRRELVM vm, SqObject fn)
{
  SqColorRamp* r = alloc_ramp<SqColorRamp>();
  try {
    SqFunc<SqObject> f;
    f.set(vm, fn);
    // Sample i is taken at i / 256, so the last argument is (SAMPLES - 1) / 256, not 1.
    for (int i = 0; i < ColorRamp::SAMPLES; i++) r->samples[i] = ramp_color(f(float(i) / 256.f));
  } catch (...) {
    free_native(r);
    throw;
  }
  init_native_instance(r, vm);
}

static SqColorRamp* color_ramp_fade(SqObject a, SqObject b, SqObject c, float fade_in, float fade_out)
{
  // All three colours are converted before the ramp is allocated, so a bad argument throws with
  // nothing to free.
  vec4f va = ramp_color(a), vb = ramp_color(b), vc = ramp_color(c);
  SqColorRamp* r = alloc_ramp<SqColorRamp>();
  r->fill(va, vb, vc, fade_in, fade_out);
  return r;
}

static SqColorRamp* color_ramp_const(SqObject color)
{
  vec4f v = ramp_color(color);
  SqColorRamp* r = alloc_ramp<SqColorRamp>();
  r->fill(v);
  return r;
}

static SqColorRamp* color_ramp_linear(SqObject a, SqObject b)
{
  vec4f va = ramp_color(a), vb = ramp_color(b);
  SqColorRamp* r = alloc_ramp<SqColorRamp>();
  // Sample i lies i/256 of the way from a to b; sample 128 is the midpoint.
  for (int i = 0; i < ColorRamp::SAMPLES; i++) r->samples[i] = va + (vb - va) * v_splat(float(i)) / v_splat(256.f);
  return r;
}

// ---- FloatRamp ----

// FloatRamp(fn): sample i is fn(i / 256), which must be a number.
static void float_ramp_ctor(HSQUIRRELVM vm, SqObject fn)
{
  SqFloatRamp* r = alloc_ramp<SqFloatRamp>();
  try {
    SqFunc<float> f;
    f.set(vm, fn);
    for (int i = 0; i < FloatRamp::SAMPLES; i++) r->samples[i] = f(float(i) / 256.f);
  } catch (...) {
    free_native(r);
    throw;
  }
  init_native_instance(r, vm);
}

static SqFloatRamp* float_ramp_fade(float a, float b, float c, float fade_in, float fade_out)
{
  SqFloatRamp* r = alloc_ramp<SqFloatRamp>();
  r->fill(a, b, c, fade_in, fade_out);
  return r;
}

static SqFloatRamp* float_ramp_const(float v)
{
  SqFloatRamp* r = alloc_ramp<SqFloatRamp>();
  r->fill(v);
  return r;
}

static SqFloatRamp* float_ramp_linear(float a, float b)
{
  SqFloatRamp* r = alloc_ramp<SqFloatRamp>();
  r->fillLinear(a, b);
  return r;
}

void register_ramp_classes(HSQUIRRELVM vm)
{
  ClassDef<SqColorRamp>(vm, "ColorRamp")
    .ctor(color_ramp_ctor)
    .method(&ColorRamp::get, "get")
    .method(&ColorRamp::dump, "dump")
    .staticMethod(color_ramp_fade, "fadeInOut")
    .staticMethod(color_ramp_const, "constRamp")
    .staticMethod(color_ramp_linear, "linear");
  ClassDef<SqFloatRamp>(vm, "FloatRamp")
    .ctor(float_ramp_ctor)
    .method(&FloatRamp::get, "get")
    .method(&FloatRamp::dump, "dump")
    .staticMethod(float_ramp_fade, "fadeInOut")
    .staticMethod(float_ramp_const, "constRamp")
    .staticMethod(float_ramp_linear, "linear");
}
