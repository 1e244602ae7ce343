#!/usr/bin/env bash
# What a player first sees, with real keys, creatures on: three new games,
# each arriving in its first world and then brought down by the creatures
# (two wyverns the test places beyond the player, out of the castle's shots:
# the fall comes within a minute rather than whenever a wave finds it).
# Each arrival and each waking stands over the land and looks a little
# under the horizon (the game logs the pitch; it lies between 15 degrees
# down and level), so the picture holds the land ahead and the sky: its top
# rows are mostly sky (at least half their pixels bright and bluish: a
# spell's pillar of light may stand in front of the player), its lower half
# land. Keeps
# arrival_view_N.png and wake_view_N.png (N = 1, 2, 3) in the build folder.
source "$(dirname "$0")/lib/common.sh"
BUILD_DIR=$(dirname "$GAME_DIR")
start_xvfb
stage_server

log="$WORK/game.log"
start_game "$log"

# check_view NAME WHAT: the picture NAME holds sky at its top and land in
# its lower half.
check_view() {
  command -v import >/dev/null || return 0
  python3 - <(convert "$BUILD_DIR/$1" -depth 8 ppm:-) "$2" <<'PY' || fail "$2: the first view shows no sky over the land ($1)"
import sys
data = open(sys.argv[1], "rb").read()
fields, pos = [], 0
while len(fields) < 4:
    while data[pos:pos + 1].isspace(): pos += 1
    end = pos
    while not data[end:end + 1].isspace(): end += 1
    fields.append(data[pos:end]); pos = end
w, h = int(fields[1]), int(fields[2])
px = data[pos + 1:pos + 1 + w * h * 3]
def band(y0, y1, keep=lambda p: True):
    r = g = b = n = total = 0
    for y in range(int(h * y0), int(h * y1), 4):
        for x in range(0, w, 4):
            i = (y * w + x) * 3
            total += 1
            if keep(px[i:i + 3]):
                r += px[i]; g += px[i + 1]; b += px[i + 2]; n += 1
    return (r / max(n, 1), g / max(n, 1), b / max(n, 1)), n / total
# Sky: bluish and bright.
sky_like = lambda p: p[2] >= p[0] and sum(p) > 300
(top, share), (low, _) = band(0.02, 0.15, sky_like), band(0.6, 0.95)
print("%s: %.0f%% of the top of the picture sky, %.0f %.0f %.0f; lower half %.0f %.0f %.0f" %
      ((sys.argv[2], share * 100) + top + low))
# Mostly sky at the top, brighter than the land below it.
assert share >= 0.5 and sum(top) > sum(low)
PY
}

# check_pitch WHAT LINE: the pitch logged on LINE lies within 15 degrees
# under the horizon and level.
check_pitch() {
  python3 - "$2" <<'PY' || fail "$1: the view is not level enough: $2"
import re, sys
p = float(re.search(r"pitch (-?[0-9.]+)", sys.argv[1]).group(1))
assert -0.262 <= p <= 0.0
PY
}

for n in 1 2 3; do
  keys Return  # "New game"
  wait_count "$log" "generated universe in" $n 60 || fail "no universe after new game $n"
  sleep 1
  keys Return  # world 0
  wait_count "$log" "entered world #0 in" $n 120 || fail "world 0 of new game $n was not entered"
  sleep 2
  line=$(arrival_line)
  echo "new game $n: $line"
  check_pitch "arrival $n" "$line"
  shot "arrival_view_$n.png"
  check_view "arrival_view_$n.png" "arrival $n"

  # Up, and on away from the castle behind it (the player arrives with its
  # back to it), out of its peace: two wyverns come for the player until it
  # falls.
  falls=$(count "$log" "gameobj: the player fell")
  fly_on_from_castle
  place_beyond WyvernMonster 30
  place_beyond WyvernMonster 36
  wait_in_open "gameobj: the player fell" "$falls" 400 || fail "new game $n: the player never fell in 400 s"
  sleep 1
  line=$(grep -F "gameobj: the player fell; it wakes at" "$log" | tail -n1 || true)
  [ -n "$line" ] || fail "new game $n: the player fell but no waking was logged"
  echo "new game $n: $line"
  check_pitch "waking $n" "$line"
  shot "wake_view_$n.png"
  check_view "wake_view_$n.png" "waking $n"

  keys Escape Down Down Return  # game menu: "Main menu"
  wait_count "$log" "menu Game menu: Main menu" $n 60 || fail "the game menu did not lead to the main menu"
  sleep 2
done

keys Up Return  # the main menu's last item: "Quit"
wait_for_exit "$GAME_PID" 60 || fail "the game did not exit after Quit"
GAME_PID=""
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo "ok: three arrivals and three wakings that see the land ahead and the sky"
