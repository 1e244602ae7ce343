// A slot's commit record: the files a save puts in place and removes, read
// by the slot screen without changing anything and completed by a load. The
// slot holds a saved game and the temporary files "<name>.tmp.1" of a save of
// it; beside the slot lie files that no record may reach. The input is the
// record: a first byte 0 takes the rest as it is; anything else appends the
// right checksum to the rest, so that what follows the checksum is explored.
#include "fuzz/fuzzGame.h"

#include "gameshell/universe.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

std::string read_file(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

const char* const outside[] = {"Quillmere/saves/1/info", "Quillmere/saves/info", "Quillmere/info", "info"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_game_init();
  static std::string info, uni, world;
  if (info.empty()) {
    set_entered_world(0);
    if (!save_game()) abort();
    info = read_file(fuzz_slot_path("info"));
    uni = read_file(fuzz_slot_path("uni"));
    world = read_file(fuzz_slot_path("w000"));
    for (const char* f : outside) fuzz_write(f, reinterpret_cast<const uint8_t*>("keep"), 4);
  }

  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fuzz_slot_path(""), ec))
    if (e.path().filename() != "lock") fs::remove_all(e.path(), ec);
  write_file(fuzz_slot_path("info"), info);
  write_file(fuzz_slot_path("uni"), uni);
  write_file(fuzz_slot_path("w000"), world);
  for (const char* f : {"info", "uni", "w000", "w001"})
    write_file(fuzz_slot_path((std::string(f) + ".tmp.1").c_str()), f[0] == 'w' ? world : f[0] == 'i' ? info : uni);

  std::string record;
  if (size > 0) record.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (size > 0 && data[0] != 0) {
    uint32_t h = 2166136261u;
    for (char c : record) h = (h ^ uint8_t(c)) * 16777619u;
    record.append(reinterpret_cast<const char*>(&h), 4);
  }
  write_file(fuzz_slot_path("commit"), record);

  SlotInfo slot = get_slot_info(0);
  if (slot.state != SLOT_GAME && slot.state != SLOT_DAMAGED) abort();
  bool outdated = false;
  if (strlen(get_saved_game_name(0, outdated).c_str()) > 259) abort();
  load_saved_game(0);
  for (const char* f : outside)
    if (read_file(fuzz_dir() + "/" + f) != "keep") abort();
  fuzz_game_after_input();
  return 0;
}
