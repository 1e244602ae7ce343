#!/usr/bin/env bash
# Creatures at their default values, with real keys: a new game (creatures
# on), world 0 entered, the player rises and flies backward, away from the
# castle it faces and out of the castle's peace, 60 units out (a bird that
# strikes it there is beyond the castle's shots), and waits there in the
# air. A bird is placed 40 units beyond it (the developer command server),
# so that one comes whatever the world's own creatures do: a creature finds
# the player and strikes (combat starts first), strikes again until the
# player falls; the player wakes at its castle, where the creatures leave it
# alone, and the combat ends. Keeps hunt_first_blow.png and
# hunt_woke_at_castle.png in the build folder and prints the seconds from
# the player's arrival in the open to the first blow.
source "$(dirname "$0")/lib/common.sh"
BUILD_DIR=$(dirname "$GAME_DIR")
start_xvfb
stage_server

log="$WORK/game.log"
start_game "$log"
new_game_in_world_0
sleep 1

# The player arrives with its back to its castle: turned to it, up high,
# then backward, away from the castle and over anything on the way.
turn_about
back_away_from_castle
t0=$(date +%s)
fly_out_from_castle 60
grep -qF "the player entered a portal" "$log" && fail "the flight went into the portal"
place_beyond BirdMonster 40

wait_for_log "$log" "gameobj: combat starts" 120 || fail "no creature came for the player in 2 minutes"
wait_for_log "$log" "gameobj: the player was hit" 120 || fail "combat started but no blow fell"
t1=$(date +%s)
sleep 0.2
shot hunt_first_blow.png
echo "the first blow fell $((t1 - t0)) s after the player reached the open"
# Combat starts before the first blow.
start_line=$(grep -nF "gameobj: combat starts" "$log" | head -n1 | cut -d: -f1)
hit_line=$(grep -nF "gameobj: the player was hit" "$log" | head -n1 | cut -d: -f1)
[ "$start_line" -lt "$hit_line" ] || fail "the blow came before the combat started"

wait_for_log "$log" "gameobj: the player fell" 240 || fail "the player never fell"
sleep 1
shot hunt_woke_at_castle.png
# The combat ends after the fall (one may also have ended before it: a
# creature shot down near the castle).
fell_at=$(grep -nF "gameobj: the player fell" "$log" | head -n1 | cut -d: -f1)
deadline=$((SECONDS + 60))
until tail -n +"$fell_at" "$log" | grep -qF "gameobj: combat ends"; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the combat did not end once the player woke at its castle"
  sleep 0.2
done
grep -F "gameobj: combat" "$log"
grep -cF "gameobj: the player was hit" "$log" | sed 's/^/blows on the player: /'
