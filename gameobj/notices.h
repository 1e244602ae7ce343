// Player notices: a short line that tells the player that something
// happened ("Game saved"). It is drawn in the interface font at the play
// display's text size, which follows the window, so it reads alike in the
// menus (above the open panel) and in play (under the cast message). A
// notice shows for NOTICE_SECONDS of ticks, fading out over the last
// NOTICE_FADE of them; a new one replaces the old. It belongs to the game
// being played: leaving play for the main menu, and a game that starts or
// loads, clear it. Developer messages stay in the visual log. The notices
// age only in update_notices, which the plug-in's face (plugin.cpp) runs
// once a tick, in play and in the menus alike.
// Main thread only.
#pragma once

#include "gameobj/hudLayout.h"

#include "engine/color.h"

const float NOTICE_SECONDS = 4.f, NOTICE_FADE = 1.f;

// Shows `text` (logged as "notice: <text>"); null or "" clears.
void show_notice(const char* text);
void clear_notices();
void update_notices(float dt);
// The notice shown now, its opacity (0 .. 1] in `alpha`; null when none.
const char* current_notice(float* alpha);

// Draws the notice, if any, into gui_batch: centred in play's notice place,
// or above the menu's panel `panel` (pixels; else below it, else at the
// window's top).
void draw_play_notice(const HudLayout& l);
void draw_menu_notice(const float panel[4]);

// A line of text centred on a dark plate as wide as the text (at most the
// band's width) in the band `r`, into gui_batch; `alpha` scales both.
void draw_text_plate(const char* text, const HudRect& r, const HudLayout& l, D3dColor color, float alpha = 1.f);
