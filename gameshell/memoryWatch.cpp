/*
 * While a script budget is over its ceiling plus margin, the world step is held back. The error
 * message is set only on the step where the budget first crosses.
 */
#include "gameshell/memoryWatch.h"

#include "gameshell/gameModes.h"
#include "gameshell/gameobjFuncs.h"

#include "engine/utils.h"
#include "engine/visualLog.h"
#include "scripting/scriptHeap.h"

namespace
{
bool stopped = false;
}  // namespace

bool watch_world_memory()
{
  size_t used = 0, ceiling = 0;
  const bool over = script_heap_over_ceiling(SCRIPT_NATIVE_MARGIN, &used, &ceiling);
  // stopped follows the state: once the budget is under again it is cleared, so a later crossing
  // reports anew.
  if (!over || stopped) {
    stopped = over;
    return !over;
  }
  stopped = true;
  const bool menu = main_menu_mode && cur_game_mode == main_menu_mode;
  TempString<256> text = TempString<256>::format(
      "The world's objects are %s: a script's values and the objects, maps and sounds it made hold %zu MB, "
      "past its limit of %zu MB",
      menu ? "removed" : "stopped", used >> 20, (ceiling + SCRIPT_NATIVE_MARGIN) >> 20);
  set_error_message(text.c_str());
  if (menu && remove_all_gameobj) remove_all_gameobj();
  return false;
}
