// The audio layer's volumes, slides and fades (see audioInternal.h): a
// channel's volume times the global volume of its kind, times the master
// volume (the listener's gain); slides run in the feeder's steps.
#include "gameshell/audioInternal.h"

#include <algorithm>

namespace audio_detail
{

float master_volume = 1.f;

namespace
{
int gvol_sample = 10000, gvol_stream = 10000;

float channel_gain(const Channel& c)
{
  float g = std::max(0.f, c.volume);
  return g * float(c.kind == KIND_STREAM ? gvol_stream : gvol_sample) / 10000.f;
}

// Clamps to 0..10000, then re-sends every used channel's gain so the change is heard at once.
void set_global_volume(int& which, int volume)
{
  Guard g(lock_);
  which = std::min(10000, std::max(0, volume));
  for (Channel& c : channels)
    if (c.used) push_gain(c);
}

// The caller holds the lock; the slide starts from the channel's current volume, and step_slide
// advances it in the feeder's steps.
bool start_slide(uint32_t channel, float volume, int ms, bool stop_at_end)
{
  Channel* c = find_channel(channel);
  if (!c) return false;
  c->sliding = true;
  c->stopAtEnd = stop_at_end;
  c->slideFrom = c->volume;
  c->slideTo = volume;
  c->slideTime = ms / 1000.0;
  c->slideElapsed = 0.0;
  return true;
}
}  // namespace

void push_gain(Channel& c)
{
  // A channel with no source (no device) only keeps its volume.
  if (c.source) alSourcef(c.source, AL_GAIN, channel_gain(c));
}

bool step_slide(Channel& c, double dt)
{
  // A paused channel's slide does not advance, so its time stands still.
  if (!c.sliding || c.paused) return true;
  c.slideElapsed += dt;
  // Example: slideTime 2 s and elapsed 0.5 s give t = 0.25, so a slide from 1 to 0 sets 0.75; a
  // zero slideTime jumps straight to the end.
  double t = c.slideTime > 0 ? std::min(1.0, c.slideElapsed / c.slideTime) : 1.0;
  c.volume = float(c.slideFrom + (c.slideTo - c.slideFrom) * t);
  push_gain(c);
  if (t >= 1.0) {
    c.sliding = false;
    if (c.stopAtEnd) {
      stop_channel(c);
      return false;
    }
  }
  return true;
}

}  // namespace audio_detail

using namespace audio_detail;

float get_master_volume()
{
  Guard g(lock_);
  return device_ok() ? master_volume : -1.f;
}

void set_master_volume(float volume)
{
  Guard g(lock_);
  master_volume = std::min(1.f, std::max(0.f, volume));
  if (device_ok()) alListenerf(AL_GAIN, master_volume);
}

void set_global_sample_volume(int volume) { set_global_volume(gvol_sample, volume); }
int get_global_sample_volume() { return gvol_sample; }
void set_global_stream_volume(int volume) { set_global_volume(gvol_stream, volume); }
int get_global_stream_volume() { return gvol_stream; }

bool set_sound_volume(uint32_t channel, float volume)
{
  Guard g(lock_);
  Channel* c = find_channel(channel);
  if (!c) return false;
  // Setting a volume directly cancels any slide, including a fade's stop at its end.
  c->sliding = false;
  c->volume = volume;
  push_gain(*c);
  return true;
}

bool slide_sound_volume(uint32_t channel, float volume, int ms)
{
  if (ms <= 0) return set_sound_volume(channel, volume);
  Guard g(lock_);
  return start_slide(channel, volume, ms, false);
}

bool fade_out_and_stop_sound(uint32_t channel, int ms)
{
  if (ms <= 0) {
    set_sound_volume(channel, 0.f);
    return stop_sound(channel);
  }
  Guard g(lock_);
  return start_slide(channel, 0.f, ms, true);
}
