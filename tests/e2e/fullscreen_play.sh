#!/usr/bin/env bash
# Play on a large screen: what the player's window needs is never counted
# against the scripts. On a 3840 x 2160 screen, at high quality with
# anti-aliasing, a new game without creatures is entered in a 1280 x 720
# window; the cheat menu gives every spell, Alt+Enter makes the window
# fullscreen, and Thunderstorm, Volcano, Meteor and Fireball are cast in turn
# while the view turns (QM_E2E_ROUNDS rounds, 1 by default: a longer game is
# played by hand). Each cast lands where it was aimed, no error is ever on
# screen, and the world's objects go on (a stopped world lands nothing). Then
# Alt+Enter gives the window back, the window is resized while playing, and a
# round is played again. Resident memory is printed at 1280 x 720 and after
# the fullscreen rounds. Screenshots in the build folder:
# fullscreen_play_<n>.png (the screen at half size),
# fullscreen_play_resized.png.
# The two plays run as two tests, each from its own start (at this size a
# busy machine draws a frame a second or slower, and the world's time goes
# as slowly): QM_E2E_PLAY=fullscreen (the default) plays the fullscreen
# rounds and gives the window back; QM_E2E_PLAY=resized switches to
# fullscreen and back, then resizes the window and plays its round.
QM_E2E_SCREEN=3840x2160x24
source "$(dirname "$0")/lib/common.sh"
ROUNDS=${QM_E2E_ROUNDS:-1}
PLAY=${QM_E2E_PLAY:-fullscreen}
case "$PLAY" in fullscreen | resized) ;; *) fail "unknown QM_E2E_PLAY=$PLAY" ;; esac
start_xvfb
CONFIG="$XDG_CONFIG_HOME/Quillmere/config"
mkdir -p "$(dirname "$CONFIG")"
# High quality, anti-aliasing (bit 1), vsync and object shadows, high land
# shadows.
printf 'str gfx_quality high\nint flags 14\nint land_shadows 2\n' >"$CONFIG"

log="$WORK/game.log"
start_game "$log" -720 -win
grep -qF "starting d3d in 1280x720" "$log" || fail "the game did not start at 1280 x 720"
monsters_off
new_game_in_world_0
every_spell
# Ctrl+N: endless mana (Ctrl also opens the spell screen: closed again).
opened=$(count "$log" "spells: screen open")
key_down ctrl
keys n
xdotool keyup --window "$WIN" ctrl
wait_count "$log" "spells: screen open" $((opened + 1)) 60 || fail "the spell screen did not open"
keys ctrl
wait_for_log "$log" "mana cheat on" 60 || fail "endless mana did not switch on"

# no_error: fails when the game has put an error on screen.
no_error() {
  if grep -qF "ERROR MESSAGE SET" "$log"; then fail "an error is on screen: $(grep -F "ERROR MESSAGE SET" "$log" | tail -n1)"; fi
}

# choose LEFT RIGHT: LEFT on the left button and RIGHT on the right one,
# each clicked with that button on the spell screen where the screen says it
# lies once drawn.
choose() {
  local opened closed n name button held x0 y0 x1 y1 placed1 placed2 placed
  opened=$(count "$log" "spells: screen open")
  placed1=$(count "$log" "spells: '$1' at") placed2=$(count "$log" "spells: '$2' at")
  keys ctrl
  wait_count "$log" "spells: screen open" $((opened + 1)) 120 || fail "the spell screen did not open"
  for n in 1 2; do
    if [ $n = 1 ]; then name=$1 button=left placed=$placed1; else name=$2 button=right placed=$placed2; fi
    held=$(count "$log" "spells: $name on the $button button")
    # The screen says where each spell lies once it has drawn it at this size.
    wait_count "$log" "spells: '$name' at" $((placed + 1)) 120 || fail "no place of '$name' on the spell screen"
    read -r x0 y0 x1 y1 < <(grep -F "spells: '$name' at" "$log" | tail -n1 | grep -oE "at [0-9 -]+" | cut -c4-)
    xdotool mousemove --window "$WIN" $(((x0 + x1) / 2)) $(((y0 + y1) / 2))
    sleep 0.2
    xdotool click --window "$WIN" $([ $button = left ] && echo 1 || echo 3)
    wait_count "$log" "spells: $name on the $button button" $((held + 1)) 120 || fail "'$name' was not put on the $button button"
  done
  closed=$(count "$log" "spells: screen closed")
  keys ctrl
  wait_count "$log" "spells: screen closed" $((closed + 1)) 120 || fail "the spell screen did not close"
}

# cast NAME BUTTON: a click of BUTTON (1 left, 3 right) casts NAME where the
# view meets the land (on round while the view meets none); it must land
# within 3 units of where it was aimed, across the world's wrap. Sets AIM to
# where it was aimed. (A Meteor falls for seconds of the world's time: at
# this size a busy machine draws a frame every few seconds, each moving the
# world on by a quarter of a second at most, and its landing is waited for
# up to 5 minutes.)
cast() {
  local name=$1 casts lands tries=0 landed cls
  case "$name" in
    Thunderstorm) cls=ThunderstormMissile ;; Volcano) cls=VolcanoMissile ;; Meteor) cls=MeteorMissile ;; *) cls=$name ;;
  esac
  while :; do
    casts=$(count "$log" "gameobj: cast $name")
    lands=$(count "$log" "gameobj: $cls lands at")
    xdotool click --window "$WIN" "$2"
    for _ in $(seq 300); do
      [ "$(count "$log" "gameobj: cast $name")" -gt "$casts" ] && break
      sleep 0.1
    done
    [ "$(count "$log" "gameobj: cast $name")" -gt "$casts" ] && break
    tries=$((tries + 1))
    [ $tries -lt 10 ] || fail "'$name' was never cast"
    look $((CX + 60)) "$CY"
  done
  AIM=$(grep -F "gameobj: cast $name" "$log" | tail -n1 | grep -oE "at \([-0-9. ]+\)" | tr -d 'at()')
  wait_count "$log" "gameobj: $cls lands at" $((lands + 1)) 300 || fail "'$name' cast at ($AIM) never landed"
  landed=$(grep -F "gameobj: $cls lands at" "$log" | tail -n1 | grep -oE "at \([-0-9. ]+\)" | tr -d 'at()')
  python3 -c "
import math, sys
a = list(map(float, '$AIM'.split())); b = list(map(float, '$landed'.split()))
w = lambda d: (d + 128.0) % 256.0 - 128.0
sys.exit(0 if math.hypot(w(a[0] - b[0]), w(a[2] - b[2])) < 3.0 else 1)" ||
    fail "'$name' aimed at ($AIM) landed at ($landed)"
  echo "$name aimed at ($AIM), landed at ($landed)"
}

# play_round: the four spells, two on the buttons at a time, each cast after
# a turn of the view; every aim differs from the one before (the world goes
# on: a stopped world once landed every cast at one point).
play_round() {
  local last="" pair
  for pair in "Thunderstorm Volcano" "Meteor Fireball"; do
    set -- $pair
    choose "$1" "$2"
    look $((CX + 120)) "$CY"
    cast "$1" 1
    [ "$AIM" != "$last" ] || fail "two casts aimed at one point ($AIM) though the view turned"
    last=$AIM
    look $((CX + 120)) "$CY"
    cast "$2" 3
    [ "$AIM" != "$last" ] || fail "two casts aimed at one point ($AIM) though the view turned"
    last=$AIM
    no_error
  done
}

# big_shot NAME: the whole screen, kept at half its size in the build folder
# (a full 3840 x 2160 picture takes a busy machine a minute to write).
big_shot() { import -window root -resize 50% "$(dirname "$GAME_DIR")/$1" || fail "screenshot $1 failed"; }

# middle: CX CY, the middle of the window's client area.
middle() {
  local w h
  read -r _ _ w h < <(geometry "$WIN")
  CX=$((w / 2)) CY=$((h / 2))
}

# Up into the air, the castle behind (the player arrives with its back to
# it: the casts go round the open land, not into its village), the view
# tipped down at the land ahead.
middle
look "$CX" "$CY"
key_down space
sleep 2.0
xdotool keyup --window "$WIN" space
for _ in 1 2 3 4; do look "$CX" $((CY + 150)); done
echo "resident at 1280 x 720: $(awk '/VmRSS|VmHWM/ { printf "%s %s kB  ", $1, $2 }' /proc/$GAME_PID/status)"

xdotool key --window "$WIN" alt+Return
wait_for_log "$log" "resized d3d to 3840x2160 fullscreen" 120 || fail "Alt+Enter did not switch to fullscreen"
wait_geometry "$WIN" "0 0 3840 2160" 60 || fail "after Alt+Enter the window is $(geometry "$WIN"), not the screen"
xdotool windowfocus --sync "$WIN" 2>/dev/null || true
if [ "$PLAY" = fullscreen ]; then
  middle
  look "$CX" "$CY"
  for ((round = 1; round <= ROUNDS; round++)); do
    play_round
    big_shot "fullscreen_play_$round.png"
  done
  echo "resident after $ROUNDS fullscreen rounds: $(awk '/VmRSS|VmHWM/ { printf "%s %s kB  ", $1, $2 }' /proc/$GAME_PID/status)"
fi

# Back to the window.
xdotool key --window "$WIN" alt+Return
wait_for_log "$log" "resized d3d to 1280x720 windowed" 120 || fail "Alt+Enter did not go back to the window"
if [ "$PLAY" = resized ]; then
  # A resize while playing.
  xdotool windowsize "$WIN" 1920 1080
  wait_for_log "$log" "resized d3d to 1920x1080 windowed" 120 || fail "no device resize to the new window size"
  xdotool windowfocus --sync "$WIN" 2>/dev/null || true
  middle
  look "$CX" "$CY"
  play_round
  shot "fullscreen_play_resized.png"
fi
no_error
keys alt+F4
wait_for_exit "$GAME_PID" 60 || fail "the game did not exit"
GAME_PID=""
if [ "$PLAY" = fullscreen ]; then
  echo "ok: $ROUNDS rounds of four spells at 3840 x 2160 fullscreen, each where it was aimed, and back to the window"
else
  echo "ok: fullscreen and back, then a round of four spells after a resize, each where it was aimed"
fi
