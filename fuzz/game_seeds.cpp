// Writes the seed inputs of the game shell's fuzz targets with the game's own
// writers: a saved game of the fuzz game (fuzzGame.h) gives the slot files,
// the world file and the plug-in's object section; the developer server's
// seeds are one request per command in its message format; the sound files
// are short tones in the formats libsndfile writes.
// game_seeds <out-dir> makes <out-dir>/<target>/*.
#include "fuzz/fuzzGame.h"

#include "gameshell/gameobjExports.h"
#include "gameshell/gameobjFuncs.h"
#include "gameshell/universe.h"
#include "scripting/hmGenScript.h"
#include "scripting/sqbind.h"

#include "engine/streams.h"
#include "engine/visualLog.h"
#include "world/heightmapData.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Set once in main from the one argument; every put writes under it.
static std::string out_dir;

// Makes <out_dir>/<target> on each call (nothing happens when it already exists), then writes the
// bytes in binary mode, replacing any earlier seed of the same name.
static void put(const std::string& target, const std::string& name, const std::string& bytes)
{
  fs::create_directories(out_dir + "/" + target);
  std::ofstream f(out_dir + "/" + target + "/" + name, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

static std::string read_bytes(const std::string& path)
{
  // A path that does not open leaves the stream failed, so both iterators meet at once and the
  // result is an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The commit record's harness prefixes a byte: 0 takes the rest as the whole
// record, anything else appends its checksum. The records put the harness's
// temporary files "<name>.tmp.1" in place.
static void commit_record_seeds()
{
  // Copies v's four bytes as they lie in memory, so the field is little-endian only on a
  // little-endian host.
  auto le32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  // One length byte, then the text: "w000.tmp.1" becomes the byte 10 followed by its ten
  // characters; a name over 255 bytes would wrap the length.
  auto name = [](const std::string& n) { return std::string(1, char(n.size())) + n; };
  std::string save = le32(SAVE_COMMIT_MAGIC) + le32(SAVE_VERSION) + le32(3) + le32(2);
  // Each of the three pairs puts the temporary name before the final one.
  for (const char* f : {"w000", "uni", "info"}) save += name(std::string(f) + ".tmp.1") + name(f);
  // This fourth pair lists the final name first, then the temporary one.
  save += name("w001") + name("w001.tmp.1");
  // Prefix 1: the harness appends the checksum itself.
  put("commit_record", "save", "\x01" + save);
  // 32-bit FNV-1a over the record's bytes, for the prefix-0 seed below, which must carry its own
  // checksum.
  uint32_t h = 2166136261u;
  for (char c : save) h = (h ^ uint8_t(c)) * 16777619u;
  put("commit_record", "whole", std::string(1, '\0') + save + le32(h));
  // The header alone with both counts zero and no names follows it.
  put("commit_record", "nothing", "\x01" + le32(SAVE_COMMIT_MAGIC) + le32(SAVE_VERSION) + le32(0) + le32(0));
}

// One object of every class, made by the world script's classes, each with
// the state it starts with.
static bool every_class_seed()
{
  // Builds the array literal from the class list, then calls each class found in the root table
  // under that name with 10 + 4i, 3 and 30 + i: the third name (i = 2) gets 18, 3 and 32.
  std::string code = "foreach (i, name in [";
// #cls stringizes the class token, so each entry is the class's name in quotes.
#define SEED_CLASS_NAME(cls) code += "\"" #cls "\", ";
  GAMEOBJ_LIST_CLASSES(SEED_CLASS_NAME)
#undef SEED_CLASS_NAME
  code += "]) getroottable()[name](10.0 + i * 4.0, 3.0, 30.0 + i);";
  // The world VM made by fuzz_game_init; StackRestore puts its stack back on every return, failed
  // or not.
  HSQUIRRELVM vm = world_script_vm.vm;
  sqbind::StackRestore restore(vm);
  // A compiled buffer leaves its closure on the stack; the root table pushed next is its this, the
  // single argument sq_call is told of.
  if (!compile_script_buffer(vm, code.c_str(), SQInteger(code.size()), "seeds")) return false;
  sq_pushroottable(vm);
  if (SQ_FAILED(sq_call(vm, 1, SQFalse, SQTrue))) {
    fprintf(stderr, "game_seeds: the classes were not made\n");
    return false;
  }
  // Saves what the script made, then empties the world so that nothing is left over for what
  // follows.
  MemoryOutputBuffer every;
  save_gameobjs(every);
  put("plugin_objects", "every_class", std::string((const char*)every.bytes.data, size_t(every.bytes.num)));
  remove_all_gameobj();
  delete_gameobj();
  return true;
}

static bool save_seeds()
{
  set_entered_world(0);
  if (!save_game()) {
    fprintf(stderr, "game_seeds: the game was not saved\n");
    return false;
  }
  // Reads back the files save_game just wrote to the fuzz slot.
  std::string info = read_bytes(fuzz_slot_path("info")), uni = read_bytes(fuzz_slot_path("uni"));
  std::string world = read_bytes(fuzz_slot_path("w000"));
  // Gives info's length first so the harness knows where info ends and uni begins: a 120-byte info
  // puts uni at byte 124.
  uint32_t n = uint32_t(info.size());
  put("slot_files", "saved", std::string((const char*)&n, 4) + info + uni);
  // The world file's harness patches its own saved world (FuzzPatcher): the
  // world as it is, cut inside the objects, and a sun that is not a number.
  put("world_file", "whole", std::string(1, '\0'));
  // Prefix 0xFF with the world's length less six; a 50000-byte world gives 49994.
  uint32_t cut = uint32_t(world.size() - 6);
  put("world_file", "cut", std::string("\xFF") + std::string((const char*)&cut, 4));
  // Prefix 0, a patch offset of 4 + WORLD_DATA_SIZE, and five patch bytes.
  uint32_t sun = 4 + HeightmapData::WORLD_DATA_SIZE;
  put("world_file", "nan_sun", std::string(1, '\0') + std::string((const char*)&sun, 4) + std::string("\x04\x00\x00\xC0\x7F", 5));

  commit_record_seeds();

  // Taken while the saved game's objects still exist; "none" is then saved from the emptied world.
  MemoryOutputBuffer objects;
  save_gameobjs(objects);
  put("plugin_objects", "castle_and_player", std::string((const char*)objects.bytes.data, size_t(objects.bytes.num)));
  remove_all_gameobj();
  delete_gameobj();
  MemoryOutputBuffer none;
  save_gameobjs(none);
  put("plugin_objects", "none", std::string((const char*)none.bytes.data, size_t(none.bytes.num)));
  // Runs on the emptied world, so its seed holds only the objects it makes; its result is what
  // main reports.
  return every_class_seed();
}

// A request: short string command, then records of short string name, type
// byte and value.
struct Request
{
  // The request's bytes, in the order the calls appended them.
  std::string b;
  explicit Request(const std::string& cmd) { str(cmd); }
  Request& str(const std::string& s)
  {
    // One length byte: a string of 256 bytes or more would wrap it.
    b += char(s.size());
    b += s;
    return *this;
  }
  // Name, type byte 'i', then the int's four bytes in host order.
  Request& i(const std::string& name, int v)
  {
    str(name);
    b += 'i';
    b.append((const char*)&v, 4);
    return *this;
  }
  Request& d(const std::string& name, double v)
  {
    str(name);
    b += 'd';
    // Name, type byte 'd', then the double's eight bytes in host order.
    b.append((const char*)&v, 8);
    return *this;
  }
  Request& s(const std::string& name, const std::string& v)
  {
    str(name);
    b += 's';
    // The value is written as another length-prefixed string.
    return str(v);
  }
};

static void dev_server_seeds()
{
  // On a little-endian host, Request("showWorldPal").i("seed", 5) gives 0x0C "showWorldPal", 0x04
  // "seed", 'i', then 05 00 00 00.
  const Request requests[] = {
      Request("checkServer"),
      Request("setWorldPalColor").i("color", int(0xFF102030u)).s("name", "water"),
      Request("showWorldPal").i("seed", 5),
      Request("startShowWorldPal"),
      Request("setCamera").d("x", 10.5).d("y", 20).i("z", 30).d("ha", 90).d("va", -45),
      Request("setSunDir").d("x", 0.5).i("y", 1).d("z", 0),
      Request("forceDevMap").i("show", 1),
      Request("setWindowPos").i("left", 0).i("top", 0).i("width", 640).i("height", 360),
      Request("placeCreature").s("class", "BirdMonster").d("x", 10).d("y", 20).i("z", 30),
  };
  int k = 0;
  // Named r0, r1 and so on, in array order.
  for (const Request& r : requests) put("dev_server", "r" + std::to_string(k++), r.b);
}

static void sound_seeds()
{
  struct Format
  {
    const char* name;
    int format, channels;
  };
  const Format formats[] = {
      {"mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},    {"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2},
      {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2},  {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1},
      {"tone.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1},  {"tone.au", SF_FORMAT_AU | SF_FORMAT_ULAW, 1},
      {"ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2},
  };
  // 400 frames at 8000 Hz last a twentieth of a second in each file.
  const int rate = 8000, frames = 400;
  for (const Format& f : formats) {
    // Written through libsndfile into the fuzz folder and read back from there; a format it
    // refuses is reported and skipped, so the other seeds are still written.
    std::string path = fuzz_dir() + "/" + f.name;
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = f.channels;
    info.format = f.format;
    SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!sf) {
      fprintf(stderr, "game_seeds: %s not written: %s\n", f.name, sf_strerror(nullptr));
      continue;
    }
    std::vector<float> pcm(size_t(frames * f.channels));
    for (int i = 0; i < frames; i++)
      for (int c = 0; c < f.channels; c++) pcm[size_t(i * f.channels + c)] = 0.5f * std::sin(float(i) * 0.2f * float(c + 1));
    sf_writef_float(sf, pcm.data(), frames);
    sf_close(sf);
    put("sound_file", f.name, read_bytes(path));
  }
}

// Scripts of the script targets on the game's own VMs: sound scripts that load
// the fuzz program's sound files, and world scripts that hand
// place_world_objects large tables.
static void script_seeds()
{
  // The sound file names here are those write_sound_files puts in the fuzz program's sounds/
  // folder, plus one missing file.
  const char* const sound[] = {
      "events <- {};\ntone <- load_sample(\"sounds/tone.wav\", 4, 0);\n"
      "events.land_moving <- function() { return get_channel(tone); };\n",
      "s <- load_sample(\"sounds/long.flac\", 2, SNDF_3D);\nplay_channel(get_channel(s), true);\n",
      "for (local i = 0; i < 40; i++) load_sample(\"sounds/long.flac\", 1, 0);\n",
      "local a = load_sample(\"sounds/claims.flac\", 1, 0);\nlocal b = load_sample(\"sounds/damaged.wav\", 1, 0);\n"
      "local c = load_sample(\"sounds/empty.wav\", 1, 0);\nlocal d = load_sample(\"sounds/missing.wav\", 1, 0);\n",
      "m <- load_music(\"sounds/stereo.ogg\", 0.1);\nn <- load_chained_music(\"sounds/long.flac\");\n"
      "function do_music_chaining(s) { return load_chained_music(\"sounds/claims.flac\"); }\n",
      "local s = load_sample(\"sounds/tone.wav\", 8, SNDF_LOOP);\nfor (local i = 0; i < 8; i++) {\n"
      "  local c = get_channel(s); set_channel_volume(c, 0.5); set_channel_3d_params(c, 1, 50);\n"
      "  play_channel(c, i % 2 == 0); fade_out_and_stop(c, 10);\n}\nset_sample_dist(s, 2, 30);\n",
  };
  // Named sound_0.nut, sound_1.nut and so on.
  for (size_t i = 0; i < sizeof(sound) / sizeof(sound[0]); i++)
    put("script_sound", "sound_" + std::to_string(i) + ".nut", sound[i]);
  // These fill place_world_objects' tables with large counts, extreme numbers and a vent that has
  // no z.
  const char* const world[] = {
      "place_world_objects({seed = 1, castle = {x = 40, z = 50}, portals = [{x = 90, z = 20, target = 1}], "
      "level = 2, vents = [{x = 10, z = 20}, {x = 200.5, z = 7}]});\n",
      "local v = [];\nfor (local i = 0; i < 20000; i++) v.push({x = i % 256, z = i / 256});\n"
      "place_world_objects({seed = 3, castle = {x = 100, z = 100}, portals = [], vents = v});\n",
      "local p = [];\nfor (local i = 0; i < 20000; i++) p.push({x = i, z = i * 7, target = i % 3});\n"
      "place_world_objects({seed = 5, castle = {x = 1, z = 2}, portals = p});\n",
      "for (local i = 0; i < 200; i++)\n"
      "  place_world_objects({seed = i, castle = {x = i, z = 255 - i}, portals = [{x = i, z = i}], level = i});\n",
      "local v = array(12000, {x = 1e30, z = -1e30});\n"
      "place_world_objects({seed = -1, castle = {x = -5, z = 1 << 40}, portals = [], level = 1e9, vents = v});\n",
      "place_world_objects({seed = 1, castle = {x = 3, z = 4}, portals = [], vents = [{x = 1}]});\n",
  };
  // Named world_0.nut and onward.
  for (size_t i = 0; i < sizeof(world) / sizeof(world[0]); i++)
    put("script_world_objects", "world_" + std::to_string(i) + ".nut", world[i]);
  // Effect scripts: floods of endless particles, hostile values, ramps made
  // per spawn, and an effect the game asks for by name that floods too.
  const char* const fx[] = {
      "local p = params(); p.life = 1e30;\n"
      "for (local i = 0; i < 5000; i++) { add_glow_particle(make4f(i, 0, 0, 1), make4f(0, 0, 0, 0), p);\n"
      "  add_blend_particle(make4f(0, i, 0, 1), make4f(0, 0, 0, 0), p); }\n",
      "local inf = 1e300 * 1e300, p = params();\n"
      "foreach (k in [\"life\", \"delay\", \"size\", \"mapU\", \"mapV\", \"mapSize\", \"startRoll\", \"rollScale\"])\n"
      "  foreach (v in [inf, -inf, inf - inf, 1e30, -1e30, 0, -1]) { p[k] = v;\n"
      "    add_glow_particle(make4f(v, v, v, v), make4f(v, -v, v, v), p); p = params(); }\n",
      "local p = params(); p.accel = make4f(1e30, -1e30, 0, -1e30); p.life = 1e30;\n"
      "add_blend_particle(make4f(0, 0, 0, 1), make4f(1e30, 0, 0, -1e30), p);\n",
      "::fuzz_effect <- function(a, b, c, f) { local p = params(); p.life = 1e30;\n"
      "  for (local i = 0; i < 20000; i++) add_glow_particle(a, b, p); };\n",
      "local p = params();\nfor (local i = 0; i < 300; i++) { p.colorAnim = ColorRamp.linear(0xFF000000, i);\n"
      "  p.sizeAnim = FloatRamp(function(t) { return t * 1e30; });\n"
      "  add_glow_particle(make4f(0, 0, 0, 1), make4f(0, 1, 0, 0), p); }\n",
      "local p = params(); p.color = [2, -1, 0.5, 1];\n"
      "p.rollAnim = FloatRamp.constRamp(1e30); add_blend_particle(make4f(0, 0, 0, 1), make4f(0, 0, 0, 0), p);\n",
  };
  // The parameter table every seed starts from, in the root table.
  const std::string params =
      "::params <- function() { return { accel = make4f(0, 0, 0, 0), life = 1.0, delay = 0.0, size = 1.0, mapU = 0,\n"
      "  mapV = 0, mapSize = 64, startRoll = 0, rollScale = 0, colorAnim = null, sizeAnim = null, rollAnim = null,\n"
      "  color = 0xFFFFFFFF }; }\n";
  // Every fx seed calls params(), so its definition is put in front of each one.
  for (size_t i = 0; i < sizeof(fx) / sizeof(fx[0]); i++)
    put("script_fx", "fx_" + std::to_string(i) + ".nut", params + fx[i]);
}

int main(int argc, char** argv)
{
  // Exit code 2 for a wrong argument count, kept apart from the 1 a failed save gives.
  if (argc != 2) {
    fprintf(stderr, "usage: game_seeds <out-dir>\n");
    return 2;
  }
  out_dir = argv[1];
  // Sets up the fuzz game and its world VM, which save_seeds and every_class_seed use.
  fuzz_game_init();
  dev_server_seeds();
  sound_seeds();
  script_seeds();
  // Runs last; the seeds written before it stay on disk even when it fails, and only this result
  // sets the exit code.
  bool saved = save_seeds();
  // Called once the seeds are written, as each fuzz target does after an input.
  fuzz_game_after_input();
  return saved ? 0 : 1;
}
