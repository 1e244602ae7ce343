#!/usr/bin/env bash
# The world's own objects in play: a new game without creatures, world 0
# entered. The world holds spells to find (logged where they lie) and mana
# gatherers; the player spends mana on a Hill, and a gatherer's mana ball
# reaches the castle while the player flies. The player rises and turns
# round in four steps, a picture each (world_objects_1.png ...
# world_objects_4.png in the build folder): the spells' light pillars stand
# over the land round the castle.
source "$(dirname "$0")/lib/common.sh"
start_xvfb

log="$WORK/game.log"
start_game "$log"
monsters_off
new_game_in_world_0
grep -F "spell lies at" "$log" || fail "world 0 holds no spell to find"

look 321 180
key_down space
sleep 1.5
xdotool keyup --window "$WIN" space
for _ in 1 2; do look 320 230; done
# A Hill ahead (the left button holds it in a new game).
xdotool click --window "$WIN" 1
wait_for_log "$log" "gameobj: cast Hill" 60 || fail "the Hill was not cast"
wait_for_log "$log" "a mana ball brought" 90 || fail "no mana ball reached the castle"
for n in 1 2 3 4; do
  sleep 1
  shot "world_objects_$n.png"
  look 480 230  # a quarter turn or so
done
