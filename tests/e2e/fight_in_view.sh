#!/usr/bin/env bash
# A fight with each flying kind, seen as a player sees it, in a 1280 x 720
# window: a world of its own with one bird (then one wyvern) and no other
# creature, and no village. The player backs out of its castle's peace,
# 80 units out (beyond the castle's shots at a creature fighting it), turns
# to the open land and waits; at the first blow it turns to the creature
# that struck, and at the next blow a picture is taken. From the blow's log
# line (the creature's place and the radius round its head that holds its
# whole body, the camera's place and turn) the test counts the share of
# the view those bounds cover: at most a fifth, and more than none (the
# creature is in the picture). A player
# brought down before the picture (a busy machine turns it slowly) backs
# out again for the creature's next fight; a creature the castle shot down
# while it wandered, before it fought, is met in a new game. The fight
# still brings the player down. Keeps fight_in_view_bird.png and
# fight_in_view_wyvern.png (with _openbox under a window manager) in the
# build folder.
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

# with_creature CLASS OUT: the worlds made next hold one CLASS, OUT units
# out from the castle along both +x and +z (the way the player backs out)
# and 15 over the land there, besides their own objects (none of which is
# a creature: monster spawning is off), and no village: no tower shoots the
# creature down in the fight. Placed beyond its hunting range from the
# castle, the creature does not make for the player while it is still in
# the castle's peace (where it would wait within the castle's shots).
with_creature() {
  sed -e "s|^    place_world_objects(w);|&\n    local cx = ((w.castle.x + $2) \& 255) + 0.5, cz = ((w.castle.z + $2) \& 255) + 0.5;\n    $1(cx, HmapMask.fromHeight().get(cx, cz) + 15.0, cz);|" \
    -e "s|^  place_village(w, kind);|  // (no village)|" \
    "$WORK/world.nut.orig" >"$BIN/gen/world.nut"
  grep -qF "$1(cx" "$BIN/gen/world.nut" || fail "the world script has no place for the $1"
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

# fight NAME CLASS OUT: a new game in world 0 with one CLASS OUT units out
# (with_creature); the player backs away from its castle, turns to the
# creature at its first blow and is pictured at a later one
# (fight_in_view_NAME.png); then it is brought down.
fight() {
  local name=$1 class=$2 line player tries share blows falls
  local game waited
  with_creature "$class" "$3"
  log="$WORK/$name.log"
  # A creature that wanders within 40 units of the castle before the player
  # is out, or out of its hunting range of the player and then to the
  # castle, is shot down there and never fights: then a new game (a new
  # world), at most five. A busy machine takes longer to bring the player
  # out, while the creature wanders: of three games in a row, each lost its
  # bird so on one such run.
  for game in 1 2 3 4 5; do
    start_game "$log" -720 -win
    read -r _ _ gw gh < <(geometry "$WIN")
    [ "$gw $gh" = "$W $H" ] || fail "the window is ${gw}x${gh}, not ${W}x${H}"
    monsters_off
    new_game_in_world_0
    sleep 1
    # Out toward where the creature comes from, far enough that the castle's
    # shots (40 units) reach no creature striking the player from its strike
    # distance (a wyvern's, the farthest: at most 35 units).
    face_castle_side "$(arrival_value at)" "$(arrival_value heading)" "$(arrival_value pitch)"
    back_away_from_castle
    fly_out_from_castle "$WAIT_OUT"
    turn_about
    grep -qF "the player entered a portal" "$log" && fail "the flight went into the portal"
    # Falls are counted from before the first blow: the blow the player
    # turns to may itself be the one that brought it down.
    falls=$(count "$log" "gameobj: the player fell")
    for ((waited = 0; waited < 240; waited += 10)); do
      wait_in_open "strikes the player at" 0 10 && break
      grep -qF "gameobj: a $class was killed at" "$log" && break
    done
    [ "$(count "$log" "strikes the player at")" -gt 0 ] && break
    grep -qF "gameobj: a $class was killed at" "$log" && [ "$game" -lt 5 ] ||
      fail "the $class never struck the player in 4 minutes ($(grep -F "was killed at" "$log" | tail -n1 || echo "it was not killed"))"
    echo "the $class was shot down before it fought ($(grep -F "was killed at" "$log" | tail -n1)); a new game" >&2
    kill "$GAME_PID"
    wait_for_exit "$GAME_PID" 60 || fail "the game did not end"
    GAME_PID=""
  done
  for ((tries = 0; tries < 4; tries++)); do
    # Turned to where the last blow came from, the picture at the next.
    line=$(grep -F "strikes the player at" "$log" | tail -n1)
    echo "$line"
    share=0
    if [ "$(count "$log" "gameobj: the player fell")" -le "$falls" ]; then
      player=$(strike_value "$line" "the player at")
      aim_from "$player" "$(strike_value "$line" heading)" "$(strike_value "$line" pitch)" \
        $(strike_value "$line" "a [A-Za-z]* at")
      blows=$(count "$log" "strikes the player at")
      wait_count "$log" "strikes the player at" $((blows + 1)) 60 ||
        [ "$(count "$log" "gameobj: the player fell")" -gt "$falls" ] || fail "no blow after the turn to the $class"
      shot "fight_in_view_$name$SUFFIX.png"
      line=$(grep -F "strikes the player at" "$log" | tail -n1)
      share=$(view_share "$line" "$W" "$H")
      echo "$class: $line"
      echo "$class: its bounds cover $share of the view"
    fi
    if [ "$(count "$log" "gameobj: the player fell")" -gt "$falls" ]; then
      # Brought down before or while it turned (a busy machine turns
      # slowly): the picture shows the waking. The creature lets it go for
      # a minute; the player backs out again and waits for its next fight.
      echo "the player fell before the picture; again at the next fight" >&2
      sleep 2
      blows=$(count "$log" "strikes the player at")
      line=$(grep -F "gameobj: the player fell; it wakes at" "$log" | tail -n1)
      face_castle_side "$(strike_value "$line" "wakes at")" "$(strike_value "$line" heading)" "$(strike_value "$line" pitch)"
      back_away_from_castle
      fly_out_from_castle "$WAIT_OUT"
      turn_about
      falls=$(count "$log" "gameobj: the player fell")
      wait_in_open "strikes the player at" "$blows" 240 || fail "the $class never came back for the player"
      share=0
      continue
    fi
    # A blow the camera was not turned for (the creature moved on): turned
    # again.
    awk -v s="$share" 'BEGIN { exit !(s > 0) }' && break
  done
  awk -v s="$share" 'BEGIN { exit !(s > 0) }' || fail "the $class was never in the view at its blow"
  awk -v s="$share" 'BEGIN { exit !(s <= 0.2) }' || fail "the $class's bounds cover $share of the view at its blow"
  wait_in_open "gameobj: the player fell" 0 240 || fail "the $class never brought the player down"
  grep -cF "gameobj: the player was hit" "$log" | sed "s/^/$class: blows on the player before the fall and after: /"
  kill "$GAME_PID"
  wait_for_exit "$GAME_PID" 60 || fail "the game did not end"
  GAME_PID=""
}

# A bird (hunting within 90) 110 units out, a wyvern (within 120) at the
# world's far corner from the castle, 181 out; the player waits 80 out,
# within both hunting ranges.
fight bird BirdMonster 78
fight wyvern WyvernMonster 128
echo "ok: a bird and a wyvern each struck from where their whole body is in view, and brought the player down"
