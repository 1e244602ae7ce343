// The plug-in's menu screens, built from GUI boxes styled by common_style:
//
//   main menu   New game, Load game, Controls, Options, Credits, Quit
//   slot list   the save slots of Load game (slotMenus.h)
//   new game    a free slot, or the one to overwrite (newGame.h)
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
// Main menu and Quit, from the game menu or the map, save the game first
// (leavePlay.h). An error that a menu's action raised (a refused load, a
// slot in use, a failed save) goes when its screen closes, a refused load's
// also after a few seconds (menuWidget.h, the banner).
//
// Each menu is a column of buttons: the mouse hovers and clicks them, Up
// and Down move the focus (wrapping), Enter chooses, Escape goes back. The
// focused item's tooltip (menuTooltip.h), if it has one, stands beside it.
// Each is a screen of the game's screen slots, made through its
// createScreen factory and released when closed; at most one is open. A menu that is done sets
// should_close_game_menu, and the game's mode leaves on it. A chosen item
// is logged as "menu <title>: <item>". "Game saved" is a player notice
// (notices.h). Main thread only.
#pragma once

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

// The universe screen's map while that screen is open, else null.
UniverseView* open_universe_view();
// True while a menu screen is open (the pointer belongs to it).
bool menu_is_open();

// Makes `screen` (a screen of its own kind, such as the controls screen) the
// open menu screen after close_menu: `update` runs it each tick and `draw`
// each frame until its release calls forget_menu_screen.
void adopt_menu_screen(BaseGuiScreen* screen, void (*update)(), void (*draw)(float dt));
void forget_menu_screen(BaseGuiScreen* screen);
