// Main menu and Quit from play: save first, and ask when that fails.
#include "gameobj/leavePlay.h"

#include "gameobj/menuWidget.h"
#include "gameobj/menus.h"

#include "gameshell/gameMain.h"
#include "gameshell/gameModes.h"

namespace
{
// The LEAVE_QUIT bit picks quitting; any other value goes to the main menu.
void finish_leaving(int how)
{
  if (how & LEAVE_QUIT)
    quit_after_leaving_play();
  else
    go_to_main_menu();
}

// Reopens the menu the player left from: the universe map's when LEAVE_FROM_MAP is set, else the
// game menu.
void stay_in_play(int how)
{
  if (how & LEAVE_FROM_MAP)
    open_menu_universe();
  else
    open_menu_game();
}
}  // namespace

void leave_play(int how)
{
  if (save_before_leaving()) {
    finish_leaving(how);
    return;
  }
  Menu* m = open_screen<GameMenuScreen>(game_menu_screen);
  // If the menu cannot open, nothing more happens.
  if (!m) return;
  m->title = "The game was not saved";
  m->add("Stay in the game", stay_in_play, how, "Back to the game, nothing lost");
  if (how & LEAVE_QUIT)
    m->add("Quit without saving", finish_leaving, how, "Close the game: what was not saved is lost");
  else
    m->add("Main menu without saving", finish_leaving, how, "Go to the main menu: what was not saved is lost");
  // Back does the same as staying, with the same bits.
  m->setBack(stay_in_play, how);
  own_banner(0.f);  // the reason stays while the question does
}

void ask_quit(int)
{
  Menu* m = open_screen<GameMenuScreen>(game_menu_screen);
  if (!m) return;
  m->title = "Quit the game?";
  m->addText("Your game is saved first.");
  // Quit carries only LEAVE_QUIT, so a failed save here returns to the game menu.
  m->add("Quit", leave_play, LEAVE_QUIT, "Save the game and close it");
  m->addBack(back_to, BACK_GAME_QUIT, "Back to the game menu", true);
}
