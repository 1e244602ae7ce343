// The player's options: one table of every setting the plug-in's Options
// screen shows, where the configuration store keeps it and how the running
// game applies it. The screen, the start-up reading and the tests all read
// this table, so they cannot disagree about a key or a bit.
//
// Where each option is stored (the launcher reads and writes the same keys
// and bits, and keeps the bits of "flags" it does not own):
//   fog              "fog" (integer 0 / 1; 1 when missing)
//   post effects     "post_effects" (integer 0 / 1; when missing: on at
//                    high quality, off at low)
//   anti-aliasing    "flags" bit 1
//   graphics quality "gfx_quality" ("low" or "high")
//   land shadows     "land_shadows" (0 low, 1 medium, 2 high)
//   object shadows   "flags" bit 3
//   music volume     "music_volume" (integer 0 silent .. 10000 full; 10000
//                    when missing)
//   sound volume     "sound_volume" (the same range, for every sound that
//                    is not music)
//   invert mouse     "invert_mouse_y" (integer 0 / 1)
//   left-handed      "flags" bit 4 (the two spell buttons swap spells)
// A bit of "flags" is written alone, in one locked read-modify-write, so the
// launcher's bits and any other program's survive; into a store without
// "flags" the other bits go as a missing value reads (vsync and object
// shadows on), so writing one option changes no other.
//
// Every option but the graphics quality takes effect at once; the quality
// picks the renderer's shaders and textures at start-up, so a new choice is
// stored and shown as pending until the next start. Shadows are drawn at
// high quality only. A stored value outside an option's range is used
// clamped and is not rewritten until the player changes that option.
// Main thread only.
#pragma once

#include "engine/utils.h"

enum
{
  OPT_FOG,
  OPT_POST_EFFECTS,
  OPT_ANTIALIASING,
  OPT_GFX_QUALITY,
  OPT_LAND_SHADOWS,
  OPT_OBJECT_SHADOWS,
  OPT_MUSIC_VOLUME,
  OPT_SOUND_VOLUME,
  OPT_INVERT_MOUSE,
  OPT_LEFT_HANDED,
  NUM_OPTIONS
};

enum OptionKind
{
  OPTION_SWITCH,  // 0 off, 1 on
  OPTION_CHOICE,  // 0 .. maxValue, named by valueNames
  OPTION_VOLUME,  // 0 .. maxValue in steps of `step`, shown in percent
};

struct OptionInfo
{
  const char* name;       // as the screen shows it
  OptionKind kind;
  const char* configKey;  // the store's value
  int flagBit;            // -1, or the bit of the integer value that holds it
  int maxValue;
  int step;
  const char* const* valueNames;  // choices only
  bool live;              // applied at once; else at the next start
  const char* tip;        // what the option does at each value, for a tooltip
};

// Null outside 0 .. NUM_OPTIONS - 1.
const OptionInfo* get_option_info(int id);
// The value in force, in the option's range (the graphics quality: the one
// chosen for the next start). 0 outside the range of ids.
int get_option(int id);
// Clamps the value to the option's range, applies it where it takes effect
// at once and, with `store`, writes it to the configuration store. False
// when the store could not be written (the value is applied all the same).
bool set_option(int id, int value, bool store = true);
// Writes the option's value in force to the store.
bool store_option(int id);
// The value as the screen shows it: "on", "off", "high", "70%".
TempString<32> option_value_text(int id);
// True while a chosen value waits for the next start to take effect.
bool option_waits_for_restart(int id);

// Start-up, in the order the game starts: the two volumes right after the
// sound system, the picture options (fog, post effects) once the graphics
// quality has set its defaults. The other options come with the engine's
// configuration (read_app_config).
void load_sound_options();
void load_picture_options();
