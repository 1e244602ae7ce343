// The sound script and the sound events on a real OpenAL Soft loopback
// device: natives, event binding, music chaining, hot reload and errors,
// and the tracked positional sounds of the wrapping world.
#include "audio_fixture.h"

#include "gameshell/audio.h"
#include "gameshell/gameCamera.h"
#include "gameshell/soundEvents.h"
#include "gameshell/soundScript.h"

#include "engine/paths.h"
#include "engine/visualLog.h"
#include "scripting/scriptHeap.h"
#include "scripting/sqbindCall.h"

#include <gtest/gtest.h>

#include "support/failed_edits.h"

#include <sndfile.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{

std::string sound_error_text() { return has_error_message() ? std::string(error_message_text.data) : std::string(); }

class SoundScriptTest : public AudioTest
{
protected:
  std::string script =
      test_sound_dir() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".nut";
  int version = 0;

  void SetUp() override
  {
    AudioTest::SetUp();
    set_error_message(nullptr);
    camera_pos = make4f(0, 0, 0, 1);
    tracked_3d_sounds.clear();
    write_sound("blip.wav", 0.3, 1, [](double t, int) { return tone(t, 800); });
    write_sound("hum.wav", 1.0, 1, [](double t, int) { return tone(t, 200); });
    write_sound("first.wav", 1.0, 2, [](double t, int) { return tone(t, 300); });
    write_sound("second.wav", 3.0, 2, [](double t, int) { return tone(t, 450); });
  }
  void TearDown() override
  {
    close_sound_vm();
    sound_script_vm.files.clear();  // the VM remembers the files it ran
    set_error_message(nullptr);
    AudioTest::TearDown();
  }

  // Writes the script with a file time that differs from the last one.
  void writeScript(const std::string& text)
  {
    std::ofstream(script) << text;
    struct timeval tv[2];
    gettimeofday(&tv[0], nullptr);
    tv[0].tv_sec += 10 * ++version;
    tv[1] = tv[0];
    utimes(script.c_str(), tv);
  }

  // A script with a function for every event.
  static std::string fullScript(const std::string& extra = "")
  {
    std::string s = "local dir = \"" + test_sound_dir() + "/\";\n"
                    "blip <- load_sample(dir + \"blip.wav\", 4, 0);\n"
                    "hum <- load_sample(dir + \"hum.wav\", 4, SNDF_3D | SNDF_LOOP);\n"
                    "events <- {};\n"
                    "foreach (name in [";
    for (int i = 0; i < NUM_SOUND_EVENTS; i++) s += std::string("\"") + sound_event_name[i] + "\", ";
    s += "]) events[name] <- function() { return get_channel(blip); };\n"
         "events.land_moving <- function() { return get_channel(hum); };\n";
    return s + extra;
  }
};

TEST_F(SoundScriptTest, EveryEventResolvesByIdAndByName)
{
  writeScript(fullScript());
  init_sound_vm(script.c_str());
  EXPECT_EQ(sound_error_text(), "");
  for (int id = 0; id < NUM_SOUND_EVENTS; id++) {
    unsigned ch = play_sound_event(id);
    EXPECT_NE(ch, 0u) << sound_event_name[id];
    EXPECT_TRUE(is_sound_playing(ch)) << sound_event_name[id];
    EXPECT_NE(play_sound_event(sound_event_name[id]), 0u) << sound_event_name[id];
  }
  EXPECT_GT(render_seconds(0.1).rms(), 0.1);
  // Out of range and wrongly spelt: nothing, and nothing logged.
  sound_event_log = true;
  clear_visual_log();
  EXPECT_EQ(play_sound_event(43), 0u);
  EXPECT_EQ(play_sound_event(-1), 0u);
  EXPECT_EQ(play_sound_event("Use_Portal"), 0u);
  EXPECT_EQ(visual_log_lines.num, 0);
  play_sound_event(0);
  sound_event_log = false;
  ASSERT_EQ(visual_log_lines.num, 1);
  EXPECT_STREQ(visual_log_lines[0].c_str(), "sound event 'use_portal'");
}

TEST_F(SoundScriptTest, EditedScriptIsReloadedAndAnErrorKeepsTheLastGoodEvents)
{
  writeScript(fullScript("version <- 1;"));
  init_sound_vm(script.c_str());
  reload_sound_vm();  // nothing changed: nothing happens
  unsigned first = play_sound_event("use_portal");
  ASSERT_NE(first, 0u);

  // A syntax error: shown, and the events of the last good run still sound.
  writeScript(fullScript("version <- ;"));
  reload_sound_vm();
  EXPECT_EQ(sound_error_text().rfind("Error in sound script:\n", 0), 0u) << sound_error_text();
  unsigned ch = play_sound_event("use_portal");
  EXPECT_NE(ch, 0u);
  EXPECT_GT(render_seconds(0.1).rms(), 0.1);

  // Fixed: the next poll reloads it, clears the message and binds the events.
  writeScript(fullScript("version <- 2; events.use_portal <- function() { return get_channel(hum); };"));
  reload_sound_vm();
  EXPECT_EQ(sound_error_text(), "");
  unsigned hum_ch = play_sound_event("use_portal");
  EXPECT_NE(hum_ch, 0u);
  EXPECT_TRUE(set_sound_3d_params(hum_ch, 1, 10)) << "now a 3D channel of the new sample";
}

TEST_F(SoundScriptTest, MissingEventsTableAndFailedFilesAreShown)
{
  writeScript("x <- 1;");
  init_sound_vm(script.c_str());
  EXPECT_EQ(sound_error_text(), "Error in sound script:\nthe index 'events' does not exist");
  EXPECT_EQ(play_sound_event(0), 0u);

  writeScript("local a = load_sample(\"/nowhere/one.wav\", 1, 0);\n"
              "local b = load_music(\"/nowhere/two.ogg\", 0.0);\n"
              "events <- { use_portal = @() 0 };\n");
  reload_sound_vm();
  EXPECT_EQ(sound_error_text(), "Error in sound script:\nCan't load sound files:\n/nowhere/one.wav\n/nowhere/two.ogg\n");
}

// A sound file past the size cap fails as a missing one does, before any of
// it is read; what the script loads is charged to its VM until freed.
TEST_F(SoundScriptTest, LoadedFilesAreCappedAndChargedToTheScript)
{
  const std::string huge = test_sound_dir() + "/huge.wav";
  ASSERT_EQ(truncate((test_sound_dir() + "/blip.wav").c_str(), 0), 0);  // an empty file fails too
  {
    std::ofstream(huge).put('x');
  }
  ASSERT_EQ(truncate(huge.c_str(), SOUND_SCRIPT_MAX_FILE_BYTES + 1), 0);  // sparse: takes no disk
  writeScript("local dir = \"" + test_sound_dir() + "/\";\n"
              "events <- { use_portal = @() 0 };\n"
              "a <- load_sample(dir + \"huge.wav\", 1, 0);\n"
              "b <- load_chained_music(dir + \"huge.wav\");\n"
              "c <- load_sample(dir + \"blip.wav\", 1, 0);\n"
              "d <- load_music(dir + \"second.wav\", 0.0);\n"
              "e <- load_sample(dir + \"hum.wav\", 1, 0);\n");
  init_sound_vm(script.c_str());
  EXPECT_EQ(sound_error_text(), "Error in sound script:\nCan't load sound files:\n" + test_sound_dir() + "/huge.wav\n" +
                              test_sound_dir() + "/huge.wav\n" + test_sound_dir() + "/blip.wav\n");
  EXPECT_EQ(loaded_sound_samples.size(), 1u);
  EXPECT_EQ(loaded_sound_streams.size(), 1u);

  struct stat second = {}, hum = {};
  ASSERT_EQ(stat((test_sound_dir() + "/second.wav").c_str(), &second), 0);
  ASSERT_EQ(stat((test_sound_dir() + "/hum.wav").c_str(), &hum), 0);
  // The stream: its file and its buffers; the sample: what it decodes to.
  const size_t loaded = script_heap_used(sound_script_vm.vm);
  free_sound_lists();
  EXPECT_EQ(loaded - script_heap_used(sound_script_vm.vm),
            size_t(second.st_size + SOUND_STREAM_DECODE_BYTES + TEST_RATE * sizeof(int16_t)));
}

// The most resident memory the process has had, in bytes.
// The most the process has held resident since the last reset_peak_resident
// (or its start).
size_t peak_resident()
{
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return size_t(std::stoull(line.substr(6))) << 10;
  return 0;
}

// The peak starts again from what the process holds now, so that what an
// earlier case of the same process used does not hide what this one uses.
bool reset_peak_resident()
{
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return bool(clear);
}

// Writes seconds of 192 kHz stereo silence as FLAC: a small file that
// decodes to 768,000 bytes a second. With claimed_seconds, its header says
// it holds that long instead (a file whose size the reader learns from its
// header alone).
std::string write_long_silence(const std::string& name, int seconds, int claimed_seconds = 0)
{
  const std::string path = test_sound_dir() + "/" + name;
  SF_INFO info = {};
  info.samplerate = 192000;
  info.channels = 2;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(sf, nullptr) << sf_strerror(nullptr);
  if (!sf) return path;
  double level = 0.375;  // blocks of 4096 frames, quick to write
  sf_command(sf, SFC_SET_COMPRESSION_LEVEL, &level, sizeof(level));
  std::vector<int16_t> second(size_t(info.samplerate) * 2);
  for (int i = 0; i < seconds; i++) sf_writef_short(sf, second.data(), info.samplerate);
  sf_close(sf);
  if (claimed_seconds) {
    // "fLaC", the stream info block's 4-byte header, then its fields: the
    // 64 bits at byte 18 end in the 36-bit count of frames.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char b[8];
    f.seekg(18);
    f.read(reinterpret_cast<char*>(b), 8);
    uint64_t v = 0;
    for (unsigned char c : b) v = v << 8 | c;
    v = (v & ~((uint64_t(1) << 36) - 1)) | uint64_t(claimed_seconds) * uint64_t(info.samplerate);
    for (int i = 7; i >= 0; i--, v >>= 8) b[i] = (unsigned char)(v & 0xFF);
    f.seekp(18);
    f.write(reinterpret_cast<const char*>(b), 8);
    EXPECT_TRUE(f.good()) << path;
  }
  return path;
}

// A small file of long silence that decodes to far more than the script may
// hold is refused from its header, as a missing file is, and never decoded;
// one that fits is charged what it decodes to and decoded straight into the
// device's buffer, so the process grows by that much and no more.
TEST_F(SoundScriptTest, SamplesAreChargedWhatTheyDecodeToAndRefusedPastTheCeiling)
{
  const std::string fits = write_long_silence("minute.flac", 60);
  const std::string huge = write_long_silence("long_silence.flac", 1, 1190);
  struct stat st = {};
  ASSERT_EQ(stat(huge.c_str(), &st), 0);
  ASSERT_LT(st.st_size, 1 << 20);
  {
    SF_INFO info = {};
    SNDFILE* sf = sf_open(huge.c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    sf_close(sf);
    ASSERT_EQ(info.frames, sf_count_t(1190) * 192000);  // as its header says
  }
  const size_t decoded = size_t(60) * 192000 * 2 * sizeof(int16_t);

  writeScript("events <- { use_portal = @() 0 };\n");
  init_sound_vm(script.c_str());
  ASSERT_EQ(sound_error_text(), "");
  const size_t idle = script_heap_used(sound_script_vm.vm);
  writeScript("events <- { use_portal = @() 0 };\n"
              "a <- load_sample(\"" + fits + "\", 1, 0);\n"
              "b <- load_sample(\"" + huge + "\", 1, 0);\n"
              "c <- load_sample(\"" + huge + "\", 1, SNDF_3D);\n");
  ASSERT_TRUE(reset_peak_resident());
  const size_t peak = peak_resident();
  ASSERT_GT(peak, 0u);
  reload_sound_vm();
  EXPECT_EQ(sound_error_text(), "Error in sound script:\nCan't load sound files:\n" + huge + "\n" + huge + "\n");
  // Within the plain peak and the ceiling, and in fact within the one sound
  // that fitted and a little.
  EXPECT_LE(peak_resident(), peak + SCRIPT_MEMORY_CEILING);
  EXPECT_LE(peak_resident(), peak + decoded + (size_t(16) << 20));

  // Without the failures the sound that fits is kept, charged what it
  // decodes to.
  writeScript("events <- { use_portal = @() 0 };\n"
              "a <- load_sample(\"" + fits + "\", 1, 0);\n");
  reload_sound_vm();
  EXPECT_EQ(sound_error_text(), "");
  ASSERT_EQ(loaded_sound_samples.size(), 1u);
  EXPECT_GE(script_heap_used(sound_script_vm.vm), idle + decoded);
  EXPECT_LE(script_heap_used(sound_script_vm.vm), idle + decoded + 4096);
}

// The shipped script's failure of the field: each failed save used to keep
// what it loaded, until the VM's ceiling stopped the good file too.
TEST_F(SoundScriptTest, FailedReloadsGiveBackWhatTheyLoaded)
{
  writeScript(fullScript("version <- 1;"));
  init_sound_vm(script.c_str());
  ASSERT_EQ(sound_error_text(), "");
  const size_t before = script_heap_used(sound_script_vm.vm);
  for (int i = 0; i < 100; i++) {
    writeScript(fullScript("version <- 2;\nthrow \"broken on purpose " + std::to_string(i) + "\";\n"));
    reload_sound_vm();
    ASSERT_EQ(sound_error_text(), "Error in sound script:\nbroken on purpose " + std::to_string(i));
  }
  EXPECT_EQ(loaded_sound_samples.size(), 2u);
  EXPECT_LE(script_heap_used(sound_script_vm.vm), before + 4096);
  // The last good run's events still sound, through its own samples.
  unsigned ch = play_sound_event("use_portal");
  EXPECT_NE(ch, 0u);
  EXPECT_GT(render_seconds(0.1).rms(), 0.1);

  writeScript(fullScript("version <- 3;"));
  reload_sound_vm();
  EXPECT_EQ(sound_error_text(), "");
  EXPECT_NE(play_sound_event("use_portal"), 0u);
  EXPECT_EQ(loaded_sound_samples.size(), 2u);
  EXPECT_LE(script_heap_used(sound_script_vm.vm), before + 4096);
}

// Broken edits that first empty, append to and replace what the last good run
// made (its events table among it) leave every event its sound, whatever
// they did, a hundred times over.
TEST_F(SoundScriptTest, FailedEditsThatChangeTheEventsLeaveEveryEventItsSound)
{
  struct Case
  {
    const char* name;
    std::string (*edit)(int i);
  } cases[] = {
      {"the events emptied", [](int i) { return failing_edit(i, {"::events"}) + fullScript(); }},
      {"the events replaced", [](int i) { return "::events = {use_portal = null};\n" + failing_edit(i) + fullScript(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sound_script_vm.files.clear();
    set_error_message(nullptr);
    writeScript(fullScript(kept_by_good_run));
    init_sound_vm(script.c_str());
    ASSERT_EQ(sound_error_text(), "");
    const size_t before = script_heap_used(sound_script_vm.vm);
    for (int i = 0; i < 100; i++) {
      writeScript(c.edit(i));
      reload_sound_vm();
    }
    EXPECT_EQ(sound_error_text(), "Error in sound script:\nbroken on purpose 99");
    for (int id = 0; id < NUM_SOUND_EVENTS; id++) EXPECT_NE(play_sound_event(id), 0u) << sound_event_name[id];
    EXPECT_GT(render_seconds(0.1).rms(), 0.1);
    EXPECT_EQ(script_probe(sound_script_vm.vm, kept_as_made), "true");
    EXPECT_LE(script_heap_used(sound_script_vm.vm), before + 4096);
    close_sound_vm();
  }
}

TEST_F(SoundScriptTest, EventFunctionReturningNothingGivesZeroAndTheTypeError)
{
  writeScript("events <- { use_portal = function() {}, enter_world = function() { throw \"broken\"; } };");
  init_sound_vm(script.c_str());
  set_error_message(nullptr);
  EXPECT_EQ(play_sound_event(0), 0u);
  EXPECT_EQ(sound_error_text(), "Error in sound script:\nsq_get*() failed (type error)");
  EXPECT_EQ(play_sound_event(1), 0u);
  // The script's own error text, not the call's.
  EXPECT_EQ(sound_error_text(), "Error in sound script:\nbroken");
}

TEST_F(SoundScriptTest, ChainedMusicCallsTheScriptOnceAndItStartsTheNextPiece)
{
  writeScript("local dir = \"" + test_sound_dir() + "/\";\n"
              "events <- {};\n"
              "first <- load_chained_music(dir + \"first.wav\");\n"
              "second <- load_music(dir + \"second.wav\", 0.0);\n"
              "chained <- [];\n"
              "play_channel(first, true);\n"
              "function do_music_chaining(s) { chained.append(s); play_channel(second, true); }\n"
              "function rnd_ok() { for (local i = 0; i < 1000; i++) if (game_rnd() < 0) return false; return true; }\n");
  init_sound_vm(script.c_str());
  ASSERT_EQ(sound_error_text(), "");
  HSQUIRRELVM vm = sound_script_vm.vm;
  auto eval_int = [vm](const char* expr) {
    sq_pushroottable(vm);
    sq_pushstring(vm, expr, -1);
    sq_get(vm, -2);
    SQInteger v = -1;
    sq_getinteger(vm, -1, &v);
    sq_pop(vm, 2);
    return v;
  };
  SQInteger first = eval_int("first"), second = eval_int("second");
  for (int i = 0; i < 40; i++) {
    render_seconds(0.05);
    update_music_chaining();
  }
  EXPECT_TRUE(is_sound_playing(uint32_t(second)));
  EXPECT_FALSE(is_sound_playing(uint32_t(first)));
  sq_pushroottable(vm);
  sq_pushstring(vm, "chained", -1);
  sq_get(vm, -2);
  EXPECT_EQ(sq_getsize(vm, -1), 1);
  sq_pushinteger(vm, 0);
  sq_get(vm, -2);
  SQInteger got = 0;
  sq_getinteger(vm, -1, &got);
  EXPECT_EQ(got, first);
  sq_pop(vm, 3);

  sqbind::SqFunc<bool> rnd_ok;
  rnd_ok.bindRoot(vm, "rnd_ok");
  EXPECT_TRUE(rnd_ok());
  rnd_ok.release();
}

TEST_F(SoundScriptTest, PositionalSoundsFollowTheWrappedWorld)
{
  writeScript(fullScript());
  init_sound_vm(script.c_str());
  const int land = 27;
  camera_pos = make4f(10, 0, 0, 1);
  struct Case { float x, expect; } cases[] = {{250, -6}, {138, 138}, {-118, 138}, {30, 30}};
  for (const Case& c : cases) {
    unsigned ch = play_sound_event(land, make4f(c.x, 5, 0, 1), v_zero());
    ASSERT_NE(ch, 0u);
    vec4f p;
    ASSERT_TRUE(get_sound_3d_pos(ch, p));
    EXPECT_FLOAT_EQ(p[0], c.expect) << c.x;
    EXPECT_FLOAT_EQ(p[1], 5.f);
    stop_sound(ch);
  }
  // Stopped channels leave the list at the next shift.
  shift_tracked_sounds(camera_pos);
  EXPECT_TRUE(tracked_3d_sounds.empty());

  unsigned ch = play_sound_event(land, make4f(100, 0, 0, 1), v_zero());
  shift_tracked_sounds(make4f(240, 0, 0, 1));  // the camera crossed the world's edge
  vec4f p;
  ASSERT_TRUE(get_sound_3d_pos(ch, p));
  EXPECT_FLOAT_EQ(p[0], 356.f);
  update_3d_sound(ch, make4f(20, 0, 0, 1), v_zero());  // about camera_pos (10)
  ASSERT_TRUE(get_sound_3d_pos(ch, p));
  EXPECT_FLOAT_EQ(p[0], 20.f);

  stop_world_sounds();
  EXPECT_TRUE(tracked_3d_sounds.empty());
  EXPECT_TRUE(is_sound_playing(ch));
  render_seconds(0.05);
  EXPECT_FALSE(is_sound_playing(ch));
}

TEST_F(SoundScriptTest, TheGamesScriptLoadsItsSoundsAndMapsEveryEvent)
{
  std::string saved = app_path;
  snprintf(app_path, sizeof(app_path), "%s", program_dir().c_str());
  init_sound_vm("sound/sound.nut");
  EXPECT_EQ(sound_error_text(), "");
  EXPECT_GT(render_seconds(0.5).rms(0.2), 0.01) << "music plays from the start";
  for (int id = 0; id < NUM_SOUND_EVENTS; id++) {
    unsigned ch = play_sound_event(id, make4f(3, 0, 3, 1), v_zero());
    EXPECT_NE(ch, 0u) << sound_event_name[id];
    EXPECT_TRUE(is_sound_playing(ch)) << sound_event_name[id];
  }
  snprintf(app_path, sizeof(app_path), "%s", saved.c_str());
}

}  // namespace
