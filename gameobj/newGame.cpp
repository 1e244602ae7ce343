// New game: a free slot, or the choice of the one to overwrite.
#include "gameobj/newGame.h"

#include "gameobj/menuWidget.h"
#include "gameobj/menus.h"
#include "gameobj/notices.h"
#include "gameobj/slotMenus.h"
#include "gameobj/spellCast.h"

#include "gameshell/universe.h"

#include "engine/debug.h"
#include "engine/visualLog.h"
#include "scripting/hmGenScript.h"
#include "scripting/hmGenScriptServices.h"

namespace
{
void show_overwrite_choice(int);

// The universe of the game whose slot has been chosen; back to the main
// menu when the world script could not make one (its error is shown).
void start_new_universe()
{
  // A new game starts with the first spells, not those of the game before.
  init_spell_choice();
  generate_universe();
  if (universe.isNull()) {
    cur_game_slot = -1;
    release_slot_lock();
    open_menu_main();
    return;
  }
  clear_notices();
  should_close_game_menu = true;
}

void overwrite_slot(int slot)
{
  if (!choose_new_game_slot(slot, true)) {
    // Another running game plays in it: the choice again, with the reason.
    show_overwrite_choice(0);
    own_banner(BANNER_SECONDS);
    return;
  }
  debug("new game overwrites slot %d", slot + 1);
  start_new_universe();
}

// "Overwrite slot 3?" with what it holds; the focus on Back.
void confirm_overwrite(int slot)
{
  SlotInfo info = get_slot_info(slot);
  Menu* m = open_screen<NewGameNoteScreen>(new_game_note_screen);
  if (!m) return;
  m->title.printf("Overwrite slot %d?", slot + 1);
  m->width = SLOT_PANEL_WIDTH;
  m->addText(slot_label(slot, info).c_str());
  m->addText("That game is lost once the new one is saved.");
  m->add("Overwrite", overwrite_slot, slot, "Start the new game in this slot");
  m->addBack(show_overwrite_choice, 0, "Back to the choice of the slot", true);
}

void reopen_main(int) { open_menu_main(); }

void show_overwrite_choice(int)
{
  Menu* m = open_screen<NewGameNoteScreen>(new_game_note_screen);
  if (!m) return;
  m->title = "New game";
  m->width = SLOT_PANEL_WIDTH;
  m->addText("Every slot holds a game. Which one should the new game replace?");
  for (int i = 0; i < MENU_SLOTS; i++) {
    SlotInfo info = get_slot_info(i);
    TempString<128> label = slot_label(i, info);
    debug("slot list: %s", label.c_str());
    if (info.state == SLOT_EMPTY)
      m->addEmpty(label.c_str(), "Another running game has taken this slot");
    else
      m->add(label.c_str(), confirm_overwrite, i, "Replace this game with the new one (asked first)");
  }
  m->addBack(reopen_main, 0, "Back to the main menu");
}
}  // namespace

void new_game(int)
{
  std::string before = current_error();
  for (int i = 0; i < MENU_SLOTS; i++) {
    // Refused when another game has taken the slot meanwhile: the next one.
    if (get_slot_info(i).state != SLOT_EMPTY || !choose_new_game_slot(i, false)) continue;
    // A slot found: what the refusals said is moot.
    if (current_error() != before) set_error_message(nullptr);
    debug("new game in slot %d", i + 1);
    start_new_universe();
    return;
  }
  if (current_error() != before) set_error_message(nullptr);
  show_overwrite_choice(0);
}
