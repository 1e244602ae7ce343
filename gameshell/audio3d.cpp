// The audio layer's positions (see audioInternal.h): the listener and the
// 3D factors, each channel's position, velocity and distances, sent at the
// next apply_3d_sound; the pan of 2D channels; and which busy playback an
// override gives up. Game axes are left-handed, OpenAL's right-handed: z
// changes sign on the way out.
#include "gameshell/audioInternal.h"

#include <algorithm>
#include <cmath>

namespace audio_detail
{

// Clamped to 0 or more by set_listener_3d_factors. reset_source and push_3d give it to each 3D
// source, while 2D sources get a rolloff of 0.
float factor_rolloff = 1.f;
// Starts true, and start_context sets it again, so the first apply_3d_sound on a new context sends
// the speed of sound and the doppler factor and re-sends every 3D channel.
bool factors_dirty = true;
bool listener_dirty = true;

namespace
{
float factor_distance = 1.f, factor_doppler = 1.f;
// Twelve floats: position at 0-2, velocity at 3-5, front at 6-8 and top at 9-11. The default faces
// game +z with y up.
float listener[3 + 3 + 6] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0};  // pos, vel, front, top (game axes)

// Uses only the first three components, so passing `listener` measures from the listener's
// position.
float dist3(const float* a, const float* b)
{
  float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Puts a 2D source on the unit half-circle in front of the listener, in listener-relative OpenAL
// space: x = p and z = -sqrt(1 - p²). For example, p = 0.6 gives (0.6, 0, -0.8), and p = 0 is
// straight ahead. The distance stays 1, so only the direction changes the pan.
void push_pan(Channel& c)
{
  if (!c.source || (c.flags & SOUND_3D)) return;
  float p = std::min(1.f, std::max(-1.f, c.pan));
  alSource3f(c.source, AL_POSITION, p, 0.f, -std::sqrt(1.f - p * p));
}
}  // namespace

// Game axes are left-handed, OpenAL's right-handed: z changes sign.
void push_3d(Channel& c)
{
  // Cleared even when nothing is sent (no source, or a 2D channel), so apply_3d_sound does not try
  // that channel again on every call.
  c.dirty3d = false;
  if (!c.source || !(c.flags & SOUND_3D)) return;
  alSource3f(c.source, AL_POSITION, c.pos[0], c.pos[1], -c.pos[2]);
  alSource3f(c.source, AL_VELOCITY, c.vel[0], c.vel[1], -c.vel[2]);
  // The reference distance is kept above zero, and the max distance is never below the min
  // distance.
  alSourcef(c.source, AL_REFERENCE_DISTANCE, std::max(c.minDist, 1e-4f));
  alSourcef(c.source, AL_MAX_DISTANCE, std::max(c.maxDist, c.minDist));
  alSourcef(c.source, AL_ROLLOFF_FACTOR, factor_rolloff);
}

// The busy channel the override mode gives up, or -1.
int pick_override(const Sample& s)
{
  // Auto picks the furthest playback for a 3D sample and the oldest playback otherwise. The
  // channel with the largest key is given up. For example, with started counters 5 and 9 the
  // position keys are -5 and -9, so the channel started 5th loses. An unknown mode returns -1 at
  // the first occupied slot.
  int mode = s.overrideMode;
  if (mode == SOUND_OVERRIDE_AUTO) mode = (s.flags & SOUND_3D) ? SOUND_OVERRIDE_DISTANCE : SOUND_OVERRIDE_POSITION;
  int best = -1;
  float bestKey = 0.f;
  for (int idx : s.slots) {
    if (idx < 0) continue;
    const Channel& c = channels[idx];
    float key;
    if (mode == SOUND_OVERRIDE_VOLUME)
      key = -c.volume;
    else if (mode == SOUND_OVERRIDE_POSITION)
      key = -float(c.started);
    else if (mode == SOUND_OVERRIDE_DISTANCE)
      key = dist3(c.pos, listener);
    else
      return -1;
    // On a tie the earlier slot wins.
    if (best < 0 || key > bestKey) {
      best = idx;
      bestKey = key;
    }
  }
  return best;
}

}  // namespace audio_detail

using namespace audio_detail;

// Stores the pan even for a 3D channel or one without a source, in which case nothing is sent. It
// returns true whenever the handle is valid.
bool set_sound_pan(uint32_t channel, float pan)
{
  Guard g(lock_);
  Channel* c = find_channel(channel);
  if (!c) return false;
  c->pan = pan;
  push_pan(*c);
  return true;
}

bool set_listener_3d_factors(float distance, float rolloff, float doppler)
{
  Guard g(lock_);
  if (!device_ok()) return false;
  // Zero or a negative distance falls back to 1. All three factors reach OpenAL only at the next
  // apply_3d_sound.
  factor_distance = distance > 0 ? distance : 1.f;
  factor_rolloff = std::max(0.f, rolloff);
  factor_doppler = std::max(0.f, doppler);
  factors_dirty = true;
  return true;
}

bool set_listener_pos(vec4f pos, vec4f vel, vec4f front, const vec4f& top)
{
  Guard g(lock_);
  if (!device_ok()) return false;
  // The w component of each vector is ignored.
  for (int i = 0; i < 3; i++) {
    listener[i] = pos[i];
    listener[3 + i] = vel[i];
    listener[6 + i] = front[i];
    listener[9 + i] = top[i];
  }
  listener_dirty = true;
  return true;
}

bool set_sound_3d_params(uint32_t channel, float min_dist, float max_dist)
{
  Guard g(lock_);
  Channel* c = find_channel(channel);
  if (!c || !(c->flags & SOUND_3D)) return false;
  // A negative value keeps the current one. For example, (-1, 500) changes only the max distance.
  if (min_dist >= 0) c->minDist = min_dist;
  if (max_dist >= 0) c->maxDist = max_dist;
  c->dirty3d = true;
  return true;
}

bool set_sound_3d_pos(uint32_t channel, vec4f pos, vec4f vel)
{
  Guard g(lock_);
  Channel* c = find_channel(channel);
  if (!c || !(c->flags & SOUND_3D)) return false;
  for (int i = 0; i < 3; i++) {
    c->pos[i] = pos[i];
    c->vel[i] = vel[i];
  }
  c->dirty3d = true;
  return true;
}

bool set_sound_3d_pos(uint32_t channel, vec4f pos)
{
  Guard g(lock_);
  Channel* c = find_channel(channel);
  if (!c || !(c->flags & SOUND_3D)) return false;
  for (int i = 0; i < 3; i++) c->pos[i] = pos[i];
  c->dirty3d = true;
  return true;
}

bool get_sound_3d_pos(uint32_t channel, vec4f& out)
{
  Guard g(lock_);
  Channel* c = find_channel(channel);
  if (!c || !(c->flags & SOUND_3D)) return false;
  out = make4f(c->pos[0], c->pos[1], c->pos[2], 1.f);
  return true;
}

void apply_3d_sound()
{
  Guard g(lock_);
  if (!device_ok()) return;
  // Deferring batches the listener and all source changes so they take effect together at
  // alProcessUpdatesSOFT. The speed of sound is 343.3 m/s times game units per metre; a distance
  // factor of 2 gives 686.6 units per second.
  alDeferUpdatesSOFT();
  if (factors_dirty) {
    alSpeedOfSound(343.3f * factor_distance);
    alDopplerFactor(factor_doppler);
    // The rolloff is sent per source, so a change of factors has to re-send every 3D channel.
    for (Channel& c : channels)
      if (c.used && (c.flags & SOUND_3D)) c.dirty3d = true;
    factors_dirty = false;
  }
  if (listener_dirty) {
    const float* l = listener;
    alListener3f(AL_POSITION, l[0], l[1], -l[2]);
    alListener3f(AL_VELOCITY, l[3], l[4], -l[5]);
    // Both the front vector and the top vector flip z, for the same axis change as the position.
    const float orient[6] = {l[6], l[7], -l[8], l[9], l[10], -l[11]};
    alListenerfv(AL_ORIENTATION, orient);
    listener_dirty = false;
  }
  for (Channel& c : channels)
    if (c.used && c.dirty3d) push_3d(c);
  alProcessUpdatesSOFT();
}
