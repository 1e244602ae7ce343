// What the audio layer holds of the device: a stream that cannot get a source
// gives back the buffers it made, and the layer's buffers all go with the
// sample or stream that owns them.
#include "audio_fixture.h"

#include "gameshell/audio.h"
#include "gameshell/audioDecode.h"

#include <AL/al.h>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <fstream>
#include <iterator>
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

// A sample is admitted by the length its header gives, and a header that
// gives less than the file holds decodes no further than it said: a refused
// header makes nothing at all.
TEST_F(AudioTest, SampleDecodesNoFurtherThanItsHeaderAdmitted)
{
  std::string path = write_sound("short_header.flac", 1.0, 1, [](double t, int) { return tone(t, 440.0); },
                                 SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The stream information's total of frames (36 bits from the low half of
  // byte 21) says 1,000 of the 44,100 the file holds.
  ASSERT_GT(image.size(), 26u);
  image[21] &= 0xF0;
  image[22] = 0;
  image[23] = 0;
  image[24] = 1000 >> 8;
  image[25] = 1000 & 0xFF;

  DecodedSound sound;
  int64_t admitted = -1, decoded = 0;
  auto admit = [&](const DecodedSound& s) {
    admitted = s.bytes();
    return true;
  };
  auto put = [&](const int16_t*, int frames, int64_t) {
    decoded += frames;
    return true;
  };
  ASSERT_TRUE(decode_sound(image.data(), int64_t(image.size()), false, sound, admit, put));
  EXPECT_EQ(admitted, 2000);
  EXPECT_EQ(decoded, 1000);

  // Refused from the header: nothing decoded, no sample, no buffer.
  decoded = 0;
  EXPECT_FALSE(decode_sound(image.data(), int64_t(image.size()), false, sound, [](const DecodedSound&) { return false; },
                            put));
  EXPECT_EQ(decoded, 0);
  const int none = live_buffers();
  EXPECT_EQ(load_sound_sample(path.c_str(), 1, 0, 0, 0, 0, [](int64_t) { return false; }), 0u);
  EXPECT_EQ(live_buffers(), none);
}
