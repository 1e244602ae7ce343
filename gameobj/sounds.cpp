/*
 * Raises the game's sound events by name for menus and player actions, or at a place in the world,
 * and keeps one looping hum per portal. portal_hums pairs a portal's serial id with its channel.
 * Each tick, update_object_sounds fades out and drops the entries of portals that are gone, then
 * starts a hum for any portal without one or whose channel has stopped. stop_object_sounds fades
 * them all and forgets them.
 */
#include "gameobj/sounds.h"
#include "gameobj/objects.h"

#include "gameshell/audio.h"
#include "gameshell/gameModes.h"
#include "gameshell/soundEvents.h"
#include "world/heightmapData.h"

#include <cstring>

#include <vector>

namespace
{

const char* const MENU_CLICK = "main_menu";
const char* const UNIVERSE_CLICK = "universe_map";
const char* const USE_PORTAL = "use_portal";
const char* const DASH = "generic_cast";
const char* const FIZZLE = "spell_discharge";
const int PORTAL_LOOP = 3;
const int END_FADE_MS = 150;
const int MENU_FADE_MS = 300;

// A linear search of the event names; -1 when none matches, which the callers turn into no sound
// and channel 0.
int event_id(const char* name)
{
  for (int id = 0; id < NUM_SOUND_EVENTS; ++id)
    if (strcmp(sound_event_name[id], name) == 0) return id;
  return -1;
}

struct PortalHum
{
  uint32_t serialId;
  unsigned channel;
};
// Holds at most one entry per portal serial id, because hum_of is checked before an entry is
// added.
std::vector<PortalHum> portal_hums;

bool portal_exists(uint32_t serial_id)
{
  for (WorldPortal* p : WorldPortal_list)
    if (p->serialId == serial_id) return true;
  return false;
}

PortalHum* hum_of(uint32_t serial_id)
{
  for (PortalHum& h : portal_hums)
    if (h.serialId == serial_id) return &h;
  return nullptr;
}

}  // namespace

bool world_sounds_heard() { return cur_game_mode && (cur_game_mode == play_mode || cur_game_mode == dev_mode); }

void menu_click_sound(bool universe) { play_sound_event(universe ? UNIVERSE_CLICK : MENU_CLICK); }
void portal_entered_sound() { play_sound_event(USE_PORTAL); }
void player_flight_sound(int turn)
{
  // Whooshes only when a dash starts or changes direction: turns 0, 1, 1, -1, 0 play at the first
  // 1 and at the -1.
  static int last_turn = 0;
  if (turn != 0 && turn != last_turn) play_sound_event(DASH);
  last_turn = turn;
}

void failed_cast_sound()
{
  // The fizzle is a positional sound: heard where the player is, not at
  // the world's origin.
  if (local_player)
    world_sound(FIZZLE, local_player->pos);
  else
    play_sound_event(FIZZLE);
}

unsigned world_sound(const char* event, vec4f at)
{
  const int id = event_id(event);
  return id < 0 ? 0 : play_sound_event(id, at, v_zero());
}

void follow_sound(unsigned* channel, const char* event, vec4f pos, vec4f vel)
{
  // A channel of 0, or one that has ended or was stopped, is started afresh rather than moved.
  if (*channel && is_sound_playing(*channel)) {
    update_3d_sound(*channel, pos, vel);
    return;
  }
  const int id = event_id(event);
  *channel = id < 0 ? 0 : play_sound_event(id, pos, vel);
}

void end_sound(unsigned* channel)
{
  // Reset to 0 so the next follow_sound on this channel starts a new sound.
  if (*channel) fade_out_and_stop_sound(*channel, END_FADE_MS);
  *channel = 0;
}

void fade_world_sounds()
{
  // portal_hums keeps its channels here, so update_object_sounds restarts each hum once its
  // channel no longer plays.
  for (uint32_t ch : tracked_3d_sounds) fade_out_and_stop_sound(ch, MENU_FADE_MS);
  for (const HeightmapData::LandSoundGroup& g : HeightmapData::land_sound)
    if (g.channel) fade_out_and_stop_sound(g.channel, MENU_FADE_MS);
}

void update_object_sounds()
{
  // Removal swaps in the last entry and does not advance i, so the moved entry is checked too; the
  // order of the entries is not kept.
  for (size_t i = 0; i < portal_hums.size();) {
    if (portal_exists(portal_hums[i].serialId)) {
      i++;
      continue;
    }
    fade_out_and_stop_sound(portal_hums[i].channel, 200);
    portal_hums[i] = portal_hums.back();
    portal_hums.pop_back();
  }
  for (WorldPortal* p : WorldPortal_list) {
    PortalHum* h = hum_of(p->serialId);
    if (h && is_sound_playing(h->channel)) continue;
    // Where the portal stands, a little above the ground.
    unsigned ch = play_sound_event(PORTAL_LOOP, p->pos + make4f(0.f, 1.5f, 0.f, 0.f), v_zero());
    if (h)
      h->channel = ch;
    else
      portal_hums.push_back({p->serialId, ch});
  }
}

void stop_object_sounds()
{
  for (const PortalHum& h : portal_hums) fade_out_and_stop_sound(h.channel, 200);
  portal_hums.clear();
}
