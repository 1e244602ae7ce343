# The watchdog and the waits: what a test does when it nears its time limit,
# and waits for a process to end and for lines in a log.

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

# The waits below, and every other wait of these helpers, stop by the
# clock, not by a count of looks: on a busy machine each look takes a while,
# and a count of them would wait far longer than it says (and past the test
# runner's limit). Each looks once more at the end.

# wait_until SECONDS CMD [ARG...]: until CMD succeeds (looked at every 0.1 s);
# fails once SECONDS have passed without.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  while :; do
    "$@" && return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# gone PID: whether that process has ended (it need not be this shell's).
gone() { ! kill -0 "$1" 2>/dev/null; }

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

# log_lines: how many lines $log holds now (for what_held).
log_lines() { grep -c "" "$log" 2>/dev/null || echo 0; }
