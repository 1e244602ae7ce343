// The game's own sound script and sounds, mixed on the loopback device as a
// player hears them: the busiest moment of play stays below full scale, and
// the music goes from piece to piece without a silence one would notice.
#include "audio_fixture.h"

#include "gameshell/audio.h"
#include "gameshell/gameCamera.h"
#include "gameshell/soundEvents.h"
#include "gameshell/soundScript.h"

#include "engine/paths.h"
#include "engine/visualLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{

class GameMix : public AudioTest
{
protected:
  std::string saved_path = app_path;

  void SetUp() override
  {
    AudioTest::SetUp();
    set_error_message(nullptr);
    camera_pos = make4f(0, 0, 0, 1);
    tracked_3d_sounds.clear();
    snprintf(app_path, sizeof(app_path), "%s", program_dir().c_str());
    init_sound_vm("sound/sound.nut");
    ASSERT_FALSE(has_error_message()) << error_message_text.data;
  }
  void TearDown() override
  {
    close_sound_vm();
    sound_script_vm.files.clear();
    tracked_3d_sounds.clear();
    snprintf(app_path, sizeof(app_path), "%s", saved_path.c_str());
    AudioTest::TearDown();
  }

  static float peak(const Mix& m)
  {
    float p = 0.f;
    for (float v : m.s) p = std::max(p, std::fabs(v));
    return p;
  }
};

// Every event at once, at the listener, over the music, with the land
// moving all round (eight land sounds: the world plays them at full
// volume) and a storm's four strikes, never reaches full scale.
TEST_F(GameMix, EveryEventAtOnceStaysBelowFullScale)
{
  render_seconds(0.5);
  const vec4f here = make4f(0.5f, 0, 0.5f, 1);
  for (int id = 0; id < NUM_SOUND_EVENTS; id++) play_sound_event(id, here, v_zero());
  // The land's sounds as the world starts them: each from a point of its
  // own in the sound.
  for (int i = 0; i < 7; i++) {
    const unsigned land = get_sound_event_channel(27);
    set_sound_3d_pos(land, here);
    set_relative_sound_pos(land, float(i + 1) / 8.f);
    set_sound_volume(land, 1.f);
    play_sound(land, true);
  }
  for (int i = 0; i < 3; i++) play_sound_event(24, here, v_zero());
  const float loudest = peak(render_seconds(3.0));
  printf("peak of every event at once: %.3f\n", loudest);
  EXPECT_LT(loudest, 0.9f);
  EXPECT_GT(loudest, 0.2f) << "the events were heard at all";
}

TEST_F(GameMix, MusicChainsWithoutAGap)
{
  const double window = 0.05;
  double longest = 0.0, quiet = 0.0;
  int chained = 0;
  for (double t = 0.0; t < 75.0; t += window) {
    const Mix m = render_seconds(window);
    if (sound_stream_to_chain.load()) ++chained;
    update_music_chaining();
    quiet = m.rms() < 0.001 ? quiet + window : 0.0;
    longest = std::max(longest, quiet);
  }
  printf("pieces chained: %d, longest silence: %.2f s\n", chained, longest);
  EXPECT_GE(chained, 2) << "75 s hold at least two changes of piece";
  EXPECT_LE(longest, 0.5);
}

}  // namespace
