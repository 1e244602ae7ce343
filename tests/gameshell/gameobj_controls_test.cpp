// The plug-in's controls screen on real elements, driven through the input
// queue as the game feeds it: a box clicked then a key or mouse button binds
// and stores it, keys alone do the same, Escape cancels a wait and then
// goes back to the menu the screen came from.
#include "gameobj_gui_fixture.h"

#include "gameobj/guiWidgets.h"
#include "gameshell/controls.h"

#include "engine/config.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
enum { VK_J = 74, VK_K = 75 };

// The bindings in a configuration file of their own.
class GameobjControls : public GameobjGuiTest
{
protected:
  fs::path dir;

  void SetUp() override
  {
    char tmpl[] = "/tmp/qm_ctrlscreen_XXXXXX";
    dir = mkdtemp(tmpl);
    set_config_path((dir / "config").string().c_str());
    init_controls();
    GameobjGuiTest::SetUp();
  }
  void TearDown() override
  {
    GameobjGuiTest::TearDown();
    fs::remove(dir / "config");
    init_controls();  // the default bindings again
    set_config_path(nullptr);
    fs::remove_all(dir);
  }
  static void key(int vk)
  {
    press(vk);
    tick();
  }
  // On the controls screen rows 0..10 are the buttons, 11 is Back.
  static BaseGuiElement* key_box(int row) { return item(row)->children[0]; }
  static void click(BaseGuiElement* e, int button = 1)
  {
    move_to(e);
    tick();
    vec4f r = e->rect;
    int x = int((r[0] + r[2]) / 2), y = int((r[1] + r[3]) / 2);
    push_input_event(INPUT_BUTTON_DOWN, button, 0, 0, x, y);
    push_input_event(INPUT_BUTTON_UP, button, 0, 0, x, y);
    tick();
  }
  static std::string stored(const char* key)
  {
    char buf[65];
    return get_config_str(key, buf, sizeof(buf)) ? std::string(buf) : std::string("<none>");
  }
  // The main menu, then the controls screen by its keys, laid out.
  static void open_from_main_menu()
  {
    open_main_menu();
    tick();
    key(VK_DOWN);
    key(VK_DOWN);  // "Controls"
    key(VK_RETURN);
    tick();
  }
  static bool waiting(int row) { return key_box(row)->hasClassFlag(GF_WAITING); }
  static GuiBox* back_item()
  {
    for (BaseGuiElement* e : cur_game_screen->root->children[0]->children)
      if (std::string(static_cast<GuiBox*>(e)->label.c_str()) == "Back") return static_cast<GuiBox*>(e);
    return nullptr;
  }
  static std::string key_name(int button) { return get_button_key_name(button).c_str(); }
};
}  // namespace

TEST_F(GameobjControls, AClickedBoxTakesTheNextKeyOrButtonAndStoresIt)
{
  open_game_menu();
  tick();
  key(VK_UP);
  key(VK_UP);
  key(VK_UP);  // round past "Quit" and "Options" to "Controls"
  key(VK_RETURN);
  ASSERT_NE(game_controls_screen, nullptr);
  EXPECT_EQ(game_menu_screen, nullptr);
  tick();
  EXPECT_FALSE(waiting(BUTTON_FORWARD));

  // A click on Forward's box, then K with the pointer still over it.
  click(key_box(0));
  EXPECT_EQ(key_name(BUTTON_FORWARD), "W");  // the click only starts the wait
  EXPECT_TRUE(waiting(BUTTON_FORWARD));
  key(VK_K);
  EXPECT_EQ(key_name(BUTTON_FORWARD), "K");
  EXPECT_EQ(stored("B_forward"), "#75");
  EXPECT_FALSE(waiting(BUTTON_FORWARD));
  ASSERT_NE(game_controls_screen, nullptr);

  // A right click on a waiting box binds the right mouse button.
  click(key_box(BUTTON_LEFT_SPELL));
  click(key_box(BUTTON_LEFT_SPELL), 2);
  EXPECT_EQ(stored("B_lspell"), "#2");

  // A click elsewhere ends a wait; the key after it binds nothing.
  click(key_box(BUTTON_UP));
  click(cur_game_screen->root->children[0]->children[0]);  // the title
  key(VK_J);
  EXPECT_EQ(stored("B_up"), "<none>");
  EXPECT_EQ(key_name(BUTTON_UP), "Space");

  // Back leads to the game menu.
  click(back_item());
  EXPECT_EQ(game_controls_screen, nullptr);
  EXPECT_NE(game_menu_screen, nullptr);
}

TEST_F(GameobjControls, KeysAloneRebindAndEscapeCancelsThenGoesBack)
{
  open_from_main_menu();
  ASSERT_NE(game_controls_screen, nullptr);
  key(VK_DOWN);  // "Backward"
  key(VK_RETURN);
  EXPECT_TRUE(waiting(BUTTON_BACK));
  key(VK_ESCAPE);  // cancels the wait only
  ASSERT_NE(game_controls_screen, nullptr);
  EXPECT_FALSE(waiting(BUTTON_BACK));
  EXPECT_EQ(key_name(BUTTON_BACK), "S");
  EXPECT_EQ(stored("B_back"), "<none>");

  // The pointer is nowhere near the box: the key still goes to it, and it
  // is not also taken as a menu key (Down would move the focus).
  key(VK_RETURN);
  key(VK_DOWN);
  EXPECT_EQ(stored("B_back"), "#40");
  EXPECT_EQ(key_name(BUTTON_BACK), "Down Arrow");
  key(VK_RETURN);  // the focus stayed on Backward: waiting again
  key(VK_J);
  EXPECT_EQ(stored("B_back"), "#74");

  key(VK_ESCAPE);
  EXPECT_EQ(game_controls_screen, nullptr);
  EXPECT_NE(main_menu_screen, nullptr);
}

// Quick keys that fall into one tick act one by one: Down, Enter and J
// bind J to Backward; then Enter starts a wait, Escape cancels it, and the
// second Escape leaves the screen.
TEST_F(GameobjControls, QuickKeysInOneTickActOneByOne)
{
  open_from_main_menu();
  ASSERT_NE(game_controls_screen, nullptr);
  for (int vk : {int(VK_DOWN), int(VK_RETURN), int(VK_J)}) press(vk);
  tick();
  EXPECT_EQ(stored("B_back"), "#74");
  EXPECT_FALSE(waiting(BUTTON_BACK));
  for (int vk : {int(VK_RETURN), int(VK_ESCAPE), int(VK_ESCAPE)}) press(vk);
  tick();
  EXPECT_EQ(stored("B_back"), "#74");
  EXPECT_EQ(game_controls_screen, nullptr);
  EXPECT_NE(main_menu_screen, nullptr);
}

// A key that another button has already is swapped, never shared: both
// bindings change, both are stored, and the screen says what happened.
TEST_F(GameobjControls, AKeyTakenFromAnotherButtonSwapsTheTwo)
{
  enum { VK_W = 87, VK_S = 83 };
  struct
  {
    int row, key;  // rebound by a click on its box, then this key or button
    bool mouse;
    int other, otherKey;
    const char *storedRow, *storedOther, *note;
  } cases[] = {
      {BUTTON_BACK, VK_W, false, BUTTON_FORWARD, VK_S, "#87", "#83",
       "Backward took W from Forward, which now has S"},
      {BUTTON_RIGHT_SPELL, 1, true, BUTTON_LEFT_SPELL, 2, "#1", "#2",
       "Right spell took Left Mouse Button from Left spell, which now has Right Mouse Button"},
  };
  const char* config_keys[NUM_BUTTONS] = {"B_forward", "B_back", "B_left", "B_right", "B_up", "B_down",
                                          "B_turbo", "B_lspell", "B_rspell", "B_map", "B_spells"};
  open_from_main_menu();
  ASSERT_NE(game_controls_screen, nullptr);
  GuiBox* note = static_cast<GuiBox*>(cur_game_screen->root->children[0]->children.back());
  for (auto& c : cases) {
    click(key_box(c.row));
    ASSERT_TRUE(waiting(c.row));
    if (c.mouse)
      click(key_box(c.row), c.key);
    else
      key(c.key);
    EXPECT_EQ(get_button_key(c.row), c.key) << c.note;
    EXPECT_EQ(get_button_key(c.other), c.otherKey) << c.note;
    EXPECT_EQ(stored(config_keys[c.row]), c.storedRow);
    EXPECT_EQ(stored(config_keys[c.other]), c.storedOther);
    EXPECT_EQ(std::string(note->label.c_str()), c.note);
    // No two buttons share a key.
    for (int i = 0; i < NUM_BUTTONS; i++)
      for (int j = i + 1; j < NUM_BUTTONS; j++) EXPECT_NE(get_button_key(i), get_button_key(j)) << i << " " << j;
  }
  // The key a button has already: nothing to swap, and the note goes.
  click(key_box(BUTTON_UP));
  key(32);
  EXPECT_EQ(get_button_key(BUTTON_UP), 32);
  EXPECT_EQ(std::string(note->label.c_str()), "");
}

// Beside the buttons a binding moves, the screen lists the keys of play the
// README names that no binding moves, each beside what it does, in lines
// the focus never lands on.
TEST_F(GameobjControls, TheKeysNoBindingMovesAreListedAndNeverFocused)
{
  std::ifstream file(QM_SOURCE_DIR "/README.md");
  std::stringstream text;
  text << file.rdbuf();
  const std::string readme = std::regex_replace(text.str(), std::regex("\\s+"), " ");
  struct
  {
    const char* readme;  // where the README names the key
    const char* name;    // on the screen
    const char* key;
  } fixed[] = {
      {"L calls down lightning", "Lightning", "L"},
      {"Escape for the game menu", "Game menu", "Escape"},
      {"Alt+Enter switches fullscreen", "Full screen", "Alt+Enter"},
      {"The cheat menu (Ctrl+F12)", "Cheat menu", "Ctrl+F12"},
  };
  open_from_main_menu();
  ASSERT_NE(game_controls_screen, nullptr);
  // Each name with the key drawn in a box inside its line.
  std::map<std::string, std::string> shown;
  std::function<void(BaseGuiElement*)> walk = [&](BaseGuiElement* e) {
    for (BaseGuiElement* c : e->children) {
      if (c->hasClassFlag(GF_KEYCAP) && !c->hasClassFlag(GF_KEYBOX))
        shown[static_cast<GuiBox*>(e)->label.c_str()] = static_cast<GuiBox*>(c)->label.c_str();
      walk(c);
    }
  };
  walk(cur_game_screen->root);
  EXPECT_EQ(shown.size(), sizeof(fixed) / sizeof(fixed[0]));
  for (auto& f : fixed) {
    EXPECT_NE(readme.find(f.readme), std::string::npos) << "the README no longer says: " << f.readme;
    EXPECT_EQ(shown[f.name], f.key) << f.name;
  }
  // Between the last button and Back, which Up from the first button reaches.
  const vec4f last = item(NUM_BUTTONS - 1)->rect, back = back_item()->rect;
  EXPECT_GT(back[1] - last[3], 80.f * 600.f / 1000.f) << "no room between the buttons and Back";
  key(VK_UP);
  EXPECT_TRUE(back_item()->hasClassFlag(GF_FOCUS));
  key(VK_UP);
  EXPECT_TRUE(item(NUM_BUTTONS - 1)->hasClassFlag(GF_FOCUS));
}
