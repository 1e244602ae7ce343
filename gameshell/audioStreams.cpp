// The audio layer's streams (see audioInternal.h): music decoded from a
// memory image of its file into a few queued buffers while it plays, going on
// at its loop point or reporting its end for chaining.
#include "gameshell/audioInternal.h"

#include "engine/debug.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

std::atomic<uint32_t> sound_stream_to_chain{0};

namespace audio_detail
{

namespace
{
// Decodes one block, going on at the loop point or the start at the end;
// false when nothing more comes.
bool stream_decode_block(Channel& c, ALuint buffer)
{
  Stream& s = *c.stream;
  int ch = s.dec.outChannels();
  s.scratch.resize(size_t(STREAM_BLOCK_FRAMES) * ch);
  int got = 0;
  bool restarted = false;
  while (got < STREAM_BLOCK_FRAMES && !s.ended) {
    int n = s.dec.read(s.scratch.data() + size_t(got) * ch, STREAM_BLOCK_FRAMES - got);
    if (n > 0) {
      got += n;
      restarted = false;
      continue;
    }
    // The end: chained streams report it from here, at mixing time.
    if (c.flags & SOUND_CHAIN) sound_stream_to_chain.store(channel_handle(c));
    int64_t to = s.loopFrame >= 0 ? s.loopFrame : ((c.flags & SOUND_LOOP) ? 0 : -1);
    if (to < 0 || restarted || !s.dec.seek(to))
      s.ended = true;
    else
      restarted = true;  // a loop that gives nothing at once ends the stream
  }
  if (got == 0) return false;
  alBufferData(buffer, ch == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, s.scratch.data(),
               ALsizei(size_t(got) * ch * sizeof(int16_t)), s.dec.rate());
  return true;
}

void stream_fill(Channel& c)
{
  Stream& s = *c.stream;
  ALint processed = 0;
  alGetSourcei(c.source, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0) {
    ALuint b = 0;
    alSourceUnqueueBuffers(c.source, 1, &b);
    s.spare.push_back(b);
  }
  while (!s.spare.empty() && !s.ended) {
    ALuint b = s.spare.back();
    if (!stream_decode_block(c, b)) break;
    s.spare.pop_back();
    alSourceQueueBuffers(c.source, 1, &b);
  }
}
}  // namespace

void stream_flush(Channel& c)
{
  Stream& s = *c.stream;
  alSourceStop(c.source);
  alSourcei(c.source, AL_BUFFER, 0);
  s.spare.assign(s.buffers, s.buffers + STREAM_BUFFERS);
}

void stream_update(Channel& c)
{
  if (!c.playing || c.paused) return;
  stream_fill(c);
  ALint state = AL_STOPPED, queued = 0;
  alGetSourcei(c.source, AL_SOURCE_STATE, &state);
  alGetSourcei(c.source, AL_BUFFERS_QUEUED, &queued);
  if (state != AL_PLAYING) {
    if (queued > 0)
      alSourcePlay(c.source);  // ran dry while the feeder was late
    else
      c.playing = false;  // played to its end
  }
}

void stream_seek(Channel& c, int64_t frame)
{
  stream_flush(c);
  c.stream->ended = !c.stream->dec.seek(frame);
  if (c.playing && !c.paused) {
    stream_fill(c);
    alSourcePlay(c.source);
  }
}

// Restarts a stream that ended or is asked to; a paused one goes on.
void play_stream(Channel& c, bool restart)
{
  Stream& s = *c.stream;
  ALint state = AL_STOPPED;
  alGetSourcei(c.source, AL_SOURCE_STATE, &state);
  if (restart || (s.ended && !c.playing)) {
    stream_flush(c);
    s.ended = !s.dec.seek(0);
  } else if (c.paused && state == AL_PAUSED) {
    c.paused = false;
    alSourcePlay(c.source);
    return;
  }
  c.playing = true;
  c.paused = false;
  c.fresh = false;
  stream_fill(c);
  alGetSourcei(c.source, AL_SOURCE_STATE, &state);
  if (state != AL_PLAYING) alSourcePlay(c.source);
}

void free_stream(Channel& c)
{
  Stream* s = c.stream;
  if (c.source) stream_flush(c);
  // The buffers go whether or not a source came with them (a load that got
  // buffers but no source frees its stream here).
  if (std::any_of(std::begin(s->buffers), std::end(s->buffers), [](ALuint b) { return b != 0; }))
    alDeleteBuffers(STREAM_BUFFERS, s->buffers);
  s->dec.close();
  free(s->block);
  delete s;
  c.stream = nullptr;
  free_channel(c);
}

}  // namespace audio_detail

using namespace audio_detail;

uint32_t load_sound_stream(const char* path, double loop_start_seconds, int flags, int offset, int size)
{
  FILE* f = fopen(path, "rb");
  if (!f) {
    debug("failed to open stream file '%s'", path);
    return 0;
  }
  if (size <= 0) {
    long len = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
    size = offset >= 0 && len > offset ? int(std::min<long>(len - offset, 0x7fffffff)) : 0;
    if (size <= 0) {
      debug("invalid offset %d for '%s'", offset, path);
      fclose(f);
      return 0;
    }
  }
  unsigned char* block = (unsigned char*)malloc(size_t(size));
  if (!block) {
    debug("not enough memory for '%s'", path);
    fclose(f);
    return 0;
  }
  if (offset < 0 || fseek(f, offset, SEEK_SET) != 0 || fread(block, 1, size_t(size), f) != size_t(size)) {
    debug("error reading stream file '%s'", path);
    free(block);
    fclose(f);
    return 0;
  }
  fclose(f);

  Guard g(lock_);
  Stream* s = new Stream;
  s->block = block;
  int slot = new_channel_slot();
  if (slot < 0 || !s->dec.open(block, size, (flags & SOUND_3D) != 0)) {
    debug("error creating stream from '%s'", path);
    free(block);
    delete s;
    return 0;
  }
  if (loop_start_seconds >= 0) s->loopFrame = int64_t(std::llround(loop_start_seconds * s->dec.rate()));
  Channel& c = channels[slot];
  c.used = true;
  c.kind = KIND_STREAM;
  c.flags = flags;
  c.stream = s;
  if (device_ok()) {
    c.source = acquire_source();
    alGetError();
    alGenBuffers(STREAM_BUFFERS, s->buffers);
    if (!c.source || alGetError() != AL_NO_ERROR) {
      debug("error creating stream from '%s'", path);
      free_stream(c);
      return 0;
    }
    reset_source(c.source, flags);
    s->spare.assign(s->buffers, s->buffers + STREAM_BUFFERS);
    push_gain(c);
    push_3d(c);
  }
  return channel_handle(c);
}

bool free_sound_stream(uint32_t stream)
{
  Guard g(lock_);
  Channel* c = find_channel(stream);
  if (!c || c->kind != KIND_STREAM) return false;
  free_stream(*c);
  return true;
}
