#!/usr/bin/env bash
# A modder's "save, spot the mistake, save again" within one second: the
# sound script is saved broken, its error shows, and the fix is saved in the
# same second, written in place at the same size, so that only the
# nanoseconds of the file's time tell the two saves apart. The fix runs (its
# line is logged) and the error leaves the screen (before and after kept as
# script_fix_same_second_broken.png and script_fix_same_second.png in the
# build folder). Then a broken save and its fix made as many editors save, a
# new file renamed over the old, both at the very time and size of the first
# fix: the new file (inode) tells them apart. The script is edited in a
# private copy of the program's folder.
source "$(dirname "$0")/lib/common.sh"
start_xvfb

private_game_copy
# A sound script of the test's own, not the data the build links to.
rm "$BIN/sound"
cp -rL "$GAME_DIR/sound" "$BIN/sound"
SCRIPT="$BIN/sound/sound.nut"
cp "$SCRIPT" "$WORK/sound.nut.orig"

# version LINE: the shipped script with LINE added, padded so that every
# version has one size.
version() {
  cp "$WORK/sound.nut.orig" "$WORK/sound.nut.new"
  printf '%-48s\n' "$1" >>"$WORK/sound.nut.new"
}
# save_in_place NANOSECONDS: the version written over the script's own file,
# its time NANOSECONDS into the second S. The game is held meanwhile, so
# that its once-a-second look sees the save whole, never the write before
# the time is set.
save_in_place() {
  kill -STOP "$GAME_PID"
  cat "$WORK/sound.nut.new" >"$SCRIPT"
  touch -d "@$S.$1" "$SCRIPT"
  kill -CONT "$GAME_PID"
}
# save_renamed NANOSECONDS: the version saved as a new file, renamed over
# the script.
save_renamed() {
  cp "$WORK/sound.nut.new" "$SCRIPT.tmp"
  touch -d "@$S.$1" "$SCRIPT.tmp"
  mv "$SCRIPT.tmp" "$SCRIPT"
}
errors() { count "$log" "ERROR MESSAGE SET: Error in sound script:"; }

start_game "$WORK/game.log"
[ "$(errors)" = 0 ] || fail "the shipped sound script failed"
S=$(date +%s)

# ---- in place: only the nanoseconds differ
version 'throw "broken on purpose";'
save_in_place 100000000
wait_count "$log" "ERROR MESSAGE SET: Error in sound script:" 1 30 || fail "the broken save was not run"
grep -qF "broken on purpose" "$log" || fail "the error does not show what the script threw"
shot script_fix_same_second_broken.png
version 'print("the fix ran\n");'
save_in_place 600000000
wait_for_log "$log" "the fix ran" 30 || fail "the fix saved within the second of the broken save was not run"
sleep 1
shot script_fix_same_second.png
[ "$(errors)" = 1 ] || fail "the fix ended in an error"

# ---- renamed over: the very time and size of the fix, another file
version 'throw "broken on purpose, again";'
save_renamed 600000000
wait_count "$log" "ERROR MESSAGE SET: Error in sound script:" 2 30 || fail "the renamed broken save was not run"
version 'print("the second fix ran\n");'
save_renamed 600000000
wait_for_log "$log" "the second fix ran" 30 || fail "the renamed fix was not run"
[ "$(errors)" = 2 ] || fail "the second fix ended in an error"

xdotool key --window "$WIN" alt+F4
wait_for_exit "$GAME_PID" 60 || fail "the game did not exit after Alt+F4"
GAME_PID=""
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo "ok: $(count "$log" "sound script changed, reloading") reloads;" \
  "each fix saved within the second of its broken save ran"
