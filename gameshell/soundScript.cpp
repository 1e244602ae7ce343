// The sound script's VM, its natives, its runs and the music chaining.
#include "gameshell/soundScript.h"
#include "gameshell/audio.h"
#include "gameshell/soundEvents.h"

#include "engine/debug.h"
#include "engine/paths.h"
#include "engine/random.h"
#include "engine/visualLog.h"
#include "scripting/baseLibGuards.h"
#include "scripting/scriptBudget.h"
#include "scripting/scriptHeap.h"
#include "scripting/sqbindCall.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>

using namespace sqbind;

SqReloadableVM sound_script_vm;
std::vector<uint32_t> loaded_sound_samples, loaded_sound_streams;

static uint64_t sound_rnd_state = 0;
static std::string sound_load_failures;

void show_sound_script_error(const char* text)
{
  if (SquirrelError::is_quiet(text)) return;  // shown when the script stopped
  char buf[1024];
  snprintf(buf, sizeof(buf), "Error in sound script:\n%s", text ? text : "");
  set_error_message(buf);
}

// ---- natives ----

static void note_load(uint32_t handle, const char* path, std::vector<uint32_t>& list)
{
  if (handle) {
    list.push_back(handle);
    return;
  }
  if (sound_load_failures.empty()) sound_load_failures = "Can't load sound files:\n";
  sound_load_failures += path;
  sound_load_failures += "\n";
}

// What each loaded sample and stream is charged to the sound VM, by handle,
// until it is freed.
static std::unordered_map<uint32_t, std::pair<void*, size_t>> sound_charges;

// What one load charges the sound VM, given back when the load fails.
struct LoadCharge
{
  const char* path;
  void* budget = nullptr;
  size_t bytes = 0;

  bool add(int64_t more)
  {
    void* to = more >= 0 ? script_heap_charge(size_t(more)) : nullptr;
    if (!to) {
      debug("sound file '%s' needs %lld bytes, more than the sound script may still hold", path, (long long)more);
      return false;
    }
    budget = to;
    bytes += size_t(more);
    return true;
  }
};

// Loads a sound file the script names with load(full path, its size, the
// load's charge): a file past SOUND_SCRIPT_MAX_FILE_BYTES (or no regular
// file) fails like a missing one; load charges what will be held and fails
// when that does not fit, before it is made. The load reads no more of the
// file than its size now, should the file grow.
template <typename Load>
static uint32_t load_charged(const char* path, std::vector<uint32_t>& list, Load load)
{
  TempString<260> full = script_file_path(path);
  struct stat st;
  uint32_t h = 0;
  if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    debug("sound file '%s' is missing or no file", full.c_str());
  } else if (st.st_size > SOUND_SCRIPT_MAX_FILE_BYTES) {
    debug("sound file '%s' is too large (%lld bytes, at most %lld)", full.c_str(), (long long)st.st_size,
          (long long)SOUND_SCRIPT_MAX_FILE_BYTES);
  } else {
    LoadCharge charge{full.c_str()};
    h = load(full.c_str(), int(st.st_size), charge);
    if (h)
      sound_charges[h] = {charge.budget, charge.bytes};
    else
      script_heap_uncharge(charge.budget, charge.bytes);
  }
  note_load(h, path, list);
  return h;
}

static void uncharge_sound(uint32_t handle)
{
  auto it = sound_charges.find(handle);
  if (it == sound_charges.end()) return;
  script_heap_uncharge(it->second.first, it->second.second);
  sound_charges.erase(it);
}

static uint32_t sn_load_sample(const char* path, int max_playbacks, int flags)
{
  // Charged what it decodes to, as the device holds it.
  return load_charged(path, loaded_sound_samples, [&](const char* full, int bytes, LoadCharge& charge) {
    return load_sound_sample(full, max_playbacks, flags, SOUND_OVERRIDE_AUTO, 0, bytes,
                             [&](int64_t decoded) { return charge.add(decoded); });
  });
}

static uint32_t sn_get_channel(uint32_t sample) { return get_sound_sample_channel(sample, false); }
static bool sn_set_channel_volume(uint32_t ch, float v) { return set_sound_volume(ch, v); }
static bool sn_set_channel_3d_params(uint32_t ch, float mn, float mx) { return set_sound_3d_params(ch, mn, mx); }
static bool sn_play_channel(uint32_t ch, bool restart) { return play_sound(ch, restart); }
static bool sn_stop_channel(uint32_t ch) { return stop_sound(ch); }
static bool sn_fade_out_and_stop(uint32_t ch, int ms) { return fade_out_and_stop_sound(ch, ms); }
static bool sn_set_sample_volume(uint32_t s, float v) { return set_sound_sample_volume(s, v); }
static bool sn_set_sample_dist(uint32_t s, float mn, float mx) { return set_sound_sample_dist(s, mn, mx); }

static int sn_game_rnd()
{
  sound_rnd_state = sound_rnd_state * 6364136223846793005ull + 1442695040888963407ull;
  return int(uint32_t(sound_rnd_state >> 32) & 0x7fffffffu);
}

// A stream holds its file's image and decodes it a piece at a time into its
// buffers: charged the two.
static uint32_t load_charged_stream(const char* path, double loop_start, int flags)
{
  return load_charged(path, loaded_sound_streams, [&](const char* full, int bytes, LoadCharge& charge) {
    return charge.add(bytes + SOUND_STREAM_DECODE_BYTES) ? load_sound_stream(full, loop_start, flags, 0, bytes) : 0;
  });
}

static uint32_t sn_load_music(const char* path, float loop_start) { return load_charged_stream(path, loop_start, 0); }

static uint32_t sn_load_chained_music(const char* path) { return load_charged_stream(path, -1.0, SOUND_CHAIN); }

static void register_sound_natives(HSQUIRRELVM vm)
{
  bind_function(vm, sn_load_sample, "load_sample");
  bind_function(vm, sn_get_channel, "get_channel");
  bind_function(vm, sn_set_channel_volume, "set_channel_volume");
  bind_function(vm, sn_set_channel_3d_params, "set_channel_3d_params");
  bind_function(vm, sn_play_channel, "play_channel");
  bind_function(vm, sn_stop_channel, "stop_channel");
  bind_function(vm, sn_fade_out_and_stop, "fade_out_and_stop");
  bind_function(vm, sn_set_sample_volume, "set_sample_volume");
  bind_function(vm, sn_set_sample_dist, "set_sample_dist");
  bind_function(vm, sn_game_rnd, "game_rnd");
  bind_function(vm, sn_load_music, "load_music");
  bind_function(vm, sn_load_chained_music, "load_chained_music");
  register_int_constant(vm, "SNDF_3D", SOUND_3D);
  register_int_constant(vm, "SNDF_LOOP", SOUND_LOOP);
}

// ---- runs ----

static void free_handles(std::vector<uint32_t>& samples, std::vector<uint32_t>& streams)
{
  for (uint32_t s : samples) {
    free_sound_sample(s);
    uncharge_sound(s);
  }
  samples.clear();
  for (uint32_t s : streams) {
    free_sound_stream(s);
    uncharge_sound(s);
  }
  streams.clear();
}

void free_sound_lists() { free_handles(loaded_sound_samples, loaded_sound_streams); }

// Runs the script (include or forced reload), binds the events and reports
// files that failed; true when all of it succeeded. A reload that fails in
// any of it is undone in the VM (SqReloadableVM::reload).
static bool run_sound_script(const char* path)
{
  sound_load_failures.clear();
  try {
    sq_reseterror(sound_script_vm.vm);
    auto bind = [] {
      load_sound_events(sound_script_vm);
      if (!sound_load_failures.empty()) throw SquirrelError(sound_load_failures.c_str());
      return true;
    };
    bool ran = path ? sound_script_vm.include(path) : sound_script_vm.reload(true, bind);
    if (!ran) {
      // A file that could not be read leaves the VM no error of its own.
      sq_getlasterror(sound_script_vm.vm);
      bool told = sq_gettype(sound_script_vm.vm, -1) == OT_STRING;
      sq_poptop(sound_script_vm.vm);
      if (!told && path) throw SquirrelError((std::string("can't load ") + path).c_str());
      throw SquirrelError(sound_script_vm.vm);
    }
    if (path) bind();
    return true;
  } catch (const SquirrelError& e) {
    show_sound_script_error(e.desc);
    return false;
  }
}

void init_sound_vm(const char* script_path)
{
  sound_rnd_state = game_rnd_seed;
  if (!sound_script_vm.create(1024)) fatal("error creating sound script VM");
  set_script_vm_name(sound_script_vm.vm, "sound");
  script_budget_every_tick(sound_script_vm.vm, SCRIPT_TICK_SOUND);
  register_sound_natives(sound_script_vm.vm);
  run_sound_script(make_full_path(script_path).c_str());
}

void reload_sound_vm()
{
  if (!sound_script_vm.vm || !sound_script_vm.filesChanged()) return;
  debug("sound script changed, reloading");
  set_error_message(nullptr);
  // The last good run's sounds stay until the new run has succeeded: its
  // event functions keep working when the edited script fails, and what the
  // failed run loaded is freed with its charge.
  std::vector<uint32_t> old_samples, old_streams;
  old_samples.swap(loaded_sound_samples);
  old_streams.swap(loaded_sound_streams);
  if (run_sound_script(nullptr)) {
    free_handles(old_samples, old_streams);
    return;
  }
  free_sound_lists();
  loaded_sound_samples.swap(old_samples);
  loaded_sound_streams.swap(old_streams);
  // The VM holds the last good run's globals again: bind its events anew.
  try {
    load_sound_events(sound_script_vm);
  } catch (const SquirrelError& e) {
    debug("the sound script's last good events: %s", e.desc);
  }
}

void close_sound_vm()
{
  clear_sound_events();
  free_sound_lists();
  sound_script_vm.close();
}

void update_music_chaining()
{
  uint32_t stream = sound_stream_to_chain.exchange(0);
  if (!stream || !sound_script_vm.vm) return;
  try {
    SqFunc<void> chain;
    chain.bindRoot(sound_script_vm.vm, "do_music_chaining");
    if (!chain.isNull()) chain(SQInteger(stream));
  } catch (const SquirrelError& e) {
    show_sound_script_error(e.desc);
  }
}
