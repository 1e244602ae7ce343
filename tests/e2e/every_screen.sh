#!/usr/bin/env bash
# Every screen a player can reach, at 640 x 360 and at 1920 x 1080, with real
# keys: the main menu with a tooltip, Options, Controls, Credits, the slot
# list of five saved games, the question of which slot a sixth new game
# overwrites and its confirmation, the universe map, play with the spell
# buttons, the spell screen, the map held open with Tab (centred on the
# player: the game logs where it drew the player, which must be the middle
# of the map), the game menu and its "Game saved" notice, that notice over
# the spell screen in play, and
# "The game was not saved" when leaving cannot save (a double click on the
# game menu's "Resume" casts nothing in play). Each is kept in the
# build folder as screen_<height>_<what>.png.
# The five saved games: one new game left through the game menu's Main menu,
# its slot copied into the other four.
# The two sizes are two tests, each from a start of its own (its own five
# saved games): QM_E2E_HEIGHT=360 (the default) and QM_E2E_HEIGHT=1080.
source "$(dirname "$0")/lib/common.sh"
export QM_E2E_SCREEN=1920x1200x24
HEIGHT=${QM_E2E_HEIGHT:-360}
case "$HEIGHT" in 360 | 1080) ;; *) fail "unknown QM_E2E_HEIGHT=$HEIGHT" ;; esac
start_xvfb
SAVES="$XDG_DATA_HOME/Quillmere/saves"

# worlds_made N: until the N-th world of this run is made (the main menu's
# are worlds too).
worlds_made() { wait_count "$log" "generated world in" "$1" 120 || fail "no world number $1 at $H"; }

# fill_slots: a new game saved into slot 1 by leaving it, copied to slots
# 2 to 5 (without the running game's lock).
fill_slots() {
  keys Return
  wait_for_log "$log" "new game in slot 1" 60 || fail "the first new game did not take slot 1"
  wait_for_log "$log" "generated universe in" 60 || fail "no universe after 'New game'"
  keys Escape Down Down Return
  wait_for_log "$log" "saved the game before leaving" 60 || fail "Main menu did not save the game"
  worlds_made 2
  for s in 1 2 3 4; do
    rm -rf "${SAVES:?}/$s"
    cp -a "$SAVES/0" "$SAVES/$s"
    rm -f "$SAVES/$s/lock"
  done
}

# spell_screen_shot NAME WAIT: Ctrl opens the spell screen, NAME is taken
# WAIT seconds after the screen was first drawn (it then says where its
# spells lie), and Ctrl closes it again.
spell_screen_shot() {
  local n drawn
  n=$(count "$log" "spells: screen open")
  drawn=$(count "$log" "spells: '")
  keys ctrl
  wait_count "$log" "spells: screen open" $((n + 1)) 60 || fail "the spell screen did not open for $1"
  wait_count "$log" "spells: '" $((drawn + 1)) 60 || fail "the spell screen was not drawn for $1"
  sleep "$2"
  shot "$1"
  keys ctrl
  wait_count "$log" "spells: screen closed" $((n + 1)) 60 || fail "the spell screen did not close after $1"
}

# check_map_centred: the map last shown was centred on the player where it
# arrived (it has not flown since), and the player drawn within half a cell
# (and a pixel) of the map's middle.
check_map_centred() {
  python3 - "$(grep -F "world map shown at" "$log" | tail -n1)" "$(arrival_value at)" <<'PY' ||
import re, sys
line, at = sys.argv[1:3]
cx, cz, px, py, x0, y0, x1, y1 = map(float, re.search(
    r"centred on \(([-0-9.]+) ([-0-9.]+)\): you at \(([-0-9.]+) ([-0-9.]+)\) in \(([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+)\)",
    line).groups())
ax, _, az = map(float, at.split())
wrap = lambda d: (d + 128.0) % 256.0 - 128.0
print("map: %s" % line)
assert abs(wrap(cx - ax)) < 0.05 and abs(wrap(cz - az)) < 0.05, "not centred where the player arrived"
half_cell = (x1 - x0) / 256.0 * 0.5 + 1.0
assert abs(px - (x0 + x1) / 2) <= half_cell and abs(py - (y0 + y1) / 2) <= half_cell, "the player is off the middle"
PY
    fail "the map at $H is not centred on the player: $(grep -F "world map shown at" "$log" | tail -n1); arrival $(arrival_value at)"
}

# every_screen H TOOLTIP_X TOOLTIP_Y: one run through every screen, the
# window H pixels high; the pointer at (TOOLTIP_X, TOOLTIP_Y) lies over the
# main menu's "Controls".
every_screen() {
  local n
  H=$1
  sleep 1
  shot "screen_${H}_main_menu.png"

  keys Down Return
  wait_count "$log" "menu Quillmere: Load game" 1 60 || fail "no slot list at $H"
  [ "$(grep -cE "^slot list: Slot [1-5]: Started" "$log")" -ge 5 ] || fail "the slot list shows no five games at $H"
  sleep 1
  shot "screen_${H}_load_game.png"
  keys Escape Down Return  # the focus back on "Load game"; on to "Controls"
  wait_for_log "$log" "controls screen:" 60 || fail "no controls screen at $H"
  sleep 1
  shot "screen_${H}_controls.png"
  keys Escape Down Return  # from "Controls" to "Options"
  wait_for_log "$log" "options screen:" 60 || fail "no options screen at $H"
  sleep 1
  shot "screen_${H}_options.png"
  keys Escape Down Return  # from "Options" to "Credits"
  wait_for_log "$log" "menu Quillmere: Credits" 60 || fail "no credits at $H"
  sleep 1
  shot "screen_${H}_credits.png"
  # The pointer moves once the credits are closed: moved while they are still
  # open, it would rest on the main menu when that comes back and take no focus.
  local escapes
  escapes=$(count "$log" "input: Escape down")
  keys Escape
  wait_count "$log" "input: Escape down" $((escapes + 1)) 60 || fail "Escape did not reach the credits at $H"
  sleep 0.5
  xdotool mousemove --window "$WIN" "$2" "$3"
  sleep 1
  shot "screen_${H}_tooltip.png"
  keys Up Up  # from "Controls", under the pointer, to "New game"

  # A sixth new game: which slot, then are you sure.
  keys Return
  wait_for_log "$log" "menu Quillmere: New game" 60 || fail "'New game' was not chosen at $H"
  sleep 1
  shot "screen_${H}_new_game_slots.png"
  keys Down Down Return
  wait_for_log "$log" "menu New game: Slot 3:" 60 || fail "slot 3 was not chosen at $H"
  sleep 1
  shot "screen_${H}_overwrite.png"
  n=$(count "$log" "generated universe in")
  keys Up Return
  wait_for_log "$log" "new game overwrites slot 3" 60 || fail "the overwrite was not confirmed at $H"
  wait_count "$log" "generated universe in" $((n + 1)) 60 || fail "no universe at $H"
  sleep 1
  shot "screen_${H}_universe.png"

  keys Return  # the world under the map's focus
  wait_for_log "$log" "entered world #" 120 || fail "no world was entered at $H"
  sleep 2
  look $((H * 8 / 9 + 1)) $((H / 2 - H / 9))  # a little up: land and sky
  sleep 1
  shot "screen_${H}_play.png"
  n=$(count "$log" "spells: screen open")
  spell_screen_shot "screen_${H}_spells.png" 1
  key_down Tab
  wait_count "$log" "world map shown" $((n + 1)) 60 || fail "Tab showed no map at $H"
  sleep 1
  shot "screen_${H}_map.png"
  check_map_centred
  xdotool keyup --window "$WIN" Tab
  wait_count "$log" "world map hidden" $((n + 1)) 60 || fail "the map stayed after Tab at $H"
  keys Escape
  sleep 1
  shot "screen_${H}_game_menu.png"
  # "Save game": the notice above the game menu, in the menus' font.
  n=$(count "$log" "notice: Game saved")
  keys Down Return
  wait_count "$log" "notice: Game saved" $((n + 1)) 60 || fail "'Save game' showed no notice at $H"
  sleep 0.5
  shot "screen_${H}_saved.png"

  # A double click on "Resume" (the game menu's first item, where the main
  # menu's first stands): its first click resumes play, and its second press,
  # taken in play, casts nothing.
  local casts resumed
  casts=$(grep -cE "gameobj: (cast |.* was not cast)" "$log" || true)
  resumed=$(count "$log" "menu Game menu: Resume")
  xdotool mousemove --window "$WIN" "$((H * 8 / 9))" "$((H * 214 / 360))"
  sleep 0.3
  n=$(count "$log" "input: Left Mouse Button down")
  xdotool click --window "$WIN" --repeat 2 --delay 150 1
  wait_count "$log" "menu Game menu: Resume" $((resumed + 1)) 60 || fail "the click did not resume play at $H"
  wait_count "$log" "input: Left Mouse Button down" $((n + 2)) 60 || fail "the game took no second press at $H"
  # In play again, the notice of the save stands over the spell screen.
  spell_screen_shot "screen_${H}_notice_over_spells.png" 0.5
  keys Escape  # a later tick: the game menu again
  [ "$(grep -cE "gameobj: (cast |.* was not cast)" "$log" || true)" = "$casts" ] ||
    fail "the double click on Resume cast a spell at $H: $(grep -E "gameobj: (cast |.* was not cast)" "$log" | tail -n1)"
  sleep 1

  # The slot's folder turned into a file: leaving cannot save.
  rm -rf "${SAVES:?}/2"
  touch "$SAVES/2"
  keys Down Down Return
  wait_for_log "$log" "could not save the game before leaving" 60 || fail "leaving saved into a broken slot at $H"
  sleep 1
  shot "screen_${H}_not_saved.png"
  n=$(count "$log" "generated world in")
  keys Down Return  # "Main menu without saving"
  worlds_made $((n + 1))
  rm -f "$SAVES/2"
  cp -a "$SAVES/0" "$SAVES/2"
  rm -f "$SAVES/2/lock"

  keys Up Return  # round to "Quit"
  wait_for_exit "$GAME_PID" 60 || fail "the game did not quit at $H"
  GAME_PID=""
  [ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE at $H"
}

if [ "$HEIGHT" = 360 ]; then
  log="$WORK/game_360.log"
  start_game "$log"
  monsters_off
  fill_slots
  every_screen 360 320 257
  echo "ok: every screen at 640 x 360"
  exit 0
fi

mkdir -p "$XDG_CONFIG_HOME/Quillmere"
printf 'int screen_wd 1920\nint screen_ht 1080\n' >>"$XDG_CONFIG_HOME/Quillmere/config"
log="$WORK/game_1080.log"
start_game "$log" -win
grep -qF "in 1920x1080" "$log" || fail "the game does not draw at 1920x1080"
monsters_off
fill_slots
every_screen 1080 960 773
# The main menu's screens at this size are also kept by the names the main
# menu's own test once kept them by.
for pair in main_menu:main_menu_1080 load_game:slots_1080 controls:controls_1080 tooltip:menu_tooltip_1080; do
  from="$(dirname "$GAME_DIR")/screen_1080_${pair%%:*}.png"
  [ ! -f "$from" ] || cp "$from" "$(dirname "$GAME_DIR")/${pair#*:}.png"
done
echo "ok: every screen at 1920 x 1080"
