// The plug-in's object section of a world file, read through the plug-in's
// exported load_gameobjs. What loads is ticked a few times, as the world
// would tick it, and must then save and load back to the same bytes: the
// second save equals the first. Ticks pour fluid, dig and draw random
// numbers: every input starts from the same world.
#include "fuzz/fuzzGame.h"

#include "gameshell/gameobjExports.h"
#include "gameshell/gameobjFuncs.h"

#include "engine/random.h"
#include "engine/streams.h"
#include "scripting/sqbind.h"
#include "world/heightmapData.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
struct World
{
  std::vector<float> hmap, target;
  std::vector<HeightmapData::Surface> surface;
  std::vector<HeightmapData::Water> water, tmpw;
  uint64_t seed = 0;

  void take()
  {
    using namespace HeightmapData;
    hmap.assign(HeightmapData::hmap, HeightmapData::hmap + HMAP_CELLS);
    target.assign(target_hmap, target_hmap + HMAP_CELLS);
    surface.assign(HeightmapData::surface, HeightmapData::surface + HMAP_CELLS);
    water.assign(&HeightmapData::water[0][0], &HeightmapData::water[0][0] + HMAP_CELLS);
    tmpw.assign(&HeightmapData::tmpw[0][0], &HeightmapData::tmpw[0][0] + HMAP_CELLS);
    seed = game_rnd_seed;
  }
  void put() const
  {
    using namespace HeightmapData;
    std::copy(hmap.begin(), hmap.end(), HeightmapData::hmap);
    std::copy(target.begin(), target.end(), target_hmap);
    std::copy(surface.begin(), surface.end(), HeightmapData::surface);
    std::copy(water.begin(), water.end(), &HeightmapData::water[0][0]);
    std::copy(tmpw.begin(), tmpw.end(), &HeightmapData::tmpw[0][0]);
    game_rnd_seed = seed;
  }
};

bool load(const void* data, int size)
{
  remove_all_gameobj();
  delete_gameobj();
  MemoryInputStream in(size ? data : "", size);
  try {
    load_gameobjs(in);
    return true;
  } catch (const InputStream::Exception&) {
  } catch (const sqbind::SquirrelError&) {
  }
  return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_game_init();
  static World world;
  if (world.hmap.empty()) world.take();
  world.put();
  if (load(data, int(size))) {
    for (int i = 0; i < 3; i++) update_gameobj(1.f / 30.f);
    MemoryOutputBuffer first, second;
    save_gameobjs(first);
    if (!load(first.bytes.data, first.bytes.num)) {
      fprintf(stderr, "saved objects do not load back\n");
      abort();
    }
    save_gameobjs(second);
    if (first.bytes.num != second.bytes.num || memcmp(first.bytes.data, second.bytes.data, size_t(first.bytes.num))) {
      fprintf(stderr, "saved objects change when loaded and saved again\n");
      abort();
    }
  }
  fuzz_game_after_input();
  return 0;
}
