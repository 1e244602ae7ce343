#!/usr/bin/env bash
# An effect script whose update_fx adds 1,000 endless particles every tick
# (20,000 a second, half blend, half glow, over the whole world): the game
# keeps running the menu world and drawing frames, shows no script error
# (particles past the script's share are dropped), and its resident memory
# after FLOOD_SECONDS (45 unless QM_FLOOD_SECONDS says otherwise) is within
# 16 MB of what it held after 15 s, where pools growing without bound held
# 20,000 more particles a second (150 MB a minute at 20 ticks a second, a
# third of that on a machine so busy that the ticks fall to 7 a second).
# The script is changed in a private copy of the program's folder; resident
# memory is printed every 5 s, and at the end the frames drawn and the
# processor time they took (figures to compare, never checked:
# QM_FLOOD_PER_TICK=0 runs the shipped effects alone).
source "$(dirname "$0")/lib/common.sh"
FLOOD_SECONDS=${QM_FLOOD_SECONDS:-45}
BASE_SECONDS=15
PER_TICK=${QM_FLOOD_PER_TICK:-1000}  # 0: the shipped effects alone, to compare
start_xvfb

private_game_copy
rm "$BIN/test"
cp -rL "$GAME_DIR/test" "$BIN/test"
cat >>"$BIN/test/fx.nut" <<EOF

flood_params <- { accel = make4f(0, 0, 0, 0), life = 1e30, delay = 0.0, size = 1.0, mapU = 0, mapV = 0, mapSize = 64,
                  startRoll = 0.0, rollScale = 0.0, colorAnim = null, sizeAnim = null, rollAnim = null,
                  color = 0xFFFFFFFF };
flood_still <- make4f(0, 0, 0, 0);
flood_ticks <- 0;
function update_fx(dt)
{
  for (local i = 0; i < $PER_TICK; i++) {
    local at = make4f(frnd() * 256.0, 10.0 + frnd() * 30.0, frnd() * 256.0, 1.0);
    if (i & 1) add_glow_particle(at, flood_still, flood_params);
    else add_blend_particle(at, flood_still, flood_params);
  }
  if (++flood_ticks % 200 == 0) print("flood: " + flood_ticks + " ticks\\n");
}
EOF

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$GAME_PID/status"; }

start_game "$WORK/flood.log"
wait_for_log "$log" "flood: 200 ticks" 120 || fail "the flooding update_fx did not run"
t0=$SECONDS
base=""
while [ $((SECONDS - t0)) -lt "$FLOOD_SECONDS" ]; do
  sleep 5
  kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended"
  rss=$(rss_kb)
  echo "after $((SECONDS - t0)) s: resident memory $((rss / 1024)) MB, $(grep -c '^flood: ' "$log") x 200 ticks flooded"
  [ -z "$base" ] && [ $((SECONDS - t0)) -ge "$BASE_SECONDS" ] && base=$rss
done
shot effect_flood.png
end=$(rss_kb)
# Processor time of all the game's threads (the software renderer's too), in ms.
cpu_ms=$(awk '{print int(($14 + $15) * 1000 / '"$(getconf CLK_TCK)"')}' "/proc/$GAME_PID/stat")
grep -qF "Error in fx script" "$log" && fail "the flood ended in a script error: $(grep -F -A1 'Error in fx script' "$log" | head -n2)"
kill -TERM "$GAME_PID"
wait_for_exit "$GAME_PID" 60 || fail "the game did not end after SIGTERM"
GAME_PID=""
grep -E "^(frames|ticks): " "$log" || true
frames=$(grep -oE "^frames: [0-9]+" "$log" | grep -oE "[0-9]+$")
[ "${frames:-0}" -ge 60 ] || fail "the game drew ${frames:-0} frames"
echo "processor time $cpu_ms ms until SIGTERM, $((cpu_ms / frames)) ms a frame drawn"
echo "resident memory $((base / 1024)) MB after $BASE_SECONDS s, $((end / 1024)) MB after $FLOOD_SECONDS s"
[ "$end" -le $((base + 16 * 1024)) ] || fail "the game grew $(((end - base) / 1024)) MB under the flood"
echo "ok: 1,000 endless particles a tick for $FLOOD_SECONDS s left the game running, no script error, its memory flat"
