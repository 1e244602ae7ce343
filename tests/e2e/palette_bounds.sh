#!/usr/bin/env bash
# World colour tables ("gen/palettes.csv") past their bounds, in a private
# copy of the program's folder: a header of 200,000 columns over 90,000 short
# rows or over 300,000 rows of one name, one name on 200,000 rows, 257
# columns over three rows, a row of 1 MiB, and rows cut by NUL bytes. Each
# start reaches its first main-menu frame with the error naming the file and
# the line on screen, the game's peak memory under its peak with the shipped
# table plus the world script's ceiling (256 MB), and SIGTERM ends it as
# usual; the time to the first menu frame is printed, not judged. Then the
# first shape saved while the game runs: the error shows, the menu world is
# made again on the palettes read last, the game goes on (kept as
# palette_bounds_edit.png in the build folder), and the shipped table saved
# back is read without error.
source "$(dirname "$0")/lib/common.sh"
start_xvfb

private_game_copy
TABLE="$BIN/gen/palettes.csv"
cp "$TABLE" "$WORK/palettes.csv.orig"

peak_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$GAME_PID/status"; }
errors() { count "$log" "ERROR MESSAGE SET: Error in world gen script:"; }

# timed_start NAME: starts the game on the table in place and waits (at most
# 300 s) for its first main-menu frame; prints the time it took.
timed_start() {
  local t0 t1
  t0=$(date +%s%N)
  launch_game "$WORK/$1.log" -360 -win
  wait_until 300 grep -qF "first main menu frame" "$log" || fail "$1: no main-menu frame in 300 s"
  t1=$(date +%s%N)
  START_MS=$(((t1 - t0) / 1000000))
}

# sigterm_ends NAME: SIGTERM ends the game the usual way, with exit code 0.
sigterm_ends() {
  kill -TERM "$GAME_PID"
  wait_for_exit "$GAME_PID" 60 || fail "$1: the game did not end after SIGTERM"
  GAME_PID=""
  [ "$EXIT_CODE" = 0 ] || fail "$1: exit code $EXIT_CODE"
  grep -qF "closed all systems" "$log" || fail "$1: no usual shut-down"
}

# The game's own peak and start-up, with the shipped table.
timed_start shipped
sleep 2
[ "$(errors)" = 0 ] || fail "the shipped table gave an error"
base_kb=$(peak_kb)
echo "shipped table: first menu frame after $START_MS ms, peak resident memory $((base_kb / 1024)) MB"
sigterm_ends shipped
limit_kb=$((base_kb + (256 + 32) * 1024))

# The shapes, each under 1 MiB but the one that is over it on purpose.
awk 'BEGIN { printf "name"; for (i = 0; i < 200000; i++) printf ",c"; for (r = 0; r < 90000; r++) printf "\n%d", r; print "" }' \
  >"$WORK/wide_many_rows.csv"
awk 'BEGIN { printf "name"; for (i = 0; i < 200000; i++) printf ",c"; for (r = 0; r < 300000; r++) printf "\nx"; print "" }' \
  >"$WORK/wide_one_name.csv"
awk 'BEGIN { printf "name,ground"; for (r = 0; r < 200000; r++) printf "\nx,1"; print "" }' >"$WORK/one_name.csv"
awk 'BEGIN { printf "name"; for (i = 1; i < 257; i++) printf ",c%d", i; print "\na,1\nb,2\nc,3" }' >"$WORK/columns_257.csv"
awk 'BEGIN { printf "name,ground\nsea,"; for (i = 0; i < 65536; i++) printf "1111111111111111"; print "" }' \
  >"$WORK/row_1mib.csv"
awk 'BEGIN { printf "name,ground"; for (r = 0; r < 2000; r++) printf "\nx%c,1,2", 0; print "" }' >"$WORK/nul_rows.csv"

# run_shape NAME ERROR: the game started on the shape NAME shows ERROR (a
# part of the error's text after the file's name).
run_shape() {
  local name=$1 error=$2 peak
  cp "$WORK/$name.csv" "$TABLE"
  timed_start "$name"
  wait_for_log "$log" "gen/palettes.csv$error" 30 || fail "$name: no error '$error' naming the file"
  [ "$(errors)" -ge 1 ] || fail "$name: the error is not on screen"
  kill -0 "$GAME_PID" 2>/dev/null || fail "$name: the game ended"
  peak=$(peak_kb)
  echo "$name ($(stat -c %s "$WORK/$name.csv") bytes): first menu frame after $START_MS ms," \
    "peak resident memory $((peak / 1024)) MB, $(((peak - base_kb) / 1024)) MB over the game's own"
  [ "$peak" -lt "$limit_kb" ] || fail "$name: the game held $((peak / 1024)) MB at its peak"
  sigterm_ends "$name"
}

run_shape wide_many_rows ": line 1: more than 256 columns"
run_shape wide_one_name ": line 1: more than 256 columns"
run_shape one_name ": line 1026: more than 1024 palettes"
run_shape columns_257 ": line 1: more than 256 columns"
run_shape row_1mib " is too large"
run_shape nul_rows ": line 1026: more than 1024 palettes"

# Saved while the game runs: the once-a-second look reads it, refuses it and
# makes the menu world again on the palettes it read at start (the world
# script, in the copy, logs how many it sees).
cp "$WORK/palettes.csv.orig" "$TABLE"
printf '\n::shipped_generate_world <- generate_world;\nfunction generate_world(name) {\n  print("palettes seen by generate_world: " + world_palettes.len() + "\\n");\n  ::shipped_generate_world(name);\n}\n' \
  >>"$BIN/gen/main.nut"
start_game "$WORK/edit.log"
[ "$(errors)" = 0 ] || fail "edit: the shipped table gave an error"
made=$(count "$log" "generated world in")
cp "$WORK/wide_many_rows.csv" "$TABLE.new"
mv "$TABLE.new" "$TABLE"
wait_for_log "$log" "world palettes changed, reloading" 30 || fail "edit: the saved table was not read"
wait_for_log "$log" "gen/palettes.csv: line 1: more than 256 columns" 30 || fail "edit: no error naming the file"
wait_count "$log" "generated world in" $((made + 1)) 120 || fail "edit: the world was not made again"
sleep 1
kill -0 "$GAME_PID" 2>/dev/null || fail "edit: the game ended"
shot palette_bounds_edit.png
[ "$(errors)" -ge 1 ] || fail "edit: the error is not on screen"
palettes_seen=$(grep -oE "^palettes seen by generate_world: [0-9]+" "$log" | sort -u)
[ "$(printf '%s\n' "$palettes_seen" | wc -l)" = 1 ] && [ "${palettes_seen##* }" -ge 5 ] ||
  fail "edit: the worlds saw other palettes than the shipped ones: $palettes_seen"
peak=$(peak_kb)
echo "edit in play: peak resident memory $((peak / 1024)) MB, $(((peak - base_kb) / 1024)) MB over the game's own"
[ "$peak" -lt "$limit_kb" ] || fail "edit: the game held $((peak / 1024)) MB at its peak"
# The shipped table saved back is read without a new error.
errs=$(errors)
made=$(count "$log" "generated world in")
cp "$WORK/palettes.csv.orig" "$TABLE.new"
mv "$TABLE.new" "$TABLE"
wait_count "$log" "world palettes changed, reloading" 2 30 || fail "edit: the shipped table saved back was not read"
wait_count "$log" "generated world in" $((made + 1)) 120 || fail "edit: the world was not made again"
[ "$(errors)" = "$errs" ] || fail "edit: the shipped table saved back gave an error"
sigterm_ends edit
echo "ok: every table past its bounds was refused at start and in play, naming the file, the game going on"
