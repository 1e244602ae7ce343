#!/usr/bin/env bash
# Without any display the game ends at once with exit code 100 and a message
# naming the display, instead of running unseen. -win with no size opens a
# window that fits the screen with its frame, not maximised. A configured window larger
# than the screen opens fitted to the screen. In a 1280 x 1005 window the
# spell screen's cards all lie within the window.
source "$(dirname "$0")/lib/common.sh"

export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
(cd "$WORK" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER QUILLMERE_NO_DIALOGS=1 \
  "$GAME" -360 -win >"$WORK/nodisplay.log" 2>"$WORK/nodisplay.err.log") &
GAME_PID=$!
wait_for_exit "$GAME_PID" 60 || fail "without a display the game kept running"
GAME_PID=""
[ "$EXIT_CODE" = 100 ] || fail "without a display: exit code $EXIT_CODE, expected 100"
grep -q "DISPLAY" "$WORK/nodisplay.err.log" || fail "the message does not name the display"
echo "no display: $(tr '\n' ' ' < "$WORK/nodisplay.err.log")"

start_xvfb   # a 1280 x 1024 screen

# -win with no size configured: a window that fits the screen with room for
# a window manager's frame, not maximised (which would give it the screen).
(cd "$WORK" && exec "$GAME" -win >"$WORK/nosize.log" 2>"$WORK/nosize.err.log") &
GAME_PID=$!
WIN=$(wait_for_window "Quillmere 0.22" 60) || fail "no window for -win alone"
wait_for_log "$WORK/nosize.log" "first main menu frame" 120 || fail "no main-menu frame for -win alone"
sleep 1
read -r nx ny nw nh < <(geometry "$WIN")
{ [ "$nx" -ge 0 ] && [ "$ny" -ge 0 ] && [ $((nx + nw)) -le 1280 ] && [ $((ny + nh)) -le 1024 ] && [ "$nw" -lt 1280 ]; } ||
  fail "-win alone: the window lies at $nx $ny $nw $nh on a 1280x1024 screen"
xprop -id "$WIN" _NET_WM_STATE | grep -q MAXIMIZED && fail "-win alone opened a maximised window"
grep -qF "no window size configured: " "$WORK/nosize.log" || fail "-win alone: no log line for the size chosen"
xdotool key --window "$WIN" alt+F4
wait_for_exit "$GAME_PID" 60 || fail "the game did not exit after -win alone"
GAME_PID=""
unsized="${nw}x${nh} at $nx $ny"

mkdir -p "$XDG_CONFIG_HOME/Quillmere"
printf 'int screen_wd 3000\nint screen_ht 2000\n' >"$XDG_CONFIG_HOME/Quillmere/config"
(cd "$WORK" && exec "$GAME" -win >"$WORK/game.log" 2>"$WORK/game.err.log") &
GAME_PID=$!
WIN=$(wait_for_window "Quillmere 0.22" 60) || fail "no window"
wait_for_log "$WORK/game.log" "first main menu frame" 120 || fail "no main-menu frame"
eval "$(xdotool getwindowgeometry --shell "$WIN")"
[ "$WIDTH" -le 1280 ] && [ "$HEIGHT" -le 1024 ] || fail "window ${WIDTH}x${HEIGHT} on a 1280x1024 screen"
grep -qF "larger than the screen" "$WORK/game.log" || fail "no log line for the fitted window"
fitted="${WIDTH}x${HEIGHT}"

# The spell screen in a 1280 x 1005 window (what a window manager makes of a
# 1280 x 720 window on this screen): every spell's card lies in the window.
# Kept as spells_1280x1005.png (with the window manager's name).
log="$WORK/game.log"
SW=1280 SH=1005
resized() { grep -qE "(starting d3d in|resized d3d to) ${SW}x${SH}" "$log"; }
resized || xdotool windowsize "$WIN" "$SW" "$SH"
for _ in $(seq 600); do resized && break; sleep 0.1; done
resized || fail "the window did not become ${SW}x${SH}: $(geometry "$WIN")"
xdotool windowfocus --sync "$WIN" 2>/dev/null || true
monsters_off
new_game_in_world_0
every_spell  # a full screen: fifteen cards in five rows
n=$(count "$log" "spells: '")
keys ctrl
wait_count "$log" "spells: '" $((n + 15)) 60 || fail "the spell screen did not log the places of its fifteen cards"
xdotool mousemove --window "$WIN" 2 2  # the pointer off the cards
sleep 1
shot "spells_${SW}x${SH}${QM_E2E_WM:+_$QM_E2E_WM}.png"
cards=$(grep -F "spells: '" "$log" | tail -n 15 | grep -oE "at -?[0-9]+ -?[0-9]+ -?[0-9]+ -?[0-9]+$" | cut -c4-)
[ "$(wc -l <<<"$cards")" = 15 ] || fail "the places of the spell screen's cards are not all logged: $cards"
while read -r x0 y0 x1 y1; do
  [ "$x0" -ge 0 ] && [ "$y0" -ge 0 ] && [ "$x1" -le "$SW" ] && [ "$y1" -le "$SH" ] ||
    fail "a card of the spell screen runs from $x0 $y0 to $x1 $y1, out of the ${SW}x${SH} window"
done <<<"$cards"
read -r left right < <(awk '{ if (NR == 1 || $1 < l) l = $1; if ($3 > r) r = $3 } END { print l, r }' <<<"$cards")

xdotool key --window "$WIN" alt+F4
wait_for_exit "$GAME_PID" 60 || fail "the game did not exit"
GAME_PID=""
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo "ok: no display refused; -win alone $unsized; window fitted to $fitted; the spell screen's cards from x $left to $right in ${SW}x${SH}"
