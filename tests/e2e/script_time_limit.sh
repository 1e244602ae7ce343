#!/usr/bin/env bash
# World scripts that never end: an endless loop at start-up, then through hot
# reload an endless generator and a recursion through natives, each end in
# "script ran too long" on screen (kept as script_time_limit.png in the build
# folder) while the game goes on; a mended script generates again. Then,
# with a limit no test would wait for, SIGTERM and Alt+F4 during endless
# script and erosion work end the game with its usual shut-down. Last, an
# effect script whose update_fx (called every tick) takes seconds is refused
# within seconds, once on screen, never called again, and the game ticks on.
# The scripts are changed in a private copy of the program's folder; the time
# limits come from the configuration ("script_time_limit", in seconds).
source "$(dirname "$0")/lib/common.sh"
BUILD_DIR=$(dirname "$GAME_DIR")
start_xvfb

private_game_copy

put_main() {
  # Renamed into place, as editors save: the reload sees one whole file.
  mv "$WORK/main.nut.new" "$BIN/gen/main.nut"
}
# with_generate_world BODY: the shipped main.nut with generate_world replaced.
with_generate_world() {
  cp "$WORK/main.nut.orig" "$WORK/main.nut.new"
  printf '\nfunction generate_world(name) {\n  print("hostile script running\\n");\n%s\n}\n' "$1" >>"$WORK/main.nut.new"
  put_main
}
too_long() { count "$log" "script ran too long (over 3 s"; }
alive() { kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended: $1"; }

# ---- an endless loop at start-up
printf 'int script_time_limit 3\nint script_event_time_limit 3\n' >"$CONFIG"
with_generate_world '  local n = 0; while (true) n++;'
start_game "$WORK/game.log"
[ "$(too_long)" -ge 1 ] || fail "the endless loop at start-up did not end in the time-limit error"
grep -qF "ERROR MESSAGE SET: Error in world gen script:" "$log" || fail "the error was not put on screen"
grep -qF "in generate_world()" "$log" || fail "the error does not name where the script was"
if command -v import >/dev/null; then
  import -window "$WIN" "$BUILD_DIR/script_time_limit.png" || fail "screenshot failed"
fi
alive "after the endless loop"

# ---- hot reload: an endless generator
with_generate_world '  local g = function() { local i = 0; while (true) yield i++; }; foreach (v in g()) {}'
wait_count "$log" "script ran too long (over 3 s" 2 120 || fail "the endless generator did not end in the error"
alive "after the endless generator"

# ---- hot reload: recursion through natives, each level catching the failure
with_generate_world '  local f; f = function(x) { while (true) { try { [0].map(f); } catch (e) {} } }; f(0);'
wait_count "$log" "script ran too long (over 3 s" 3 120 || fail "the recursion through natives did not end in the error"
alive "after the recursion through natives"

# ---- the mended script generates again
gens=$(count "$log" "generated world in")
cp "$WORK/main.nut.orig" "$WORK/main.nut.new"
put_main
wait_count "$log" "generated world in" $((gens + 1)) 120 || fail "the mended script did not generate"
quit_by_alt_f4

# ---- closing during endless work ends the game with its usual shut-down
printf 'int script_time_limit 86400\nint script_event_time_limit 86400\n' >"$CONFIG"
with_generate_world '  while (true) { for (local i = 0; i < 100000; i++) {} gen_droplet_erosion(30000, null); }'
for how in TERM alt+F4; do
  log="$WORK/close_$how.log"
  launch_game "$log" -360 -win
  WIN=$(wait_for_window "Quillmere 0.22" 60) || fail "no window"
  wait_for_log "$log" "hostile script running" 120 || fail "the endless script did not start"
  wait_for_log "$log" "erosion droplets in" 120 || fail "no erosion ran"
  if [ "$how" = TERM ]; then
    kill -TERM "$GAME_PID"
  else
    xdotool key --window "$WIN" alt+F4
  fi
  wait_for_exit "$GAME_PID" 60 || fail "the game did not end after $how during endless work"
  GAME_PID=""
  [ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after $how"
  grep -qF "a close request stops the running work" "$log" || fail "$how did not stop the work"
  grep -qF "closed all systems" "$log" || fail "no usual shut-down after $how"
  ! grep -qF "script ran too long" "$log" || fail "the time limit, not $how, ended the work"
done

# ---- an effect call made every tick that takes 2 s: refused within seconds
# at the tick's limit (the event limit stays at its default 10 s), after
# which the game ticks on (each tick logged: 40 more within a minute, at
# whatever pace the machine allows) without calling it again.
rm -f "$CONFIG"
cp "$WORK/main.nut.orig" "$WORK/main.nut.new"
put_main
rm "$BIN/test"
cp -rL "$GAME_DIR/test" "$BIN/test"
cp "$BIN/test/fx.nut" "$WORK/fx.nut.orig"
QM_LOG_TICKS=1 start_game "$WORK/slow_fx.log"
last_tick() { grep -oE '^tick [0-9]+$' "$log" | tail -n 1 | cut -d' ' -f2; }
[ -n "$(last_tick)" ] || fail "no tick was logged"
# ticked_past N: whether the game has logged a tick past N.
ticked_past() { [ "$(last_tick)" -gt "$1" ]; }
{
  sed '/^function update_fx(/d' "$WORK/fx.nut.orig"
  cat <<'EOF'
function update_fx(dt) {
  print("slow update_fx\n");
  local n = 0;
  for (local i = 0; i < 40000000; i++) n += i;
}
EOF
} >"$WORK/fx.nut.new"
mv "$WORK/fx.nut.new" "$BIN/test/fx.nut"
edited=$(date +%s)
wait_for_log "$log" "slow update_fx" 30 || fail "the slow effect script was not run"
wait_for_log "$log" "ERROR MESSAGE SET: Error in fx script:" 8 ||
  fail "the slow update_fx was not refused within seconds"
refused=$(($(date +%s) - edited))
grep -qF "script ran too long (a call made every tick took over" "$log" || fail "the error does not say what ran too long"
grep -qF "in update_fx()" "$log" || fail "the error does not name update_fx"
before=$(last_tick)
wait_until 60 ticked_past $((before + 40)) ||
  fail "after the refusal the game ran only $(($(last_tick) - before)) ticks in a minute"
[ "$(count "$log" "slow update_fx")" = 1 ] || fail "the refused update_fx was called again"
# Shown once, with the call that ran too long: the calls refused in the
# seconds since (every tick's update_fx and effects) show nothing.
[ "$(count "$log" "ERROR MESSAGE SET: Error in fx script:")" = 1 ] || fail "the refusal was shown again at later calls"
grep -qF "takes no more calls until it is edited" "$log" || fail "the error does not say the script takes no more calls"
alive "after the slow effect script"
quit_by_alt_f4
grep -F "called every tick or frame: longest call" "$log" || true
echo "ok: three endless scripts ended in the time-limit error and the game went on; SIGTERM and Alt+F4 stopped endless work;" \
  "a 2 s update_fx was refused in ${refused} s, never called again, and the game ticked on"
