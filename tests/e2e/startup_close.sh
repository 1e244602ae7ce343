#!/usr/bin/env bash
# The real program in a real window: it starts in the specified order, its
# fixed-step loop accounts for every tick on its own clock, and a real Alt+F4
# closes it cleanly with exit code 0.
source "$(dirname "$0")/lib/common.sh"
start_xvfb

launch_game "$WORK/game.log" -360 -win

WIN=$(wait_for_window "Quillmere 0.22" 60) || fail "no window named 'Quillmere 0.22'"
wait_for_log "$WORK/game.log" "total start-up time:" 60 || fail "start-up did not finish"
geom=$(xdotool getwindowgeometry "$WIN")
echo "$geom" | grep -q "Geometry: 640x360" || fail "window is not 640x360: $geom"
sleep 3

xdotool windowfocus --sync "$WIN"
xdotool key alt+F4
wait_for_exit "$GAME_PID" 60 || fail "the game did not exit after Alt+F4"
GAME_PID=""
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"

log="$WORK/game.log"
expect_in_order() {
  local prev=0 n
  for text in "$@"; do
    n=$(grep -nF -- "$text" "$log" | head -n1 | cut -d: -f1)
    [ -n "$n" ] || fail "missing log line: $text"
    [ "$n" -ge "$prev" ] || fail "log line out of order: $text"
    prev=$n
  done
}
expect_in_order "app path: '$GAME_DIR/'" "starting d3d in 640x360" "init d3d ok (640x360)" \
  "total start-up time:" "free video memory:" "closing..." "closed all systems"

read -r ticks ms < <(sed -n 's/^ticks: \([0-9]*\) in \([0-9]*\) ms$/\1 \2/p' "$log")
[ -n "${ticks:-}" ] || fail "no tick count in the log"
[ "$ticks" -ge 1 ] || fail "no tick ran"
read -r frames < <(sed -n 's/^frames: \([0-9]*\) in [0-9]* ms$/\1/p' "$log")
[ -n "${frames:-}" ] && [ "$frames" -ge 1 ] || fail "no frame count in the log"
read -r skipped drops behind < <(sed -n \
  's/^tick clock: \(-\?[0-9]*\) ms skipped in \([0-9]*\) dropped backlogs, \(-\?[0-9]*\) ms behind at close$/\1 \2 \3/p' "$log")
[ -n "${behind:-}" ] || fail "no tick clock account in the log"
# The world runs on the tick clock: each tick is 50 ms of it, and it skips
# time only where it dropped a backlog (a busy machine may stall for longer
# than the five catch-up ticks cover). So ticks, skipped time and the lag at
# close add up to the time since the first tick (each figure rounded to ms).
sum=$(((ticks - 1) * 50 + skipped + behind))
[ $((sum - ms)) -le 3 ] && [ $((ms - sum)) -le 3 ] ||
  fail "tick clock: $ticks ticks, $skipped ms skipped, $behind ms behind do not add up to $ms ms"
[ "$drops" -gt 0 ] || [ "$skipped" -eq 0 ] || fail "$skipped ms skipped with no backlog dropped"
echo "ok: clean close, $ticks ticks and $frames frames in $ms ms ($skipped ms skipped in $drops dropped backlogs)"
