// Casting, mana, the spells' work and the saved spell choice.
#include "gameobj/spellCast.h"
#include "gameobj/notices.h"
#include "gameobj/buildings.h"
#include "gameobj/towers.h"
#include "gameobj/devtools.h"
#include "gameobj/effects.h"
#include "gameobj/sounds.h"
#include "gameobj/spellValues.h"

#include "gameshell/controls.h"
#include "gameshell/gameobjExports.h"
#include "gameshell/soundEvents.h"
#include "gameshell/spells.h"
#include "gameshell/universe.h"
#include "world/hmGen.h"
#include "world/houses.h"
#include "worldrender/scenePasses.h"
#include "scripting/fxScript.h"

#include "engine/debug.h"
#include "engine/utils.h"

#include <squirrel.h>

#include <cmath>
#include <cstring>

namespace
{
enum { HILL = 44, PIT = 45 };
const int SAVED_SPELLS = 2 + SPELL_GRID_NX * SPELL_GRID_NY;

TempString<128> message;
float message_time = 0.f;
int pickup_id = 0;
float pickup_time = 0.f;  // seconds of the found spell's showing left

vec4f spell_rgba(float r, float g, float b, float a) { return make4f(r, g, b, a); }

// A new spell object of that id at the target, or null for an unknown id.
Spell* new_spell_object(int id, vec4f at)
{
  switch (id) {
#define PLUGIN_NEW_SPELL(cls, sid) \
  case sid:                        \
    return new_object<cls>(at);
    PLUGIN_CAST_SPELLS(PLUGIN_NEW_SPELL)
#undef PLUGIN_NEW_SPELL
  }
  return nullptr;
}

// A missile of class T from the caster along the view.
template <class T>
T* launch(const SpellAim& aim, int id)
{
  const SpellValues* sv = spell_values(id);
  T* m = new_object<T>(aim.from + aim.dir * v_splat(1.5f));
  m->vel = aim.dir * v_splat(sv->speed);
  m->life = sv->duration;
  return m;
}

bool valid_spell(int64_t id) { return id == 0 || (id > 0 && id < 1000 && get_spell_info(int(id))); }
}  // namespace

// ---- aiming and casting ----

SpellAim current_aim()
{
  SpellAim aim;
  aim.from = cur_view_itm.row[3];
  aim.from[3] = 1.f;
  vec4f d = cur_view_itm.row[2];
  d[3] = 0.f;
  const float len = v_extract_x(v_length3(d));
  aim.dir = len > 1e-6f ? d / v_splat(len) : make4f(0, 0, 1, 0);
  // What the crosshair rests on, as a missile along the view meets it.
  float dist = MAX_CAST_RANGE;
  aim.onLand = trace_world_ray(aim.from, aim.dir, dist) != RAY_MISSED;
  aim.target = aim.from + aim.dir * v_splat(dist);
  aim.target[0] = wrap_into_world(aim.target[0]);
  aim.target[2] = wrap_into_world(aim.target[2]);
  return aim;
}

bool cast_spell(int id, const SpellAim& aim)
{
  const SpellInfo* info = get_spell_info(id);
  const SpellValues* sv = spell_values(id);
  if (!info || !sv || !local_player) return false;
  const float cost = mana_cheat ? 0.f : sv->mana;
  if (local_player->mana < cost) {
    TempString<128> text;
    text.printf("Not enough mana for %s", info->displayName);
    show_cast_message(text.c_str());
    debug("gameobj: not enough mana for %s (%.0f of %.0f)", info->displayName, local_player->mana, cost);
    failed_cast_sound();
    return false;
  }
  if (!world_has_room(ROOM_FOR_A_DEED)) {
    show_cast_message("The world holds all the objects it can: nothing more is cast");
    debug("gameobj: %s was not cast: the world holds all the objects it can", info->displayName);
    failed_cast_sound();
    return false;
  }
  Spell* s = new_spell_object(id, aim.target);
  if (!s) return false;
  if (!s->cast(aim)) {
    debug("gameobj: %s was not cast", info->displayName);
    s->destroy();
    failed_cast_sound();
    return false;
  }
  local_player->mana -= cost;
  debug("gameobj: cast %s (mana %.0f left) at (%.2f %.2f %.2f)", info->displayName, local_player->mana, aim.target[0],
        aim.target[1], aim.target[2]);
  return true;
}

void update_casting(float dt)
{
  update_cast_message(dt);
  if (!local_player) return;
  local_player->mana = fminf(PLAYER_MAX_MANA, local_player->mana + MANA_REGEN * dt);
}

int& spell_of_key(bool left_key) { return left_key != spell_buttons_swapped() ? left_spell : right_spell; }

const char* cast_message() { return message_time > 0.f ? message.c_str() : nullptr; }

void show_cast_message(const char* text)
{
  message = text;
  message_time = 2.5f;
}

void update_cast_message(float dt)
{
  message_time = message_time > dt ? message_time - dt : 0.f;
  pickup_time = pickup_time > dt ? pickup_time - dt : 0.f;
}

void start_pickup_anim(int id)
{
  if (!get_spell_info(id)) return;
  pickup_id = id;
  pickup_time = PICKUP_ANIM_TIME;
}

bool pickup_anim(int* id, float* progress)
{
  if (pickup_time <= 0.f) return false;
  *id = pickup_id;
  *progress = 1.f - pickup_time / PICKUP_ANIM_TIME;
  return true;
}

// ---- the spells' work ----

namespace
{
// Land spells need the view to meet the land, or a building (they work on
// the land under the point it meets).
bool need_land(const SpellAim& aim)
{
  if (aim.onLand) return true;
  show_cast_message("Aim at the land");
  return false;
}

void start_glow(Spell* s, float* glow_time)
{
  *glow_time = SPELL_GLOW_TIME;
  spell_glow_fx(s->pos);
}

// A land spell leaves the caster as a missile that does its work where it
// lands; the spell sparkles at the aimed point meanwhile.
template <class T, class S>
bool send_land_missile(S* spell, const SpellAim& aim, const char* cast_sound)
{
  if (!need_land(aim)) return false;
  const vec4f from = aim.from + aim.dir * v_splat(1.5f);
  aim_land_missile(new_object<T>(from), from, aim.target);
  spell_sound(cast_sound, aim.from);
  start_glow(spell, &spell->glow);
  return true;
}
}  // namespace

bool FireballSpell::cast(const SpellAim& aim)
{
  launch<Fireball>(aim, 39);
  spell_sound("fireball_cast", aim.from);
  pos = aim.from;
  return true;
}

bool WaterballSpell::cast(const SpellAim& aim)
{
  launch<Waterball>(aim, 40);
  spell_sound("generic_cast", aim.from);
  pos = aim.from;
  return true;
}

bool FaultSpell::cast(const SpellAim& aim) { return send_land_missile<FaultMissile>(this, aim, "generic_cast"); }

bool MeteorSpell::cast(const SpellAim& aim)
{
  // Onto a creature under the crosshair, else onto the land.
  vec4f target = aim.target;
  if (!creature_in_aim(aim, &target) && !need_land(aim)) return false;
  const SpellValues* sv = spell_values(43);
  // From high above, a little to the side, straight onto the target.
  const vec4f start = target + make4f(8.f, METEOR_HEIGHT, 6.f, 0.f);
  MeteorMissile* m = new_object<MeteorMissile>(start);
  const vec4f d = target - start;
  const float len = v_extract_x(v_length3(d));
  m->vel = d * v_splat(sv->speed / len);
  m->life = sv->duration + len / sv->speed;
  spell_sound("meteor_cast", target);
  pos = target;
  start_glow(this, &this->glow);
  return true;
}

bool HillSpell::cast(const SpellAim& aim) { return send_land_missile<HillMissile>(this, aim, "generic_cast"); }
bool PitSpell::cast(const SpellAim& aim) { return send_land_missile<PitMissile>(this, aim, "generic_cast"); }
bool VolcanoSpell::cast(const SpellAim& aim)
{
  return send_land_missile<VolcanoMissile>(this, aim, "generic_cast");
}
bool WaterSourceSpell::cast(const SpellAim& aim)
{
  return send_land_missile<WaterSourceMissile>(this, aim, "generic_cast");
}
bool WaterSinkSpell::cast(const SpellAim& aim)
{
  return send_land_missile<WaterSinkMissile>(this, aim, "generic_cast");
}
bool ThunderstormSpell::cast(const SpellAim& aim)
{
  return send_land_missile<ThunderstormMissile>(this, aim, "thstorm_cast");
}

bool HealingSpell::cast(const SpellAim&)
{
  local_player->health = fminf(PLAYER_MAX_HEALTH, local_player->health + spell_values(50)->amount);
  pos = local_player->pos;
  call_fx_script("magic_sparkle", pos - make4f(0, 1, 0, 0), make4f(0, 1, 0, 0), spell_rgba(0.5f, 1.f, 0.6f, 1.f), 2.f);
  play_sound_event("generic_cast");
  return true;
}

bool LightningSpell::cast(const SpellAim& aim)
{
  const SpellValues* sv = spell_values(51);
  // A creature under the crosshair is struck where the view meets its body,
  // in the air or on the ground; else the land the view meets.
  vec4f at;
  if (creature_in_aim(aim, &at)) {
    lightning_bolt_to(at);
    hurt_in_radius(at, sv->radius, sv->amount, getClassName());
    pos = at;
    spell_sound("lightning_cast", at);
    return true;
  }
  if (!need_land(aim)) return false;
  lightning_strike(aim.target[0], aim.target[2], sv->radius, sv->amount, getClassName());
  spell_sound("lightning_cast", aim.target);
  return true;
}

namespace
{
// A building of the templates (-1 castle, -2 tower) centred on the target
// cell; the land under it levels out toward it. Its foot, or false (with the
// reason on screen) when the site is taken.
bool build(const SpellAim& aim, int type, vec4f* foot)
{
  // Only the cell matters (the templates wrap): any target gives one.
  const int x = cell_coord(aim.target[0] + 0.5f), z = cell_coord(aim.target[2] + 0.5f);
  if (const char* refused = clear_building_site(x, z, type)) {
    show_cast_message(refused);
    return false;
  }
  HeightmapData::placeHouse(x, z, type, HeightmapData::target_hmap, false);
  const float fx = float(x & 255) + 0.5f, fz = float(z & 255) + 0.5f;
  *foot = make4f(fx, HeightmapData::target_hmap[HeightmapData::cell_index(x, z)], fz, 1.f);
  return true;
}
}  // namespace

bool CastleSpell::cast(const SpellAim& aim)
{
  vec4f at;
  if (!need_land(aim) || !build(aim, CASTLE_BUILDING, &at)) return false;
  CastleObject* castle = new_castle(at);
  // A player without a home takes the new castle as its home.
  if (!local_player->castle.get()) {
    local_player->castle = castle;
    castle->player = local_player;
    show_cast_message("The new castle is your home");
  }
  spell_sound("generic_cast", aim.target);
  start_glow(this, &this->glow);
  return true;
}

bool GuardTowerSpell::cast(const SpellAim& aim)
{
  vec4f at;
  if (!need_land(aim) || !build(aim, TOWER_BUILDING, &at)) return false;
  new_object<GuardTower>(at);
  spell_sound("generic_cast", aim.target);
  start_glow(this, &this->glow);
  return true;
}

// Carries the player into the portal nearest the aimed point; passing
// through it takes the player out of the world.
bool UsePortalSpell::cast(const SpellAim& aim)
{
  WorldPortal* best = nullptr;
  float best_d = 0.f;
  for (WorldPortal* p : WorldPortal_list) {
    const float dx = p->pos[0] - aim.target[0], dz = p->pos[2] - aim.target[2];
    const float d = fminf(fabsf(dx), 256.f - fabsf(dx)) + fminf(fabsf(dz), 256.f - fabsf(dz));
    if (!best || d < best_d) best = p, best_d = d;
  }
  if (!best) {
    show_cast_message("There is no portal in this world");
    return false;
  }
  local_player->pos = best->pos + make4f(0.f, 1.5f, 0.f, 0.f);
  pos = local_player->pos;
  play_sound_event("generic_cast");
  return true;
}

// ---- the spell choice ----

void clear_spell_grid()
{
  spell_grid_nx = SPELL_GRID_NX;
  spell_grid_ny = SPELL_GRID_NY;
  memset(spell_grid, 0, sizeof(spell_grid));
}

bool grid_has_spell(int id)
{
  for (auto& row : spell_grid)
    for (int v : row)
      if (v == id) return true;
  return false;
}

bool add_spell_to_grid_place(int id)
{
  if (!get_spell_info(id) || grid_has_spell(id)) return false;
  for (auto& r : spell_grid)
    for (int& v : r)
      if (v == 0) {
        v = id;
        return true;
      }
  return false;
}

void add_every_spell()
{
  for (const SpellInfo* row = spell_table; row->id; ++row) add_spell_to_grid_place(row->id);
}

void give_every_spell()
{
  clear_spell_grid();
  add_every_spell();
  debug("gameobj: every spell given");
}

void add_initial_spell_set()
{
  for (const SpellInfo* row = spell_table; row->id; ++row)
    for (int id : INITIAL_SPELLS)
      if (id == row->id) add_spell_to_grid_place(id);
}

bool take_found_spell(int id)
{
  const SpellInfo* info = get_spell_info(id);
  if (!info) return false;
  TempString<128> text;
  if (add_spell_to_grid_place(id))
    text.printf("You found the %s spell", info->displayName);
  else
    text.printf("You know the %s spell already", info->displayName);
  show_notice(text.c_str());
  start_pickup_anim(id);
  play_sound_event("pick_up_spell");
  debug("gameobj: picked up the %s spell", info->displayName);
  return true;
}

void init_spell_choice()
{
  clear_spell_grid();
  add_initial_spell_set();
  left_spell = HILL;
  right_spell = PIT;
}

void save_spell_choice()
{
  if (cur_game_info.isNull() || !cur_game_info.vm) return;
  HSQUIRRELVM vm = cur_game_info.vm;
  sqbind::StackRestore keep(vm);
  sq_pushobject(vm, cur_game_info.o);
  sq_pushstring(vm, "spells", -1);
  sq_newarray(vm, 0);
  const int head[2] = {left_spell, right_spell};
  for (int v : head) {
    sq_pushinteger(vm, v);
    sq_arrayappend(vm, -2);
  }
  for (auto& row : spell_grid)
    for (int v : row) {
      sq_pushinteger(vm, v);
      sq_arrayappend(vm, -2);
    }
  if (SQ_FAILED(sq_newslot(vm, -3, SQFalse))) debug("gameobj: can't keep the spell choice");
}

void load_spell_choice()
{
  init_spell_choice();
  if (cur_game_info.isNull() || !cur_game_info.vm || cur_game_info.getType() != OT_TABLE) return;
  HSQUIRRELVM vm = cur_game_info.vm;
  sqbind::StackRestore keep(vm);
  sq_pushobject(vm, cur_game_info.o);
  sq_pushstring(vm, "spells", -1);
  // A game from before the choice was kept held every spell; a damaged
  // choice keeps every spell too, so no found spell is lost with it.
  if (SQ_FAILED(sq_get(vm, -2))) {
    clear_spell_grid();
    add_every_spell();
    return;
  }
  if (sq_gettype(vm, -1) != OT_ARRAY || sq_getsize(vm, -1) != SAVED_SPELLS) {
    debug("gameobj: the saved spell choice is damaged; Hill and Pit and every spell instead");
    clear_spell_grid();
    add_every_spell();
    return;
  }
  int saved[SAVED_SPELLS];
  for (int i = 0; i < SAVED_SPELLS; ++i) {
    sq_pushinteger(vm, i);
    SQInteger v = -1;
    if (SQ_FAILED(sq_get(vm, -2)) || sq_gettype(vm, -1) != OT_INTEGER || SQ_FAILED(sq_getinteger(vm, -1, &v)) ||
        !valid_spell(v)) {
      debug("gameobj: the saved spell choice is damaged; Hill and Pit and every spell instead");
      clear_spell_grid();
      add_every_spell();
      return;
    }
    saved[i] = int(v);
    sq_pop(vm, 1);
  }
  left_spell = saved[0];
  right_spell = saved[1];
  memcpy(spell_grid, saved + 2, sizeof(spell_grid));
}
