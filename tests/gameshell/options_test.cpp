// The player's options against a configuration file of their own: each is
// applied to the running game at once and stored under the key or bit the
// game and the launcher read at start-up, bits of "flags" alone; a restart
// finds every value again; hand-edited values are used clamped; volumes
// reach the mix; an inverted mouse turns both cameras the other way.
#include "audio_fixture.h"

#include "gameshell/devMode.h"
#include "gameshell/gameCamera.h"
#include "gameshell/gameModes.h"
#include "gameshell/gameobjExports.h"
#include "gameshell/options.h"

#include "engine/config.h"
#include "engine/postFx.h"
#include "worldrender/hmRender.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
// The settings the options touch, kept and given back round each test.
struct SavedSettings
{
  bool fog = use_fog, postfx = use_postfx, ppaa = use_ppaa, obj_shadows = use_obj_shadows, invert = invert_mouse_y,
       left = left_handed, fullscreen = config_fullscreen, vsync = app_use_vsync;
  int quality = gfx_quality, land = land_shadow_quality, wd = app_screen_wd, ht = app_screen_ht;
  void restore() const
  {
    config_fullscreen = fullscreen;
    app_use_vsync = vsync;
    app_screen_wd = wd;
    app_screen_ht = ht;
    use_fog = fog;
    use_postfx = postfx;
    use_ppaa = ppaa;
    use_obj_shadows = obj_shadows;
    invert_mouse_y = invert;
    left_handed = left;
    gfx_quality = quality;
    land_shadow_quality = land;
  }
};

class Options : public ::testing::Test
{
protected:
  fs::path dir;
  SavedSettings saved;

  void SetUp() override
  {
    char tmpl[] = "/tmp/qm_options_XXXXXX";
    dir = mkdtemp(tmpl);
    set_config_path(config_file().c_str());
    defaults();
  }
  void TearDown() override
  {
    set_option(OPT_MUSIC_VOLUME, 10000, false);
    set_option(OPT_SOUND_VOLUME, 10000, false);
    saved.restore();
    load_picture_options();  // no quality chosen for the next start
    set_config_path(nullptr);
    fs::remove_all(dir);
  }
  std::string config_file() const { return (dir / "config").string(); }
  void write_config(const char* text) const { std::ofstream(config_file()) << text; }
  std::string config_text() const
  {
    std::ifstream in(config_file());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The game as a fresh start with no store leaves it.
  static void defaults()
  {
    use_fog = use_postfx = true;
    use_ppaa = invert_mouse_y = left_handed = false;
    use_obj_shadows = true;
    gfx_quality = 1;
    land_shadow_quality = 2;
    set_option(OPT_MUSIC_VOLUME, 10000, false);
    set_option(OPT_SOUND_VOLUME, 10000, false);
    load_picture_options();
  }
  // What the game reads at start-up, in its order.
  static void start_up()
  {
    read_app_config(0, nullptr);
    load_sound_options();
    load_picture_options();
  }
  static int stored_int(const char* key, int missing = -999)
  {
    int v = missing;
    get_config_int(key, &v);
    return v;
  }
  static std::string stored_str(const char* key)
  {
    char buf[64];
    return get_config_str(key, buf, sizeof(buf)) ? buf : "<none>";
  }
};
}  // namespace

// One change per option: what the running game uses at once, and what the
// store holds afterwards. "flags" starts with the launcher's bits and a bit
// of no one's (32): each option's bit is written alone.
TEST_F(Options, EachOptionIsAppliedAtOnceAndStoredWhereTheGameAndLauncherReadIt)
{
  const int others = 1 | 4 | 8 | 32;  // fullscreen, vsync, object shadows, and bit 5
  struct Case
  {
    int id, value;
    bool (*applied)();
    const char* key;
    int stored;               // the integer stored, or for "flags" the whole value
    const char* stored_text;  // the text stored, for a string value
    const char* shown;
  } cases[] = {
      {OPT_FOG, 0, [] { return !use_fog; }, "fog", 0, nullptr, "off"},
      {OPT_POST_EFFECTS, 0, [] { return !use_postfx; }, "post_effects", 0, nullptr, "off"},
      {OPT_ANTIALIASING, 1, [] { return use_ppaa; }, "flags", others | 2, nullptr, "on"},
      // The quality waits for the next start: the running one stays.
      {OPT_GFX_QUALITY, 0, [] { return gfx_quality == 1 && option_waits_for_restart(OPT_GFX_QUALITY); },
       "gfx_quality", 0, "low", "low"},
      {OPT_LAND_SHADOWS, 1, [] { return land_shadow_quality == 1 && land_textures_invalid(); }, "land_shadows", 1,
       nullptr, "medium"},
      {OPT_OBJECT_SHADOWS, 0, [] { return !use_obj_shadows; }, "flags", (others & ~8) | 2, nullptr, "off"},
      {OPT_MUSIC_VOLUME, 3000, [] { return get_global_stream_volume() == 3000; }, "music_volume", 3000, nullptr,
       "30%"},
      {OPT_SOUND_VOLUME, 7000, [] { return get_global_sample_volume() == 7000; }, "sound_volume", 7000, nullptr,
       "70%"},
      {OPT_INVERT_MOUSE, 1, [] { return invert_mouse_y; }, "invert_mouse_y", 1, nullptr, "on"},
      {OPT_LEFT_HANDED, 1, [] { return left_handed; }, "flags", (others & ~8) | 2 | 16, nullptr, "on"},
  };
  static_assert(sizeof(cases) / sizeof(cases[0]) == NUM_OPTIONS, "a row for every option");
  set_config_int("flags", others);
  for (const Case& c : cases) {
    SCOPED_TRACE(get_option_info(c.id)->name);
    ASSERT_TRUE(set_option(c.id, c.value));
    EXPECT_TRUE(c.applied());
    EXPECT_EQ(get_option(c.id), c.value);
    EXPECT_STREQ(option_value_text(c.id).c_str(), c.shown);
    if (c.stored_text)
      EXPECT_EQ(stored_str(c.key), c.stored_text);
    else
      EXPECT_EQ(stored_int(c.key), c.stored);
  }

  // A restart reads every one of them back.
  defaults();
  start_up();
  for (const Case& c : cases) EXPECT_EQ(get_option(c.id), c.value) << get_option_info(c.id)->name;
  EXPECT_EQ(gfx_quality, 0);
  EXPECT_FALSE(option_waits_for_restart(OPT_GFX_QUALITY));
  EXPECT_TRUE(config_fullscreen);  // the launcher's bits as they were
  EXPECT_TRUE(app_use_vsync);
}

// Values written by hand: switches are on for any value but 0, the rest are
// used clamped to their range and stay stored as they are until changed;
// a value of the wrong type keeps the default.
TEST_F(Options, HandEditedValuesAreUsedClampedAndWrongTypesKeepTheDefaults)
{
  write_config("int music_volume 20000\nint sound_volume -5\nint fog 7\nstr post_effects \"0\"\n"
               "int land_shadows 9\nint invert_mouse_y -1\n");
  start_up();
  struct Row
  {
    int id, value;
  } rows[] = {{OPT_MUSIC_VOLUME, 10000}, {OPT_SOUND_VOLUME, 0}, {OPT_FOG, 1},
              {OPT_POST_EFFECTS, 1},     {OPT_LAND_SHADOWS, 2}, {OPT_INVERT_MOUSE, 1}};
  for (const Row& r : rows) EXPECT_EQ(get_option(r.id), r.value) << get_option_info(r.id)->name;
  EXPECT_EQ(get_global_stream_volume(), 10000);
  EXPECT_EQ(get_global_sample_volume(), 0);
  EXPECT_EQ(stored_int("land_shadows"), 9);  // not rewritten by reading
  EXPECT_NE(config_text().find("int music_volume 20000"), std::string::npos);

  // Nothing stored at all: full volumes, fog and post effects on.
  fs::remove(config_file());
  defaults();
  start_up();
  for (int id : {OPT_MUSIC_VOLUME, OPT_SOUND_VOLUME}) EXPECT_EQ(get_option(id), 10000);
  EXPECT_TRUE(use_fog && use_postfx);
}

// The first bit written into a store without "flags" leaves the others as
// a missing value reads them: vsync and object shadows stay on.
TEST_F(Options, OneFlagWrittenIntoAnEmptyStoreChangesNoOtherSetting)
{
  ASSERT_TRUE(set_option(OPT_LEFT_HANDED, 1));
  defaults();
  start_up();
  EXPECT_TRUE(left_handed);
  EXPECT_TRUE(app_use_vsync);
  EXPECT_TRUE(use_obj_shadows);
  EXPECT_FALSE(config_fullscreen);
  EXPECT_FALSE(use_ppaa);
}

// A store that cannot be written: the change still applies, and the caller
// learns it was not kept.
TEST_F(Options, AChangeTheStoreCannotKeepStillAppliesAndSaysSo)
{
  fs::create_directory(config_file());  // a folder where the file should be
  EXPECT_FALSE(set_option(OPT_FOG, 0));
  EXPECT_FALSE(use_fog);
  EXPECT_FALSE(set_option(OPT_LEFT_HANDED, 1));
  EXPECT_TRUE(left_handed);
}

// The same pointer move pitches the play and the developer camera one way,
// and the other way with the mouse inverted; the heading never changes sides.
TEST_F(Options, InvertMouseTurnsThePitchOfBothCamerasTheOtherWay)
{
  struct Case
  {
    bool dev, invert;
    float pitch_sign;
  } cases[] = {{false, false, -1.f}, {false, true, 1.f}, {true, false, -1.f}, {true, true, 1.f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dev ? "developer" : "play") + (c.invert ? ", inverted" : ""));
    set_option(OPT_INVERT_MOUSE, c.invert, false);
    camera_heading = camera_pitch = camera_roll = 0.f;
    camera_zoom = camera_prev_zoom = 1.f;
    // The pointer 50 pixels right of and below the centre.
    if (c.dev)
      dev_mouse_turn(50.f, 50.f, 0.f);
    else
      play_mouse_turn(50.f, 50.f, 0.f);
    EXPECT_FLOAT_EQ(camera_pitch, c.pitch_sign * 0.1f);
    EXPECT_FLOAT_EQ(camera_heading, -0.1f);
  }
}

// The two volume options set what the mix makes of music and of sounds.
TEST_F(AudioTest, MusicAndSoundVolumeOptionsScaleTheirPartOfTheMix)
{
  auto tone_of = [](const char* name, double seconds, double hz) {
    return write_sound(name, seconds, 1, [=](double t, int) { return tone(t, hz); });
  };
  uint32_t sample = load_sound_sample(tone_of("opt_sound.wav", 1.0, 300).c_str(), 1, SOUND_LOOP, 1, 0, 0);
  std::string music_file = tone_of("opt_music.wav", 3.0, 600);
  uint32_t music = load_sound_stream(music_file.c_str(), 0.0, 0, 0, 0);
  ASSERT_NE(sample, 0u);
  ASSERT_NE(music, 0u);
  play_sound(get_sound_sample_channel(sample, false), true);
  set_option(OPT_MUSIC_VOLUME, 0, false);
  const double sound_full = render_seconds(0.2).rms(0.1);
  play_sound(music, true);
  set_option(OPT_SOUND_VOLUME, 0, false);
  set_option(OPT_MUSIC_VOLUME, 10000, false);
  const double music_full = render_seconds(0.2).rms(0.1);
  ASSERT_GT(sound_full, 0.01);
  ASSERT_GT(music_full, 0.01);

  set_option(OPT_MUSIC_VOLUME, 5000, false);
  EXPECT_NEAR(render_seconds(0.2).rms(0.1) / music_full, 0.5, 0.03);
  set_option(OPT_MUSIC_VOLUME, 0, false);
  EXPECT_LT(render_seconds(0.2).rms(0.1), 1e-4);  // both silent
  set_option(OPT_SOUND_VOLUME, 3000, false);
  EXPECT_NEAR(render_seconds(0.2).rms(0.1) / sound_full, 0.3, 0.03);
  set_option(OPT_MUSIC_VOLUME, 10000, false);
  set_option(OPT_SOUND_VOLUME, 10000, false);
}
