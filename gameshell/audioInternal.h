// Shared by the source files of the audio layer (audio.h) and by nothing
// else: its state and the helpers one file gives the others.
//
//   audioHandles.cpp  the handle tables: samples, channels and the OpenAL
//                     sources they hold; playing, pausing and stopping
//   audioStreams.cpp  streams: decoding into queued buffers, looping,
//                     chaining, seeking
//   audioSlides.cpp   volumes, slides and fades
//   audio3d.cpp       the listener, positions, pan and the override picking
//   audioFeeder.cpp   the device and the feeder thread, which refills the
//                     streams and runs the slides (on the loopback device the
//                     rendering call does that instead)
//   audioDecode.cpp   libsndfile decoding sound files from memory
//
// One recursive lock guards the tables, the volumes, the listener and every
// OpenAL call: each public function takes it, and the feeder thread takes it
// for each of its steps. Helpers here expect it held. A handle is
// kind << 28 | generation << 12 | index, so it stays positive as a script
// integer; freeing a slot bumps its generation, which kills old handles.
#pragma once

#include "gameshell/audio.h"
#include "gameshell/audioDecode.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace audio_detail
{

enum { KIND_SAMPLE = 1, KIND_CHANNEL = 2, KIND_STREAM = 3 };
enum { INDEX_BITS = 12, MAX_SLOTS = 1 << INDEX_BITS, GEN_MASK = (1 << 16) - 1 };
enum { MAX_SOURCES = 250 };
enum { STREAM_BUFFERS = 4, STREAM_BLOCK_FRAMES = 4096 };

inline uint32_t make_handle(int kind, uint32_t gen, int index)
{
  return (uint32_t(kind) << 28) | ((gen & GEN_MASK) << INDEX_BITS) | uint32_t(index);
}

struct Sample
{
  bool used = false;
  uint32_t gen = 0;
  DecodedSound pcm;  // its shape: the device holds the sound
  ALuint buffer = 0;
  int flags = 0;
  int overrideMode = 0;
  float volume = 1.f, minDist = 1.f, maxDist = 10000.f;
  std::vector<int> slots;  // channel index per playback, -1 for none
};

struct Stream
{
  unsigned char* block = nullptr;  // the file's image; the decoder reads it
  StreamDecoder dec;
  ALuint buffers[STREAM_BUFFERS] = {};
  std::vector<ALuint> spare;  // buffers not queued
  int64_t loopFrame = -1;
  bool ended = false;  // the decoder gave its last frame
  std::vector<int16_t> scratch;
};

// A sample channel or a stream (a stream is its own channel).
struct Channel
{
  bool used = false;
  uint32_t gen = 0;
  int kind = 0;
  int sample = -1;  // sample channels
  Stream* stream = nullptr;
  ALuint source = 0;
  int flags = 0;
  float volume = 1.f, pan = 0.f;
  bool fresh = true;     // never played since it was made
  bool playing = false;  // streams: wanted to play
  bool paused = false;
  uint64_t started = 0;  // play order, for overriding the longest playing
  double pendingOffset = -1.0;
  bool sliding = false, stopAtEnd = false;
  float slideFrom = 0.f, slideTo = 0.f;
  double slideTime = 0.0, slideElapsed = 0.0;
  float pos[3] = {0, 0, 0}, vel[3] = {0, 0, 0};
  float minDist = 1.f, maxDist = 10000.f;
  bool dirty3d = false;
};

typedef std::lock_guard<std::recursive_mutex> Guard;

// ---- the device and the feeder (audioFeeder.cpp) ----

extern std::recursive_mutex lock_;
extern ALCdevice* device;
extern ALCcontext* context;
inline bool device_ok() { return context != nullptr; }

// ---- handle tables (audioHandles.cpp) ----

extern std::vector<Sample> samples;
extern std::vector<Channel> channels;
extern std::vector<ALuint> free_sources;
extern int sources_made;

Sample* find_sample(uint32_t h);
// Sample channels and streams alike.
Channel* find_channel(uint32_t h);
inline uint32_t channel_handle(const Channel& c) { return make_handle(c.kind, c.gen, int(&c - channels.data())); }
// A free channel slot (never 0), or -1.
int new_channel_slot();
// A source from the free list, a new one, or one reclaimed from a sample
// channel that ended; 0 when every source is busy.
ALuint acquire_source();
// Stopped, emptied and back on the free list.
void release_source(ALuint src);
// A source's settings for a channel of these flags, before it plays.
void reset_source(ALuint src, int flags);
// Frees a sample channel: its handle is dead from now on.
void free_channel(Channel& c);
// A sample channel is freed; a stream stops and forgets its queued buffers.
void stop_channel(Channel& c);

// ---- streams (audioStreams.cpp) ----

// Stops the source and takes every buffer back as spare.
void stream_flush(Channel& c);
// Refills the queue and restarts a source that ran dry; the feeder's step.
void stream_update(Channel& c);
// Plays from frame on (keeps playing when it played).
void stream_seek(Channel& c, int64_t frame);
// play_sound for a stream.
void play_stream(Channel& c, bool restart);
// Frees the stream's decoder, buffers and source, then the channel.
void free_stream(Channel& c);

// ---- volumes and slides (audioSlides.cpp) ----

extern float master_volume;
// Sends the channel's volume times the global volume of its kind.
void push_gain(Channel& c);
// Advances c's slide by dt seconds; false when the slide's end stopped it.
bool step_slide(Channel& c, double dt);

// ---- positions (audio3d.cpp) ----

extern float factor_rolloff;
extern bool factors_dirty, listener_dirty;
void push_3d(Channel& c);
// The busy channel of s that its override mode gives up, or -1.
int pick_override(const Sample& s);

}  // namespace audio_detail
