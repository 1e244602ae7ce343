#!/usr/bin/env bash
# The fifteen spells with real mouse and keys: a new game without creatures,
# world 0 entered, every spell given by the cheat menu, the player rises and looks down at the land ahead. For each spell the spell
# screen opens on "Select spells" (Ctrl), the spell is put on the left button
# (by a click on it, or by the arrow keys and Enter, in turn), the screen
# closes and a left click casts it at the land in the view (missiles and the
# land spells fly there first); a screenshot after each is kept in the build
# folder as spell_NN_<name>.png. The castle
# comes first and is paid from the mana bar; a second cast at once is
# refused for too little mana (spell_00_not_enough_mana.png); then the
# developer's endless mana pays for the rest. Use
# portal comes last: it carries the player out through the nearest portal.
# Back on the map, world 0 is entered again: its land is the changed land
# (the target heights in the world file differ from those of the first
# visit) and the new castle and tower are there (a castle or tower is
# refused where buildings stand: the view turns on a little and it is cast
# again).
# The fifteen run as two tests, each in a new game of its own and each
# ending with Use portal and the world entered again: QM_E2E_SPELLS=1 (the
# default) casts the Castle (with the refusal for too little mana), Volcano,
# Thunderstorm, Fireball, Water globe, Fracture and Meteor; QM_E2E_SPELLS=2
# casts Hill, Pit, Water source, Water sink, Healing, Lightning and Guard
# tower, endless mana on from the start. Each spell keeps its number in the
# screenshots' names and its way of being chosen (the odd numbers by the
# mouse); the second test's picture back in the world is
# spell_16_back_in_the_world_2.png.
source "$(dirname "$0")/lib/common.sh"
BUILD_DIR=$(dirname "$GAME_DIR")
PART=${QM_E2E_SPELLS:-1}
case "$PART" in 1 | 2) ;; *) fail "unknown QM_E2E_SPELLS=$PART" ;; esac
start_xvfb
SLOT="$XDG_DATA_HOME/Quillmere/saves/0"


log="$WORK/game.log"
start_game "$log"
# No creatures in the new world: they would bring the flying player down
# between the casts.
monsters_off
new_game_in_world_0
cp "$SLOT/w000" "$WORK/w000.first"
sleep 1

# Up into the air, then the view tips down toward the land ahead (the
# pointer is brought back to the middle every frame: each move tips it, and
# `look` waits for that).
rise() {
  look 321 180  # the camera follows the pointer again
  key_down space
  sleep 2.0
  xdotool keyup --window "$WIN" space
}
# A new game holds a few spells: the cheat menu gives every one.
every_spell
opened=$(count "$log" "spells: screen open")

rise
# The player arrives with its back to its castle: the spells go round the
# open land ahead, not into the castle and its village.
look 321 180
for _ in 1 2 3; do look 320 260; done
sleep 0.5
falls=0

ALL_SPELLS=("Castle" "Volcano" "Thunderstorm" "Fireball" "Water globe" "Fracture" "Meteor" "Hill" "Pit" "Water source"
            "Water sink" "Healing" "Lightning" "Guard tower" "Use portal")
if [ "$PART" = 1 ]; then
  SPELLS=("${ALL_SPELLS[@]:0:7}" "Use portal")
else
  SPELLS=("${ALL_SPELLS[@]:7}")
fi
# number_of NAME: the spell's number in the whole table (1 to 15).
number_of() {
  local i
  for i in "${!ALL_SPELLS[@]}"; do [ "${ALL_SPELLS[$i]}" = "$1" ] && { echo $((i + 1)); return; }; done
}
# The spells' places in the screen (grid order, three to a row).
index_of() {
  case "$1" in
    "Fireball") echo 0 ;; "Water globe") echo 1 ;; "Fracture") echo 2 ;; "Meteor") echo 3 ;; "Hill") echo 4 ;;
    "Pit") echo 5 ;; "Volcano") echo 6 ;; "Water source") echo 7 ;; "Water sink") echo 8 ;;
    "Thunderstorm") echo 9 ;; "Healing") echo 10 ;; "Lightning") echo 11 ;; "Castle") echo 12 ;;
    "Use portal") echo 13 ;; "Guard tower") echo 14 ;;
  esac
}

left=$(index_of "Hill")  # a new game holds Hill and Pit
choose() {
  local name=$1 by=$2
  opened=$((opened + 1))
  # The screen names where each spell lies once it has been drawn, which on
  # a busy machine can be a while after it opened.
  local placed
  placed=$(count "$log" "spells: '$name' at")
  keys ctrl
  wait_count "$log" "spells: screen open" $opened 60 || fail "the spell screen did not open"
  sleep 0.3
  local held
  held=$(count "$log" "spells: $name on the left button")
  if [ "$by" = mouse ]; then
    wait_count "$log" "spells: '$name' at" $((placed + 1)) 60 || fail "no place of '$name' on the spell screen"
    read -r x0 y0 x1 y1 < <(grep -F "spells: '$name' at" "$log" | tail -n1 | grep -oE "at [0-9 -]+" | cut -c4-)
    [ -n "${y1:-}" ] || fail "no place of '$name' on the spell screen"
    xdotool mousemove --window "$WIN" $(((x0 + x1) / 2)) $(((y0 + y1) / 2))
    sleep 0.3
    xdotool click --window "$WIN" 1
  else
    # The focus starts on the spell held on the left button; the arrows
    # go the shorter way round, one press at a time.
    local i steps=$((($(index_of "$name") - left + 15) % 15)) arrow=Right
    if [ $steps -gt 7 ]; then steps=$((15 - steps)); arrow=Left; fi
    for ((i = 0; i < steps; i++)); do keys $arrow; done
    keys Return
  fi
  left=$(index_of "$name")
  wait_count "$log" "spells: $name on the left button" $((held + 1)) 60 || fail "'$name' was not chosen by $by"
  sleep 0.3
  keys ctrl
  wait_count "$log" "spells: screen closed" $opened 60 || fail "the spell screen did not close"
  look 321 180  # the camera follows the pointer again
}

# Clicks to cast NAME where the view meets the land: 0 when it was cast, 1
# when it was refused (a castle or tower where buildings stand).
cast_here() {
  local name=$1 casts refused deadline=$((SECONDS + 60))
  casts=$(count "$log" "gameobj: cast $name")
  refused=$(count "$log" "gameobj: $name was not cast")
  xdotool click --window "$WIN" 1
  while :; do
    [ "$(count "$log" "gameobj: cast $name")" -gt "$casts" ] && return 0
    [ "$(count "$log" "gameobj: $name was not cast")" -gt "$refused" ] && return 1
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended while casting $name"
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.1
  done
  fail "'$name' was not cast"
}

# endless_mana: Ctrl+N (Ctrl also opens the spell screen: close it again).
endless_mana() {
  key_down ctrl
  keys n
  xdotool keyup --window "$WIN" ctrl
  opened=$((opened + 1))
  wait_count "$log" "spells: screen open" $opened 60 || fail "the spell screen did not open"
  keys ctrl
  wait_count "$log" "spells: screen closed" $opened 60 || fail "the spell screen did not close"
  wait_for_log "$log" "mana cheat on" 60 || fail "endless mana did not switch on"
  look 321 180
}
[ "$PART" = 1 ] || endless_mana

for name in "${SPELLS[@]}"; do
  n=$(number_of "$name")
  # Creatures may have brought the player down: it wakes on the ground at
  # its castle, and rises again.
  if [ "$(count "$log" "the player fell")" -gt $falls ]; then
    falls=$(count "$log" "the player fell")
    rise
  fi
  if [ $((n % 2)) = 1 ]; then choose "$name" mouse; else choose "$name" keys; fi
  # A turn to the right each time, so each spell meets fresh land. The
  # castle goes to the left of the others' sweep, clear of their work (a
  # building falls where the land bends under it).
  if [ "$name" = Castle ]; then look 170 180; else look 470 180; fi
  tries=0
  until cast_here "$name"; do
    # Buildings stand there (a village, the castle): on round.
    tries=$((tries + 1))
    [ $tries -lt 21 ] || fail "'$name' was refused wherever it was aimed"
    look 470 180
  done
  grep -F "gameobj: cast $name" "$log" | tail -n1
  if [ "$name" = Castle ]; then
    # The castle took 60 of the 100: at once again, and the spell is refused
    # and says so. Endless mana pays from here on.
    xdotool click --window "$WIN" 1
    wait_for_log "$log" "gameobj: not enough mana for Castle" 60 || fail "a cast with too little mana was not refused"
    grep -F "gameobj: not enough mana for Castle" "$log"
    sleep 0.5
    shot "spell_00_not_enough_mana.png"
    endless_mana
    look 620 180  # away from the new castle before the next spell
  fi
  [ "$name" = "Use portal" ] && break
  case "$name" in Healing | Lightning | Castle | "Guard tower") sleep 1.5 ;; *) sleep 2.5 ;; esac
  shot "spell_$(printf %02d $n)_$(echo "$name" | tr 'A-Z ' 'a-z_').png"
done

# Use portal: out through the portal, the warp, the map.
wait_for_log "$log" "the player entered a portal" 60 || fail "Use portal did not reach a portal"
wait_for_log "$log" "back in the universe after" 120 || fail "the warp did not lead back to the universe"
sleep 1
loads=$(count "$log" "loaded world #0")
keys Return
wait_count "$log" "loaded world #0" $((loads + 1)) 60 || fail "world 0 was not loaded again"
# (Unless the land bent under one later: then it fell, and says so.)
if [ "$PART" = 1 ]; then built_castles=2 built_towers=0; else built_castles=1 built_towers=1; fi
castles=$((built_castles - $(count "$log" "gameobj: a castle fell")))
towers=$((built_towers - $(count "$log" "gameobj: a guard tower fell")))
grep -F "fell: the land bent" "$log" || true
wait_for_log "$log" "gameobj: loaded $castles castles, $towers guard towers" 60 ||
  fail "the castle and tower built by spells are not in the world: $(grep -F "gameobj: loaded" "$log" | tail -n1)"
sleep 2
shot "spell_16_back_in_the_world$([ "$PART" = 1 ] || echo "_$PART").png"

# Over 500 cells changed by the first test's spells; the second's land
# spells are a Hill and a Pit, each some 150 cells round: over 200.
python3 - "$WORK/w000.first" "$SLOT/w000" $([ "$PART" = 1 ] && echo 500 || echo 200) <<'PY' || fail "the changed land was not kept"
import struct, sys
first, now = (open(p, "rb").read() for p in sys.argv[1:3])
HDR = 4
n = 65536
t0 = struct.unpack_from("<%df" % n, first, HDR + 0x40000)
t1 = struct.unpack_from("<%df" % n, now, HDR + 0x40000)
changed = sum(1 for a, b in zip(t0, t1) if abs(a - b) > 0.01)
print("target heights changed by the spells:", changed, "cells")
assert changed > int(sys.argv[3]), changed
PY
echo "ok: spells ${SPELLS[*]} cast, the world kept them"
