// Our plug-in's save-slot menus on real slots: New game takes a slot with no
// file at all (and starts with the first spells, not those of the game
// before) and asks before it overwrites one, the slot list shows what
// each slot holds and lets no empty slot be chosen, an error a menu raised
// goes with its screen or after a few seconds, and leaving play through the
// menus saves first and asks when that fails.
#include "save_slot_fixture.h"

#include "gameobj/guiWidgets.h"
#include "gameobj/spellValues.h"
#include "gameshell/gameMain.h"
#include "gameshell/gameobjExports.h"

#include "engine/app.h"
#include "engine/d3d_render.h"
#include "engine/input.h"
#include "engine/visualLog.h"

#include <dlfcn.h>
#include <regex>

namespace
{
using namespace save_test;

// The slot fixture with the menus fed through the input queue on an 800 x
// 600 back buffer, and a world script whose generate_universe makes a
// universe tagged "new".
class SlotMenus : public SaveSlot
{
protected:
  void SetUp() override
  {
    SaveSlot::SetUp();
    init_input(nullptr);
    d3d_wd = 800;
    d3d_ht = 600;
    push_input_event(INPUT_MOUSE_MOVE, 0, 0, 0, 0, 0);  // the pointer over no menu
    end_input_frame();
    isAppActive = true;
    run("function generate_universe() { return make_universe(7, \"new\"); }");
    bind_world_entry_points();
    release_universe_data();
    cur_game_slot = -1;
    release_slot_lock();
  }
  void TearDown() override
  {
    app_quit_requested = false;
    quit_settled = false;  // set by Quit
    SaveSlot::TearDown();
    end_input_frame();
  }

  static void tick()
  {
    update_game_menu(0.05f);
    if (cur_game_screen) cur_game_screen->restyle();
    end_input_frame();
  }
  static void press(int vk)
  {
    push_input_event(INPUT_KEY_DOWN, vk, 0, 0, -1, -1);
    push_input_event(INPUT_KEY_UP, vk, 0, 0, -1, -1);
    tick();
  }
  static void click(BaseGuiElement* e)
  {
    vec4f r = e->rect;
    int x = int((r[0] + r[2]) / 2), y = int((r[1] + r[3]) / 2);
    push_input_event(INPUT_MOUSE_MOVE, 0, 0, 0, x, y);
    tick();
    push_input_event(INPUT_BUTTON_DOWN, 1, 0, INPUT_LBUTTON, x, y);
    push_input_event(INPUT_BUTTON_UP, 1, 0, 0, -1, -1);
    tick();
  }
  // The open menu's title and its n-th line (a button or a text).
  static GuiBox* panel_child(int n)
  {
    EXPECT_TRUE(cur_game_screen && cur_game_screen->root);  // built by a tick
    return static_cast<GuiBox*>(cur_game_screen->root->children[0]->children[n]);
  }
  static std::string title() { return panel_child(0)->label.c_str(); }
  static GuiBox* line(int n) { return panel_child(n + 1); }
  static std::string text(int n) { return line(n)->label.c_str(); }
  static bool is_button(int n) { return line(n)->hasClassFlag(GF_BUTTON); }
  static bool is_boxed(int n) { return line(n)->hasClassFlag(GF_ITEM); }  // drawn in a button's box

  // A game tagged `tag` saved in `slot`.
  static void save_slot(int slot, const char* tag)
  {
    new_game(slot + 10, tag);
    cur_game_slot = slot;
    ASSERT_TRUE(save_game()) << error_text();
    release_universe_data();
    cur_game_slot = -1;
    release_slot_lock();
  }
  // A slot whose first save was cut short: a world file and no "info".
  static void orphan_world(int slot)
  {
    fs::create_directories(saved_game_path(slot, "").c_str());
    write_bytes(saved_game_path(slot, "w000").c_str(), "not a game");
  }
  // Every file of the five slots but their lock files, by "<slot>/<name>".
  static std::map<std::string, std::string> all_slots()
  {
    std::map<std::string, std::string> all;
    for (int s = 0; s < 5; s++)
      for (auto& f : folder_contents(saved_game_path(s, "").c_str()))
        if (f.first != "lock") all[std::to_string(s) + "/" + f.first] = f.second;
    return all;
  }
  // The tooltip shown now, "" for none.
  static std::string tooltip()
  {
    auto f = reinterpret_cast<bool (*)(vec4f*, BaseGuiElement**)>(dlsym(gameobj_dll_handle, "gameobj_placed_tooltip"));
    vec4f rect;
    BaseGuiElement* box = nullptr;
    return f && f(&rect, &box) ? static_cast<GuiBox*>(box)->label.c_str() : "";
  }
  static bool game_is(const char* tag)
  {
    return !universe.isNull() && script_true((std::string("universe.tag == \"") + tag + "\"").c_str());
  }
};

std::string tag_in_slot(int slot)
{
  std::string uni = read_bytes(saved_game_path(slot, "uni").c_str());
  for (const char* tag : {"new", "one", "two", "three", "four", "five", "first"})
    if (uni.find(tag) != std::string::npos) return tag;
  return uni.empty() ? "(none)" : "?";
}

// ---- New game ----

TEST_F(SlotMenus, NewGameTakesTheFirstSlotWithNoFileAtAll)
{
  save_slot(0, "one");
  orphan_world(1);  // damaged, not empty
  auto before = all_slots();
  // The game played before held every spell, Meteor on the left button.
  add_all_spells();
  left_spell = 43;
  open_main_menu();
  tick();
  press(VK_RETURN);  // "New game"
  EXPECT_TRUE(should_close_game_menu);
  EXPECT_EQ(cur_game_slot, 2);
  EXPECT_TRUE(game_is("new"));
  // The new game holds the first spells only, Hill and Pit on the buttons.
  int held = 0;
  for (auto& row : spell_grid)
    for (int id : row) held += id != 0;
  EXPECT_EQ(held, int(sizeof(INITIAL_SPELLS) / sizeof(INITIAL_SPELLS[0])));
  EXPECT_EQ(left_spell, 44);
  EXPECT_EQ(right_spell, 45);
  EXPECT_EQ(all_slots(), before);
  // The new game's first save fills slot 3 and nothing else.
  ASSERT_TRUE(save_game()) << error_text();
  EXPECT_EQ(tag_in_slot(2), "new");
  EXPECT_EQ(tag_in_slot(0), "one");
  EXPECT_EQ(read_bytes(saved_game_path(1, "w000").c_str()), "not a game");
}

TEST_F(SlotMenus, WithEverySlotTakenNewGameAsksWhichAndAgainBeforeItTakesOne)
{
  const char* tags[] = {"one", "two", "three", "four", "five"};
  for (int s = 0; s < 5; s++)
    if (s != 1) save_slot(s, tags[s]);
  orphan_world(1);
  auto before = all_slots();

  open_main_menu();
  tick();
  press(VK_RETURN);
  ASSERT_NE(new_game_note_screen, nullptr);
  EXPECT_FALSE(should_close_game_menu);
  EXPECT_EQ(cur_game_slot, -1);
  tick();
  // A line of text, the five slots (the damaged one as such), Back.
  EXPECT_FALSE(is_button(0));
  EXPECT_EQ(text(1).rfind("Slot 1: Game one", 0), 0u) << text(1);
  EXPECT_EQ(text(2).rfind("Slot 2: damaged - saved ", 0), 0u) << text(2);
  EXPECT_TRUE(is_button(2));
  EXPECT_EQ(text(6), "Back");

  // Slot 3 (the focus starts on slot 1, not on the text above it): the
  // question has the focus on Back, and Back and Escape lead back to the
  // choice.
  for (int vk : {VK_RETURN, VK_ESCAPE}) {
    press(VK_DOWN);
    press(VK_DOWN);
    press(VK_RETURN);
    tick();
    ASSERT_EQ(title(), "Overwrite slot 3?");
    EXPECT_EQ(text(0).rfind("Slot 3: Game three", 0), 0u) << text(0);
    press(vk);
    tick();
    EXPECT_EQ(title(), "New game");
    EXPECT_EQ(all_slots(), before);
    EXPECT_EQ(cur_game_slot, -1);
  }

  // Confirmed: the new game plays in slot 3, which keeps the old game's files
  // until the new game's first save replaces them all.
  press(VK_DOWN);
  press(VK_DOWN);
  press(VK_RETURN);
  press(VK_UP);
  press(VK_RETURN);  // "Overwrite"
  EXPECT_TRUE(should_close_game_menu);
  EXPECT_EQ(cur_game_slot, 2);
  EXPECT_TRUE(game_is("new"));
  EXPECT_EQ(all_slots(), before);
  ASSERT_TRUE(save_game()) << error_text();
  auto after = all_slots();
  for (auto& f : before)
    if (f.first.rfind("2/", 0) != 0) {
      EXPECT_EQ(after[f.first], f.second) << f.first;
    }
  EXPECT_EQ(tag_in_slot(2), "new");
  EXPECT_EQ(folder_contents(saved_game_path(2, "").c_str()).count("uni"), 1u);
}

TEST_F(SlotMenus, AnOverwrittenDamagedSlotsWorldIsNeverLoaded)
{
  for (int s = 0; s < 5; s++)
    if (s != 0) save_slot(s, "two");
  orphan_world(0);
  open_main_menu();
  tick();
  press(VK_RETURN);   // New game: every slot holds something
  press(VK_RETURN);   // slot 1, the damaged one
  tick();
  ASSERT_EQ(title(), "Overwrite slot 1?");
  press(VK_UP);
  press(VK_RETURN);  // "Overwrite"
  ASSERT_EQ(cur_game_slot, 0);
  // World 0 of the new game is made, not read from the orphaned file.
  run("generated.clear();");
  choose_world(0);
  EXPECT_EQ(script_int("generated.len()"), 1);
  EXPECT_TRUE(script_true("generated[0] == \"game\""));
  EXPECT_EQ(cur_game_mode, play_mode);
}

// ---- the slot list ----

TEST_F(SlotMenus, TheSlotListShowsDatesAndLetsNoEmptySlotBeChosen)
{
  save_slot(1, "two");
  save_slot(3, "four");
  open_main_menu();
  tick();
  press(VK_DOWN);
  press(VK_RETURN);  // "Load game"
  ASSERT_NE(game_slot_screen, nullptr);
  tick();
  // The saved time in the style of the game's name ("Started 12/13/26 08:40:52").
  std::regex game("Slot 2: Game two - saved \\d{2}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}");
  EXPECT_TRUE(std::regex_match(text(1), game)) << text(1);
  struct
  {
    int line;
    const char* label;
    bool button;
  } lines[] = {{0, "Slot 1: empty", false}, {2, "Slot 3: empty", false}, {4, "Slot 5: empty", false},
               {3, "", true}, {5, "Back", true}};
  for (auto& l : lines) {
    if (l.label[0]) {
      EXPECT_EQ(text(l.line), l.label);
    }
    EXPECT_EQ(is_button(l.line), l.button) << l.line;
    EXPECT_TRUE(is_boxed(l.line)) << l.line << ": an empty slot is drawn as a button too";
  }
  // As tall as the rows of the saved games.
  EXPECT_FLOAT_EQ(line(0)->rect[3] - line(0)->rect[1], line(1)->rect[3] - line(1)->rect[1]);
  // A click on an empty slot does nothing: no load, no error; the pointer
  // on it shows its tooltip, a key the focus's again.
  click(line(2));
  EXPECT_NE(game_slot_screen, nullptr);
  EXPECT_FALSE(should_close_game_menu);
  EXPECT_EQ(error_text(), "");
  const vec4f empty = line(2)->rect;
  push_input_event(INPUT_MOUSE_MOVE, 0, 0, 0, int(empty[0]) + 20, int(empty[1] + empty[3]) / 2);
  tick();
  EXPECT_EQ(tooltip(), "An empty slot: no game to load");
  press(VK_UP);  // from slot 2 round to Back, and back to slot 2
  EXPECT_EQ(tooltip(), "Back to the main menu");
  press(VK_DOWN);
  EXPECT_EQ(tooltip(), "Go on with this game");
  // The focus steps over the empty slots: from slot 2 down to Back, round to
  // slot 2 and on to slot 4, which loads.
  for (int vk : {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}) press(vk);
  EXPECT_TRUE(should_close_game_menu);
  EXPECT_EQ(cur_game_slot, 3);
}

// The input that opened the slot list never reaches it: a double click on
// "Load game" (over two ticks or in one), or a press on the main menu whose
// release comes after Enter opened the list, loads nothing, though a saved
// game lies under the pointer; a click of the list's own loads it.
TEST_F(SlotMenus, TheInputThatOpensTheSlotListNeverLoadsASlot)
{
  for (int s = 0; s < 5; s++) save_slot(s, "one");
  const int DOWN = INPUT_BUTTON_DOWN, UP = INPUT_BUTTON_UP, KEY = INPUT_KEY_DOWN;
  const int L = INPUT_LBUTTON, DBL = INPUT_REPEAT;
  struct Ev
  {
    int type, key, flags;
    int ticks;  // after this event (the second lays out a screen the first opened)
  };
  struct
  {
    const char* what;
    std::vector<Ev> events;
  } cases[] = {
      {"double click over ticks", {{DOWN, 1, L, 0}, {UP, 1, 0, 2}, {DOWN, 1, L | DBL, 0}, {UP, 1, 0, 1}}},
      {"double click in one tick", {{DOWN, 1, L, 0}, {UP, 1, 0, 0}, {DOWN, 1, L | DBL, 0}, {UP, 1, 0, 1}}},
      {"press, Enter, release", {{DOWN, 1, L, 1}, {KEY, VK_RETURN, L, 2}, {UP, 1, 0, 1}}},
  };
  for (auto& c : cases) {
    cur_game_slot = -1;
    release_slot_lock();
    push_input_event(INPUT_MOUSE_MOVE, 0, 0, 0, 0, 0);
    open_main_menu();
    tick();
    GuiBox* load = line(1);
    ASSERT_EQ(std::string(load->label.c_str()), "Load game");
    vec4f r = load->rect;
    int x = int((r[0] + r[2]) / 2), y = int((r[1] + r[3]) / 2);
    push_input_event(INPUT_MOUSE_MOVE, 0, 0, 0, x, y);
    tick();
    for (const Ev& e : c.events) {
      push_input_event(e.type, e.key, 0, e.flags, x, y);
      for (int t = 0; t < e.ticks; t++) tick();
    }
    tick();
    ASSERT_NE(game_slot_screen, nullptr) << c.what;
    BaseGuiElement* under = hit_test(cur_game_screen->root, float(x), float(y));
    ASSERT_TRUE(under && under->hasClassFlag(GF_BUTTON)) << c.what << ": no saved game under the pointer";
    EXPECT_FALSE(should_close_game_menu) << c.what;
    EXPECT_EQ(cur_game_slot, -1) << c.what;
  }
  // A click of the list's own, where the pointer already is, loads.
  push_input_event(INPUT_BUTTON_DOWN, 1, 0, INPUT_LBUTTON, -1, -1);
  push_input_event(INPUT_BUTTON_UP, 1, 0, 0, -1, -1);
  tick();
  EXPECT_TRUE(should_close_game_menu);
  EXPECT_NE(cur_game_slot, -1);
}

// ---- the error banner ----

TEST_F(SlotMenus, TheErrorOfARefusedLoadGoesWithItsScreenOrAfterAFewSeconds)
{
  struct Case
  {
    const char* what;
    int ticks;           // of 0.05 s after the refusal
    bool escape;         // then leaves the screen
    const char* other;   // a message something else shows meanwhile
    bool shown;          // the refusal's message still shown
  } cases[] = {
      {"a moment later", 10, false, nullptr, true},
      {"just before the limit", 95, false, nullptr, true},
      {"after the limit", 105, false, nullptr, false},
      {"the screen left", 1, true, nullptr, false},
      {"another message", 105, true, "Error in world script:\nsomething", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    save_slot(0, "one");
    write_bytes(saved_game_path(0, "uni").c_str(), "damaged");
    open_main_menu();
    tick();
    press(VK_DOWN);
    press(VK_RETURN);  // "Load game"
    press(VK_RETURN);  // slot 1
    std::string refusal = error_text();
    ASSERT_EQ(refusal.rfind("Error loading the game:", 0), 0u) << refusal;
    EXPECT_NE(game_slot_screen, nullptr);
    if (c.other) set_error_message(c.other);
    for (int i = 0; i < c.ticks; i++) tick();
    if (c.escape) press(VK_ESCAPE);
    EXPECT_EQ(error_text() == refusal, c.shown) << error_text();
    if (c.other) {
      EXPECT_EQ(error_text(), c.other);  // not ours to take away
    }
    set_error_message(nullptr);
    close_game_menu();
  }
}

// ---- leaving play ----

TEST_F(SlotMenus, QuitAndMainMenuSaveTheGameFirst)
{
  struct Case
  {
    const char* what;
    bool from_map;  // the universe screen's Main menu, else the game menu's item
    int item;       // of the game menu: 2 Main menu, 5 Quit (which asks first)
    bool quits;
  } cases[] = {
      {"game menu, Main menu", false, 2, false},
      {"game menu, Quit", false, 5, true},
      {"universe map, Main menu", true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove_all(saved_game_path(0, "").c_str(), ec);
    new_game(1, "first");
    cur_game_mode = c.from_map ? universe_mode : game_menu_mode;
    if (c.from_map) {
      open_universe_gui();
      tick();
      press(VK_UP);  // the list's last item
    } else {
      open_game_menu();
      tick();
      for (int i = 0; i < c.item; i++) press(VK_DOWN);
    }
    press(VK_RETURN);
    if (!c.from_map && c.item == 5) {
      press(VK_UP);  // "Quit the game?": from Back to Quit
      press(VK_RETURN);
    }
    EXPECT_EQ(tag_in_slot(0), "first");
    EXPECT_EQ(app_quit_requested, c.quits);
    if (!c.quits) {
      EXPECT_EQ(cur_game_mode, main_menu_mode);
    }
    app_quit_requested = false;
    cur_game_mode = nullptr;
    close_game_menu();
  }
}

// "Game saved" is a notice of the player's, not a developer message: it
// shows for five seconds, fades over one more and goes; the main menu,
// which leaves play, takes it away at once.
TEST_F(SlotMenus, GameSavedIsANoticeThatFadesAndGoesWithPlay)
{
  auto notice = [](float* alpha) {
    auto f = reinterpret_cast<const char* (*)(int, float*)>(dlsym(gameobj_dll_handle, "gameobj_notice_at"));
    EXPECT_NE(f, nullptr);
    const char* text = f ? f(0, alpha) : nullptr;
    return std::string(text ? text : "");
  };
  new_game(1, "first");
  cur_game_mode = game_menu_mode;
  clear_visual_log();
  open_game_menu();
  tick();
  press(VK_DOWN);
  press(VK_RETURN);  // "Save game"
  EXPECT_EQ(tag_in_slot(0), "first");
  EXPECT_EQ(visual_log_lines.num, 0);
  struct
  {
    float seconds;  // of menu ticks since the save
    const char* text;
    bool fading;
  } times[] = {{0.f, "Game saved", false}, {4.9f, "Game saved", false}, {5.5f, "Game saved", true}, {6.05f, "", false}};
  float at = 0.f;
  for (auto& t : times) {
    for (; at < t.seconds - 0.001f; at += 0.05f) tick();
    float alpha = 0.f;
    EXPECT_EQ(notice(&alpha), t.text) << t.seconds;
    if (t.text[0]) {
      EXPECT_EQ(alpha < 1.f, t.fading) << t.seconds << " s: " << alpha;
      EXPECT_GT(alpha, 0.f);
    }
  }
  press(VK_RETURN);  // "Save game" again, then "Main menu"
  EXPECT_EQ(notice(nullptr), "Game saved");
  press(VK_DOWN);
  press(VK_RETURN);
  EXPECT_EQ(cur_game_mode, main_menu_mode);
  EXPECT_EQ(notice(nullptr), "");
  cur_game_mode = nullptr;
  close_game_menu();
}

TEST_F(SlotMenus, AFailedSaveOnLeavingAsksToStayOrLeaveUnsaved)
{
  struct Case
  {
    const char* what;
    int item;        // of the game menu: 2 Main menu, 5 Quit (which asks first)
    int answer;      // 0 stay, 1 leave unsaved, -1 Escape
    const char* leave_label;
  } cases[] = {
      {"Main menu, stay", 2, 0, "Main menu without saving"},
      {"Main menu, Escape", 2, -1, "Main menu without saving"},
      {"Main menu, leave", 2, 1, "Main menu without saving"},
      {"Quit, stay", 5, 0, "Quit without saving"},
      {"Quit, leave", 5, 1, "Quit without saving"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    new_game(1, "first");
    run("universe.rawdelete(\"enteredWorld\");");  // a universe no save accepts
    cur_game_mode = game_menu_mode;
    open_game_menu();
    tick();
    for (int i = 0; i < c.item; i++) press(VK_DOWN);
    press(VK_RETURN);
    if (c.item == 5) {
      press(VK_UP);  // "Quit the game?": from Back to Quit
      press(VK_RETURN);
    }
    ASSERT_NE(game_menu_screen, nullptr);
    tick();
    EXPECT_EQ(title(), "The game was not saved");
    EXPECT_EQ(text(0), "Stay in the game");
    EXPECT_EQ(text(1), c.leave_label);
    EXPECT_EQ(error_text().rfind("Error saving the game:", 0), 0u) << error_text();
    EXPECT_EQ(cur_game_mode, game_menu_mode);
    EXPECT_FALSE(app_quit_requested);
    if (c.answer < 0) {
      press(VK_ESCAPE);
    } else {
      for (int i = 0; i < c.answer; i++) press(VK_DOWN);
      press(VK_RETURN);
    }
    bool left = c.answer == 1;
    if (!(left && c.item == 5)) {
      EXPECT_EQ(error_text(), "");  // the reason goes with the question
    }
    EXPECT_EQ(app_quit_requested, left && c.item == 5);
    EXPECT_EQ(cur_game_mode == main_menu_mode, left && c.item == 2);
    if (!left) {
      EXPECT_FALSE(universe.isNull());
      tick();
      EXPECT_EQ(title(), "Game menu");
    }
    EXPECT_EQ(tag_in_slot(0), "(none)");
    app_quit_requested = false;
    cur_game_mode = nullptr;
    close_game_menu();
  }
}
}  // namespace
