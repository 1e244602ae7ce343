// The audio layer's handle tables (see audioInternal.h): samples and the
// sample channels they give, the OpenAL sources channels hold, and playing,
// pausing and stopping any channel.
#include "gameshell/audioInternal.h"

#include "engine/debug.h"

#include <algorithm>
#include <cstdio>

namespace audio_detail
{

// Slot 0 of both tables is never handed out, because every search for a free slot starts at 1.
std::vector<Sample> samples(MAX_SLOTS);
std::vector<Channel> channels(MAX_SLOTS);
// Sources that are stopped and have no buffer, reused before any new one is made.
std::vector<ALuint> free_sources;
// The number of alGenSources successes, capped at MAX_SOURCES and reset by close_sound.
int sources_made = 0;

namespace
{
// Grows by one for each play_sound; a channel's `started` value orders its playbacks for the
// position override.
uint64_t play_counter = 0;

int handle_index(uint32_t h, int kind, uint32_t gen_of_slot)
{
  // The kind is in the top 4 bits and the index in the bits masked by MAX_SLOTS-1. The generation
  // bits must match the slot's gen, and every free increments gen, so a handle to a freed and
  // reused slot is rejected.
  if (int(h >> 28) != kind) return -1;
  int index = int(h & (MAX_SLOTS - 1));
  if (((h >> INDEX_BITS) & GEN_MASK) != (gen_of_slot & GEN_MASK)) return -1;
  return index;
}

bool sample_channel_busy(const Channel& c)
{
  // A channel that was given but never played, or a paused one, counts as busy so it is not
  // reused. Otherwise only AL_PLAYING counts as busy.
  if (c.fresh || c.paused) return true;
  ALint state = AL_STOPPED;
  alGetSourcei(c.source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

bool read_file_part(const char* path, int offset, int length, std::vector<unsigned char>& out)
{
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  bool ok = false;
  if (fseek(f, 0, SEEK_END) == 0) {
    long size = ftell(f);
    if (offset >= 0 && size > offset) {
      // A length of 0 or less reads to the file's end, and a longer length is cut at the end. For
      // example, size 1000, offset 900 and length 500 read 100 bytes. An offset at or past the end
      // fails.
      long n = length > 0 ? std::min<long>(length, size - offset) : size - offset;
      out.resize(size_t(n));
      ok = fseek(f, offset, SEEK_SET) == 0 && fread(out.data(), 1, size_t(n), f) == size_t(n);
    }
  }
  fclose(f);
  return ok;
}
}  // namespace

Sample* find_sample(uint32_t h)
{
  if (int(h >> 28) != KIND_SAMPLE) return nullptr;
  Sample& s = samples[h & (MAX_SLOTS - 1)];
  if (!s.used || handle_index(h, KIND_SAMPLE, s.gen) < 0) return nullptr;
  return &s;
}

// Sample channels and streams alike.
Channel* find_channel(uint32_t h)
{
  // The stored kind must match the handle's kind, so a stream handle cannot reach a sample channel
  // at the same index.
  int kind = int(h >> 28);
  if (kind != KIND_CHANNEL && kind != KIND_STREAM) return nullptr;
  Channel& c = channels[h & (MAX_SLOTS - 1)];
  if (!c.used || c.kind != kind || handle_index(h, kind, c.gen) < 0) return nullptr;
  return &c;
}

void release_source(ALuint src)
{
  // Stopped and unbound before it goes to the pool, so the next holder never starts on the old
  // buffer.
  alSourceStop(src);
  alSourcei(src, AL_BUFFER, 0);
  free_sources.push_back(src);
}

// Frees a sample channel: its handle is dead from now on.
void free_channel(Channel& c)
{
  // Clearing the channel's place lets its sample hand that place out again. The generation bump
  // kills every handle to this channel.
  if (c.kind == KIND_CHANNEL && c.sample >= 0) {
    for (int& s : samples[c.sample].slots)
      if (s == int(&c - channels.data())) s = -1;
  }
  if (c.source) release_source(c.source);
  uint32_t gen = c.gen + 1;
  c = Channel();
  c.gen = gen;
}

ALuint acquire_source()
{
  // Order: the pool, then a new source up to MAX_SOURCES, then one taken from an ended sample
  // channel. That last case frees the channel, so its handle dies.
  if (!free_sources.empty()) {
    ALuint s = free_sources.back();
    free_sources.pop_back();
    return s;
  }
  if (sources_made < MAX_SOURCES) {
    ALuint s = 0;
    // Clears any earlier error so the check below sees only the alGenSources error.
    alGetError();
    alGenSources(1, &s);
    if (alGetError() == AL_NO_ERROR && s) {
      sources_made++;
      return s;
    }
  }
  // Every source is taken: reclaim one from a sample channel that ended.
  for (Channel& c : channels)
    if (c.used && c.kind == KIND_CHANNEL && !sample_channel_busy(c)) {
      ALuint s = c.source;
      // Detached first so free_channel does not put the source into the pool; it is handed
      // straight to the caller instead.
      c.source = 0;
      free_channel(c);
      alSourceStop(s);
      alSourcei(s, AL_BUFFER, 0);
      return s;
    }
  return 0;
}

int new_channel_slot()
{
  for (int i = 1; i < MAX_SLOTS; i++)
    if (!channels[i].used) return i;
  return -1;
}

void reset_source(ALuint src, int flags)
{
  alSourcei(src, AL_LOOPING, AL_FALSE);
  alSourcef(src, AL_PITCH, 1.f);
  // A 2D source is listener-relative with rolloff 0, so push_pan's position sets only its
  // direction. A 3D source is absolute and uses the current rolloff.
  alSourcei(src, AL_SOURCE_RELATIVE, (flags & SOUND_3D) ? AL_FALSE : AL_TRUE);
  alSource3f(src, AL_POSITION, 0.f, 0.f, 0.f);
  alSource3f(src, AL_VELOCITY, 0.f, 0.f, 0.f);
  alSourcef(src, AL_ROLLOFF_FACTOR, (flags & SOUND_3D) ? factor_rolloff : 0.f);
}

void stop_channel(Channel& c)
{
  c.sliding = false;
  // A sample channel is freed outright and its handle dies. A stream keeps its handle and is only
  // halted and flushed.
  if (c.kind == KIND_CHANNEL) {
    free_channel(c);
    return;
  }
  c.playing = false;
  c.paused = false;
  stream_flush(c);
}

}  // namespace audio_detail

using namespace audio_detail;

// ---- samples ----

uint32_t load_sound_sample(const char* path, int max_playbacks, int flags, int override_mode, int offset, int length,
                           const std::function<bool(int64_t)>& admit)
{
  std::vector<unsigned char> file;
  DecodedSound pcm;
  ALuint buffer = 0;
  ALenum format = 0;
  int frame_bytes = 0;
  // Once the header is admitted: the device's buffer of the sound's full
  // length, which each piece is written into as it is decoded (OpenAL Soft
  // has alBufferSubDataSOFT whether or not it names the extension), so the
  // sound is never held twice.
  auto admit_header = [&](const DecodedSound& info) {
    // The size limit keeps the byte count within ALsizei. Without a device the header is accepted
    // and no buffer is made, so the sound is decoded only to be checked.
    if (info.bytes() > 0x7fffffff || (admit && !admit(info.bytes()))) return false;
    if (!device_ok()) return true;
    Guard g(lock_);
    format = info.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    frame_bytes = info.channels * int(sizeof(int16_t));
    alGetError();
    alGenBuffers(1, &buffer);
    alBufferData(buffer, format, nullptr, ALsizei(info.bytes()), info.rate);
    return alGetError() == AL_NO_ERROR;
  };
  // Each piece lands at its frame times the frame size. For example, frame 4096 of a stereo sound
  // starts at byte 16384.
  auto put_piece = [&](const int16_t* piece, int frames, int64_t at) {
    if (!buffer) return true;  // no device: decoded only to be checked
    Guard g(lock_);
    alGetError();
    alBufferSubDataSOFT(buffer, format, piece, ALsizei(at * frame_bytes), ALsizei(frames * frame_bytes));
    return alGetError() == AL_NO_ERROR;
  };
  // A SOUND_3D sample decodes as mono. The conditions short-circuit, so a bad max_playbacks reads
  // nothing.
  bool ok = max_playbacks >= 1 && max_playbacks <= 1000 && read_file_part(path, offset, length, file) &&
            decode_sound(file.data(), int64_t(file.size()), (flags & SOUND_3D) != 0, pcm, admit_header, put_piece);
  Guard g(lock_);
  int slot = -1;
  // When loading failed the slot search is skipped, and the failure path deletes any buffer
  // already made.
  for (int i = 1; ok && i < MAX_SLOTS && slot < 0; i++)
    if (!samples[i].used) slot = i;
  if (slot < 0) {
    if (buffer) alDeleteBuffers(1, &buffer);
    debug("error loading sample from '%s'", path);
    return 0;
  }
  Sample& s = samples[slot];
  s.used = true;
  s.buffer = buffer;
  s.flags = flags;
  s.overrideMode = override_mode;
  s.volume = 1.f;
  s.minDist = 1.f;
  s.maxDist = 10000.f;
  // Every place starts empty (-1). The defaults 1 and 1..10000 go to each channel given from now
  // on.
  s.slots.assign(size_t(max_playbacks), -1);
  s.pcm = pcm;
  return make_handle(KIND_SAMPLE, s.gen, slot);
}

bool free_sound_sample(uint32_t sample)
{
  Guard g(lock_);
  Sample* s = find_sample(sample);
  if (!s) return false;
  // Iterates a copy because free_channel writes -1 into s->slots while the loop runs.
  for (int idx : std::vector<int>(s->slots))
    if (idx >= 0) free_channel(channels[idx]);
  if (s->buffer) alDeleteBuffers(1, &s->buffer);
  // Bumping gen kills every handle to this sample.
  uint32_t gen = s->gen + 1;
  *s = Sample();
  s->gen = gen;
  return true;
}

bool set_sound_sample_volume(uint32_t sample, float volume)
{
  Guard g(lock_);
  Sample* s = find_sample(sample);
  if (!s) return false;
  s->volume = volume;
  return true;
}

bool set_sound_sample_dist(uint32_t sample, float min_dist, float max_dist)
{
  Guard g(lock_);
  Sample* s = find_sample(sample);
  if (!s) return false;
  s->minDist = min_dist;
  s->maxDist = max_dist;
  return true;
}

uint32_t get_sound_sample_channel(uint32_t sample, bool only_new)
{
  Guard g(lock_);
  Sample* s = find_sample(sample);
  if (!s || !device_ok()) return 0;
  // Order: an empty place, then a channel that ended, then the override's victim unless only_new
  // is set. The second loop runs only when every place holds a channel.
  int place = -1;
  for (size_t i = 0; i < s->slots.size() && place < 0; i++)
    if (s->slots[i] < 0) place = int(i);
  for (size_t i = 0; i < s->slots.size() && place < 0; i++)
    if (!sample_channel_busy(channels[s->slots[i]])) place = int(i);
  if (place < 0 && !only_new) {
    int victim = pick_override(*s);
    for (size_t i = 0; i < s->slots.size() && place < 0; i++)
      if (s->slots[i] == victim) place = int(i);
  }
  if (place < 0) return 0;
  // The old channel of that place is freed, killing its handle, before the new one is made.
  if (s->slots[place] >= 0) free_channel(channels[s->slots[place]]);

  int slot = new_channel_slot();
  ALuint src = slot >= 0 ? acquire_source() : 0;
  if (!src) return 0;
  s = find_sample(sample);  // reclaiming a source may not free this sample, but re-check
  if (!s) {
    // The source goes back to the pool unused.
    free_sources.push_back(src);
    return 0;
  }
  Channel& c = channels[slot];
  c.used = true;
  c.kind = KIND_CHANNEL;
  c.sample = int(s - samples.data());
  c.source = src;
  c.flags = s->flags;
  c.volume = s->volume;
  c.minDist = s->minDist;
  c.maxDist = s->maxDist;
  s->slots[place] = slot;
  reset_source(src, c.flags);
  alSourcei(src, AL_BUFFER, ALint(s->buffer));
  alSourcei(src, AL_LOOPING, (c.flags & SOUND_LOOP) ? AL_TRUE : AL_FALSE);
  // Applies the sample's default volume and distances to the new source.
  push_gain(c);
  push_3d(c);
  return channel_handle(c);
}

// ---- channels ----

bool play_sound(uint32_t channel, bool restart)
{
  Guard g(lock_);
  Channel* c = find_channel(channel);
  if (!c || !c->source) return false;
  // Pending 3D values are sent first so the playback does not start at a stale position.
  if (c->dirty3d) push_3d(*c);
  c->started = ++play_counter;
  if (c->kind == KIND_STREAM) {
    play_stream(*c, restart);
    return true;
  }
  ALint state = AL_INITIAL;
  alGetSourcei(c->source, AL_SOURCE_STATE, &state);
  // A pending offset wins over restart. Without either, a paused channel resumes where it was, and
  // a playing one is left as it is.
  if (c->pendingOffset >= 0) {
    // A position asked for before the first play is where playing starts.
    alSourceRewind(c->source);
    alSourcef(c->source, AL_SEC_OFFSET, float(c->pendingOffset));
    c->pendingOffset = -1.0;
    alSourcePlay(c->source);
  } else if (restart) {
    alSourceRewind(c->source);
    alSourcePlay(c->source);
  } else if (state != AL_PLAYING) {
    alSourcePlay(c->source);
  }
  c->fresh = false;
  c->paused = false;
  return true;
}

bool pause_sound(uint32_t channel)
{
  Guard g(lock_);
  Channel* c = find_channel(channel);
  // Only a channel that is playing can be paused; a paused, stopped or ended one gives false.
  if (!c || !c->source || !is_sound_playing(channel)) return false;
  alSourcePause(c->source);
  c->paused = true;
  return true;
}

bool stop_sound(uint32_t channel)
{
  Guard g(lock_);
  Channel* c = find_channel(channel);
  // A valid handle without a source still returns true.
  if (!c) return false;
  if (c->source) stop_channel(*c);
  return true;
}

bool is_sound_playing(uint32_t channel)
{
  Guard g(lock_);
  Channel* c = find_channel(channel);
  if (!c || !c->source || c->paused) return false;
  // A stream's state is its own `playing` flag, not the source's state.
  if (c->kind == KIND_STREAM) return c->playing;
  ALint state = AL_STOPPED;
  alGetSourcei(c->source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

bool set_relative_sound_pos(uint32_t channel, float fraction)
{
  Guard g(lock_);
  Channel* c = find_channel(channel);
  if (!c || !c->source) return false;
  // The position is capped at the last frame. For example, 44100 frames at 44100 Hz with fraction
  // 1 give 1.0 s, cut to 44099/44100 s. A channel that is neither playing nor paused keeps the
  // position for its next play_sound.
  fraction = std::min(1.f, std::max(0.f, fraction));
  if (c->kind == KIND_STREAM) {
    int64_t frames = c->stream->dec.frames();
    stream_seek(*c, std::min<int64_t>(int64_t(double(frames) * fraction), std::max<int64_t>(frames - 1, 0)));
    return true;
  }
  const DecodedSound& pcm = samples[c->sample].pcm;
  double seconds = double(pcm.frames) * fraction / pcm.rate;
  seconds = std::min(seconds, std::max(0.0, double(pcm.frames - 1) / pcm.rate));
  ALint state = AL_INITIAL;
  alGetSourcei(c->source, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING || state == AL_PAUSED)
    alSourcef(c->source, AL_SEC_OFFSET, float(seconds));
  else
    c->pendingOffset = seconds;
  return true;
}

int sound_sample_playing_count(uint32_t sample)
{
  Guard g(lock_);
  Sample* s = find_sample(sample);
  if (!s) return 0;
  int n = 0;
  // A paused channel is not counted; only AL_PLAYING sources are.
  for (int idx : s->slots)
    if (idx >= 0) {
      ALint state = AL_STOPPED;
      alGetSourcei(channels[idx].source, AL_SOURCE_STATE, &state);
      n += state == AL_PLAYING;
    }
  return n;
}
