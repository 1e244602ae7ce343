/*
 * Implements the plug-in's helpers for land, fluid, spells, effects, GUI and objects. Most are
 * short passes into the world, spell, menu and effect code that first check their input and do
 * nothing when it is out of range. The second half gives the no-argument forms the game binds.
 * They fill in the typed forms' arguments from the current state, mostly aimed_point(),
 * player_pos(), spell_values() and left_spell/right_spell, and the queries among them write their
 * answer to the debug log. The class_names table, built from GAMEOBJ_LIST_CLASSES, is the one map
 * between class ids, class names and factories that new_gameobj_by_id and gameobj_id_by_name
 * share.
 */
#include "gameobj/boundNames.h"
#include "gameobj/devtools.h"
#include "gameobj/drawing.h"
#include "gameobj/effects.h"
#include "gameobj/mapView.h"
#include "gameobj/guiWidgets.h"
#include "gameobj/menuTooltip.h"
#include "gameobj/menus.h"
#include "gameobj/objectKinds.h"
#include "gameobj/pickups.h"
#include "gameobj/spellCast.h"
#include "gameobj/spellScreen.h"
#include "gameobj/spellValues.h"
#include "gameobj/universeView.h"

#include "gameshell/gameobjExports.h"
#include "gameshell/spells.h"
#include "gameshell/universe.h"
#include "scripting/fxScript.h"
#include "world/hmGen.h"

#include "engine/app.h"
#include "engine/d3d_render.h"
#include "engine/debug.h"
#include "engine/gui/guiElement.h"

#include <cmath>
#include <cstring>

namespace
{
vec4f rgba(float r, float g, float b, float a) { return make4f(r, g, b, a); }
vec4f up(float k) { return make4f(0.f, k, 0.f, 0.f); }

// Where the bound forms act: the land the view aims at, or the player's
// own place when the view meets no land.
vec4f aimed_point()
{
  const SpellAim aim = current_aim();
  // An aim off the land falls to the land under the player; with no local player, aim.target is
  // returned even when it is off the land.
  if (aim.onLand || !local_player) return aim.target;
  return plugin::get_land_pos_at(local_player->pos);
}

// With no player this is the origin, with w = 1 so it still counts as a point.
vec4f player_pos() { return local_player ? local_player->pos : make4f(0.f, 0.f, 0.f, 1.f); }

// The index of class T among the 53 list classes, from 1.
struct ClassName
{
  // The class name as the macro spells it; gameobj_id_by_name compares against it with strcmp.
  const char* name;
  BaseObject* (*make)(vec4f pos);
};
template <class T>
BaseObject* make_object(vec4f pos)
{
  // onLoaded runs straight after creation, so an object made here goes through the same set-up
  // step as one read from a save.
  T* obj = new_object<T>(pos);
  obj->onLoaded();
  return obj;
}
// Entry i holds the class whose id is i + 1; ids start at 1 so that 0 can mean "no such class".
const ClassName class_names[NUM_GAMEOBJ_LISTS] = {
#define BOUND_CLASS_NAME(cls) {#cls, make_object<cls>},
    GAMEOBJ_LIST_CLASSES(BOUND_CLASS_NAME)
#undef BOUND_CLASS_NAME
};
}  // namespace

namespace plugin
{
// ---- water, lava and land ----

void add_source_water(int cell, float amount)
{
  // A cell outside the grid, or a NaN or infinite amount, is dropped without a word.
  if (cell >= 0 && cell < HeightmapData::HMAP_SIZE * HeightmapData::HMAP_SIZE && std::isfinite(amount))
    add_cell_water(cell, amount);
}

WaterSource* add_water_source(vec4f at, float radius, float rate, float seconds)
{
  WaterSource* w = new_object<WaterSource>(at);
  w->radius = radius;
  w->rate = rate;
  w->timeLeft = seconds;
  // The splash is sized by the source's radius, the same 0.2 * radius that spawn_water_source_fx
  // uses.
  spawn_water_source_fx(at, radius);
  return w;
}

void simulate_water(float seconds)
{
  // Runs whole 0.05 s ticks, rounding up: 0.12 s runs at t = 0, 0.05 and 0.10, three ticks in all.
  // It stops at an hour (72000 ticks), and a NaN or non-positive time runs none.
  for (float t = 0.f; t < seconds && t < 3600.f; t += 0.05f) HeightmapData::simWater(0.05f);
}

void carve_crack(vec4f at, vec4f dir, float height)
{
  Point2 normal{dir[0], dir[2]};
  // The negated test also catches NaN. A direction that is vertical or zero has no horizontal
  // part, so the fault normal falls back to the z axis.
  if (!(normal.x * normal.x + normal.z * normal.z >= 1e-6f)) normal = Point2{0.f, 1.f};
  HeightmapData::genFault(Point2{at[0], at[2]}, normal, height, 0.5f, 4.f, nullptr, HeightmapData::GT_ROCK, 255,
                          HeightmapData::target_hmap);
}

void volcano_cone(float x, float z, float radius, float height) { bump_targets(x, z, radius, height); }

void add_source_lava(int cell, float amount)
{
  if (cell >= 0 && cell < HeightmapData::HMAP_SIZE * HeightmapData::HMAP_SIZE && std::isfinite(amount))
    add_cell_lava(cell, amount);
}

LavaSource* add_magic_volcano(vec4f at)
{
  const SpellValues* sv = spell_values(46);
  volcano_cone(at[0], at[2], sv->radius, VOLCANO_CONE);
  LavaSource* l = new_object<LavaSource>(at);
  // The lava wells from a smaller disc than the cone: a spell radius of 10 gives a source of
  // radius 4.
  l->radius = sv->radius * 0.4f;
  l->rate = sv->amount;
  l->timeLeft = sv->duration;
  return l;
}

vec4f pick_lightning_target(vec4f at, float radius)
{
  // The strike goes to nearest_world_image of the nearest creature's position as seen from `at`,
  // not to `at` itself.
  if (Creature* c = nearest_creature(at, radius)) return nearest_world_image(c->pos, at);
  return at;
}

void cast_lightning(vec4f at, float radius, float harm)
{
  lightning_strike(at[0], at[2], radius, harm);
  // The effect is placed on the land under the strike, whatever height `at` had.
  lightning_hit_fx(make4f(at[0], land_height(at[0], at[2]), at[2], 1.f));
}

// The missiles' own bursts, through an object in no list.
void apply_fireball(vec4f at)
{
  // A stack object, destroyed when the function returns; only its impact has effect.
  Fireball burst;
  burst.impact(at);
}

void add_water_globe(vec4f at)
{
  Waterball burst;
  burst.impact(at);
}

void create_hill(float x, float z, float radius, float height) { bump_targets(x, z, radius, height); }

// ---- spells ----

bool add_spell_to_grid(int id) { return add_spell_to_grid_place(id); }
bool pick_up_spell(int id) { return take_found_spell(id); }
// Id 0 never counts as held, whatever the grid holds.
bool player_has_spell(int id) { return id != 0 && grid_has_spell(id); }
void add_initial_spells() { add_initial_spell_set(); }

void remove_all_monsters()
{
  while (LandMonster_list.num) LandMonster_list.back()->destroy();
  while (BirdMonster_list.num) BirdMonster_list.back()->destroy();
  while (WyvernMonster_list.num) WyvernMonster_list.back()->destroy();
}

bool monsters_alive() { return LandMonster_list.num + BirdMonster_list.num + WyvernMonster_list.num > 0; }
Player* local_player_object() { return local_player; }

// ---- drawing ----

void do_inst_render(float t) { draw_objects(t); }
void render_world_map(float) { draw_world_map_view(); }

// ---- effects ----

void init_fx_data() { init_object_effects(); }

void spawn_fireball_fx(vec4f at, vec4f vel)
{
  call_fx_script("fire_burst", at, vel * v_splat(0.1f), rgba(1.f, 0.7f, 0.3f, 1.f), 0.15f);
}

void fireball_explode_fx(vec4f at, bool wet)
{
  call_fx_script(wet ? "steam_puff" : "fire_burst", at, up(1.f), rgba(1.f, 0.6f, 0.2f, 1.f), 1.5f);
}

void spawn_waterball_missile_fx(vec4f at, vec4f vel)
{
  call_fx_script("water_splash", at, vel * v_splat(0.1f), rgba(0.6f, 0.7f, 1.f, 1.f), 0.15f);
}

void spawn_magic_missile_fx(vec4f at, vec4f vel, uint32_t argb)
{
  // Unpacks the ARGB bytes into 0-1 channels, with alpha last: 0x80FF0000 gives (1, 0, 0, 0.502).
  const vec4f c = make4f(float((argb >> 16) & 255) / 255.f, float((argb >> 8) & 255) / 255.f,
                         float(argb & 255) / 255.f, float(argb >> 24) / 255.f);
  call_fx_script("magic_sparkle", at, vel * v_splat(0.1f), c, 0.15f);
}

void spawn_water_source_fx(vec4f at, float radius)
{
  call_fx_script("water_splash", at, up(2.f), rgba(0.6f, 0.7f, 1.f, 1.f), 0.2f * radius);
}

void spawn_water_sink_fx(vec4f at, float radius)
{
  call_fx_script("magic_sparkle", at, up(-1.f), rgba(0.3f, 0.4f, 0.9f, 1.f), 0.2f * radius);
}

void spawn_meteor_fx(vec4f at, vec4f vel)
{
  call_fx_script("fire_burst", at, vel * v_splat(0.1f), rgba(1.f, 0.6f, 0.2f, 1.f), 0.3f);
}

void meteor_explode_fx(vec4f at)
{
  call_fx_script("fire_burst", at, up(6.f), rgba(1.f, 0.6f, 0.2f, 1.f), 3.f);
  call_fx_script("smoke_column", at, make4f(0.3f, 0, 0.2f, 0), rgba(0.3f, 0.3f, 0.3f, 0.8f), 2.f);
}

void wyvern_death_fx(vec4f at)
{
  call_fx_script("fire_burst", at, up(2.f), rgba(1.f, 0.4f, 0.2f, 1.f), 1.f);
  call_fx_script("smoke_column", at, v_zero(), rgba(0.2f, 0.2f, 0.2f, 0.8f), 1.f);
}

void spawn_spellobj_fx(vec4f at, float strength)
{
  call_fx_script("magic_sparkle", at, up(1.f), rgba(0.8f, 0.7f, 1.f, 1.f), strength);
}

void lightning_hit_fx(vec4f at)
{
  call_fx_script("magic_sparkle", at, up(1.f), rgba(0.8f, 0.9f, 1.f, 1.f), 1.f);
  call_fx_script("smoke_column", at, v_zero(), rgba(0.4f, 0.4f, 0.45f, 0.6f), 0.5f);
}

void spawn_volcano_smoke_fx(vec4f at, float strength)
{
  call_fx_script("smoke_column", at, make4f(0.2f, 0.f, 0.1f, 0.f), rgba(0.25f, 0.22f, 0.2f, 0.8f), strength);
}

// ---- GUI ----

void update_tooltip(const char* text)
{
  if (text && *text)
    show_menu_tooltip(text);
  else
    hide_menu_tooltip();
}

void render_tooltip(float dt) { draw_menu_tooltip(dt); }

void init_tooltip()
{
  // Made hidden: the first tooltip then only sets its text.
  show_menu_tooltip("");
  // Showing "" and then hiding leaves the tooltip in its hidden state with empty text.
  hide_menu_tooltip();
}

void init_map_ui() { init_universe_ui(); }

void set_radio(BaseGuiElement* group, int index)
{
  if (!group) return;
  // Exactly one child ends up checked. An index of -1 or past the last child unchecks all of them.
  for (int i = 0; i < group->children.num; i++) set_element_checked(group->children[i], i == index, false);
}

int get_radio(const BaseGuiElement* group)
{
  if (!group) return -1;
  // Returns the first checked child, even if more than one is checked.
  for (int i = 0; i < group->children.num; i++)
    if (get_element_checked(group->children[i])) return i;
  return -1;
}

void set_slider(BaseGuiElement* slider, double value)
{
  if (!slider) return;
  const double top = get_element_max_value(slider);
  // The negated test sends NaN to 0 as well: with a maximum of 3, 5 becomes 3 and -2 becomes 0.
  if (!(value >= 0.0)) value = 0.0;
  if (value > top) value = top;
  set_element_value(slider, value, false);
}

void place_popup(BaseGuiElement* popup, float x, float y)
{
  if (!popup) return;
  const float w = popup->rect[2] - popup->rect[0], h = popup->rect[3] - popup->rect[1];
  // Below and right of the point; turned to the other side where it would
  // leave the screen.
  float px = x + 8.f, py = y + 8.f;
  // Example: on an 800-wide screen with a popup 100 wide at x = 750, px = 758 would end at 858, so
  // the popup goes to 642, left of the point.
  if (px + w > float(d3d_wd)) px = x - 8.f - w;
  if (py + h > float(d3d_ht)) py = y - 8.f - h;
  // A popup too large for either side is pinned to the screen's top-left edge instead of going off
  // it.
  px = std::fmax(0.f, px);
  py = std::fmax(0.f, py);
  popup->layout(make4f(px, py, px + w, py + h), 1.f);
}

void start_spell_pick_up_anim(int id) { start_pickup_anim(id); }
void show_screen_message(const char* text) { show_cast_message(text ? text : ""); }

void safely_close_game_menu()
{
  // Only raises the flag; the menu itself closes wherever should_close_game_menu is read.
  if (menu_is_open()) should_close_game_menu = true;
}

void reset_game_ui_screen()
{
  // The spells screen is closed before cur_game_screen is cleared.
  close_spells_screen();
  cur_game_screen = nullptr;
}

void set_game_ui_screen(BaseGuiScreen* screen) { cur_game_screen = screen; }

void set_world_icon_params(int index, float size, uint32_t c1, uint32_t c2, uint32_t c3)
{
  UniverseView* view = open_universe_view();
  // Rejects a missing map, an index outside the worlds, and any size that is not strictly between
  // 0 and 1000, NaN included.
  if (!view || index < 0 || index >= view->worlds.num || !(size > 0.f && size < 1000.f)) return;
  UniverseWorld& w = view->worlds[index];
  w.size = size;
  w.c1 = c1;
  w.c2 = c2;
  w.c3 = c3;
}

// ---- the land and the objects ----

vec4f get_land_pos_at(vec4f p) { return make4f(p[0], land_height(p[0], p[2]), p[2], 1.f); }

float get_land_change(float x, float z)
{
  const float fx = std::floor(x), fz = std::floor(z);
  const int cx = cell_coord(fx), cz = cell_coord(fz);
  const float tx = x - fx, tz = z - fz;
  auto change = [](int cx_, int cz_) {
    const int i = HeightmapData::cell_index(cx_, cz_);
    return HeightmapData::target_hmap[i] - HeightmapData::hmap[i];
  };
  // Bilinear blend of target minus current height over the four cells round (x, z). At x = 3.25, z
  // = 7.5 it weighs cells 3 and 4 by 0.75 and 0.25 along x, then rows 7 and 8 equally.
  const float a = lerp(change(cx, cz), change(cx + 1, cz), tx);
  const float b = lerp(change(cx, cz + 1), change(cx + 1, cz + 1), tx);
  // A non-finite position gives 0, no change.
  return std::isfinite(tx) && std::isfinite(tz) ? lerp(a, b, tz) : 0.f;
}

float get_land_change_at(vec4f p) { return get_land_change(p[0], p[2]); }

float get_water(float x, float z)
{
  const int cell = cell_under(x, z);
  return HeightmapData::water[cell >> 8][cell & 255].amount;
}

float get_water_at(vec4f p) { return get_water(p[0], p[2]); }

vec4f calc_land_norm(float x, float z)
{
  // Central differences one cell each way.
  const float dx = land_height(x + 1.f, z) - land_height(x - 1.f, z);
  const float dz = land_height(x, z + 1.f) - land_height(x, z - 1.f);
  // The 2 is the run of the central difference (one cell each way). A slope rising 1 per unit in x
  // gives dx = 2, so n = (-2, 2, 0), which normalises to about (-0.71, 0.71, 0).
  vec4f n = make4f(-dx, 2.f, -dz, 0.f);
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // A zero or non-finite length falls back to straight up.
  return std::isfinite(len) && len > 0.f ? n / v_splat(len) : make4f(0.f, 1.f, 0.f, 0.f);
}

vec4f calc_land_norm_at(vec4f p) { return calc_land_norm(p[0], p[2]); }

BaseObject* new_gameobj_by_id(int class_index, vec4f pos)
{
  // Ids run from 1 to NUM_GAMEOBJ_LISTS; anything else, or a non-finite position, makes no object.
  if (class_index < 1 || class_index > NUM_GAMEOBJ_LISTS) return nullptr;
  if (!std::isfinite(pos[0]) || !std::isfinite(pos[1]) || !std::isfinite(pos[2])) return nullptr;
  // w is forced to 1 so the factory always gets a point, whatever w came in.
  return class_names[class_index - 1].make(make4f(pos[0], pos[1], pos[2], 1.f));
}

int gameobj_id_by_name(const char* class_name)
{
  if (!class_name) return 0;
  for (int i = 0; i < NUM_GAMEOBJ_LISTS; i++)
    if (strcmp(class_names[i].name, class_name) == 0) return i + 1;
  return 0;
}

// ---- the forms the game binds: no arguments ----

void add_source_water() { add_source_water(cell_under(aimed_point()[0], aimed_point()[2]), 1.f); }
void add_water_source()
{
  const SpellValues* sv = spell_values(47);
  add_water_source(aimed_point(), sv->radius, sv->amount, sv->duration);
}
void simulate_water() { simulate_water(0.05f); }
void carve_crack()
{
  const SpellAim aim = current_aim();
  // The crack runs across the aim's direction.
  carve_crack(aimed_point(), aim.dir, spell_values(41)->amount);
}
void volcano_cone()
{
  const vec4f at = aimed_point();
  volcano_cone(at[0], at[2], spell_values(46)->radius, VOLCANO_CONE);
}
void add_source_lava() { add_source_lava(cell_under(aimed_point()[0], aimed_point()[2]), 1.f); }
void add_magic_volcano() { add_magic_volcano(aimed_point()); }
void pick_lightning_target()
{
  // Searches four times the spell's radius.
  const vec4f t = pick_lightning_target(aimed_point(), spell_values(51)->radius * 4.f);
  debug("gameobj: lightning target %.1f %.1f %.1f", t[0], t[1], t[2]);
}
void cast_lightning()
{
  const SpellValues* sv = spell_values(51);
  cast_lightning(pick_lightning_target(aimed_point(), sv->radius * 4.f), sv->radius, sv->amount);
}
void apply_fireball() { apply_fireball(aimed_point()); }
void add_water_globe() { add_water_globe(aimed_point()); }
void create_hill()
{
  const vec4f at = aimed_point();
  const SpellValues* sv = spell_values(44);
  create_hill(at[0], at[2], sv->radius, sv->amount);
}
void add_spell_to_grid()
{
  // The spells on the buttons belong in the grid (a damaged choice may lack them).
  add_spell_to_grid(left_spell);
  add_spell_to_grid(right_spell);
}
void pick_up_spell()
{
  if (!local_player) return;
  if (SpellObject* s = touched_spell_object(local_player->pos)) {
    // The spell object is destroyed whether or not the pick-up succeeds.
    pick_up_spell(s->spellId);
    s->destroy();
  }
}
void player_has_spell()
{
  debug("gameobj: the player holds the left spell %d: %s, the right spell %d: %s", left_spell,
        player_has_spell(left_spell) ? "yes" : "no", right_spell, player_has_spell(right_spell) ? "yes" : "no");
}
void do_inst_render() { do_inst_render(0.f); }
void spawn_fireball_fx() { spawn_fireball_fx(aimed_point(), v_zero()); }
// Only a positive reading counts as wet, so lava, which reads below 0, gives fire rather than
// steam.
void fireball_explode_fx() { fireball_explode_fx(aimed_point(), get_water_at(aimed_point()) > 0.f); }
void spawn_waterball_missile_fx() { spawn_waterball_missile_fx(aimed_point(), v_zero()); }
void spawn_magic_missile_fx() { spawn_magic_missile_fx(aimed_point(), v_zero(), 0xFFC0B0FFu); }
void spawn_water_source_fx() { spawn_water_source_fx(aimed_point(), spell_values(47)->radius); }
void spawn_water_sink_fx() { spawn_water_sink_fx(aimed_point(), spell_values(48)->radius); }
void spawn_meteor_fx() { spawn_meteor_fx(aimed_point(), v_zero()); }
void meteor_explode_fx() { meteor_explode_fx(aimed_point()); }
void wyvern_death_fx() { wyvern_death_fx(aimed_point()); }
void spawn_spellobj_fx() { spawn_spellobj_fx(aimed_point(), 1.f); }
void lightning_hit_fx() { lightning_hit_fx(aimed_point()); }
void spawn_volcano_smoke_fx() { spawn_volcano_smoke_fx(aimed_point(), 1.f); }
void update_tooltip()
{
  // The tooltip belongs to the menus: none shows while none is open.
  if (!menu_is_open()) hide_menu_tooltip();
}
// Uses the GUI's own frame time.
void render_tooltip() { render_tooltip(gui_frame_dt()); }
void set_radio() { debug("gameobj: set_radio: no radio buttons in the game's screens"); }
void get_radio() { debug("gameobj: get_radio: no radio buttons in the game's screens"); }
void set_slider() { debug("gameobj: set_slider: no slider in the game's screens"); }
void place_popup() { debug("gameobj: place_popup: no pop-up in the game's screens"); }
void render_world_map() { render_world_map(0.f); }
// Plays the animation for whatever spell sits on the left button.
void start_spell_pick_up_anim() { start_spell_pick_up_anim(left_spell); }
void show_screen_message() { show_screen_message(""); }
void set_game_ui_screen()
{
  // With the spells screen closed, the current screen is left as it is.
  if (spells_screen_open()) set_game_ui_screen(spells_gui_screen);
}
void set_world_icon_params()
{
  // The icons as the universe gives them, after a change of it.
  if (UniverseView* view = open_universe_view()) load_universe_view(view);
}
void get_local_player() { debug("gameobj: the local player is %s", local_player ? "there" : "missing"); }
void get_land_pos_at()
{
  const vec4f p = get_land_pos_at(player_pos());
  debug("gameobj: the land under the player is at %.2f %.2f %.2f", p[0], p[1], p[2]);
}
void get_land_change() { debug("gameobj: the land under the player moves by %.3f", get_land_change_at(player_pos())); }
void get_land_change_at() { debug("gameobj: the land aimed at moves by %.3f", get_land_change_at(aimed_point())); }
void get_water() { debug("gameobj: fluid under the player %.3f", get_water_at(player_pos())); }
void get_water_at() { debug("gameobj: fluid where aimed %.3f", get_water_at(aimed_point())); }
void calc_land_norm()
{
  const vec4f n = calc_land_norm_at(player_pos());
  debug("gameobj: the land's normal under the player %.2f %.2f %.2f", n[0], n[1], n[2]);
}
void calc_land_norm_at()
{
  const vec4f n = calc_land_norm_at(aimed_point());
  debug("gameobj: the land's normal where aimed %.2f %.2f %.2f", n[0], n[1], n[2]);
}
void are_any_monsters_alive() { debug("gameobj: creatures alive: %s", monsters_alive() ? "yes" : "no"); }
void new_gameobj_by_id() { debug("gameobj: new_gameobj_by_id: no class given, nothing made"); }
void gameobj_id_by_name() { debug("gameobj: gameobj_id_by_name: no name given"); }
}  // namespace plugin
