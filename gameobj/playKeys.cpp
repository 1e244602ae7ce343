// The keys of play.
#include "gameobj/playKeys.h"

#include "gameobj/effects.h"
#include "gameobj/objects.h"
#include "gameobj/sounds.h"
#include "gameobj/spellCast.h"
#include "gameobj/spellScreen.h"

#include "gameshell/controls.h"
#include "gameshell/gameModes.h"
#include "gameshell/gameobjExports.h"

#include "engine/app.h"
#include "engine/input.h"
#include "worldrender/scenePasses.h"

namespace
{
const int KEY_LIGHTNING = 'L';
}  // namespace

// Not after a key left play in this tick: the Ctrl of a quick Ctrl+F12 is
// over by then, and opens no spell screen over the cheat menu.
void update_spell_keys(float dt)
{
  const bool left_play = cur_game_mode && cur_game_mode != play_mode;
  const int presses = isAppActive && !left_play ? button_presses(BUTTON_SPELLS) : 0;
  for (int i = 0; i < presses; ++i) {
    if (spells_screen_open())
      close_spells_screen();
    else
      open_spells_screen();
  }
  if (!presses && spells_screen_open()) update_spells_screen();
  update_casting(dt);
  // While the spell screen is open the spell buttons choose spells instead.
  if (!local_player || spells_screen_open()) return;
  for (int n = left_spell ? button_presses(BUTTON_LEFT_SPELL) : 0; n > 0; --n) cast_spell(left_spell, current_aim());
  for (int n = right_spell ? button_presses(BUTTON_RIGHT_SPELL) : 0; n > 0; --n) cast_spell(right_spell, current_aim());
}

void update_world_keys()
{
  if (!local_player) return;
  for (int n = keyPressCount(KEY_LIGHTNING); n > 0; --n)
    world_sound("lightning_cast", strike_lightning(local_player->pos, cur_view_itm.row[2], 18.f));
}
