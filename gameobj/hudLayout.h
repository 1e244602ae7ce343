// Where the play screen's display goes for a window size: the health and
// mana bars, the two spell buttons with their name plates, the crosshair,
// the last cast's message, the player's notice ("Game saved"), the
// developer messages (visual log) and the band the error message may take
// at the top. The places depend on the
// window size alone, never on what is shown in them, so that nothing
// covers anything else whatever the texts are: a text too long for its
// place is made smaller or wrapped by the one who draws it.
//
// Sizes come from a layout unit of one pixel at 640 x 360, grown with the
// window's smaller ratio to that size; places are anchored to the window's
// edges and centre. Pure functions, callable from any thread.
#pragma once

// Pixels, origin at the window's top-left corner, y down; x1 and y1 are
// the right and bottom edges (exclusive).
struct HudRect
{
  float x0, y0, x1, y1;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
};

struct HudLayout
{
  float unit;                      // pixels per layout unit
  HudRect health, mana;            // the bars with their dark frames
  HudRect leftButton, rightButton; // the spell buttons' boxes
  HudRect leftName, rightName;     // name and cost plates under the buttons
  HudRect crosshair;
  HudRect message;                 // the last cast's message
  HudRect notice;                  // the player's notice, under the message
  HudRect log;                     // the developer messages
  HudRect error;                   // the error band at its tallest
  float textSize;                  // GUI font size of the plates, the message and the notice
  float iconSize;                  // spell icon height in the buttons
};

enum { HUD_RECT_COUNT = 11 };

HudLayout layout_hud(int width, int height);
// The layout's rectangles in declaration order, for checks that treat them
// alike; `names` (may be null) gets a short name for each.
void hud_rects(const HudLayout& layout, HudRect out[HUD_RECT_COUNT], const char* names[HUD_RECT_COUNT]);
bool hud_rects_overlap(const HudRect& a, const HudRect& b);

// The world map shown while the map button is held: the 512 x 512 map image
// at a whole multiple of 256 pixels (a smaller square only in a window too
// small for 256), the north mark above it and the legend at its right; the
// three together centred in the window above the spell buttons.
struct MapViewLayout
{
  float unit;
  HudRect map;     // the image
  HudRect north;   // "N" over the map's top edge
  HudRect legend;
  float textSize;
};
MapViewLayout layout_map_view(int width, int height);

// The way the camera heads, as a unit direction on the map (x right, y down,
// north up) from the view's forward and up rows: the same whether the view
// looks level, straight up or straight down; (0, -1) for a degenerate view.
void map_heading(const float forward[3], const float up[3], float& dx, float& dy);
