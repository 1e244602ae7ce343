#!/usr/bin/env bash
# A play session heard through OpenAL Soft's wave writer (its output limiter
# off, so a mix that clips would show as full-scale samples).
#
# With the music off: a new game without creatures, world 0 entered. First,
# from where it arrived, the player flies through one of the world's spell
# objects and takes it (sound_pick_up.png in the build folder). The cheat
# menu gives every spell; the player rises, turns from the castle and looks
# at the land ahead. Then each row of PLAY below is played: the player does
# something and what it makes is heard in the recording (the level after
# the deed stands out of the second before it): lightning strikes, a Hill
# flies to the land, a Volcano erupts where it lands. A screenshot of each
# row is kept in the build folder as sound_<row>.png.
# Then the game menu (Escape): the world's sounds fade while it is open and
# come back after.
# With the music on: the main menu for 35 s, over at least one change of
# piece, has no silence longer than 0.5 s. Neither recording ever reaches
# full scale.
source "$(dirname "$0")/lib/common.sh"
start_xvfb

record_to() {
  printf '[general]\ndrivers=wave\nfrequency=44100\nchannels=stereo\nsample-type=int16\noutput-limiter=false\n[wave]\nfile=%s\n' \
    "$1" >"$WORK/alsoft.conf"
  export ALSOFT_CONF="$WORK/alsoft.conf"
  unset ALSOFT_DRIVERS
}
stats() { python3 "$LIB_DIR/wav_stats.py" "$@"; }
# never_full_scale FILE: the recording's peak stays below full scale.
never_full_scale() {
  local peak
  read -r peak _ _ < <(stats "$1" 0 -1) || fail "no recording in $1"
  echo "peak of $(basename "$1"): $peak"
  awk -v p="$peak" 'BEGIN { exit !(p < 0.99) }' || fail "the mix reached full scale ($peak) in $(basename "$1")"
}
quit_game() {
  xdotool key --window "$WIN" alt+F4
  wait_for_exit "$GAME_PID" 60 || fail "the game did not exit"
  GAME_PID=""
}

# ---- the deeds of play, each heard ----
# A row: its name, the function that plays it, and how many seconds its
# sound is listened for after it. Add a row for each new thing the player
# must hear. Rows that leave lasting sounds (the land moving after a land
# spell, lava) go last.
PLAY=(
  "lightning strike_lightning 1.0"
  "missile cast_at_the_land 1.5"
  "volcano cast_a_volcano 2.0"
)

# From where it arrived, the player turns toward the spell of world 0 whose
# way passes its castle and the nearest portal widest and flies low at it
# until it takes it.
fly_through_a_spell() {
  local ay
  # (The world behind the main menu logs its spells too: world 0's are the
  # ones after the new game's universe.)
  read -r SPELL_X SPELL_Z < <(awk '/generated universe in/ { s = "" } /spell lies at/ { s = s $(NF - 1) " " $NF " " }
    END { print s }' "$log" | python3 "$LIB_DIR/spell_to_fly_to.py" "$(arrival_value at)" "$(arrival_value "castle at")" "$(arrival_value "portal at")") || true
  [ -n "${SPELL_Z:-}" ] || fail "world 0 holds no spell to find"
  read -r _ ay _ < <(arrival_value at) || fail "no arrival line"
  echo "flying to the spell at $SPELL_X $SPELL_Z"
  aim_from_arrival "$SPELL_X" "$(python3 -c "print($ay - 15)")" "$SPELL_Z"
  # A house on the way stops the player at its wall: it rises over it
  # (space held a moment) and flies on.
  local stops i
  stops=$(count "$log" "the player is stopped by a building")
  xdotool keydown --window "$WIN" w
  for ((i = 0; i < 900; i++)); do
    grep -qF "gameobj: picked up the" "$log" && break
    if [ "$(count "$log" "the player is stopped by a building")" -gt "$stops" ]; then
      stops=$(count "$log" "the player is stopped by a building")
      xdotool keydown --window "$WIN" space
      sleep 1.5
      xdotool keyup --window "$WIN" space
    fi
    sleep 0.1
  done
  grep -qF "gameobj: picked up the" "$log" || { xdotool keyup --window "$WIN" w; fail "the player did not take the spell at $SPELL_X $SPELL_Z"; }
  xdotool keyup --window "$WIN" w
  grep -F "gameobj: picked up the" "$log" | tail -n1
}
# The spell on the left button, cast at the land in the view: it flies there.
cast_at_the_land() {
  local casts
  casts=$(count "$log" "gameobj: cast ")
  xdotool click --window "$WIN" 1
  wait_count "$log" "gameobj: cast " $((casts + 1)) 60 || fail "no spell was cast"
  grep -F "gameobj: cast " "$log" | tail -n1
}
# The Volcano put on the left button (the spell screen's arrow keys: it
# stands two places after the Hill), then cast: a cone bursts where it lands.
cast_a_volcano() {
  local opened held eruptions
  opened=$(count "$log" "spells: screen open")
  keys ctrl
  wait_count "$log" "spells: screen open" $((opened + 1)) 60 || fail "the spell screen did not open"
  sleep 0.3
  held=$(count "$log" "spells: Volcano on the left button")
  keys Right Right Return
  wait_count "$log" "spells: Volcano on the left button" $((held + 1)) 60 || fail "the Volcano was not chosen"
  keys ctrl
  wait_count "$log" "spells: screen closed" $((opened + 1)) 60 || fail "the spell screen did not close"
  look 321 180  # the camera follows the pointer again
  quiet_second  # the second before the cast, not the one before the screen opened
  eruptions=$(count "$log" "gameobj: the Volcano erupts at")
  cast_at_the_land
  wait_count "$log" "gameobj: the Volcano erupts at" $((eruptions + 1)) 60 || fail "the Volcano did not erupt where it landed"
}
# The L key: lightning ahead of the player.
strike_lightning() {
  local bolts
  bolts=$(count "$log" "lightning struck at")
  keys l
  wait_count "$log" "lightning struck at" $((bolts + 1)) 60 || fail "no lightning struck"
}
# Every spell from the cheat menu (Ctrl+F12; Ctrl also opens the spell
# screen, closed again after), then up into the air, the view tipped down
# toward the land ahead.
every_spell_and_rise() {
  local closed
  key_down ctrl
  wait_for_log "$log" "spells: screen open" 60 || fail "the spell screen did not open"
  xdotool mousemove --window "$WIN" 2 2
  sleep 0.3
  keys F12
  xdotool keyup --window "$WIN" ctrl
  sleep 1
  keys Down Down Return  # "Every spell"
  wait_for_log "$log" "gameobj: every spell given" 60 || fail "the cheat menu did not give every spell"
  keys Escape
  sleep 0.5
  if [ "$(count "$log" "spells: screen open")" -gt "$(count "$log" "spells: screen closed")" ]; then
    closed=$(count "$log" "spells: screen closed")
    keys ctrl
    wait_count "$log" "spells: screen closed" $((closed + 1)) 60 || fail "the spell screen did not close"
  fi
  look 321 180
  key_down space
  sleep 2.0
  xdotool keyup --window "$WIN" space
  # Away from the castle's wall, a level view, then tipped down.
  for _ in 1 2 3 4 5; do look 477 180; done
  look 320 300
  for _ in 1 2 3; do look 320 260; done
  sleep 2
}

mkdir -p "$XDG_CONFIG_HOME/Quillmere"
printf 'int music_volume 0\n' >"$XDG_CONFIG_HOME/Quillmere/config"
record_to "$WORK/mix.wav"
start_game "$WORK/play.log"
grep -qF "sound init OK, 3d mode" "$log" || fail "no sound device opened"
monsters_off
keys Return  # "New game"
wait_for_log "$log" "generated universe in" 60 || fail "no universe after 'New game'"
sleep 1
keys Return  # world 0
wait_for_log "$log" "entered world #0 in" 60 || fail "world 0 was not entered"
sleep 3
fly_through_a_spell
sleep 0.3
shot sound_pick_up.png  # the spell taken: its pillar gone from the view

for row in "${PLAY[@]}"; do
  read -r name deed secs <<<"$row"
  if [ "$name" = lightning ]; then every_spell_and_rise; fi
  # The level of the second before, then the deed and what it sounds like.
  quiet_second
  $deed
  sleep 0.3
  shot "sound_$name.png"  # what is heard, seen as it happens
  sleep "$secs"
  read -r LEVEL _ < <(python3 "$LIB_DIR/wav_level.py" "$WORK/mix.wav" "$QUIET_END" "$(stat -c %s "$WORK/mix.wav")")
  echo "$name: level $LEVEL after it, $QUIET the second before"
  heard || fail "$name was not heard (level $LEVEL, before it $QUIET)"
  sleep 3
done

# The level of the recording over the next second.
next_second() {
  local mark
  mark=$(stat -c %s "$WORK/mix.wav")
  sleep 1
  python3 "$LIB_DIR/wav_level.py" "$WORK/mix.wav" "$mark" "$(stat -c %s "$WORK/mix.wav")" | cut -d' ' -f1
}
before=$(next_second)
keys Escape
sleep 0.6
inside=$(next_second)
shot sound_game_menu.png
closes=$(count "$log" "gameobj: close_game_menu")
keys Escape
wait_count "$log" "gameobj: close_game_menu" $((closes + 1)) 60 || fail "Escape did not close the game menu"
sleep 0.5
after=$(next_second)
echo "game menu: level $before before it, $inside while it is open, $after after it"
awk -v b="$before" -v i="$inside" 'BEGIN { exit !(i < b / 2) }' || fail "the world's sounds went on in the game menu"
awk -v a="$after" -v i="$inside" 'BEGIN { exit !(a > 2 * i + 0.0005) }' || fail "the world's sounds did not come back"
quit_game
never_full_scale "$WORK/mix.wav"

# ---- the music, piece after piece ----
printf 'int music_volume 10000\n' >"$XDG_CONFIG_HOME/Quillmere/config"
record_to "$WORK/music.wav"
start_game "$WORK/music.log"
sleep 35
quit_game
read -r peak silence length < <(stats "$WORK/music.wav" 2 -1) || fail "no music recording"
echo "music: $length s recorded, longest silence after the first 2 s: $silence s"
awk -v l="$length" 'BEGIN { exit !(l >= 30) }' || fail "only $length s of music were recorded"
awk -v s="$silence" 'BEGIN { exit !(s <= 0.5) }' || fail "a silence of $silence s in the music"
never_full_scale "$WORK/music.wav"
echo "ok: ${#PLAY[@]} deeds of play heard, the world quiet in the game menu, the music without a gap, never full scale"
