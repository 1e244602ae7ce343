// The world map over the view, in play and in the developer mode, while
// the map button (Tab unless rebound) is held or the developer server asks
// for it: the renderer's map image of the whole world, north (+z) up and
// +x to the right, centred on the player (mapViewPlace.h), with the
// player's place and heading, the castles and the
// portals marked, a north mark and a legend (places: layout_map_view).
// Main thread only.
#pragma once

// Draws the map when it is asked for; nothing otherwise.
void draw_world_map_view();
