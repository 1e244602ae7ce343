#!/usr/bin/env bash
# A play session heard through OpenAL Soft's wave writer (its output limiter
# off, so a mix that clips would show as full-scale samples).
#
# With the music off: a new game without creatures, world 0 entered. First,
# from where it arrived, the player flies through one of the world's spell
# objects and takes it, and the pick-up is heard over the second before the
# flight (sound_pick_up.png in the build folder). Then the player waits on
# the way of the mana balls that the gatherer nearest its castle sends,
# just before they come in over the keep, looking toward the gatherer, and
# the next ball is heard as it passes (sound_mana.png); the player flies
# back out to where the spell lay. (A deed heard: the loudest half second
# after it stands out of a quiet second before it.) The cheat menu gives
# every spell; the player rises, turns from the castle and looks at the
# land ahead. Then each row of PLAY below is played: the player does
# something and what it makes is heard in the recording (the loudest half
# second after the deed stands out of the second before it): lightning strikes, a Hill
# flies to the land, a Volcano erupts where it lands. A screenshot of each
# row is kept in the build folder as sound_<row>.png.
# Then the game menu (Escape): the world's sounds fade while it is open and
# come back after.
# A second new game, without creatures: the player rises out of its
# castle's peace, 60 units out (beyond the castle's shots at a bird that
# strikes it), turns to the open land, and a bird is placed 30 units beyond
# it (the developer command server); it comes and strikes, heard over the
# quiet second before the combat, and the player turns to it and kills it
# with Meteors cast with it in the crosshair (sound_creature_attack.png as
# they fall, sound_creature_killed.png), heard too.
# With the music on: the main menu for 35 s, over at least one change of
# piece, has no silence longer than 0.5 s. No recording ever reaches full
# scale.
# The session runs as two tests, each with games of its own:
# QM_E2E_SOUND=play (the default) plays the first game (the spell, the mana
# ball, the deeds and the game menu), QM_E2E_SOUND=fight the second game
# (the bird) and the music.
source "$(dirname "$0")/lib/common.sh"
PART=${QM_E2E_SOUND:-play}
case "$PART" in play | fight) ;; *) fail "unknown QM_E2E_SOUND=$PART" ;; esac
start_xvfb
stage_server

# record_without_limiter FILE: record_to FILE with the wave writer's limiter
# off.
record_without_limiter() { record_to "$1" output-limiter=false; }
stats() { python3 "$LIB_DIR/wav_stats.py" "$@"; }
# never_full_scale FILE: the recording's peak stays below full scale.
never_full_scale() {
  local peak
  read -r peak _ _ < <(stats "$1" 0 -1) || fail "no recording in $1"
  echo "peak of $(basename "$1"): $peak"
  awk -v p="$peak" 'BEGIN { exit !(p < 0.99) }' || fail "the mix reached full scale ($peak) in $(basename "$1")"
}
quit_game() {
  xdotool key --window "$WIN" alt+F4
  wait_for_exit "$GAME_PID" 60 || fail "the game did not exit"
  GAME_PID=""
}

# ---- marks in the recording ----
# REC: the recording of the game that runs.
BYTES_PER_SECOND=$((44100 * 4))
rec_size() { stat -c %s "$REC"; }
# recorded SIZE: whether the recording has reached that size.
recorded() { [ "$(rec_size)" -ge "$1" ]; }
# wait_marked TEXT N SECONDS: until TEXT is in the log N times, the recording
# looked at each time the log is: MARK is its size when the line was last
# seen missing, or when the wait began (what the deed sounds like lies after
# it, the second before it is free of it) and SEEN its size when the line
# was there.
wait_marked() {
  MARK=$(rec_size)
  wait_counted "$2" "$3" count "$log" "$1"
}
# wait_counted N SECONDS CMD...: the same, until CMD prints N or more, from
# MARK as the caller set it (a size before the deed began: a deed done
# before the wait is still heard after MARK).
wait_counted() {
  local n=$1 secs=$2 size i
  shift 2
  for ((i = 0; i < secs * 10; i++)); do
    size=$(rec_size)
    if [ "$("$@")" -ge "$n" ]; then
      SEEN=$size
      return 0
    fi
    MARK=$size
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended while waiting for: $*"
    sleep 0.1
  done
  return 1
}
# loudest_half_second FROM TO: the level of the loudest half second between
# two sizes of the recording.
loudest_half_second() { python3 "$LIB_DIR/wav_level.py" "$REC" "$1" "$2" 0.5 | cut -d' ' -f1; }
# quiet_before_mark: QUIET, the level of the second before MARK.
quiet_before_mark() { quietest_before_mark 1; }
# quietest_before_mark SECONDS: QUIET, the level of the quietest of the
# SECONDS whole seconds before MARK.
quietest_before_mark() { quietest_second "$REC" "$MARK" "$1"; }
# level_after_seen SECONDS: LEVEL, the level of the loudest half second from
# MARK until SECONDS after SEEN, once the recording holds them (at most
# 60 s). (The wave writer may write its mix in steps: a deed heard lies
# somewhere after MARK.) Not heard over QUIET by then, the recording is
# listened to for up to 2 s more: on a busy machine the mix may fall behind
# the log.
level_after_seen() {
  local end more
  for more in 0 0.5 1 1.5 2; do
    end=$(awk -v s="$SEEN" -v t="$1" -v m="$more" -v b=$BYTES_PER_SECOND 'BEGIN { printf "%d", s + (t + m) * b }')
    wait_until 60 recorded "$end" || true
    LEVEL=$(loudest_half_second "$MARK" "$end")
    heard && break
  done
  [ "$more" = 0 ] || ! heard || echo "(heard only when listened to for $more s more: the mix fell behind the log)"
}

# ---- moving about ----
# above_the_portal X Y Z: a straight flight from PLACE to (X, Y, Z) that
# would pass through the portal the arrival names (within 3 units of it and
# under its top, 8 over its foot, with 2.5 units to spare each way) is first
# risen above it: Space held (8 units a second) until the way from there
# clears its top; PLACE is then where the player is.
above_the_portal() {
  local need
  need=$(python3 -c "
import math
p = list(map(float, '$PLACE'.split())); t = ($1, $2, $3); o = '$(arrival_value "portal at")'.split()
w = lambda d: (d + 128.0) % 256.0 - 128.0
if len(o) == 3:
    o = list(map(float, o)); dx, dz = w(t[0] - p[0]), w(t[2] - p[2]); ox, oz = w(o[0] - p[0]), w(o[2] - p[2])
    l2 = dx * dx + dz * dz
    f = min(1.0, max(0.0, (ox * dx + oz * dz) / l2)) if l2 > 0 else 0.0
    top = o[1] + 8 + 2.5
    if math.hypot(ox - f * dx, oz - f * dz) < 5.5 and p[1] + f * (t[1] - p[1]) < top and f < 0.9:
        print('%.2f' % ((top + 1 - f * t[1]) / (1 - f)))")
  [ -n "$need" ] || return 0
  echo "the way passes the portal at $(arrival_value "portal at"): rising to $need first"
  local i y
  for ((i = 0; i < 6; i++)); do
    read -r _ y _ <<<"$PLACE"
    awk -v y="$y" -v n="$need" 'BEGIN { exit !(y >= n) }' && return 0
    xdotool keydown --window "$WIN" space sleep "$(awk -v y="$y" -v n="$need" 'BEGIN { printf "%.2f", (n - y) / 8 + 0.3 }')" \
      keyup --window "$WIN" space
    player_at
  done
  fail "the player did not rise to $need over the portal; it is at $PLACE"
}

# fly_near X Y Z WITHIN: the player flies (W held, aimed anew from each place
# the developer's mode logs, a little short of the point, for as long as
# the way left takes at the speed the last try flew: 8 units a second at
# first, the most, and slower on a busy machine, which ticks slowly) until
# it is WITHIN units of (X, Y, Z). W goes down and up in one xdotool call, so a busy machine does
# not lengthen the flight by starting a second one; a try that overshoots
# (flies further than the way it had left) makes the next ones shorter, one
# that leaves the player where it was makes them longer (a press that short
# may fall between two ticks of a busy game). A building that stops it on
# the way is risen over: Space held with W for 2 s (the wall takes the
# forward part of the move, the rest lifts it), and the next try aims down
# from there.
# A try that leaves the player where it was is followed by a rise (W and
# Space held for 2 s) when the game named what held it or when it is the
# second in a row; four in a row end the test, naming what held it.
fly_near() {
  local tries dist flown secs="" stops held rose="" since="" last="" still=0 last_dist="" share=1 shortest=0.15 speed=8
  for ((tries = 0; tries < 20; tries++)); do
    player_at
    # The way left, and how far the last try flew.
    read -r dist flown < <(python3 -c "
import math
p = list(map(float, '$PLACE'.split())); t = ($1, $2, $3); q = list(map(float, '${last:-$PLACE}'.split()))
w = lambda d: (d + 128.0) % 256.0 - 128.0
d = lambda a, b: math.sqrt(w(a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2 + w(a[2] - b[2]) ** 2)
print('%.2f %.2f' % (d(t, p), d(p, q)))")
    echo "the player at $PLACE, $dist from $1 $2 $3"
    awk -v d="$dist" -v w="$4" 'BEGIN { exit !(d <= w) }' && return 0
    if [ "$PLACE" = "$last" ]; then
      held=$(what_held "$since" w)
      echo "the player did not move; $held"
      still=$((still + 1))
      [ "$still" -lt 4 ] || fail "the player did not move toward $1 $2 $3 in $still tries, rising; $held"
      # The next tries are longer (a press too short for a busy game to see
      # moves nothing). Held by something the game named (a trunk or a wall
      # met head-on), or still for a second try, it first rises with W held
      # for 2 s, over anything there.
      share=$(awk -v s="$share" 'BEGIN { print (s * 2 > 1 ? 1 : s * 2) }')
      shortest=$(awk -v s="$shortest" 'BEGIN { print (s * 2 > 1 ? 1 : s * 2) }')
      case "$still $held" in
        "1 "*"nothing the game logged"*) ;;
        *)
          since=$(log_lines)
          xdotool keydown --window "$WIN" w keydown --window "$WIN" space sleep 2 \
            keyup --window "$WIN" space keyup --window "$WIN" w
          rose=1
          continue
          ;;
      esac
    else
      still=0
      [ -z "$rose" ] && awk -v f="$flown" -v l="$last_dist" 'BEGIN { exit !(l != "" && f > l) }' &&
        share=$(awk -v s="$share" 'BEGIN { print s / 2 }')
      # The speed of a whole try that went unhindered (between 1 and 8).
      [ -z "$rose" ] && [ -n "$secs" ] && [ "$last" != "" ] &&
        speed=$(awk -v f="$flown" -v t="$secs" 'BEGIN { v = f / t; printf "%.2f", (v > 8 ? 8 : (v < 1 ? 1 : v)) }')
    fi
    above_the_portal "$1" "$2" "$3"
    last=$PLACE last_dist=$dist
    aim_from "$PLACE" "$AIM_HEADING" "$AIM_PITCH" "$1" "$2" "$3"
    since=$(log_lines)
    stops=$(count "$log" "the player is stopped by a building")
    secs=$(awk -v d="$dist" -v f="$share" -v m="$shortest" -v v="$speed" 'BEGIN { s = f * (d - 0.5) / v; printf "%.2f", (s > 6 ? 6 : (s < m ? m : s)) }')
    xdotool keydown --window "$WIN" w sleep "$secs" keyup --window "$WIN" w
    rose=""
    if [ "$(count "$log" "the player is stopped by a building")" -gt "$stops" ]; then
      rose=1
      xdotool keydown --window "$WIN" w
      over_buildings "$stops"
      xdotool keyup --window "$WIN" w
    fi
  done
  fail "the player did not come within $4 of $1 $2 $3; the last try $(what_held "$since" w)"
}

# ---- the deeds of play, each heard ----
# A row: its name, the function that plays it, and how many seconds its
# sound is listened for after it. Add a row for each new thing the player
# must hear. Rows that leave lasting sounds (the land moving after a land
# spell, lava) go last.
PLAY=(
  "lightning strike_lightning 1.0"
  "missile cast_at_the_land 1.5"
  "volcano cast_a_volcano 2.0"
)

# From where it arrived, the player turns toward the spell of world 0 whose
# way passes its castle and the nearest portal widest and flies low at it
# until it takes it. The pick-up is heard: the second after it stands out of
# the second before the flight (near the spell its own hum sounds).
fly_through_a_spell() {
  local ay py stops i size aimed since
  # (The world behind the main menu logs its spells too: world 0's are the
  # ones after the new game's universe.)
  read -r SPELL_X SPELL_Z < <(awk '/generated universe in/ { s = "" } /spell lies at/ { s = s $(NF - 1) " " $NF " " }
    END { print s }' "$log" | python3 "$LIB_DIR/spell_to_fly_to.py" "$(arrival_value at)" "$(arrival_value "castle at")" "$(arrival_value "portal at")") || true
  [ -n "${SPELL_Z:-}" ] || fail "world 0 holds no spell to find"
  read -r _ ay _ < <(arrival_value at) || fail "no arrival line"
  echo "flying to the spell at $SPELL_X $SPELL_Z"
  aim_from_arrival "$SPELL_X" "$(python3 -c "print($ay - 15)")" "$SPELL_Z"
  quiet_second
  # A house on the way stops the player at its wall: it rises over it
  # (space held a moment) and dives at the spell again from there; a flight
  # that has passed the spell by turns back the same way. A try that left the
  # player where it was (wedged between trunks, say, where the game names
  # nothing new) rises too, with W held, before it dives again.
  local last="" stills=0
  stops=$(count "$log" "the player is stopped by a building")
  since=$(log_lines)
  xdotool keydown --window "$WIN" w
  aimed=$SECONDS
  MARK=$(rec_size)
  for ((i = 0; i < 1200; i++)); do
    size=$(rec_size)
    grep -qF "gameobj: picked up the" "$log" && break
    MARK=$size
    if [ "$(count "$log" "the player is stopped by a building")" -gt "$stops" ] || [ $((SECONDS - aimed)) -gt 15 ]; then
      if [ "$(count "$log" "the player is stopped by a building")" -gt "$stops" ]; then
        stops=$(count "$log" "the player is stopped by a building")
        xdotool keydown --window "$WIN" space
        sleep 1.5
        xdotool keyup --window "$WIN" space
      fi
      xdotool keyup --window "$WIN" w
      grep -qF "gameobj: picked up the" "$log" && break
      player_at
      if [ "$PLACE" = "$last" ]; then
        stills=$((stills + 1))
        echo "the player did not move from $PLACE; $(what_held "$since" w); rising"
        [ "$stills" -lt 4 ] || fail "the player did not move toward the spell at $SPELL_X $SPELL_Z in $stills tries, rising"
        xdotool keydown --window "$WIN" w keydown --window "$WIN" space sleep 2 \
          keyup --window "$WIN" space keyup --window "$WIN" w
        grep -qF "gameobj: picked up the" "$log" && break
        player_at
      else
        stills=0
      fi
      last=$PLACE
      read -r _ py _ <<<"$PLACE"
      aim_from "$PLACE" "$AIM_HEADING" "$AIM_PITCH" "$SPELL_X" "$(python3 -c "print($py - 15)")" "$SPELL_Z"
      since=$(log_lines)
      xdotool keydown --window "$WIN" w
      aimed=$SECONDS
    fi
    sleep 0.1
  done
  xdotool keyup --window "$WIN" w
  grep -qF "gameobj: picked up the" "$log" || fail "the player did not take the spell at $SPELL_X $SPELL_Z; the last try $(what_held "$since" w)"
  SEEN=$size
  grep -F "gameobj: picked up the" "$log" | tail -n1
  sleep 0.3
  shot sound_pick_up.png  # the spell taken: its pillar gone from the view
  level_after_seen 1.0
  echo "pick-up: level $LEVEL in the loudest half second after it, $QUIET the second before the flight"
  heard || fail "the pick-up was not heard (level $LEVEL, before the flight $QUIET)"
}

# A mana ball heard as it flies: the player waits on the way of one
# gatherer's balls, a few units before they come in over the keep (8 over
# the castle's foot; they leave a gatherer 3 over its foot, taken to stand as
# high as the castle), where the way passes the portal the arrival names
# widest (a portal hums loud near by), looking toward the gatherer. The
# loudest half second of the ball's flight (as it passes the player) stands
# out of the second before it was sent. Then the player flies back out to
# where the spell lay, its view level again.
hear_a_mana_ball() {
  local cx cy cz gx gz wx wy wz sends sent brought
  read -r cx cy cz < <(arrival_value "castle at") || fail "the arrival names no castle"
  wait_for_log "$log" "gameobj: a gatherer sends a mana ball from" 60 || fail "no gatherer sent mana"
  read -r gx gz wx wy wz < <(grep -oE "sends a mana ball from -?[0-9]+ -?[0-9]+" "$log" | awk '{ print $(NF - 1), $NF }' |
    python3 -c "
import math, sys
w = lambda d: (d + 128.0) % 256.0 - 128.0
portal = '$(arrival_value "portal at")'.split()
best = None
for gx, gz in sorted(set(tuple(map(float, l.split())) for l in sys.stdin if l.strip())):
    dx, dz = w(gx - $cx), w(gz - $cz)
    d = math.hypot(dx, dz)
    for t in (6, 5, 7, 4, 8, 9, 10):
        if d < t + 4:
            continue
        x, z = $cx + dx * t / d, $cz + dz * t / d
        clear = math.hypot(w(float(portal[0]) - x), w(float(portal[2]) - z)) if portal else 0.0
        if best is None or clear > best[0] + 1.0:
            best = (clear, gx, gz, x % 256.0, $cy + 8 - 5 * t / d, z % 256.0)
print('%.0f %.0f %.2f %.2f %.2f' % best[1:] if best else '')")
  [ -n "${wz:-}" ] || fail "no gatherer stands far enough from the castle"
  echo "the gatherer at $gx $gz: its balls pass $wx $wy $wz"
  fly_near "$wx" "$wy" "$wz" 1.5
  aim_from "$PLACE" "$AIM_HEADING" "$AIM_PITCH" "$gx" "$(python3 -c "print($cy + 3)")" "$gz"
  sends=$(count "$log" "gameobj: a gatherer sends a mana ball from")
  wait_marked "gameobj: a gatherer sends a mana ball from" $((sends + 1)) 30 || fail "no gatherer sent a mana ball"
  # Every gatherer sends at once, and a far one's ball may still be coming
  # in over the keep, by the player, in the second before: the world's own
  # level is the quietest of the three seconds before.
  quietest_before_mark 3
  sent=$MARK
  brought=$(count "$log" "gameobj: a mana ball brought")
  # The picture when the ball is some 15 units off, coming in (balls fly
  # 12 units a second).
  sleep "$(python3 -c "
import math
w = lambda d: (d + 128.0) % 256.0 - 128.0
print(max(0.5, math.hypot(w($gx - $wx), w($gz - $wz)) / 12.0 - 1.25))")"
  shot sound_mana.png  # the ball on its way, the gatherer behind it
  # Every gatherer sends at once: until all of their balls have come in.
  sends=$(($(count "$log" "gameobj: a gatherer sends a mana ball from") - sends))
  grep -F "gameobj: a gatherer sends a mana ball from" "$log" | tail -n "$sends"
  wait_marked "gameobj: a mana ball brought" $((brought + sends)) 30 || fail "not every mana ball came in to the castle"
  LEVEL=$(loudest_half_second "$sent" "$SEEN")
  echo "mana: level $LEVEL in the loudest half second of its flight, $QUIET the quietest second of the three before it was sent"
  heard || fail "the mana ball was not heard (level $LEVEL, before it $QUIET)"
  fly_near "$SPELL_X" "$wy" "$SPELL_Z" 8
  look 320 $((180 + $(python3 -c "print(round($AIM_PITCH / 0.002))")))
}

# The spell on the left button, cast at the land in the view: it flies there.
cast_at_the_land() {
  local casts
  casts=$(count "$log" "gameobj: cast ")
  xdotool click --window "$WIN" 1
  wait_count "$log" "gameobj: cast " $((casts + 1)) 60 || fail "no spell was cast"
  grep -F "gameobj: cast " "$log" | tail -n1
}
# The Volcano put on the left button (the spell screen's arrow keys: it
# stands two places after the Hill), then cast: a cone bursts where it lands.
cast_a_volcano() {
  local eruptions
  left_spell Volcano Right Right Return
  close_spell_screen
  sleep 1       # the screen's click over
  quiet_second  # the second before the cast, not the one before the screen opened
  eruptions=$(count "$log" "gameobj: the Volcano erupts at")
  cast_at_the_land
  wait_count "$log" "gameobj: the Volcano erupts at" $((eruptions + 1)) 60 || fail "the Volcano did not erupt where it landed"
}
# The L key: lightning ahead of the player.
strike_lightning() {
  local bolts
  bolts=$(count "$log" "lightning struck at")
  keys l
  wait_count "$log" "lightning struck at" $((bolts + 1)) 60 || fail "no lightning struck"
}
# Every spell, then up into the air, the view tipped down toward the land
# ahead.
every_spell_and_rise() {
  every_spell
  key_down space
  sleep 2.0
  xdotool keyup --window "$WIN" space
  # Away from the castle's wall, a level view, then tipped down.
  for _ in 1 2 3 4 5; do look 477 180; done
  look 320 300
  for _ in 1 2 3; do look 320 260; done
  sleep 2
}

# ---- a creature attacks and is killed ----
# The Meteor on the left button (the spell screen's arrow keys: it stands one
# place before the Hill) and endless mana (the developer's Ctrl+N).
meteors_at_will() {
  left_spell Meteor Left Return
  close_spell_screen
  endless_mana
}
# kills_near X Z: how many creatures were killed within 16 units (the
# Meteor's reach and some) of (X, Z) (elsewhere, castles, towers and lava kill them too).
kills_near() {
  { grep -F "was killed at" "$log" || true; } | { grep -oE "\([-0-9. ]+\)" || true; } | tr -d '()' | awk -v x="$1" -v z="$2" "$AWK_WRAP"'
    { dx = wrap($1 - x); dz = wrap($3 - z); if (dx * dx + dz * dz < 16 * 16) n++ }
    END { print n + 0 }'
}
# meteors_at N: N clicks, the Meteor on the left button cast N times where
# the view looks; one with neither a creature nor the land in the crosshair
# (the bird swooped out of it, the view level over the land) is refused,
# which is logged too. The bird takes 25 blows to bring the player down: a
# player that fell before its Meteors were cast fails the test.
meteors_at() {
  local casts since
  casts=$(meteors_tried)
  since=$(log_lines)
  sleep 0.5  # the click is taken with the view a frame draws: a busy machine draws a few a second
  [ "$(count "$log" "gameobj: the player fell")" = 0 ] || fail "the bird brought the player down before its Meteors flew"
  xdotool click --window "$WIN" --repeat "$1" --delay 200 1
  wait_until 60 meteors_tried_past $((casts + $1 - 1)) ||
    fail "$1 click(s) cast $(($(meteors_tried) - casts)) Meteors; $(what_held "$since" "Left Mouse Button")"
}
meteors_tried() { echo $(($(count "$log" "gameobj: cast Meteor") + $(count "$log" "gameobj: Meteor was not cast"))); }
meteors_tried_past() { [ "$(meteors_tried)" -gt "$1" ]; }
# out_of_peace: the player, at its castle with its back to it (as it
# arrives or wakes), turns to it, rises and flies backward out of the
# castle's peace, then turns about to face the open land the creatures come
# from.
out_of_peace() {
  turn_about
  key_down space
  sleep 2
  xdotool keyup --window "$WIN" space
  fly_back
  fly_out_from_castle 60
  turn_about
}
# aim_at_bird: the camera turned to where the bird set out from at its
# newest blow (the line's camera is the view's own at the first blow; after
# that the view is where the last turn left it). Sets line, cx, cy, cz.
aim_at_bird() {
  line=$(grep -F "strikes the player at" "$log" | tail -n1)
  read -r cx cy cz <<<"$(strike_value "$line" "a [A-Za-z]* at")"
  if [ -z "${AIMED:-}" ]; then
    aim_from "$(strike_value "$line" "the player at")" "$(strike_value "$line" heading)" "$(strike_value "$line" pitch)" \
      "$cx" "$cy" "$cz"
    AIMED=1
  else
    aim_from "$(strike_value "$line" "the player at")" "$AIM_HEADING" "$AIM_PITCH" "$cx" "$cy" "$cz"
  fi
}
# Out of the castle's peace, the player waits in the air. The bird comes
# and strikes from its strike distance (7 to 10 units), swooping at the
# player and back; a Meteor cast with a creature in the crosshair falls onto
# it and bursts on a creature it meets. So at each blow the player turns to
# the bird (from the newest blow's logged place) and casts a Meteor at it,
# turns again to the bird of the newest blow and casts two more, until the
# bird is killed near where it struck (sound_creature_attack.png after the
# first volley). The combat (from QUIET_END, when the player left the
# castle's peace, to a second after the first blow) and the kill are each
# heard over QUIET, the calm second before.
fight_a_creature() {
  local line cx cy cz calm=$QUIET left=$QUIET_END kills tries blow_seen used cast_before lands
  wait_for_log "$log" "gameobj: combat starts" 120 || fail "the bird did not come for the player in 2 minutes"
  wait_marked "strikes the player at" 1 120 || fail "combat started but no blow fell"
  blow_seen=$SEEN
  used=1
  cast_before=$(count "$log" "gameobj: cast Meteor")
  AIMED=""
  for ((tries = 0; tries < 8; tries++)); do
    # Again at the newest blow: the bird has moved.
    if [ "$tries" -gt 0 ]; then
      wait_count "$log" "strikes the player at" $((used + 1)) 60 || fail "the bird struck no more"
      used=$(count "$log" "strikes the player at")
    fi
    lands=$(count "$log" "gameobj: MeteorMissile lands at")
    aim_at_bird
    echo "$line"
    kills=$(kills_near "$cx" "$cz")
    # A kill by these Meteors is heard after this.
    MARK=$(rec_size)
    meteors_at 1
    aim_at_bird
    meteors_at 2
    [ "$tries" = 0 ] && shot sound_creature_attack.png  # the first volley on its way onto the bird
    wait_count "$log" "gameobj: MeteorMissile lands at" $((lands + 3)) 30 || echo "not all three Meteors have landed"
    grep -F "gameobj: MeteorMissile lands at" "$log" | tail -n +"$((lands + 1))"
    wait_counted $((kills + 1)) 8 kills_near "$cx" "$cz" && break
  done
  [ "$(kills_near "$cx" "$cz")" -gt "$kills" ] ||
    fail "no creature near its blow was killed by $(($(count "$log" "gameobj: cast Meteor") - cast_before)) Meteors in $tries tries"
  grep -F "was killed at" "$log" | tail -n1
  sleep 0.2
  shot sound_creature_killed.png  # where it fell, burning
  level_after_seen 1.0
  echo "creature killed: level $LEVEL in the loudest half second after it, $calm the calm second"
  heard || fail "the creature's end was not heard (level $LEVEL, the calm second $QUIET)"
  # From leaving the castle's peace: the combat's start and the first blow.
  MARK=$left SEEN=$blow_seen
  level_after_seen 1.0
  echo "creature attack: level $LEVEL in the loudest half second up to its first blow, $QUIET the calm second"
  heard || fail "the creature's blow was not heard (level $LEVEL, the calm second $QUIET)"
}

music_volume 0
# ---- the first game (QM_E2E_SOUND=play) ----
if [ "$PART" = play ]; then
REC="$WORK/mix.wav"
record_without_limiter "$REC"
start_game "$WORK/play.log"
grep -qF "sound init OK, 3d mode" "$log" || fail "no sound device opened"
monsters_off
new_game_in_world_0
sleep 3
fly_through_a_spell
hear_a_mana_ball

for row in "${PLAY[@]}"; do
  read -r name deed secs <<<"$row"
  if [ "$name" = lightning ]; then every_spell_and_rise; fi
  # The level of the quietest of the three seconds before (a village's house
  # may land near by in one), then the deed and what it sounds like.
  quiet_second 3
  $deed
  sleep 0.3
  shot "sound_$name.png"  # what is heard, seen as it happens
  sleep "$secs"
  wait_heard 0.5  # a busy machine may mix it later
  echo "$name: level $LEVEL in the loudest half second after it, $QUIET the second before"
  heard || fail "$name was not heard (level $LEVEL, before it $QUIET)"
  sleep 3
done

# The level of the recording over the next second.
next_second() {
  local mark
  mark=$(stat -c %s "$WORK/mix.wav")
  sleep 1
  python3 "$LIB_DIR/wav_level.py" "$WORK/mix.wav" "$mark" "$(stat -c %s "$WORK/mix.wav")" | cut -d' ' -f1
}
# Each level the test waits for is listened for a second at a time, for up
# to 30 s: a busy machine opens the menu and fades its sounds late.
before=$(next_second)
n=$(count "$log" "input: Escape down")
keys Escape
wait_count "$log" "input: Escape down" $((n + 1)) 60 || fail "the game took no Escape"
for _ in $(seq 30); do
  inside=$(next_second)
  awk -v b="$before" -v i="$inside" 'BEGIN { exit !(i < b / 2) }' && break
done
shot sound_game_menu.png
closes=$(count "$log" "gameobj: close_game_menu")
keys Escape
wait_count "$log" "gameobj: close_game_menu" $((closes + 1)) 60 || fail "Escape did not close the game menu"
for _ in $(seq 30); do
  after=$(next_second)
  awk -v a="$after" -v i="$inside" 'BEGIN { exit !(a > 2 * i + 0.0005) }' && break
done
echo "game menu: level $before before it, $inside while it is open, $after after it"
awk -v b="$before" -v i="$inside" 'BEGIN { exit !(i < b / 2) }' || fail "the world's sounds went on in the game menu"
awk -v a="$after" -v i="$inside" 'BEGIN { exit !(a > 2 * i + 0.0005) }' || fail "the world's sounds did not come back"
quit_game
never_full_scale "$WORK/mix.wav"
echo "ok: a spell taken, a mana ball, ${#PLAY[@]} deeds of play heard, the world quiet in the game menu, never full scale"
exit 0
fi

# ---- with creatures ----
# A new game without creatures, a bird placed beyond the player out of its
# castle's peace, and the fight.
REC="$WORK/creatures.wav"
record_without_limiter "$REC"
start_game "$WORK/creatures.log"
monsters_off
new_game_in_world_0
sleep 1
AIM_PITCH=$(arrival_value pitch)
every_spell
meteors_at_will
# A calm second in the castle's peace, the spell screen's clicks over.
sleep 1.5
MARK=$(rec_size)
quiet_before_mark
QUIET_END=$MARK
# The player arrives facing its castle: up, then backward out of its peace
# and out of reach of its shots, facing the open land.
out_of_peace
grep -qF "the player entered a portal" "$log" && fail "the flight went into the portal"
place_beyond BirdMonster 30
fight_a_creature
quit_game
never_full_scale "$REC"

# ---- the music, piece after piece ----
music_volume 10000
record_without_limiter "$WORK/music.wav"
start_game "$WORK/music.log"
sleep 35
quit_game
read -r peak silence length < <(stats "$WORK/music.wav" 2 -1) || fail "no music recording"
echo "music: $length s recorded, longest silence after the first 2 s: $silence s"
awk -v l="$length" 'BEGIN { exit !(l >= 30) }' || fail "only $length s of music were recorded"
awk -v s="$silence" 'BEGIN { exit !(s <= 0.5) }' || fail "a silence of $silence s in the music"
never_full_scale "$WORK/music.wav"
echo "ok: a creature's blow and its death heard, the music without a gap, never full scale"
