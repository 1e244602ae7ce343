#!/usr/bin/env bash
# Rebinding a control with the real mouse and keyboard: "New game" clicked,
# on the universe map a wheel step and a drag, a click on the first world,
# Escape, "Controls" clicked in the game menu, Forward's key box clicked and
# K pressed; back in the world, facing the nearest portal, W no longer flies
# but K does (into the portal). Through the warp back to the map,
# the main menu and Quit. A second start finds K stored for Forward and the
# controls screen (opened from the main menu) shows it. C, Down's key, given
# to Up swaps the two (said on the screen and in the log, both stored). A
# double click on "Controls" in the main menu opens the controls screen and
# its second click makes no key box wait.
# Keeps ctrl_main_menu.png, ctrl_universe_first.png, ctrl_universe.png, ctrl_world.png,
# ctrl_game_menu.png, ctrl_controls_wait.png, ctrl_controls.png,
# ctrl_controls_swapped.png and ctrl_controls_again.png in the build folder.
source "$(dirname "$0")/lib/common.sh"
start_xvfb
CONFIG="$XDG_CONFIG_HOME/Quillmere/config"

# ---- first run ----
log="$WORK/game1.log"
start_game "$log"
# No creatures: they would bring the player down before it reaches the portal.
monsters_off
shot ctrl_main_menu.png

new_game_by_click
shot ctrl_universe_first.png
# The map right of the list: a wheel step zooms in, a left drag pans.
wheel_and_drag_map 6 4
x1=$MAP_X y1=$MAP_Y
xdotool mousemove --window "$WIN" 630 20  # the pointer off the map's icons
sleep 0.5
shot ctrl_universe.png

# The first world's icon where the map now shows it.
[ "$x1" -gt 170 ] && [ "$x1" -lt 630 ] && [ "$y1" -gt 10 ] && [ "$y1" -lt 350 ] ||
  fail "the first world left the screen ($x1, $y1)"
click "$x1" "$y1"
wait_for_log "$log" "universe map: world 0 clicked" 60 || fail "the click on the icon was not seen"
wait_for_log "$log" "entered world #0 in" 60 || fail "world 0 was not entered"
sleep 1
shot ctrl_world.png

# Escape: the game menu; its fourth button is "Controls".
keys Escape
sleep 1
shot ctrl_game_menu.png
click 320 276
wait_for_log "$log" "controls screen: Forward W," 60 || fail "the click did not open the controls screen"
sleep 0.5

# Forward's key box (the first row's box, at the panel's right; the panel,
# with the fixed keys under the buttons, stands near the window's top), then
# K with the pointer still over it.
click 380 49
sleep 0.3
shot ctrl_controls_wait.png
keys k
wait_for_log "$log" "controls: Forward = K" 60 || fail "the key box did not take K"
grep -qxF 'str B_forward "#75"' "$CONFIG" || fail "K is not stored for Forward: $(cat "$CONFIG")"
sleep 0.5
shot ctrl_controls.png

# Up's box (the fifth row), then C, which Down has: the two swap.
click 380 121
keys c
wait_for_log "$log" "controls: Up = C (swapped with Down)" 60 || fail "C did not swap Up and Down"
wait_for_log "$log" "controls: Down = Space (swapped with Up)" 60 || fail "Down did not take Up's key"
grep -qxF 'str B_up "#67"' "$CONFIG" || fail "C is not stored for Up: $(cat "$CONFIG")"
grep -qxF 'str B_down "#32"' "$CONFIG" || fail "Space is not stored for Down: $(cat "$CONFIG")"
sleep 0.5
shot ctrl_controls_swapped.png

# Escape: the game menu again; Escape once more: the world.
keys Escape
wait_for_log "$log" "menu Controls: Back" 60 || fail "Escape did not leave the controls screen"
keys Escape
sleep 1

# Facing the nearest portal, some 25 units off: W held no longer flies; K
# held flies into it.
aim_at_portal
xdotool keydown --window "$WIN" w
sleep 5
xdotool keyup --window "$WIN" w
grep -qF "the player entered a portal" "$log" && fail "W still flies forward"
hold_into_portal k c  # C is Up's key now
wait_for_log "$log" "back in the universe after" 120 || fail "the warp did not lead back to the universe"
sleep 1
keys Up Return  # the map's last item: "Main menu"
wait_for_log "$log" "menu Universe: Main menu" 60 || fail "no way from the map to the main menu"
sleep 2
click 320 323  # the main menu's last button: "Quit"
wait_for_log "$log" "menu Quillmere: Quit" 60 || fail "the click did not choose 'Quit'"
wait_for_exit "$GAME_PID" 60 || fail "the game did not exit after Quit"
GAME_PID=""
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"

# ---- second run: the binding is still there ----
log="$WORK/game2.log"
start_game "$log"
# A double click on "Controls", the main menu's third button: its second
# click falls on the controls screen's "Select spells" row and is not taken.
xdotool mousemove --window "$WIN" 320 257
sleep 0.1
n=$(presses)
xdotool click --window "$WIN" --repeat 2 --delay 60 1
taken "$n" "the double click"
wait_for_log "$log" "controls screen: Forward K," 60 || fail "Forward is not on K after a restart"
sleep 1
grep -F "controls: waiting" "$log" && fail "the double click's second click made a key box wait"
grep -qF "controls screen: Forward K, Backward S, Left A, Right D, Up C, Down Space," "$log" ||
  fail "the swap of Up and Down was not kept: $(grep -F 'controls screen:' "$log")"
grep -qxF 'str B_forward "#75"' "$CONFIG" || fail "the stored binding changed: $(cat "$CONFIG")"
sleep 0.5
shot ctrl_controls_again.png
keys Escape
wait_for_log "$log" "menu Controls: Back" 60 || fail "Escape did not leave the controls screen"
sleep 1
click 320 323  # "Quit"
wait_for_exit "$GAME_PID" 60 || fail "the game did not exit after Quit"
GAME_PID=""
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo "ok: Forward rebound to K by the mouse and keyboard, and kept"
