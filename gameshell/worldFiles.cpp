// World files: writing the world in play, reading one back with its checks,
// and loading one so that a failed load leaves the world as it was.
#include "gameshell/worldFiles.h"

#include "gameshell/gameCamera.h"
#include "gameshell/gameobjExports.h"
#include "gameshell/gameobjFuncs.h"
#include "gameshell/slotFiles.h"
#include "gameshell/slotStore.h"
#include "gameshell/universe.h"

#include "engine/app.h"
#include "engine/debug.h"
#include "scripting/hmGenScript.h"
#include "scripting/hmGenScriptServices.h"
#include "scripting/scriptBudget.h"
#include "world/heightmapData.h"
#include "worldrender/sky.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <unistd.h>

using sqbind::SquirrelError;
using namespace slot_store;

namespace
{
// Reads one float and rejects NaN or infinity; the error position is tell() - 4, the float's first
// byte.
float read_finite_float(InputStream& in)
{
  float v = in.readValue<float>();
  if (!std::isfinite(v)) throw InputStream::Exception("corrupt world file: sun or camera value not a number", in.tell() - 4);
  return v;
}
}  // namespace

namespace slot_store
{
// check_only validates the world-data block without changing the grid, otherwise loads it; values
// gets eight floats in write_world's order: sun direction x, y, z, w, sun constant, heading,
// pitch, roll.
void read_world_head(InputStream& in, bool check_only, float values[8])
{
  // A wrong version carries position -1: it is reported without a file offset.
  if (in.readValue<uint32_t>() != WORLD_FILE_VERSION) throw InputStream::Exception("Unsupported saved game version", -1);
  if (check_only)
    HeightmapData::checkWorldData(in);
  else
    HeightmapData::loadWorldData(in);  // checks the whole block before it changes the grid
  for (int i = 0; i < 8; i++) values[i] = read_finite_float(in);
}


void check_world_as_loaded(const MemoryOutputBuffer& world)
{
  try {
    MemoryInputStream in(world.bytes.data, world.bytes.num);
    float values[8];
    // Reads back only the head the save just produced, through the same checks a load makes, with
    // the grid left untouched.
    read_world_head(in, true, values);
  } catch (const InputStream::Exception& e) {
    // A check failure becomes a save error under the world-save header.
    throw SlotError(world_save_error, e.message);
  }
}

void write_world(OutputStream& out)
{
  // Called before the objects are written, as takeObjects does before its copy of them.
  if (delete_gameobj) delete_gameobj();
  out.writeValue(uint32_t(WORLD_FILE_VERSION));
  HeightmapData::saveWorldData(out);
  float sun[4] = {sky_sun_dir_target[0], sky_sun_dir_target[1], sky_sun_dir_target[2], sky_sun_dir_target[3]};
  out.write(sun, int(sizeof(sun)));
  out.writeValue(sky_sun_constant);
  out.writeValue(camera_heading);
  out.writeValue(camera_pitch);
  out.writeValue(camera_roll);
  debug("saving gameobjs");
  // The objects come last, which is why a load refuses any byte after them.
  if (save_gameobjs) save_gameobjs(out);
}

}  // namespace slot_store

bool save_world(const char* path)
{
  try {
    debug("saving world to %s", path);
    MemoryOutputBuffer bytes;
    write_world(bytes);
    // A world that its own load would refuse fails here, before any file is written.
    check_world_as_loaded(bytes);
    // One file replaced on its own: written beside it, synced, renamed over it.
    TempString<260> final_path(path);
    TempString<288> temp_path(path);
    // The temporary name adds the process id, for example "w003" becoming "w003.tmp.4242", so two
    // running games never write the same temporary file.
    temp_path += TempString<32>::format(".tmp.%d", int(getpid())).c_str();
    // temp_path has 288 bytes of room so a result of 260 or more can be seen and refused instead
    // of cut short.
    if (final_path.empty() || temp_path.length() >= 260) throw SlotError(world_save_error, "Can't create output file");
    write_temp_file(TempString<260>(temp_path.c_str()), bytes, world_save_error);
    // Until the rename succeeds the old world file stays in place.
    if (!rename_slot_file(temp_path, final_path)) {
      // errno is kept before unlink can overwrite it, so the message gives the rename's reason.
      int err = errno;
      unlink_slot_file(temp_path);
      throw SlotError::os(world_save_error, "Can't replace the saved file", err);
    }
    TempString<260> folder(path);
    // The folder is path up to its last slash, inclusive; without a slash it stays the whole path.
    if (const char* slash = strrchr(path, '/')) folder.assign(path, int(slash - path + 1));
    // The file is already in place, so a failed folder sync is only logged and the save still
    // succeeds.
    if (!sync_slot_folder(folder)) debug("can't sync the folder of %s (errno %d)", path, errno);
    return true;
  } catch (const OutputStream::Exception& e) {
    show_error(world_save_error, e.message);
  } catch (const SquirrelError& e) {
    show_error(world_save_error, e.desc);
  } catch (const SlotError& e) {
    show_error(e.header, e.text);
  }
  return false;
}

namespace
{
// The grid a world load replaces: one copy for every load (main thread only),
// made at the first load.
struct GridCopy
{
  // Each array covers every cell of the grid; one heap copy is reused by every load.
  float hmap[HeightmapData::HMAP_CELLS];
  float target[HeightmapData::HMAP_CELLS];
  HeightmapData::Surface surface[HeightmapData::HMAP_CELLS];
  HeightmapData::Water water[HeightmapData::HMAP_CELLS];
  HeightmapData::Water tmpw[HeightmapData::HMAP_CELLS];
};

// The state a world load replaces, kept until the load has succeeded.
struct WorldSnapshot
{
  GridCopy* grid = nullptr;
  // The water and temporary-water buffers in use at the snapshot; restoreGrid points the globals
  // back at them before copying, so the data goes back into those buffers.
  HeightmapData::WaterRow *water_ptr = nullptr, *tmpw_ptr = nullptr;
  MemoryOutputBuffer objects;
  // Each flag lets a restore skip a part that was never taken.
  bool have_grid = false, have_objects = false;

  void takeGrid()
  {
    using namespace HeightmapData;
    // Allocated once and overwritten by each takeGrid, so only one snapshot can hold a grid at a
    // time.
    static std::unique_ptr<GridCopy> copy;
    if (!copy) copy.reset(new GridCopy);
    grid = copy.get();
    const size_t fluid = sizeof(Water) * HMAP_CELLS;
    memcpy(grid->hmap, HeightmapData::hmap, sizeof(HeightmapData::hmap));
    memcpy(grid->target, target_hmap, sizeof(target_hmap));
    memcpy(grid->surface, HeightmapData::surface, sizeof(HeightmapData::surface));
    memcpy(grid->water, HeightmapData::water, fluid);
    memcpy(grid->tmpw, HeightmapData::tmpw, fluid);
    water_ptr = HeightmapData::water;
    tmpw_ptr = HeightmapData::tmpw;
    have_grid = true;
  }

  void restoreGrid()
  {
    using namespace HeightmapData;
    if (!have_grid) return;
    const size_t fluid = sizeof(Water) * HMAP_CELLS;
    HeightmapData::water = water_ptr;
    HeightmapData::tmpw = tmpw_ptr;
    memcpy(HeightmapData::hmap, grid->hmap, sizeof(HeightmapData::hmap));
    memcpy(target_hmap, grid->target, sizeof(target_hmap));
    memcpy(HeightmapData::surface, grid->surface, sizeof(HeightmapData::surface));
    memcpy(HeightmapData::water, grid->water, fluid);
    memcpy(HeightmapData::tmpw, grid->tmpw, fluid);
  }

  // The plug-in's objects in its own saved form, to be loaded back if the
  // new ones are refused.
  void takeObjects()
  {
    // Without both plug-in functions nothing is kept, and restoreObjects then does nothing.
    if (!save_gameobjs || !load_gameobjs) return;
    try {
      if (delete_gameobj) delete_gameobj();
      // A failure here is only logged: the load goes on with no objects to fall back on.
      save_gameobjs(objects);
      have_objects = true;
    } catch (const OutputStream::Exception& e) {
      debug("can't keep the objects for a failed load: %s", e.message);
    } catch (const SquirrelError& e) {
      debug("can't keep the objects for a failed load: %s", e.desc);
    }
  }

  void restoreObjects()
  {
    if (!have_objects) return;
    try {
      // The failed load's objects are removed first, so the kept ones are not added beside them.
      if (remove_all_gameobj) remove_all_gameobj();
      MemoryInputStream in(objects.bytes.data, objects.bytes.num);
      load_gameobjs(in);
      // local_player points at the first restored player, or null when there is none.
      local_player = Player_list.num ? Player_list[0] : nullptr;
    } catch (const InputStream::Exception& e) {
      debug("can't restore the objects after a failed load: %s", e.message);
    } catch (const SquirrelError& e) {
      debug("can't restore the objects after a failed load: %s", e.desc);
    }
  }
};

}  // namespace

WorldLoadResult load_world_file(const char* path)
{
  debug("loading world from %s", path);
  FileInputStream in;
  if (!in.open(path, "rb")) {
    // Only a missing file means the world has not been visited yet.
    if (errno == ENOENT) return WORLD_MISSING;
    show_stream_error("Error loading the world:", InputStream::Exception("Can't open input file", -1));
    return WORLD_FAILED;
  }

  WorldSnapshot old;
  try {
    // The grid is copied before read_world_head, because loadWorldData writes into it.
    old.takeGrid();
    float values[8];  // the sun's direction and constant, the camera's angles
    // The eight values are only held here; they are applied below, after every check has passed.
    read_world_head(in, false, values);
    const float* sun = values;
    float sun_constant = values[4];
    float heading = values[5];
    float pitch = values[6];
    float roll = values[7];

    // The current objects are kept only once the head has loaded, just before they are removed.
    old.takeObjects();
    if (remove_all_gameobj) remove_all_gameobj();
      reset_common_fx();
    if (load_gameobjs) load_gameobjs(in);
    // The objects end the file; more bytes mean a count or a length in the
    // file was damaged.
    char extra;
    // Any byte read here is data past the objects; its position is tell() - 1, that byte.
    if (in.readSome(&extra, 1) > 0) throw InputStream::Exception("unexpected data after the saved objects", in.tell() - 1);
    in.close();

    // Sun and camera change only here, past every throw, so a failed load never touches them.
    set_sun_direction(make4f(sun[0], sun[1], sun[2], sun[3]), false);
    set_sky_sun_constant(sun_constant);
    camera_heading = heading;
    camera_pitch = pitch;
    camera_roll = roll;
    // The player is taken from the file only when the file holds one.
    if (Player_list.num) local_player = Player_list[0];
    reset_fluid_surfaces();
    reset_update_time();
    forget_unfinished_world();
    return WORLD_LOADED;
  } catch (const InputStream::Exception& e) {
    show_stream_error("Error loading the world:", e);
  } catch (const SquirrelError& e) {
    show_error("Error loading the world:", e.desc);
  }
  // Every failure ends here: the grid and objects go back as they were, and the message has
  // already been shown.
  old.restoreGrid();
  old.restoreObjects();
  return WORLD_FAILED;
}

// Missing and refused both give false; only a refusal shows a message.
bool load_world(const char* path) { return load_world_file(path) == WORLD_LOADED; }

WorldLoadResult load_slot_world(int index)
{
  // A new game's worlds are its own: the slot's old files are not looked at.
  if (index < 0 || cur_game_slot < 0 || fresh_game) return WORLD_MISSING;
  // Takes the slot's lock; busy means another running game holds it.
  SlotLockTaking lock(cur_game_slot);
  if (lock.busy) {
    show_error("Error loading the world:", slot_in_use_text);
    return WORLD_FAILED;
  }
  lock.adopt();
  try {
    // A save a dead game left unfinished is completed or cleaned up before any world file is read.
    complete_slot(cur_game_slot, false);
  } catch (const SlotError& e) {
    show_error("Error loading the world:", e.text);
    return WORLD_FAILED;
  }
  return load_world_file(saved_game_path(cur_game_slot, world_file_name(index)));
}

// Missing and refused both give false, as in the path overload.
bool load_world(int index) { return load_slot_world(index) == WORLD_LOADED; }
