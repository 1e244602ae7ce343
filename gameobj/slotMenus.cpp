// The Load game list and the slots' labels.
#include "gameobj/slotMenus.h"

#include "gameobj/menuWidget.h"
#include "gameobj/notices.h"

#include "engine/debug.h"

#include <ctime>

namespace
{
// A successful load clears the notices and asks the game menu to close; a failed one leaves the
// list open and calls own_banner for BANNER_SECONDS.
void load_slot(int slot)
{
  if (load_saved_game(slot)) {
    clear_notices();
    should_close_game_menu = true;
  } else
    own_banner(BANNER_SECONDS);
}
}  // namespace

// Written as the game's name writes the time it started ("Started 12/13/26
// 08:40:52 ..."), so a slot's row reads one style of date.
TempString<32> format_save_time(int64_t unix_seconds)
{
  TempString<32> text;
  time_t t = time_t(unix_seconds);
  struct tm local;
  // A time of zero or less, or one localtime_r cannot convert, gives the empty string, which
  // slot_label reads as no save time.
  if (unix_seconds <= 0 || !localtime_r(&t, &local)) return text;
  char buf[32];
  // strftime returns 0 when the text does not fit buf; this pattern makes 17 characters, so with
  // its terminator it fits in 32.
  if (strftime(buf, sizeof(buf), "%m/%d/%y %H:%M:%S", &local) > 0) text = buf;
  return text;
}

TempString<128> slot_label(int slot, const SlotInfo& info)
{
  TempString<128> text;
  if (info.state == SLOT_EMPTY) {
    // Slots are shown counted from 1, so index 2 reads "Slot 3: empty".
    text.printf("Slot %d: empty", slot + 1);
    return text;
  }
  TempString<32> when = format_save_time(info.saved_time);
  TempString<64> saved;
  // The " - saved ..." part is added only when a time was formatted.
  if (when.buffer[0]) saved.printf(" - saved %s", when.c_str());
  if (info.state == SLOT_DAMAGED)
    text.printf("Slot %d: damaged%s", slot + 1, saved.c_str());
  else
    text.printf("Slot %d: %s%s%s", slot + 1, info.name.buffer[0] ? info.name.c_str() : "(no name)",
                info.outdated ? " (old)" : "", saved.c_str());
  return text;
}

const char* slot_load_tip(const SlotInfo& info)
{
  switch (info.state) {
    case SLOT_EMPTY: return "An empty slot: no game to load";
    case SLOT_DAMAGED: return "Its files are damaged: loading it says why it cannot go on";
    default:
      return info.outdated ? "Go on with this game, saved by another version of the game" : "Go on with this game";
  }
}

void show_slots(int)
{
  Menu* m = open_screen<SlotScreen>(game_slot_screen);
  if (!m) return;
  m->title = "Load game";
  m->width = SLOT_PANEL_WIDTH;
  for (int i = 0; i < MENU_SLOTS; i++) {
    SlotInfo info = get_slot_info(i);
    TempString<128> label = slot_label(i, info);
    debug("slot list: %s", label.c_str());
    // An empty slot gets a row with no action; any other slot passes its index i to load_slot.
    if (info.state == SLOT_EMPTY)
      m->addEmpty(label.c_str(), slot_load_tip(info));
    else
      m->add(label.c_str(), load_slot, i, slot_load_tip(info));
  }
  m->addBack(back_to, BACK_MAIN_LOAD, "Back to the main menu");
}
