#!/usr/bin/env bash
# Land that moves is heard: in the developer mode a held left button raises
# the land where the view meets it, and the rumble of the moving land is in
# OpenAL Soft's recorded mix while it rises, above the level of the second
# before (music off in the configuration).
source "$(dirname "$0")/lib/common.sh"
# The game's mixer keeps up with its ticks, as the recording is read, only
# with the game's whole share of a busy machine: it runs un-niced.
GAME_NICE=0
start_xvfb

mkdir -p "$XDG_CONFIG_HOME/Quillmere"
printf 'int music_volume 0\n' >"$XDG_CONFIG_HOME/Quillmere/config"
printf '[general]\ndrivers=wave\nfrequency=44100\nchannels=stereo\nsample-type=int16\n[wave]\nfile=%s\n' \
  "$WORK/mix.wav" >"$WORK/alsoft.conf"
export ALSOFT_CONF="$WORK/alsoft.conf"
unset ALSOFT_DRIVERS

start_game "$WORK/game.log"
grep -qF "sound init OK, 3d mode" "$log" || fail "no sound device opened"
xdotool mousemove --window "$WIN" 320 180
keys F9 space
# Space logs the position in the developer mode only.
wait_for_log "$log" "at (" 60 || fail "F9 did not enter the developer mode"
# Mouse look: tilt the view down onto the land near by.
for _ in 1 2 3; do look 320 330; done
sleep 2
quiet_second
# The left button held raises the land until its rumble is in the recording.
xdotool mousedown --window "$WIN" 1
wait_heard
xdotool mouseup --window "$WIN" 1
xdotool key --window "$WIN" alt+F4
wait_for_exit "$GAME_PID" 60 || fail "the game did not exit"
GAME_PID=""
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"

echo "recorded level: $QUIET before the land moved, $LEVEL while it rose"
heard || fail "the rising land was not heard"
