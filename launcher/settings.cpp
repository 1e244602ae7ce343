/*
 * Holds the launcher's options as globals, moves them to and from the configuration store, builds
 * the screen's box tree and keeps its look in step with the options. The expected order is
 * load_settings, then build_launcher_screen, then update_settings_view. After that, each command
 * reaching LauncherHandler changes one option and calls update_settings_view again.
 * build_launcher_screen records the root, the shadow-row labels, the value labels and the note in
 * file-level pointers; update_settings_view and the hint handler work through those pointers.
 * Options reach the store only when Start or Quit calls save_settings.
 */
#include "launcher/settings.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "engine/config.h"

// These initial values must stay equal to the ones reset_settings sets, or a test that resets
// would see other defaults than a fresh start.
bool opt_fullscreen = false;
bool opt_antialiasing = false;
bool opt_vsync = true;
bool opt_object_shadows = true;
int opt_land_shadows = 2;
int opt_gfx_quality = 1;
int font_line_height = 8;

// Indexed by opt_gfx_quality and by a square's id minus CMD_QUALITY_LOW; load matches these names
// case-insensitively and save writes them as spelled here.
static const char* const quality_names[] = {"low", "high"};
// What the three land-shadow levels are called on the screen.
static const char* const land_shadow_names[] = {"low", "medium", "high"};

// Label text colour while a row applies, and the colour the two shadow rows' texts take at low
// quality.
static const uint32_t k_label_color = 0xffcccccc, k_dimmed_label_color = 0xff666666;

// The studio has no site of its own yet; the reserved example domain
// stands in for it.
static const char* const k_site_url = "https://quillmere.example/";

// The tree built last; the labels of the two shadow rows, which low quality
// leaves in place but switches off; the labels naming the chosen quality and
// level; the note saying why the shadow rows are off.
static GuiBox* screen_root = nullptr;
static GuiBox* land_shadows_label = nullptr;
static GuiBox* object_shadows_label = nullptr;
static GuiBox* quality_value = nullptr;
static GuiBox* land_shadows_value = nullptr;
static GuiBox* shadows_note = nullptr;

LauncherHandler launcher_handler;

// Restores every option variable except font_line_height, which init_launcher sets from the font.
void reset_settings()
{
  opt_fullscreen = false;
  opt_antialiasing = false;
  opt_vsync = true;
  opt_object_shadows = true;
  opt_land_shadows = 2;
  opt_gfx_quality = 1;
}

// Each value keeps its current setting when its key is missing, so load after reset_settings gives
// defaults for absent keys; for example stored flags 13 (1+4+8) turn on fullscreen, vsync and
// object shadows and leave anti-aliasing off.
void load_settings()
{
  int flags = 0;
  if (get_config_int("flags", &flags)) {
    opt_fullscreen = (flags & 1) != 0;
    opt_antialiasing = (flags & 2) != 0;
    opt_vsync = (flags & 4) != 0;
    opt_object_shadows = (flags & 8) != 0;
  }
  // No range check: an out-of-range level is kept and shown as "level N" by set_value_texts.
  get_config_int("land_shadows", &opt_land_shadows);
  char quality[32];
  // A stored name matching neither entry leaves the quality as it was.
  if (get_config_str("gfx_quality", quality, sizeof(quality))) {
    for (int i = 0; i < 2; ++i) {
      if (strcasecmp(quality, quality_names[i]) == 0) {
        opt_gfx_quality = i;
        break;
      }
    }
  }
}

// Packs the four switches into bits 0-3; with only vsync and object shadows on, bits is 4+8=12.
// Mask 15 limits the write to those four bits.
void save_settings()
{
  int bits = (opt_fullscreen ? 1 : 0) + (opt_antialiasing ? 2 : 0) + (opt_vsync ? 4 : 0) + (opt_object_shadows ? 8 : 0);
  set_config_int_bits("flags", 15, bits);
  set_config_int("land_shadows", opt_land_shadows);
  // Any non-zero quality is written as "high", matching how the screen names it.
  set_config_str("gfx_quality", quality_names[opt_gfx_quality == 0 ? 0 : 1], -1);
}

// ------------------------------------------------------------ builders --

// One px-unit: a pixel at pixel scale 1.
static GuiLen px_unit() { return gui_units(1.0f / float(font_line_height)); }

// snprintf with "%s" copies the text cut to the size of the box's field and ends it with a
// terminator.
static void set_text(GuiBox* box, const char* text) { snprintf(box->text, sizeof(box->text), "%s", text); }
static void set_name(GuiBox* box, const char* name) { snprintf(box->name, sizeof(box->name), "%s", name); }

// size points to two lengths (width, height); scale and the alignments are narrowed to the box's
// byte-sized fields.
GuiBox* add_gui_label(GuiBox* parent, const char* text, uint32_t color, int scale, int align_h, int align_v,
                      const GuiLen* margins, const GuiLen* paddings, const GuiLen* size)
{
  GuiBox* box = new_gui_box(size[0], size[1], margins, paddings, parent);
  set_text(box, text);
  box->textColor = color;
  box->textScale = uint8_t(scale);
  box->alignH = int8_t(align_h);
  box->alignV = int8_t(align_v);
  return box;
}

// The look of one face of a button or toggle. name is how set_toggle_look, dim_square and
// set_square_borders find the face later. offset shifts the face by one px-unit.
struct FaceLook
{
  const char* name;
  uint32_t background, text, top_left, bottom_right;
  bool offset;
};

// The pressed face has the over face's colours and differs only by the one px-unit shift.
static const FaceLook button_faces[3] = {
    {".normal", 0xff323232, 0xffc8c8c8, 0xff505050, 0xff1e1e1e, false},
    {".over", 0xff646464, 0xffffffff, 0xff828282, 0xff464646, false},
    {".pressed", 0xff646464, 0xffffffff, 0xff828282, 0xff464646, true},
};

// The text colour is 0 because toggles carry no text; the backgrounds are overwritten by
// set_toggle_look as soon as the toggle is built.
static const FaceLook toggle_faces[3] = {
    {".normal", 0xff221100, 0, 0xff808080, 0xff808080, false},
    {".over", 0xff884411, 0, 0xff808080, 0xff808080, false},
    {".pressed", 0xffee8822, 0, 0xff808080, 0xff808080, false},
};

// The outer box with the three faces and the two behaviours.
static GuiBox* add_faced_box(GuiBox* parent, int id, const char* text, int scale, GuiLen face_w, GuiLen face_h,
                             const GuiLen* margins, const GuiLen* paddings, const FaceLook* looks)
{
  // The outer box carries the command id; its three faces are children of equal size, and each
  // face's border is one px-unit on every side.
  GuiBox* outer = new_gui_box(gui_auto(), gui_auto(), margins, paddings, parent);
  outer->id = id;
  const GuiLen px = px_unit();
  for (int i = 0; i < 3; ++i) {
    const FaceLook& look = looks[i];
    GuiBox* face = new_gui_box(face_w, face_h, nullptr, nullptr, outer);
    set_name(face, look.name);
    if (text) {
      set_text(face, text);
      face->textColor = look.text;
      face->textScale = uint8_t(scale);
    }
    face->background = look.background;
    for (int side = 0; side < 4; ++side) face->borderLen[side] = px;
    face->borderColor[GUI_TOP] = face->borderColor[GUI_LEFT] = look.top_left;
    face->borderColor[GUI_RIGHT] = face->borderColor[GUI_BOTTOM] = look.bottom_right;
    if (look.offset) face->offsetX = face->offsetY = px;
  }
  outer->applyBehaviour("solidBox");
  outer->applyBehaviour("button");
  return outer;
}

GuiBox* add_gui_button(GuiBox* parent, int id, const char* text, int scale, GuiLen face_w, GuiLen face_h,
                       const GuiLen* margins, const GuiLen* paddings)
{
  return add_faced_box(parent, id, text, scale, face_w, face_h, margins, paddings, button_faces);
}

GuiBox* add_gui_toggle(GuiBox* parent, int id, bool on, GuiLen square_w, GuiLen square_h, const GuiLen* margins,
                       const GuiLen* paddings)
{
  GuiBox* box = add_faced_box(parent, id, nullptr, 1, square_w, square_h, margins, paddings, toggle_faces);
  // Passing !on as pressed_on makes the pressed face preview the state a click would switch to.
  set_toggle_look(box, on, !on);
  return box;
}

// Both a null toggle and a missing face are skipped, so callers may pass findById results without
// checking.
void set_toggle_look(GuiBox* toggle, bool on, bool pressed_on)
{
  if (!toggle) return;
  if (GuiBox* f = toggle->findByName(".normal")) f->background = on ? 0xffaa4411 : 0xff000000;
  if (GuiBox* f = toggle->findByName(".over")) f->background = on ? 0xffee8822 : 0xff221100;
  if (GuiBox* f = toggle->findByName(".pressed")) f->background = pressed_on ? 0xffee8822 : 0xff221100;
}

// ---------------------------------------------------------------- screen --

struct OptionRow
{
  // top is the row's top margin in units; the row's squares take the consecutive ids first_id to
  // first_id+squares-1.
  float top;
  const char* label;
  int first_id, squares;
};

// Each row's ids must run consecutively: the land-shadow row uses ids 8-10 and the quality row
// uses ids 11-12, as build and update assume.
static const OptionRow option_rows[] = {
    {6.5f, "Fullscreen", CMD_FULLSCREEN, 1},
    {9.f, "VSync", CMD_VSYNC, 1},
    {11.5f, "Graphics quality", CMD_QUALITY_LOW, 2},
    {14.f, "Anti-aliasing", CMD_ANTIALIASING, 1},
    {16.5f, "Land shadows", CMD_LAND_SHADOWS_0, 3},
    {19.f, "Object shadows", CMD_OBJECT_SHADOWS, 1},
};

// Shadows are drawn at high quality only: at low quality their rows are
// switched off (dimmed, and their squares take no clicks).
static bool shadows_apply() { return opt_gfx_quality != 0; }

// True for ids 7 to 10, the squares that low quality switches off.
static bool is_shadow_option(int id)
{
  return id == CMD_OBJECT_SHADOWS || (id >= CMD_LAND_SHADOWS_0 && id <= CMD_LAND_SHADOWS_0 + 2);
}

// The name of what a square of a several-choice row selects; null for others.
static const char* choice_name(int id)
{
  // Maps id to an index into the name table; for example, id 9 gives land_shadow_names[1],
  // "medium".
  if (id >= CMD_QUALITY_LOW && id <= CMD_QUALITY_HIGH) return quality_names[id - CMD_QUALITY_LOW];
  if (id >= CMD_LAND_SHADOWS_0 && id <= CMD_LAND_SHADOWS_0 + 2) return land_shadow_names[id - CMD_LAND_SHADOWS_0];
  return nullptr;
}

// Rewrites both value labels to the chosen options, for example "level 5" when opt_land_shadows is
// 5; each label is skipped while it is still null before build.
static void set_value_texts()
{
  if (quality_value) set_text(quality_value, quality_names[opt_gfx_quality == 0 ? 0 : 1]);
  if (land_shadows_value) {
    if (opt_land_shadows >= 0 && opt_land_shadows <= 2)
      set_text(land_shadows_value, land_shadow_names[opt_land_shadows]);
    else
      snprintf(land_shadows_value->text, sizeof(land_shadows_value->text), "level %d", opt_land_shadows);
  }
}

// Pointing at a square of a several-choice row names its choice beside the
// row; leaving it names the chosen one again. Never handles the event, so
// the square's button behaviour still gets it.
class ChoiceHintHandler final : public GuiEventHandler
{
public:
  // Only squares of multi-choice rows get this handler, so box->id is always 8-12 here.
  ChoiceHintHandler() : GuiEventHandler(GUI_EV_ENTER | GUI_EV_LEAVE) {}
  int handleEvent(GuiEvent& event, GuiBox* box, int) override
  {
    // Restoring first means a leave event, or an enter on a switched-off shadow square, shows the
    // chosen value again.
    set_value_texts();
    if (event.code == GUI_EV_ENTER && box->isVisible() && (shadows_apply() || !is_shadow_option(box->id))) {
      // Ids up to 10 belong to the land-shadow row; the only larger ones reaching here, 11 and 12,
      // are quality squares.
      GuiBox* value = box->id <= CMD_LAND_SHADOWS_0 + 2 ? land_shadows_value : quality_value;
      if (value && choice_name(box->id)) set_text(value, choice_name(box->id));
    }
    return 0;
  }
  void attach(GuiBox*) override {}
  void detach(GuiBox*) override {}
};
static ChoiceHintHandler choice_hint_handler;

// A square that takes no clicks is drawn dim, its state still readable.
static void dim_square(GuiBox* square, bool on)
{
  if (!square) return;
  // Two dim backgrounds keep on and off apart, and every border turns the same grey.
  const uint32_t face = on ? 0xff553322 : 0xff111111;
  for (const char* name : {".normal", ".over", ".pressed"}) {
    GuiBox* f = square->findByName(name);
    if (!f) continue;
    f->background = face;
    for (uint32_t& c : f->borderColor) c = 0xff444444;
  }
}

// Restores the borders that dim_square overwrote, once shadows apply again.
static void set_square_borders(GuiBox* square, uint32_t color)
{
  if (!square) return;
  for (const char* name : {".normal", ".over", ".pressed"})
    if (GuiBox* f = square->findByName(name))
      for (uint32_t& c : f->borderColor) c = color;
}

// The root is 40 by 30 units, and each row is 15 by 3 units at its own top. Square k has right
// margin -2.5k, so each next square sits 2.5 units further right. For the three land-shadow
// squares, the last ends at 20 and the value label starts at 20.75.
GuiBox* build_launcher_screen()
{
  const GuiLen A = gui_auto(), zero = gui_units(0);
  const GuiLen no_padding[4] = {zero, zero, zero, zero};
  const GuiLen auto_size[2] = {A, A};

  const GuiLen root_margins[4] = {A, A, A, A};
  GuiBox* root = new_gui_box(gui_units(40), gui_units(30), root_margins, no_padding, nullptr);
  set_name(root, "root");
  root->background = 0xff222222;

  const GuiLen title_margins[4] = {gui_units(1), A, A, A};
  add_gui_label(root, "Quillmere", 0xffffffff, 4, 0, 0, title_margins, no_padding, auto_size);
  const GuiLen version_margins[4] = {gui_units(5), A, A, A};
  add_gui_label(root, "Version 0.22", 0xffffffff, 1, 0, 0, version_margins, no_padding, auto_size);

  for (const OptionRow& r : option_rows) {
    const GuiLen row_margins[4] = {gui_units(r.top), A, A, A};
    GuiBox* row = new_gui_box(gui_units(15), gui_units(3), row_margins, no_padding, root);
    set_name(row, r.label);
    const GuiLen label_margins[4] = {A, gui_px(0), gui_px(0), A};
    GuiBox* label = add_gui_label(row, r.label, k_label_color, 1, -1, 0, label_margins, no_padding, auto_size);
    for (int k = 0; k < r.squares; ++k) {
      const GuiLen square_margins[4] = {A, A, gui_units(-2.5f * float(k)), A};
      GuiBox* square = add_gui_toggle(row, r.first_id + k, false, gui_units(2), gui_units(2), square_margins,
                                      no_padding);
      // Only multi-choice rows get the hint handler, since only they have a value label.
      if (r.squares > 1) square->addHandler(&choice_hint_handler, 0);
    }
    if (r.squares > 1) {
      // The name of the chosen value, just past the row's last square.
      const GuiLen value_margins[4] = {A, gui_units(15.75f + 2.5f * float(r.squares - 1)), A, A};
      const GuiLen value_size[2] = {gui_units(6.5f), A};
      GuiBox* value = add_gui_label(row, "", k_label_color, 1, -1, 0, value_margins, no_padding, value_size);
      set_name(value, r.first_id == CMD_QUALITY_LOW ? "quality value" : "land shadows value");
      (r.first_id == CMD_QUALITY_LOW ? quality_value : land_shadows_value) = value;
    }
    // Kept so update_settings_view can dim these texts at low quality.
    if (r.first_id == CMD_LAND_SHADOWS_0) land_shadows_label = label;
    if (r.first_id == CMD_OBJECT_SHADOWS) object_shadows_label = label;
  }

  // Between the last row and the buttons, shown at low quality only.
  const GuiLen note_margins[4] = {gui_units(21.75f), A, A, A};
  // Built visible; update_settings_view decides whether it shows.
  shadows_note = add_gui_label(root, "Shadows are drawn at high quality only", 0xff999999, 1,
                               0, 0, note_margins, no_padding, auto_size);
  set_name(shadows_note, "shadows note");

  const GuiLen start_margins[4] = {A, A, gui_units(1), gui_units(2)};
  add_gui_button(root, CMD_START, "Start", 3, gui_units(11), gui_units(5), start_margins, no_padding);
  const GuiLen quit_margins[4] = {A, gui_units(1), A, gui_units(2)};
  add_gui_button(root, CMD_QUIT, "Quit", 3, gui_units(11), gui_units(5), quit_margins, no_padding);
  const GuiLen site_margins[4] = {A, A, A, gui_units(2)};
  add_gui_button(root, CMD_VISIT_SITE, "Visit site", 2, gui_units(13), gui_units(5), site_margins, no_padding);

  // Building again points update_settings_view and the handlers at the new tree.
  screen_root = root;
  return root;
}

// Does nothing before a tree is built. Borders are reset before any dimming, so switching back to
// high quality clears the dim look.
void update_settings_view()
{
  if (!screen_root) return;
  const bool enabled = shadows_apply();
  // The order must follow ids 4-7 (fullscreen, anti-aliasing, vsync, object shadows), because the
  // square is found as CMD_FULLSCREEN + i.
  const bool toggles[4] = {opt_fullscreen, opt_antialiasing, opt_vsync, opt_object_shadows};
  for (int i = 0; i < 4; ++i) {
    GuiBox* square = screen_root->findById(CMD_FULLSCREEN + i);
    set_toggle_look(square, toggles[i], !toggles[i]);
    set_square_borders(square, 0xff808080);
  }
  for (int id = CMD_LAND_SHADOWS_0; id <= CMD_LAND_SHADOWS_0 + 2; ++id) {
    GuiBox* square = screen_root->findById(id);
    // pressed_on is true because clicking a choice always selects it.
    set_toggle_look(square, opt_land_shadows == id - CMD_LAND_SHADOWS_0, true);
    set_square_borders(square, 0xff808080);
    if (!enabled) dim_square(square, opt_land_shadows == id - CMD_LAND_SHADOWS_0);
  }
  for (int id = CMD_QUALITY_LOW; id <= CMD_QUALITY_HIGH; ++id)
    set_toggle_look(screen_root->findById(id), opt_gfx_quality == id - CMD_QUALITY_LOW, true);
  // Runs after the toggle loop gave this square its normal look, so the dim look wins at low
  // quality.
  if (!enabled) dim_square(screen_root->findById(CMD_OBJECT_SHADOWS), opt_object_shadows);

  // The rows keep their place; their texts dim while they do not apply.
  const uint32_t label = enabled ? k_label_color : k_dimmed_label_color;
  for (GuiBox* box : {land_shadows_label, object_shadows_label, land_shadows_value})
    if (box) box->textColor = label;
  set_value_texts();
  // The note is hidden exactly when shadows apply.
  if (shadows_note) shadows_note->setHidden(enabled);
}

// -------------------------------------------------------------- commands --

LauncherActions launcher_actions = {nullptr, nullptr, nullptr};

// Non-command events return 0 and pass on untouched.
int LauncherHandler::handleEvent(GuiEvent& event, GuiBox*, int)
{
  if (event.code != GUI_EV_COMMAND) return 0;
  const int id = static_cast<GuiCommandEvent&>(event).id;
  switch (id) {
  case CMD_START:
    save_settings();
    if (launcher_actions.start_game) launcher_actions.start_game();
    if (launcher_actions.exit_launcher) launcher_actions.exit_launcher(0);
    return 1;
  case CMD_QUIT:
    save_settings();
    if (launcher_actions.exit_launcher) launcher_actions.exit_launcher(0);
    return 1;
  case CMD_VISIT_SITE:
    if (launcher_actions.open_site) launcher_actions.open_site(k_site_url);
    return 1;
  case CMD_OBJECT_SHADOWS:
  case CMD_LAND_SHADOWS_0:
  case CMD_LAND_SHADOWS_0 + 1:
  case CMD_LAND_SHADOWS_0 + 2:
    // Counted as handled so the click goes no further, but nothing changes.
    if (!shadows_apply()) return 1;   // switched off at low quality
    if (id == CMD_OBJECT_SHADOWS)
      opt_object_shadows = !opt_object_shadows;
    else
      opt_land_shadows = id - CMD_LAND_SHADOWS_0;
    break;
  case CMD_FULLSCREEN: opt_fullscreen = !opt_fullscreen; break;
  case CMD_ANTIALIASING: opt_antialiasing = !opt_antialiasing; break;
  case CMD_VSYNC: opt_vsync = !opt_vsync; break;
  case CMD_QUALITY_LOW:
  case CMD_QUALITY_HIGH: opt_gfx_quality = id - CMD_QUALITY_LOW; break;
  // Unknown ids return 0 so another handler may take them.
  default: return 0;
  }
  // Each option change only redraws the screen's look; nothing is stored until Start or Quit.
  update_settings_view();
  return 1;
}
