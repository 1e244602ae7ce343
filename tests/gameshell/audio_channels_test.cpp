// The audio layer's channel controls through a real OpenAL Soft device (its
// loopback device): overriding the furthest playback, a stream that both
// loops from its loop point and reports each end for chaining, the pan of
// 2D channels, and the listener's rolloff, Doppler and distance factors.
#include "audio_fixture.h"

#include "gameshell/audio.h"

#include <gtest/gtest.h>

namespace
{
std::string mono_tone_file(const char* name, double seconds, double hz)
{
  return write_sound(name, seconds, 1, [=](double t, int) { return tone(t, hz); });
}

uint32_t channel_playing(uint32_t sample)
{
  uint32_t ch = get_sound_sample_channel(sample, false);
  EXPECT_NE(ch, 0u);
  EXPECT_TRUE(play_sound(ch, true));
  return ch;
}

// The tone's frequency on one side over [from, to) seconds, by its upward
// zero crossings.
double frequency(const Mix& m, int side, double from, double to)
{
  const int a = int(from * TEST_RATE), b = std::min(m.frames(), int(to * TEST_RATE));
  int first = -1, last = -1, crossings = 0;
  for (int i = a + 1; i < b; ++i)
    if (m.s[size_t(2 * (i - 1) + side)] < 0.f && m.s[size_t(2 * i + side)] >= 0.f) {
      if (first < 0) first = i;
      last = i;
      ++crossings;
    }
  return crossings > 1 ? double(crossings - 1) * TEST_RATE / double(last - first) : 0.0;
}

// With every playback busy, mode 4 (and mode 1 on a 3D sample) gives the
// place of the one furthest from the listener, wherever the listener is:
// here the newer playback, so the oldest is not what is taken.
TEST_F(AudioTest, OverrideByDistanceTakesTheFurthestFromTheListener)
{
  std::string path = mono_tone_file("d.wav", 1.0, 500);
  const struct
  {
    const char* what;
    int mode;
    float listener_z;
    bool far_goes;  // else the near one goes
  } cases[] = {
      {"by distance", SOUND_OVERRIDE_DISTANCE, 0.f, true},
      {"by distance, listener beyond the far one", SOUND_OVERRIDE_DISTANCE, 60.f, false},
      {"automatic, 3D", SOUND_OVERRIDE_AUTO, 0.f, true},
      {"automatic, 3D, listener beyond the far one", SOUND_OVERRIDE_AUTO, 60.f, false},
  };
  for (const auto& c : cases) {
    set_listener_pos(make4f(0, 0, c.listener_z, 1), v_zero(), make4f(0, 0, 1, 0), make4f(0, 1, 0, 0));
    uint32_t s = load_sound_sample(path.c_str(), 2, SOUND_3D | SOUND_LOOP, c.mode, 0, 0);
    ASSERT_NE(s, 0u);
    uint32_t near = channel_playing(s);
    set_sound_3d_pos(near, make4f(0, 0, 5, 1), v_zero());
    render_seconds(0.02);
    uint32_t far = channel_playing(s);
    set_sound_3d_pos(far, make4f(0, 0, 50, 1), v_zero());
    apply_3d_sound();
    render_seconds(0.02);
    uint32_t third = channel_playing(s);
    EXPECT_EQ(sound_sample_playing_count(s), 2) << c.what;
    EXPECT_EQ(is_sound_playing(far), !c.far_goes) << c.what;
    EXPECT_EQ(is_sound_playing(near), c.far_goes) << c.what;
    EXPECT_TRUE(is_sound_playing(third)) << c.what;
    free_sound_sample(s);
  }
}

// A chained stream with a loop point goes on from the loop point without a
// gap and reports its end each time it is decoded.
TEST_F(AudioTest, StreamWithLoopPointAndChainLoopsAndReportsEachEnd)
{
  // 0.5 s of silence, then 0.5 s of tone; the loop goes back to 0.5 s.
  std::string path = write_sound("intro_chain.wav", 1.0, 2, [](double t, int) { return t < 0.5 ? 0.f : tone(t, 500); });
  uint32_t st = load_sound_stream(path.c_str(), 0.5, SOUND_CHAIN, 0, 0);
  ASSERT_NE(st, 0u);
  sound_stream_to_chain = 0;
  ASSERT_TRUE(play_sound(st, true));
  Mix first = render_seconds(0.6);
  EXPECT_EQ(sound_stream_to_chain.load(), 0u);  // the end is not decoded yet
  EXPECT_LT(first.rms(0.0, 0.45), 0.01);
  int ends = 0;
  Mix later;
  for (int i = 0; i < 8; ++i) {  // 2 s: the end is decoded about four times
    Mix m = render_seconds(0.25);
    later.s.insert(later.s.end(), m.s.begin(), m.s.end());
    if (sound_stream_to_chain.exchange(0) == st) ++ends;
  }
  EXPECT_GE(ends, 3);
  EXPECT_LE(ends, 5);
  // The tone never stops: the silence of the start is never heard again.
  for (double t = 0.0; t < 1.95; t += 0.05) EXPECT_GT(later.rms(t, t + 0.05), 0.2) << t;
  EXPECT_TRUE(is_sound_playing(st));
}

// Pan places a 2D channel from left (-1) to right (1); 3D channels keep
// their place.
TEST_F(AudioTest, PanPlacesA2DChannelBetweenTheSides)
{
  uint32_t s2 = load_sound_sample(mono_tone_file("pan.wav", 1.0, 400).c_str(), 1, SOUND_LOOP, 1, 0, 0);
  // The right side over the left: 1 in the middle, rising with the pan,
  // the same on either side.
  const float pans[] = {-1.f, -0.5f, 0.f, 0.5f, 1.f};
  double ratio[5];
  uint32_t ch = channel_playing(s2);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(set_sound_pan(ch, pans[i]));
    Mix m = render_seconds(0.15);
    ratio[i] = m.rms(1, 0.05) / std::max(m.rms(0, 0.05), 1e-9);
  }
  EXPECT_NEAR(ratio[2], 1.0, 0.05);
  for (int i = 0; i < 4; ++i) EXPECT_GT(ratio[i + 1], 1.5 * ratio[i]) << "pan " << pans[i];
  EXPECT_LT(ratio[0], 0.01);  // fully to one side: the other is silent
  EXPECT_GT(ratio[4], 100.0);
  EXPECT_NEAR(ratio[1] * ratio[3], 1.0, 0.1);
  stop_sound(ch);
  EXPECT_FALSE(set_sound_pan(ch, 0.f));  // a freed channel

  // A 3D channel on the right stays on the right whatever the pan.
  uint32_t s3 = load_sound_sample(mono_tone_file("pan3d.wav", 1.0, 400).c_str(), 1, SOUND_3D | SOUND_LOOP, 1, 0, 0);
  uint32_t ch3 = channel_playing(s3);
  set_sound_3d_pos(ch3, make4f(5, 0, 0, 1), v_zero());
  apply_3d_sound();
  set_sound_pan(ch3, -1.f);
  Mix m = render_seconds(0.15);
  EXPECT_GT(m.rms(1, 0.05), 1.5 * m.rms(0, 0.05));
}

// Rolloff scales how fast a sound falls off past its minimum distance (0:
// not at all); Doppler scales the pitch shift of a moving sound, and the
// distance factor (game units per metre) the speed of sound behind it.
TEST_F(AudioTest, ListenerFactorsScaleRolloffAndDoppler)
{
  uint32_t s = load_sound_sample(mono_tone_file("f.wav", 1.0, 440).c_str(), 1, SOUND_3D | SOUND_LOOP, 1, 0, 0);
  uint32_t ch = channel_playing(s);
  set_sound_3d_params(ch, 2.f, 40.f);

  // Inverse distance, clamped: gain = 2 / (2 + rolloff * (8 - 2)) at 8.
  const struct
  {
    float rolloff;
    double gain_at_8;
  } rolloffs[] = {{1.f, 0.25}, {2.f, 2.0 / 14.0}, {0.5f, 0.4}, {0.f, 1.0}};
  for (const auto& c : rolloffs) {
    EXPECT_TRUE(set_listener_3d_factors(1.f, c.rolloff, 1.f));
    set_sound_3d_pos(ch, make4f(0, 0, 2, 1), v_zero());
    apply_3d_sound();
    const double at_min = render_seconds(0.1).rms(0.05);
    set_sound_3d_pos(ch, make4f(0, 0, 8, 1), v_zero());
    apply_3d_sound();
    const double at_8 = render_seconds(0.1).rms(0.05);
    EXPECT_NEAR(at_8 / at_min, c.gain_at_8, 0.03) << "rolloff " << c.rolloff;
  }

  // A sound 20 units ahead coming at 100 units a second: the pitch rises by
  // c / (c - 100 * doppler), with c = 343.3 times the distance factor.
  const struct
  {
    float distance, doppler;
    double pitch;
  } shifts[] = {
      {1.f, 1.f, 343.3 / 243.3},
      {1.f, 0.f, 1.0},
      {1.f, 0.5f, 343.3 / 293.3},
      {10.f, 1.f, 3433.0 / 3333.0},
  };
  for (const auto& c : shifts) {
    EXPECT_TRUE(set_listener_3d_factors(c.distance, 1.f, c.doppler));
    set_sound_3d_pos(ch, make4f(0, 0, 20, 1), make4f(0, 0, -100, 0));
    apply_3d_sound();
    Mix m = render_seconds(0.5);
    EXPECT_NEAR(frequency(m, 0, 0.1, 0.5) / 440.0, c.pitch, 0.01 * c.pitch)
        << "distance " << c.distance << ", doppler " << c.doppler;
  }
}
}  // namespace
