# A stage of the test's own in the worlds a new game makes: lines of the
# world script run after the world's own objects are placed. Needs the
# private copy of the game (private_game_copy, lib/game.sh); sourced by the
# tests that use it.

# with_world_objects CODE: the worlds made next run CODE (Squirrel) right
# after their own objects are placed; CODE sees the world's entry `w`
# (w.castle.x and w.castle.z: the castle's cell). Each call starts again
# from the shipped world script.
with_world_objects() {
  [ -f "$WORK/world.nut.shipped" ] || cp "$BIN/gen/world.nut" "$WORK/world.nut.shipped"
  printf '%s\n' "$1" >"$WORK/world_objects.nut"
  sed "/^    place_world_objects(w);$/r $WORK/world_objects.nut" "$WORK/world.nut.shipped" >"$BIN/gen/world.nut"
  cmp -s "$WORK/world.nut.shipped" "$BIN/gen/world.nut" && fail "the world script has no place for the test's objects"
  return 0
}

# sensors_round_castle R: with_world_objects, a ring of sensors R units
# round the castle, each 10 units across its radius and the next one
# nearer than that: a player that crosses the ring (backing out of the
# castle's peace) passes within reach of one, which brings the world's wave
# of creatures ("Creatures are coming") where the player is, in place of
# the wave the world's own trigger brings minutes into play.
sensors_round_castle() {
  with_world_objects "    {
      local cx = w.castle.x + 0.5, cz = w.castle.z + 0.5, n = 24;
      for (local i = 0; i < n; i++) {
        local a = i * 6.2831853 / n;
        local x = ((cx + cos(a) * $1).tointeger() & 255) + 0.5, z = ((cz + sin(a) * $1).tointeger() & 255) + 0.5;
        Sensor(x, HmapMask.fromHeight().get(x, z), z);
      }
    }"
}
