// Where the wrapping world (256 x 256 cells) lies on the world map when the
// map is centred on a point of it (the player): the map shows the 256 cells
// round that point along each axis, the point in the middle, so a castle
// beside the player stands beside it on the map whichever edge of the
// world lies between them. The image, made for the world from cell 0,
// is drawn in up to two strips along each axis. Pure functions: no state.
#pragma once

// The whole cell at the map's low edge (left for x, bottom for z) when the
// map is centred on `centre` (world units), 0 .. 255: the point then lies
// within half a cell of the middle. 0 for a centre that is not a number.
int map_first_cell(float centre);

// Where world coordinate `w` lies along an axis of the map that runs from
// a0 (at the first cell) to a1 (256 cells on).
float map_axis(float w, int first, float a0, float a1);

// A strip of the map image along one axis: where it stands (a0 .. a1 as
// above) and which of the image's 512 texels it shows.
struct MapSpan
{
  float screen0, screen1;
  int texel0, texel1;
};
// The one or two strips of the image along an axis; returns their count.
int map_spans(int first, float a0, float a1, MapSpan out[2]);
