// Casting: the two spell buttons (playKeys.h) cast the spells held on them where the
// view meets the land or a building (where the crosshair rests); each cast
// costs the spell's mana, which comes back over time. A cast that cannot
// happen (too little mana, nothing aimed at, no portal to use) does nothing
// but say why on screen and sound a fizzle.
// A castle the Castle spell raises for a player without one (its castle
// fell) becomes its home.
//
// The spells the player owns sit in spell_grid (rows of spell ids, 0 for an
// empty place); the left and right buttons each hold one of them. A new game
// holds INITIAL_SPELLS; the others are found in the worlds (pickups.h). Both are
// kept with the save slot, in cur_game_info["spells"]: an array of the left
// and right ids followed by the grid row by row. Main thread only.
#pragma once

#include "gameobj/missiles.h"
#include "gameshell/gameobjExports.h"
#include "gameobj/spellValues.h"

// The spell ids on the buttons, left_spell and right_spell, live with the
// game (gameobjExports.h), so that they outlive a swap of the plug-in.

// The held spell the key of a spell button casts in play: `left_key` names
// the key bound to the left spell button (the left mouse button unless
// rebound), which casts right_spell while left-handed play swaps the two.
// Whatever names a key's spell, or puts a spell on a key, goes through it.
int& spell_of_key(bool left_key);

// One play tick: mana comes back and the cast message ages. The spell
// buttons that cast are read with the other keys of play (playKeys.h).
void update_casting(float dt);
// Casts the spell with that id for the local player along aim; true when it
// was cast (mana paid).
bool cast_spell(int id, const SpellAim& aim);
// The view of the scene camera, traced against the land and the buildings
// (as missiles meet them).
SpellAim current_aim();

// The on-screen line about the last cast, null when none is showing.
const char* cast_message();
void show_cast_message(const char* text);
void update_cast_message(float dt);

// The grid of a new game: empty, then the initial spells (INITIAL_SPELLS)
// in table order; the buttons get Hill and Pit.
void init_spell_choice();
void clear_spell_grid();
// Every spell of the table not yet held, in table order, into the free places.
void add_every_spell();
// The grid holds every spell in table order (the cheat menu's "Every spell").
void give_every_spell();
void add_initial_spell_set();
bool grid_has_spell(int id);
// Puts a spell of the table into the grid's first free place; false when it
// is held already, unknown, or the grid is full.
bool add_spell_to_grid_place(int id);
// The player takes a found spell: it joins the grid, is announced in a notice
// ("You found the Meteor spell") with its icon, and "pick_up_spell" sounds.
// False (nothing happens) for an unknown spell.
bool take_found_spell(int id);

// The icon of a spell just found, shown for PICKUP_ANIM_TIME: the spell's
// id and how far the showing has gone (0 to 1); false when none shows.
void start_pickup_anim(int id);
bool pickup_anim(int* id, float* progress);
// Writes the buttons and the grid into cur_game_info (nothing without one).
void save_spell_choice();
// Reads them back; a missing or damaged entry gives Hill and Pit on the
// buttons and every spell in the grid (what games held before spells were
// found), so that no found spell is lost.
void load_spell_choice();
