// Every menu screen of the plug-in at window sizes from the smallest to the
// largest, of every shape from 5:4 to 21:9: its panel stands whole in the
// window, no label is wider or taller than the box it is drawn in (its
// lines measured with the GUI font itself), none of these is cut, and a
// tooltip covers none of the menu's items.
#include "gui_device_fixture.h"

#include "gameshell/save_slot_fixture.h"

#include "gameobj/guiWidgets.h"
#include "gameshell/controls.h"
#include "gameshell/gameobjHost.h"
#include "gameshell/universe.h"
#include "support/test_dir.h"

#include "engine/app.h"
#include "engine/config.h"
#include "engine/input.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
enum { KEY_W = 87 };

void tick()
{
  update_game_menu(0.05f);
  if (cur_game_screen) cur_game_screen->restyle();
  end_input_frame();
}

void keys(std::initializer_list<int> list)
{
  for (int vk : list) {
    push_input_event(INPUT_KEY_DOWN, vk, 0, 0, -1, -1);
    push_input_event(INPUT_KEY_UP, vk, 0, 0, -1, -1);
    tick();
  }
  tick();
}

// The slot tests' world script and its games: a universe of three worlds
// in slot 0.
struct SlotScript : save_test::SaveSlot
{
  using SaveSlot::new_game;
  using SaveSlot::run;
  void TestBody() override {}
};

// A game in play whose save fails (a universe no save accepts), in the game
// menu mode, as when leaving it asks what to do.
void game_that_cannot_save()
{
  SlotScript::new_game(1, "first");
  SlotScript::run("universe.rawdelete(\"enteredWorld\");");
  cur_game_mode = game_menu_mode;
}

// The plug-in's view of what it draws.
bool fitted_label(BaseGuiElement* e, LabelFit* fit, vec4f* rect)
{
  auto f = reinterpret_cast<bool (*)(BaseGuiElement*, LabelFit*, vec4f*)>(dlsym(gameobj_dll_handle, "gameobj_fitted_label"));
  return f && f(e, fit, rect);
}
LabelFit fit_text(const char* text, float w, float h, float size)
{
  LabelFit fit;
  auto f = reinterpret_cast<void (*)(const char*, float, float, float, LabelFit*)>(dlsym(gameobj_dll_handle, "gameobj_fit_text"));
  if (f) f(text, w, h, size, &fit);
  return fit;
}
bool placed_tooltip(vec4f* rect, BaseGuiElement** box)
{
  auto f = reinterpret_cast<bool (*)(vec4f*, BaseGuiElement**)>(dlsym(gameobj_dll_handle, "gameobj_placed_tooltip"));
  return f && f(rect, box);
}

// The line's ink width at `px`, measured apart from the fitting code.
float ink_width(const char* text, float px)
{
  vec4f box = default_font.calcTextBox(text, -1);
  return (box[2] - box[0]) * px / float(default_font.size);
}

struct Problem
{
  std::string what;
  int count = 0, labels = 0;
  void add(const std::string& s)
  {
    if (count++ < 12) what += "\n  " + s;
  }
};

// Every label of the tree against its box.
void check_labels(BaseGuiElement* e, const std::string& where, Problem& wide, Problem& cut)
{
  LabelFit f;
  vec4f r;
  if (fitted_label(e, &f, &r)) {
    wide.labels++;
    {
      float w = r[2] - r[0], h = r[3] - r[1];
      std::string name = where + " \"" + static_cast<GuiBox*>(e)->label.c_str() + "\"";
      if (!f.numLines) wide.add(name + ": nothing left of it");
      for (int i = 0; i < f.numLines; i++)
        if (ink_width(f.lines[i].c_str(), f.size) > w + 0.5f)
          wide.add(name + ": line \"" + f.lines[i].c_str() + "\" " + std::to_string(ink_width(f.lines[i].c_str(), f.size)) +
                   " px in " + std::to_string(w));
      if (f.numLines > 1 && f.numLines * f.lineHeight > h + 0.5f)
        wide.add(name + ": " + std::to_string(f.numLines) + " lines in " + std::to_string(h) + " px");
      if (f.size < GuiTextDrawer::FIT_FLOOR) wide.add(name + ": size " + std::to_string(f.size));
      if (f.cut) cut.add(name + " cut to \"" + f.lines[0].c_str() + "\"");
    }
  }
  for (BaseGuiElement* c : e->children) check_labels(c, where, wide, cut);
}
// Every menu screen of the plug-in, as a player opens it.
struct Screen
{
  const char* name;
  std::function<void()> open;
  const char* title;
  int labels;  // at least
};
const std::vector<Screen>& every_screen()
{
  static const std::vector<Screen> screens = {
      {"main menu", [] { open_main_menu(); }, "Quillmere", 6},
      {"slot list", [] { open_main_menu(), tick(), keys({VK_DOWN, VK_RETURN}); }, "Load game", 7},
      {"new game note", [] { open_main_menu(), tick(), keys({VK_RETURN}); }, "New game", 8},
      {"overwrite question", [] { open_main_menu(), tick(), keys({VK_RETURN, VK_RETURN}); }, "Overwrite slot 1?", 5},
      // The buttons with their keys, then the fixed keys with theirs.
      {"controls", [] { open_main_menu(), tick(), keys({VK_DOWN, VK_DOWN, VK_RETURN}); }, "Controls", 32},
      // Backward rebound to W: the line that tells of the swap.
      {"controls, swapped", [] { open_main_menu(), tick(), keys({VK_DOWN, VK_DOWN, VK_RETURN, VK_DOWN, VK_RETURN, KEY_W}); },
       "Controls", 33},
      {"options", [] { open_main_menu(), tick(), keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}); }, "Options", 4},
      {"credits", [] { open_main_menu(), tick(), keys({VK_UP, VK_UP, VK_RETURN}); }, "Credits", 4},
      {"game menu", [] { open_game_menu(); }, "Game menu", 7},
      {"options from the game menu", [] { open_game_menu(), tick(), keys({VK_UP, VK_UP, VK_RETURN}); }, "Options", 4},
      {"quit question", [] { open_game_menu(), tick(), keys({VK_UP, VK_RETURN}); }, "Quit the game?", 2},
      {"cheats", [] { open_cheat_menu(); }, "Cheats", 4},
      {"universe", [] { SlotScript::new_game(1, "first"), open_universe_gui(); }, "Universe", 5},
      {"not saved", [] { game_that_cannot_save(), open_game_menu(), tick(), keys({VK_DOWN, VK_DOWN, VK_RETURN}); },
       "The game was not saved", 3},
  };
  return screens;
}
}  // namespace

class MenuFitTest : public GuiDeviceTest
{
protected:
  inline static std::string data_dir, config_file;

  static void SetUpTestSuite()
  {
    SetUpGuiSuite(640, 360);
    // Saves and bindings of the suite's own: five slots that hold something
    // (a file of no game), so New game asks which to overwrite.
    data_dir = make_test_dir("menu_fit_data");
    setenv("XDG_DATA_HOME", data_dir.c_str(), 1);
    config_file = data_dir + "/config";
    set_config_path(config_file.c_str());
    init_controls();
    for (int s = 0; s < 5; s++) {
      fs::create_directories(saved_game_path(s, "").c_str());
      FILE* f = fopen(saved_game_path(s, "notes.txt").c_str(), "wb");
      if (f) fclose(f);
    }
  }
  static void TearDownTestSuite()
  {
    set_config_path(nullptr);
    init_controls();
    fs::remove_all(data_dir);
    TearDownGuiSuite();
  }
  void SetUp() override
  {
    GlDeviceTest::SetUp();
    init_input(nullptr);
    isAppActive = true;
    load_gameobj_library(QM_GAMEOBJ_PLUGIN);
    init_new_gui();  // the plug-in loads the font and the icons
    ASSERT_TRUE(world_script_vm.create(1024));
    bind_universe(world_script_vm.vm);
    bind_gameobj(world_script_vm.vm);
    SlotScript::run(save_test::slot_test_script);
    bind_world_entry_points();
  }
  void TearDown() override
  {
    leave_game();
    close_game_menu();
    destroy_queued_gui_elements();
    shutdown_world_script();
    unload_gameobj();
    destroy_queued_gui_elements();
    end_input_frame();
    GlDeviceTest::TearDown();
  }
  static void leave_game()
  {
    cur_game_mode = nullptr;
    release_universe_data();
    cur_game_slot = -1;
    release_slot_lock();
    set_error_message(nullptr);
  }
  // A window of w x h with the pointer in its corner, over no menu.
  static void window(int w, int h)
  {
    resize_d3d(w, h, false, true);
    push_input_event(INPUT_MOUSE_MOVE, 0, 0, 0, 0, 0);
    end_input_frame();
  }
};

TEST_F(MenuFitTest, EveryLabelFitsItsBoxAtEveryWindowSize)
{
  ASSERT_GT(default_font.size, 0) << "the plug-in did not load the GUI font";
  struct Size
  {
    int w, h;
  } sizes[] = {{640, 360},   {1280, 720},  {1920, 1080}, {1280, 1005},
               {1024, 768},  {1280, 1024}, {2560, 1080}, {3440, 1440}};
  for (const Size& size : sizes) {
    window(size.w, size.h);
    for (const Screen& s : every_screen()) {
      s.open();
      tick();
      tick();
      std::string where = std::string(s.name) + " at " + std::to_string(size.w) + "x" + std::to_string(size.h);
      ASSERT_NE(cur_game_screen, nullptr) << where;
      // The panel stands whole in the window, clear of its bottom edge.
      const vec4f panel = cur_game_screen->root->children[0]->rect;
      EXPECT_TRUE(panel[0] >= 0.f && panel[1] >= 0.f && panel[2] <= float(size.w)) << where;
      EXPECT_LE(panel[3], 0.99f * float(size.h)) << where;
      BaseGuiElement* title = cur_game_screen->root->children[0]->children[0];
      EXPECT_STREQ(static_cast<GuiBox*>(title)->label.c_str(), s.title) << where;
      Problem wide, cut;
      check_labels(cur_game_screen->root, where, wide, cut);
      EXPECT_GE(wide.labels, s.labels) << where;
      EXPECT_EQ(wide.count, 0) << wide.what;
      EXPECT_EQ(cut.count, 0) << cut.what;
      close_game_menu();
      destroy_queued_gui_elements();
      leave_game();
      set_button_key(BUTTON_FORWARD, 'W');
      set_button_key(BUTTON_BACK, 'S');
    }
  }
}

// Every item of every screen that is drawn as a button (what can be chosen,
// and an empty slot) has a tooltip, and each item the keys can focus shows
// it when focused: Down walks the focus round the whole screen.
TEST_F(MenuFitTest, EveryItemOfEveryScreenHasATooltip)
{
  window(1280, 720);
  for (const Screen& s : every_screen()) {
    SCOPED_TRACE(s.name);
    s.open();
    tick();
    tick();
    ASSERT_NE(cur_game_screen, nullptr);
    std::vector<BaseGuiElement*> items;
    std::function<void(BaseGuiElement*)> collect = [&](BaseGuiElement* e) {
      if (e->hasClassFlag(GF_ITEM)) items.push_back(e);
      for (BaseGuiElement* c : e->children) collect(c);
    };
    collect(cur_game_screen->root);
    EXPECT_GE(items.size(), 1u);
    int focusable = 0;
    for (BaseGuiElement* e : items) {
      EXPECT_STRNE(get_element_text(e), "") << "no tooltip: \"" << static_cast<GuiBox*>(e)->label.c_str() << "\"";
      if (!e->hasClassFlag(GF_EMPTY)) focusable++;
    }
    // Each focus in turn, its tooltip shown.
    std::vector<BaseGuiElement*> seen;
    for (int step = 0; step < focusable; step++) {
      BaseGuiElement* focused = nullptr;
      for (BaseGuiElement* e : items)
        if (e->hasClassFlag(GF_FOCUS)) focused = e;
      ASSERT_NE(focused, nullptr) << "step " << step;
      vec4f rect;
      BaseGuiElement* box = nullptr;
      ASSERT_TRUE(placed_tooltip(&rect, &box)) << "none for \"" << static_cast<GuiBox*>(focused)->label.c_str() << "\"";
      EXPECT_STREQ(static_cast<GuiBox*>(box)->label.c_str(), get_element_text(focused));
      seen.push_back(focused);
      keys({VK_DOWN});
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(int(std::unique(seen.begin(), seen.end()) - seen.begin()), focusable) << "Down skipped an item";
    close_game_menu();
    destroy_queued_gui_elements();
    leave_game();
    set_button_key(BUTTON_FORWARD, 'W');
    set_button_key(BUTTON_BACK, 'S');
  }
}

// The tooltip of every item of the main menu and the game menu stands clear
// of every item of the menu (the one it describes and its neighbours) and
// holds its text.
TEST_F(MenuFitTest, TooltipsCoverNoMenuItem)
{
  struct
  {
    int w, h;
    void (*open)();
  } cases[] = {{640, 360, open_main_menu},  {1280, 720, open_main_menu}, {1920, 1080, open_main_menu},
               {640, 360, open_game_menu},  {1920, 1080, open_game_menu}};
  for (auto& c : cases) {
    const std::pair<int, int> size(c.w, c.h);
    window(size.first, size.second);
    c.open();
    tick();
    tick();
    BaseGuiElement* panel = cur_game_screen->root->children[0];
    int shown = 0;
    for (int i = 1; i < panel->children.num; i++) {
      BaseGuiElement* item = panel->children[i];
      vec4f r = item->rect;
      push_input_event(INPUT_MOUSE_MOVE, 0, 0, 0, int((r[0] + r[2]) / 2), int((r[1] + r[3]) / 2));
      tick();
      vec4f tip;
      BaseGuiElement* box = nullptr;
      if (!placed_tooltip(&tip, &box)) continue;
      shown++;
      std::string where = std::to_string(size.first) + "x" + std::to_string(size.second) + " item " + std::to_string(i);
      for (BaseGuiElement* other : panel->children) {
        vec4f o = other->rect;
        EXPECT_FALSE(tip[0] < o[2] && o[0] < tip[2] && tip[1] < o[3] && o[1] < tip[3]) << where;
      }
      EXPECT_GE(tip[0], 0.f) << where;
      EXPECT_GE(tip[1], 0.f) << where;
      EXPECT_LE(tip[2], float(size.first)) << where;
      EXPECT_LE(tip[3], float(size.second)) << where;
      // Level with the item it describes.
      EXPECT_NEAR(tip[1], r[1], 1.f) << where;
      Problem wide, cut;
      check_labels(box, where + " tooltip", wide, cut);
      EXPECT_EQ(wide.count + cut.count, 0) << wide.what << cut.what;
    }
    EXPECT_EQ(shown, 6);  // every item of either menu
    close_game_menu();
    destroy_queued_gui_elements();
  }
}

// The fitting's steps, each forced by a box of its own: as it is, smaller,
// wrapped at spaces (as large as the height allows), cut with "...". Every
// line is measured against the box.
TEST_F(MenuFitTest, ALabelShrinksThenWrapsThenIsCut)
{
  ASSERT_GT(default_font.size, 0);
  const char* question = "Every slot holds a game. Which one should the new game replace?";
  const float full = ink_width(question, 20.f);
  struct
  {
    const char* what;
    const char* text;
    float w, h, size;
    float minSize, maxSize;  // the size it is drawn at
    int lines;
    bool cut;
  } cases[] = {
      {"fits", question, full + 2.f, 30.f, 20.f, 20.f, 20.f, 1, false},
      {"a little smaller", question, full * 0.9f, 30.f, 20.f, 17.f, 18.1f, 1, false},
      // A quarter smaller is the limit: then two lines at the largest size
      // the height holds.
      {"wrapped in two", question, full * 0.6f, 60.f, 20.f, 15.f, 20.f, 2, false},
      {"wrapped in three", question, full * 0.4f, 80.f, 20.f, 15.f, 20.f, 3, false},
      // Too low for a second line: one line, cut.
      {"cut", question, full * 0.5f, 22.f, 20.f, 15.f, 15.f, 1, true},
      // A word wider than the box cannot wrap.
      {"long word", "Supercalifragilisticexpialidocious", 60.f, 200.f, 20.f, 15.f, 15.f, 1, true},
      // The legible minimum: 11 pixels however small the box's scale.
      {"never under the minimum", "OK", 100.f, 30.f, 5.f, 11.f, 11.f, 1, false},
      {"nothing to draw", "", 100.f, 30.f, 20.f, 20.f, 20.f, 0, false},
  };
  for (auto& c : cases) {
    LabelFit f = fit_text(c.text, c.w, c.h, c.size);
    EXPECT_EQ(f.numLines, c.lines) << c.what;
    EXPECT_EQ(f.cut, c.cut) << c.what;
    EXPECT_GE(f.size, c.minSize) << c.what;
    EXPECT_LE(f.size, c.maxSize) << c.what;
    if (f.numLines > 1) {
      EXPECT_LE(f.numLines * f.lineHeight, c.h) << c.what;
    }
    std::string joined;
    for (int i = 0; i < f.numLines; i++) {
      std::string line = f.lines[i].c_str();
      EXPECT_LE(ink_width(line.c_str(), f.size), c.w + 0.5f) << c.what << ": " << line;
      joined += (i ? " " : "") + line;
    }
    if (c.cut) {
      ASSERT_GE(joined.size(), 3u) << c.what;
      std::string kept = joined.substr(0, joined.size() - 3);
      EXPECT_EQ(joined.substr(joined.size() - 3), "...") << c.what;
      EXPECT_EQ(std::string(c.text).rfind(kept, 0), 0u) << c.what << ": " << joined;
      EXPECT_NE(kept.back(), ' ') << c.what;
    } else {
      EXPECT_EQ(joined, c.text) << c.what;
    }
  }
}
