#!/usr/bin/env bash
# Land that moves is heard: in the developer mode a held left button raises
# the land where the view meets it, and the rumble of the moving land is in
# OpenAL Soft's recorded mix while it rises, above the level of the second
# before (music off in the configuration).
source "$(dirname "$0")/lib/common.sh"
start_xvfb

music_volume 0
record_to "$WORK/mix.wav"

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
quit_by_alt_f4

echo "recorded level: $QUIET before the land moved, $LEVEL while it rose"
heard || fail "the rising land was not heard"
