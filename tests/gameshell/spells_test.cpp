// The spell table: all fifteen rows in order, look-up by id, and icon ids
// resolved against ui_icons.
#include "gameshell/gameobjExports.h"
#include "gameshell/spells.h"

#include "engine/paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include "support/test_dir.h"

// Each expected row is checked against the table at the same index and against what get_spell_info
// returns for its id, so both the order of the table and the look-up are covered.
TEST(SpellTable, EveryRowAnswersItsIdClassNameIconAndValue)
{
  const struct
  {
    int id;
    const char *className, *displayName, *iconName;
    int value;
  } rows[] = {
      {39, "FireballSpell", "Fireball", "fireball", 0},
      {40, "WaterballSpell", "Water globe", "water_globe", 90},
      {41, "FaultSpell", "Fracture", "fracture", 71},
      {43, "MeteorSpell", "Meteor", "meteor", 1},
      {44, "HillSpell", "Hill", "hill", 70},
      {45, "PitSpell", "Pit", "pit", 80},
      {46, "VolcanoSpell", "Volcano", "volcano", 81},
      {47, "WaterSourceSpell", "Water source", "water_source", 91},
      {48, "WaterSinkSpell", "Water sink", "water_sink", 101},
      {49, "ThunderstormSpell", "Thunderstorm", "lightning_storm", 12},
      {50, "HealingSpell", "Healing", "healing", 100},
      {51, "LightningSpell", "Lightning", "lightning", 10},
      {68, "CastleSpell", "Castle", "castle", 140},
      {71, "UsePortalSpell", "Use portal", "portal", 141},
      {83, "GuardTowerSpell", "Guard tower", "fireball_tower", 120},
  };
  int i = 0;
  for (const auto& r : rows) {
    // In this order in the table, and found by its id.
    EXPECT_EQ(spell_table[i].id, r.id) << "row " << i;
    const SpellInfo* s = get_spell_info(r.id);
    ASSERT_NE(s, nullptr) << r.id;
    // The look-up hands back the table's own row, not a separate record, so its address must match
    // spell_table[i].
    EXPECT_EQ(s, &spell_table[i]) << r.id;
    EXPECT_STREQ(s->className, r.className) << r.id;
    EXPECT_STREQ(s->displayName, r.displayName) << r.id;
    EXPECT_STREQ(s->iconName, r.iconName) << r.id;
    EXPECT_EQ(s->value, r.value) << r.id;
    ++i;
  }
  // The end row: id 0, the rest null, 0 and -1.
  EXPECT_EQ(spell_table[15].id, 0);
  // Index 15 is the end row after the fifteen spells; loops over the table stop on its id of 0.
  EXPECT_EQ(spell_table[15].className, nullptr);
  EXPECT_EQ(spell_table[15].displayName, nullptr);
  EXPECT_EQ(spell_table[15].iconName, nullptr);
  EXPECT_EQ(spell_table[15].value, 0);
  EXPECT_EQ(spell_table[15].iconId, -1);
  // Ids outside the table, and 0 (the end row's own), find nothing.
  for (int id : {0, -1, 38, 42, 84, 1000}) EXPECT_EQ(get_spell_info(id), nullptr) << id;
}

TEST(SpellTable, IconIdsResolveOnlyForIconsInTheSet)
{
  // Before init_spell_icons has run, every row's iconId is still -1.
  for (SpellInfo* r = spell_table; r->id; ++r) EXPECT_EQ(r->iconId, -1) << r->displayName;

  namespace fs = std::filesystem;
  TestDir tmp("spells");
  fs::path dir = tmp.path;
  // app_path is saved whole here and restored before the temporary directory is removed, so later
  // tests see the original path.
  char saved[260];
  memcpy(saved, app_path, sizeof(saved));
  snprintf(app_path, sizeof(app_path), "%s/", dir.c_str());
  FILE* f = fopen((dir / "icons.txt").c_str(), "w");
  ASSERT_NE(f, nullptr);
  // Icon ids follow their order in this file: hill is 0 and fireball is 1, so Fireball (id 39)
  // expects 1 and Hill (id 44) expects 0.
  fputs("info file=\"none\" scaleW=64 scaleH=64 spread=4\nicons count=2\n"
        "icon \"hill\" 8 8 0 0 16 16 -8 8\nicon \"fireball\" 8 8 16 0 16 16 -8 8\n", f);
  fclose(f);
  ui_icons.load("icons.txt");  // the atlas is missing; the names are read
  init_spell_icons();
  EXPECT_EQ(get_spell_info(39)->iconId, 1);
  EXPECT_EQ(get_spell_info(44)->iconId, 0);
  // Guard tower's icon is named fireball_tower, which this set lacks; sharing the prefix fireball
  // does not make it match.
  EXPECT_EQ(get_spell_info(83)->iconId, -1);  // not in this set
  EXPECT_EQ(spell_table[15].iconId, -1);

  // With the set emptied, a second init_spell_icons returns every row to -1 rather than keeping
  // the ids it found before.
  ui_icons.clear();
  init_spell_icons();
  for (SpellInfo* r = spell_table; r->id; ++r) EXPECT_EQ(r->iconId, -1) << r->displayName;
  memcpy(app_path, saved, sizeof(saved));
  fs::remove_all(dir);
}
