// The plug-in's side of the developer mode: a click raises the land where
// the view's centre meets it, two cheats switch (endless mana, no monster
// spawning) and the world map (mapView.h) is its overlay. Main thread only.
#pragma once

#include "engine/vec4f.h"
#include "gameshell/gameobjExports.h"  // mana_cheat, monster_spawn

// Raises the land by a little (0.5 a click tick) in a radius of 4 cells
// round the point where the ray meets the land; nothing when it misses.
void devmode_click(vec4f origin, vec4f dir);
void switch_mana_cheat();
void switch_monster_spawn();
void draw_dev_world_map(float t);
