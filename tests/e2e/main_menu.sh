#!/usr/bin/env bash
# The game starts, binds the gameobj plug-in, generates the main-menu world
# and shows it with the main menu over it; the menus answer real keys (a new
# game, a world of its universe, the game menu, back to the main menu; four
# quick Downs on a loaded machine move the focus four times) and Quit shuts
# the game down in order with exit code 0.
# Keeps screenshots of the main menu, the slot list, the controls screen and
# the tooltip of "Controls" at 640 x 360 (main_menu.png, slots_360.png,
# controls_360.png, menu_tooltip_360.png) in the build folder, and prints
# the time from launch to the first main-menu frame. (The same screens at
# 1920 x 1080 are every_screen's run at that size, which keeps them as
# main_menu_1080.png, slots_1080.png, controls_1080.png and
# menu_tooltip_1080.png too.)
source "$(dirname "$0")/lib/common.sh"
BUILD_DIR=$(dirname "$GAME_DIR")
start_xvfb

t0=$(date +%s%N)
launch_game "$WORK/game.log" -360 -win

WIN=$(wait_for_window "Quillmere 0.22" 60) || fail "no window named 'Quillmere 0.22'"
first_menu_frame 0.01
t1=$(date +%s%N)
echo "start-up to the first main-menu frame: $(((t1 - t0) / 1000000)) ms"

# The main menu stands over the flying camera.
sleep 2
if command -v import >/dev/null; then
  import -window "$WIN" "$BUILD_DIR/main_menu.png" || fail "screenshot failed"
fi

xdotool windowfocus --sync "$WIN"
# menu_shots SIZE X Y: the slot list and the controls screen (by keys), then
# the tooltip of "Controls" with the pointer over it at (X, Y), each kept as
# <name>_SIZE.png; the main menu's focus is back on its first item after.
menu_shots() {
  keys Down Return
  wait_for_log "$log" "menu Quillmere: Load game" 60 || fail "Enter did not choose 'Load game'"
  sleep 1
  shot "slots_$1.png"
  keys Escape Down Return  # the focus back on "Load game"; on to "Controls"
  wait_for_log "$log" "controls screen:" 60 || fail "Enter did not open the controls screen"
  sleep 1
  shot "controls_$1.png"
  keys Escape
  sleep 1
  xdotool mousemove --window "$WIN" "$2" "$3"
  sleep 1
  shot "menu_tooltip_$1.png"
  keys Up Up  # from "Controls", under the pointer, to "New game"
}
menu_shots 360 320 257

# New game: a universe, then its map.
keys Return
wait_for_log "$log" "menu Quillmere: New game" 60 || fail "Enter did not choose 'New game'"
wait_for_log "$log" "generated universe in" 60 || fail "no universe after 'New game'"
# The first world of the universe: generated and entered.
sleep 1
keys Return
wait_for_log "$log" "menu Universe:" 60 || fail "Enter did not choose a world"
n=$(grep -c "generated world in" "$log")
wait_count "$log" "generated world in" 2 60 || fail "the chosen world was not generated ($n)"

# Escape opens the game menu; Down, Down, Enter picks "Main menu".
sleep 1
keys Escape Down Down Return
wait_for_log "$log" "menu Game menu: Main menu" 60 || fail "the game menu did not answer"
wait_count "$log" "generated world in" 3 60 || fail "no main-menu world after 'Main menu'"

# Four quick Downs, 30 ms apart, while the machine is loaded: however many
# fall into one tick, each moves the focus, to "Credits".
sleep 1
start_load 2
n=$(presses)
xdotool key --window "$WIN" --delay 30 Down Down Down Down
taken $((n + 3)) "four quick Downs"
stop_load
keys Return
wait_for_log "$log" "menu Quillmere: Credits" 60 || fail "four quick Downs did not move the focus four times"
# Escape gives the focus back to "Credits"; Down goes on to "Quit".
keys Escape Down Return
wait_for_log "$log" "menu Quillmere: Quit" 60 || fail "Down and Enter did not choose 'Quit'"
wait_for_exit "$GAME_PID" 60 || fail "the game did not exit after Quit"
GAME_PID=""
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"

# Start-up and shut-down in their order.
expect_in_order() {
  local prev=0 n
  for text in "$@"; do
    n=$(awk -v p="$prev" -v t="$text" 'NR > p && index($0, t) { print NR; exit }' "$log")
    [ -n "$n" ] || fail "missing or out of order: $text"
    prev=$n
  done
}
expect_in_order "Graphics quality: high" "game_rnd_seed=" "gameobj: init_inst_render" "gameobj: init_new_gui" \
  "gameobj: init_spells_ui" "gameobj: init_gameobj" "generated world in" "total start-up time:" \
  "first main menu frame" "closing..." "gameobj: close_game_menu" "gameobj: remove_all_gameobj" \
  "gameobj: close_spells_ui" "gameobj: close_gameobj" "ticks: " "closed all systems"
# After "closing...", exactly this sequence of the plug-in's lines.
got=$(sed -n '/^closing\.\.\.$/,$p' "$log" | grep "^gameobj: " | tr '\n' ' ')
want="gameobj: close_game_menu gameobj: remove_all_gameobj gameobj: close_spells_ui gameobj: close_gameobj "
[ "$got" = "$want" ] || fail "shut-down calls: $got"

echo "ok: main menu, menus by keys, clean quit, the menus at 640x360"
