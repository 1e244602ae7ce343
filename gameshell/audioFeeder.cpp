// The audio layer's device and feeder thread (see audioInternal.h): opening
// the default device or the loopback one, closing everything, and the
// thread that every 5 ms runs the slides and refills the streams (on the
// loopback device, audio_render_loopback does that between its steps).
#include "gameshell/audioInternal.h"

#include "engine/debug.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace audio_detail
{

// Recursive because locked functions call each other: pause_sound calls is_sound_playing,
// close_sound calls free_sound_sample, and the callbacks of load_sound_sample take the lock as
// well.
std::recursive_mutex lock_;
ALCdevice* device = nullptr;
ALCcontext* context = nullptr;

namespace
{
bool loopback = false;
// Used only by audio_render_loopback to cut its steps and to turn frames into seconds.
int output_rate = 44100;
std::thread feeder;
std::atomic<bool> feeder_run{false};

// A used channel for which step_slide returns false is skipped, and its stream is not refilled
// this pass.
void update_audio(double dt)
{
  for (Channel& c : channels) {
    if (!c.used) continue;
    if (!step_slide(c, dt)) continue;
    if (c.kind == KIND_STREAM) stream_update(c);
  }
}

// dt is measured rather than assumed to be 5 ms, so slides follow real time even when the sleep
// runs long. The lock is held only during the update, never during the sleep.
void feeder_main()
{
  auto last = std::chrono::steady_clock::now();
  while (feeder_run.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto now = std::chrono::steady_clock::now();
    double dt = std::chrono::duration<double>(now - last).count();
    last = now;
    Guard g(lock_);
    update_audio(dt);
  }
}

// On any failure the device is closed here too, so callers only log.
bool start_context(ALCdevice* dev, const ALCint* attrs, bool use3d)
{
  ALCcontext* ctx = alcCreateContext(dev, attrs);
  if (!ctx || !alcMakeContextCurrent(ctx)) {
    if (ctx) alcDestroyContext(ctx);
    alcCloseDevice(dev);
    return false;
  }
  device = dev;
  context = ctx;
  // Under this model attenuation starts at each source's reference distance and stops at its max
  // distance.
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  alListenerf(AL_GAIN, master_volume);
  // A new context knows neither the listener nor the factors, so both are re-sent at the next
  // apply_3d_sound.
  factors_dirty = listener_dirty = true;
  debug("sound init OK, %s mode", use3d ? "3d" : "2d");
  return true;
}
}  // namespace

}  // namespace audio_detail

using namespace audio_detail;

bool init_sound(bool use3d)
{
  Guard g(lock_);
  // When a device is already open this returns true without opening another.
  if (device) return true;
  ALCdevice* dev = alcOpenDevice(nullptr);
  if (!dev) {
    debug("no sound device: the game runs silent");
    return false;
  }
  if (!start_context(dev, nullptr, use3d)) {
    debug("no sound device: the game runs silent");
    return false;
  }
  loopback = false;
  feeder_run = true;
  feeder = std::thread(feeder_main);
  return true;
}

bool init_sound_loopback(int rate)
{
  Guard g(lock_);
  if (device) return false;
  ALCdevice* dev = alcLoopbackOpenDeviceSOFT(nullptr);
  if (!dev) return false;
  // Stereo floats at the asked rate, with HRTF and the output limiter off.
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                          ALC_FREQUENCY, rate, ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
  if (!start_context(dev, attrs, true)) return false;
  loopback = true;
  output_rate = rate;
  return true;
}

void audio_render_loopback(float* out, int frames)
{
  Guard g(lock_);
  if (!device || !loopback) {
    memset(out, 0, sizeof(float) * 2 * size_t(frames));
    return;
  }
  // Steps of 10 ms: at 48000 Hz, 480 frames are rendered and then streams and slides advance by
  // 0.01 s. The step is at least 1 for rates below 100. `out` moves 2 floats per frame.
  const int step = std::max(1, output_rate / 100);
  while (frames > 0) {
    int n = std::min(step, frames);
    alcRenderSamplesSOFT(device, out, n);
    update_audio(double(n) / output_rate);
    out += 2 * n;
    frames -= n;
  }
}

bool close_sound()
{
  debug("closing sound");
  // The feeder takes lock_ on every pass, so it is joined before this function takes the lock.
  if (feeder.joinable()) {
    feeder_run = false;
    feeder.join();
  }
  Guard g(lock_);
  for (Channel& c : channels)
    if (c.used) {
      if (c.kind == KIND_STREAM)
        free_stream(c);
      else
        free_channel(c);
    }
  // Handles are freed even without a device, in which case the result is false.
  for (Sample& s : samples)
    if (s.used) free_sound_sample(make_handle(KIND_SAMPLE, s.gen, int(&s - samples.data())));
  if (!device) return false;
  for (ALuint s : free_sources) alDeleteSources(1, &s);
  free_sources.clear();
  sources_made = 0;
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
  context = nullptr;
  device = nullptr;
  loopback = false;
  sound_stream_to_chain = 0;
  return true;
}
