// The plug-in's menu screens, built from GUI boxes styled by common_style:
//
//   main menu   New game, Load game, Controls, Options, Credits, Quit
//   slot list   the save slots by name and date of the last save (Load
//               game); an empty slot is a button that says so and cannot
//               be chosen, a slot with files but no readable game is
//               "damaged"; Back
//   new game    a new game takes a slot with no file at all; when every
//               slot holds something, the new-game note lists them to
//               choose the one to overwrite, then asks "Overwrite slot N?"
//               (the focus on Back) before the slot is taken
//   universe    the map of the worlds (a "uni_viewer" element: wheel and
//               right-drag zoom, left-drag pan, a click on a world enters
//               it) beside the list of worlds, Main menu
//   game menu   Resume, Save game, Main menu, Controls, Options, Quit;
//               Quit asks first ("Quit the game?", the focus on Back)
//   controls    the key boxes of the eleven buttons and the keys no
//               binding moves (controlsScreen.h)
//   options     the game's options, stored at once (optionsScreen.h)
//   cheats      switches: endless mana, monster spawning, Resume
//   credits     a line of text and Back, the focus on Back
//
// A screen that a menu's item opened (Load game, Controls, Options,
// Credits, the Quit question) gives the focus back to that item when it
// closes.
//
// Main menu and Quit, from the game menu or the map, save the game first;
// when that fails the game menu asks: stay, or leave without saving. An
// error that a menu's action raised (a refused load, a slot in use, a
// failed save) goes when its screen closes, a refused load's also after a
// few seconds.
//
// Each menu is a column of buttons: the mouse hovers and clicks them, Up
// and Down move the focus (wrapping), Enter chooses, Escape goes back. The
// focused item's tooltip, if it has one, stands beside it. Each is a
// screen of the game's screen slots, made through its createScreen factory
// and released when closed; at most one is open. A menu that is done sets
// should_close_game_menu, and the game's mode leaves on it. A chosen item
// is logged as "menu <title>: <item>". "Game saved" is a player notice
// (notices.h). Main thread only.
#pragma once

#include "engine/vec4f.h"

class BaseGuiElement;
class BaseGuiScreen;
class UniverseView;

// Sets the screen factories and the styles; after a reload, opens the
// current menu mode's menu again.
void link_menus();
void open_menu_main();
void open_menu_game();
void open_menu_universe();
void open_menu_cheats();
// Releases the open menu; nothing when none is open.
void close_menu();
void update_menu(float dt);
void draw_menu(float t);

// The tooltip over every screen.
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
// The universe screen's map while that screen is open, else null.
UniverseView* open_universe_view();
// True while a menu screen is open (the pointer belongs to it).
bool menu_is_open();

// Makes `screen` (a screen of its own kind, such as the controls screen) the
// open menu screen after close_menu: `update` runs it each tick and `draw`
// each frame until its release calls forget_menu_screen.
void adopt_menu_screen(BaseGuiScreen* screen, void (*update)(), void (*draw)(float dt));
void forget_menu_screen(BaseGuiScreen* screen);
