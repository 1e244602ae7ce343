/*
 * Maps each option id to the variable that holds its value in force, and to the store's key or
 * bit. set_option brings a value into the option's range, writes it to that variable and runs any
 * side effect; store_option then writes get_option's value. The graphics quality is held in
 * chosen_quality, apart from the running gfx_quality, and option_waits_for_restart compares the
 * two.
 */
#include "gameshell/options.h"

#include "gameshell/audio.h"
#include "gameshell/gameobjExports.h"

#include "engine/config.h"
#include "engine/debug.h"
#include "engine/postFx.h"
#include "worldrender/hmRender.h"

#include <algorithm>

namespace
{
// Indexed by the value: 0 low, 1 high. The names serve both the store and the screen.
const char* const quality_names[] = {"low", "high"};
const char* const land_shadow_names[] = {"low", "medium", "high"};

// Volumes move in tenths; a stored value between two steps is kept as it is.
const int VOLUME_STEP = 1000;

// Each tip says what every value does, so that it reads true beside any
// value the row shows.
const OptionInfo options[NUM_OPTIONS] = {
    {"Fog", OPTION_SWITCH, "fog", -1, 1, 1, nullptr, true,
     "On: distant land fades into the sky. Off: the land stays clear to the horizon"},
    {"Post effects", OPTION_SWITCH, "post_effects", -1, 1, 1, nullptr, true,
     "On: glow and colour effects over the picture. Off: the plain picture"},
    {"Anti-aliasing", OPTION_SWITCH, "flags", 1, 1, 1, nullptr, true,
     "On: smooths the edges of the picture. Off: sharper, stepped edges"},
    {"Graphics quality", OPTION_CHOICE, "gfx_quality", -1, 1, 1, quality_names, false,
     "High: lit land and shadows. Low: plainer and faster. Applies at the next start"},
    {"Land shadows", OPTION_CHOICE, "land_shadows", -1, 2, 1, land_shadow_names, true,
     "How finely the land shades itself: low, medium or high (high quality only)"},
    {"Object shadows", OPTION_SWITCH, "flags", 3, 1, 1, nullptr, true,
     "On: trees, castles and creatures cast shadows (high quality only). Off: no such shadows"},
    {"Music volume", OPTION_VOLUME, "music_volume", -1, 10000, VOLUME_STEP, nullptr, true,
     "Loudness of the music, from silent to full"},
    {"Sound volume", OPTION_VOLUME, "sound_volume", -1, 10000, VOLUME_STEP, nullptr, true,
     "Loudness of every sound but the music, from silent to full"},
    {"Invert mouse", OPTION_SWITCH, "invert_mouse_y", -1, 1, 1, nullptr, true,
     "On: moving the mouse forward looks down. Off: moving it forward looks up"},
    {"Left-handed", OPTION_SWITCH, "flags", 4, 1, 1, nullptr, true,
     "On: the two spell buttons swap their spells. Off: each button casts its own side's spell"},
};

// The values in force; set_option also passes them to the mixer.
int music_volume = 10000;
int sound_volume = 10000;
// The quality chosen for the next start; -1 until chosen: the running one.
int chosen_quality = -1;

bool is_option_index(int id) { return id >= 0 && id < NUM_OPTIONS; }
// E.g. land shadows 5 gives 2, and -1 gives 0.
int clamp_to(int id, int value) { return std::min(options[id].maxValue, std::max(0, value)); }
}  // namespace

const OptionInfo* get_option_info(int id) { return is_option_index(id) ? &options[id] : nullptr; }

int get_option(int id)
{
  switch (id) {
  case OPT_FOG: return use_fog;
  case OPT_POST_EFFECTS: return use_postfx;
  case OPT_ANTIALIASING: return use_ppaa;
  // With no choice made (-1), the running quality is shown.
  case OPT_GFX_QUALITY: return clamp_to(id, chosen_quality >= 0 ? chosen_quality : gfx_quality);
  case OPT_LAND_SHADOWS: return clamp_to(id, land_shadow_quality);
  case OPT_OBJECT_SHADOWS: return use_obj_shadows;
  case OPT_MUSIC_VOLUME: return music_volume;
  case OPT_SOUND_VOLUME: return sound_volume;
  case OPT_INVERT_MOUSE: return invert_mouse_y;
  case OPT_LEFT_HANDED: return left_handed;
  default: return 0;
  }
}

bool set_option(int id, int value, bool store)
{
  if (!is_option_index(id)) return false;
  // A switch is on for any value but 0, as the store has always read them.
  value = options[id].kind == OPTION_SWITCH ? value != 0 : clamp_to(id, value);
  const bool on = value != 0;
  switch (id) {
  case OPT_FOG: use_fog = on; break;
  case OPT_POST_EFFECTS: use_postfx = on; break;
  case OPT_ANTIALIASING: use_ppaa = on; break;
  case OPT_GFX_QUALITY: chosen_quality = value; break;
  case OPT_LAND_SHADOWS:
    land_shadow_quality = value;
    invalidate_land_textures();  // the land's shading is worked out again
    break;
  case OPT_OBJECT_SHADOWS: use_obj_shadows = on; break;
  case OPT_MUSIC_VOLUME:
    music_volume = value;
    set_global_stream_volume(value);
    break;
  case OPT_SOUND_VOLUME:
    sound_volume = value;
    set_global_sample_volume(value);
    break;
  case OPT_INVERT_MOUSE: invert_mouse_y = on; break;
  case OPT_LEFT_HANDED: left_handed = on; break;
  }
  // Without store the result is always true.
  return !store || store_option(id);
}

bool store_option(int id)
{
  if (!is_option_index(id)) return false;
  const OptionInfo& o = options[id];
  const int value = get_option(id);
  bool ok;
  // Anti-aliasing, bit 1, writes mask 2 with the value 2 or 0; the store keeps the other bits.
  if (o.flagBit >= 0)
    ok = set_config_int_bits(o.configKey, 1 << o.flagBit, value ? 1 << o.flagBit : 0, CONFIG_FLAGS_WHEN_MISSING);
  else if (id == OPT_GFX_QUALITY)
    ok = set_config_str(o.configKey, quality_names[value], -1);
  else
    ok = set_config_int(o.configKey, value);
  debug("options: %s = %s%s", o.name, option_value_text(id).c_str(), ok ? "" : " (not stored)");
  return ok;
}

TempString<32> option_value_text(int id)
{
  TempString<32> text;
  if (!is_option_index(id)) return text;
  const OptionInfo& o = options[id];
  const int value = get_option(id);
  if (o.kind == OPTION_SWITCH)
    text = value ? "on" : "off";
  else if (o.kind == OPTION_CHOICE)
    text = o.valueNames[value];
  else
    text.printf("%d%%", (value * 100 + o.maxValue / 2) / o.maxValue);
  return text;
}

bool option_waits_for_restart(int id)
{
  // The graphics quality is the one option that is not live, so the result is true while the
  // chosen quality differs from the running one.
  return is_option_index(id) && !options[id].live && get_option(id) != gfx_quality;
}

void load_sound_options()
{
  for (int id : {OPT_MUSIC_VOLUME, OPT_SOUND_VOLUME}) {
    // Starts at full volume, so a key missing from the store leaves the volume at full.
    int value = options[id].maxValue;
    get_config_int(options[id].configKey, &value);
    set_option(id, value, false);
  }
}

void load_picture_options()
{
  // Reset so that a restarted session shows the running quality.
  chosen_quality = -1;
  for (int id : {OPT_FOG, OPT_POST_EFFECTS}) {
    int value = 0;
    // A missing key keeps the value already set.
    if (get_config_int(options[id].configKey, &value)) set_option(id, value, false);
  }
}
