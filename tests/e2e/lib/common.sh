# Shared helpers of the end-to-end tests: a private Xvfb server, private
# config/data folders, and waiting for windows and log lines.
#
# QM_E2E_SCREEN=WxHxD in the environment: the server's screen (1280x1024x24
# unless set).
#
# QM_E2E_WM=openbox in the environment: start_xvfb also starts that window
# manager on the server, so the game meets a real desktop (frames, focus,
# fullscreen granted by the manager) instead of a bare X server.
set -euo pipefail

GAME=${1:?usage: $0 path/to/game}
GAME_DIR=$(cd "$(dirname "$GAME")" && pwd)
LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d)
XVFB_PID=""
WM_PID=""
GAME_PID=""

LOAD_PIDS=""
WATCHDOG_PID=""

# The game and the launcher run niced (QM_E2E_NICE, 5 unless set): on a busy
# machine the steps of the test that drives them (xdotool, grep, python, the
# X server) then get the processor before the games' drawing does, which
# takes every cycle it is given. (Niced further, a game beside other busy
# processes gets too little of the processor.)
GAME_NICE=${QM_E2E_NICE:-5}

cleanup() {
  [ -n "$WATCHDOG_PID" ] && { kill "$WATCHDOG_PID" 2>/dev/null; wait "$WATCHDOG_PID" 2>/dev/null; } || true
  stop_load
  [ -n "$GAME_PID" ] && kill -9 "$GAME_PID" 2>/dev/null || true
  [ -n "$WM_PID" ] && { kill "$WM_PID" 2>/dev/null; wait "$WM_PID" 2>/dev/null; } || true
  # Waited for: a server still going away holds its display's socket, which
  # the next test's server may be given the number of.
  [ -n "$XVFB_PID" ] && x_servers_locked bash -c "kill $XVFB_PID 2>/dev/null; while kill -0 $XVFB_PID 2>/dev/null; do sleep 0.05; done" || true
  [ -n "$XVFB_PID" ] && { wait "$XVFB_PID" 2>/dev/null || true; }
  rm -rf "$WORK"
}

# x_servers_locked CMD...: runs CMD while no other test starts or stops an X
# server. A server going away removes its display's socket by name, after
# letting go of the display's lock: a server started meanwhile (tests run at
# once from several trees) would be given that number and lose its socket.
x_servers_locked() {
  local lock="${TMPDIR:-/tmp}/quillmere-e2e-xservers.lock"
  if command -v flock >/dev/null; then flock -w 120 "$lock" "$@"; else "$@"; fi
}
trap cleanup EXIT

# A test that runs out of its time (QM_E2E_TIMEOUT seconds, the test runner's
# limit for it, which tests/CMakeLists.txt passes) is ended by the runner
# without a word. Twenty seconds before that, a watchdog prints what the test
# is doing then (the commands it waits on, for how long), the end of each
# game log, and everything that may hold the player of the game that runs
# (what_held over its log's last 200 lines).
start_watchdog() {
  local secs=$((${QM_E2E_TIMEOUT:-600} - 20)) me=$$
  (
    trap 'kill "$nap" 2>/dev/null; exit 0' TERM
    sleep "$secs" &
    nap=$!
    wait "$nap"
    local self=$BASHPID
    {
      echo "WATCHDOG: the test still runs after $secs s; what it runs now:"
      ps -e -o pid=,ppid=,etimes=,args= | awk -v me="$me" -v self="$self" '
        { pid[NR] = $1; par[$1] = $2; line[$1] = $0 }
        END { for (i = 1; i <= NR; i++) { p = pid[i]; q = p
                while (q != "" && q != me && q != 1 && q != 0) q = par[q]
                if (q == me && p != me && p != self && par[p] != self) print "  " line[p] } }'
      for f in "$WORK"/*.log; do [ -f "$f" ] && { echo "--- $f"; tail -n 20 "$f"; }; done
    } >&2
    kill -USR1 "$me" 2>/dev/null
  ) &
  WATCHDOG_PID=$!
}
# (The test's own shell knows which game and window it drives: it says what
# may hold the player once the command it waits on returns.)
watchdog_says() {
  local n
  [ -n "${log:-}" ] && [ -f "$log" ] && [ -n "${WIN:-}" ] || return 0
  n=$(log_lines)
  echo "WATCHDOG: the player may be $(what_held $((n > 200 ? n - 200 : 0)) w)" >&2
}
trap watchdog_says USR1
start_watchdog
# A step that fails outside any check ends the test (set -e): it says which,
# where the test would otherwise end without a word.
set -E
trap 'qm_status=$?; [[ $- == *e* ]] && echo "FAIL: \"$BASH_COMMAND\" ended with $qm_status (${BASH_SOURCE[0]##*/} line $LINENO)" >&2' ERR

fail() {
  echo "FAIL: $*" >&2
  for f in "$WORK"/*.log; do [ -f "$f" ] && { echo "--- $f"; tail -n 40 "$f"; } >&2; done
  exit 1
}

# QM_E2E_SCREEN (default 1280x1024x24): the size of the server's screen, for
# tests whose window is larger.
start_xvfb() {
  local fdfile="$WORK/display" lock="${TMPDIR:-/tmp}/quillmere-e2e-xservers.lock"
  # Started while no other test's server starts or goes away (see
  # x_servers_locked); the lock is let go once the display number is known.
  exec {XLOCK_FD}>"$lock"
  command -v flock >/dev/null && flock -w 120 "$XLOCK_FD"
  # -noreset: by default the server starts over each time its last client
  # leaves, and turns away whoever connects meanwhile (the game started
  # right after a check with xdotool, or a launcher right after another).
  Xvfb -displayfd 3 -screen 0 "${QM_E2E_SCREEN:-1280x1024x24}" -nolisten tcp -noreset 3>"$fdfile" {XLOCK_FD}>&- >/dev/null 2>&1 &
  XVFB_PID=$!
  # The display number is complete once its line ends.
  lines() { if [ -e "$fdfile" ]; then wc -l <"$fdfile"; else echo 0; fi; }
  for _ in $(seq 1200); do
    [ "$(lines)" -ge 1 ] && break
    sleep 0.05
  done
  exec {XLOCK_FD}>&-
  [ "$(lines)" -ge 1 ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$fdfile")"
  # On a busy machine the server may name its display before a client can
  # connect; the game would then find no display and stop.
  for _ in $(seq 600); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdotool getdisplaygeometry >/dev/null 2>&1 || fail "Xvfb on $DISPLAY accepts no client"
  case "${QM_E2E_WM:-}" in
    "") ;;
    openbox) start_openbox ;;
    *) fail "unknown window manager QM_E2E_WM=$QM_E2E_WM" ;;
  esac
  export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/run"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 QM_LOG_INPUT=1
}

# start_openbox: openbox on $DISPLAY with its default settings (a private
# config folder, no session), once it manages the screen.
start_openbox() {
  command -v openbox >/dev/null || fail "openbox is not installed (tools/bootstrap.sh installs it)"
  mkdir -p "$WORK/wm"
  # On a very busy machine openbox has been seen to find no display although
  # the server took a client a moment before: it gets three tries while the
  # server still answers.
  local try
  for try in 1 2 3; do
    XDG_CONFIG_HOME="$WORK/wm" openbox --sm-disable >"$WORK/openbox.out" 2>&1 &
    WM_PID=$!
    # A window manager that has taken the screen names itself on the root.
    for _ in $(seq 600); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
      kill -0 "$WM_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$WM_PID" 2>/dev/null && fail "openbox did not take the screen"
    xdotool getdisplaygeometry >/dev/null 2>&1 || fail "openbox ended and $DISPLAY answers no more: $(cat "$WORK/openbox.out")"
    echo "openbox ended (try $try): $(cat "$WORK/openbox.out")" >&2
    sleep 1
  done
  fail "openbox ended three times: $(cat "$WORK/openbox.out")"
}

# with_wm: whether a window manager runs (QM_E2E_WM).
with_wm() { [ -n "${QM_E2E_WM:-}" ]; }

# geometry WIN -> "x y w h": the window's client area on the screen, as the
# X server (and so the window manager) has placed it.
geometry() {
  xwininfo -id "$1" | awk '
    /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
    END { print x, y, w, h }'
}

# The waits below stop by the clock, not by a count of looks: on a busy
# machine each look takes a while, and a count of them would wait far longer
# than it says (and past the test runner's limit). Each looks once more at
# the end.

# wait_geometry WIN "x y w h" SECONDS: until the window has that geometry.
wait_geometry() {
  local deadline=$((SECONDS + $3))
  while :; do
    [ "$(geometry "$1")" = "$2" ] && return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# wait_for_window NAME SECONDS -> prints the window id
wait_for_window() {
  local name=$1 deadline=$((SECONDS + $2)) id=""
  while :; do
    id=$(xdotool search --name "^${name}\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# wait_for_exit PID SECONDS -> sets EXIT_CODE
wait_for_exit() {
  local pid=$1 deadline=$((SECONDS + $2))
  while :; do
    if ! kill -0 "$pid" 2>/dev/null; then
      set +e; wait "$pid"; EXIT_CODE=$?; set -e
      return 0
    fi
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# wait_for_log FILE TEXT SECONDS
wait_for_log() {
  local file=$1 text=$2 deadline=$((SECONDS + $3))
  while :; do
    grep -qF -- "$text" "$file" 2>/dev/null && return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# count FILE TEXT: how many lines of FILE hold TEXT (0 for no file).
count() { grep -cF -- "$2" "$1" 2>/dev/null || true; }

# wait_count FILE TEXT N SECONDS: until TEXT is in FILE at least N times.
wait_count() {
  local file=$1 text=$2 n=$3 deadline=$((SECONDS + $4))
  while :; do
    [ "$(count "$file" "$text")" -ge "$n" ] && return 0
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended while waiting for: $text"
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# start_game LOG [ARG...]: starts the game with those arguments (at 640 x 360
# in a window when none are given), its output in LOG (errors beside it), and
# waits for its first main-menu frame; sets GAME_PID, WIN and log, and gives
# the window the focus.
start_game() {
  log=$1
  shift
  [ $# -gt 0 ] || set -- -360 -win
  (cd "$WORK" && exec nice -n "$GAME_NICE" "$GAME" "$@" >"$log" 2>"${log%.log}.err.log") &
  GAME_PID=$!
  WIN=$(wait_for_window "Quillmere 0.22" 30) || fail "no window named 'Quillmere 0.22'"
  for _ in $(seq 600); do
    grep -qF "first main menu frame" "$log" 2>/dev/null && break
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended during start-up"
    sleep 0.1
  done
  grep -qF "first main menu frame" "$log" || fail "no main-menu frame"
  sleep 1
  xdotool windowfocus --sync "$WIN"
}

# The game runs with QM_LOG_INPUT (start_xvfb): each tick logs the presses it
# took as it ends ("input: Enter down").
presses() { count "$log" "input: "; }

# taken N WHAT: waits until the game has logged more than N presses, so the
# next press falls into a later tick however slowly the machine runs (at most
# 60 s; a game that has ended takes nothing more and is not waited for).
taken() {
  for _ in $(seq 600); do
    [ "$(presses)" -gt "$1" ] && return 0
    kill -0 "$GAME_PID" 2>/dev/null || return 0
    sleep 0.1
  done
  fail "the game took no press of $2"
}

# keys KEY...: one real key press each, each taken by the game before the next.
keys() {
  local k n
  for k in "$@"; do
    n=$(presses)
    xdotool key --window "$WIN" "$k"
    taken "$n" "$k"
  done
}

# start_load N: N busy processes of our own load the machine, so that the
# game's ticks come slower and quick presses fall into one; stop_load ends them.
start_load() {
  local i
  for i in $(seq "$1"); do
    bash -c 'while :; do :; done' &
    LOAD_PIDS="$LOAD_PIDS $!"
  done
}
stop_load() {
  local p
  for p in $LOAD_PIDS; do kill "$p" 2>/dev/null || true; done
  for p in $LOAD_PIDS; do wait "$p" 2>/dev/null || true; done
  LOAD_PIDS=""
}

# key_down KEY: KEY pressed and held, once the game has taken it.
key_down() {
  local n
  n=$(presses)
  xdotool keydown --window "$WIN" "$1"
  taken "$n" "$1"
}

# click X Y: a real left click at window pixel (X, Y), taken by the game.
click() {
  local n
  xdotool mousemove --window "$WIN" "$1" "$2"
  sleep 0.1
  n=$(presses)
  xdotool click --window "$WIN" 1
  taken "$n" "the left button"
}

# look X Y: the pointer moved to window pixel (X, Y) while the game steers the
# camera with it; waits until the game has taken the move and put the
# pointer back in the middle of the window's part on the screen (the
# window's middle when all of it is on the screen; at most 60 s).
look() {
  local wx wy ww wh px py sw sh x0 y0 x1 y1
  # (xdotool's own figure for the position is off by the frame under a
  # window manager.)
  read -r wx wy ww wh < <(geometry "$WIN")
  read -r sw sh < <(xdotool getdisplaygeometry)
  x0=$((wx > 0 ? wx : 0)) y0=$((wy > 0 ? wy : 0))
  x1=$((wx + ww < sw ? wx + ww : sw)) y1=$((wy + wh < sh ? wy + wh : sh))
  xdotool mousemove --window "$WIN" "$1" "$2"
  for _ in $(seq 600); do
    read -r px py < <(xdotool getmouselocation --shell | awk -F= '{ v[$1] = $2 } END { print v["X"], v["Y"] }')
    [ "$px" = $((x0 + (x1 - x0) / 2)) ] && [ "$py" = $((y0 + (y1 - y0) / 2)) ] && return 0
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended while the pointer moved"
    sleep 0.1
  done
  fail "the game did not take the pointer's move to ($1, $2)"
}

# Sound tests record the mix through OpenAL Soft's wave writer into
# $WORK/mix.wav. quiet_second: sets QUIET_END (the recording's size now) and
# QUIET (its level over the second before).
quiet_second() {
  local rate
  QUIET_END=$(stat -c %s "$WORK/mix.wav")
  read -r _ rate < <(python3 "$LIB_DIR/wav_level.py" "$WORK/mix.wav" 0 0) || fail "no recording"
  read -r QUIET _ < <(python3 "$LIB_DIR/wav_level.py" "$WORK/mix.wav" $((QUIET_END - rate)) "$QUIET_END")
}
# heard: whether LEVEL stands out of QUIET.
heard() { awk -v q="$QUIET" -v l="$LEVEL" 'BEGIN { exit !(l > 2 * q + 0.001) }'; }
# wait_heard [SECONDS]: sets LEVEL, the recording's level since QUIET_END
# (with SECONDS, that of its loudest stretch that long), once it is heard or
# after 60 s (a busy machine ticks and mixes slowly). The 60 s are the
# clock's: each look reads the whole recording since QUIET_END, which on a
# busy machine takes a while.
wait_heard() {
  local deadline=$((SECONDS + 60))
  while :; do
    read -r LEVEL _ < <(python3 "$LIB_DIR/wav_level.py" "$WORK/mix.wav" "$QUIET_END" "$(stat -c %s "$WORK/mix.wav")" ${1:+"$1"})
    heard && return 0
    [ "$SECONDS" -lt "$deadline" ] || return 0
    sleep 0.5
  done
}

# over_buildings STOPS: while a flight key is held, a building the player
# was stopped by (the log holds more stops than STOPS) is risen over: Space
# held with the key for 2 s (the building takes the part of the move that
# goes into it, the rest lifts the player).
over_buildings() {
  [ "$(count "$log" "the player is stopped by a building")" -gt "$1" ] || return 0
  echo "$(grep -F "the player is stopped by a building" "$log" | tail -n1); rising over it" >&2
  xdotool keydown --window "$WIN" space
  sleep 2
  xdotool keyup --window "$WIN" space
}

# back_away_from_castle: the player, arrived facing its castle, rises for
# 4 s, then flies backward for 4 s: away from the castle, over anything on
# the way and out of the castle's peace, where creatures hunt it.
back_away_from_castle() {
  look 321 180
  key_down space
  sleep 4
  xdotool keyup --window "$WIN" space
  fly_back
}

# fly_back: the player flies backward for 4 s, over anything on the way.
fly_back() {
  local stops
  stops=$(count "$log" "the player is stopped by a building")
  key_down s
  sleep 4
  over_buildings "$stops"
  xdotool keyup --window "$WIN" s
}

# wait_in_open TEXT N SECONDS: until TEXT is in the log more than N times,
# at most SECONDS by the clock, the player waiting in the open for the
# creatures. The player, backed away from its castle, can still be within
# reach of the castle's or a tower's shots: a creature that strikes there may
# be shot down, and the combat end with the player standing and no creature
# near. Each combat that ends so sends the player farther back, 4 s more (out
# of the shots' reach), where the next creature finds it.
wait_in_open() {
  local text=$1 n=$2 deadline=$((SECONDS + $3)) ends
  ends=$(count "$log" "gameobj: combat ends")
  while :; do
    [ "$(count "$log" "$text")" -gt "$n" ] && return 0
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended while waiting for: $text"
    [ "$SECONDS" -lt "$deadline" ] || return 1
    if [ "$(count "$log" "gameobj: combat ends")" -gt "$ends" ]; then
      ends=$(count "$log" "gameobj: combat ends")
      echo "the combat ended with the player standing ($(grep -F "was killed at" "$log" | tail -n1 || echo "no creature killed")); backing farther away" >&2
      fly_back
    fi
    sleep 0.5
  done
}

# monsters_off: the developer's Ctrl+M in the main menu, so that the worlds
# made next get no creatures (they would change the pictures or bring the
# player down).
monsters_off() {
  key_down ctrl
  keys m
  xdotool keyup --window "$WIN" ctrl
  wait_for_log "$log" "gameobj: monster spawn off" 60 || fail "monster spawning did not switch off"
}

# shot NAME: a screenshot of the game's window kept in the build folder.
shot() {
  if command -v import >/dev/null; then
    import -window "$WIN" "$(dirname "$GAME_DIR")/$1" || fail "screenshot $1 failed"
  fi
}

# private_game_copy: the game run from a copy of its folder ($BIN) whose world
# scripts ($BIN/gen) a test may change, the shipped main.nut kept as
# $WORK/main.nut.orig; sets GAME, and CONFIG (the configuration file's path).
private_game_copy() {
  BIN="$WORK/bin"
  mkdir -p "$BIN/gen"
  local e n
  for e in "$GAME_DIR"/*; do
    n=$(basename "$e")
    case "$n" in game | gen) ;; *) ln -s "$e" "$BIN/$n" ;; esac
  done
  cp "$GAME" "$BIN/game"
  cp -L "$GAME_DIR"/gen/* "$BIN/gen/"
  cp "$BIN/gen/main.nut" "$WORK/main.nut.orig"
  GAME="$BIN/game"
  CONFIG="$XDG_CONFIG_HOME/Quillmere/config"
  mkdir -p "$(dirname "$CONFIG")"
}

# new_game_in_world_0: from the main menu, "New game" (Enter), then world 0
# on the universe map (Enter); waits until the world is entered.
new_game_in_world_0() {
  keys Return  # "New game"
  wait_for_log "$log" "generated universe in" 60 || fail "no universe after 'New game'"
  sleep 1
  keys Return  # world 0
  wait_for_log "$log" "entered world #0 in" 120 || fail "world 0 was not entered"
}

# every_spell: every spell from the cheat menu (Ctrl+F12), in table order.
# Ctrl also opens the spell screen: it is closed again after. The pointer is
# free while the spell screen is open: it goes to a corner, so that it hovers
# no item of the menu and the focus starts on the first.
every_spell() {
  local opened
  opened=$(count "$log" "spells: screen open")
  key_down ctrl
  wait_count "$log" "spells: screen open" $((opened + 1)) 60 || fail "the spell screen did not open"
  xdotool mousemove --window "$WIN" 2 2
  sleep 0.3
  keys F12
  xdotool keyup --window "$WIN" ctrl
  sleep 1
  keys Down Down Return  # "Every spell"
  wait_for_log "$log" "gameobj: every spell given" 60 || fail "the cheat menu did not give every spell"
  keys Escape
  sleep 0.5
  close_spell_screen
}
# close_spell_screen: Ctrl closes the spell screen if it is open.
close_spell_screen() {
  local closed
  if [ "$(count "$log" "spells: screen open")" -gt "$(count "$log" "spells: screen closed")" ]; then
    closed=$(count "$log" "spells: screen closed")
    keys ctrl
    wait_count "$log" "spells: screen closed" $((closed + 1)) 60 || fail "the spell screen did not close"
  fi
  look 321 180  # the camera follows the pointer again
}

# Where the universe map last logged its first world: "x y".
last_world_pos() { grep -oE "world 0 at -?[0-9]+ -?[0-9]+" "$log" | tail -n1 | grep -oE -- "-?[0-9]+ -?[0-9]+$"; }

# new_game_by_click: "New game", the main menu's first button (its panel
# stands below the middle of the 640 x 360 window), clicked; waits for the
# universe map.
new_game_by_click() {
  click 320 214
  wait_for_log "$log" "menu Quillmere: New game" 60 || fail "the click did not choose 'New game'"
  wait_for_log "$log" "generated universe in" 60 || fail "no universe after 'New game'"
  sleep 1
}

# wheel_and_drag_map DX DY: over the universe map at (450, 180) one wheel step
# forward (zoom in), then a left drag of 5 steps of (DX, DY) pixels, which
# must move the first world the same way. Sets MAP_X, MAP_Y: where the first
# world then stands.
wheel_and_drag_map() {
  local dx=$1 dy=$2 x0 y0 n
  xdotool mousemove --window "$WIN" 450 180
  sleep 0.3
  xdotool click --window "$WIN" 4
  wait_for_log "$log" "universe map: centre" 60 || fail "the wheel did not reach the map"
  read -r x0 y0 < <(last_world_pos)
  xdotool mousemove --window "$WIN" 450 180
  sleep 0.1
  n=$(presses)
  xdotool mousedown --window "$WIN" 1
  taken "$n" "the left button"
  for step in 1 2 3 4 5; do
    xdotool mousemove --window "$WIN" $((450 + step * dx)) $((180 + step * dy))
    sleep 0.1
  done
  n=$(count "$log" "universe map: centre")
  xdotool mouseup --window "$WIN" 1
  wait_count "$log" "universe map: centre" $((n + 1)) 60 || fail "the map did not see the drag end"
  read -r MAP_X MAP_Y < <(last_world_pos)
  [ $(((MAP_X - x0) * dx)) -gt 0 ] && [ $(((MAP_Y - y0) * dy)) -gt 0 ] ||
    fail "the drag did not pan the map: ($x0, $y0) -> ($MAP_X, $MAP_Y)"
}

# A new player logs where it arrived: "arrival: at (x y z) heading h pitch p;
# portal at (x y z) d away; ahead d; castle at (x y z); building d away"
# ("none" for no portal, none ahead, or no castle). arrival_line: the last
# such line of $log.
arrival_line() { grep -F "arrival: at" "$log" | tail -n1; }

# arrival_value NAME: from the last arrival line, the numbers after NAME
# ("at", "heading", "pitch", "portal at", "castle at", "building"),
# space-separated.
arrival_value() { arrival_line | grep -oE "$1 \(?[-0-9. ]+" | head -n1 | sed -E "s/^$1 \(?//; s/ +$//"; }

# aim_from "X Y Z" HEADING PITCH TX TY TZ: with the player at (X, Y, Z) and
# the camera at that heading and pitch, turns the camera (real pointer
# moves, at most 150 pixels each) until it faces the point (TX, TY, TZ)
# across the wrapping world. The play camera turns 0.002 radians a pixel.
# Sets AIM_HEADING and AIM_PITCH: where the camera then looks.
aim_from() {
  local turn tip step
  read -r turn tip AIM_HEADING AIM_PITCH < <(python3 - "$1" "$2" "$3" "$4" "$5" "$6" <<'PY'
import math, sys
x, y, z = map(float, sys.argv[1].split())
h, p = float(sys.argv[2]), float(sys.argv[3])
tx, ty, tz = map(float, sys.argv[4:7])
wrap = lambda d: (d + 128.0) % 256.0 - 128.0
dx, dz = wrap(tx - x), wrap(tz - z)
want_h = math.atan2(-dx, dz)
want_p = math.atan2(ty - y, math.hypot(dx, dz))
turn = (h - want_h + math.pi) % (2 * math.pi) - math.pi  # heading -= 0.002 * pixels right
turn, tip = round(turn / 0.002), round((p - want_p) / 0.002)  # pitch -= 0.002 * pixels down
print(turn, tip, h - 0.002 * turn, p - 0.002 * tip)
PY
  ) || fail "no place to aim from"
  look 321 180  # the camera takes the pointer (a turn of one pixel at most)
  while [ "$turn" != 0 ]; do
    step=$turn; [ "$step" -gt 150 ] && step=150; [ "$step" -lt -150 ] && step=-150
    look $((320 + step)) 180
    turn=$((turn - step))
  done
  while [ "$tip" != 0 ]; do
    step=$tip; [ "$step" -gt 150 ] && step=150; [ "$step" -lt -150 ] && step=-150
    look 320 $((180 + step))
    tip=$((tip - step))
  done
}

# aim_from_arrival X Y Z: aim_from where the player arrived, with the
# arrival's heading and pitch.
aim_from_arrival() {
  aim_from "$(arrival_value at)" "$(arrival_value heading)" "$(arrival_value pitch)" "$1" "$2" "$3"
}

# aim_at_portal: from the arrival, the camera turns toward the nearest portal
# and dives at a point well under its foot: held forward, the flight soon
# skims the ground and keeps to it over hills, into the portal.
aim_at_portal() {
  local px py pz
  read -r px py pz < <(arrival_value "portal at") || fail "the arrival names no portal"
  aim_from_arrival "$px" "$(python3 -c "print($py - 15)")" "$pz"
}

# fly_into_portal KEY [UP]: aim_at_portal, then hold_into_portal KEY UP.
fly_into_portal() {
  aim_at_portal
  hold_into_portal "$1" "${2:-space}"
}

# log_lines: how many lines $log holds now (for what_held).
log_lines() { grep -c "" "$log" 2>/dev/null || echo 0; }

# what_held SINCE KEY: after a flight with KEY held that left the player
# short of where it flew, everything that may have held it, from the lines
# $log gained after line SINCE and from the window: a building or the land
# it was stopped by, a tree or stone that pushed it aside, a menu, the spell
# screen or the developer's mode open, the window without the focus or the
# game's window inactive, KEY never taken, the player fallen or gone
# through a portal. Printed as one line.
what_held() {
  local since=$1 key=$2 new focus said=()
  case "$key" in space) key=Space ;; ?) key=${key^^} ;; esac  # as the game names it
  new=$(tail -n +"$((since + 1))" "$log" 2>/dev/null || true)
  grep -F "the player is stopped by a building at" <<<"$new" | tail -n1 | grep -qF building &&
    said+=("a building: $(grep -oF "the player is stopped by a building at" <<<"$new" | wc -l) stop(s), the last $(grep -F "the player is stopped by a building at" <<<"$new" | tail -n1 | grep -oE "\([-0-9. ]+\)")")
  grep -qF "the player is held by the land at" <<<"$new" &&
    said+=("the land (or the fluid on it), last at $(grep -F "the player is held by the land at" <<<"$new" | tail -n1 | grep -oE "\([-0-9. ]+\)")")
  grep -qF "the player is pushed aside by a tree or stone at" <<<"$new" &&
    said+=("a tree or stone, last at $(grep -F "the player is pushed aside by a tree or stone at" <<<"$new" | tail -n1 | grep -oE "\([-0-9. ]+\)")")
  grep -F "the window is" "$log" 2>/dev/null | tail -n1 | grep -qF "inactive" && said+=("the game's window is inactive")
  [ "$(count "$log" "spells: screen open")" -gt "$(count "$log" "spells: screen closed")" ] && said+=("the spell screen is open")
  [ $(($(count "$log" "input: F9 down") % 2)) = 1 ] && said+=("the developer's mode is on (F9)")
  grep -qF "input: Escape down" <<<"$new" && said+=("Escape was pressed: a menu may be open")
  focus=$(xdotool getwindowfocus 2>/dev/null || echo none)
  [ "$focus" = "$WIN" ] || said+=("the window does not have the focus (it is on $focus)")
  grep -qF "input: $key down" <<<"$new" || said+=("the game took no press of $key")
  grep -qF "gameobj: the player fell" <<<"$new" && said+=("the player fell")
  grep -qF "the player entered a portal" <<<"$new" && said+=("the player went through a portal")
  kill -0 "$GAME_PID" 2>/dev/null || said+=("the game has ended")
  [ ${#said[@]} -gt 0 ] || said=("nothing the game logged: the flight was too short")
  local joined
  printf -v joined '%s; ' "${said[@]}"
  echo "held by: ${joined%; }"
}

# hold_into_portal KEY UP: after aim_at_portal, KEY (forward) held until the
# player has entered the portal (at most 60 s). A building in the way stops
# the player: then KEY is let go, rise_over_building UP, and on (at most
# three times).
hold_into_portal() {
  local key=$1 up=$2 stops seen entered since
  stops=$(count "$log" "the player is stopped by a building")
  entered=$(count "$log" "the player entered a portal")
  for _ in 1 2 3 4; do
    since=$(log_lines)
    xdotool keydown --window "$WIN" "$key"
    for _ in $(seq 600); do
      [ "$(count "$log" "the player entered a portal")" -gt "$entered" ] && { xdotool keyup --window "$WIN" "$key"; return 0; }
      seen=$(count "$log" "the player is stopped by a building")
      [ "$seen" -gt "$stops" ] && break
      sleep 0.1
    done
    xdotool keyup --window "$WIN" "$key"
    [ "$seen" -gt "$stops" ] || fail "$key did not fly into the portal; $(what_held "$since" "$key")"
    stops=$seen
    rise_over_building "$up"
  done
  fail "$key did not fly into the portal: buildings in the way; $(what_held "$since" "$key")"
}

# player_at: PLACE, the player's place "x y z": the developer's mode (F9)
# logs the camera's place on Space, and the camera stands where the player
# is until it is moved; F9 again goes back to play.
player_at() {
  local n
  n=$(grep -c "^at (" "$log" || true)
  keys F9 space
  for _ in $(seq 600); do
    [ "$(grep -c "^at (" "$log" || true)" -gt "$n" ] && break
    sleep 0.1
  done
  [ "$(grep -c "^at (" "$log" || true)" -gt "$n" ] || fail "the developer's mode logged no place"
  PLACE=$(sed -n 's/^at (\([-0-9.]*\) \([-0-9.]*\) \([-0-9.]*\))$/\1 \2 \3/p' "$log" | tail -n1)
  keys F9
}

# rise_over_building UP: the player stopped by a building (and no key held)
# rises straight up, UP held for 2.5 s (20 units, over any building), and
# aims from where it then is (player_at) at the arrival's nearest portal as
# aim_at_portal does.
rise_over_building() {
  local px py pz
  read -r px py pz < <(arrival_value "portal at") || fail "the arrival names no portal"
  xdotool keydown --window "$WIN" "$1"
  sleep 2.5
  xdotool keyup --window "$WIN" "$1"
  player_at
  echo "stopped by a building; risen over it to $PLACE" >&2
  aim_from "$PLACE" "$AIM_HEADING" "$AIM_PITCH" "$px" "$(python3 -c "print($py - 15)")" "$pz"
}
