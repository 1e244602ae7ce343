// The tooltip over every screen: one box of wrapped text that describes the
// focused item of the open menu (beside its panel, covering neither the item
// nor its neighbours), the item under the pointer, or whatever the game or a
// map shows by the pointer. This module owns the box and its screen; the
// menus say what it shows each tick. Main thread only.
#pragma once

#include "engine/vec4f.h"

class BaseGuiElement;

void show_menu_tooltip(const char* text);
void hide_menu_tooltip();
// The tooltip of the focused element (its tooltip text) beside it, or no
// tooltip when it has none or is null: a menu's tooltip describes what the
// keys would choose, which the pointer moves too when it moves.
void show_focus_tooltip(BaseGuiElement* focused);
void draw_menu_tooltip(float dt);
// Lays the tooltip out where it covers nothing it describes or neighbours
// (draw_menu_tooltip does this each frame).
void place_menu_tooltip();
// The shown tooltip's box; false when none is shown.
bool menu_tooltip_rect(vec4f& rect);
// Makes the tooltip screen's factory.
void link_menu_tooltip();
