/*
 * Converts between packed 0xAARRGGBB colours and float vectors, and packs clamped unit floats into
 * bytes or one ARGB word. The float-to-byte paths clamp to 0..1, scale by 255 and round.
 */
#include "engine/color.h"

#include <cmath>

vec4f color_to_vec4f(D3dColor c)
{
  // Divide (not multiply by 1/255) so the values match the bytes exactly.
  return make4f(float(c.r()), float(c.g()), float(c.b()), float(c.a())) / v_splat(255.f);
}

D3dColor vec4f_to_color(vec4f v)
{
  vec4i i = v_cvt_f2i_round(v_saturate(v) * v_splat(255.f));
  alignas(16) int32_t b[4];
  _mm_store_si128((__m128i*)b, i);
  return D3dColor(b[0], b[1], b[2], b[3]);
}

uint8_t pack_unit_byte(float value)
{
  // The comparisons clamp the value, and a NaN fails both of them, so it becomes 0.
  float v = value > 0.f ? (value < 1.f ? value : 1.f) : 0.f;
  return uint8_t(lrintf(v * 255.f));
}

uint32_t pack_unit_argb(float a, float r, float g, float b)
{
  return (uint32_t(pack_unit_byte(a)) << 24) | (uint32_t(pack_unit_byte(r)) << 16) |
         (uint32_t(pack_unit_byte(g)) << 8) | uint32_t(pack_unit_byte(b));
}
