// Player notices: short lines that tell the player what happened ("Game
// saved", "You fell, and woke at your castle", "Creatures are coming", a
// castle that shook or fell, a portal opened, a spell found). They are drawn
// in the interface font at the play display's text size, which follows the
// window, so they read alike in the menus (above the open panel) and in play
// (under the cast message, one under another). How long each shows and how
// they stack: noticeStack.h. The cast message is a line of its own: nothing
// a cast says replaces a notice. Notices belong to the game being played:
// leaving play for the main menu, and a game that starts or loads, clear
// them. Developer messages stay in the visual log. The notices age only in
// update_notices, which the plug-in's face (plugin.cpp) runs once a tick, in
// play and in the menus alike. Main thread only.
#pragma once

#include "gameobj/hudLayout.h"
#include "gameobj/noticeStack.h"

#include "engine/color.h"

// Shows `text` (logged as "notice: <text>"); null or "" does nothing.
void show_notice(const char* text);
void clear_notices();
void update_notices(float dt);
// The notices shown now, the oldest first, and each one's opacity in
// `alpha`; null past the last.
const char* notice_at(int i, float* alpha);

// Draws the notices into gui_batch: in play's notice place and on down
// towards the spell buttons, or above the menu's panel `panel` (pixels;
// else below it, else at the window's top).
void draw_play_notice(const HudLayout& l);
void draw_menu_notice(const float panel[4]);

// A line of text centred on a dark plate as wide as the text (at most the
// band's width) in the band `r`, into gui_batch; `alpha` scales both.
void draw_text_plate(const char* text, const HudRect& r, const HudLayout& l, D3dColor color, float alpha = 1.f);
