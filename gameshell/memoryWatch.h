// memoryWatch: the world step's watch on what scripts hold between their
// calls; the one place that decides, reads and resets it.
//
// Everything a script makes is charged to its VM's budget (scripting/
// scriptHeap): its values, the native objects it makes, the world objects it
// places (with the scenery, creatures and the rest a native places for it)
// and the sound files it loads. Each charge is held under the VM's ceiling
// where it is made; between calls the watch checks that no budget, open or
// closed (what a closed VM made may still be charged to it), is charged more
// than SCRIPT_NATIVE_MARGIN past its ceiling, which only a native charging
// without asking first could do. It reads nothing of the process: the
// window's buffers, the driver, the mixer and a long session are the
// player's, and what the game spawns in play on its own (shots, fire,
// regrowth) is bounded by the game's own caps.
//
// While a budget is over, the world's objects are not stepped (those of the
// menu world, which is never saved, are removed, which gives their charges
// back) and the error on screen names the charge. Nothing needs resetting:
// the objects step again once every budget is back under its ceiling and
// margin (making or loading a world removes the old world's objects and
// their charges). Nothing is saved for it. Main thread only.
#pragma once

// From the world step, before the objects are stepped: false while they
// must not be.
bool watch_world_memory();
