// The world's land made flat at one height, grass everywhere, no house and
// no fluid: what a gameobj test stands on, whatever the test before it left.
#pragma once

#include "world/heightmapData.h"

#include <algorithm>
#include <iterator>

inline void flat_land(float height)
{
  using namespace HeightmapData;
  std::fill(std::begin(hmap), std::end(hmap), height);
  std::fill(std::begin(target_hmap), std::end(target_hmap), height);
  for (Surface& cell : surface) cell.bits = GT_SOIL | (ST_GRASS << 4);
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) water[z][x].amount = tmpw[z][x].amount = 0.f;
}
