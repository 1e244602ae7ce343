// The palettes table "gen/palettes.csv": how a good file reads into
// world_palettes, how hand-edited cells are read leniently, that a file
// that cannot be read at all or stored within the bounds is refused while the
// previous table and the world VM's charge stay, and that the tables are
// charged to the world VM.
#include <gtest/gtest.h>

#include "scripting/palettes.h"
#include "scripting/scriptHeap.h"
#include "scripting/sqbindCall.h"

#include "engine/paths.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include "support/test_dir.h"

using namespace sqbind;

namespace
{

class PalettesTest : public testing::Test
{
protected:
  std::string dir;
  char savedAppPath[260] = {0};
  HSQUIRRELVM vm = nullptr;
  time_t clock = 1600000000;

  void SetUp() override
  {
    dir = make_test_dir("palettes");
    ASSERT_FALSE(dir.empty());
    std::filesystem::create_directories(dir + "/gen");
    memcpy(savedAppPath, app_path, sizeof(savedAppPath));
    snprintf(app_path, sizeof(app_path), "%s/", dir.c_str());
    vm = open_script_vm(1024);
    // Nothing loaded yet, as in a game just started: a case before this one
    // in the process loaded a file of the same made-up time.
    world_palettes_identity = FileIdentity();
  }
  void TearDown() override
  {
    close_script_vm(vm);
    memcpy(app_path, savedAppPath, sizeof(savedAppPath));
    std::filesystem::remove_all(dir);
  }

  void write(const std::string& bytes)
  {
    std::string p = dir + "/gen/palettes.csv";
    FILE* f = fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    timespec times[2] = {{clock, 0}, {clock, 0}};
    clock += 10;
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  }

  // The VM again, opened under a memory ceiling of `ceiling` bytes.
  void reopen_with_ceiling(size_t ceiling)
  {
    close_script_vm(vm);
    vm = sq_open(1024);
    ASSERT_NE(vm, nullptr);
    script_heap_attach(vm, ceiling);
  }

  // The error text of a load, "" when it succeeded.
  std::string load()
  {
    try {
      load_world_palettes(vm);
    } catch (const SquirrelError& e) {
      return e.desc;
    }
    return "";
  }

  // The value of a script expression as text ("int:N", "str:S", "none").
  std::string eval(const char* expr)
  {
    StackRestore restore(vm);
    std::string code = std::string("return (") + expr + ");";
    if (!compile_script_buffer(vm, code.c_str(), (SQInteger)code.size(), "eval")) return "compile error";
    sq_pushroottable(vm);
    if (SQ_FAILED(sq_call(vm, 1, SQTrue, SQFalse))) return "none";
    SQInteger i;
    const SQChar* s;
    if (SQ_SUCCEEDED(sq_getinteger(vm, -1, &i)) && sq_gettype(vm, -1) == OT_INTEGER) return "int:" + std::to_string(i);
    if (SQ_SUCCEEDED(sq_getstring(vm, -1, &s))) return std::string("str:") + s;
    return "other";
  }
};

TEST_F(PalettesTest, GoodFileReadsIntoNamedRows)
{
  write(
    "name,ground,water\r\n"
    "# comment line\r\n"
    "sea,0xFF204060,0x80102030\r\n"
    ",;,\r\n"
    "  lake ; 255 ; 017 ;\n"
    "sea,1,2\n"  // a later row replaces an earlier one of the same name
    "desert,0xFFFFFFFF,0");  // no newline at the end
  ASSERT_EQ(load(), "");
  EXPECT_EQ(eval("world_palettes.len()"), "int:3");
  EXPECT_EQ(eval("world_palettes.sea.name"), "str:sea");
  EXPECT_EQ(eval("world_palettes.sea.ground"), "int:1");
  EXPECT_EQ(eval("world_palettes.lake.name"), "str:lake");  // blanks round cells are dropped
  EXPECT_EQ(eval("world_palettes.lake.ground"), "int:255");
  EXPECT_EQ(eval("world_palettes.lake.water"), "int:15");  // a leading 0 is octal
  // 32-bit values: the top bit set reads negative.
  EXPECT_EQ(eval("world_palettes.desert.ground"), "int:-1");
  EXPECT_EQ(eval("world_palettes.desert.water"), "int:0");
}

// The file's own examples and the other hand-editing slips: each row reads
// as strtoul and the separator rules read it, nothing refuses the file.
TEST_F(PalettesTest, HandEditedCellsAreReadLeniently)
{
  // The most a file may hold: 256 columns and 1,024 palettes.
  std::string most = "name";
  for (int c = 1; c < 256; c++) most += ",c" + std::to_string(c);
  for (int r = 0; r < 1024; r++) {
    most += "\np" + std::to_string(r);
    for (int c = 1; c < 256; c++) most += ",7";
  }
  struct Case
  {
    const char* what;
    std::string bytes;
    std::string expr;
    const char* value;
  } cases[] = {
    {"two colours with alpha 0xFF", "name,ground,water\nsea,0xFF204060,0xFF102030\n", "world_palettes.sea.water", "int:-15720400"},
    {"an empty cell moves the rest left", "name,ground,water\nsea,,0xFF204060\n", "world_palettes.sea.ground", "int:-14663584"},
    {"... and leaves the last column out", "name,ground,water\nsea,,0xFF204060\n", "(\"water\" in world_palettes.sea) ? 1 : 0", "int:0"},
    {"number with trailing text", "name,ground\nsea,12abc\n", "world_palettes.sea.ground", "int:12"},
    {"no number", "name,ground\nsea,abc\n", "(\"ground\" in world_palettes.sea) ? 1 : 0", "int:0"},
    {"no number keeps the name", "name,ground\nsea,abc\n", "world_palettes.sea.name", "str:sea"},
    {"extra cells are ignored", "name,ground\nsea,1,2,3\n", "world_palettes.sea.len()", "int:2"},
    {"only separators", "name,ground\n,;,\nsea,1\n", "world_palettes.len()", "int:1"},
    {"8 is no octal digit", "name,ground\nsea,08\n", "world_palettes.sea.ground", "int:0"},
    {"a sign wraps as strtoul", "name,ground\nsea,-1\n", "world_palettes.sea.ground", "int:-1"},
    {"33 bits keep the low 32", "name,ground\nsea,0x100000005\n", "world_palettes.sea.ground", "int:5"},
    {"overflow saturates", "name,ground\nsea,99999999999999999999999\n", "world_palettes.sea.ground", "int:-1"},
    {"a long line is read whole", "name,ground,water\nsea,1" + std::string(1100, ' ') + ",2\n", "world_palettes.sea.water", "int:2"},
    {"a NUL byte ends the line", std::string("name,ground,water\nsea,1\0,2\n", 27), "(\"water\" in world_palettes.sea) ? 1 : 0", "int:0"},
    {"a repeated column: the later cell", "name,ground,ground\nsea,1,2\n", "world_palettes.sea.ground", "int:2"},
    {"a long column name is cut", "name," + std::string(300, 'c') + "\nsea,4\n", "world_palettes.sea." + std::string(259, 'c'), "int:4"},
    {"no columns: rows store nothing", ",;,\nsea,1\n", "world_palettes.len()", "int:0"},
    {"the most palettes", most, "world_palettes.len()", "int:1024"},
    {"... of the most columns", most, "world_palettes.p1023.c255", "int:7"},
    {"a NUL byte ends the header", std::string("name,ground\0") + std::string(600, ',') + "c\nsea,5\n",
     "world_palettes.sea.len()", "int:2"},
    {"a row of a million cells past the columns", "name,ground\nsea,3," + std::string(1000000, '9') + "\n",
     "world_palettes.sea.ground", "int:3"},
  };
  for (const Case& c : cases) {
    write(c.bytes);
    EXPECT_EQ(load(), "") << c.what;
    EXPECT_EQ(eval(c.expr.c_str()), c.value) << c.what;
  }
}

TEST_F(PalettesTest, UnreadableFilesAreRefusedAndTheOldTableStays)
{
  write("name,ground\nkeep,7\n");
  ASSERT_EQ(load(), "");
  struct Case
  {
    const char* what;
    std::string bytes;
    const char* message;  // a part of the error text
  } cases[] = {
    {"empty file", "", "error reading "},
    {"runaway file", std::string((1 << 20) + 1, 'x'), "is too large"},
  };
  for (const Case& c : cases) {
    write(c.bytes);
    std::string err = load();
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(eval("world_palettes.keep.ground"), "int:7") << c.what;
    EXPECT_FALSE(world_palettes_changed()) << c.what;  // not retried until the file changes
  }
  std::filesystem::remove(dir + "/gen/palettes.csv");
  EXPECT_NE(load().find("can't open "), std::string::npos);
  EXPECT_EQ(eval("world_palettes.keep.ground"), "int:7");
}

// Files past the bounds, as a hand edit or a generator gone wrong makes them
// (a header of 200,000 columns cost 10 MB a row and minutes of start-up):
// each is refused at once, naming the file and the line, while the table
// read last and the world VM's charge stay as they were.
TEST_F(PalettesTest, FilesPastTheBoundsAreRefusedAndNothingIsKept)
{
  std::string wide = "name";
  for (int c = 0; c < 200000; c++) wide += ",c";
  std::string many_short = wide;
  for (int r = 0; r < 90000; r++) many_short += "\n" + std::to_string(r);
  std::string one_name = wide;
  for (int r = 0; r < 300000; r++) one_name += "\nx";
  std::string narrow_one_name = "name,ground";
  for (int r = 0; r < 200000; r++) narrow_one_name += "\nx,1";
  std::string cols257 = "name";
  for (int c = 1; c < 257; c++) cols257 += ",c" + std::to_string(c);
  cols257 += "\na,1\nb,2\nc,3\n";
  std::string nul_rows = "name,ground";
  for (int r = 0; r < 2000; r++) nul_rows += std::string("\nx\0,1,2", 7);
  struct Case
  {
    const char* what;
    std::string bytes;
    const char* message;  // a part of the error text, after the file's name
  } cases[] = {
    {"wide header, many short rows", many_short, ": line 1: more than 256 columns"},
    {"wide header, one name repeated", one_name, ": line 1: more than 256 columns"},
    {"one name repeated 200,000 times", narrow_one_name, ": line 1026: more than 1024 palettes"},
    {"257 columns, three rows", cols257, ": line 1: more than 256 columns"},
    {"a row of 1 MiB", "name,ground\nsea," + std::string(1 << 20, '1') + "\n", " is too large"},
    {"rows cut by NUL bytes", nul_rows, ": line 1026: more than 1024 palettes"},
  };
  write("name,ground\nkeep,7\n");
  ASSERT_EQ(load(), "");
  const std::string file = dir + "/gen/palettes.csv";
  for (const Case& c : cases) {
    ASSERT_LT(c.bytes.size(), size_t(1 << 20) + 100) << c.what;
    write(c.bytes);
    size_t charge = script_heap_used(vm);
    std::string err = load();
    EXPECT_EQ(err.rfind(file, 0), 0u) << c.what << ": " << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(script_heap_used(vm), charge) << c.what;
    EXPECT_EQ(eval("world_palettes.len()"), "int:1") << c.what;
    EXPECT_EQ(eval("world_palettes.keep.ground"), "int:7") << c.what;
    EXPECT_FALSE(world_palettes_changed()) << c.what;
  }
}

// The tables count against the world VM's memory ceiling: a file whose
// tables do not fit in what the VM may still hold is refused whole, before
// anything is made, and one that fits is charged to the VM even when another
// VM ran last.
TEST_F(PalettesTest, TablesAreChargedToTheWorldVmUnderItsCeiling)
{
  reopen_with_ceiling(256 << 10);
  write("name,ground\nkeep,7\n");
  ASSERT_EQ(load(), "");
  std::string big = "name";
  for (int c = 1; c < 64; c++) big += ",c" + std::to_string(c);
  for (int r = 0; r < 200; r++) {
    big += "\np" + std::to_string(r);
    for (int c = 1; c < 64; c++) big += ",1";
  }
  write(big);
  size_t charge = script_heap_used(vm);
  std::string err = load();
  EXPECT_NE(err.find("gen/palettes.csv: the palettes need about"), std::string::npos) << err;
  EXPECT_NE(err.find("more than the world script may still hold"), std::string::npos) << err;
  EXPECT_EQ(script_heap_used(vm), charge);
  EXPECT_EQ(eval("world_palettes.keep.ground"), "int:7");

  // Another VM ran last: the world VM is charged all the same.
  HSQUIRRELVM other = open_script_vm(1024);
  ASSERT_NE(other, nullptr);
  script_heap_enter(other);
  size_t other_charge = script_heap_used(other);
  std::string fits = "name,ground,water";
  for (int r = 0; r < 100; r++) fits += "\np" + std::to_string(r) + ",1,2";
  write(fits);
  charge = script_heap_used(vm);
  EXPECT_EQ(load(), "");
  EXPECT_GT(script_heap_used(vm), charge + 100 * 64);
  EXPECT_EQ(script_heap_used(other), other_charge);
  EXPECT_EQ(eval("world_palettes.p99.water"), "int:2");
  close_script_vm(other);
}

// The weight taken before anything is made is an upper bound of what the
// tables take: a file whose load took P bytes at its peak is refused by it,
// not half made, in a VM with one byte less room. Rows of as many cells as a
// table has nodes once made their tables grow to twice that; the weight was
// once a third short for them.
TEST_F(PalettesTest, TheWeightBeforeTheLoadCoversWhatItTakes)
{
  struct Case
  {
    int columns, rows, name_len;
  } cases[] = {{2, 1, 1}, {4, 1, 1}, {12, 1024, 3}, {16, 1024, 3}, {17, 100, 3},
               {64, 1024, 3}, {128, 64, 3}, {256, 1024, 3}, {3, 500, 1500}};
  for (const Case& c : cases) {
    std::string text = "name";
    for (int k = 1; k < c.columns; k++) text += ",c" + std::to_string(k);
    for (int r = 0; r < c.rows; r++) {
      std::string name = std::to_string(r);
      text += "\n" + name + std::string(size_t(c.name_len) > name.size() ? c.name_len - name.size() : 0, 'x');
      for (int k = 1; k < c.columns; k++) text += ",1";
    }
    const std::string what = std::to_string(c.columns) + " columns, " + std::to_string(c.rows) + " rows";
    write(text);
    size_t before = script_heap_used(vm);
    script_heap_reset_peak(vm);
    ASSERT_EQ(load(), "") << what;
    size_t took = script_heap_peak(vm) - before;
    reopen_with_ceiling(took - 1);
    write(text);
    std::string err = load();
    EXPECT_NE(err.find("the palettes need about"), std::string::npos) << what << ": " << err;
    EXPECT_EQ(script_heap_used(vm), 0u) << what;
    close_script_vm(vm);
    vm = open_script_vm(1024);
    world_palettes_identity = FileIdentity();
  }
}

TEST_F(PalettesTest, TouchingTheFileIsSeenUntilTheNextLoad)
{
  write("name,ground\nsea,1\n");
  EXPECT_TRUE(world_palettes_changed());
  ASSERT_EQ(load(), "");
  EXPECT_FALSE(world_palettes_changed());
  write("name,ground\nsea,1\n");
  EXPECT_TRUE(world_palettes_changed());
  EXPECT_TRUE(world_palettes_changed());
  ASSERT_EQ(load(), "");
  EXPECT_FALSE(world_palettes_changed());
}

}  // namespace
