#!/usr/bin/env bash
# Arriving in worlds, with real keys and pointer, creatures off: three
# worlds entered, each arrival clear of portals (none within 24 units, none
# within 80 ahead) and of buildings (none within 8), as the game logs it
# ("arrival: ..."), with a screenshot each, and facing away from its castle
# (the castle lies behind the player, so W flies out into the world). In
# the first world, a new game's, the first left click (Hill), turned to the
# castle, lands on it and leaves it standing ("a castle rode the land", "a
# castle fell" never logged); five seconds of flight at the faster speed (Shift and W)
# at the foot of that wall then reach no portal and meet the wall; the
# game menu's "Main menu" and a second new game lead to the second world,
# left by turning toward its nearest portal and flying in; the third world
# is entered from the map, and a flight at its castle stops at the wall
# ("the player is stopped by a building"); risen over it, the player flies
# on into the nearest portal. Keeps arrival_1.png, arrival_hill.png,
# arrival_2.png, arrival_3.png and arrival_castle_wall.png in the build
# folder. Under a window manager (QM_E2E_WM), where what differs is the
# framed window the game warps the pointer back into, the first world alone:
# its aims at the castle's wall and its flights, then Alt+F4.
source "$(dirname "$0")/lib/common.sh"
start_xvfb

log="$WORK/game.log"
start_game "$log"
monsters_off

# check_arrival WHAT: the last arrival keeps 24 units from every portal, 80
# from any ahead, and 8 from every building, and its castle lies behind it
# (more than a quarter turn from its heading).
check_arrival() {
  python3 - "$(arrival_line)" "$1" <<'PY' || fail "$1: the arrival is too near a portal or a building, or faces its castle: $(arrival_line)"
import math, re, sys
line, what = sys.argv[1:3]
portal = float(re.search(r"portal at \([^)]*\) ([0-9.]+) away", line).group(1))
ahead = re.search(r"ahead ([0-9.]+|none);", line).group(1)
building = float(re.search(r"building ([0-9.]+) away", line).group(1))
print("%s: %s" % (what, line))
assert portal >= 24.0 and (ahead == "none" or float(ahead) >= 80.0) and building >= 8.0
castle = re.search(r"castle at \(([-0-9.]+) [-0-9.]+ ([-0-9.]+)\)", line)
if castle:
    x, _, z = map(float, re.search(r"arrival: at \(([-0-9.]+) ([-0-9.]+) ([-0-9.]+)\)", line).groups())
    h = float(re.search(r"heading ([-0-9.]+)", line).group(1))
    wrap = lambda d: (d + 128.0) % 256.0 - 128.0
    dx, dz = wrap(float(castle.group(1)) - x), wrap(float(castle.group(2)) - z)
    # The heading h looks along (-sin h, cos h).
    assert -math.sin(h) * dx + math.cos(h) * dz < 0.0, "the castle lies ahead"
PY
}

# enter WHAT N: on the map, N presses of Down and Return choose a world;
# waits until the game has entered it, then checks the arrival.
entered=0
enter() {
  local what=$1 downs=$2
  entered=$((entered + 1))
  sleep 1
  for _ in $(seq "$downs"); do keys Down; done
  keys Return
  wait_count "$log" "entered world #" $entered 60 || fail "$what was not entered"
  check_arrival "$what"
  sleep 1
}

# ---- the first world: nothing ahead for five seconds ----
keys Return  # "New game"
wait_for_log "$log" "generated universe in" 60 || fail "no universe after 'New game'"
enter "the first world" 0
shot arrival_1.png
# The first spell, Hill on the left button, at the castle ahead: risen a
# little over the land (a low view may graze a slope or a pond in front),
# at its wall on the player's side, 6 units from its centre and near its
# top (the castle's place is on the mound of its keep, some 6 over its
# ground). The Hill must land on the castle (where the crosshair rests) and
# the castle ride it.
read -r cx cy cz < <(arrival_value "castle at") || fail "the first world names no castle"
# toward_player DIST DOWN: the point DIST from the castle's centre toward the
# player (across the world's edge if that is nearer) and DOWN under the
# castle's place.
toward_player() {
  python3 - "$PLACE" "$cx" "$cy" "$cz" "$1" "$2" <<'PY'
import math, sys
x, _, z = map(float, sys.argv[1].split())
cx, cy, cz = map(float, sys.argv[2:5])
wrap = lambda d: (d + 128.0) % 256.0 - 128.0
dx, dz = wrap(x - cx), wrap(z - cz)
d = math.hypot(dx, dz) or 1.0
r, down = map(float, sys.argv[5:7])
print(cx + r * dx / d, cy - down, cz + r * dz / d)
PY
}
xdotool keydown --window "$WIN" space
sleep 1
xdotool keyup --window "$WIN" space
player_at
read -r wx wy wz < <(toward_player 6 3) || fail "no point of the castle's wall to aim at from ($PLACE)"
aim_from "$PLACE" "$(arrival_value heading)" "$(arrival_value pitch)" "$wx" "$wy" "$wz"
click 320 180
wait_for_log "$log" "gameobj: cast Hill" 60 || fail "the left click cast no Hill"
wait_for_log "$log" "gameobj: HillMissile lands at" 20 || fail "the first Hill never landed"
# It lands on the castle (its walls, or the land of its block, 9 units
# round its centre), and the castle logs that it rode it.
landed=$(grep -F "gameobj: HillMissile lands at" "$log" | head -n1)
echo "aimed at ($wx $wy $wz) from ($PLACE): $landed" >&2
python3 - "$landed" "$cx" "$cz" <<'PY' || fail "the first Hill, aimed at the castle's wall at ($wx $wy $wz), missed the castle: $landed (castle at $cx $cy $cz)"
import re, sys
x, _, z = map(float, re.search(r"lands at \(([-0-9.]+) ([-0-9.]+) ([-0-9.]+)\)", sys.argv[1]).groups())
cx, cz = map(float, sys.argv[2:4])
wrap = lambda d: (d + 128.0) % 256.0 - 128.0
assert abs(wrap(x - cx)) <= 9.5 and abs(wrap(z - cz)) <= 9.5
PY
wait_for_log "$log" "gameobj: a castle rode the land" 10 || fail "the first Hill landed on the castle but it did not ride the land: $landed"
grep -F "gameobj: a castle rode the land" "$log" | head -n1 >&2 || true
sleep 3
shot arrival_hill.png
grep -qF "gameobj: a castle fell" "$log" && fail "the first Hill brought the castle down"
# Then at the foot of the same wall, 9 units from the castle's centre and a
# unit over its ground (the keep's mound stands some 6.75 over it): the
# flight at it cannot pass over the wall.
read -r wx wy wz < <(toward_player 9 5.75) || fail "no point at the foot of the castle's wall to aim at from ($PLACE)"
aim_from "$PLACE" "$AIM_HEADING" "$AIM_PITCH" "$wx" "$wy" "$wz"
stops=$(count "$log" "the player is stopped by a building")
xdotool keydown --window "$WIN" shift w
sleep 5
xdotool keyup --window "$WIN" w shift
grep -qF "the player entered a portal" "$log" && fail "five seconds ahead from the arrival led into a portal"
[ "$(count "$log" "the player is stopped by a building")" -gt "$stops" ] ||
  fail "the flight at the castle met no wall: the castle is gone"
grep -qF "gameobj: a castle fell" "$log" && fail "the castle fell after the first Hill"
if with_wm; then
  quit_by_alt_f4 "under $QM_E2E_WM"
  echo "ok ($QM_E2E_WM): an arrival clear of portals and buildings, a castle that rides the first Hill aimed at it, a castle wall that stops the player"
  exit 0
fi

keys Escape Down Down Return  # game menu: "Main menu"
wait_for_log "$log" "menu Game menu: Main menu" 60 || fail "the game menu did not lead to the main menu"
sleep 2

# ---- the second world: out through its nearest portal ----
keys Return  # "New game" again: a second slot
wait_count "$log" "generated universe in" 2 60 || fail "no second universe"
enter "the second world" 0
shot arrival_2.png
fly_into_portal w
wait_for_log "$log" "back in the universe after" 120 || fail "the warp did not lead back to the universe"

# ---- the third world: into the castle's wall ----
enter "the third world" 1
shot arrival_3.png
read -r cx cy cz < <(arrival_value "castle at") || fail "the third world names no castle"
aim_from_arrival "$cx" "$cy" "$cz"
stops=$(count "$log" "the player is stopped by a building")
xdotool keydown --window "$WIN" w
wait_count "$log" "the player is stopped by a building" $((stops + 1)) 60 || { xdotool keyup --window "$WIN" w; fail "the flight at the castle was not stopped"; }
sleep 1
xdotool keyup --window "$WIN" w
grep -qF "the player entered a portal" <(sed -n '/back in the universe after/,$p' "$log") && fail "the flight at the castle went through a portal"
shot arrival_castle_wall.png
# Up over the wall, then on into the nearest portal.
rise_over_building space
hold_into_portal w space
wait_count "$log" "back in the universe after" 2 120 || fail "the warp did not lead back to the universe"

sleep 1
keys Up Return  # the map's last item: "Main menu"
wait_for_log "$log" "menu Universe: Main menu" 60 || fail "no way from the map to the main menu"
sleep 2
keys Up Return  # the main menu's last item: "Quit"
wait_for_exit "$GAME_PID" 60 || fail "the game did not exit after Quit"
GAME_PID=""
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo "ok: three arrivals clear of portals and buildings, a castle that rides the first Hill, a castle wall that stops the player, and over it into a portal"
