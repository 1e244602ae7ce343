// The sound script "sound/sound.nut": every sound the game makes is decided
// there, in its own reloadable script VM. The game offers the script twelve
// natives over the audio layer and the constants SNDF_3D and SNDF_LOOP;
// the script loads its samples and music at its top level, fills a root
// table `events` with one function per sound event (soundEvents.h) and may
// define do_music_chaining(stream), called when a stream loaded with
// load_chained_music has reached its end.
//
//   load_sample(path, max_playbacks, flags)   sample handle or 0
//   get_channel(sample)                       channel or 0
//   set_channel_volume(channel, volume)       bool
//   set_channel_3d_params(channel, min, max)  bool
//   play_channel(channel, restart)            bool
//   stop_channel(channel)                     bool
//   fade_out_and_stop(channel, ms)            bool
//   set_sample_volume(sample, volume)         bool
//   set_sample_dist(sample, min, max)         bool
//   game_rnd()                                0 .. 2147483647, its own sequence
//   load_music(path, loop_start_seconds)      stream or 0
//   load_chained_music(path)                  stream or 0
//
// Paths are relative to the program's folder. A file that fails to load
// (one larger than SOUND_SCRIPT_MAX_FILE_BYTES too) gives 0 and, after the
// run, the message "Can't load sound files:" with its name. What a load holds
// is charged to the script's memory budget until its sample or stream is
// freed: a sample what it decodes to (from the file's header, before any of it
// is decoded), a stream its file and its buffers; a load that does not fit
// fails in the same way, having made nothing. Script errors are shown on
// screen as "Error in sound script:" with the error's text; the game goes on
// with what was loaded.
//
// A changed script file is reloaded in place by the once-a-second poll. A
// run that fails (a missing event table or a file that failed to load
// included) is undone: what it loaded is freed with its charge, and the
// sounds, globals and event functions of the last good one stay. Main thread
// only.
#pragma once

#include "scripting/sqVMReload.h"

#include <cstdint>
#include <vector>

// The largest sound file the script may load: far above the game's own.
constexpr long long SOUND_SCRIPT_MAX_FILE_BYTES = 64ll << 20;

extern SqReloadableVM sound_script_vm;
extern std::vector<uint32_t> loaded_sound_samples, loaded_sound_streams;

// Start-up, after init_sound; fatal "error creating sound script VM" when
// no VM can be made.
void init_sound_vm(const char* script_path);
void reload_sound_vm();
// Shut-down, before close_sound.
void close_sound_vm();
// Frees every sample and stream the script loaded.
void free_sound_lists();
// Every tick and frame: hands a chained stream's end to do_music_chaining.
void update_music_chaining();

// "Error in sound script:\n" and the text, on screen.
void show_sound_script_error(const char* text);
