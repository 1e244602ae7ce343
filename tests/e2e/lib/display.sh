# The display and its windows: a private Xvfb server (and, with QM_E2E_WM, a
# window manager on it), the private config/data folders the game runs with,
# where a window stands, and screenshots of the game's window.
#
# QM_E2E_SCREEN=WxHxD in the environment: the server's screen (1280x1024x24
# unless set).
#
# QM_E2E_WM=openbox in the environment: start_xvfb also starts that window
# manager on the server, so the game meets a real desktop (frames, focus,
# fullscreen granted by the manager) instead of a bare X server.

# x_servers_locked CMD...: runs CMD while no other test starts or stops an X
# server. A server going away removes its display's socket by name, after
# letting go of the display's lock: a server started meanwhile (tests run at
# once from several trees) would be given that number and lose its socket.
x_servers_locked() {
  local lock="${TMPDIR:-/tmp}/quillmere-e2e-xservers.lock"
  if command -v flock >/dev/null; then flock -w 120 "$lock" "$@"; else "$@"; fi
}

# QM_E2E_SCREEN (default 1280x1024x24): the size of the server's screen, for
# tests whose window is larger.
start_xvfb() {
  local fdfile="$WORK/display" lock="${TMPDIR:-/tmp}/quillmere-e2e-xservers.lock" deadline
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
  deadline=$((SECONDS + 60))
  until [ "$(lines)" -ge 1 ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.05; done
  exec {XLOCK_FD}>&-
  [ "$(lines)" -ge 1 ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$fdfile")"
  # On a busy machine the server may name its display before a client can
  # connect; the game would then find no display and stop.
  deadline=$((SECONDS + 60))
  until xdotool getdisplaygeometry >/dev/null 2>&1 || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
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
  local try deadline
  for try in 1 2 3; do
    XDG_CONFIG_HOME="$WORK/wm" openbox --sm-disable >"$WORK/openbox.out" 2>&1 &
    WM_PID=$!
    # A window manager that has taken the screen names itself on the root.
    deadline=$((SECONDS + 60))
    while :; do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
      kill -0 "$WM_PID" 2>/dev/null || break
      [ "$SECONDS" -lt "$deadline" ] || break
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

# Every picture a test takes (import) is written with zlib's quickest level
# and no row filter: as exact as ImageMagick's default and about a third
# larger, but about ten times quicker to write (2 s of the processor for a
# 1920 x 1080 picture otherwise, taken from the game a busy machine runs
# beside it).
# (Only where ImageMagick is: a test without it skips its pictures.)
if command -v import >/dev/null; then import() { command import -quality 10 "$@"; }; fi

# shot NAME: a screenshot of the game's window kept in the build folder.
shot() {
  if command -v import >/dev/null; then
    import -window "$WIN" "$(dirname "$GAME_DIR")/$1" || fail "screenshot $1 failed"
  fi
}
