// Our gameobj plug-in with a world script VM holding its classes, over flat
// land (on top of any test fixture): scripts place objects, helpers save and load the world's objects
// as bytes. Objects are removed before the VM closes (their script
// instances live in it).
#pragma once

#include "flat_land.h"

#include "gameshell/gameobjHost.h"

#include "engine/streams.h"
#include "scripting/sqbind.h"
#include "world/heightmapData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

template <class Base>
class GameobjWorldOn : public Base
{
protected:
  HSQUIRRELVM vm = nullptr;

  void SetUp() override
  {
    Base::SetUp();
    load_gameobj_library(QM_GAMEOBJ_PLUGIN);
    flat_land(1.f);
    vm = open_script_vm(1024);
    bind_gameobj(vm);
  }
  void TearDown() override
  {
    remove_all_gameobj();
    close_script_vm(vm);
    unload_gameobj();
    Base::TearDown();
  }

  // Runs a script in the root table; false (with the VM's message printed)
  // when it does not compile or fails.
  bool run(const char* script)
  {
    if (!compile_script_buffer(vm, script, SQInteger(strlen(script)), "test")) return false;
    sq_pushroottable(vm);
    bool ok = SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue));
    sq_pop(vm, 1);
    return ok;
  }

  static std::string saved_objects()
  {
    MemoryOutputBuffer out;
    save_gameobjs(out);
    return std::string(out.bytes.data, size_t(out.bytes.num));
  }

  static void load_objects_from(const std::string& bytes)
  {
    MemoryInputStream in(bytes.data(), int(bytes.size()));
    load_gameobjs(in);
    EXPECT_EQ(in.tell(), int(bytes.size()));
  }

  // A script that makes one object of each of the plug-in's 53 classes into
  // the table `objects`, by class name, in a row from (x0, z0).
  static std::string one_of_each(float x0, float z0)
  {
    char row[128];
    snprintf(row, sizeof(row),
             "foreach (i, name in names) objects[name] <- getroottable()[name](%.1f + i * 3.0, 2.0, %.1f + i);\n", x0, z0);
    return std::string(R"(
local names = ["Player", "WaterSource", "LavaSource", "NaturalVolcano", "SpellObject", "ThunderstormObject",
  "Fireball", "Waterball", "FaultMissile", "HouseMissile", "MeteorMissile", "ThunderstormMissile", "HillMissile",
  "PitMissile", "VolcanoMissile", "WaterSourceMissile", "WaterSinkMissile", "FireballSpell", "WaterballSpell",
  "FaultSpell", "HouseSpell", "MeteorSpell", "HillSpell", "PitSpell", "VolcanoSpell", "WaterSourceSpell",
  "WaterSinkSpell", "ThunderstormSpell", "HealingSpell", "LightningSpell", "WyvernMonster", "BurnEffect",
  "TreeObject", "StoneCup1Object", "Stone1StaticObject", "Menhir1StaticObject", "Menhir2StaticObject",
  "HumanoidStaticObject", "ManaGatherer", "CastleObject", "CastleMissile", "CastleSpell", "ManaBall",
  "WorldPortal", "UsePortalSpell", "BirdMonster", "LandMonster", "TimeTrigger", "Sensor", "GuardTower",
  "GuardTowerMissile", "GuardTowerSpell", "LightPillarEffect"];
objects <- {};
)") + row;
  }

  // Runs the world for n ticks of 1/20 s.
  static void ticks(int n)
  {
    for (int i = 0; i < n; i++) update_gameobj(0.05f);
  }
};
// Over a bare test; a GL test puts it on its device fixture.
using GameobjWorld = GameobjWorldOn<::testing::Test>;

