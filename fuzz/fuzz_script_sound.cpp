// Sound scripts run in the game's own sound VM (gameshell/soundScript.h) on a
// loopback device, as a modder's "sound/sound.nut" runs: each input is the
// script's file, saved over an empty one and reloaded, then edited to fail
// (a throw appended) and reloaded, then saved back and reloaded, a few times
// over, so what a failed run loaded and what the run before it kept meet.
// The program folder holds a few sound files the script may name: a short
// tone, a compressed file of long silence (little on disk, much decoded), one
// whose header claims far more frames than it holds, a damaged one and an
// empty one. Every run has a time budget of a few tens of milliseconds (a
// decode in a native counts, and the next check stops the script); the VM is
// the game's, with its memory ceiling, and is closed after every input.
#include "fuzz/fuzzGame.h"

#include "gameshell/audio.h"
#include "gameshell/soundScript.h"

#include "engine/visualLog.h"
#include "scripting/scriptBudget.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// libsndfile leaves libvorbis's header state allocated when it refuses some
// damaged Ogg Vorbis streams (fuzz_sound_file.cpp).
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbis.so\n"; }

namespace
{
const int64_t k_budget_ms = 20;
const int k_failed_edits = 3;

// Writes seconds of f(frame) in every channel to the program folder's
// sounds/<name>; the file's bytes, or none when libsndfile refused.
std::vector<char> write_sound(const char* name, int format, int rate, int channels, double seconds,
                              float (*f)(int frame))
{
  std::string path = fuzz_dir() + "/sounds/" + name;
  SF_INFO info = {};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!sf) {
    fprintf(stderr, "fuzz_script_sound: %s not written: %s\n", name, sf_strerror(nullptr));
    return {};
  }
  const int frames = int(seconds * rate), chunk = 4096;
  std::vector<float> pcm(size_t(chunk * channels));
  for (int at = 0; at < frames; at += chunk) {
    const int n = std::min(chunk, frames - at);
    for (int i = 0; i < n; i++)
      for (int c = 0; c < channels; c++) pcm[size_t(i * channels + c)] = f(at + i);
    sf_writef_float(sf, pcm.data(), n);
  }
  sf_close(sf);
  std::vector<char> bytes;
  if (FILE* in = fopen(path.c_str(), "rb")) {
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof(buf), in)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
    fclose(in);
  }
  return bytes;
}

void put(const char* name, const std::vector<char>& bytes)
{
  fuzz_write((std::string("sounds/") + name).c_str(), (const uint8_t*)bytes.data(), bytes.size());
}

float tone(int frame) { return 0.5f * std::sin(float(frame) * 0.12f); }
float silence(int) { return 0.f; }

// The sound files, in the program folder's sounds/ (dictionary words name them).
void write_sound_files()
{
  std::error_code ec;
  std::filesystem::create_directories(fuzz_dir() + "/sounds", ec);
  write_sound("tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, 0.2, tone);
  write_sound("stereo.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 2, 0.5, tone);
  // 16 s of 96 kHz stereo silence: a few kilobytes that decode to 6 MB.
  write_sound("long.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 96000, 2, 16.0, silence);
  // A tenth of a second whose header says 2^36 - 1 frames (the STREAMINFO
  // block's total, the last 36 bits before the checksum).
  std::vector<char> claims = write_sound("claims.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 96000, 2, 0.1, tone);
  if (claims.size() > 26 && memcmp(claims.data(), "fLaC", 4) == 0) {
    claims[21] = char(claims[21] | 0x0F);
    memset(&claims[22], 0xFF, 4);
    put("claims.flac", claims);
  }
  // A WAV cut off in its data, its tail overwritten with noise.
  std::vector<char> damaged = write_sound("damaged.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2, 0.3, tone);
  if (damaged.size() > 200) {
    damaged.resize(damaged.size() / 2);
    for (size_t i = 60; i < damaged.size(); i += 7) damaged[i] = char(i * 131);
    put("damaged.wav", damaged);
  }
  put("empty.wav", {});
}

void init_once()
{
  static bool done = false;
  if (done) return;
  done = true;
  fuzz_game_init();
  fuzz_use_dir_as_program_folder();
  write_sound_files();
  if (!init_sound_loopback(22050)) abort();
  atexit([] {
    close_sound_vm();
    close_sound();
  });
}

void save_script(const std::string& text) { fuzz_write("sound/sound.nut", (const uint8_t*)text.data(), text.size()); }

// The poll's reload of the saved script, as one entry with the run's budget.
void reload()
{
  script_budget_forgive(sound_script_vm.vm);
  ScriptEntry entry(sound_script_vm.vm, SCRIPT_BUDGET_GENERATION);
  reload_sound_vm();
}

void run_sound_script(const uint8_t* data, size_t size)
{
  init_once();
  save_script("");
  script_generation_budget_ms = 60000;
  init_sound_vm("sound/sound.nut");
  script_generation_budget_ms = k_budget_ms;
  std::string text((const char*)data, size);
  save_script(text);
  reload();
  for (int i = 0; i < k_failed_edits; i++) {
    save_script(text + "\nthrow \"broken on purpose " + std::to_string(i) + "\";\n");
    reload();
    save_script(text);
    reload();
  }
  close_sound_vm();
  sound_script_vm.files.clear();
  set_error_message(nullptr);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_on_deep_stack(run_sound_script, data, size);
  return 0;
}
