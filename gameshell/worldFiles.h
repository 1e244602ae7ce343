// The world file ("w%03d" in a slot, or any path save_world is given): the
// version, the land block, the sun and the camera, then the plug-in's
// objects. Writing it, reading its head with the load's checks, and checking
// a world file made in memory before a save commits it. For the game shell's
// save and load modules; the rest of the game uses universe.h. Main thread only.
#pragma once

#include "engine/streams.h"

namespace slot_store
{
// The current world in the world-file layout. Throws OutputStream::Exception
// or SquirrelError.
void write_world(OutputStream& out);
// The world-file layout up to the plug-in's objects, as a load reads it: the
// version, the land block (written by its own writer, checked with the load's
// checks; loaded into the grid unless `check_only`), then the sun's direction
// and constant and the camera's angles into `values`. Throws
// InputStream::Exception.
void read_world_head(InputStream& in, bool check_only, float values[8]);
// A world file made in memory read back as a load reads it, but for the
// plug-in's objects (only the plug-in reads them, into the world in play).
// Throws SlotError.
void check_world_as_loaded(const MemoryOutputBuffer& world);
}  // namespace slot_store
