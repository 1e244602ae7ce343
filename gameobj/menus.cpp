// The plug-in's menu screens: the main menu, the game menu, the universe
// map's list, the credits and the cheats, and the open screen's tick and
// frame. The widget is menuWidget.h; the slot lists, the new-game flow and
// leaving play fill their own screens (slotMenus.h, newGame.h, leavePlay.h).
#include "gameobj/menus.h"

#include "gameobj/controlsScreen.h"
#include "gameobj/devtools.h"
#include "gameobj/leavePlay.h"
#include "gameobj/menuTooltip.h"
#include "gameobj/menuWidget.h"
#include "gameobj/newGame.h"
#include "gameobj/notices.h"
#include "gameobj/optionsScreen.h"
#include "gameobj/guiWidgets.h"
#include "gameobj/slotMenus.h"
#include "gameobj/spellCast.h"
#include "gameobj/universeView.h"

#include "gameshell/gameModes.h"
#include "gameshell/gameobjExports.h"
#include "gameshell/universe.h"

#include "engine/app.h"
#include "engine/d3d_render.h"
#include "engine/debug.h"
#include "engine/font.h"
#include "engine/input.h"
#include "engine/visualLog.h"

#include <algorithm>
#include <cmath>
#include "scripting/hmGenScript.h"
#include "scripting/hmGenScriptServices.h"

namespace
{
void fill_universe_menu(Menu& m);

// The map of the worlds under the menu of the worlds.
class UniverseScreen : public MenuScreen<universe_screen_Class, &universe_screen>
{
public:
  UniverseView* view = nullptr;
  float downX = 0.f, downY = 0.f;
  int lastPointed = -1;

  void universeChanged() override { fill_universe_menu(menu); }
  void build()
  {
    if (!view) {
      view = new_universe_view();
      root = view;
    }
    load_universe_view(view);
    build_menu(this, menu, true);
  }
  void update() override
  {
    if (menu.dirty) build();
    update_menu_screen(this, menu);
    // A world under the pointer on the map takes the focus of the list.
    if (universe_screen == this && hovered == view) {
      float x = 0.f, y = 0.f;
      getMousePos(&x, &y);
      int w = universe_view_world_at(view, x, y);
      if (w >= 0 && w != lastPointed) menu.selected = w;
      lastPointed = w;
    }
  }
  // A click on the map (a press and release without a drag) enters the
  // world under the pointer.
  void processInputEvent(NewGuiInputEvent* event, BaseGuiElement* target) override
  {
    int type = event->input.type;
    float x = event->input.x, y = event->input.y;
    BaseGuiScreen::processInputEvent(event, target);
    if (target != view) return;
    if (type == INPUT_BUTTON_DOWN) {
      downX = x;
      downY = y;
    } else if (type == INPUT_BUTTON_UP && fabsf(x - downX) < 5.f && fabsf(y - downY) < 5.f) {
      int w = universe_view_world_at(view, x, y);
      if (w >= 0) {
        debug("universe map: world %d clicked", w);
        menu.pending = w;
      }
    }
    if (type == INPUT_BUTTON_UP || type == INPUT_WHEEL) logView();
  }
  // Where the view went after a drag or a wheel step, and where the first
  // world now stands on the screen.
  void logView()
  {
    float sx = 0.f, sy = 0.f;
    if (view->worlds.num) {
      sx = view->viewOrigin[0] + view->worlds[0].x * view->viewScale[0];
      sy = view->viewOrigin[1] + view->worlds[0].y * view->viewScale[1];
    }
    debug("universe map: centre %.0f %.0f, extent %.0f, world 0 at %.0f %.0f", view->centreX, view->centreY,
          view->extent, sx, sy);
  }
  void draw(float dt) override
  {
    if (menu.dirty) build();
    show_focus(menu);
    restyle();
    view->hot = menu.selected < view->worlds.num ? menu.selected : -1;
    begin_gui_pass();
    draw_universe_view(view, gui_batch);
    end_gui_pass();
    begin_gui_pass();
    menu.panel->draw(gui_batch, dt);
    end_gui_pass();
  }
  static BaseGuiScreen* create() { return new UniverseScreen(); }
};

// ---- actions ----

void quit(int) { app_quit_requested = true; }
void close_with(int) { should_close_game_menu = true; }
void every_spell(int) { give_every_spell(); }

// Where Back (the item, or Escape) leads from a screen that a menu's item
// opened: that menu, the focus on that item.
const struct
{
  bool gameMenu;  // else the main menu
  const char* item;
} BACK_TO[] = {
    {false, "Load game"},  // BACK_MAIN_LOAD
    {false, "Controls"},   // BACK_MAIN_CONTROLS
    {false, "Options"},    // BACK_MAIN_OPTIONS
    {false, "Credits"},    // BACK_MAIN_CREDITS
    {true, "Controls"},    // BACK_GAME_CONTROLS
    {true, "Options"},     // BACK_GAME_OPTIONS
    {true, "Quit"},        // BACK_GAME_QUIT
};

// The same for a screen of its own kind, whose Back takes no argument.
template <int Where>
void back_to_screen()
{
  back_to(Where);
}

// The Credits screen says what its item's tooltip promises: who made the
// game, and with what.
const char* const CREDITS_WHO = "Made by the Quillmere developers";
const char* const CREDITS_WITH = "Made with Squirrel, SDL, OpenGL and OpenAL";

void show_credits(int)
{
  Menu* m = open_screen<CreditsScreen>(credits_screen);
  if (!m) return;
  m->title = "Credits";
  m->width = 640.f;  // the libraries' line whole
  m->addText(CREDITS_WHO);
  m->addText(CREDITS_WITH);
  m->addBack(back_to, BACK_MAIN_CREDITS, "Back to the main menu");
}

// The tooltips of the items both menus hold.
const char* const TIP_CONTROLS = "Choose the keys of the eleven controls";
const char* const TIP_OPTIONS = "Picture, sound and mouse settings";

// The argument: 1 from the game menu, 0 from the main menu.
void show_controls(int from_game)
{
  open_controls_screen(from_game ? back_to_screen<BACK_GAME_CONTROLS> : back_to_screen<BACK_MAIN_CONTROLS>);
}
void show_options(int from_game)
{
  open_options_screen(from_game ? back_to_screen<BACK_GAME_OPTIONS> : back_to_screen<BACK_MAIN_OPTIONS>);
}

void fill_main_menu(Menu& m)
{
  m.clear();
  m.title = "Quillmere";
  m.add("New game", new_game, 0, "Start a new universe in a free slot, or choose one to overwrite");
  m.add("Load game", show_slots, 0, "Go on with a saved game: choose its slot");
  m.add("Controls", show_controls, 0, TIP_CONTROLS);
  m.add("Options", show_options, 0, TIP_OPTIONS);
  m.add("Credits", show_credits, 0, "Who made the game, and with what");
  m.add("Quit", quit, 0, "Close the game");
}

void save(int)
{
  if (save_game())
    show_notice("Game saved");
  else
    own_banner(0.f);
}

void enter_world(int index)
{
  HSQUIRRELVM vm = universe.vm;
  if (!vm) return;
  sqbind::StackRestore restore(vm);
  sq_pushobject(vm, universe.o);
  sq_pushstring(vm, "enteredWorld", -1);
  sq_pushinteger(vm, index);
  if (SQ_SUCCEEDED(sq_set(vm, -3))) should_close_game_menu = true;
}

void fill_universe_menu(Menu& m)
{
  m.clear();
  m.title = "Universe";
  DynArray<UniverseWorld> worlds;
  read_universe_worlds(worlds);
  for (int i = 0; i < worlds.num; i++) {
    TempString<256> tip;
    tip.printf("%s, danger %d", worlds[i].title.c_str(), worlds[i].level);
    m.add(worlds[i].name.c_str(), enter_world, i, tip.c_str());
  }
  m.add("Main menu", leave_play, LEAVE_FROM_MAP, "Save the game and go back to the main menu");
}
}  // namespace

void back_to(int where)
{
  const bool game = BACK_TO[where].gameMenu;
  if (game)
    open_menu_game();
  else
    open_menu_main();
  if (open_menu) focus_item(*open_menu, BACK_TO[where].item);
}

void link_menus()
{
  main_menu_screen_Class::createScreen = MainMenuScreen::create;
  game_menu_screen_Class::createScreen = GameMenuScreen::create;
  universe_screen_Class::createScreen = UniverseScreen::create;
  game_slot_screen_Class::createScreen = SlotScreen::create;
  credits_screen_Class::createScreen = CreditsScreen::create;
  new_game_note_screen_Class::createScreen = NewGameNoteScreen::create;
  enter_world_screen_Class::createScreen = EnterWorldScreen::create;
  link_menu_tooltip();
  cheat_menu_screen_Class::createScreen = CheatScreen::create;
  init_gui_styles();
  // A reload released the old library's screens: the menu of the current
  // mode comes back (at start-up there is no mode yet).
  if (cur_game_mode == main_menu_mode)
    open_menu_main();
  else if (cur_game_mode == universe_mode)
    open_menu_universe();
  else if (cur_game_mode == game_menu_mode)
    open_menu_game();
}

// The main menu is outside play: a notice of the game left goes.
void open_menu_main()
{
  clear_notices();
  if (Menu* m = open_screen<MainMenuScreen>(main_menu_screen)) fill_main_menu(*m);
}

void open_menu_game()
{
  Menu* m = open_screen<GameMenuScreen>(game_menu_screen);
  if (!m) return;
  m->title = "Game menu";
  m->add("Resume", close_with, 0, "Back to the game");
  m->add("Save game", save, 0, "Save the game in its slot now");
  m->add("Main menu", leave_play, 0, "Save the game and go back to the main menu");
  m->add("Controls", show_controls, 1, TIP_CONTROLS);
  m->add("Options", show_options, 1, TIP_OPTIONS);
  m->add("Quit", ask_quit, 0, "Save the game and close it (asked first)");
  m->setBack(close_with, 0);
}

void open_menu_cheats()
{
  Menu* m = open_screen<CheatScreen>(cheat_menu_screen);
  if (!m) return;
  m->title = "Cheats";
  m->addCheck("Endless mana", &mana_cheat, "Spells cost no mana while this is on");
  m->addCheck("Monster spawning", &monster_spawn, "Creatures come to the worlds while this is on");
  m->add("Every spell", every_spell, 0, "Give the player all fifteen spells");
  m->add("Resume", close_with, 0, "Back to the game");
  m->setBack(close_with, 0);
}

void open_menu_universe()
{
  if (Menu* m = open_screen<UniverseScreen>(universe_screen)) fill_universe_menu(*m);
}

void close_menu()
{
#define MENU_RELEASE(name) \
  if (name##_screen) name##_screen->release();
  MENU_RELEASE(main_menu)
  MENU_RELEASE(game_menu)
  MENU_RELEASE(universe)
  MENU_RELEASE(game_slot)
  MENU_RELEASE(credits)
  MENU_RELEASE(new_game_note)
  MENU_RELEASE(enter_world)
  MENU_RELEASE(game_options)
  MENU_RELEASE(cheat_menu)
  MENU_RELEASE(game_controls)
#undef MENU_RELEASE
  open_menu = nullptr;
  open_screen_ptr = nullptr;
  should_close_game_menu = false;
  hide_menu_tooltip();
}

bool menu_is_open() { return open_screen_ptr != nullptr; }

UniverseView* open_universe_view()
{
  return universe_screen ? static_cast<UniverseScreen*>(universe_screen)->view : nullptr;
}

void adopt_menu_screen(BaseGuiScreen* screen, void (*update)(), void (*draw)(float dt))
{
  open_screen_ptr = screen;
  open_menu = nullptr;
  update_open = update;
  draw_open = draw;
}

void forget_menu_screen(BaseGuiScreen* screen)
{
  if (open_screen_ptr == screen) open_screen_ptr = nullptr;
}

void update_menu(float dt)
{
  tick_banner(dt);
  if (open_screen_ptr && update_open) update_open();
}

// The developer messages keep clear of the open screen's panel (the first
// child of its root): beside it on the left where a few words fit, else
// under it; on the screen's corner as usual when neither has room.
static void place_visual_log(const BaseGuiScreen* screen)
{
  if (!screen || !screen->root || screen->root->children.num == 0) return;
  const vec4f p = screen->root->children[0]->rect;  // pixels, y downward
  const int scale = 2, line = scale * bitmap_font.cellH, margin = line;
  const int x1 = int(p[0]) - line / 2, below = d3d_ht - int(p[3]) - line / 2;
  if (x1 - margin >= 6 * line)
    set_visual_log_area(margin, margin, x1, d3d_ht / 2, scale);
  else if (below - margin >= line)
    set_visual_log_area(std::max(margin, int(p[0])), margin, d3d_wd - margin, below, scale);
}

void draw_menu(float)
{
  float dt = gui_frame_dt();
  if (open_screen_ptr && draw_open) draw_open(dt);
  if (open_screen_ptr && open_screen_ptr->root && open_screen_ptr->root->children.num) {
    const vec4f panel = open_screen_ptr->root->children[0]->rect;
    const float p[4] = {panel[0], panel[1], panel[2], panel[3]};
    begin_gui_pass();
    draw_menu_notice(p);
    end_gui_pass();
  }
  place_visual_log(open_screen_ptr);
  draw_menu_tooltip(dt);
  end_gui_render();
}
