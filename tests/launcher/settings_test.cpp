// The settings screen's options: loading with defaults and damaged values,
// saving into the store the game reads, the view, and the commands.
#include "launcher_fixture.h"
#include "launcher/settings.h"

#include <cstring>
#include <fstream>
#include <string>

namespace
{

// Each fake action appends a tagged entry ending in ';', so a test can compare the whole ordered
// log at once, for example "start;exit 0;" after Start. SetUp clears it.
std::string events;   // what the fake actions were asked to do, in order

// It reports success, so the Start command goes on to exit with code 0 rather than stopping at a
// failed start.
bool fake_start()
{
  events += "start;";
  return true;
}
void fake_exit(int code) { events += "exit " + std::to_string(code) + ";"; }
void fake_open(const char* url) { events += std::string("open ") + url + ";"; }

class Settings : public TempConfig
{
protected:
  GuiBox* root = nullptr;

  void SetUp() override
  {
    TempConfig::SetUp();
    reset_settings();
    font_line_height = 8;
    register_gui_behaviours();
    // The launcher's real start, exit and open actions are replaced by the fakes, so commands only
    // log. TearDown puts nulls back so no later test reaches these functions.
    launcher_actions = {fake_start, fake_exit, fake_open};
    events.clear();
  }
  void TearDown() override
  {
    // Root is null in tests that never call build(), so there is nothing to free. Otherwise
    // destroy() runs before delete.
    if (root) {
      root->destroy();
      delete root;
    }
    launcher_actions = {nullptr, nullptr, nullptr};
    TempConfig::TearDown();
  }
  void build()
  {
    // update_settings_view() brings the faces, labels and value texts in line with the current
    // opt_* values. Tests that change an opt_* directly must call it again (as at the "level 7"
    // check).
    root = build_launcher_screen();
    update_settings_view();
    // The handler sits on the root. A command sent from a square with GUI_SEND_BUBBLE climbs up to
    // it, so a box with no handler of its own still reaches the launcher's logic.
    root->addHandler(&launcher_handler, -1);
  }
  uint32_t normal_face(int id) { return root->findById(id)->findByName(".normal")->background; }
  uint32_t pressed_face(int id) { return root->findById(id)->findByName(".pressed")->background; }
  // 0xffaa4411 is the face colour of a selected, enabled square. A dimmed selected square
  // (0xff553322) does not count as lit.
  bool lit(int id) { return normal_face(id) == 0xffaa4411; }
  GuiBox* row(const char* name) { return root->findByName(name); }
  // The colour of a row's own label (the row is named for it).
  uint32_t label_color(const char* row_name)
  {
    for (GuiBox* child : row(row_name)->children)
      if (strcmp(child->text, row_name) == 0) return child->textColor;
    // Returns 0 when no child's text equals the row name, so a renamed label fails the colour
    // check instead of crashing.
    return 0;
  }
  void command(int id)
  {
    GuiCommandEvent ev(id, root->findById(id), 1);
    send_gui_event(ev, root->findById(id), GUI_SEND_BUBBLE, nullptr);
  }
  int stored_int(const char* name)
  {
    // The sentinel -12345 survives only if the key is absent. A result of -12345 therefore means
    // nothing was stored, which is what the check before Start relies on.
    int v = -12345;
    get_config_int(name, &v);
    return v;
  }
  std::string stored_str(const char* name)
  {
    // The buffer starts empty, so a missing key reads as "".
    char buf[64] = "";
    get_config_str(name, buf, sizeof(buf));
    return buf;
  }
};

TEST_F(Settings, NothingStoredGivesTheDefaultsAndTheScreenShowsThem)
{
  load_settings();
  EXPECT_FALSE(opt_fullscreen);
  EXPECT_FALSE(opt_antialiasing);
  EXPECT_TRUE(opt_vsync);
  EXPECT_TRUE(opt_object_shadows);
  EXPECT_EQ(opt_land_shadows, 2);
  EXPECT_EQ(opt_gfx_quality, 1);
  build();
  struct Case { int id; bool lit; } cases[] = {
      {CMD_FULLSCREEN, false}, {CMD_ANTIALIASING, false}, {CMD_VSYNC, true}, {CMD_OBJECT_SHADOWS, true},
      {CMD_LAND_SHADOWS_0, false}, {CMD_LAND_SHADOWS_0 + 1, false}, {CMD_LAND_SHADOWS_0 + 2, true},
      {CMD_QUALITY_LOW, false}, {CMD_QUALITY_HIGH, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lit(c.id), c.lit) << c.id;
    // Every square that is off must show exactly black, not just some colour other than lit.
    if (!c.lit) {
      EXPECT_EQ(normal_face(c.id), 0xff000000u) << c.id;
    }
  }
  // A toggle's pressed face shows what a click will make; an option's is always lit.
  EXPECT_EQ(pressed_face(CMD_FULLSCREEN), 0xffee8822u);
  // VSync is on, so its pressed face is dark: a click would turn it off. Fullscreen is off, so its
  // pressed face is the bright colour a click would give it.
  EXPECT_EQ(pressed_face(CMD_VSYNC), 0xff221100u);
  EXPECT_EQ(pressed_face(CMD_QUALITY_HIGH), 0xffee8822u);
  EXPECT_EQ(pressed_face(CMD_LAND_SHADOWS_0), 0xffee8822u);
  EXPECT_FALSE(row("Land shadows")->isHidden());
  EXPECT_FALSE(row("Object shadows")->isHidden());
  EXPECT_TRUE(row("shadows note")->isHidden());
}

TEST_F(Settings, StoredValuesAreReadAndDamagedOnesKeepTheDefaults)
{
  struct Case
  {
    // The flag bits are: 0 fullscreen, 1 anti-aliasing, 2 vsync, 3 object shadows. The case with
    // flags 10 (2|8) therefore turns on anti-aliasing and object shadows and turns off vsync.
    const char* file;
    bool fullscreen, aa, vsync, obj_shadows;
    int land, quality;
  } cases[] = {
      // Bits 0 and 2 (and 4, the game's own): fullscreen and vsync on.
      {"int flags 21\n", true, false, true, false, 2, 1},
      {"int flags 10\nint land_shadows 0\nstr gfx_quality \"Low\"\n", false, true, false, true, 0, 0},
      // No range check on the level.
      {"int land_shadows 7\n", false, false, true, true, 7, 1},
      {"str gfx_quality \"HIGH\"\n", false, false, true, true, 2, 1},
      // Wrong types, unknown names, an overlong string, unreadable lines.
      {"str flags \"5\"\nstr land_shadows \"1\"\nint gfx_quality 0\n", false, false, true, true, 2, 1},
      {"str gfx_quality \"medium\"\n", false, false, true, true, 2, 1},
      {"int flags\nint land_shadows 1x\n\x01\x02garbage\n", false, false, true, true, 2, 1},
  };
  for (const Case& c : cases) {
    // The file is rewritten for each case, because ofstream truncates it. reset_settings() runs
    // before each load, so a value read in one case cannot carry into the next.
    std::filesystem::create_directories(dir / "Quillmere");
    std::ofstream(dir / "Quillmere" / "config") << c.file;
    reset_settings();
    load_settings();
    EXPECT_EQ(opt_fullscreen, c.fullscreen) << c.file;
    EXPECT_EQ(opt_antialiasing, c.aa) << c.file;
    EXPECT_EQ(opt_vsync, c.vsync) << c.file;
    EXPECT_EQ(opt_object_shadows, c.obj_shadows) << c.file;
    EXPECT_EQ(opt_land_shadows, c.land) << c.file;
    EXPECT_EQ(opt_gfx_quality, c.quality) << c.file;
  }
}

TEST_F(Settings, SavingWritesTheThreeValuesAndLoadingReadsThemBack)
{
  opt_fullscreen = true;
  opt_antialiasing = true;
  opt_vsync = false;
  opt_object_shadows = false;
  opt_land_shadows = 1;
  opt_gfx_quality = 0;
  save_settings();
  // The stored flags are 3 (1|2): fullscreen and anti-aliasing on, vsync and object shadows off.
  EXPECT_EQ(stored_int("flags"), 3);
  EXPECT_EQ(stored_int("land_shadows"), 1);
  // The quality is always written in lower case, whatever case it was read in.
  EXPECT_EQ(stored_str("gfx_quality"), "low");
  reset_settings();
  load_settings();
  EXPECT_TRUE(opt_fullscreen && opt_antialiasing && !opt_vsync && !opt_object_shadows);
  EXPECT_EQ(opt_land_shadows, 1);
  EXPECT_EQ(opt_gfx_quality, 0);
}

TEST_F(Settings, TheGamesOwnFlagsAndValuesSurviveALauncherSave)
{
  set_config_int("flags", 21);
  // The game's own options (its Options screen writes them).
  const char* const game_keys[] = {"music_volume", "sound_volume", "fog", "post_effects", "invert_mouse_y"};
  for (const char* key : game_keys) set_config_int(key, 5000);
  load_settings();
  // The game sets a bit of its own while the launcher is open.
  set_config_int("flags", 21 | 32);
  opt_fullscreen = false;
  save_settings();
  EXPECT_EQ(stored_int("flags"), 4 | 16 | 32);
  for (const char* key : game_keys) EXPECT_EQ(stored_int(key), 5000) << key;
}

TEST_F(Settings, LowQualitySwitchesTheShadowRowsOffInPlaceAndQuitStoresItInSmallLetters)
{
  set_config_str("gfx_quality", "Low", -1);
  // Level 7 has no square, so no land square lights up, and the level must survive the round trip
  // through Quit unchanged.
  set_config_int("land_shadows", 7);
  load_settings();
  build();
  // The rows stay where they are, dimmed, with a note saying why.
  EXPECT_FALSE(row("Land shadows")->isHidden());
  EXPECT_FALSE(row("Object shadows")->isHidden());
  EXPECT_FALSE(row("shadows note")->isHidden());
  for (int id = CMD_LAND_SHADOWS_0; id < CMD_LAND_SHADOWS_0 + 3; ++id) EXPECT_FALSE(lit(id)) << id;
  EXPECT_EQ(normal_face(CMD_OBJECT_SHADOWS), 0xff553322u);   // on, dimmed
  EXPECT_EQ(label_color("Land shadows"), 0xff666666u);
  EXPECT_EQ(label_color("Object shadows"), 0xff666666u);
  EXPECT_TRUE(lit(CMD_QUALITY_LOW));
  // Their squares take no clicks.
  command(CMD_OBJECT_SHADOWS);
  command(CMD_LAND_SHADOWS_0);
  EXPECT_TRUE(opt_object_shadows);
  EXPECT_EQ(opt_land_shadows, 7);
  command(CMD_QUIT);
  // Quit logs only "exit 0;". Start is never called, yet the values are stored.
  EXPECT_EQ(events, "exit 0;");
  EXPECT_EQ(stored_str("gfx_quality"), "low");
  EXPECT_EQ(stored_int("land_shadows"), 7);
  // 4|8 means vsync and object shadows are on (their defaults), even though object shadows are
  // switched off at low quality.
  EXPECT_EQ(stored_int("flags"), 4 | 8);
  // Back to high switches them on again.
  command(CMD_QUALITY_HIGH);
  EXPECT_TRUE(row("shadows note")->isHidden());
  EXPECT_EQ(label_color("Land shadows"), 0xffccccccu);
  EXPECT_EQ(normal_face(CMD_OBJECT_SHADOWS), 0xffaa4411u);
  EXPECT_TRUE(lit(CMD_QUALITY_HIGH));
  EXPECT_FALSE(lit(CMD_QUALITY_LOW));
  // Back at high quality the land squares take clicks again. Level 0 replaces the unsupported 7.
  command(CMD_LAND_SHADOWS_0);
  EXPECT_EQ(opt_land_shadows, 0);
}

TEST_F(Settings, TheChosenQualityAndLevelAreNamedAndPointingAtASquareNamesIt)
{
  build();
  struct Step
  {
    int command;        // 0: none
    // Enter and leave go to the square only (GUI_SEND_TARGET). The handler on the root gets them
    // only if the square forwards them.
    int enter, leave;   // a square the pointer enters or leaves; 0: none
    const char *quality, *land;
  } steps[] = {
      {0, 0, 0, "high", "high"},
      {CMD_LAND_SHADOWS_0 + 1, 0, 0, "high", "medium"},
      {0, CMD_LAND_SHADOWS_0, 0, "high", "low"},
      {0, 0, CMD_LAND_SHADOWS_0, "high", "medium"},
      {0, CMD_QUALITY_LOW, 0, "low", "medium"},
      {0, 0, CMD_QUALITY_LOW, "high", "medium"},
      {CMD_QUALITY_LOW, 0, 0, "low", "medium"},
      // Switched off at low quality: pointing at a shadow square names nothing new.
      {0, CMD_LAND_SHADOWS_0 + 2, 0, "low", "medium"},
  };
  InputEvent input = {};
  for (const Step& st : steps) {
    // A step may both run a command and move the pointer. The command runs first, so the texts
    // checked are those seen after hovering.
    if (st.command) command(st.command);
    if (st.enter) {
      GuiInputEvent ev(GUI_EV_ENTER, input);
      send_gui_event(ev, root->findById(st.enter), GUI_SEND_TARGET, nullptr);
    }
    if (st.leave) {
      GuiInputEvent ev(GUI_EV_LEAVE, input);
      send_gui_event(ev, root->findById(st.leave), GUI_SEND_TARGET, nullptr);
    }
    EXPECT_STREQ(row("quality value")->text, st.quality) << st.command << " " << st.enter << " " << st.leave;
    EXPECT_STREQ(row("land shadows value")->text, st.land) << st.command << " " << st.enter << " " << st.leave;
  }
  // A stored level the screen has no square for is named by its number.
  opt_land_shadows = 7;
  update_settings_view();
  EXPECT_STREQ(row("land shadows value")->text, "level 7");
}

TEST_F(Settings, TogglesFlipAndOptionsSelectAndNothingIsStoredUntilStartOrQuit)
{
  build();
  command(CMD_FULLSCREEN);
  EXPECT_TRUE(opt_fullscreen);
  EXPECT_TRUE(lit(CMD_FULLSCREEN));
  // With fullscreen now on, its pressed face turns dark, the mirror of the default case.
  EXPECT_EQ(pressed_face(CMD_FULLSCREEN), 0xff221100u);
  command(CMD_FULLSCREEN);
  EXPECT_FALSE(opt_fullscreen);
  for (int id : {CMD_ANTIALIASING, CMD_VSYNC, CMD_OBJECT_SHADOWS}) command(id);
  EXPECT_TRUE(opt_antialiasing);
  EXPECT_FALSE(opt_vsync);
  EXPECT_FALSE(opt_object_shadows);
  command(CMD_LAND_SHADOWS_0 + 1);
  // An option does not toggle: a second click on the selected square leaves the level at 1.
  command(CMD_LAND_SHADOWS_0 + 1);   // a selected option stays selected
  EXPECT_EQ(opt_land_shadows, 1);
  EXPECT_TRUE(lit(CMD_LAND_SHADOWS_0 + 1));
  EXPECT_FALSE(lit(CMD_LAND_SHADOWS_0 + 2));
  command(CMD_QUALITY_LOW);
  EXPECT_EQ(opt_gfx_quality, 0);
  // Up to here every change lives only in the opt_* variables. The store is untouched and no
  // action has run.
  EXPECT_EQ(stored_int("flags"), -12345);
  EXPECT_EQ(events, "");
  command(CMD_VISIT_SITE);
  // Only the URL's scheme is checked. The rest of the address is not part of the test.
  EXPECT_EQ(events.rfind("open https://", 0), 0u) << events;
  events.clear();
  command(CMD_START);
  EXPECT_EQ(events, "start;exit 0;");
  // The stored flags are 2: anti-aliasing on, and fullscreen, vsync and object shadows off after
  // the toggles above.
  EXPECT_EQ(stored_int("flags"), 2);
  EXPECT_EQ(stored_int("land_shadows"), 1);
  EXPECT_EQ(stored_str("gfx_quality"), "low");
}

TEST_F(Settings, TheScreenHasItsRowsInOrderAndItsButtons)
{
  build();
  EXPECT_STREQ(root->name, "root");
  EXPECT_EQ(root->background, 0xff222222u);
  struct Case { const char* row; float top; int first_id, squares; } cases[] = {
      {"Fullscreen", 6.5f, 4, 1}, {"VSync", 9, 6, 1}, {"Graphics quality", 11.5f, 11, 2},
      {"Anti-aliasing", 14, 5, 1}, {"Land shadows", 16.5f, 8, 3}, {"Object shadows", 19, 7, 1},
  };
  for (const Case& c : cases) {
    GuiBox* r = row(c.row);
    ASSERT_NE(r, nullptr) << c.row;
    EXPECT_FLOAT_EQ(r->marginLen[GUI_TOP].value, c.top);
    for (int k = 0; k < c.squares; ++k) {
      GuiBox* sq = r->findById(c.first_id + k);
      ASSERT_NE(sq, nullptr) << c.row << k;
      // The squares of a row are placed from the right edge, the k-th one 2.5 further left than
      // the one before. For example, land square 2 has a right margin of -5.
      EXPECT_FLOAT_EQ(sq->marginLen[GUI_RIGHT].value, -2.5f * float(k));
    }
  }
  struct Button { int id; const char* text; int scale; } buttons[] = {
      {CMD_START, "Start", 3}, {CMD_QUIT, "Quit", 3}, {CMD_VISIT_SITE, "Visit site", 2},
  };
  for (const Button& b : buttons) {
    GuiBox* face = root->findById(b.id)->findByName(".pressed");
    EXPECT_STREQ(face->text, b.text);
    EXPECT_EQ(face->textScale, b.scale);
    // The offset is given in units, not pixels, so the pressed text's shift grows with the
    // screen's scale.
    EXPECT_EQ(face->offsetX.mode, GUI_LEN_UNITS);
    EXPECT_FLOAT_EQ(face->offsetX.value, 1.f / 8);   // one px-unit
  }
}

}  // namespace
