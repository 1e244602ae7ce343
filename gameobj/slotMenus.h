// The save slots as the menus show them: the Load game list (the slots by
// name and date of the last save; an empty slot is a button that says so and
// cannot be chosen, a slot with files but no readable game is "damaged";
// Back) and the one-line label of a slot that the new-game flow shows too.
// The slots themselves belong to the game (gameshell/universe.h); this
// module holds no state. Main thread only.
#pragma once

#include "gameshell/universe.h"

#include "engine/utils.h"

#include <cstdint>

enum { MENU_SLOTS = 5 };
// Wide enough for a slot's name and the date of its last save.
const float SLOT_PANEL_WIDTH = 860.f;

// "12/13/26 08:43:10" in local time; "" for no time.
TempString<32> format_save_time(int64_t unix_seconds);
// "Slot 3: <name> (old) - saved 12/13/26 08:43:10", "Slot 3: damaged -
// saved ...", "Slot 3: empty".
TempString<128> slot_label(int slot, const SlotInfo& info);
// The tooltip of a slot's row in the Load game list: what choosing it does.
const char* slot_load_tip(const SlotInfo& info);
// Opens the Load game list (the argument is unused: a menu item's).
void show_slots(int);
