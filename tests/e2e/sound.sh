#!/usr/bin/env bash
# Sound end to end, in a real window. With OpenAL Soft's wave writer as the
# sound device the game opens it in 3D, the main menu is quiet with the music
# turned off in the configuration, and a menu key is heard in the recorded
# mix. Without any sound device the game runs silent: a new game is made,
# a world entered and left, and Quit ends the game with exit code 0.
source "$(dirname "$0")/lib/common.sh"
start_xvfb

music_volume 0

# ---- recorded through the wave writer ----
record_to "$WORK/mix.wav"
start_game "$WORK/with_sound.log"
grep -qF "sound init OK, 3d mode" "$log" || fail "no sound device opened"
sleep 2
quiet_second
keys Down
# The loudest half second after the key: on a busy machine the mix falls
# behind, and the key's short sound, averaged over all that is recorded
# after it, would fade into the quiet.
wait_heard 0.5
quit_by_alt_f4

# Levels of the recording: the second before the key, and the loudest half
# second after it.
echo "recorded level: $QUIET before the key, $LEVEL after it"
awk -v q="$QUIET" 'BEGIN { exit !(q < 0.002) }' && heard || fail "the menu key was not heard"

# ---- no sound device at all ----
export ALSOFT_DRIVERS=no-such-driver
rm -f "$WORK/mix.wav"
start_game "$WORK/silent.log"
grep -qF "no sound device: the game runs silent" "$log" || fail "no line about running silent"
keys Return
wait_for_log "$log" "generated universe in" 60 || fail "no universe after 'New game'"
sleep 1
keys Return
wait_count "$log" "generated world in" 2 60 || fail "the chosen world was not generated"
sleep 1
keys Escape Down Down Return
wait_for_log "$log" "menu Game menu: Main menu" 60 || fail "the game menu did not answer"
sleep 2
keys Up Return
wait_for_log "$log" "menu Quillmere: Quit" 60 || fail "Up and Enter did not choose 'Quit'"
wait_for_exit "$GAME_PID" 60 || fail "the game did not exit after Quit"
GAME_PID=""
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
[ ! -e "$WORK/mix.wav" ] || fail "a sound device was opened"
echo "ok: menu key heard in the recorded mix; silent game ran a new game, a world and Quit"
