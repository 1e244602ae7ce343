// The Options screen, opened from the main menu and the game menu: one row
// per option of the game's option table (gameshell/options.h), each with its
// name and its value in a box at the right, then Back, and a line that says
// when a choice waits for the next start or shows at high quality only.
//
// Switches are checkboxes: a click or Enter flips them. A choice steps to its
// next value on a click or Enter (round to the first), Left and Right step
// down and up. A volume is a bar: a click or drag on the bar sets it where
// the pointer is, Left and Right step it by a tenth, Enter steps up (round
// to silence after full). Every change is applied at once and stored at once
// (a drag when the button comes up). Up and Down move the focus (wrapping),
// Escape or Back goes back to the menu that opened the screen. Changes are
// logged as "options: <name> = <value>", Back as "menu Options: Back", the
// opening as "options screen: Fog on, Post effects on, ...". Main thread only.
#pragma once

// The screen factory of the game_options slot.
void link_options_screen();
// Opens the screen (closing the open menu); `back` reopens the menu it
// came from.
void open_options_screen(void (*back)());
