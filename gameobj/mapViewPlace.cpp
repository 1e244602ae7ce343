// Where the world lies on the map centred on the player.
#include "gameobj/mapViewPlace.h"

#include <cmath>

namespace
{
const int CELLS = 256, TEXELS_PER_CELL = 2;

// `w` brought into [0, 256).
float wrapped(float w)
{
  float r = w - float(CELLS) * std::floor(w / float(CELLS));
  return r >= float(CELLS) || !(r >= 0.f) ? 0.f : r;
}
}  // namespace

int map_first_cell(float centre)
{
  if (!std::isfinite(centre)) return 0;
  // The cell boundary nearest the centre stands in the middle of the map.
  const int nearest = int(std::floor(wrapped(centre) + 0.5f));
  return ((nearest - CELLS / 2) % CELLS + CELLS) % CELLS;
}

float map_axis(float w, int first, float a0, float a1)
{
  if (!std::isfinite(w)) w = 0.f;
  return a0 + wrapped(w - float(first)) / float(CELLS) * (a1 - a0);
}

int map_spans(int first, float a0, float a1, MapSpan out[2])
{
  first = (first % CELLS + CELLS) % CELLS;
  const int seam = TEXELS_PER_CELL * first, end = TEXELS_PER_CELL * CELLS;
  if (first == 0) {
    out[0] = {a0, a1, 0, end};
    return 1;
  }
  const float split = a0 + float(CELLS - first) / float(CELLS) * (a1 - a0);
  out[0] = {a0, split, seam, end};
  out[1] = {split, a1, 0, seam};
  return 2;
}
