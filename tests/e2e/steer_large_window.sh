#!/usr/bin/env bash
# Mouse look in a window larger than the screen: a 2560 x 1080 window on a
# 1280 x 1005 screen (its middle lies off the screen, where the pointer
# cannot go). In play and in the free camera (F9), with no input for five
# seconds the view's heading and pitch stay as they were; pointer moves down
# and back up (xdotool's relative moves) turn the view down and bring it
# back level. Then, in a 1280 x 1005 window, the F1 performance display.
# Screenshots kept in the build folder: steer_still_a/_b.png (5 s apart),
# steer_down.png, steer_back.png, steer_perf_1280x1005.png.
source "$(dirname "$0")/lib/common.sh"
export QM_E2E_SCREEN=1280x1005x24
start_xvfb
SUFFIX=${QM_E2E_WM:+_$QM_E2E_WM}

log="$WORK/game.log"
start_game "$log" -720 -win
monsters_off

# The window made 2560 x 1080 (as a player may drag it), the device following.
SW=2560 SH=1080
xdotool windowsize "$WIN" "$SW" "$SH"
wait_for_log "$log" "resized d3d to ${SW}x${SH}" 60 || fail "the window did not become ${SW}x${SH}: $(geometry "$WIN")"
xdotool windowfocus --sync "$WIN" 2>/dev/null || true
new_game_in_world_0
sleep 2

# view: the last "view: heading h pitch p" line's two figures.
view() { grep -F "view: heading" "$log" | tail -n1 | awk '{ print $3, $5 }'; }
views() { count "$log" "view: heading"; }
# moved_by DX DY: a real relative pointer move, then time for the game to
# take it (a view line once the view has turned).
moved_by() {
  local n
  n=$(views)
  xdotool mousemove_relative -- "$1" "$2"
  wait_count "$log" "view: heading" $((n + 1)) 60 || fail "the view did not turn with a move of ($1, $2)"
  sleep 0.5
}

# settled: until the view has not turned for 4 s (at most 60 s): a busy
# machine takes the last moves late (one took a move more than 2 s after
# the one before).
settled() {
  local n until=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$until" ]; do
    n=$(views)
    sleep 4
    [ "$(views)" = "$n" ] && return 0
  done
  fail "the view kept turning for 60 s after the last move"
}
# still WHAT: no input for five seconds leaves the view as it was.
still() {
  local before after n
  settled
  before=$(view)
  n=$(views)
  shot "steer_still_a_$1$SUFFIX.png"
  sleep 5
  shot "steer_still_b_$1$SUFFIX.png"
  after=$(view)
  [ "$after" = "$before" ] && [ "$(views)" = "$n" ] ||
    fail "$1: with no input the view turned from ($before) to ($after), $(( $(views) - n )) changes"
  echo "$1: still at heading and pitch ($after) for 5 s"
}

# The pointer over the window, then three small moves: play takes the mouse
# (the view's line on arrival in the world does not count).
n=$(views)
xdotool mousemove 640 500
sleep 1
for d in "3 2" "-4 1" "2 -3"; do xdotool mousemove_relative -- $d; sleep 0.3; done
wait_count "$log" "view: heading" $((n + 1)) 60 || fail "the view did not turn in play with three small moves"
still play
read -r _ level < <(view)

# Down, then back up by as much: the view tips down, then comes back level.
moved_by 0 100
moved_by 0 100
read -r _ down < <(view)
shot "steer_down$SUFFIX.png"
awk -v d="$down" -v l="$level" 'BEGIN { exit !(d < l - 0.3) }' || fail "moves down tipped the view from $level to $down only"
moved_by 0 -100
moved_by 0 -100
read -r _ back < <(view)
shot "steer_back$SUFFIX.png"
awk -v b="$back" -v l="$level" 'BEGIN { exit !(b - l < 0.01 && l - b < 0.01) }' ||
  fail "moves back up left the pitch at $back, was $level"
echo "play: pitch $level, down to $down, back to $back"

# The free camera (F9) steers the same way.
keys F9
xdotool mousemove_relative -- 1 1
sleep 1
still free_camera
keys F9

# The performance display in a 1280 x 1005 window (kept to be looked at).
SW=1280 SH=1005
xdotool windowsize "$WIN" "$SW" "$SH"
wait_for_log "$log" "resized d3d to ${SW}x${SH}" 60 || fail "the window did not become ${SW}x${SH}: $(geometry "$WIN")"
keys F1
sleep 2
shot "steer_perf_${SW}x${SH}$SUFFIX.png"
keys F1

quit_by_alt_f4
echo "ok${SUFFIX:+ ($QM_E2E_WM)}: a ${SW}x${SH} screen's 2560x1080 window: no turn without input; down and up moves turn and come back level"
