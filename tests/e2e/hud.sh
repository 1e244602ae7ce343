#!/usr/bin/env bash
# The play screen as a player sees it, at 640 x 360 and at 1920 x 1080: a new
# game without creatures, world 0 entered; screenshots (kept in the build
# folder as hud_<width>_<what>.png) of the display in play with a developer
# message in the visual log, of a spell's refusal message, of the spell
# screen with its mana costs, of the
# world map held open with Tab in play, and of the F1 performance graph.
source "$(dirname "$0")/lib/common.sh"
export QM_E2E_SCREEN=1920x1200x24
start_xvfb

play_and_shoot() {
  local width=$1 height=$2
  shift 2
  rm -rf "$XDG_DATA_HOME/Quillmere"
  log="$WORK/game_$width.log"
  start_game "$log" "$@"
  monsters_off
  keys Return  # "New game"
  wait_for_log "$log" "generated universe in" 120 || fail "no universe after 'New game' at $width"
  sleep 1
  keys Return  # world 0
  wait_for_log "$log" "entered world #0 in" 120 || fail "world 0 was not entered at $width"
  sleep 2
  look $((width / 2 + 1)) $((height / 2 - 40))  # the camera follows the pointer, a little up: land and sky

  # Ctrl+N: endless mana, which the visual log reports (Ctrl also opens the
  # spell screen: it is shot, then closed).
  key_down ctrl
  keys n
  xdotool keyup --window "$WIN" ctrl
  wait_for_log "$log" "mana cheat on" 60 || fail "endless mana did not switch on at $width"
  wait_count "$log" "spells: screen open" 1 60 || fail "the spell screen did not open at $width"
  sleep 1
  shot "hud_${width}_spells.png"
  keys ctrl
  wait_count "$log" "spells: screen closed" 1 60 || fail "the spell screen did not close at $width"
  look $((width / 2 + 1)) $((height / 2))
  sleep 1
  shot "hud_${width}_play.png"

  # Hill cast at the sky is refused with a message over the view. The view
  # tips up by about 1 radian (0.002 a pixel), well over any hill ahead.
  local ups i
  ups=$(( (500 + height / 2 - 6) / (height / 2 - 5) ))
  for ((i = 0; i < ups; i++)); do look $((width / 2 + 1)) 5; done
  local refused
  refused=$(count "$log" "gameobj: Hill was not cast")
  xdotool click --window "$WIN" 1
  wait_count "$log" "gameobj: Hill was not cast" $((refused + 1)) 60 || fail "Hill cast at the sky at $width"
  sleep 0.5  # a frame or two later: the message shows for 2.5 s
  shot "hud_${width}_message.png"
  for ((i = 0; i < ups; i++)); do look $((width / 2 + 1)) $((height - 5)); done

  # The map, held open with Tab in play.
  key_down Tab
  wait_for_log "$log" "world map shown" 60 || fail "Tab showed no map in play at $width"
  sleep 1
  shot "hud_${width}_map.png"
  xdotool keyup --window "$WIN" Tab
  wait_for_log "$log" "world map hidden" 60 || fail "the map stayed after Tab at $width"

  keys F1
  sleep 2
  shot "hud_${width}_perf.png"
  keys F1

  quit_by_alt_f4 "at $width"
}

play_and_shoot 640 360
mkdir -p "$XDG_CONFIG_HOME/Quillmere"
printf 'int screen_wd 1920\nint screen_ht 1080\n' >"$XDG_CONFIG_HOME/Quillmere/config"
play_and_shoot 1920 1080 -win
echo "ok: the play display, the spell screen, the map and the graph at 640 x 360 and 1920 x 1080"
