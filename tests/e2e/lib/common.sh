# The entry point every end-to-end test sources (`source lib/common.sh` with
# the game's path as $1): the test's private folder ($WORK) and its clean-up,
# fail, the watchdog started, and the helpers by concern:
#   display.sh    the X server, the window manager, windows and screenshots
#   waits.sh      the watchdog, and waits for processes and log lines
#   game.sh       the game started, the player's presses, clicks and pointer
#                 moves, the menu steps many tests take, and the test's stage
#                 (creatures placed through the developer command server)
#   recording.sh  the game's sound recorded and listened to
#   flights.sh    the player's flights, aiming, and what_held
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

source "$LIB_DIR/display.sh"
source "$LIB_DIR/waits.sh"
source "$LIB_DIR/game.sh"
source "$LIB_DIR/recording.sh"
source "$LIB_DIR/flights.sh"

cleanup() {
  [ -n "$WATCHDOG_PID" ] && { kill "$WATCHDOG_PID" 2>/dev/null; wait "$WATCHDOG_PID" 2>/dev/null; } || true
  stop_load
  [ -n "$GAME_PID" ] && kill -9 "$GAME_PID" 2>/dev/null || true
  [ -n "$WM_PID" ] && { kill "$WM_PID" 2>/dev/null; wait "$WM_PID" 2>/dev/null; } || true
  # Waited for: a server still going away holds its display's socket, which
  # the next test's server may be given the number of.
  [ -n "$XVFB_PID" ] && x_servers_locked bash -c "kill $XVFB_PID 2>/dev/null; end=\$((SECONDS + 30)); while kill -0 $XVFB_PID 2>/dev/null && [ \$SECONDS -lt \$end ]; do sleep 0.05; done" || true
  # A server that the locked stop did not end (the lock not had within its
  # time, or a server that does not go) is ended all the same: waiting on a
  # running one would hold the test until the runner's limit.
  [ -n "$XVFB_PID" ] && { kill -9 "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; }
  rm -rf "$WORK"
}
trap cleanup EXIT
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
