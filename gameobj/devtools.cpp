#include "gameobj/devtools.h"

#include <cmath>

#include "engine/d3d_render.h"
#include "engine/debug.h"
#include "engine/font.h"
#include "engine/input.h"
#include "engine/visualLog.h"
#include "gameobj/mapView.h"
#include "gameobj/objects.h"
#include "gameshell/controls.h"
#include "gameshell/gameModes.h"
#include "gameshell/gameobjExports.h"
#include "world/heightmapData.h"
#include "worldrender/scenePasses.h"

namespace
{
const float CLICK_RAISE = 0.5f;
const int CLICK_RADIUS = 4;
}  // namespace

void devmode_click(vec4f origin, vec4f dir)
{
  // The ray is followed across the land for two world widths; one that
  // points straight down meets the land right below.
  vec4f hit = origin;
  if (dir[0] * dir[0] + dir[2] * dir[2] > 1e-6f) {
    float dist = 512.f;
    if (!trace_hmap_ray(origin, dir, dist)) return;
    hit = origin + dir * v_splat(dist);
  } else if (!(dir[1] < 0.f)) {
    return;
  }
  const int cx = int(floorf(hit[0])), cz = int(floorf(hit[2]));
  for (int dz = -CLICK_RADIUS; dz <= CLICK_RADIUS; dz++)
    for (int dx = -CLICK_RADIUS; dx <= CLICK_RADIUS; dx++) {
      const float d2 = float(dx * dx + dz * dz);
      if (d2 > float(CLICK_RADIUS * CLICK_RADIUS)) continue;
      // A smooth bump: full height at the centre, none at the rim.
      const float k = 1.f - d2 / float(CLICK_RADIUS * CLICK_RADIUS);
      HeightmapData::target_hmap[HeightmapData::cell_index(cx + dx, cz + dz)] += CLICK_RAISE * k;
    }
}

void switch_mana_cheat()
{
  mana_cheat = !mana_cheat;
  visual_log("mana cheat %s", mana_cheat ? "on" : "off");
  debug("gameobj: mana cheat %s", mana_cheat ? "on" : "off");
}

void switch_monster_spawn()
{
  monster_spawn = !monster_spawn;
  visual_log("monster spawn %s", monster_spawn ? "on" : "off");
  debug("gameobj: monster spawn %s", monster_spawn ? "on" : "off");
}

// The developer mode's overlay is the world map while it is asked for. In
// play the play display draws the map, under the notices.
void draw_dev_world_map(float)
{
  if (cur_game_mode != play_mode) draw_world_map_view();
}
