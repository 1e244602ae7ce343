#!/usr/bin/env bash
# Fullscreen and window changes on the 1280 x 1024 screen, with a window
# manager (QM_E2E_WM=openbox) and without one:
# - the launcher's Fullscreen + Start gives a game whose window covers the
#   screen and draws at its size (kept as window_fullscreen_start.png);
# - Alt+Enter makes a 640 x 360 window fullscreen at the screen's size
#   (window_alt_enter.png) and Alt+Enter again gives back the window's size
#   and place, as the X server reports them;
# - resizing the window while the free camera is steered by the pointer
#   keeps the view where it was (the pictures before and after, the larger
#   one scaled down, kept as window_resize_before.png / _after.png).
source "$(dirname "$0")/lib/common.sh"
BUILD_DIR=$(dirname "$GAME_DIR")
SUFFIX=${QM_E2E_WM:+_$QM_E2E_WM}
start_xvfb
SCREEN="0 0 1280 1024"

# keep NAME FILE: a picture kept in the build folder, named for the desktop.
keep() { cp "$2" "$BUILD_DIR/${1}${SUFFIX}.png"; }

# lit FILE: whether a picture shows something (its mean is not black).
lit() { awk -v m="$(convert "$1" -colorspace Gray -format '%[fx:mean]' info:)" 'BEGIN { exit !(m > 0.1) }'; }
# screen_lit FILE: the whole screen into FILE, again each second for up to
# 30 s until it is lit (a busy machine draws the first frame of a new size
# late); false if it never is.
screen_lit() {
  local until=$((SECONDS + 30))
  while :; do
    import -window root "$1"
    lit "$1" && return 0
    [ "$SECONDS" -lt "$until" ] || return 1
    sleep 1
  done
}

# settled FILE: a picture of the window once two pictures a moment apart
# agree (the world is paused while it is taken; at most 60 s).
settled() {
  local a="$WORK/settle_a.png" b="$WORK/settle_b.png" d
  import -window "$WIN" "$a"
  for _ in $(seq 120); do
    sleep 0.5
    import -window "$WIN" "$b"
    d=$(compare -metric AE "$a" "$b" null: 2>&1 || true)
    [ "$d" = 0 ] && { cp "$b" "$1"; return 0; }
    cp "$b" "$a"
  done
  fail "the picture did not settle"
}

# --- The launcher's Fullscreen + Start ---------------------------------------
LAUNCHER="$GAME_DIR/launcher"
log="$WORK/launcher.log"
(cd "$WORK" && exec nice -n "$GAME_NICE" "$LAUNCHER" >"$log" 2>&1) &
GAME_PID=$!
WIN=$(wait_for_window "Quillmere Launcher" 60) || fail "no launcher window"
wait_for_log "$log" "first frame after" 60 || fail "the launcher drew no frame"
# Fullscreen and Start in the 640 x 480 layout (see tests/e2e/launcher.sh),
# clicked with the real pointer.
for xy in "397 156" "481 365"; do
  xdotool mousemove --window "$WIN" ${xy% *} ${xy#* }
  sleep 0.1
  n=$(presses)
  xdotool click 1
  taken "$n" "the left button"
done
wait_for_exit "$GAME_PID" 60 || fail "the launcher did not exit after Start"
GAME_PID=$(sed -n "s/^started '.*\/game' (process \([0-9]*\))$/\1/p" "$log")
[ -n "$GAME_PID" ] || fail "the launcher did not start the game"
WIN=$(wait_for_window "Quillmere 0.22" 60) || fail "no game window"
wait_for_log "$log" "first main menu frame" 120 || fail "the game drew no main-menu frame"
grep -qF "settings: fullscreen 1" "$log" || fail "the game did not read the launcher's fullscreen"
wait_geometry "$WIN" "$SCREEN" 60 || fail "the fullscreen window is $(geometry "$WIN"), not the screen"
grep -qF "starting d3d in 1280x1024" "$log" || fail "the game does not draw at the screen's size"
sleep 1
lit_now=1
screen_lit "$WORK/fullscreen.png" || lit_now=""
keep window_fullscreen_start "$WORK/fullscreen.png"
[ -n "$lit_now" ] || fail "the fullscreen game shows a black screen"
xdotool key --window "$WIN" alt+F4
# Not a child of this shell: watched, not waited for.
wait_until 60 gone "$GAME_PID" || fail "the fullscreen game did not close"
GAME_PID=""
rm -f "$XDG_CONFIG_HOME/Quillmere/config"

# --- Alt+Enter there and back ------------------------------------------------
start_game "$WORK/game.log"
before=$(geometry "$WIN")
read -r _ _ w h <<<"$before"
[ "$w $h" = "640 360" ] || fail "the window opened at $before"
xdotool key --window "$WIN" alt+Return
wait_for_log "$log" "resized d3d to 1280x1024 fullscreen" 60 || fail "Alt+Enter did not switch to fullscreen"
wait_geometry "$WIN" "$SCREEN" 60 || fail "after Alt+Enter the window is $(geometry "$WIN"), not the screen"
sleep 1
lit_now=1
screen_lit "$WORK/alt_enter.png" || lit_now=""
keep window_alt_enter "$WORK/alt_enter.png"
[ -n "$lit_now" ] || fail "the fullscreen picture is black"
xdotool key --window "$WIN" alt+Return
wait_for_log "$log" "resized d3d to 640x360 windowed" 60 || fail "Alt+Enter did not go back to the window"
wait_geometry "$WIN" "$before" 60 || fail "back from fullscreen the window is $(geometry "$WIN"), was $before"

# --- A resize keeps the view ---------------------------------------------------
# The free camera turns with the pointer's offset from the middle; the world
# is paused so that only the camera could change the picture.
xdotool windowfocus --sync "$WIN" 2>/dev/null || true
# Each look turns the camera by the pointer's offset, and the game puts the
# pointer back in the middle: two opposite looks show that it steers and
# leave the view as it was. The free camera's first frame only takes the
# pointer (a move then turns nothing), so one look comes first to be sure it
# steers from here on.
keys F9 F2
look 320 190
look 330 180
look 310 180
settled "$WORK/before.png"
keep window_resize_before "$WORK/before.png"
xdotool windowsize "$WIN" 960 540
wait_for_log "$log" "resized d3d to 960x540 windowed" 60 || fail "no device resize to the new window size"
look 490 270   # still steering, now about the new middle
look 470 270
settled "$WORK/after.png"
keep window_resize_after "$WORK/after.png"
convert "$WORK/after.png" -resize '640x360!' "$WORK/after_small.png"
rmse=$(compare -metric RMSE "$WORK/before.png" "$WORK/after_small.png" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p' || true)
[ -n "$rmse" ] || fail "the pictures could not be compared"
awk -v r="$rmse" 'BEGIN { exit !(r < 0.05) }' || fail "the view changed with the resize (RMSE $rmse)"

keys alt+F4
wait_for_exit "$GAME_PID" 60 || fail "the game did not exit"
GAME_PID=""
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo "ok${SUFFIX:+ ($QM_E2E_WM)}: fullscreen start covers the screen; Alt+Enter round trip back at $before; view kept over a resize (RMSE $rmse)"
