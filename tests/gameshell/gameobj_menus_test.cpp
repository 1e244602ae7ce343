// Our plug-in's menus on real screens, driven through the input queue as the
// game feeds it: a click and the keys choose items, a tooltip answers the
// pointer, and the behaviours the plug-in registered leave with it.
#include "gameobj_gui_fixture.h"

#include "gameobj/guiWidgets.h"

#include <string>
#include <vector>

namespace
{
typedef GameobjGuiTest GameobjMenus;
}  // namespace

TEST_F(GameobjMenus, AClickOnLoadGameOpensTheSlotList)
{
  open_main_menu();
  tick();
  ASSERT_NE(main_menu_screen, nullptr);
  move_to(item(1));
  tick();
  move_to(item(1));
  push_input_event(INPUT_BUTTON_DOWN, 1, 0, INPUT_LBUTTON, int(item(1)->rect[0]) + 5, int(item(1)->rect[1]) + 5);
  push_input_event(INPUT_BUTTON_UP, 1, 0, 0, -1, -1);
  tick();
  EXPECT_EQ(main_menu_screen, nullptr);
  ASSERT_NE(game_slot_screen, nullptr);
  EXPECT_EQ(cur_game_screen, game_slot_screen);
  // The slot list answers Escape with the main menu again.
  tick();
  press(27);
  tick();
  EXPECT_NE(main_menu_screen, nullptr);
  EXPECT_EQ(game_slot_screen, nullptr);
}

TEST_F(GameobjMenus, KeysMoveTheFocusAndChoose)
{
  open_game_menu();
  tick();
  // Down, Up, Up: "Save game", "Resume", then round to the last, "Quit".
  for (int vk : {40, 38, 38}) {
    press(vk);
    tick();
  }
  EXPECT_FALSE(should_close_game_menu);
  press(40);
  press(13);
  tick();
  EXPECT_TRUE(should_close_game_menu);  // Down from the last item wraps to "Resume"
  EXPECT_FALSE(app_quit_requested);
}

// The tooltip describes the focused item, beside it: the keys move it, and
// so does a pointer that moves.
TEST_F(GameobjMenus, TooltipFollowsTheFocusAndAMovingPointer)
{
  open_main_menu();
  tick();
  struct
  {
    const char* what;
    int key;    // pressed first, or 0
    int point;  // then the item the pointer moves to, or -1
    int item;   // the tooltip is level with this item, -1 for none
    const char* tip;
  } steps[] = {
      {"opened, the focus on New game", 0, -1, 0, "Start a new universe"},
      {"Down to Load game", 40, -1, 1, "Go on with a saved game"},
      {"Down to Controls", 40, -1, 2, "Choose the keys"},
      {"the pointer moves to Options", 0, 3, 3, "Picture, sound and mouse"},
      {"Up, the pointer still over Options", 38, -1, 2, "Choose the keys"},
      {"Up to Load game, the pointer still over Options", 38, -1, 1, "Go on with a saved game"},
  };
  for (auto& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.key) press(s.key);
    if (s.point >= 0) move_to(item(s.point));
    tick();
    vec4f rect;
    BaseGuiElement* box = nullptr;
    const bool shown = placed_tooltip(&rect, &box);
    ASSERT_EQ(shown, s.item >= 0);
    if (!shown) continue;
    EXPECT_EQ(std::string(static_cast<GuiBox*>(box)->label.c_str()).rfind(s.tip, 0), 0u)
        << static_cast<GuiBox*>(box)->label.c_str();
    EXPECT_NEAR(rect[1], item(s.item)->rect[1], 1.f);
  }
}

// Every item that can be chosen in the main menu and the game menu says
// what it does, in the order the menu lists them.
TEST_F(GameobjMenus, EveryItemOfTheMainAndGameMenusSaysWhatItDoes)
{
  struct Item
  {
    const char* label;
    const char* tip;
  };
  const Item main_items[] = {
      {"New game", "Start a new universe in a free slot, or choose one to overwrite"},
      {"Load game", "Go on with a saved game: choose its slot"},
      {"Controls", "Choose the keys of the eleven controls"},
      {"Options", "Picture, sound and mouse settings"},
      {"Credits", "Who made the game, and with what"},
      {"Quit", "Close the game"},
  };
  const Item game_items[] = {
      {"Resume", "Back to the game"},
      {"Save game", "Save the game in its slot now"},
      {"Main menu", "Save the game and go back to the main menu"},
      {"Controls", "Choose the keys of the eleven controls"},
      {"Options", "Picture, sound and mouse settings"},
      {"Quit", "Save the game and close it (asked first)"},
  };
  struct
  {
    const char* menu;
    void (*open)();
    const Item* items;
    int count;
  } menus[] = {{"main menu", open_main_menu, main_items, 6}, {"game menu", open_game_menu, game_items, 6}};
  for (auto& m : menus) {
    SCOPED_TRACE(m.menu);
    m.open();
    tick();
    BaseGuiElement* panel = cur_game_screen->root->children[0];
    ASSERT_EQ(int(panel->children.num), m.count + 1);  // the title, then the items
    for (int i = 0; i < m.count; i++) {
      EXPECT_STREQ(static_cast<GuiBox*>(item(i))->label.c_str(), m.items[i].label);
      EXPECT_STREQ(get_element_text(item(i)), m.items[i].tip) << m.items[i].label;
    }
    close_game_menu();
  }
}

TEST_F(GameobjMenus, ThePluginsBehavioursLeaveWithIt)
{
  EXPECT_NE(get_behavior("button"), nullptr);
  EXPECT_NE(get_behavior("uni_viewer"), nullptr);
  unload_gameobj();
  EXPECT_EQ(get_behavior("button"), nullptr);
  EXPECT_EQ(get_behavior("uni_viewer"), nullptr);
  load_gameobj_library(QM_GAMEOBJ_PLUGIN);
  EXPECT_NE(get_behavior("h_slider"), nullptr);
}

TEST_F(GameobjMenus, AReloadOpensTheCurrentModesMenuAgain)
{
  GameMode* saved = cur_game_mode;
  cur_game_mode = main_menu_mode;
  open_main_menu();
  tick();
  unload_gameobj();
  destroy_queued_gui_elements();
  EXPECT_EQ(main_menu_screen, nullptr);
  load_gameobj_library(QM_GAMEOBJ_PLUGIN);
  EXPECT_NE(main_menu_screen, nullptr);
  tick();
  EXPECT_GT(item(0)->rect[2] - item(0)->rect[0], 0.f);  // built and laid out again
  cur_game_mode = saved;
}

// One highlight, the keyboard focus: a pointer resting over an item when the
// menu opens leaves the focus where it is; the item under a moving pointer
// takes it; the keys move it on from there, and the item under the resting
// pointer then looks like any other.
TEST_F(GameobjMenus, FocusAndHoverAreOneHighlight)
{
  open_main_menu();
  tick();
  move_to(item(2));  // "Controls", before the menu is open again
  tick();
  open_main_menu();
  tick();
  tick();
  auto focused = [] {
    std::string f;
    for (int i = 0; i < 6; i++)
      if (item(i)->hasClassFlag(GF_FOCUS)) f += std::to_string(i);
    return f;
  };
  auto background = [](int i) {
    cur_game_screen->restyle();
    return vec4f_to_color(resolve_gui_prop(item(i), 3)).u;
  };
  float px = 0.f, py = 0.f;
  getMousePos(&px, &py);
  EXPECT_EQ(hit_test(cur_game_screen->root, px, py), item(2));
  EXPECT_EQ(focused(), "0");  // resting, not moving
  move_to(item(3));
  tick();
  EXPECT_EQ(focused(), "3");
  press(40);  // Down: "Options"
  tick();
  EXPECT_EQ(focused(), "4");
  EXPECT_EQ(cur_game_screen->hovered, item(3));
  EXPECT_EQ(background(3), background(1)) << "the hovered item is highlighted beside the focus";
  EXPECT_NE(background(4), background(1));
  // A move within the item under the pointer takes the focus back.
  vec4f r = item(3)->rect;
  push_input_event(INPUT_MOUSE_MOVE, 0, 0, 0, int(r[0]) + 3, int(r[1]) + 3);
  tick();
  EXPECT_EQ(focused(), "3");
}

namespace
{
// The index of the one focused item of the open menu, -1 for none or several.
int focused_item()
{
  BaseGuiElement* panel = cur_game_screen->root->children[0];
  int found = -1;
  for (int i = 1; i < panel->children.num; i++)
    if (panel->children[i]->hasClassFlag(GF_FOCUS)) {
      if (found >= 0) return -1;
      found = i - 1;
    }
  return found;
}
}  // namespace

// A screen that a menu's item opened gives the focus back to that item when
// Escape closes it: the focus never lands a key away from Quit by surprise.
TEST_F(GameobjMenus, ClosingAScreenGivesTheFocusBackToItsItem)
{
  struct Case
  {
    void (*open)();
    int item;
    const char* what;
  } cases[] = {
      {open_main_menu, 1, "main menu: Load game"},
      {open_main_menu, 2, "main menu: Controls"},
      {open_main_menu, 3, "main menu: Options"},
      {open_main_menu, 4, "main menu: Credits"},
      {open_game_menu, 3, "game menu: Controls"},
      {open_game_menu, 4, "game menu: Options"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.open();
    tick();
    BaseGuiScreen* menu = cur_game_screen;
    for (int i = 0; i < c.item; i++) {
      press(40);
      tick();
    }
    ASSERT_EQ(focused_item(), c.item);
    press(13);
    tick();
    ASSERT_NE(cur_game_screen, menu) << "no screen opened";
    tick();
    press(27);
    tick();
    tick();
    ASSERT_NE(cur_game_screen, nullptr);
    EXPECT_EQ(focused_item(), c.item);
    EXPECT_FALSE(app_quit_requested);
    close_game_menu();
  }
}

// Every press of a tick counts, in its order, on every screen the arrows
// work: a slow machine runs few ticks a second, and quick presses fall into
// one. The screen is reached one key a tick, then the keys come in one tick.
TEST_F(GameobjMenus, EveryPressOfATickMovesTheFocus)
{
  struct Case
  {
    const char* what;
    void (*open)();
    std::vector<int> to_screen;  // one a tick
    std::vector<int> one_tick;
    int focus;
  } cases[] = {
      {"main menu: Down Down", open_main_menu, {}, {40, 40}, 2},
      {"main menu: Up Up Up, round past Quit", open_main_menu, {}, {38, 38, 38}, 3},
      {"game menu: Down Down Down Up", open_game_menu, {}, {40, 40, 40, 38}, 2},
      {"options: Down Down", open_main_menu, {40, 40, 40, 13}, {40, 40}, 2},
      {"controls: Down Down Down", open_main_menu, {40, 40, 13}, {40, 40, 40}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.open();
    tick();
    for (int vk : c.to_screen) {
      press(vk);
      tick();
    }
    tick();
    ASSERT_EQ(focused_item(), 0);
    for (int vk : c.one_tick) press(vk);
    tick();
    EXPECT_EQ(focused_item(), c.focus);
    close_game_menu();
  }

  // Three Downs and Enter in one tick choose the fourth item, "Options".
  open_main_menu();
  tick();
  for (int vk : {40, 40, 40, 13}) press(vk);
  tick();
  EXPECT_NE(game_options_screen, nullptr);
  EXPECT_EQ(cur_game_screen, game_options_screen);
}

// In the game menu Quit comes last and asks first, the focus on Back; Back
// and Escape both go back to the game menu with the focus on Quit.
TEST_F(GameobjMenus, QuitFromTheGameMenuAsksFirst)
{
  open_game_menu();
  tick();
  const int n = cur_game_screen->root->children[0]->children.num - 1;
  EXPECT_STREQ(static_cast<GuiBox*>(item(n - 1))->label.c_str(), "Quit");
  for (int back_key : {13, 27}) {
    press(38);  // round to Quit
    tick();
    press(13);
    tick();
    tick();  // the question's first tick builds it
    ASSERT_NE(game_menu_screen, nullptr);
    EXPECT_STREQ(static_cast<GuiBox*>(cur_game_screen->root->children[0]->children[0])->label.c_str(),
                 "Quit the game?");
    EXPECT_FALSE(app_quit_requested);
    press(back_key);  // Enter on Back, or Escape
    tick();
    tick();
    EXPECT_FALSE(app_quit_requested);
    EXPECT_EQ(focused_item(), n - 1) << "the focus is back on Quit";
    EXPECT_STREQ(static_cast<GuiBox*>(item(n - 1))->label.c_str(), "Quit");
    press(40);  // on to Resume for the next round
    tick();
  }
}

// A screen of text and Back opens with the focus on Back, never on its
// text: Enter goes back at once. It says what the Credits item's tooltip
// promises: who made the game, and with what.
TEST_F(GameobjMenus, CreditsOpenWithTheFocusOnBack)
{
  open_main_menu();
  tick();
  for (int i = 0; i < 4; i++) {
    press(40);
    tick();
  }
  press(13);  // "Credits"
  tick();
  tick();
  ASSERT_NE(credits_screen, nullptr);
  const int back = focused_item();
  ASSERT_GE(back, 0);
  EXPECT_STREQ(static_cast<GuiBox*>(item(back))->label.c_str(), "Back");
  EXPECT_FALSE(item(0)->hasClassFlag(GF_FOCUS));
  EXPECT_STREQ(static_cast<GuiBox*>(item(0))->label.c_str(), "Made by the Quillmere developers");
  EXPECT_EQ(std::string(static_cast<GuiBox*>(item(1))->label.c_str()).rfind("Made with ", 0), 0u);
  vec4f rect;
  BaseGuiElement* box = nullptr;
  ASSERT_TRUE(placed_tooltip(&rect, &box)) << "Back has a tooltip";
  EXPECT_STREQ(static_cast<GuiBox*>(box)->label.c_str(), "Back to the main menu");
  press(13);
  tick();
  tick();
  EXPECT_EQ(credits_screen, nullptr);
  ASSERT_NE(main_menu_screen, nullptr);
  EXPECT_EQ(focused_item(), 4);  // "Credits"
}
