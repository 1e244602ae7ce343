// Leaving play through the menus: Main menu and Quit, from the game menu or
// the universe map, save the game first. When that fails the player is told
// (the error stays while the question does) and chooses: stay, or leave
// without saving. Quit from the game menu asks first ("Quit the game?", the
// focus on Back). The game itself saves and leaves (gameshell); this module
// holds no state. Main thread only.
#pragma once

enum { LEAVE_QUIT = 1, LEAVE_FROM_MAP = 2 };  // leave_play's argument's bits

// Saves, then goes to the main menu or quits (LEAVE_QUIT); asks when the
// save fails.
void leave_play(int how);
// "Quit the game?" (the argument is unused: a menu item's).
void ask_quit(int);
