#!/usr/bin/env bash
# The Options screen with real keys: opened from the main menu (fog off, the
# music a tenth quieter) and from the game menu in a world (left-handed on),
# each change stored at once; leaving a screen gives the focus back to the
# item that opened it; Quit from the game menu (it asks first). A second start, in a
# 1920 x 1080 window, shows all three on the screen opened from the main menu
# and the configuration file holds them where the launcher reads its own.
# Keeps options_main.png and options_game.png (640 x 360) and
# options_1080.png in the build folder.
source "$(dirname "$0")/lib/common.sh"
export QM_E2E_SCREEN=1920x1200x24
start_xvfb
CONFIG="$XDG_CONFIG_HOME/Quillmere/config"

# ---- first run, 640 x 360 ----
start_game "$WORK/game1.log"
keys Down Down Down Return  # "Options", the main menu's fourth item
wait_for_log "$log" "menu Quillmere: Options" 60 || fail "Enter did not choose 'Options'"
wait_for_log "$log" "options screen: Fog on," 60 || fail "no options screen from the main menu"
keys Return
wait_for_log "$log" "options: Fog = off" 60 || fail "Enter did not switch the fog off"
keys Down Down Down Down Down Down Left  # "Music volume", a step down
wait_for_log "$log" "options: Music volume = 90%" 60 || fail "Left did not lower the music"
grep -qx 'int fog 0' "$CONFIG" || fail "the fog was not stored at once: $(cat "$CONFIG")"
xdotool mousemove --window "$WIN" 5 5  # no tooltip over the rows
sleep 0.5
shot options_main.png
keys Escape
wait_for_log "$log" "menu Options: Back" 60 || fail "Escape did not leave the options screen"
sleep 1

# A new game (three up from "Options", where the focus came back), its
# first world, then the game menu's second last item: "Options".
keys Up Up Up Return
wait_for_log "$log" "generated universe in" 60 || fail "no universe after 'New game'"
sleep 1
keys Return
wait_for_log "$log" "entered world #0 in" 120 || fail "the first world was not entered"
sleep 1
keys Escape
sleep 1
keys Up Up Return
wait_for_log "$log" "menu Game menu: Options" 60 || fail "the game menu did not open the options"
wait_for_log "$log" "options screen: Fog off," 60 || fail "the second opening lost the first one's change"
keys Up Up Right  # round past Back to "Left-handed"
wait_for_log "$log" "options: Left-handed = on" 60 || fail "Right did not switch left-handed on"
xdotool mousemove --window "$WIN" 5 5
sleep 0.5
shot options_game.png
keys Escape
wait_count "$log" "menu Options: Back" 2 60 || fail "Escape did not go back to the game menu"
sleep 1
keys Down Return  # from "Options" to "Quit", which asks first, the focus on "Back"
wait_for_log "$log" "menu Game menu: Quit" 60 || fail "the game menu did not choose Quit"
grep -qF "menu Quit the game?:" "$log" && fail "Quit did not wait for an answer"
keys Up Return  # "Quit": saves, then ends the game
wait_for_log "$log" "menu Quit the game?: Quit" 60 || fail "the question did not quit"
wait_for_exit "$GAME_PID" 60 || fail "the game did not exit after Quit"
GAME_PID=""
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"

grep -qx 'int music_volume 9000' "$CONFIG" || fail "the music volume was not stored: $(cat "$CONFIG")"
flags=$(awk '$1 == "int" && $2 == "flags" { print $3 }' "$CONFIG")
[ -n "$flags" ] && [ $((flags & 16)) = 16 ] || fail "left-handed is not bit 4 of flags: $(cat "$CONFIG")"

# ---- second run, 1920 x 1080 ----
printf 'int screen_wd 1920\nint screen_ht 1080\n' >>"$CONFIG"
log="$WORK/game2.log"
launch_game "$log" -win
WIN=$(wait_for_window "Quillmere 0.22" 60) || fail "no window named 'Quillmere 0.22'"
wait_for_log "$log" "first main menu frame" 120 || fail "no main-menu frame at 1920 x 1080"
sleep 1
xdotool windowfocus --sync "$WIN"
keys Down Down Down Return
want="options screen: Fog off, Post effects on, Anti-aliasing off, Graphics quality high, Land shadows high,"
want="$want Object shadows on, Music volume 90%, Sound volume 100%, Invert mouse off, Left-handed on"
wait_for_log "$log" "$want" 60 || fail "the options after a restart: $(grep "options screen:" "$log")"
xdotool mousemove --window "$WIN" 5 5
sleep 1
shot options_1080.png
keys Escape
wait_for_log "$log" "menu Options: Back" 60 || fail "Escape did not leave the options screen"
sleep 1
keys Down Down Return  # from "Options", where the focus came back, to "Quit"
wait_for_exit "$GAME_PID" 60 || fail "the game did not exit after Quit"
GAME_PID=""
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo "ok: options changed from both menus, stored at once and kept"
