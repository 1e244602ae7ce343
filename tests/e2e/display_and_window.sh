#!/usr/bin/env bash
# Without any display the game ends at once with exit code 100 and a message
# naming the display, instead of running unseen. On a 1280 x 1005 screen:
# with no size configured (no key, or -win alone) the window opens
# maximised, and un-maximised it has its fitted 1280 x 720 size; a
# configured window larger than the screen (2560 x 1080) opens fitted so
# that it lies on the screen with its frame, and the spell screen's cards
# all lie within it.
source "$(dirname "$0")/lib/common.sh"

export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
(cd "$WORK" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER QUILLMERE_NO_DIALOGS=1 \
  "$GAME" -360 -win >"$WORK/nodisplay.log" 2>"$WORK/nodisplay.err.log") &
GAME_PID=$!
wait_for_exit "$GAME_PID" 60 || fail "without a display the game kept running"
GAME_PID=""
[ "$EXIT_CODE" = 100 ] || fail "without a display: exit code $EXIT_CODE, expected 100"
grep -q "DISPLAY" "$WORK/nodisplay.err.log" || fail "the message does not name the display"
echo "no display: $(tr '\n' ' ' < "$WORK/nodisplay.err.log")"

export QM_E2E_SCREEN=1280x1005x24
start_xvfb
SX=1280 SY=1005
SUFFIX=${QM_E2E_WM:+_$QM_E2E_WM}

# frame WIN -> "left right top bottom": the window manager's frame (0s with
# none).
frame() {
  local f
  f=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ',')
  echo "${f:-0 0 0 0}"
}
# maximised WIN: whether the window manager shows the window maximised.
maximised() { xprop -id "$1" _NET_WM_STATE | grep -q "MAXIMIZED_VERT.*MAXIMIZED_HORZ\|MAXIMIZED_HORZ.*MAXIMIZED_VERT"; }
# drawn_at LOG W H: whether the device last took that size.
drawn_at() { grep -E "(starting d3d in|resized d3d to) [0-9]+x[0-9]+" "$1" | tail -n1 | grep -qE " ${2}x${3}( |$)"; }
# wait_drawn_at LOG W H: until the device has that size (at most 60 s).
wait_drawn_at() { wait_until 60 drawn_at "$@"; }
# sized WIN W H: whether the window's client area is W x H.
sized() {
  local w h
  read -r _ _ w h < <(geometry "$1")
  [ "$w $h" = "$2 $3" ]
}

# No size configured (no key at all, or -win alone): a maximised window whose
# client area gives the device size. Under a window manager that is the work
# area less the frame, and un-maximised the window has the size fitted from
# 1280 x 720 (1264 x 720 here: room is left for the frame's sides). With no
# window manager the window covers the work area itself.
unsized=""
for args in "" "-win"; do
  what=${args:-"no key"}
  log="$WORK/nosize${args}.log"
  launch_game "$log" $args
  WIN=$(wait_for_window "Quillmere 0.22" 60) || fail "$what: no window"
  wait_for_log "$log" "first main menu frame" 120 || fail "$what: no main-menu frame"
  grep -qF "no window size configured: maximised, restored " "$log" || fail "$what: no log line for the maximised window"
  if with_wm; then
    wait_until 10 maximised "$WIN" || fail "$what: the window is not maximised: $(xprop -id "$WIN" _NET_WM_STATE)"
    read -r l r t b < <(frame "$WIN")
    want="$l $t $((SX - l - r)) $((SY - t - b))"
  else
    want="0 0 $SX $SY"
  fi
  wait_geometry "$WIN" "$want" 60 || fail "$what: the maximised window lies at $(geometry "$WIN"), not $want"
  read -r _ _ mw mh <<<"$want"
  wait_drawn_at "$log" "$mw" "$mh" || fail "$what: the device does not have the window's size ${mw}x${mh}"
  unsized="$unsized $what: ${mw}x${mh};"
  if with_wm; then
    python3 "$LIB_DIR/wm_state.py" "$WIN" remove
    wait_until 60 sized "$WIN" 1264 720 || fail "$what: un-maximised, the window is $(geometry "$WIN"), not 1264x720"
    wait_drawn_at "$log" 1264 720 || fail "$what: un-maximised, the device is not 1264x720"
    maximised "$WIN" && fail "$what: still maximised after un-maximising"
    unsized="$unsized restored 1264x720;"
  fi
  xdotool key --window "$WIN" alt+F4
  wait_for_exit "$GAME_PID" 60 || fail "$what: the game did not exit"
  GAME_PID=""
done

# A configured window larger than the screen: fitted so that its frame and
# client area lie wholly on the screen (with no window manager, the screen).
mkdir -p "$XDG_CONFIG_HOME/Quillmere"
printf 'int screen_wd 2560\nint screen_ht 1080\n' >"$XDG_CONFIG_HOME/Quillmere/config"
log="$WORK/game.log"
launch_game "$log" -win
WIN=$(wait_for_window "Quillmere 0.22" 60) || fail "no window"
wait_for_log "$log" "first main menu frame" 120 || fail "no main-menu frame"
grep -qF "larger than the screen" "$log" || fail "no log line for the fitted window"
sleep 1
read -r x y SW SH < <(geometry "$WIN")
read -r l r t b < <(frame "$WIN")
{ [ $((x - l)) -ge 0 ] && [ $((y - t)) -ge 0 ] && [ $((x + SW + r)) -le "$SX" ] && [ $((y + SH + b)) -le "$SY" ]; } ||
  fail "the fitted window $x $y ${SW}x${SH} with its frame $l $r $t $b is not wholly on the ${SX}x${SY} screen"
drawn_at "$log" "$SW" "$SH" || fail "the device does not have the fitted window's size ${SW}x${SH}"
fitted="${SW}x${SH} at $x $y, frame $l $r $t $b"

# The spell screen in the fitted window (on a bare server the screen's
# 1280 x 1005): every spell's card lies in the window. Kept as
# spells_fitted.png, and the screen with the play display's mana bar and
# spell labels as play_fitted.png (with the window manager's name), to be
# looked at.
xdotool windowfocus --sync "$WIN" 2>/dev/null || true
monsters_off
new_game_in_world_0
every_spell  # a full screen: fifteen cards in five rows
n=$(count "$log" "spells: '")
keys ctrl
wait_count "$log" "spells: '" $((n + 15)) 60 || fail "the spell screen did not log the places of its fifteen cards"
xdotool mousemove --window "$WIN" 2 2  # the pointer off the cards
sleep 1
shot "spells_fitted$SUFFIX.png"
cards=$(grep -F "spells: '" "$log" | tail -n 15 | grep -oE "at -?[0-9]+ -?[0-9]+ -?[0-9]+ -?[0-9]+$" | cut -c4-)
[ "$(wc -l <<<"$cards")" = 15 ] || fail "the places of the spell screen's cards are not all logged: $cards"
while read -r x0 y0 x1 y1; do
  [ "$x0" -ge 0 ] && [ "$y0" -ge 0 ] && [ "$x1" -le "$SW" ] && [ "$y1" -le "$SH" ] ||
    fail "a card of the spell screen runs from $x0 $y0 to $x1 $y1, out of the ${SW}x${SH} window"
done <<<"$cards"
read -r left right < <(awk '{ if (NR == 1 || $1 < l) l = $1; if ($3 > r) r = $3 } END { print l, r }' <<<"$cards")
close_spell_screen
sleep 1
import -window root "$(dirname "$GAME_DIR")/play_fitted$SUFFIX.png"  # the whole screen: the frame too

quit_by_alt_f4
echo "ok${SUFFIX:+ ($QM_E2E_WM)}: no display refused;$unsized 2560x1080 fitted to $fitted; the spell screen's cards from x $left to $right in ${SW}x${SH}"
