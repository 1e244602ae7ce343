// The plug-in's Options screen on real elements, driven through the input
// queue as the game feeds it, with a configuration file of its own: opened
// from the main menu and the game menu, keys and the mouse change every
// kind of option, each change is applied and stored at once (a dragged
// volume when the button comes up), and Escape or Back returns to the menu
// the screen came from.
#include "gameobj_gui_fixture.h"

#include "gameobj/guiWidgets.h"
#include "gameshell/audio.h"
#include "gameshell/options.h"

#include "engine/config.h"
#include "engine/postFx.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{
class GameobjOptions : public GameobjGuiTest
{
protected:
  fs::path dir;
  bool fog = use_fog, postfx = use_postfx, ppaa = use_ppaa, left = left_handed, obj_shadows = use_obj_shadows;
  int land = land_shadow_quality;

  void SetUp() override
  {
    char tmpl[] = "/tmp/qm_optscreen_XXXXXX";
    dir = mkdtemp(tmpl);
    set_config_path((dir / "config").string().c_str());
    GameobjGuiTest::SetUp();
  }
  void TearDown() override
  {
    GameobjGuiTest::TearDown();
    use_fog = fog;
    use_postfx = postfx;
    use_ppaa = ppaa;
    left_handed = left;
    use_obj_shadows = obj_shadows;
    land_shadow_quality = land;
    set_option(OPT_MUSIC_VOLUME, 10000, false);
    set_option(OPT_SOUND_VOLUME, 10000, false);
    load_picture_options();
    set_config_path(nullptr);
    fs::remove_all(dir);
  }
  static void key(int vk)
  {
    press(vk);
    tick();
  }
  static void keys(int vk, int times)
  {
    for (int i = 0; i < times; i++) key(vk);
  }
  static void click_at(int x, int y)
  {
    push_input_event(INPUT_MOUSE_MOVE, 0, 0, 0, x, y);
    tick();
    push_input_event(INPUT_BUTTON_DOWN, 1, 0, INPUT_LBUTTON, x, y);
    push_input_event(INPUT_BUTTON_UP, 1, 0, 0, x, y);
    tick();
  }
  static void click(BaseGuiElement* e)
  {
    vec4f r = e->rect;
    click_at(int(r[0]) + 5, int((r[1] + r[3]) / 2));
  }
  // The value box at the right of an option's row.
  static GuiBox* value_box(int row) { return static_cast<GuiBox*>(item(row)->children[0]); }
  static std::string shown(int row) { return value_box(row)->label.c_str(); }
  // The line under Back.
  static std::string note() { return static_cast<GuiBox*>(item(NUM_OPTIONS + 1))->label.c_str(); }
  static int stored_int(const char* key)
  {
    int v = -999;
    get_config_int(key, &v);
    return v;
  }
  static std::string stored_str(const char* key)
  {
    char buf[64];
    return get_config_str(key, buf, sizeof(buf)) ? buf : "<none>";
  }
};
}  // namespace

TEST_F(GameobjOptions, KeysFromTheMainMenuChangeAndStoreEachKindOfOption)
{
  set_config_int("flags", 1);  // the launcher's fullscreen
  // The pointer rests mid-window, where the options' rows will stand: it
  // does not take the focus from the first row until it moves.
  push_input_event(INPUT_MOUSE_MOVE, 0, 0, 0, 400, 300);
  end_input_frame();
  open_main_menu();
  tick();
  keys(VK_DOWN, 3);  // "Options"
  key(VK_RETURN);
  ASSERT_NE(game_options_screen, nullptr);
  EXPECT_EQ(main_menu_screen, nullptr);
  tick();

  // A switch: Enter flips it.
  const bool fog_was = use_fog;
  key(VK_RETURN);
  EXPECT_EQ(use_fog, !fog_was);
  EXPECT_EQ(stored_int("fog"), int(!fog_was));
  EXPECT_EQ(shown(OPT_FOG), fog_was ? "off" : "on");

  // A choice: Left and Right step, and say when it takes effect.
  keys(VK_DOWN, OPT_GFX_QUALITY);
  key(VK_LEFT);
  EXPECT_EQ(stored_str("gfx_quality"), "low");
  EXPECT_EQ(gfx_quality, 1);  // running on as it started
  EXPECT_EQ(note(), "Graphics quality low from the next start");
  key(VK_LEFT);  // already the lowest
  key(VK_RIGHT);
  EXPECT_EQ(stored_str("gfx_quality"), "high");
  EXPECT_EQ(note(), "");

  // A volume: Left steps down a tenth, Enter up and round to silence.
  keys(VK_DOWN, OPT_MUSIC_VOLUME - OPT_GFX_QUALITY);
  key(VK_LEFT);
  EXPECT_EQ(stored_int("music_volume"), 9000);
  EXPECT_EQ(get_global_stream_volume(), 9000);
  EXPECT_EQ(shown(OPT_MUSIC_VOLUME), "90%");
  key(VK_RETURN);
  key(VK_RETURN);
  EXPECT_EQ(stored_int("music_volume"), 0);

  // Up from the first row wraps to Back, then Left-handed: its bit alone.
  keys(VK_UP, OPT_MUSIC_VOLUME + 2);
  key(VK_RIGHT);
  EXPECT_TRUE(left_handed);
  EXPECT_EQ(stored_int("flags"), 1 | 16);

  // Escape: the main menu again.
  key(VK_ESCAPE);
  EXPECT_EQ(game_options_screen, nullptr);
  EXPECT_NE(main_menu_screen, nullptr);
}

TEST_F(GameobjOptions, TheMouseFromTheGameMenuFlipsDragsAndStepsThenGoesBack)
{
  open_game_menu();
  tick();
  key(VK_UP);  // round past the last item, "Quit", to "Options"
  key(VK_UP);
  key(VK_RETURN);
  ASSERT_NE(game_options_screen, nullptr);
  tick();

  // A click on "Post effects" flips it, box and option together.
  const bool postfx_was = use_postfx;
  click(item(OPT_POST_EFFECTS));
  EXPECT_EQ(use_postfx, !postfx_was);
  EXPECT_EQ(get_element_checked(item(OPT_POST_EFFECTS)), use_postfx);
  EXPECT_EQ(stored_int("post_effects"), int(use_postfx));

  // A drag on the sound bar: applied as it moves, stored when released.
  const vec4f bar = value_box(OPT_SOUND_VOLUME)->rect;
  const int y = int((bar[1] + bar[3]) / 2);
  push_input_event(INPUT_MOUSE_MOVE, 0, 0, 0, int(bar[0]) + 1, y);
  tick();
  push_input_event(INPUT_BUTTON_DOWN, 1, 0, INPUT_LBUTTON, int(bar[0]) + 1, y);
  tick();
  EXPECT_LT(get_global_sample_volume(), 200);
  push_input_event(INPUT_MOUSE_MOVE, 0, 0, INPUT_LBUTTON, int(bar[0] + (bar[2] - bar[0]) * 0.75f), y);
  tick();
  EXPECT_NEAR(get_global_sample_volume(), 7500, 200);
  EXPECT_EQ(stored_int("sound_volume"), -999);  // not yet
  push_input_event(INPUT_BUTTON_UP, 1, 0, 0, int(bar[0] + (bar[2] - bar[0]) * 0.75f), y);
  tick();
  EXPECT_EQ(stored_int("sound_volume"), get_global_sample_volume());

  // A click on a choice steps it round: land shadows high -> low.
  land_shadow_quality = 2;
  click(item(OPT_LAND_SHADOWS));
  EXPECT_EQ(land_shadow_quality, 0);
  EXPECT_EQ(stored_int("land_shadows"), 0);
  EXPECT_EQ(shown(OPT_LAND_SHADOWS), "low");

  // Back leads to the game menu.
  click(item(NUM_OPTIONS));
  EXPECT_EQ(game_options_screen, nullptr);
  EXPECT_NE(game_menu_screen, nullptr);
}

// With the pointer resting over one row and the keys' focus on another, the
// tooltip is the focused row's, beside it; each switch's tip says what both
// of its states do, since it stands beside either value.
TEST_F(GameobjOptions, TheTooltipIsTheFocusedRowsAndTellsBothStates)
{
  open_main_menu();
  tick();
  keys(VK_DOWN, 3);  // "Options"
  key(VK_RETURN);
  ASSERT_NE(game_options_screen, nullptr);
  tick();
  move_to(item(OPT_LAND_SHADOWS));
  tick();
  keys(VK_DOWN, OPT_INVERT_MOUSE - OPT_LAND_SHADOWS);
  vec4f rect;
  BaseGuiElement* box = nullptr;
  ASSERT_TRUE(placed_tooltip(&rect, &box));
  EXPECT_STREQ(static_cast<GuiBox*>(box)->label.c_str(), get_option_info(OPT_INVERT_MOUSE)->tip);
  EXPECT_NEAR(rect[1], item(OPT_INVERT_MOUSE)->rect[1], 1.f);
  // Back says where it leads.
  keys(VK_DOWN, NUM_OPTIONS - OPT_INVERT_MOUSE);
  ASSERT_TRUE(placed_tooltip(&rect, &box));
  EXPECT_EQ(std::string(static_cast<GuiBox*>(box)->label.c_str()).rfind("Back to the menu", 0), 0u);

  for (int i = 0; i < NUM_OPTIONS; i++) {
    const OptionInfo* o = get_option_info(i);
    const std::string tip = o->tip;
    SCOPED_TRACE(o->name);
    if (o->kind == OPTION_SWITCH) {
      EXPECT_EQ(tip.rfind("On: ", 0), 0u) << tip;
      EXPECT_NE(tip.find(". Off: "), std::string::npos) << tip;
    } else if (o->kind == OPTION_CHOICE) {
      std::string lower = tip;
      for (char& c : lower) c = char(tolower((unsigned char)c));
      for (int v = 0; v <= o->maxValue; v++) EXPECT_NE(lower.find(o->valueNames[v]), std::string::npos) << tip;
    } else {
      EXPECT_NE(tip.find("from silent to full"), std::string::npos) << tip;
    }
  }
}
