// Renders the GUI's distance-field font from a TrueType font at build time:
// an 8-bit atlas "<name>.dds" whose texels hold the signed distance to the
// glyph outlines (0.5 on the outline, rising inside, +-spread atlas pixels
// spanning 0..1), and the text descriptor "<name>.fnt" the engine's DistFont
// reads: one info, common and page line, the glyphs, the kerning pairs.
//
// Glyph metrics are in atlas pixels at the font's size: the bitmap's
// position and size (the outline's box grown by the spread), xoffset from
// the pen to the bitmap's left edge, yoffset from the baseline up to the
// bitmap's top edge, and the advance. Characters are the game's 8-bit set
// (ASCII, then Windows-1252).
//
//   make_dist_font <font.ttf> <output folder> <name>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ttf.h"

namespace
{
const int FONT_SIZE = 48;    // pixels from the highest ascender to the lowest descender
const int SPREAD = 8;        // atlas pixels of distance either side of the outline
const int ATLAS_W = 1024;
const int MIP_LEVELS = 3;

struct Glyph
{
  int id;
  int x, y, w, h;
  int xoffset, yoffset;
  float xadvance;
  std::vector<uint8_t> sdf;
};

int next_pow2(int v)
{
  int p = 1;
  while (p < v) p *= 2;
  return p;
}

// The gap between the dot of i or j and its stem, in atlas pixels. The
// face's own gap is about half a screen pixel at the GUI's small sizes, so
// the dot ran into the stem there and "i" read as "l"; this gap stays a
// screen pixel wide down to the least size the engine draws text at (8
// pixels), which raises the dot by a few atlas pixels.
const int DOT_GAP = FONT_SIZE / 8;

// A glyph's distance field and its place: the bitmap's top-left corner
// relative to the pen on the baseline (y down).
struct Field
{
  int w = 0, h = 0, x = 0, y = 0;
  std::vector<uint8_t> v;
  uint8_t at(int ax, int ay) const  // by position relative to the pen; 0 outside
  {
    ax -= x;
    ay -= y;
    return ax < 0 || ay < 0 || ax >= w || ay >= h ? 0 : v[size_t(ay) * size_t(w) + size_t(ax)];
  }
};

Field glyph_field(const stbtt_fontinfo& info, float scale, int cp)
{
  Field f;
  unsigned char* sdf = stbtt_GetCodepointSDF(&info, scale, cp, SPREAD, 128, 128.0f / SPREAD, &f.w, &f.h, &f.x, &f.y);
  if (!sdf) return Field();
  f.v.assign(sdf, sdf + size_t(f.w) * size_t(f.h));
  stbtt_FreeSDF(sdf, nullptr);
  return f;
}

// i and j with their dot raised until it stands DOT_GAP atlas pixels above
// the stem: the dotted glyph's field above the middle of its gap (the
// dot's), moved up, joined with the field of the dotless glyph (the union
// of two shapes is the larger of their two fields). Unchanged when the
// face has no dotless form or the gap is already wide enough.
bool raise_dot(const stbtt_fontinfo& info, float scale, int dotless_cp, Field& g)
{
  if (!stbtt_FindGlyphIndex(&info, dotless_cp)) return false;
  const Field stem = glyph_field(info, scale, dotless_cp);
  if (stem.v.empty()) return false;
  // The rows of ink from the top: the dot, then the gap, then the stem.
  auto inked = [&](int row) {
    for (int x = 0; x < g.w; ++x)
      if (g.v[size_t(row) * size_t(g.w) + size_t(x)] >= 128) return true;
    return false;
  };
  int row = 0;
  while (row < g.h && !inked(row)) ++row;
  while (row < g.h && inked(row)) ++row;
  const int gap_top = row;
  while (row < g.h && !inked(row)) ++row;
  const int gap = row - gap_top;
  if (row >= g.h || gap >= DOT_GAP) return false;
  const int rise = DOT_GAP - gap, split = g.y + gap_top + gap / 2;
  Field out;
  out.x = std::min(g.x, stem.x);
  out.y = std::min(g.y - rise, stem.y);
  out.w = std::max(g.x + g.w, stem.x + stem.w) - out.x;
  out.h = std::max(g.y + g.h - rise, stem.y + stem.h) - out.y;
  out.v.resize(size_t(out.w) * size_t(out.h));
  // Below the middle of the old gap the dot's field goes on falling as it
  // did there, by the field's step per pixel, so that the new gap has no
  // seam.
  const int step = 128 / SPREAD;
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) {
      const int ax = out.x + x, ay = out.y + y;
      const int below = ay + rise - (split - 1);
      const int dot = below <= 0 ? g.at(ax, ay + rise) : std::max(0, g.at(ax, split - 1) - below * step);
      out.v[size_t(y) * size_t(out.w) + size_t(x)] = std::max(stem.at(ax, ay), uint8_t(dot));
    }
  g = std::move(out);
  return true;
}
}  // namespace

int main(int argc, char** argv)
{
  if (argc != 4) {
    fprintf(stderr, "usage: make_dist_font <font.ttf> <output folder> <name>\n");
    return 2;
  }
  std::vector<unsigned char> ttf;
  stbtt_fontinfo info;
  if (!open_font("make_dist_font", argv[1], ttf, info)) return 1;
  const float scale = stbtt_ScaleForPixelHeight(&info, float(FONT_SIZE));
  int ascent = 0, descent = 0, line_gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &line_gap);
  const int line_height = int(lrintf(float(ascent - descent + line_gap) * scale));

  // Glyph distance fields, shelf-packed with a one-texel gap and border.
  std::vector<Glyph> glyphs;
  int pen_x = 1, pen_y = 1, shelf = 0;
  for (int c = 32; c < 256; ++c) {
    int cp = code_point(c);
    if (!cp || !stbtt_FindGlyphIndex(&info, cp)) continue;
    Glyph g{c, 0, 0, 0, 0, 0, 0, 0.f, {}};
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&info, cp, &advance, &bearing);
    g.xadvance = float(advance) * scale;
    Field field = glyph_field(info, scale, cp);
    if (c == 'i' || c == 'j') raise_dot(info, scale, c == 'i' ? 0x131 : 0x237, field);
    if (!field.v.empty()) {
      g.w = field.w;
      g.h = field.h;
      g.sdf = std::move(field.v);
      g.xoffset = field.x;
      g.yoffset = -field.y;
      if (pen_x + g.w + 1 > ATLAS_W) {
        pen_x = 1;
        pen_y += shelf + 1;
        shelf = 0;
      }
      g.x = pen_x;
      g.y = pen_y;
      pen_x += g.w + 1;
      if (g.h > shelf) shelf = g.h;
    } else {
      g.w = g.h = 0;  // a blank glyph: it only advances
    }
    glyphs.push_back(std::move(g));
  }
  const int atlas_h = next_pow2(pen_y + shelf + 1);
  std::vector<uint8_t> atlas(size_t(ATLAS_W) * size_t(atlas_h), 0);
  for (const Glyph& g : glyphs)
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x)
        atlas[size_t(g.y + y) * ATLAS_W + size_t(g.x + x)] = g.sdf[size_t(y) * size_t(g.w) + size_t(x)];

  const std::string base = std::string(argv[2]) + "/" + argv[3];
  if (!write_dds_l8(base + ".dds", ATLAS_W, atlas_h, atlas, MIP_LEVELS)) {
    fprintf(stderr, "make_dist_font: cannot write %s.dds\n", base.c_str());
    return 1;
  }

  FILE* f = fopen((base + ".fnt").c_str(), "w");
  if (!f) {
    fprintf(stderr, "make_dist_font: cannot write %s.fnt\n", base.c_str());
    return 1;
  }
  // The face is named after the font file, without folder and extension.
  std::string face = argv[1];
  face = face.substr(face.find_last_of('/') + 1);
  face = face.substr(0, face.find('.'));
  fprintf(f, "info face=\"%s\" size=%d spread=%d\n", face.empty() ? "font" : face.c_str(), FONT_SIZE, SPREAD);
  fprintf(f, "common lineHeight=%d base=0 scaleW=%d scaleH=%d\n", line_height, ATLAS_W, atlas_h);
  fprintf(f, "page id=0 file=\"%s\"\n", argv[3]);
  fprintf(f, "chars count=%d\n", int(glyphs.size()));
  for (const Glyph& g : glyphs)
    fprintf(f, "char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%.3f\n", g.id, g.x, g.y, g.w,
            g.h, g.xoffset, g.yoffset, g.xadvance);

  // Kerning pairs among the printable ASCII characters, grouped by the first.
  std::vector<std::string> pairs;
  char line[128];
  for (int a = 33; a < 127; ++a)
    for (int b = 33; b < 127; ++b) {
      int k = stbtt_GetCodepointKernAdvance(&info, a, b);
      if (k == 0) continue;
      snprintf(line, sizeof(line), "kerning first=%d second=%d amount=%.3f\n", a, b, double(float(k) * scale));
      pairs.push_back(line);
    }
  fprintf(f, "kernings count=%d\n", int(pairs.size()));
  for (const std::string& p : pairs) fputs(p.c_str(), f);
  if (fclose(f) != 0) {
    fprintf(stderr, "make_dist_font: cannot write %s.fnt\n", base.c_str());
    return 1;
  }
  return 0;
}
