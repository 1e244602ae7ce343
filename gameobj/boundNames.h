// The plug-in's side of the names the game binds but never calls. Each
// name is the plug-in's own function for what it says, with the arguments
// it needs; the plug-in's code calls these. The game binds each name as a
// function of no arguments (gameshell/gameobjFuncs.h): that form does the
// same for the game's current state — at the point the view aims at, for
// the local player, on the open menu — and the queries among them write
// their answer to the debug log. Names the game has nothing for (the
// radio-button, slider and pop-up helpers: no screen of ours has them;
// making an object or naming a class without being told which) do nothing
// in that form but say so.
//
// Queries the game binds under a name of no arguments keep that name for
// the bound form; their typed form is named for its answer
// (local_player_object, monsters_alive).
//
// Main thread only; the drawing calls only inside a frame.
#pragma once

#include "gameobj/objects.h"

class BaseGuiElement;
class BaseGuiScreen;

namespace plugin
{
// ---- water, lava and land ----
void add_source_water(int cell, float amount);  // water into one cell
WaterSource* add_water_source(vec4f at, float radius, float rate, float seconds);
void simulate_water(float seconds);  // the fluid runs that long, a tick at a time
// A fault through `at` across the horizontal direction `dir`, `height` high.
void carve_crack(vec4f at, vec4f dir, float height);
void volcano_cone(float x, float z, float radius, float height);
void add_source_lava(int cell, float amount);
// A cone with lava welling from its top: the Volcano spell's work.
LavaSource* add_magic_volcano(vec4f at);
// The creature nearest `at` within radius, else `at` itself.
vec4f pick_lightning_target(vec4f at, float radius);
void cast_lightning(vec4f at, float radius, float harm);
// A fireball's burst at `at`: burns what is near (its sounds and flames).
void apply_fireball(vec4f at);
// A water globe bursting at `at`: water, deepest at the centre.
void add_water_globe(vec4f at);
void create_hill(float x, float z, float radius, float height);

// ---- spells ----
bool add_spell_to_grid(int id);
bool pick_up_spell(int id);
bool player_has_spell(int id);
void add_initial_spells();
void remove_all_monsters();
bool monsters_alive();
Player* local_player_object();

// ---- drawing ----
void do_inst_render(float t);
// The world map over the view while the map button or the developer asks for it.
void render_world_map(float t);

// ---- effects ----
void init_fx_data();
void spawn_fireball_fx(vec4f at, vec4f vel);
void fireball_explode_fx(vec4f at, bool wet);
void spawn_waterball_missile_fx(vec4f at, vec4f vel);
void spawn_magic_missile_fx(vec4f at, vec4f vel, uint32_t argb);
void spawn_water_source_fx(vec4f at, float radius);
void spawn_water_sink_fx(vec4f at, float radius);
void spawn_meteor_fx(vec4f at, vec4f vel);
void meteor_explode_fx(vec4f at);
void wyvern_death_fx(vec4f at);
void spawn_spellobj_fx(vec4f at, float strength);
void lightning_hit_fx(vec4f at);
void spawn_volcano_smoke_fx(vec4f at, float strength);

// ---- GUI ----
void update_tooltip(const char* text);  // null or "" hides it
void render_tooltip(float dt);
void init_tooltip();
void init_map_ui();
// Of the children of `group`, the one at `index` is checked, the others not.
void set_radio(BaseGuiElement* group, int index);
int get_radio(const BaseGuiElement* group);  // the checked child, -1 for none
// A slider's value, kept within 0 and its maximum.
void set_slider(BaseGuiElement* slider, double value);
// Moves `popup` (laid out already) beside the point (x, y), within the screen.
void place_popup(BaseGuiElement* popup, float x, float y);
void start_spell_pick_up_anim(int id);
void show_screen_message(const char* text);
void safely_close_game_menu();
void reset_game_ui_screen();
void set_game_ui_screen(BaseGuiScreen* screen);
// The universe map's icon of world `index`: its size and three colours.
void set_world_icon_params(int index, float size, uint32_t c1, uint32_t c2, uint32_t c3);

// ---- the land and the objects ----
vec4f get_land_pos_at(vec4f p);
float get_land_change(float x, float z);  // how far the land still moves there (target - now)
float get_land_change_at(vec4f p);
float get_water(float x, float z);        // fluid depth: water above 0, lava below
float get_water_at(vec4f p);
vec4f calc_land_norm(float x, float z);
vec4f calc_land_norm_at(vec4f p);
// A new object of the class with that index (1-53) at pos, null for another index.
BaseObject* new_gameobj_by_id(int class_index, vec4f pos);
int gameobj_id_by_name(const char* class_name);  // 1-53, 0 for none
}  // namespace plugin
