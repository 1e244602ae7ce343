// memoryWatch: the game's own watch on the memory that scripts' objects grow
// after the calls that made them.
//
// An object a script places lives on after its call and makes things of its
// own on every tick (shots, effects, per-tick state); the memory check of
// scriptHeap runs inside script calls only, so it never sees that growth. The
// game asks this module from its world step: it reads the process's memory
// (scriptHeap's reading) at most four times a second and compares it with its
// level when the current world began to be made or loaded. Once the process
// has grown past the scripts' ceiling and SCRIPT_NATIVE_MARGIN above that
// level the watch trips, and stays tripped until the next world begins: the
// game then steps the world's objects no more, and removes those of the menu
// world, which is never saved (gameMain). Nothing is saved for it. Main
// thread only.
#pragma once

#include <cstddef>

// A world begins to be made or loaded: growth is counted from the process's
// level now, and the watch is no longer tripped.
void memory_watch_restart();
// From the world step: true on the one call at which the watch trips.
bool memory_watch_check();
// The watch has tripped since the world began: its objects are stopped.
bool memory_watch_tripped();
// Bytes the process had grown by since the world began, at the last reading.
size_t memory_watch_growth();
// The growth at which the watch trips.
size_t memory_watch_limit();

// For tests: the process memory reading (null: scriptHeap's own).
void set_memory_watch_reader(size_t (*reader)());
