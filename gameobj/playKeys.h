// The keys of play, read here once a tick:
//
//   Select spells (Ctrl)    opens and closes the spell screen, once a press
//   Left / Right spell      cast the spells held on the two buttons, once a
//   (mouse buttons)         press, while the spell screen is shut
//   L                       calls lightning down in front of the player (also
//                           in the free camera, where the world ticks too)
//
// The keys of the other parts of play live with what they move: flying and
// the double-press dashes in the game's play mode (gameshell/gameModes.cpp,
// play_tick); Escape, the developer keys (F1 to F12) and the Ctrl world keys
// in gameshell/devMode.cpp (handle_dev_hotkeys), where Escape closes the
// screen on top of play (the spell screen, the map) and opens the game menu
// only with none open (close_screen_over_play); Show map (Tab) is read
// where the map is drawn (mapView.cpp); the menus read their own keys. The
// bindings of the buttons are gameshell/controls.h. Main thread only.
#pragma once

// The spell screen's key and the cast buttons, then the spell screen's tick
// and the casting's (mana, the cast message): once a play tick.
void update_spell_keys(float dt);
// The keys that act on the world (L): once a world tick.
void update_world_keys();
