// Distance-field text (and, through disticon.sh, icons) from the GUI batch,
// in screen pixels: vs_c[16] maps pixels to clip space (scale xy, offset
// zw). The atlas's red channel holds the distance to the outline, 0.5 on the
// outline, rising inside.
//
// Text vertex: POSITION0 (x, y); COLOR0 the text colour; COLOR1 the second
// layer's colour (a drop shadow, say); TEXCOORD0 the atlas position;
// TEXCOORD1 the packed parameters: alpha the face threshold, blue the
// second layer's threshold, red and green the second layer's atlas offset
// encoded as 0.5 - 32 x offset. A threshold lies half a screen pixel
// outside the edge it draws, so the edge is smoothed over one pixel. The
// output is pre-multiplied by its alpha, as the GUI blends.

VARYING vec2 tc;
VARYING vec4 face_color;
VARYING vec4 layer_color;
VARYING vec4 params;

#ifdef VSH
in vec4 POSITION0;
in vec4 COLOR0;
in vec4 COLOR1;
in vec4 TEXCOORD0;
in vec4 TEXCOORD1;

void vsh()
{
  gl_Position = vec4(POSITION0.xy * vs_c[16].xy + vs_c[16].zw, 0.0, 1.0);
  tc = TEXCOORD0.xy;
  face_color = COLOR0;
#ifdef DIST_ICON_VERTEX
  params = COLOR1;
  layer_color = TEXCOORD1;
#else
  layer_color = COLOR1;
  params = TEXCOORD1;
#endif
}
#endif

#ifdef PSH
#ifdef DIST_ICON_VERTEX
// Icons have no parts as fine as a letter's: the coarser levels of the
// atlas and the change between neighbouring pixels serve them.
float dist_at(vec2 uv) { return texture(s0, uv).r; }

float dist_per_pixel(vec2 uv, float d)
{
  return max(length(vec2(dFdx(d), dFdy(d))), 1.0 / 1024.0);
}
#else
// Text reads the atlas's own texels, whatever the size drawn: a coarser
// level holds distances averaged over several texels, which closes the
// narrow gap between the dot of an i and its stem at small sizes.
float dist_at(vec2 uv) { return textureLod(s0, uv, 0.0).r; }

// How much the distance changes over one screen pixel: its change over one
// texel of the atlas, times the texels a pixel spans. The change is taken
// one texel either way and the steeper side kept on each axis, so that on
// the ridge along the middle of a dot or a stem it is still the outline's
// slope. (The difference between neighbouring pixels is not: where a dot or
// stem is narrower than two pixels its ridge lies between them, they show
// almost no change, and the band just outside the outline lit up as if it
// were inside, running the dot of an i into its stem.)
float dist_per_pixel(vec2 uv, float d)
{
  vec2 size = vec2(textureSize(s0, 0));
  vec2 tx = vec2(1.0 / size.x, 0.0), ty = vec2(0.0, 1.0 / size.y);
  vec2 slope = vec2(max(abs(dist_at(uv + tx) - d), abs(d - dist_at(uv - tx))),
                    max(abs(dist_at(uv + ty) - d), abs(d - dist_at(uv - ty))));
  // The span comes from differences of neighbouring pixels' coordinates,
  // whose last bits depend on where on the screen the text stands; taken in
  // steps of about 2 % it is the same wherever the text is moved.
  float texels = 0.5 * (length(dFdx(uv) * size) + length(dFdy(uv) * size));
  texels = exp2(floor(log2(max(texels, 1.0 / 4096.0)) * 32.0 + 0.5) / 32.0);
  return max(length(slope) * texels, 1.0 / 1024.0);
}
#endif

float dist_layer_cover(float d, float threshold, float pixel)
{
  return clamp((d - threshold) / pixel, 0.0, 1.0);
}

void psh()
{
  float d = dist_at(tc);
  vec2 offset = (vec2(0.5) - params.rg) / 32.0;
  float d2 = dist_at(tc - offset);

  float face_cover = dist_layer_cover(d, params.a, dist_per_pixel(tc, d));
  float layer_cover = layer_color.a > 0.0 ? dist_layer_cover(d2, params.b, dist_per_pixel(tc - offset, d2)) : 0.0;
  vec4 f = vec4(face_color.rgb * face_color.a, face_color.a) * face_cover;
  vec4 l = vec4(layer_color.rgb * layer_color.a, layer_color.a) * layer_cover;
  out_color0 = f + l * (1.0 - f.a);
}
#endif
