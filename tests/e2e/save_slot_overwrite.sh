#!/usr/bin/env bash
# Five saved games and a sixth New game, with real keys. Five New games fill
# the five slots, each saved by leaving it (Game menu -> Main menu four times,
# the third after entering a world, then Game menu -> Quit). A sixth New game
# then asks which slot to overwrite and asks again before it takes slot 3; up
# to its first save every slot is as it was, and after it slots 1, 2, 4 and
# 5 are byte for byte as before while slot 3 holds the new game alone. The
# slot list shows no empty slot and dates of the form 12/13/26 08:43:10, as
# the games' names write theirs.
# Last, SIGTERM in the universe map saves the game and ends the game.
# Keeps slots_load.png, slots_overwrite.png and slots_confirm.png in the
# build folder.
source "$(dirname "$0")/lib/common.sh"
start_xvfb
SAVES="$XDG_DATA_HOME/Quillmere/saves"

# snapshot NAME: every file of every slot, copied to $WORK/NAME.
snapshot() {
  rm -rf "${WORK:?}/$1"
  cp -a "$SAVES" "$WORK/$1"
}
# same_slot A B SLOT: the slot's folder holds the same files with the same
# bytes in snapshots (or folders) A and B.
same_slot() { diff -r "$1/$3" "$2/$3" >/dev/null; }

# The main menu is back once its world is made and "Main menu" has saved.
back_in_main_menu() {
  wait_count "$log" "generated world in" "$1" 60 || fail "no main menu after leaving the game"
}

# new_game N: "New game" from the main menu; the N-th universe of this run.
new_game() {
  keys Return
  wait_count "$log" "generated universe in" "$1" 60 || fail "no universe after 'New game'"
}

# leave_by_main_menu N: Escape, then the game menu's "Main menu"; the N-th
# save before leaving of this run.
leave_by_main_menu() {
  keys Escape Down Down Return
  wait_count "$log" "saved the game before leaving" "$1" 60 || fail "Main menu did not save the game"
}

# ---- first run: four games, each left through the game menu's Main menu ----
log="$WORK/game1.log"
start_game "$log"
monsters_off
worlds_made=1  # the main menu's
for n in 1 2 3 4; do
  new_game "$n"
  grep -qF "new game in slot $n" "$log" || fail "game $n did not take slot $n: $(grep -F "new game in slot" "$log" | tail -n1)"
  if [ "$n" = 3 ]; then
    # Played a little: a world entered (the one the map's focus is on), its
    # file written.
    keys Return
    wait_for_log "$log" "entered world #" 120 || fail "no world was entered"
    worlds_made=$((worlds_made + 1))
    sleep 1
  fi
  leave_by_main_menu "$n"
  worlds_made=$((worlds_made + 1))
  back_in_main_menu "$worlds_made"
  [ -f "$SAVES/$((n - 1))/info" ] || fail "slot $n holds no game after Main menu: $(ls "$SAVES/$((n - 1))")"
done
ls "$SAVES/2" | grep -qE "^w[0-9]{3}$" || fail "the third game's world was not saved: $(ls "$SAVES/2")"

# The fifth game, left through the game menu's Quit: saved once, then the
# game ends with no second save at close.
new_game 5
grep -qF "new game in slot 5" "$log" || fail "game 5 did not take slot 5"
keys Escape
keys Up Return  # round to "Quit", the game menu's last item, which asks first
wait_for_log "$log" "menu Game menu: Quit" 60 || fail "the game menu did not choose Quit"
keys Up Return  # "Quit" rather than "Back"
wait_for_exit "$GAME_PID" 60 || fail "the game did not exit after Quit"
GAME_PID=""
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after Quit"
[ "$(count "$log" "saved the game before leaving")" = 5 ] || fail "Quit did not save the game"
[ "$(count "$log" "saving the game before closing")" = 0 ] || fail "Quit saved a second time at close"
[ -f "$SAVES/4/info" ] || fail "slot 5 holds no game after Quit"

# ---- second run: the sixth game ----
snapshot before
log="$WORK/game2.log"
start_game "$log"
keys F2  # the world behind the menu pauses; nothing in it matters here

# The slot list: every slot holds a game, each with the date of its last save.
keys Down Return
wait_for_log "$log" "menu Quillmere: Load game" 60 || fail "no slot list"
listed=$(grep -F "slot list: " "$log")
echo "$listed"
[ "$(echo "$listed" | grep -cE "^slot list: Slot [1-5]: Started .* - saved [0-9]{2}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$")" = 5 ] ||
  fail "the slot list does not show five games with the dates of their last saves"
sleep 1
shot slots_load.png
keys Escape  # the focus back on "Load game"

keys Up Return  # "New game"
wait_for_log "$log" "menu Quillmere: New game" 60 || fail "'New game' was not chosen"
grep -qF "generated universe in" "$log" && fail "a sixth New game made a universe before a slot was chosen"
sleep 1
shot slots_overwrite.png
snapshot asked
diff -r "$WORK/before" "$WORK/asked" >/dev/null || fail "asking which slot to overwrite changed a slot"

# Slot 3, then Back on the question (it has the focus), then slot 3 again.
grep -qF "new game in slot" "$log" && fail "a sixth New game took a slot without asking"
keys Down Down Return
wait_for_log "$log" "menu New game: Slot 3:" 60 || fail "slot 3 was not chosen"
sleep 1
shot slots_confirm.png
keys Return
wait_for_log "$log" "menu Overwrite slot 3?: Back" 60 || fail "the question did not keep the focus on Back"
keys Down Down Return
wait_count "$log" "menu New game: Slot 3:" 2 60 || fail "slot 3 was not chosen again"
snapshot confirming
diff -r "$WORK/before" "$WORK/confirming" >/dev/null || fail "the choice of a slot changed a slot"
keys Up Return
wait_for_log "$log" "menu Overwrite slot 3?: Overwrite" 60 || fail "the overwrite was not confirmed"
wait_for_log "$log" "generated universe in" 60 || fail "no universe after the overwrite"
grep -qF "new game overwrites slot 3" "$log" || fail "the new game is not in slot 3"
snapshot unsaved
for s in 0 1 2 3 4; do
  same_slot "$WORK/before" "$WORK/unsaved" "$s" || fail "slot $((s + 1)) changed before the new game's first save"
done

# The new game's first save: leaving it through Main menu.
leave_by_main_menu 1
back_in_main_menu 2
snapshot after
for s in 0 1 3 4; do
  same_slot "$WORK/before" "$WORK/after" "$s" || fail "slot $((s + 1)) changed when slot 3 was overwritten"
done
# Slot 3 holds the new game alone: its own "info" and "uni" (it entered no
# world), and nothing of the old game's files.
python3 - "$WORK/before/2" "$WORK/after/2" <<'EOF' || fail "slot 3 does not hold the new game alone"
import os, re, sys
old, new = sys.argv[1:3]
files = lambda d: {f: open(os.path.join(d, f), "rb").read() for f in os.listdir(d) if f != "lock"}
o, n = files(old), files(new)
print("slot 3 before:", sorted(o), "after:", sorted(n))
assert any(re.fullmatch(r"w\d{3}", f) for f in o), "the old game had no world file"
assert sorted(n) == ["info", "uni"], "files of slot 3: %r" % sorted(n)
for f in n:
    assert n[f] != o.get(f), f + " is the old game's"
EOF

# ---- SIGTERM while a game is played ----
keys Down Return  # Load game
wait_count "$log" "menu Quillmere: Load game" 2 60 || fail "no slot list"
keys Return  # slot 1, the list's focus
wait_for_log "$log" "menu Load game: Slot 1:" 60 || fail "slot 1 was not loaded"
sleep 1
kill -TERM "$GAME_PID"
wait_for_exit "$GAME_PID" 60 || fail "the game did not end after SIGTERM"
GAME_PID=""
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after SIGTERM"
grep -qF "saved the game before closing" "$log" || fail "SIGTERM did not save the game"
grep -qF "closed all systems" "$log" || fail "the game did not close cleanly after SIGTERM"
echo "ok: a sixth New game asked twice and replaced slot 3 alone; Quit, Main menu and SIGTERM saved"
