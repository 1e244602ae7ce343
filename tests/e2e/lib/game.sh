# The game and its player's input: the game started in its window, real key
# presses, clicks and pointer moves each taken by the game, a busy machine
# made on purpose, the steps through the menus that many tests take, and the
# test's stage: creatures placed where the test needs them.

# start_game LOG [ARG...]: starts the game with those arguments (at 640 x 360
# in a window when none are given), its output in LOG (errors beside it), and
# waits for its first main-menu frame; sets GAME_PID, WIN and log, and gives
# the window the focus.
start_game() {
  local to=$1
  shift
  [ $# -gt 0 ] || set -- -360 -win
  launch_game "$to" "$@"
  WIN=$(wait_for_window "Quillmere 0.22" 30) || fail "no window named 'Quillmere 0.22'"
  first_menu_frame
  sleep 1
  xdotool windowfocus --sync "$WIN"
}

# launch_game LOG [ARG...]: starts the game with those arguments, its output
# in LOG (errors beside it), and returns at once; sets GAME_PID and log.
launch_game() {
  log=$1
  shift
  (cd "$WORK" && exec nice -n "$GAME_NICE" "$GAME" "$@" >"$log" 2>"${log%.log}.err.log") &
  GAME_PID=$!
}

# quit_by_alt_f4 [WHAT]: Alt+F4 to the game's window; the game must end (at
# most 120 s) with exit code 0 (WHAT, if given, ends each failure's message).
quit_by_alt_f4() {
  xdotool key --window "$WIN" alt+F4
  wait_for_exit "$GAME_PID" 120 || fail "the game did not exit after Alt+F4${1:+ $1}"
  GAME_PID=""
  [ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after Alt+F4${1:+ $1}"
}

# first_menu_frame [LOOK]: waits (at most 60 s) until the game of $log has
# drawn its first main-menu frame, looking every LOOK seconds (0.1 unless
# given); a game that ends first fails the test.
first_menu_frame() {
  local deadline=$((SECONDS + 60))
  until grep -qF "first main menu frame" "$log" 2>/dev/null; do
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended during start-up"
    [ "$SECONDS" -lt "$deadline" ] || fail "no main-menu frame"
    sleep "${1:-0.1}"
  done
}

# The game runs with QM_LOG_INPUT (start_xvfb): each tick logs the presses it
# took as it ends ("input: Enter down").
presses() { count "$log" "input: "; }

# taken N WHAT: waits until the game has logged more than N presses, so the
# next press falls into a later tick however slowly the machine runs (at most
# 60 s; a game that has ended takes nothing more and is not waited for).
taken() {
  local deadline=$((SECONDS + 60))
  while :; do
    [ "$(presses)" -gt "$1" ] && return 0
    kill -0 "$GAME_PID" 2>/dev/null || return 0
    [ "$SECONDS" -lt "$deadline" ] || break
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
  local wx wy ww wh px py sw sh x0 y0 x1 y1 deadline=$((SECONDS + 60))
  # (xdotool's own figure for the position is off by the frame under a
  # window manager.)
  read -r wx wy ww wh < <(geometry "$WIN")
  read -r sw sh < <(xdotool getdisplaygeometry)
  x0=$((wx > 0 ? wx : 0)) y0=$((wy > 0 ? wy : 0))
  x1=$((wx + ww < sw ? wx + ww : sw)) y1=$((wy + wh < sh ? wy + wh : sh))
  xdotool mousemove --window "$WIN" "$1" "$2"
  while :; do
    read -r px py < <(xdotool getmouselocation --shell | awk -F= '{ v[$1] = $2 } END { print v["X"], v["Y"] }')
    [ "$px" = $((x0 + (x1 - x0) / 2)) ] && [ "$py" = $((y0 + (y1 - y0) / 2)) ] && return 0
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended while the pointer moved"
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.1
  done
  fail "the game did not take the pointer's move to ($1, $2)"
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
# spell_on_button SIDE NAME KEY...: the spell screen opened (Ctrl) unless it
# is open, and the KEYs (the arrows from the focused spell, on opening the
# one on the left button, then Return for the left button or space for the
# right) put NAME on the SIDE ("left" or "right") button; the screen stays
# open (close_spell_screen). left_spell and right_spell name the side.
spell_on_button() {
  local side=$1 name=$2 opened held
  shift 2
  opened=$(count "$log" "spells: screen open")
  if [ "$opened" -le "$(count "$log" "spells: screen closed")" ]; then
    keys ctrl
    wait_count "$log" "spells: screen open" $((opened + 1)) 60 || fail "the spell screen did not open"
    sleep 0.3
  fi
  held=$(count "$log" "spells: $name on the $side button")
  keys "$@"
  wait_count "$log" "spells: $name on the $side button" $((held + 1)) 60 || fail "$name was not chosen"
}
left_spell() { spell_on_button left "$@"; }
right_spell() { spell_on_button right "$@"; }
# endless_mana: the developer's Ctrl+N (Ctrl also opens the spell screen:
# closed again after).
endless_mana() {
  key_down ctrl
  keys n
  xdotool keyup --window "$WIN" ctrl
  wait_for_log "$log" "gameobj: mana cheat on" 60 || fail "endless mana did not switch on"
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

# ---- the test's stage: the developer command server ----
# stage_server: the games started next listen for developer requests
# (QM_DEV_SERVER), so the test can place what it needs where it needs it.
stage_server() { export QM_DEV_SERVER=qm_stage; }

# dev_request COMMAND [NAME=TYPE:VALUE...]: one request to the server of the
# game of $log (dev_request.py); fails the test unless it is done.
dev_request() {
  local path answer
  path=$(grep -oE "DevServer: listening at .*" "$log" | head -n1 | cut -d' ' -f4-)
  [ -n "$path" ] || fail "the game does not listen for developer requests (stage_server before start_game)"
  answer=$(python3 "$LIB_DIR/dev_request.py" "$path" "$@") || fail "the request $1 was answered: $answer"
}

# place_beyond CLASS DIST: a new creature of CLASS DIST units beyond the
# player, on the line from its castle (the arrival's "castle at") through
# the player's place (player_at), at the player's height: a player that
# backed out from its castle and turned about faces it. Sets CREATURE_AT.
place_beyond() {
  local cx cz
  read -r cx _ cz < <(arrival_value "castle at") || fail "the arrival names no castle"
  player_at
  CREATURE_AT=$(awk -v p="$PLACE" -v cx="$cx" -v cz="$cz" -v d="$2" "$AWK_WRAP"'
    BEGIN { split(p, a, " "); dx = wrap(a[1] - cx); dz = wrap(a[3] - cz); n = sqrt(dx * dx + dz * dz)
            if (n < 1) { dx = 1; dz = 0; n = 1 }
            x = (a[1] + d * dx / n) % 256; z = (a[3] + d * dz / n) % 256
            printf "%.2f %.2f %.2f", (x < 0 ? x + 256 : x), a[2], (z < 0 ? z + 256 : z) }')
  local x y z
  read -r x y z <<<"$CREATURE_AT"
  dev_request placeCreature "class=s:$1" "x=d:$x" "y=d:$y" "z=d:$z"
  echo "a $1 placed at $CREATURE_AT, $2 units beyond the player at $PLACE" >&2
}
