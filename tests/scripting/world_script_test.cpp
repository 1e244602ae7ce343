// The world script VM: what start-up registers, what every entry point does
// around the script (and when the script is missing or fails), the two error
// headers, the completion of a world after a script error, the hot reload of
// scripts and palettes, and the natives that write colours and run erosion.
// Each test runs its own small "gen/main.nut" from a throw-away program
// folder; file times are set explicitly, since a file rewritten in place
// within one tick of the file system's clock may keep its time.
#include <gtest/gtest.h>

#include "world_script_doubles.h"

#include "scripting/hmGenScript.h"
#include "scripting/palettes.h"
#include "scripting/scriptDumps.h"
#include "scripting/terrainNatives.h"
#include "scripting/worldGenClasses.h"

#include "engine/paths.h"
#include "engine/random.h"
#include "engine/timer.h"
#include "engine/visualLog.h"
#include "world/heightmapData.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <fcntl.h>
#include "support/set_for_scope.h"
#include "support/test_dir.h"
#include "support/failed_edits.h"
#include "scripting/scriptHeap.h"

using namespace sqbind;
using namespace HeightmapData;

namespace
{

// Gives an empty string when no message is set, since the buffer then holds no elements.
std::string error_text() { return error_message_text.num ? std::string(error_message_text.data) : std::string(); }

// A program folder of its own with gen/main.nut and gen/palettes.csv, and the
// world VM started on it.
class WorldScriptTest : public testing::Test
{
protected:
  // The throw-away program folder made for this test.
  std::string dir;
  // app_path as it was before the test, copied back in TearDown.
  char savedAppPath[260] = {0};
  // File time for the next write; each write moves it on by 10 seconds, so every rewrite looks
  // newer than the one before.
  time_t clock = 1600000000;

  // One palette row named sea; the palette tests read its ground colour, 0xFF204060, through
  // world_palettes.sea.ground.
  static constexpr const char* k_palettes = "name,ground,water\nsea,0xFF204060,0x80102030\n";

  // app_path is pointed at the new folder, with a trailing slash, before any VM starts, so
  // gen/main.nut and gen/palettes.csv resolve there. The doubles are reset and the plugin is bound
  // before start() creates the VM.
  void SetUp() override
  {
    dir = make_test_dir("worldvm");
    ASSERT_FALSE(dir.empty());
    std::filesystem::create_directories(dir + "/gen");
    memcpy(savedAppPath, app_path, sizeof(savedAppPath));
    snprintf(app_path, sizeof(app_path), "%s/", dir.c_str());
    reset_world_script_doubles();
    bind_test_plugin();
    set_error_message(nullptr);
    write("gen/palettes.csv", k_palettes);
  }

  void TearDown() override
  {
    shutdown_world_script();
    // The VM remembers its files across re-creation; each test starts afresh.
    world_script_vm.files.clear();
    set_error_message(nullptr);
    reset_world_script_doubles();
    memcpy(app_path, savedAppPath, sizeof(savedAppPath));
    std::filesystem::remove_all(dir);
  }

  // Writes in binary mode so the text reaches the file byte for byte. It then sets both the access
  // and modification times to clock with utimensat.
  void write(const char* name, const std::string& text)
  {
    std::string p = dir + "/" + name;
    FILE* f = fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
    timespec times[2] = {{clock, 0}, {clock, 0}};
    clock += 10;
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  }

  // main.nut is written before init_world_script, which loads it.
  void start(const std::string& main_nut)
  {
    write("gen/main.nut", main_nut);
    init_world_script();
  }

  // A new VM on new scripts (the VM remembers its files across re-creation).
  void restart(const std::string& main_nut)
  {
    // The file list is cleared between shutdown and start, so the new VM loads only the main.nut
    // written here.
    shutdown_world_script();
    world_script_vm.files.clear();
    start(main_nut);
  }

  HSQUIRRELVM vm() const { return world_script_vm.vm; }

  // The value of a script expression in the world VM.
  SqObject eval(const char* expr)
  {
    StackRestore restore(vm());
    std::string code = std::string("return (") + expr + ");";
    EXPECT_TRUE(compile_script_buffer(vm(), code.c_str(), (SQInteger)code.size(), "eval")) << expr;
    sq_pushroottable(vm());
    EXPECT_TRUE(SQ_SUCCEEDED(sq_call(vm(), 1, SQTrue, SQTrue))) << expr;
    return SqObject::fromStack(vm(), -1);
  }
  SQInteger evalInt(const char* expr)
  {
    SqObject v = eval(expr);
    // -999999 marks a result that is not an integer, so a float or null fails any integer
    // comparison.
    return sq_isinteger(v.o) ? sq_objtointeger(&v.o) : -999999;
  }
  bool run(const char* code)
  {
    // Returns false on a compile error or on an error thrown while running; no return value is
    // kept.
    StackRestore restore(vm());
    if (!compile_script_buffer(vm(), code, (SQInteger)strlen(code), "run")) return false;
    sq_pushroottable(vm());
    return SQ_SUCCEEDED(sq_call(vm(), 1, SQFalse, SQTrue));
  }
};

// True when target_hmap equals hmap and tmpw equals water, byte for byte across all HMAP_SIZE
// rows.
bool world_is_completed()
{
  return memcmp(target_hmap, hmap, sizeof(hmap)) == 0 && memcmp(tmpw, water, sizeof(WaterRow) * HMAP_SIZE) == 0;
}

// ---- start-up ----

TEST_F(WorldScriptTest, StartUpRegistersTheWholeScriptApi)
{
  // A generate_world stub is enough for start-up. The test checks that the universe and
  // game-object natives are each bound once and that every listed name is in the root table.
  start("function generate_world(name) {}\n");
  EXPECT_EQ(error_text(), "");
  EXPECT_EQ(world_script_calls.bindUniverse, 1);
  EXPECT_EQ(world_script_calls.bindGameobj, 1);
  static const char* const names[] = {
    // classes
    "ColorRamp", "FloatRamp", "HmapMask", "IntMap", "BitMap", "vec4f",
    // masks, maps and colours
    "apply_height_mask", "apply_water_mask", "repaint_land", "recolor_by_height", "recolor_land4", "make_map_index",
    "map_index_x", "map_index_z", "make_skeleton_map", "fast_skeleton_map",
    // vectors, random numbers, colours
    "make4f", "cross", "norm3", "norm3a", "dot3", "len3", "len3Sq", "getx", "gety", "getz", "hmrnd", "hmfrnd",
    "hmsrnd", "irnd", "frnd", "srnd", "rndf", "lerpcolor", "lch2rgba", "hsv2rgba", "wrap", "set_rnd_seed",
    "randomize_rnd_seed", "mix3colors", "mix4colors", "tocolor", "make_dir_2d", "make_dir_xz", "round",
    // world generation
    "place_house", "add_fast_noise", "add_simplex_noise", "gen_fault", "gen_crater", "gen_droplet_erosion",
    "add_voronoi_hills", "gen_voronoi_faults", "recenter_hmap", "set_sun_dir", "flatten_circle",
    "get_average_circle_height", "mark_rect", "mark_circle", "mark_water", "test_rect_mark", "test_circle_mark",
    "reseed_noise", "noise1", "tiled_noise2", "fractal_noise1", "tiled_fractal_noise2", "get_noise_hash1",
    "get_noise_hash2", "set_player_pos", "play_sound_event", "show_splash", "debug_object",
    // from the reloadable VM and the palettes
    "include", "world_palettes"};
  // Each name is checked with in getroottable(), which gives 1 only when the root table has a slot
  // of that name.
  for (const char* n : names) EXPECT_EQ(evalInt((std::string("\"") + n + "\" in getroottable() ? 1 : 0").c_str()), 1) << n;
  // Constants are compile-time constants of scripts compiled afterwards.
  EXPECT_EQ(evalInt("HMAP_SIZE * 1000 + HMAP_SIZE_SHIFT"), 256008);
  EXPECT_EQ(evalInt("GT_NONE * 100 + GT_SOIL * 10 + ST_ROAD"), -100 + 30 + 4);
  EXPECT_EQ(evalInt("MARK_PLACEMENT * 10 + MARK_WATER"), 78);
}

TEST_F(WorldScriptTest, BrokenMainScriptIsShownAndStartUpGoesOn)
{
  // local x = ; is a syntax error, so main.nut does not compile. Start-up shows the error under
  // the gen header and still leaves a VM.
  start("function generate_world(name) {}\nlocal x = ;\n");
  // rfind from position 0 checks that the text begins with the header.
  EXPECT_EQ(error_text().rfind("Error in world gen script:\n", 0), 0u) << error_text();
  ASSERT_NE(vm(), nullptr);
  // The compile failed before anything was defined: the entry point is null.
  generate_world("game");
  EXPECT_EQ(error_text(), "Error in world gen script:\nNo 'generate_world' function in script");
}

// ---- generate_world ----

TEST_F(WorldScriptTest, GenerateWorldRunsTheServicesAroundTheScriptInOrder)
{
  // The script records its name and places the player. The doubles record each engine service in
  // the order it runs, ending with one sound event of id 1.
  start("function generate_world(name) { ::seen_name <- name; set_player_pos(make4f(3, 4, 5, 1)); }\n");
  world_script_calls.order.clear();
  generate_world("island");
  EXPECT_EQ(error_text(), "");
  EXPECT_EQ(eval("seen_name").getType(), OT_STRING);
  std::vector<std::string> expected = {"grab_scene_image", "remove_all_gameobj", "reset_common_fx",
                                       "stop_world_sounds", "reset_fluid_surfaces", "create_player",
                                       "init_new_player", "play_sound_event"};
  EXPECT_EQ(world_script_calls.order, expected);
  // A player now exists at the script's x 3 and z 5, initialised once.
  ASSERT_NE(local_player, nullptr);
  EXPECT_EQ(local_player->pos[0], 3.0f);
  EXPECT_EQ(local_player->pos[2], 5.0f);
  EXPECT_EQ(local_player->initCalls, 1);
  EXPECT_EQ(world_script_calls.soundEvents, std::vector<int>{1});

  // An existing player is neither replaced nor moved.
  Player* first = local_player;
  // The second generation finds local_player already set, so createPlayer stays at 1 and the same
  // object remains.
  generate_world("island");
  EXPECT_EQ(local_player, first);
  EXPECT_EQ(world_script_calls.createPlayer, 1);
  EXPECT_EQ(local_player->pos[0], 3.0f);
}

// Only a null name or exactly "main_menu" ends the sequence at stop_world_sounds with no sound
// event. "main_menu2" counts as an ordinary world and plays its event.
TEST_F(WorldScriptTest, MainMenuAndNullNameEndWithSoundsStopped)
{
  start("function generate_world(name) { ::seen_null <- (name == null); }\n");
  struct Case
  {
    const char* name;
    bool stopped;
  } cases[] = {{nullptr, true}, {"main_menu", true}, {"game", false}, {"main_menu2", false}};
  for (const Case& c : cases) {
    world_script_calls.order.clear();
    world_script_calls.soundEvents.clear();
    generate_world(c.name);
    EXPECT_EQ(world_script_calls.order.back(), c.stopped ? "stop_world_sounds" : "play_sound_event")
      << (c.name ? c.name : "null");
    EXPECT_EQ(world_script_calls.soundEvents.size(), c.stopped ? 0u : 1u);
  }
  // A null name reaches the script as null.
  generate_world(nullptr);
  EXPECT_EQ(evalInt("seen_null ? 1 : 0"), 1);
}

TEST_F(WorldScriptTest, ScriptErrorStillCompletesTheWorld)
{
  // The script places the player, writes heights and fluid, then throws. The thrown text is shown
  // under the gen header, and the world is still completed from what was written before the throw.
  start(
    "function generate_world(name) {\n"
    "  set_player_pos(make4f(7, 0, 9, 1));\n"
    "  apply_height_mask(null, @(h) 5.0);\n"
    "  apply_water_mask(null, @(w) 0.25);\n"
    "  throw \"landslide\";\n"
    "}\n");
  generate_world("game");
  EXPECT_EQ(error_text(), "Error in world gen script:\nlandslide");
  EXPECT_EQ(hmap[12345], 5.0f);
  EXPECT_TRUE(world_is_completed());
  ASSERT_NE(local_player, nullptr);
  EXPECT_EQ(local_player->pos[0], 7.0f);
  EXPECT_EQ(world_script_calls.resetFluidSurfaces, 1);

  // A native's error text reaches the screen too.
  set_error_message(nullptr);
  // restart gives a fresh VM whose script passes null to repaint_land; the native's own message
  // follows the header.
  restart("function generate_world(name) { repaint_land(null); }\n");
  generate_world("game");
  EXPECT_EQ(error_text(), "Error in world gen script:\nnull function in repaint_land");
}

// suspend() in the world script once ended generation silently, with the VM
// left suspended mid-script; it is a script error like any other, each time.
TEST_F(WorldScriptTest, SuspendInGenerationIsAScriptError)
{
  // A suspend inside a thread made with newthread is allowed: call() returns the suspended 1 and
  // wakeup() the returned 2, so from_thread is 3. A suspend in the generation's own call becomes
  // the error instead. Heights written before it are kept.
  start(
    "function generate_world(name) {\n"
    "  apply_height_mask(null, @(h) 3.0);\n"
    "  local co = newthread(function() { suspend(1); return 2; });\n"
    "  ::from_thread <- co.call() + co.wakeup();\n"
    "  (function() { suspend(); })();\n"
    "}\n");
  // Two runs show that the VM comes back idle and reports the same error a second time.
  for (int run = 0; run < 2; run++) {
    set_error_message(nullptr);
    generate_world("game");
    EXPECT_EQ(error_text(), "Error in world gen script:\nthe world script suspended itself");
    EXPECT_EQ(sq_getvmstate(world_script_vm.vm), SQ_VMSTATE_IDLE);
    EXPECT_EQ(hmap[12345], 3.0f);
    EXPECT_TRUE(world_is_completed());
  }
  EXPECT_EQ(evalInt("::from_thread"), 3);
}

TEST_F(WorldScriptTest, MissingGenerateWorldGivesItsMessageAndAFlatWorld)
{
  // Without generate_world the heights are reset to flat, so the 3 put in cell 77 never reaches
  // target_hmap. A player is still made at the origin with w 1.
  start("function something_else() {}\n");
  hmap[77] = 3.0f;  // anything left from before is reset
  generate_world("game");
  EXPECT_EQ(error_text(), "Error in world gen script:\nNo 'generate_world' function in script");
  EXPECT_EQ(target_hmap[77], 0.0f);
  EXPECT_TRUE(world_is_completed());
  ASSERT_NE(local_player, nullptr);
  float expect[4] = {0, 0, 0, 1};
  for (int i = 0; i < 4; i++) EXPECT_EQ(local_player->pos[i], expect[i]);
}

// Two cells on row z 10 become NaN (0.0 / 0.0), and every fluid amount becomes infinite, since
// 1e30 · 1e30 is beyond float range. After generation all are finite, the NaN heights are 0, and
// the neighbour at x 12 keeps its 1.0.
TEST_F(WorldScriptTest, HeightsThatAreNotFiniteAreRepairedAndReported)
{
  // Such a world could be saved but never loaded again.
  start(
    "function generate_world(name) {\n"
    "  apply_height_mask(null, @(h) 1.0);\n"
    "  local m = HmapMask(0.0); m.processAll(@(x, z, v) (z == 10 && (x == 10 || x == 11)) ? 0.0 / 0.0 : 0.0);\n"
    "  apply_height_mask(m, null);\n"
    "  apply_water_mask(null, @(w) 1e30 * 1e30);\n"
    "}\n");
  generate_world("game");
  for (int i = 0; i < HMAP_CELLS; i++) {
    ASSERT_TRUE(std::isfinite(hmap[i])) << i;
    ASSERT_TRUE(std::isfinite(water[cell_z(i)][cell_x(i)].amount)) << i;
  }
  EXPECT_EQ(hmap[cell_index(10, 10)], 0.0f);
  EXPECT_EQ(hmap[cell_index(11, 10)], 0.0f);
  EXPECT_EQ(hmap[cell_index(12, 10)], 1.0f);
  // The message counts both repairs: 2 heights and 256 · 256 = 65536 fluid amounts, one per cell.
  EXPECT_NE(error_text().find("2 heights and 65536 fluid amounts"), std::string::npos) << error_text();
  EXPECT_TRUE(world_is_completed());
}

// ---- generate_universe ----

TEST_F(WorldScriptTest, GenerateUniverseFillsTheUniverseAndNamesTheGame)
{
  // generate_universe releases and fetches the universe once each, leaves it as a table, and gives
  // cur_game_info a name.
  start("function generate_universe() { return { worlds = [{seed = 1}, {seed = 2}], enteredWorld = -1 }; }\n");
  generate_universe();
  EXPECT_EQ(error_text(), "");
  EXPECT_EQ(world_script_calls.releaseUniverse, 1);
  EXPECT_EQ(world_script_calls.fetchUniverse, 1);
  ASSERT_EQ(universe.getType(), OT_TABLE);
  ASSERT_EQ(cur_game_info.getType(), OT_TABLE);
  SqObject name = get_slot(vm(), cur_game_info.o, "name");
  const SQChar* s = nullptr;
  // The comma expression pushes the name object and passes -1, the top of the stack, to
  // sq_getstring; the pop two lines down removes it.
  sq_getstring(vm(), (sq_pushobject(vm(), name.o), -1), &s);
  std::string text = s ? s : "";
  sq_poptop(vm());
  // The name is "Started", a two-digit date and time, and a version tag. The pattern checks only
  // the shape, not the current time.
  EXPECT_TRUE(std::regex_match(text, std::regex("Started [01][0-9]/[0-3][0-9]/[0-9]{2} [0-2][0-9]:[0-5][0-9]:[0-6][0-9] in v0\\.22")))
    << text;
}

// Each generation, of a world or of the universe, writes its own share of
// dumps: a loop that passes it ends the generation with a script error, and
// the next generation writes its share again.
TEST_F(WorldScriptTest, EachGenerationWritesItsOwnShareOfDumps)
{
  // XDG_DATA_HOME points into the test folder, so the dumps land under dir/SCRIPT_DUMPS_FOLDER.
  // dumps_generation_files allows 3 files per generation. Both settings are restored when the
  // scope ends.
  EnvForScope home("XDG_DATA_HOME", dir.c_str());
  SetForScope<int> files(dumps_generation_files, 3);
  start(
    "::gen <- 0; ::written <- 0;\n"
    "function generate_world(name) {\n"
    "  ::gen++; ::written = 0;\n"
    "  for (local i = 0; i < 10; i++) { BitMap(0).dumpTga(\"g\" + ::gen + \"_\" + i + \".tga\"); ::written++; }\n"
    "}\n"
    "function generate_universe() { generate_world(null); }\n");
  // Generations 1 and 2 come from generate_world, and 3 from generate_universe, which calls
  // generate_world(null). Each writes files 0 to 2 and fails on the fourth dumpTga, so written is
  // left at 3.
  for (int g = 1; g <= 3; g++) {
    SCOPED_TRACE(g);
    set_error_message(nullptr);
    if (g < 3)
      generate_world("game");
    else
      generate_universe();
    EXPECT_EQ(evalInt("::written"), 3);
    EXPECT_NE(error_text().find("dumpTga: this generation has written all the dumps it may"), std::string::npos)
        << error_text();
    // File index 2 is the third and last one a generation may write.
    std::string last = dir + "/" SCRIPT_DUMPS_FOLDER "/g" + std::to_string(g) + "_2.tga";
    EXPECT_EQ(access(last.c_str(), F_OK), 0) << last;
  }
}

TEST_F(WorldScriptTest, UniverseWithoutItsKeysIsRefused)
{
  // Each refused universe leaves universe null and shows the reason under the gen header; a thrown
  // text is shown as it stands.
  struct Case
  {
    const char* body;
    const char* message;
  } cases[] = {
    {"return null;", "generate_universe() must return a table"},
    {"return { enteredWorld = -1 };", "the universe has no \"worlds\" array"},
    {"return { worlds = [] };", "the universe has no integer \"enteredWorld\""},
    {"throw \"no stars\";", "no stars"},
  };
  for (const Case& c : cases) {
    set_error_message(nullptr);
    // A fresh VM for each case, since each needs its own generate_universe.
    restart(std::string("function generate_universe() { ") + c.body + " }\n");
    generate_universe();
    EXPECT_EQ(error_text(), std::string("Error in world gen script:\n") + c.message);
    EXPECT_TRUE(universe.isNull()) << c.body;
  }
  restart("function something_else() {}\n");
  generate_universe();
  EXPECT_EQ(error_text(), "Error in world gen script:\nNo 'generate_universe' function in script");
}

// ---- run-time entry points ----

TEST_F(WorldScriptTest, RunTimeEntryPointsReportUnderTheirHeader)
{
  // Run-time calls report under "Error in world script:", unlike generation's "Error in world gen
  // script:". A missing handler gives its own message, except update and activate, which may be
  // absent with no message. A string event goes to process_event too, so its message is the same.
  start("function generate_world(name) {}\n");  // none of the run-time functions
  SqObject obj;
  struct Case
  {
    const char* what;
    void (*call)(const SqObject&);
    const char* message;  // null: no message
  } cases[] = {
    {"process_event", [](const SqObject& o) { world_script_event(o); }, "No 'process_event' function in script"},
    {"str event", [](const SqObject&) { world_script_str_event("hello"); }, "No 'process_event' function in script"},
    {"tooltip", [](const SqObject& o) { EXPECT_TRUE(get_world_tooltip(o).isNull()); },
     "No 'get_world_tooltip' function in script"},
    {"ctx menu", [](const SqObject& o) { EXPECT_TRUE(get_world_ctx_menu(o).isNull()); },
     "No 'get_world_ctx_menu' function in script"},
    {"globals", [](const SqObject&) { EXPECT_TRUE(get_savegame_globals().isNull()); },
     "No 'get_savegame_globals' function in script"},
    {"pal colour", [](const SqObject&) { set_world_pal_color("sea", 0xFF112233u); },
     "No 'set_pal_color' function in script"},
    {"update", [](const SqObject&) { update_world_script(0.05f); }, nullptr},
    {"activate", [](const SqObject&) { activate_current_world(); }, nullptr},
  };
  for (const Case& c : cases) {
    set_error_message(nullptr);
    c.call(obj);
    // Each call starts with no message, so the expected text is exactly its own.
    EXPECT_EQ(error_text(), c.message ? std::string("Error in world script:\n") + c.message : std::string()) << c.what;
  }
  set_error_message(nullptr);
  // A missing global returns the given default, 7, and still reports an error.
  EXPECT_EQ(get_world_script_bool("missing", 7), 7);
  EXPECT_EQ(error_text().rfind("Error in world script:\n", 0), 0u) << error_text();
}

TEST_F(WorldScriptTest, RunTimeEntryPointsPassArgumentsAndResults)
{
  // Each handler appends to log, so the log follows the call order: 7, "portal", 0.05, "active",
  // then the palette name and colour, six entries in all.
  start(
    "log <- [];\n"
    "flag_on <- 1; flag_off <- null;\n"
    "function process_event(e) { log.append(e); }\n"
    "function update_script(dt) { log.append(dt); }\n"
    "function activate_current_world() { log.append(\"active\"); }\n"
    "function set_pal_color(name, c) { log.append(name); log.append(c); }\n"
    "function get_world_tooltip(o) { return \"tip \" + o; }\n"
    "function get_world_ctx_menu(o) { throw \"menu broke\"; }\n"
    "function get_savegame_globals() { return { level = 3 }; }\n");
  SqObject seven = eval("7");
  world_script_event(seven);
  world_script_str_event("portal");
  update_world_script(0.05f);
  activate_current_world();
  set_world_pal_color("sea", 0xFF112233u);
  EXPECT_EQ(error_text(), "");
  EXPECT_EQ(evalInt("log.len()"), 6);
  EXPECT_EQ(evalInt("log[0]"), 7);
  EXPECT_EQ(evalInt("log[1] == \"portal\" ? 1 : 0"), 1);
  EXPECT_EQ(evalInt("log[2] == 0.05 ? 1 : 0"), 1);
  // The colour arrives as a sign-extended 32-bit integer, so the mask restores 0xFF112233.
  EXPECT_EQ(evalInt("log[5] & 0xFFFFFFFF"), 0xFF112233);

  SqObject tip = get_world_tooltip(seven);
  EXPECT_EQ(tip.getType(), OT_STRING);
  // A handler that throws gives null, and its text appears under the run-time header.
  SqObject menu = get_world_ctx_menu(seven);
  EXPECT_TRUE(menu.isNull());
  EXPECT_EQ(error_text(), "Error in world script:\nmenu broke");
  EXPECT_EQ(get_savegame_globals().getType(), OT_TABLE);

  set_error_message(nullptr);
  // A global holding 1 reads as true, and one holding null reads as false rather than as the
  // default.
  EXPECT_EQ(get_world_script_bool("flag_on", 0), 1);
  EXPECT_EQ(get_world_script_bool("flag_off", 1), 0);
  SqFunc<bool> yes, broken, none;
  ASSERT_TRUE(run("function yes() { return 1; } function broken() { throw \"nope\"; }"));
  yes.bindRoot(vm(), "yes");
  broken.bindRoot(vm(), "broken");
  none.bindRoot(vm(), "no_such_function");
  // A bound function gives its result. A name that never bound gives the default, true here, with
  // no message. A function that throws gives false here and shows its text.
  EXPECT_TRUE(call_bool_func(yes, false));
  EXPECT_TRUE(call_bool_func(none, true));
  EXPECT_EQ(error_text(), "");
  EXPECT_FALSE(call_bool_func(broken, false));
  EXPECT_EQ(error_text(), "Error in world script:\nnope");
  // The references are dropped before TearDown shuts the VM down.
  yes.release();
  broken.release();
}

// ---- hot reload ----

TEST_F(WorldScriptTest, RepairedScriptRegeneratesOnTheNextPoll)
{
  const char* good =
    "function generate_world(name) { apply_height_mask(null, @(h) 2.0); }\n"
    "function generate_universe() { return { worlds = [], enteredWorld = -1 }; }\n";
  // good defines both generation entry points. After one generation grabSceneImage is 1, and a
  // poll with no newer file leaves it there.
  start(good);
  generate_world("game");
  reload_world_script_if_changed();  // nothing changed: nothing happens
  EXPECT_EQ(world_script_calls.grabSceneImage, 1);

  // The newer script fails to compile, so the error is shown and the world is regenerated with the
  // generate_world left from the good script: height 2, not 9.
  write("gen/main.nut", "function generate_world(name) { apply_height_mask(null, @(h) 9.0); local x = ; }\n");
  reload_world_script_if_changed();
  EXPECT_EQ(error_text().rfind("Error in world gen script:\n", 0), 0u) << error_text();
  // The failed reload still regenerated the world, with the old function.
  EXPECT_EQ(world_script_calls.grabSceneImage, 2);
  EXPECT_EQ(hmap[0], 2.0f);
  EXPECT_TRUE(world_is_completed());

  // The next good edit regenerates with height 4, which reaches both hmap and target_hmap.
  write("gen/main.nut", "function generate_world(name) { apply_height_mask(null, @(h) 4.0); }\n");
  reload_world_script_if_changed();
  EXPECT_EQ(error_text(), "");  // the old message is cleared
  EXPECT_EQ(hmap[0], 4.0f);
  EXPECT_EQ(target_hmap[0], 4.0f);
}

TEST_F(WorldScriptTest, PalettesOnlyChangeReloadsThemWithoutRunningScripts)
{
  // runs counts how often main.nut's top level has run: it starts at 1 and builds on its earlier
  // value when the root table already has it.
  start(
    "runs <- (\"runs\" in getroottable() ? runs : 0) + 1;\n"
    "function generate_world(name) { ::sea <- world_palettes.sea.ground; }\n");
  generate_world("game");
  EXPECT_EQ(evalInt("sea & 0xFFFFFFFF"), 0xFF204060);
  // Only palettes.csv changed: world_palettes_changed notices it and the reload clears it. The new
  // colour reaches the script through a regeneration, while runs stays at 1.
  write("gen/palettes.csv", "name,ground,water\nsea,0xFF00FF00,0\n");
  EXPECT_TRUE(world_palettes_changed());
  reload_world_script_if_changed();
  EXPECT_FALSE(world_palettes_changed());
  EXPECT_EQ(evalInt("runs"), 1);
  EXPECT_EQ(evalInt("sea & 0xFFFFFFFF"), 0xFF00FF00);

  // An unreadable table keeps the old one, says why, and still regenerates.
  write("gen/palettes.csv", "");
  int before = world_script_calls.grabSceneImage;
  reload_world_script_if_changed();
  EXPECT_EQ(world_script_calls.grabSceneImage, before + 1);
  EXPECT_EQ(error_text().rfind("Error in world gen script:\n", 0), 0u);
  EXPECT_NE(error_text().find("error reading "), std::string::npos) << error_text();
  EXPECT_EQ(evalInt("sea & 0xFFFFFFFF"), 0xFF00FF00);

  // Touching a script re-runs every script.
  write("gen/main.nut",
        "runs <- (\"runs\" in getroottable() ? runs : 0) + 1;\n"
        "function generate_world(name) { ::sea <- 1; }\n");
  reload_world_script_if_changed();
  EXPECT_EQ(evalInt("runs"), 2);
}

TEST_F(WorldScriptTest, ReloadInUniverseModeRegeneratesTheUniverse)
{
  // In universe mode a reload fetches the universe once and refreshes the universe screen last.
  // generate_world from neither script runs, so worlds_made never appears.
  start(
    "function generate_world(name) { ::worlds_made <- (\"worlds_made\" in getroottable() ? worlds_made : 0) + 1; }\n"
    "function generate_universe() { return { worlds = [{}], enteredWorld = -1 }; }\n");
  cur_game_mode = test_universe_mode;
  write("gen/main.nut",
        "function generate_world(name) { ::worlds_made <- 1; }\n"
        "function generate_universe() { return { worlds = [{}, {}], enteredWorld = -1 }; }\n");
  reload_world_script_if_changed();
  EXPECT_EQ(world_script_calls.fetchUniverse, 1);
  EXPECT_EQ(world_script_calls.refreshUniverseScreen, 1);
  EXPECT_EQ(world_script_calls.order.back(), "refresh_universe_screen");
  EXPECT_EQ(evalInt("\"worlds_made\" in getroottable() ? 1 : 0"), 0);
}

TEST_F(WorldScriptTest, ReloadInTheMainMenuRegeneratesTheMenuWorld)
{
  start(
    "made <- [];\n"
    "function generate_world(name) { made.append(name); }\n");
  // In the main menu a reload regenerates the world under the name "main_menu".
  cur_game_mode = main_menu_mode;
  // A script edit, then a palettes edit: each makes the menu's world again.
  write("gen/main.nut",
        "made <- [];\n"
        "function generate_world(name) { made.append(name); }\n");
  // The script edit re-runs main.nut, which resets made to an empty array before the world is
  // made, giving one entry. The palettes edit does not re-run the script and adds the second
  // entry.
  reload_world_script_if_changed();
  write("gen/palettes.csv", "name,ground,water\nsea,0xFF00FF00,0\n");
  reload_world_script_if_changed();
  // The mode goes back to nullptr before the checks.
  cur_game_mode = nullptr;
  EXPECT_EQ(error_text(), "");
  EXPECT_EQ(evalInt("made.len()"), 2);
  EXPECT_EQ(evalInt("made[0] == \"main_menu\" && made[1] == \"main_menu\" ? 1 : 0"), 1);
}

TEST_F(WorldScriptTest, ReloadRebindsThePluginAndShutDownReleasesEverything)
{
  start("function generate_world(name) {}\n");
  // Binds the game-object natives again, a second time after start-up.
  rebind_world_plugin_natives();
  EXPECT_EQ(world_script_calls.bindGameobj, 2);
  generate_universe();  // fails: no generate_universe
  // After shutdown, vm() is null and releaseUniverse has reached 2.
  shutdown_world_script();
  EXPECT_EQ(vm(), nullptr);
  EXPECT_EQ(world_script_calls.releaseUniverse, 2);
  // Every entry point copes with a closed VM.
  set_error_message(nullptr);
  update_world_script(0.05f);
  EXPECT_EQ(error_text(), "");
  EXPECT_EQ(get_world_script_bool("anything", 5), 5);
  reload_world_script_if_changed();
}

// ---- colour natives and erosion ----

TEST_F(WorldScriptTest, RepaintLandWritesColoursAndTypes)
{
  // The callback's array gives a colour and a ground type, and optionally a top colour and a
  // surface type. x picks the form for each column, and the marks set by mark_rect beforehand must
  // survive.
  start(
    "function generate_world(name) {\n"
    "  mark_rect(1, 3, 1, 3, 0xAB, 0xFF);\n"
    "  repaint_land(function(x, z) {\n"
    "    if (x == 1) return [0x11223344, GT_SAND];\n"
    "    if (x == 2) return [make4f(1, 0, 0, 1), GT_ROCK, [0, 0, 1, 0.5], ST_SNOW];\n"
    "    if (x == 3) return [0x01020304, 2.7, 0x05060708, 1.9, \"extra\"];\n"
    "    return [0xFF000000, 0x13, 0xFFFFFFFF, 0x25];\n"
    "  });\n"
    "}\n");
  generate_world("game");
  ASSERT_EQ(error_text(), "");
  const Surface& a = surface[cell_index(1, 3)];
  EXPECT_EQ(a.color, 0x11223344u);
  EXPECT_EQ(a.topColor, 0u);
  // Two elements leave topColor at 0 and set the ground type, while the marks 0xAB stay in the top
  // byte.
  EXPECT_EQ(a.bits, 0xAB000000u | GT_SAND);  // the marks stay
  const Surface& b = surface[cell_index(2, 3)];
  EXPECT_EQ(b.color, 0xFFFF0000u);
  // [0, 0, 1, 0.5] packs as alpha 0x80 with full blue. The surface type sits in the high nibble of
  // the low byte and the ground type in the low nibble.
  EXPECT_EQ(b.topColor, 0x800000FFu);
  EXPECT_EQ(b.bits & 0xFF, unsigned(GT_ROCK | (ST_SNOW << 4)));
  // Numbers truncate; elements past the fourth are not read.
  const Surface& d = surface[cell_index(3, 3)];
  EXPECT_EQ(d.color, 0x01020304u);
  EXPECT_EQ(d.topColor, 0x05060708u);
  // 2.7 truncates to ground 2 and 1.9 to surface 1, giving 0x12.
  EXPECT_EQ(d.bits & 0xFF, 0x12u);
  const Surface& c = surface[cell_index(0, 0)];
  // 0x13 & 15 = 3 and 0x25 & 15 = 5, giving 0x53.
  EXPECT_EQ(c.bits & 0xFF, 0x53u);  // ground and surface each & 15

  set_error_message(nullptr);
  ASSERT_TRUE(run("function bad(x, z) { return [1, 2, 3]; }"));
  // An array of three elements makes repaint_land fail.
  EXPECT_FALSE(run("repaint_land(bad);"));
}

TEST_F(WorldScriptTest, RecolorLand4BlendsByTheCurrentColour)
{
  // recolor_land4 weighs its four colours by the current colour's red, green, blue and alpha
  // lanes, divided by their sum, and stores the blend as the new colour.
  start("function generate_world(name) {}\n");
  surface[0].color = 0x00000000u;  // no weight at all
  surface[1].color = 0x00FF0000u;  // red only
  surface[2].color = 0xFF00FF00u;  // green and alpha, half each
  surface[2].bits = 0xAB000000u;
  ASSERT_TRUE(run("recolor_land4(0xFFFF0000, make4f(0, 1, 0, 1), [0, 0, 1, 1], 0xFF000000);"));
  EXPECT_EQ(surface[0].color, 0xFFFFFFFFu);  // the undefined lanes of 0 / 0 clamp to 1
  EXPECT_EQ(surface[1].color, 0xFFFF0000u);
  // Cell 2 weighs green and alpha at 1 each. Half of (0, 1, 0, 1) plus half of opaque black gives
  // green 0.5, where 127.5 rounds to 0x80, with alpha 1.
  EXPECT_EQ(surface[2].color, 0xFF008000u);
  // The ground type becomes GT_SOIL while the marks stay in the top byte, and topColor is 0.
  EXPECT_EQ(surface[2].bits, 0xAB000000u | GT_SOIL);
  EXPECT_EQ(surface[2].topColor, 0u);
}

TEST_F(WorldScriptTest, ErosionParametersComeFromTheTable)
{
  // For null, or for a table without onPeriod, read_erosion_params gives 10240, 10, 0.05 and no
  // reactions.
  start("function generate_world(name) {}\n");
  struct Case
  {
    const char* table;
    int periodStep;
    float Kq, minSlope;
    int reactions;
  } cases[] = {
    {"null", 10240, 10.0f, 0.05f, 0},
    {"{ periodStep = 100 }", 10240, 10.0f, 0.05f, 0},  // read only with a callback
    {"{ onPeriod = function() {}, periodStep = 100, Kq = 3, minSlope = 0.5 }", 100, 3.0f, 0.5f, 0},
    {"{ reactions = [[make4f(1, 2, 0, 0), [2, 2, 1, 0.5], 0.5], [0.4, 0.6, 2]] }", 10240, 10.0f, 0.05f, 2},
  };
  // Each table is made by running return <table>; and read from the top of the stack; StackRestore
  // removes it afterwards.
  for (const Case& c : cases) {
    StackRestore restore(vm());
    std::string code = std::string("return ") + c.table + ";";
    ASSERT_TRUE(compile_script_buffer(vm(), code.c_str(), (SQInteger)code.size(), "t"));
    sq_pushroottable(vm());
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm(), 1, SQTrue, SQTrue)));
    SqErosionParams p;
    read_erosion_params(vm(), -1, p);
    EXPECT_EQ(p.periodStep, c.periodStep) << c.table;
    EXPECT_EQ(p.Kq, c.Kq) << c.table;
    EXPECT_EQ(p.minSlope, c.minSlope) << c.table;
    ASSERT_EQ(p.reactions.num, c.reactions) << c.table;
    if (c.reactions) {
      // rate * (to - from); exponents: from rounded to nearest (ties to even).
      EXPECT_EQ(p.reactions[0].change[0], 0.5f);
      EXPECT_EQ(p.reactions[0].change[2], 0.5f);
      EXPECT_EQ(p.reactions[0].exponents[1], 2);
      // The second reaction is 2 · (0.6 − 0.4) in every lane, and 0.4 rounds to exponent 0.
      EXPECT_EQ(p.reactions[1].change[0], 2.0f * (0.6f - 0.4f));
      EXPECT_EQ(p.reactions[1].exponents[0], 0);
      EXPECT_EQ(p.reactions[1].exponents[3], 0);
    }
  }

  // The callback runs with the table as `this`; droplets really erode.
  ASSERT_TRUE(run(
    "apply_height_mask(HmapMask.fastNoise(20.0, 0.6), null);\n"
    "calls <- 0;\n"
    "gen_droplet_erosion(3000, { onPeriod = function() { ::calls += this.periodStep; }, periodStep = 1000 });"));
  // 3000 droplets with periodStep 1000 call onPeriod three times, each adding this.periodStep, for
  // 3000.
  EXPECT_EQ(evalInt("calls"), 3000);
  // A negative count fails, and so does a throw from onPeriod; a count of 0 with no table runs.
  EXPECT_FALSE(run("gen_droplet_erosion(-1, null);"));
  EXPECT_FALSE(run("gen_droplet_erosion(10, { onPeriod = function() { throw \"stop\"; }, periodStep = 1 });"));
  EXPECT_TRUE(run("gen_droplet_erosion(0);"));
}

// An erosion started from its own onPeriod would replace the running call's
// state (its tallies, its run-ahead window) under it.
TEST_F(WorldScriptTest, ErosionCannotRunInsideItsOwnCallback)
{
  start("function generate_world(name) {}\n");
  // erosion_run_ahead is saved and restored, so the window sizes tried here do not carry into
  // later tests.
  int saved = HeightmapData::erosion_run_ahead;
  for (int window : {0, 16}) {
    SCOPED_TRACE(window);
    HeightmapData::erosion_run_ahead = window;
    // The nested call fails with a message naming the rule. A plain erosion afterwards still runs,
    // 2000 droplets giving two periods.
    EXPECT_FALSE(run("gen_droplet_erosion(3000, { onPeriod = function() { gen_droplet_erosion(3000, null); }, "
                     "periodStep = 1000 });"));
    std::string err = SquirrelError(vm()).desc;
    EXPECT_NE(err.find("not allowed inside its own onPeriod"), std::string::npos) << err;
    EXPECT_TRUE(run("calls <- 0; gen_droplet_erosion(2000, { onPeriod = function() { ::calls++; }, periodStep = 1000 });"));
    EXPECT_EQ(evalInt("calls"), 2);
  }
  HeightmapData::erosion_run_ahead = saved;
}


// A hundred failed edits leave the VM's charge where the last good run left
// it, each regeneration uses the last good functions, and the next good edit
// runs.
TEST_F(WorldScriptTest, FailedEditsGiveBackWhatTheyMade)
{
  const std::string good = "function generate_world(name) { apply_height_mask(null, @(h) 2.0); }\n"
                           "function generate_universe() { return { worlds = [], enteredWorld = -1 }; }\n";
  start(good);
  generate_world("game");
  // Heap use after the good run is the baseline.
  const size_t before = script_heap_used(world_script_vm.vm);
  for (int i = 0; i < 100; i++) {
    // Each failing edit raises a different error, and the last one shown is number 99. Heights
    // stay at 2 from the last good function, and heap use stays within 4096 bytes of the baseline.
    write("gen/main.nut", "function generate_world(name) { apply_height_mask(null, @(h) 9.0); }\n" + failing_edit(i));
    reload_world_script_if_changed();
  }
  EXPECT_EQ(error_text(), "Error in world gen script:\nbroken on purpose 99");
  EXPECT_EQ(hmap[0], 2.0f);
  EXPECT_LE(script_heap_used(world_script_vm.vm), before + 4096);
  write("gen/main.nut", "function generate_world(name) { apply_height_mask(null, @(h) 4.0); }\n");
  // The good edit clears the message and regenerates with height 4, still inside the same bound.
  reload_world_script_if_changed();
  EXPECT_EQ(error_text(), "");
  EXPECT_EQ(hmap[0], 4.0f);
  EXPECT_LE(script_heap_used(world_script_vm.vm), before + 4096);
}

}  // namespace
