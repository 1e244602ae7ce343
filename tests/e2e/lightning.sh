#!/usr/bin/env bash
# Lightning on a key: a new game, its first world entered, then L calls a
# bolt down ahead of the player (a log line each). The bolt must show: in the
# upper quarter of the picture (the sky above the view, where it comes down),
# against a picture of the same view taken just before, a stretch of pixels
# turns far brighter, while two pictures without the key differ by far less.
# Keeps lightning.png (the picture with the bolt) in the build folder.
source "$(dirname "$0")/lib/common.sh"
BUILD_DIR=$(dirname "$GAME_DIR")
start_xvfb
command -v import >/dev/null || { echo "skipped: no screenshot tool"; exit 0; }

grab() { import -window "$WIN" "$1" || fail "screenshot $1 failed"; }

# brightened A.png B.png [STILL.png...]: the bolt's pixels in B against A
# (lib/pictures.py says how they are counted).
brightened() { python3 "$LIB_DIR/pictures.py" brightened "$@"; }

log="$WORK/game.log"
start_game "$log"
# No creatures: a bird crossing the sky would change the pictures.
monsters_off
new_game_in_world_0
sleep 1
# Up above the hills, so that no slope in front hides where the bolts fall:
# 16 units (8 a second), or to 24 over the base of a castle within 40 units,
# beside which the player arrives and whose walls and tower would hide them.
read -r ax ay az < <(arrival_value at) || fail "no arrival line"
castle=$(arrival_value "castle at" || true)
rise=$(python3 - "$ax $ay $az" "$castle" <<'PY'
import math, sys
x, y, z = map(float, sys.argv[1].split())
eye = y + 16.0
if sys.argv[2]:
    cx, cy, cz = map(float, sys.argv[2].split())
    wrap = lambda d: (d + 128.0) % 256.0 - 128.0
    if math.hypot(wrap(cx - x), wrap(cz - z)) < 40.0:
        eye = max(eye, cy + 24.0)
print(round((eye - y) / 8.0, 2))
PY
)
echo "rising for $rise s"
xdotool mousemove --window "$WIN" 320 180
key_down space
sleep "$rise"
xdotool keyup --window "$WIN" space
sleep 1

# The view settles (the camera comes to rest, the entry's fade ends, a bolt
# is gone) before the pictures are compared: two in a row that differ by
# little. Sets calm; before.png is the settled view.
settle() {
  grab "$WORK/before.png"
  calm=100000
  for _ in $(seq 60); do
    sleep 0.5
    grab "$WORK/still.png"
    calm=$(brightened "$WORK/before.png" "$WORK/still.png")
    echo "pixels far brighter without the key: $calm"
    cp "$WORK/still.png" "$WORK/before.png"
    [ "$calm" -le 30 ] && break
  done
  [ "$calm" -le 30 ] || fail "the view did not settle ($calm pixels changed between two pictures)"
  # Four more pictures of the settled view, 0.4 s apart: what changes in them
  # changes by itself, and is not counted as the bolt.
  for k in 1 2 3 4; do
    sleep 0.4
    grab "$WORK/still_$k.png"
  done
  calm=$(brightened "$WORK/before.png" "$WORK/still_4.png" "$WORK"/still_[123].png)
  echo "pixels far brighter by themselves, the changing ones left out: $calm"
}
settle

# A bolt lives 0.7 s (14 ticks) of the world's time: it comes down from the
# sky over its first half and fades from the top over the second, so the
# upper quarter shows it from its first tick to about its seventh. F2 pauses
# the world with the bolt in the air (a paused world is drawn as it stands),
# so the picture waits for however long a busy machine takes to draw it; F2
# again lets the world go on. L and F2 go out as one burst, GAP ms apart, so
# the pause never waits on this script (which a busy machine slows down): the
# game takes them a tick or a short burst of ticks apart. When both fall into
# one tick the pause comes first and nothing strikes: the world goes on and
# the next try leaves twice the gap (a starved game draws a frame only every
# few hundred ms, and takes all of a frame's keys in one tick). Up to eight
# tries.
rm -f "$BUILD_DIR/lightning.png"
lit=0
gap=100
for _ in 1 2 3 4 5 6 7 8; do
  strikes=$(count "$log" "lightning struck")
  n=$(presses)
  xdotool key --window "$WIN" --delay "$gap" l F2
  taken $((n + 1)) "L and F2"
  if [ "$(count "$log" "lightning struck")" -le "$strikes" ]; then
    echo "gap $gap ms: L and F2 fell into one tick"
    keys F2
    [ "$gap" -lt 1600 ] && gap=$((gap * 2))
    continue
  fi
  lit=0
  for pic in 1 2 3 4 5 6; do
    sleep 0.5
    grab "$WORK/bolt.png"
    n=$(brightened "$WORK/before.png" "$WORK/bolt.png" "$WORK"/still_[1234].png)
    if [ "$n" -gt "$lit" ]; then lit=$n; cp "$WORK/bolt.png" "$BUILD_DIR/lightning.png"; fi
    [ "$lit" -ge 40 ] && [ "$lit" -gt $((calm * 4 + 30)) ] && break
  done
  [ -f "$BUILD_DIR/lightning.png" ] || cp "$WORK/bolt.png" "$BUILD_DIR/lightning.png"
  keys F2
  echo "gap $gap ms: pixels far brighter with the bolt: $lit"
  [ "$lit" -ge 40 ] && [ "$lit" -gt $((calm * 4 + 30)) ] && break
  # Something in front may still stand in the way (a tower, a peak): the
  # next bolt falls a quarter turn to the right (six pointer moves of 131
  # pixels, 0.002 radians each).
  if [ "$lit" -lt 40 ]; then
    echo "no bolt seen: a quarter turn right"
    for _ in 1 2 3 4 5 6; do look 451 180; done
  fi
  settle
done
[ "$lit" -ge 40 ] && [ "$lit" -gt $((calm * 4 + 30)) ] || fail "no bolt on the screen ($lit pixels brightened, $calm without it)"
grep -F "lightning struck" "$log" | tail -n1
echo "ok: lightning"
