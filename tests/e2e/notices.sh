#!/usr/bin/env bash
# The player's news as notices, with real keys and creatures at their
# default values: a new game, world 0 entered beside its castle. Two Hills
# clicked at once at the castle's wall bring it down, and its notice says
# why and what raises another. Escape closes only the screen on top of
# play: the spell screen (Ctrl), then the map (Tab held), neither opening
# the game menu; an Escape with nothing open opens it. The player then waits in
# the open until the creatures bring it down, and until a wave of the
# world's comes ("Creatures are coming"): the world holds a ring of sensors
# round its castle, where the player backing out passes, so that a wave
# comes then, not minutes into play. About 4 s after each of the three, a
# picture with its notice on screen: notices_castle_fell.png,
# notices_fall.png and notices_creatures.png in the build folder.
source "$(dirname "$0")/lib/common.sh"
source "$LIB_DIR/stage.sh"
start_xvfb
private_game_copy
# 40 units out: beyond where the player arrives and rises for the Hills
# (some 20 from the castle), where it backs out to.
sensors_round_castle 40

log="$WORK/game.log"
start_game "$log"
new_game_in_world_0
sleep 1

# menu_opened: whether a Return now chooses the game menu's first item
# (Resume, which goes back to play); play takes a Return as nothing.
menu_opened() {
  local n
  n=$(count "$log" "menu Game menu: Resume")
  keys Return
  sleep 0.5
  [ "$(count "$log" "menu Game menu: Resume")" -gt "$n" ]
}

# ---- two Hills at once bring the castle down ----
# Risen a little, aimed at the castle's wall on the player's side (6 units
# from its centre, 3 under its place): one double click casts a Hill from
# each press, and both land together.
read -r cx cy cz < <(arrival_value "castle at") || fail "world 0 names no castle"
key_down space
sleep 1
xdotool keyup --window "$WIN" space
player_at
read -r wx wy wz < <(python3 - "$PLACE" "$cx" "$cy" "$cz" <<'PY'
import math, sys
x, _, z = map(float, sys.argv[1].split())
cx, cy, cz = map(float, sys.argv[2:5])
wrap = lambda d: (d + 128.0) % 256.0 - 128.0
dx, dz = wrap(x - cx), wrap(z - cz)
d = math.hypot(dx, dz) or 1.0
print(cx + 6 * dx / d, cy - 3, cz + 6 * dz / d)
PY
) || fail "no point of the castle's wall to aim at"
aim_from "$PLACE" "$(arrival_value heading)" "$(arrival_value pitch)" "$wx" "$wy" "$wz"
n=$(presses)
xdotool click --window "$WIN" --repeat 2 --delay 5 1
taken "$n" "the double click"
wait_count "$log" "gameobj: cast Hill" 2 30 || fail "the double click cast fewer than two Hills"
wait_for_log "$log" "gameobj: a castle fell" 30 || fail "two Hills at the castle's wall did not bring it down"
grep -F "HillMissile lands at" "$log" >&2 || true
grep -F "gameobj: a castle" "$log" >&2
grep -qF "notice: Your castle fell with the land under it: the Castle spell raises another" "$log" ||
  fail "the castle fell without its notice"
sleep 4
shot notices_castle_fell.png

# ---- Escape closes the screen on top ----
key_down ctrl
xdotool keyup --window "$WIN" ctrl
wait_for_log "$log" "spells: screen open" 30 || fail "Ctrl opened no spell screen"
keys Escape
wait_for_log "$log" "spells: screen closed" 30 || fail "Escape did not close the spell screen"
menu_opened && fail "Escape on the spell screen opened the game menu too"
key_down Tab
wait_for_log "$log" "world map shown" 30 || fail "Tab showed no map"
keys Escape
wait_for_log "$log" "world map hidden" 30 || fail "Escape did not hide the map with Tab held"
xdotool keyup --window "$WIN" Tab
menu_opened && fail "Escape on the map opened the game menu too"
keys Escape
menu_opened || fail "Escape with nothing open did not open the game menu"
look 321 180

# ---- a fall and the wave, each pictured 4 s after it ----
# shot_after TEXT NAME: in the background, NAME is taken 4 s after TEXT
# first shows in the log (looked for 5 minutes by the clock), and
# $WORK/NAME.taken made.
shot_after() {
  (
    local until=$((SECONDS + 300))
    until grep -qF "$1" "$log" 2>/dev/null || [ "$SECONDS" -ge "$until" ]; do sleep 0.1; done
    grep -qF "$1" "$log" 2>/dev/null || exit 0
    sleep 4
    import -window "$WIN" "$(dirname "$GAME_DIR")/$2" && touch "$WORK/$2.taken"
  ) &
}
shot_after "gameobj: the player fell" notices_fall.png
shot_after "notice: Creatures are coming" notices_creatures.png
back_away_from_castle
deadline=$((SECONDS + 300))
ends=$(count "$log" "gameobj: combat ends")
until [ -f "$WORK/notices_fall.png.taken" ] && [ -f "$WORK/notices_creatures.png.taken" ]; do
  kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended while waiting for the fall and the wave"
  [ "$SECONDS" -lt "$deadline" ] || fail "no fall or no wave pictured in 5 minutes"
  # A combat that ended with the player standing: farther into the open.
  if ! grep -qF "gameobj: the player fell" "$log" && [ "$(count "$log" "gameobj: combat ends")" -gt "$ends" ]; then
    ends=$(count "$log" "gameobj: combat ends")
    fly_back
  fi
  sleep 0.2
done
grep -qF "notice: You fell, and woke" "$log" || fail "the player fell without its notice"
grep -F "notice: " "$log"
echo "ok: Escape closes the screen on top, and the castle's fall, the player's fall and the wave are notices"
