# Flights of the player: where it arrived, aiming the camera at a point of
# the wrapping world, flying into a portal or away from the castle, rising
# over buildings, where the player is now, and what_held: everything that may
# have held a player short of where it flew.

# AWK_WRAP: awk's wrap(d), a difference of places across the world (which
# wraps every 256 units) brought into -128 ... 128; put before an awk
# program.
AWK_WRAP='function wrap(d) { d = (d + 128) % 256; return (d < 0 ? d + 256 : d) - 128 }'

# A new player logs where it arrived: "arrival: at (x y z) heading h pitch p;
# portal at (x y z) d away; ahead d; castle at (x y z); building d away"
# ("none" for no portal, none ahead, or no castle). arrival_line: the last
# such line of $log.
arrival_line() { grep -F "arrival: at" "$log" | tail -n1; }

# arrival_value NAME: from the last arrival line, the numbers after NAME
# ("at", "heading", "pitch", "portal at", "castle at", "building"),
# space-separated.
arrival_value() { arrival_line | grep -oE "$1 \(?[-0-9. ]+" | head -n1 | sed -E "s/^$1 \(?//; s/ +$//"; }

# aim_from "X Y Z" HEADING PITCH TX TY TZ: with the player at (X, Y, Z) and
# the camera at that heading and pitch, turns the camera (real pointer
# moves, at most 150 pixels each) until it faces the point (TX, TY, TZ)
# across the wrapping world. The play camera turns 0.002 radians a pixel.
# Sets AIM_HEADING and AIM_PITCH: where the camera then looks.
aim_from() {
  local turn tip step
  read -r turn tip AIM_HEADING AIM_PITCH < <(python3 - "$1" "$2" "$3" "$4" "$5" "$6" <<'PY'
import math, sys
x, y, z = map(float, sys.argv[1].split())
h, p = float(sys.argv[2]), float(sys.argv[3])
tx, ty, tz = map(float, sys.argv[4:7])
wrap = lambda d: (d + 128.0) % 256.0 - 128.0
dx, dz = wrap(tx - x), wrap(tz - z)
want_h = math.atan2(-dx, dz)
want_p = math.atan2(ty - y, math.hypot(dx, dz))
turn = (h - want_h + math.pi) % (2 * math.pi) - math.pi  # heading -= 0.002 * pixels right
turn, tip = round(turn / 0.002), round((p - want_p) / 0.002)  # pitch -= 0.002 * pixels down
print(turn, tip, h - 0.002 * turn, p - 0.002 * tip)
PY
  ) || fail "no place to aim from"
  look 321 180  # the camera takes the pointer (a turn of one pixel at most)
  while [ "$turn" != 0 ]; do
    step=$turn; [ "$step" -gt 150 ] && step=150; [ "$step" -lt -150 ] && step=-150
    look $((320 + step)) 180
    turn=$((turn - step))
  done
  while [ "$tip" != 0 ]; do
    step=$tip; [ "$step" -gt 150 ] && step=150; [ "$step" -lt -150 ] && step=-150
    look 320 $((180 + step))
    tip=$((tip - step))
  done
}

# aim_from_arrival X Y Z: aim_from where the player arrived, with the
# arrival's heading and pitch.
aim_from_arrival() {
  aim_from "$(arrival_value at)" "$(arrival_value heading)" "$(arrival_value pitch)" "$1" "$2" "$3"
}

# aim_at_portal: from the arrival, the camera turns toward the nearest portal
# and dives at a point well under its foot: held forward, the flight soon
# skims the ground and keeps to it over hills, into the portal.
aim_at_portal() {
  local px py pz
  read -r px py pz < <(arrival_value "portal at") || fail "the arrival names no portal"
  aim_from_arrival "$px" "$(python3 -c "print($py - 15)")" "$pz"
}

# fly_into_portal KEY [UP]: aim_at_portal, then hold_into_portal KEY UP.
fly_into_portal() {
  aim_at_portal
  hold_into_portal "$1" "${2:-space}"
}

# hold_into_portal KEY UP: after aim_at_portal, KEY (forward) held until the
# player has entered the portal (at most 60 s). A building in the way stops
# the player: then KEY is let go, rise_over_building UP, and on (at most
# three times).
hold_into_portal() {
  local key=$1 up=$2 stops seen entered since deadline
  stops=$(count "$log" "the player is stopped by a building")
  entered=$(count "$log" "the player entered a portal")
  for _ in 1 2 3 4; do
    since=$(log_lines)
    xdotool keydown --window "$WIN" "$key"
    deadline=$((SECONDS + 60))
    while :; do
      [ "$(count "$log" "the player entered a portal")" -gt "$entered" ] && { xdotool keyup --window "$WIN" "$key"; return 0; }
      seen=$(count "$log" "the player is stopped by a building")
      [ "$seen" -gt "$stops" ] && break
      [ "$SECONDS" -lt "$deadline" ] || break
      sleep 0.1
    done
    xdotool keyup --window "$WIN" "$key"
    [ "$seen" -gt "$stops" ] || fail "$key did not fly into the portal; $(what_held "$since" "$key")"
    stops=$seen
    rise_over_building "$up"
  done
  fail "$key did not fly into the portal: buildings in the way; $(what_held "$since" "$key")"
}

# player_at: PLACE, the player's place "x y z": the developer's mode (F9)
# logs the camera's place on Space, and the camera stands where the player
# is until it is moved; F9 again goes back to play.
player_at() {
  local n
  n=$(places)
  keys F9 space
  wait_until 60 place_logged_after "$n" || fail "the developer's mode logged no place"
  PLACE=$(last_place)
  keys F9
}

# The developer's mode logs the camera's place on Space: "at (x y z)".
# places: how many places $log holds; last_place: the last, "x y z".
places() { grep -c "^at (" "$log" || true; }
last_place() { sed -n 's/^at (\([-0-9.]*\) \([-0-9.]*\) \([-0-9.]*\))$/\1 \2 \3/p' "$log" | tail -n1; }
# place_logged_after N: whether $log holds more than N places (a game that
# has ended fails the test).
place_logged_after() {
  [ "$(places)" -gt "$1" ] && return 0
  kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended"
  return 1
}

# rise_over_building UP: the player stopped by a building (and no key held)
# rises straight up, UP held for 2.5 s (20 units, over any building), and
# aims from where it then is (player_at) at the arrival's nearest portal as
# aim_at_portal does.
rise_over_building() {
  local px py pz
  read -r px py pz < <(arrival_value "portal at") || fail "the arrival names no portal"
  xdotool keydown --window "$WIN" "$1"
  sleep 2.5
  xdotool keyup --window "$WIN" "$1"
  player_at
  echo "stopped by a building; risen over it to $PLACE" >&2
  aim_from "$PLACE" "$AIM_HEADING" "$AIM_PITCH" "$px" "$(python3 -c "print($py - 15)")" "$pz"
}


# over_buildings STOPS: while a flight key is held, a building the player
# was stopped by (the log holds more stops than STOPS) is risen over: Space
# held with the key for 2 s (the building takes the part of the move that
# goes into it, the rest lifts the player).
over_buildings() {
  [ "$(count "$log" "the player is stopped by a building")" -gt "$1" ] || return 0
  echo "$(grep -F "the player is stopped by a building" "$log" | tail -n1); rising over it" >&2
  xdotool keydown --window "$WIN" space
  sleep 2
  xdotool keyup --window "$WIN" space
}

# back_away_from_castle: the player, facing its castle (it arrives and wakes
# with its back to it: turn_about first), rises for 4 s, then flies
# backward for 4 s: away from the castle, over anything on the way and out
# of the castle's peace, where creatures hunt it. fly_on_from_castle: the
# same for a player with its back to its castle, flying forward.
back_away_from_castle() {
  look 321 180
  rise_and_fly s
}
fly_on_from_castle() { rise_and_fly w; }
rise_and_fly() {
  key_down space
  sleep 4
  xdotool keyup --window "$WIN" space
  fly_held "$1"
}

# fly_back: the player flies backward for 4 s, over anything on the way;
# fly_held KEY: with KEY held, the same.
fly_back() { fly_held s; }
fly_held() {
  local stops
  stops=$(count "$log" "the player is stopped by a building")
  key_down "$1"
  sleep 4
  over_buildings "$stops"
  xdotool keyup --window "$WIN" "$1"
}

# turn_about: the camera turned half a turn (1571 pixels of 0.002 radians,
# 150 at a time): a player just arrived or woken, its back to its castle,
# then faces the castle; a player backed out facing its castle then faces
# the open land the creatures come from, and its turn to the first blow is
# short (a busy machine turns slowly, while the blows fall).
turn_about() {
  local px=1571
  look 321 180
  while [ "$px" -gt 0 ]; do
    look $((320 + (px > 150 ? 150 : px))) 180
    px=$((px - 150))
  done
}

# A creature's blow logs "gameobj: a KIND at (x y z) strikes the player at
# (x y z) from d; bounds r; camera at (x y z) heading h pitch p roll r".
# strike_value LINE NAME: from such a line, the numbers after NAME ("a
# [A-Za-z]* at" for the creature's place, "the player at", "bounds",
# "camera at", "heading", "pitch", "roll"), space-separated.
strike_value() { grep -oE "$2 \(?[-0-9. ]+" <<<"$1" | head -n1 | sed -E "s/^$2 \(?//; s/[ )]+$//"; }

# fly_out_from_castle DIST: after back_away_from_castle, the player flies on
# backward (fly_back) until it is at least DIST units from its castle (the
# arrival's "castle at") across the ground, for at most three minutes (a
# busy machine ticks slowly: each flight may take the player only a few
# units); says where it waits. A creature that fights it there, at its
# strike distance, stays out of the castle's shots (CASTLE_RANGE 40) when
# DIST is 40 and that distance and more.
fly_out_from_castle() {
  local cx cz far deadline=$((SECONDS + 180))
  read -r cx _ cz < <(arrival_value "castle at") || fail "the arrival names no castle"
  while :; do
    player_at
    far=$(awk -v p="$PLACE" -v cx="$cx" -v cz="$cz" "$AWK_WRAP"'
      BEGIN { split(p, a, " "); dx = wrap(a[1] - cx); dz = wrap(a[3] - cz); printf "%.1f", sqrt(dx * dx + dz * dz) }')
    if awk -v f="$far" -v d="$1" 'BEGIN { exit !(f >= d) }'; then
      echo "the player waits $far units from its castle, at $PLACE" >&2
      return 0
    fi
    [ "$SECONDS" -lt "$deadline" ] || fail "the player is only $far units from its castle after three minutes of flights back"
    fly_back
  done
}

# wait_in_open TEXT N SECONDS: until TEXT is in the log more than N times,
# at most SECONDS by the clock, the player waiting in the open for the
# creatures. The player, backed away from its castle, can still be within
# reach of the castle's or a tower's shots: a creature that strikes there may
# be shot down, and the combat end with the player standing and no creature
# near. Each combat that ends so sends the player farther back, 4 s more (out
# of the shots' reach), where the next creature finds it.
wait_in_open() {
  local text=$1 n=$2 deadline=$((SECONDS + $3)) ends
  ends=$(count "$log" "gameobj: combat ends")
  while :; do
    [ "$(count "$log" "$text")" -gt "$n" ] && return 0
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended while waiting for: $text"
    [ "$SECONDS" -lt "$deadline" ] || return 1
    if [ "$(count "$log" "gameobj: combat ends")" -gt "$ends" ]; then
      ends=$(count "$log" "gameobj: combat ends")
      echo "the combat ended with the player standing ($(grep -F "was killed at" "$log" | tail -n1 || echo "no creature killed")); backing farther away" >&2
      fly_back
    fi
    sleep 0.5
  done
}

# what_held SINCE KEY: after a flight with KEY held that left the player
# short of where it flew, everything that may have held it, from the lines
# $log gained after line SINCE and from the window: a building or the land
# it was stopped by, a tree or stone that pushed it aside, a menu, the spell
# screen or the developer's mode open, the window without the focus or the
# game's window inactive, KEY never taken, the player fallen or gone
# through a portal. Printed as one line.
what_held() {
  local since=$1 key=$2 new focus said=()
  case "$key" in space) key=Space ;; ?) key=${key^^} ;; esac  # as the game names it
  new=$(tail -n +"$((since + 1))" "$log" 2>/dev/null || true)
  grep -F "the player is stopped by a building at" <<<"$new" | tail -n1 | grep -qF building &&
    said+=("a building: $(grep -oF "the player is stopped by a building at" <<<"$new" | wc -l) stop(s), the last $(grep -F "the player is stopped by a building at" <<<"$new" | tail -n1 | grep -oE "\([-0-9. ]+\)")")
  grep -qF "the player is held by the land at" <<<"$new" &&
    said+=("the land (or the fluid on it), last at $(grep -F "the player is held by the land at" <<<"$new" | tail -n1 | grep -oE "\([-0-9. ]+\)")")
  grep -qF "the player is pushed aside by a tree or stone at" <<<"$new" &&
    said+=("a tree or stone, last at $(grep -F "the player is pushed aside by a tree or stone at" <<<"$new" | tail -n1 | grep -oE "\([-0-9. ]+\)")")
  grep -F "the window is" "$log" 2>/dev/null | tail -n1 | grep -qF "inactive" && said+=("the game's window is inactive")
  [ "$(count "$log" "spells: screen open")" -gt "$(count "$log" "spells: screen closed")" ] && said+=("the spell screen is open")
  [ $(($(count "$log" "input: F9 down") % 2)) = 1 ] && said+=("the developer's mode is on (F9)")
  grep -qF "input: Escape down" <<<"$new" && said+=("Escape was pressed: a menu may be open")
  focus=$(xdotool getwindowfocus 2>/dev/null || echo none)
  [ "$focus" = "$WIN" ] || said+=("the window does not have the focus (it is on $focus)")
  grep -qF "input: $key down" <<<"$new" || said+=("the game took no press of $key")
  grep -qF "gameobj: the player fell" <<<"$new" && said+=("the player fell")
  grep -qF "the player entered a portal" <<<"$new" && said+=("the player went through a portal")
  kill -0 "$GAME_PID" 2>/dev/null || said+=("the game has ended")
  [ ${#said[@]} -gt 0 ] || said=("nothing the game logged: the flight was too short")
  local joined
  printf -v joined '%s; ' "${said[@]}"
  echo "held by: ${joined%; }"
}
