// The new-game flow: a new game takes a save slot that holds no file at all.
// When every slot holds something, the new-game note lists them to choose
// the one to overwrite, then asks "Overwrite slot N?" (the focus on Back)
// before the slot is taken; the slot's old files stay until the new game's
// first save replaces them. The slot and the universe belong to the game
// (gameshell/universe.h); this module holds no state. Main thread only.
#pragma once

// New game from the main menu (the argument is unused: a menu item's).
void new_game(int);
