// Castles and guard towers on the moving land. A building is a block of the
// height grid (its levelled ground with its walls on top, laid by the house
// templates) and of house tiles, with its object standing at the centre
// cell. It holds the height of its levelled ground; every tick it compares
// the target heights of its block with its walls on that ground. How far a
// change bends (its largest departure from its mean over the block) adds to
// the building's strain, which settles again at BUILDING_SETTLE a second:
//   - while the strain stays within the building's limit, the whole building
//     rides the change: its walls and ground move together by the mean,
//     nothing stretches;
//   - past it, the building falls: its tiles and walls go, low rubble stays
//     on the land as it now lies, dust rises, and the object is destroyed.
// A tower's small block bends little under one Hill or Pit; a castle's wide
// one bends by nearly the spell's height (5: a change between 0 and 5 departs
// from its mean by less than 5), so a castle's limit lies just above that: it
// rides any one Hill or Pit, and falls to violent land (several spells
// stacked within a few seconds, or a fracture, a volcano or a crater that
// bends it further).
// An object whose centre cell holds no marked house tile (made by a script
// on bare land) has no block: it rises and sinks with the land under it. A
// building found stretched when it is first seen (a world saved before
// buildings kept their ground) is set level on its mean ground.
//
// A new castle or tower is not built through what stands on its block: the
// house mark of a house, castle or tower there refuses the cast; trees,
// stones and figures there are felled and cleared first. Main thread only.
#pragma once

#include <cmath>

#include "engine/streams.h"

class PluginObject;

// The template types of world/houses.h.
enum
{
  CASTLE_BUILDING = -1,
  TOWER_BUILDING = -2,
};

const float BUILDING_BEND = 2.5f;    // a tower's limit: the strain it stands
const float CASTLE_BEND = 5.2f;      // a castle's: just above what one Hill or Pit can bend it
const float BUILDING_SETTLE = 0.5f;  // strain that settles a second
// A change that bends a building this much shakes it (a spell's work, not
// hardening lava): it is logged ("a castle rode the land: ...").
const float BUILDING_SHAKEN = 1.f;
const float BUILDING_RUBBLE = 0.15f;  // share of a fallen wall's height left as rubble

// A building's hold on its block.
struct BuildingFoot
{
  float base = NAN;    // its levelled ground; NaN until it has found its block
  float ground = NAN;  // without a block: the land under it last tick (not saved)
  float strain = 0.f;  // bends of recent changes, settling (not saved: a loaded building has settled)
};

// One tick of dt seconds of a building of that type standing at obj's centre
// cell: keeps it on the land, or makes it fall; false when it fell (the
// caller destroys the object).
bool keep_building_on_land(PluginObject& obj, BuildingFoot& foot, int type, float dt);

// Before a building of that type is laid on centre cell (x, z): null when the
// site is free (trees, stones and figures on it are cleared), else the
// message that refuses the cast.
const char* clear_building_site(int x, int z, int type);

// The foot's saved state: 5 bytes (known: u8 0 or 1, base: float, 0 when
// not known). Older records carry none (the foot is then found again);
// anything else throws InputStream::Exception.
void save_building_foot(OutputStream& s, const BuildingFoot& foot);
void load_building_foot(InputStream& s, BuildingFoot& foot);
