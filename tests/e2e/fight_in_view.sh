#!/usr/bin/env bash
# A fight with each flying kind, seen as a player sees it, in a 1280 x 720
# window: in a world of its own without creatures and without a village,
# the player backs out of its castle's peace, 80 units out (beyond the
# castle's shots at a creature fighting it), and turns to the open land;
# then one bird (then, in a second game, one wyvern) is placed 40 units
# beyond it (the developer command server), where no shot reaches it. At
# the first blow the player turns to the creature that struck, and at the
# next blow a picture is taken. From the blow's log line (the creature's
# place and the radius round its head that holds its whole body, the
# camera's place and turn) the test counts the share of the view those
# bounds cover: at most a fifth, and more than none (the creature is in the
# picture). (The fight fought back, each spell cast with the creature in the
# crosshair hitting it, a bird and a walker killed before the player falls,
# is e2e.fight_win's.)
# The suite runs it under the window manager (QM_E2E_WM=openbox), as a
# player meets it. Keeps fight_in_view_bird.png and fight_in_view_wyvern.png
# (with _openbox under a window manager) in the build folder.
source "$(dirname "$0")/lib/common.sh"
BUILD_DIR=$(dirname "$GAME_DIR")
SUFFIX=${QM_E2E_WM:+_$QM_E2E_WM}
# Room for the window and its frame.
export QM_E2E_SCREEN=1600x1000x24
start_xvfb
private_game_copy
cp "$BIN/gen/world.nut" "$WORK/world.nut.orig"

W=1280 H=720
# How far from its castle the player waits for the creature.
WAIT_OUT=80
# The shared helpers steer the camera in a 640 x 360 window: their pointer
# moves are taken about its middle and moved to this window's.
eval "$(declare -f look | sed '1s/^look/look_in_window/')"
look() { look_in_window $(($1 + W / 2 - 320)) $(($2 + H / 2 - 180)); }

# without_village: the worlds made next have no village: no tower shoots
# the creature down in the fight.
without_village() {
  sed -e "s|^  place_village(w, kind);|  // (no village)|" "$WORK/world.nut.orig" >"$BIN/gen/world.nut"
  grep -qF "place_village(w, kind);" "$BIN/gen/world.nut" && fail "the world script still builds a village"
  return 0
}

# view_share LINE WIDTH HEIGHT: the share of a WIDTH x HEIGHT view that the
# struck creature's bounds (a sphere round its head) cover, seen from the
# camera of LINE: a sight line through every fourth pixel, those that meet
# the sphere counted. The view is the scene's: 74 degrees high.
view_share() {
  python3 - "$(strike_value "$1" "a [A-Za-z]* at")" "$(strike_value "$1" bounds)" "$(strike_value "$1" "camera at")" \
    "$(strike_value "$1" heading)" "$(strike_value "$1" pitch)" "$(strike_value "$1" roll)" "$2" "$3" <<'PY'
import math, sys
c = [float(v) for v in sys.argv[1].split()]
r = float(sys.argv[2])
cam = [float(v) for v in sys.argv[3].split()]
h, p, roll = float(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6])
w, ht = int(sys.argv[7]), int(sys.argv[8])
wrap = lambda d: (d + 128.0) % 256.0 - 128.0
d = [wrap(c[0] - cam[0]), c[1] - cam[1], wrap(c[2] - cam[2])]
ch, sh, cp, sp, cr, sr = math.cos(h), math.sin(h), math.cos(p), math.sin(p), math.cos(roll), math.sin(roll)
# The camera's axes as the game builds them (rows right, up, forward).
a0, a1 = (ch, 0.0, sh), (sp * sh, cp, -sp * ch)
right = [cr * a0[i] - sr * a1[i] for i in range(3)]
up = [sr * a0[i] + cr * a1[i] for i in range(3)]
fwd = (-cp * sh, sp, cp * ch)
ty = math.tan(1.2915436464758039 / 2)
tx = ty * w / ht
hits = total = 0
for j in range(0, ht, 4):
    for i in range(0, w, 4):
        u, v = ((i + 2) / w * 2 - 1) * tx, ((j + 2) / ht * 2 - 1) * ty
        ray = [u * right[k] + v * up[k] + fwd[k] for k in range(3)]
        n = math.sqrt(sum(x * x for x in ray))
        along = sum(ray[k] * d[k] for k in range(3)) / n
        miss2 = sum(x * x for x in d) - along * along
        total += 1
        if along > 0 and miss2 <= r * r:
            hits += 1
print("%.4f" % (hits / total))
PY
}

# face_castle_side "X Y Z" HEADING PITCH: the player at (X, Y, Z), its
# camera at that heading and pitch, turns level toward -x and -z: backing
# away then takes it out along +x and +z, from the castle's gate toward
# where the creature was placed (a player that backs elsewhere may leave it
# out of its hunting range, wandering into the castle's shots).
face_castle_side() {
  local x y z
  read -r x y z <<<"$1"
  aim_from "$1" "$2" "$3" "$(python3 -c "print($x - 50)")" "$y" "$(python3 -c "print($z - 50)")"
}

# fight NAME CLASS: a new game in world 0 without creatures; the player
# backs away from its castle, a CLASS is placed beyond it, the player turns
# to it at its first blow and is pictured at the next
# (fight_in_view_NAME.png).
fight() {
  local name=$1 class=$2 line share blows falls turns
  log="$WORK/$name.log"
  start_game "$log" -720 -win
  read -r _ _ gw gh < <(geometry "$WIN")
  [ "$gw $gh" = "$W $H" ] || fail "the window is ${gw}x${gh}, not ${W}x${H}"
  monsters_off
  new_game_in_world_0
  sleep 1
  # Out toward the open land, far enough that the castle's shots (40 units)
  # reach no creature striking the player from its strike distance (a
  # wyvern's, the farthest: at most 35 units).
  face_castle_side "$(arrival_value at)" "$(arrival_value heading)" "$(arrival_value pitch)"
  back_away_from_castle
  fly_out_from_castle "$WAIT_OUT"
  turn_about
  grep -qF "the player entered a portal" "$log" && fail "the flight went into the portal"
  falls=$(count "$log" "gameobj: the player fell")
  [ "$falls" = 0 ] || fail "the player fell before its creature came"
  place_beyond "$class" 40
  wait_count "$log" "strikes the player at" 1 120 || fail "the $class never struck the player in 2 minutes"
  # Turned to where the last blow came from, the picture at the next; a
  # creature still closing in at that blow may have moved on: turned again.
  for ((turns = 1; turns <= 3; turns++)); do
    line=$(grep -F "strikes the player at" "$log" | tail -n1)
    echo "$line"
    aim_from "$(strike_value "$line" "the player at")" "$(strike_value "$line" heading)" "$(strike_value "$line" pitch)" \
      $(strike_value "$line" "a [A-Za-z]* at")
    blows=$(count "$log" "strikes the player at")
    wait_count "$log" "strikes the player at" $((blows + 1)) 60 || fail "no blow after the turn to the $class"
    shot "fight_in_view_$name$SUFFIX.png"
    [ "$(count "$log" "gameobj: the player fell")" = "$falls" ] || fail "the $class brought the player down before the picture"
    line=$(grep -F "strikes the player at" "$log" | tail -n1)
    share=$(view_share "$line" "$W" "$H")
    echo "$class: $line"
    echo "$class: its bounds cover $share of the view"
    awk -v s="$share" 'BEGIN { exit !(s > 0) }' && break
  done
  awk -v s="$share" 'BEGIN { exit !(s > 0) }' || fail "the $class was never in the view at its blow"
  awk -v s="$share" 'BEGIN { exit !(s <= 0.2) }' || fail "the $class's bounds cover $share of the view at its blow"
  kill "$GAME_PID"
  wait_for_exit "$GAME_PID" 60 || fail "the game did not end"
  GAME_PID=""
}

stage_server
without_village
# Each fight: its name and the creature's class.
FIGHTS=(
  "bird BirdMonster"
  "wyvern WyvernMonster"
)
for row in "${FIGHTS[@]}"; do
  fight $row
done
echo "ok: a bird and a wyvern each struck from where their whole body is in view"
