#!/usr/bin/env bash
# A fight won with spells, in one game: a world of its own (no village, no
# creature of its own: monster spawning is off) whose script lays two
# sensors on the player's way; each one the player reaches brings the next
# creature (the script's handler of the wave it starts places it), so one
# creature fights at a time, each far from the castle's shots. Out ahead of
# the gate a bird comes from the side; farther out, on open dry ground, a
# walker; then the test places a wyvern (a developer request) 40 units
# beyond the player, away from the castle. At each creature's first blow
# the player turns to it from the blow's log line and casts Fireball with
# it in the crosshair (Lightning too at the wyvern) until it dies (the
# wyvern: until it dies or the player falls); the bird and the walker die
# before the player falls, and each missile's hit on the creature is
# logged. The suite runs it under the window manager (QM_E2E_WM=openbox),
# as a player meets it. Pictures in the build folder (with _openbox under a
# window manager): fight_win_behind.png (the bird's first blow, from the side, its
# mark at the view's edge) and fight_win_<bird|walker|wyvern>_blow.png (a
# blow, the world paused by F2 as the blow sets out).
source "$(dirname "$0")/lib/common.sh"
BUILD_DIR=$(dirname "$GAME_DIR")

# stage_fights: the private game's world scripts build worlds without a
# village and without the objects a world's entry places (creatures, the
# events that bring waves, spells, gatherers, portals): the castle, its
# trees and stones, and the fight's stage. Two sensors lie on the player's
# way; each one the player reaches starts a wave (of no creatures, spawning
# being off), and the script's handler of that wave places the next
# creature of its queue: a bird off to the side of the first sensor (62
# units out ahead of the gate), then a walker on open dry ground 70 to 110
# units out (its sensor under it), the nearest such place to the first
# sensor at least 50 units from it, so that a player carried on past the
# first sensor while the bird comes cannot reach the walker's. The script says where ("fight stage:
# ...").
stage_fights() {
  local world="$BIN/gen/world.nut" runtime="$BIN/gen/runtime.nut"
  sed -i -e "s|^    place_world_objects(w);|    place_castle(w.castle.x, w.castle.z);\n    fight_stage(w);|" \
    -e "s|^  place_village(w, kind);|  // (no village)|" "$world"
  grep -qF "fight_stage(w);" "$world" || fail "the world script has no place for the fight's stage"
  grep -qF "place_village(w, kind);" "$world" && fail "the world script still builds a village"
  cat >>"$world" <<'NUT'

fight_queue <- [];
fight_next <- 0;

function fight_stage(w)
{
  local cx = w.castle.x + 0.5, cz = w.castle.z + 0.5, hm = HmapMask.fromHeight();
  local at = function(dx, dz, over) {
    local x = cx + dx, z = cz + dz;
    x -= floor(x / 256.0) * 256.0;
    z -= floor(z / 256.0) * 256.0;
    return {x = x, y = hm.get(x, z) + over, z = z};
  };
  ::fight_queue = [];
  ::fight_next = 0;
  local s1 = at(0.0, 62.0, 0.0);
  Sensor(s1.x, s1.y, s1.z);
  ::fight_queue.push({cls = "BirdMonster", p = at(42.0, 50.0, 10.0)});
  // The walker on open dry ground 70 to 110 units out, well clear of the
  // first sensor: of those places, the nearest to it (the shortest flight).
  local walker = null, best = 0.0;
  foreach (r in [12.0, 8.0]) {
    foreach (d in [70.0, 80.0, 90.0, 100.0, 110.0])
      for (local k = 0; k < 36; k++) {
        local a = k * TWO_PI / 36.0;
        local p = at(sin(a) * d, cos(a) * d, 0.0);
        local way = torus_dist(p.x, p.z, s1.x, s1.z);
        if (p.y > 0.6 && way >= 50.0 && (walker == null || way < best) &&
            test_circle_mark(p.x, p.z, r, MARK_WATER | MARK_PLACE, 0)) {
          walker = p;
          best = way;
        }
      }
    if (walker != null) break;
  }
  if (walker == null) {
    print("fight stage: no open dry ground for the walker\n");
    return;
  }
  Sensor(walker.x, walker.y, walker.z);
  ::fight_queue.push({cls = "LandMonster", p = walker});
  print(format("fight stage: bird sensor at (%.2f %.2f %.2f); walker at (%.2f %.2f %.2f)\n",
               s1.x, s1.y, s1.z, walker.x, walker.y, walker.z));
}
NUT
  cat >>"$runtime" <<'NUT'

event_handlers.creature_wave <- function(e) {
  if (!("fight_queue" in getroottable()) || ::fight_next >= ::fight_queue.len()) return;
  local f = ::fight_queue[::fight_next];
  ::fight_next++;
  getroottable()[f.cls](f.p.x, f.p.y, f.p.z);
  print(format("fight stage: a %s comes at (%.2f %.2f %.2f)\n", f.cls, f.p.x, f.p.y, f.p.z));
};
NUT
}

# stage_value NAME: the numbers after NAME in the script's "fight stage:"
# line, "x y z".
stage_value() { grep -F "fight stage: bird sensor at" "$log" | tail -n1 | grep -oE "$1 \([-0-9. ]+" | sed -E "s/^$1 \(//; s/ +$//"; }

# endless_mana: Ctrl+N (Ctrl also opens the spell screen: closed again).
endless_mana() {
  local opened
  opened=$(count "$log" "spells: screen open")
  key_down ctrl
  keys n
  xdotool keyup --window "$WIN" ctrl
  wait_count "$log" "spells: screen open" $((opened + 1)) 60 || fail "the spell screen did not open"
  close_spell_screen
  wait_for_log "$log" "mana cheat on" 60 || fail "endless mana did not switch on"
}

# spells_on_buttons LEFT RIGHT: on the spell screen, LEFT clicked with the
# left button and RIGHT with the right one, where the screen says each lies
# ("-" leaves a button's spell as it is).
spells_on_buttons() {
  local opened name button held placed x0 y0 x1 y1
  opened=$(count "$log" "spells: screen open")
  keys ctrl
  wait_count "$log" "spells: screen open" $((opened + 1)) 60 || fail "the spell screen did not open"
  for button in left right; do
    if [ $button = left ]; then name=$1; else name=$2; fi
    [ "$name" = - ] && continue
    held=$(count "$log" "spells: $name on the $button button")
    wait_for_log "$log" "spells: '$name' at" 60 || fail "no place of '$name' on the spell screen"
    read -r x0 y0 x1 y1 < <(grep -F "spells: '$name' at" "$log" | tail -n1 | grep -oE "at [0-9 -]+" | cut -c4-)
    xdotool mousemove --window "$WIN" $(((x0 + x1) / 2)) $(((y0 + y1) / 2))
    sleep 0.3
    xdotool click --window "$WIN" $([ $button = left ] && echo 1 || echo 3)
    wait_count "$log" "spells: $name on the $button button" $((held + 1)) 60 || fail "'$name' was not put on the $button button"
  done
  close_spell_screen
}

# fly_until TEXT KEY SECONDS: KEY held until TEXT is in the log (at most
# SECONDS); then let go.
fly_until() {
  local deadline=$((SECONDS + $3))
  key_down "$2"
  until grep -qF "$1" "$log"; do
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended while flying"
    if [ "$SECONDS" -ge "$deadline" ]; then
      xdotool keyup --window "$WIN" "$2"
      echo "$(what_held "$(($(log_lines) - 200 > 0 ? $(log_lines) - 200 : 0))" "$2")" >&2
      return 1
    fi
    sleep 0.1
  done
  xdotool keyup --window "$WIN" "$2"
}

# fly_to "X Y Z" OVER TEXT: the camera turned from where the player is (the
# last aim's heading and pitch) to OVER units above (X, Y, Z), and flown
# forward until TEXT is in the log (at most 60 s).
fly_to() {
  local x y z
  read -r x y z <<<"$1"
  player_at
  aim_from "$PLACE" "$AIM_HEADING" "$AIM_PITCH" "$x" "$(python3 -c "print($y + $2)")" "$z"
  fly_until "$3" w 60
}

# castle_distance "X Y Z": how far that place lies from the castle across
# the ground.
castle_distance() {
  awk -v p="$1" -v c="$(arrival_value "castle at")" "$AWK_WRAP"'
    BEGIN { split(p, a, " "); split(c, b, " "); dx = wrap(a[1] - b[1]); dz = wrap(a[3] - b[3]); printf "%.1f", sqrt(dx * dx + dz * dz) }'
}

# out_of_castle_range LINE: the creature of the strike LINE is beyond the
# castle's shots (40 units round it) and the player is well out of its
# peace; says how far each is.
out_of_castle_range() {
  local c p
  c=$(castle_distance "$(strike_value "$1" "a [A-Za-z]* at")")
  p=$(castle_distance "$(strike_value "$1" "the player at")")
  echo "the creature strikes $c units from the castle, the player $p"
  awk -v c="$c" -v p="$p" 'BEGIN { exit !(c > 40 && p > 40) }' || fail "a blow struck within the castle's shots: creature $c, player $p units away"
}

# paused_shot NAME: F2 pauses the world, the picture NAME is kept, F2 again.
paused_shot() {
  keys F2
  sleep 0.3
  shot "$1"
  keys F2
}

# aim_at_blow LINE [HEADING PITCH]: the camera, at the camera's place of
# the strike LINE and turned to HEADING and PITCH (the line's own when not
# given), turned to the creature that struck: its body's middle, a little
# over its place (a Fireball flies as straight as a bolt falls).
aim_at_blow() {
  local at lift
  at=$(strike_value "$1" "a [A-Za-z]* at")
  case "$1" in *LandMonster*) lift=0.5 ;; *WyvernMonster*) lift=1.0 ;; *) lift=0.0 ;; esac
  read -r tx ty tz <<<"$at"
  aim_from "$(strike_value "$1" "camera at")" "${2:-$(strike_value "$1" heading)}" "${3:-$(strike_value "$1" pitch)}" \
    "$tx" "$(python3 -c "print($ty + $lift)")" "$tz"
}

# cast_with BUTTON NAME: a click of BUTTON (1 left, 3 right) casts NAME; a
# Fireball is waited for until it lands.
cast_with() {
  local casts refused lands deadline=$((SECONDS + 60))
  casts=$(count "$log" "gameobj: cast $2 ")
  refused=$(count "$log" "gameobj: $2 was not cast")
  lands=$(count "$log" "gameobj: $2 lands at")
  xdotool click --window "$WIN" "$1"
  until [ "$(count "$log" "gameobj: cast $2 ")" -gt "$casts" ]; do
    [ "$(count "$log" "gameobj: $2 was not cast")" -gt "$refused" ] && { echo "$2 was not cast" >&2; return 0; }
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended while casting $2"
    [ "$SECONDS" -lt "$deadline" ] || fail "the click cast no $2"
    sleep 0.1
  done
  [ "$2" = Fireball ] || return 0
  wait_count "$log" "gameobj: Fireball lands at" $((lands + 1)) 60 || fail "the Fireball never landed"
  grep -F "gameobj: Fireball lands at" "$log" | tail -n1
}

# fight CLASS NAME MUST: at the creature's first blow (CLASS's strike line)
# the player turns to it from that line; at its next blow the world is
# paused for fight_win_NAME_blow.png, and the player turns to it again from
# there and casts at it (Fireball; at a wyvern Lightning and Fireball in
# turn), again at once while its casts hit, else from its next blow, until
# it is killed. With MUST 1 the player must not fall first; otherwise a
# fall ends the fight. The bird's first blow, from the side, is pictured
# before the turn (fight_win_behind.png).
fight() {
  local cls=$1 name=$2 must=$3 n line falls tries=0 spell=Fireball button=1 hits deadline fresh=1
  falls=$(count "$log" "gameobj: the player fell")
  wait_count "$log" "gameobj: a $cls at (" 1 120 || fail "the $cls never struck"
  [ "$name" = bird ] && paused_shot "fight_win_behind$SUFFIX.png"
  line=$(grep -F "gameobj: a $cls at (" "$log" | tail -n1)
  echo "$line"
  out_of_castle_range "$line"
  aim_at_blow "$line"
  while :; do
    grep -qF "gameobj: a $cls was killed" "$log" && break
    if [ "$(count "$log" "gameobj: the player fell")" -gt "$falls" ]; then
      [ "$must" = 1 ] && fail "the player fell before the $cls was killed"
      echo "the player fell; the $cls lives on" >&2
      break
    fi
    tries=$((tries + 1))
    [ $tries -le 12 ] || fail "the $cls still lives after 12 casts"
    if [ "$fresh" = 1 ]; then
      # The next blow, struck with the camera as the last turn left it.
      n=$(count "$log" "gameobj: a $cls at (")
      deadline=$((SECONDS + 90))
      until [ "$(count "$log" "gameobj: a $cls at (")" -gt "$n" ]; do
        [ "$(count "$log" "gameobj: the player fell")" -gt "$falls" ] && continue 2
        kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended while the $cls fought"
        [ "$SECONDS" -lt "$deadline" ] || fail "the $cls struck no more"
        sleep 0.1
      done
      [ -f "$WORK/$name.pictured" ] || { paused_shot "fight_win_${name}_blow$SUFFIX.png"; touch "$WORK/$name.pictured"; }
      line=$(grep -F "gameobj: a $cls at (" "$log" | tail -n1)
      echo "$line"
      out_of_castle_range "$line"
      fresh=0
    fi
    if [ "$cls" = WyvernMonster ]; then
      if [ "$spell" = Fireball ]; then spell=Lightning button=3; else spell=Fireball button=1; fi
    fi
    aim_at_blow "$line" "$AIM_HEADING" "$AIM_PITCH"
    hits=$(count "$log" "hits a $cls")
    cast_with "$button" "$spell"
    sleep 0.3
    if [ "$(count "$log" "hits a $cls")" -gt "$hits" ]; then
      grep -F "hits a $cls" "$log" | tail -n1
    else
      fresh=1
    fi
  done
  grep -F "gameobj: a $cls was killed" "$log" || true
}
SUFFIX=${QM_E2E_WM:+_$QM_E2E_WM}
start_xvfb
private_game_copy
stage_fights
stage_server

log="$WORK/game.log"
start_game "$log"
monsters_off
new_game_in_world_0
grep -qF "fight stage: bird sensor at" "$log" || fail "the world script laid no fight stage"
grep -F "fight stage: bird sensor at" "$log" | tail -n1
echo "[$SECONDS s] in the world"
every_spell
endless_mana
spells_on_buttons Fireball Healing
echo "[$SECONDS s] spells ready"
sleep 1

# Up over anything round the castle (20 units, as rise_over_building),
# then turned from the arrival's heading to the first sensor, 62 units out
# from the gate (wherever beside the castle the player arrived), and flown
# there about 12 units over the land: the bird comes.
AIM_HEADING=$(arrival_value heading) AIM_PITCH=$(arrival_value pitch)
look 321 180
key_down space
sleep 2.5
xdotool keyup --window "$WIN" space
fly_to "$(stage_value "bird sensor at")" 12 "fight stage: a BirdMonster comes" || fail "the player never reached the bird's sensor"
echo "[$SECONDS s] at the bird's sensor"
fight BirdMonster bird 1
echo "[$SECONDS s] the bird fought"
fly_to "$(stage_value "walker at")" 2 "fight stage: a LandMonster comes" || fail "the player never reached the walker's sensor"
echo "[$SECONDS s] at the walker's sensor"
fight LandMonster walker 1
echo "[$SECONDS s] the walker fought"
# Healed to the full before the wyvern (its blows are the hardest), and
# Lightning on the right button.
for _ in 1 2; do cast_with 3 Healing; done
grep -F "gameobj: the player was hit" "$log" | tail -n1
spells_on_buttons - Lightning
place_beyond WyvernMonster 40
echo "[$SECONDS s] the wyvern placed"
fight WyvernMonster wyvern 0
echo "[$SECONDS s] the wyvern fought"

grep -F "hits a" "$log"
for cls in BirdMonster LandMonster; do
  grep -qF "gameobj: a $cls was killed" "$log" || fail "the $cls was not killed"
done
[ "$(count "$log" "gameobj: the player fell")" = 0 ] || grep -qF "gameobj: a WyvernMonster at" "$log" ||
  fail "the player fell before the wyvern came"
grep -qF "a Fireball hits a WyvernMonster" "$log" || fail "no Fireball hit the wyvern"
grep -qF "a LightningSpell hits a WyvernMonster" "$log" || fail "no Lightning hit the wyvern"
echo "blows on the player: $(count "$log" "gameobj: the player was hit"); falls: $(count "$log" "gameobj: the player fell")"
echo "ok: a bird, a walker and a wyvern met one at a time, each hit by the spells aimed at it from its blow"
