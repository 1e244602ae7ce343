#!/usr/bin/env bash
# Hostile world scripts that grow a string with no call or loop between the
# steps, compile text nested millions deep, call threads from threads, compile
# a regular expression of 32 million parentheses, make native masks without
# end, ask for a negative stack level or suspend the VM they run in: each
# ends in a script error on screen while
# the game goes on (the screens
# are kept as script_memory_limit_<case>.png in the build folder), the memory
# the game holds beyond what it holds with its own world script never passes
# the scripts' ceiling (256 MB) by more than a little, and SIGTERM then ends
# the game within 5 s. A script placing 100,000 castles meets the world's
# rule, and what the castles it placed grow in 30 s of the menu world stays
# under the ceiling too, frames still drawn, SIGTERM ending the game within
# 2 s with no line per object. The scripts are changed in a private copy of
# the program's folder and run with a time limit of 600 s, so only the
# ceilings and the natives' own bounds can end them soon.
source "$(dirname "$0")/lib/common.sh"
BUILD_DIR=$(dirname "$GAME_DIR")
start_xvfb

private_game_copy
printf 'int script_time_limit 600\n' >"$CONFIG"

peak_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$GAME_PID/status"; }

# The game's own peak, with the shipped world script.
start_game "$WORK/shipped.log"
sleep 2
base_kb=$(peak_kb)
echo "the game with its own world script: peak resident memory $((base_kb / 1024)) MB"
kill -TERM "$GAME_PID"
wait_for_exit "$GAME_PID" 60 || fail "the game did not end after SIGTERM"
GAME_PID=""
limit_kb=$((base_kb + (256 + 32) * 1024))
doubling='  local s = "0123456789abcdef";'
for _ in $(seq 34); do doubling="$doubling s = s + s;"; done

# sigterm_ends NAME MS: SIGTERM ends the game within MS milliseconds, the
# usual way and with exit code 0.
sigterm_ends() {
  local name=$1 most=$2 t0 t1
  t0=$(date +%s%N)
  kill -TERM "$GAME_PID"
  wait_for_exit "$GAME_PID" 60 || fail "$name: the game did not end after SIGTERM"
  t1=$(date +%s%N)
  GAME_PID=""
  echo "$name: SIGTERM ended the game in $(((t1 - t0) / 1000000)) ms"
  [ $(((t1 - t0) / 1000000)) -le "$most" ] || fail "$name: SIGTERM took more than $most ms"
  [ "$EXIT_CODE" = 0 ] || fail "$name: exit code $EXIT_CODE"
  grep -qF "closed all systems" "$log" || fail "$name: no usual shut-down"
}

# run_case NAME BODY ERROR: generate_world replaced by BODY must end in a
# script error matching ERROR (an extended regular expression); an empty ERROR
# asks only that generation ended, either way, and the game lives.
run_case() {
  local name=$1 body=$2 error=$3
  cp "$WORK/main.nut.orig" "$BIN/gen/main.nut"
  printf '\nfunction generate_world(name) {\n  print("hostile script running\\n");\n%s\n}\n' "$body" >>"$BIN/gen/main.nut"
  start_game "$WORK/$name.log"
  if [ -n "$error" ]; then
    wait_for_log "$log" "ERROR MESSAGE SET: Error in world gen script:" 300 || fail "$name: no script error on screen"
    grep -qE -- "$error" "$log" || fail "$name: the error is not '$error'"
  else
    wait_until 300 grep -qE "generated world in|ERROR MESSAGE SET: Error in world gen script:" "$log" ||
      fail "$name: generation did not end"
  fi
  kill -0 "$GAME_PID" 2>/dev/null || fail "$name: the game ended"
  local peak
  peak=$(peak_kb)
  echo "$name: peak resident memory $((peak / 1024)) MB, $(((peak - base_kb) / 1024)) MB over the game's own"
  [ "$peak" -lt "$limit_kb" ] || fail "$name: the game held $((peak / 1024)) MB at its peak"
  sleep 1
  shot "script_memory_limit_$name.png"
  sigterm_ends "$name" 5000
}

run_case straight_line "$doubling" "script memory limit exceeded"
# 16 million deep (a text twice that deep is itself over the ceiling).
run_case nesting '  local o = "(", c = ")"; for (local i = 0; i < 24; i++) { o += o; c += c; } compilestring(o + "1" + c)();' \
  "expression nested too deeply"
run_case threads '  local f; f = function(n) { return newthread(f).call(n + 1); }; f(0);' "script memory limit exceeded"
# A regular expression nested 32 million deep: its compiler bounds the nesting
# and the memory its nodes take.
run_case regexp '  local s = "("; for (local i = 0; i < 25; i++) s += s; regexp(s);' \
  "nested too deeply|script memory limit exceeded"
# Native objects are charged to the script that makes them.
run_case native_objects '  local k = []; while (true) k.push(HmapMask(0));' "script memory limit exceeded"
# A negative stack level is refused.
run_case stack_level '  getstackinfos(-100000);' "stack level must be 0 or more"
# The world script may not leave its VM suspended.
run_case suspend '  suspend();' "the world script suspended itself"

# Placed objects live on after the call and act on every tick (castles shoot,
# their shots leave effects): the world's rule refuses castles past its most,
# and what those placed grow while the menu world runs stays under the ceiling.
cp "$WORK/main.nut.orig" "$BIN/gen/main.nut"
printf '\nfunction generate_world(name) {\n  for (local n = 0; n < 100000; n++) place_castle(n, n * 7);\n}\n' >>"$BIN/gen/main.nut"
log="$WORK/castles.log"
start_game "$log"
wait_for_log "$log" "ERROR MESSAGE SET: Error in world gen script:" 300 || fail "castles: no script error on screen"
grep -qF "the most a script may place" "$log" || fail "castles: the error is not the world's rule"
peak=0
for i in $(seq 6); do
  sleep 5
  kill -0 "$GAME_PID" 2>/dev/null || fail "castles: the game ended"
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$GAME_PID/status")
  [ "$rss" -gt "$peak" ] && peak=$rss
  [ "$i" = 3 ] && shot "script_memory_limit_castles.png"
done
hwm=$(peak_kb)
echo "castles: resident memory at most $((peak / 1024)) MB in 30 s (peak $((hwm / 1024)) MB)," \
  "$(((hwm - base_kb) / 1024)) MB over the game's own peak"
[ "$hwm" -lt "$limit_kb" ] || fail "castles: the game held $((hwm / 1024)) MB at its peak"
sigterm_ends castles 2000
frames=$(grep -oE "^frames: [0-9]+" "$log" | grep -oE "[0-9]+$")
echo "castles: $frames frames drawn"
[ "${frames:-0}" -ge 60 ] || fail "castles: the game drew ${frames:-0} frames"
closing_lines=$(count "$log" "the game is closing")
[ "$closing_lines" -le 2 ] || fail "castles: $closing_lines lines about closing"
[ "$(count "$log" "Error in fx script")" = 0 ] || fail "castles: effect errors at close"
echo "ok: straight-line growth, deep nesting, threads from threads, a deep regular expression, native objects" \
  "without end, a negative stack level and suspending the world script each left the game running under the" \
  "ceiling; 100,000 castles met the world's rule and their growth stayed under it"
