// What the audio layer holds of the device: a stream that cannot get a source
// gives back the buffers it made, and the layer's buffers all go with the
// sample or stream that owns them.
#include "audio_fixture.h"

#include "gameshell/audio.h"

#include <AL/al.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Buffer names the device has now (names are small numbers, handed out from
// the lowest free one).
int live_buffers()
{
  int n = 0;
  for (ALuint id = 1; id < 20000; id++) n += alIsBuffer(id) == AL_TRUE;
  return n;
}

std::string short_tone(const char* name)
{
  return write_sound(name, 0.5, 1, [](double t, int) { return tone(t, 440.0); });
}
}  // namespace

TEST_F(AudioTest, AStreamWithoutASourceGivesBackItsBuffers)
{
  std::string music = short_tone("music.wav"), hit = short_tone("hit.wav");
  const int none = live_buffers();

  // A stream that gets its source and buffers holds four buffers until freed.
  uint32_t stream = load_sound_stream(music.c_str(), -1.0, 0, 0, 0);
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(live_buffers(), none + 4);
  EXPECT_TRUE(free_sound_stream(stream));
  EXPECT_EQ(live_buffers(), none);

  // Every source taken by channels that have not played yet (none can be
  // reclaimed): the stream's load fails after making its buffers.
  uint32_t sample = load_sound_sample(hit.c_str(), 1000, 0, 0, 0, 0);
  ASSERT_NE(sample, 0u);
  std::vector<uint32_t> held;
  for (uint32_t ch; (ch = get_sound_sample_channel(sample, true)) != 0;) held.push_back(ch);
  ASSERT_GT(held.size(), 100u);
  const int with_sample = live_buffers();
  EXPECT_EQ(with_sample, none + 1);
  EXPECT_EQ(load_sound_stream(music.c_str(), -1.0, 0, 0, 0), 0u);
  EXPECT_EQ(live_buffers(), with_sample);

  // Once the channels are gone a stream loads again.
  EXPECT_TRUE(free_sound_sample(sample));
  EXPECT_EQ(live_buffers(), none);
  stream = load_sound_stream(music.c_str(), -1.0, 0, 0, 0);
  EXPECT_NE(stream, 0u);
  EXPECT_TRUE(free_sound_stream(stream));
  EXPECT_EQ(live_buffers(), none);
}
