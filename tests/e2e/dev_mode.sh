#!/usr/bin/env bash
# The developer mode with real keys: F9 enters it from the main menu, the fly
# keys move the camera (Q lifts straight up, W flies ahead: held until the
# camera has gone a few units, however slowly a busy machine ticks; the speed
# of a tick's step is the unit tests' matter), Space logs the position, F1
# shows the performance graph (kept as dev_mode.png in the build folder), Tab
# the world map (dev_map.png), both checked pixel by pixel against the plain
# view, Print Screen saves a screenshot, F9 again goes on to play, and the
# game closes cleanly.
source "$(dirname "$0")/lib/common.sh"
BUILD_DIR=$(dirname "$GAME_DIR")
start_xvfb

start_game "$WORK/game.log"
# log_position: Space logs the camera's place (last_place).
log_position() {
  local n
  n=$(places)
  keys space
  wait_until 60 place_logged_after "$n" || fail "Space logged no position"
}
# fly KEY TEST: holds KEY, logging the position now and then, until awk's
# TEST on the start (a, b, c) and the position (x, y, z) holds (at most 120 s).
fly() {
  local key=$1 test=$2 a b c x y z deadline=$((SECONDS + 120))
  read -r a b c < <(last_place)
  key_down "$key"
  while [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.5
    log_position
    read -r x y z < <(last_place)
    awk -v a="$a" -v b="$b" -v c="$c" -v x="$x" -v y="$y" -v z="$z" "BEGIN { exit !($test) }" && break
  done
  xdotool keyup --window "$WIN" "$key"
  sleep 0.4
  log_position
}

keys F9
log_position
read -r x0 y0 z0 < <(last_place)
fly q "y - b > 4.0"
read -r x1 y1 z1 < <(last_place)
awk -v a="$y0" -v b="$y1" 'BEGIN { exit !(b - a > 4.0) }' ||
  fail "Q held did not lift the camera: y $y0 to $y1"
awk -v a="$x0" -v b="$x1" -v c="$z0" -v d="$z1" 'BEGIN { exit !((b-a)^2 + (d-c)^2 < 0.01) }' ||
  fail "Q moved the camera sideways"

fly w "(x - a)^2 + (z - c)^2 > 2.5^2"
read -r x2 y2 z2 < <(last_place)
awk -v a="$x1" -v b="$x2" -v c="$z1" -v d="$z2" 'BEGIN { exit !((b-a)^2 + (d-c)^2 > 2.5^2) }' ||
  fail "W held did not fly ahead: from ($x1 $z1) to ($x2 $z2)"

# F1 and Tab held, each pictured against the plain view with the world
# paused (F2), so that only the overlay changes the picture: the graph
# changes many pixels, the map fills its square (256 pixels at 640 x 360,
# above the spell buttons, left of its legend) inside a dark frame. A plain
# picture taken again
# measures how much the view changes by itself.
pictures() { python3 "$LIB_DIR/pictures.py" "$@"; }
keys F2
sleep 1
if command -v import >/dev/null; then
  import -window "$WIN" "$WORK/plain.png" || fail "screenshot failed"
fi
keys F1
sleep 1.5
if command -v import >/dev/null; then
  import -window "$WIN" "$BUILD_DIR/dev_mode.png" || fail "screenshot failed"
fi
keys F1

# Tab held shows the plug-in's map of the world (dev_map.png).
key_down Tab
sleep 1.5
if command -v import >/dev/null; then
  import -window "$WIN" "$BUILD_DIR/dev_map.png" || fail "screenshot failed"
fi
xdotool keyup --window "$WIN" Tab
sleep 0.4
if command -v import >/dev/null; then
  # A starved game may not have drawn a frame since Tab went up (its release
  # logs nothing): the picture is taken again until the map has left its
  # square (at most 30 s), so that the map is not counted as the view's own
  # change.
  for _ in $(seq 30); do
    import -window "$WIN" "$WORK/plain2.png" || fail "screenshot failed"
    [ "$(pictures changed "$BUILD_DIR/dev_map.png" "$WORK/plain2.png" 142 29 398 285)" -gt 20000 ] && break
    echo "the map is still shown after Tab went up"
    sleep 1
  done
  noise=$(pictures changed "$WORK/plain.png" "$WORK/plain2.png")
  graph=$(pictures changed "$WORK/plain.png" "$BUILD_DIR/dev_mode.png")
  echo "pixels changed: $graph by the graph, $noise by themselves"
  [ "$graph" -gt $((noise * 4 + 2000)) ] || fail "F1 showed no graph ($graph pixels changed, $noise by themselves)"
  # 256 x 256 at 640 x 360: (142, 29) to (398, 285), framed 4 pixels wide.
  map_changed=$(pictures changed "$WORK/plain.png" "$BUILD_DIR/dev_map.png" 142 29 398 285)
  share=$(pictures frame "$BUILD_DIR/dev_map.png" 142 29 398 285 3)
  outside=$(pictures changed "$WORK/plain.png" "$BUILD_DIR/dev_map.png" 0 0 130 360)
  echo "map: $map_changed pixels changed inside, $outside outside, $share of its frame dark"
  awk -v s="$share" 'BEGIN { exit !(s > 0.9) }' || fail "Tab showed no framed map (only $share of its frame dark)"
  [ "$map_changed" -gt 20000 ] || fail "the map did not cover its square ($map_changed pixels changed)"
  [ "$outside" -le $((noise + 200)) ] || fail "the map spread beyond its square ($outside pixels changed)"
fi
keys F2

# Print Screen saves a picture into the "shots" folder beside the program,
# which the game does not make (made and removed again here).
made_shots=""
[ -d "$GAME_DIR/shots" ] || { mkdir "$GAME_DIR/shots"; made_shots=1; }
keys Print
wait_for_log "$log" "screenshot captured to" 60 || fail "Print Screen saved no screenshot"
shot=$(sed -n "s/^screenshot captured to '\(.*\)' in [0-9]* ms$/\1/p" "$log" | tail -n1)
[ -s "$GAME_DIR/$shot" ] || fail "no screenshot file at $GAME_DIR/$shot"
rm -f "$GAME_DIR/$shot"
[ -z "$made_shots" ] || rmdir "$GAME_DIR/shots"

keys F9
sleep 1
kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended"
keys alt+F4
wait_for_exit "$GAME_PID" 60 || fail "the game did not exit after Alt+F4"
GAME_PID=""
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo "ok: flew from ($x0 $y0 $z0) to ($x2 $y2 $z2)"
