# The sound the game makes, recorded: the mix written to a wave file through
# OpenAL Soft's wave writer, and whether a deed stands out of the quiet before
# it.

# record_to FILE [SETTING...]: the games started next record their mix into
# FILE (44.1 kHz, 16-bit stereo) in place of playing it; each SETTING
# ("output-limiter=false") is one more line of the wave writer's [general].
# The games then run un-niced: the game's mixer keeps up with its ticks, as
# the recording is read, only with the game's whole share of a busy machine.
record_to() {
  local file=$1
  shift
  GAME_NICE=0
  {
    printf '[general]\ndrivers=wave\nfrequency=44100\nchannels=stereo\nsample-type=int16\n'
    [ $# -eq 0 ] || printf '%s\n' "$@"
    printf '[wave]\nfile=%s\n' "$file"
  } >"$WORK/alsoft.conf"
  export ALSOFT_CONF="$WORK/alsoft.conf"
  unset ALSOFT_DRIVERS
}

# music_volume N: the configuration the games start with holds only that
# music volume (0: no music).
music_volume() {
  mkdir -p "$XDG_CONFIG_HOME/Quillmere"
  printf 'int music_volume %s\n' "$1" >"$XDG_CONFIG_HOME/Quillmere/config"
}

# Sound tests record the mix through OpenAL Soft's wave writer into
# $WORK/mix.wav. quiet_second [SECONDS]: sets QUIET_END (the recording's size
# now) and QUIET (its level over the second before; with SECONDS, over the
# quietest whole second of the SECONDS before, so that a sound of the world
# that happened to fall into one of them, a house landing near by, is not
# taken for its quiet).
quiet_second() {
  QUIET_END=$(stat -c %s "$WORK/mix.wav")
  quietest_second "$WORK/mix.wav" "$QUIET_END" "${1:-1}"
}
# quietest_second FILE END SECONDS: QUIET, the level of the quietest whole
# second of the SECONDS before size END of the recording FILE.
quietest_second() {
  local rate i level
  read -r _ rate < <(python3 "$LIB_DIR/wav_level.py" "$1" 0 0) || fail "no recording"
  QUIET=1
  for ((i = 1; i <= $3; i++)); do
    read -r level _ < <(python3 "$LIB_DIR/wav_level.py" "$1" $(($2 - i * rate)) $(($2 - (i - 1) * rate)))
    QUIET=$(awk -v a="$QUIET" -v b="$level" 'BEGIN { print (b < a ? b : a) }')
  done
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
