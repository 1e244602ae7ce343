#include "scripting/palettes.h"

#include "scripting/scriptHeap.h"
#include "scripting/sqbind.h"

#include "engine/debug.h"
#include "engine/paths.h"
#include "engine/utils.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace sqbind;

const char* const world_palettes_file = "gen/palettes.csv";
FileIdentity world_palettes_identity;

namespace
{

enum
{
  MAX_COLUMN_NAME = 260,  // a column name must fit this buffer with its terminator
  MAX_FILE_SIZE = 1 << 20,
  MAX_COLUMNS = 256,
  MAX_PALETTES = 1024,
  MAX_LOGGED_REPAIRS = 50,
  PALETTES_ROOM = 50,  // the palettes' table is made with room for this many
};

// What the VM's allocator is charged for the tables a load makes, as an upper
// bound: a table of n slots holds the first power of two of nodes above n (it
// grows as its last free node is taken; a node is a value, a key and a link:
// 40 bytes, 48 with the allocator's share) beside the table
// itself, a string its text beside its header (64 bytes, 40 more with the
// allocators' share), and every new string a slot in the VM's string table,
// which grows by doubling.
constexpr size_t TABLE_BYTES = 256;
constexpr size_t NODE_BYTES = 48;
constexpr size_t STRING_BYTES = 128;

size_t table_bytes(size_t slots)
{
  size_t nodes = 4;
  while (nodes <= slots) nodes <<= 1;
  return TABLE_BYTES + nodes * NODE_BYTES;
}
size_t string_bytes(size_t len) { return STRING_BYTES + len; }

struct Cell
{
  const char* text;
  int len;
};

bool is_separator(char c) { return c == ',' || c == ';' || c == '\r' || c == '\n'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Splits one line into at most `most` cells (the rest are not looked at); a
// run of separators counts as one, so no cell is empty. Blanks round a cell
// are dropped.
void split_cells(const char* line, int len, size_t most, std::vector<Cell>& cells)
{
  cells.clear();
  int i = 0;
  while (i < len && cells.size() < most) {
    while (i < len && is_separator(line[i])) i++;
    int start = i;
    while (i < len && !is_separator(line[i])) i++;
    int end = i;
    while (start < end && is_blank(line[start])) start++;
    while (end > start && is_blank(line[end - 1])) end--;
    if (end > start) cells.push_back(Cell{line + start, end - start});
  }
}

// A cell read as the C library's strtoul with base 0 reads it: as many
// characters as form a number; a sign is taken and the value wraps as strtoul
// wraps it. The script holds the low 32 bits.
enum class NumberResult { OK, REPAIRED, NOT_A_NUMBER };

NumberResult parse_number(const Cell& cell, uint32_t& out)
{
  std::string buf(cell.text, cell.len);
  errno = 0;
  char* end = nullptr;
  unsigned long v = strtoul(buf.c_str(), &end, 0);
  if (end == buf.c_str()) return NumberResult::NOT_A_NUMBER;
  out = (uint32_t)v;
  bool whole = end == buf.c_str() + buf.size();
  bool exact = errno != ERANGE && v <= 0xFFFFFFFFul && buf[0] != '-' && buf[0] != '+';
  return whole && exact ? NumberResult::OK : NumberResult::REPAIRED;
}

// The file's lines in order, numbered from 1; a line ends at a NUL byte, as a
// C string does.
struct Lines
{
  const std::vector<char>& data;
  size_t pos = 0;
  int number = 0;

  bool next(const char*& line, int& len)
  {
    if (pos >= data.size()) return false;
    size_t eol = pos;
    while (eol < data.size() && data[eol] != '\n') eol++;
    line = data.data() + pos;
    len = int(eol - pos);
    pos = eol + 1;
    number++;
    if (const void* nul = memchr(line, 0, size_t(len))) len = int((const char*)nul - line);
    return true;
  }
};

// Each repaired or skipped cell is logged once, the first MAX_LOGGED_REPAIRS
// of a load in full and the rest counted, so a file of bad cells costs a few
// lines of log, not one per cell.
struct RepairLog
{
  int count = 0;

  QM_PRINTF(2, 3) void note(const char* fmt, ...)
  {
    if (++count > MAX_LOGGED_REPAIRS) return;
    TempString<512> text;
    va_list args;
    va_start(args, fmt);
    text.vprintf(fmt, args);
    va_end(args);
    debug("%s", text.c_str());
  }
  void finish(const char* path)
  {
    if (count > MAX_LOGGED_REPAIRS)
      debug("%s: %d more cells repaired or left out", path, count - MAX_LOGGED_REPAIRS);
  }
};

// Reads the file whole, refusing it as it passes MAX_FILE_SIZE: read as it
// comes, so a small table costs no more than its size; one byte past the limit
// is enough to refuse a runaway file. Plain system calls: a stdio stream would
// allocate a buffer only to copy through it.
std::vector<char> read_file(const char* path)
{
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw SquirrelError(TempString<256>::format("can't open %s", path));
  std::vector<char> data;
  char chunk[16384];
  bool read_failed = false;
  while (data.size() <= MAX_FILE_SIZE) {
    ssize_t got = read(fd, chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR) continue;
    read_failed = got < 0;
    if (got <= 0) break;
    data.insert(data.end(), chunk, chunk + got);
  }
  close(fd);
  if (read_failed || data.empty()) throw SquirrelError(TempString<256>::format("error reading %s", path));
  if (data.size() > MAX_FILE_SIZE)
    throw SquirrelError(TempString<512>::format("%s is too large (over %d bytes)", path, (int)MAX_FILE_SIZE));
  return data;
}

// The allocations of a load are the world VM's, whichever VM ran last.
struct ChargedTo
{
  void* before;
  explicit ChargedTo(HSQUIRRELVM vm) : before(script_heap_begin_entry(vm)) {}
  ~ChargedTo() { script_heap_end_entry(before); }
};

}  // namespace

void load_world_palettes(HSQUIRRELVM vm)
{
  TempString<260> path = make_full_path(world_palettes_file);
  world_palettes_identity = file_identity(path);
  std::vector<char> data = read_file(path);

  // The column names, from the first line.
  std::vector<Cell> cells;
  std::vector<std::string> columns;
  Lines header{data};
  const char* line = nullptr;
  int len = 0;
  header.next(line, len);  // the file is not empty
  split_cells(line, len, MAX_COLUMNS + 1, cells);
  if (cells.size() > MAX_COLUMNS)
    throw SquirrelError(TempString<512>::format("%s: line 1: more than %d columns (a palette has at most %d)",
                                                path.c_str(), (int)MAX_COLUMNS, (int)MAX_COLUMNS));
  RepairLog repairs;
  for (const Cell& c : cells) {
    int n = c.len;
    if (n >= MAX_COLUMN_NAME) {
      n = MAX_COLUMN_NAME - 1;
      repairs.note("%s(1): column name '%.40s...' cut to %d characters", path.c_str(), c.text, n);
    }
    columns.emplace_back(c.text, n);
  }
  // Cells past the header's columns are ignored: not even split.
  const size_t row_cells = std::max<size_t>(columns.size(), 1);

  // First the file's shape and what its tables will cost, before anything is
  // made: a refused file leaves the VM as it was.
  size_t rows = 0;
  size_t need = 0;
  for (const std::string& c : columns) need += string_bytes(c.size());
  size_t room = script_heap_room(vm);
  for (Lines lines = header; lines.next(line, len);) {
    if (len > 0 && line[0] == '#') continue;
    split_cells(line, len, row_cells, cells);
    if (cells.empty()) continue;
    if (++rows > MAX_PALETTES)
      throw SquirrelError(TempString<512>::format("%s: line %d: more than %d palettes", path.c_str(), lines.number,
                                                  (int)MAX_PALETTES));
    size_t n = std::min(cells.size(), columns.size());
    if (n > 0) need += table_bytes(n) + string_bytes(size_t(cells[0].len)) + NODE_BYTES;
  }
  // The palettes' table, made with room for 50, and its copy as it grows.
  need += 2 * table_bytes(std::max<size_t>(rows, PALETTES_ROOM));
  if (need > room)
    throw SquirrelError(TempString<512>::format(
      "%s: the palettes need about %zu KiB, more than the world script may still hold (%zu KiB)", path.c_str(),
      need >> 10, room >> 10));

  ChargedTo charged(vm);
  StackRestore restore(vm);
  // The new table is made aside and replaces the old one only when whole.
  sq_newtableex(vm, PALETTES_ROOM);
  for (Lines lines = header; lines.next(line, len);) {
    if (len > 0 && line[0] == '#') continue;
    split_cells(line, len, row_cells, cells);
    if (cells.empty()) continue;
    int n = (int)std::min(cells.size(), columns.size());
    if (n == 0) continue;
    // Each row is charged before it is made; the shape above makes this
    // hold unless the estimate is wrong.
    size_t row = table_bytes(size_t(n)) + string_bytes(size_t(cells[0].len));
    if (row > script_heap_room(vm))
      throw SquirrelError(TempString<512>::format("%s: line %d: the palettes do not fit in the world script's memory",
                                                  path.c_str(), lines.number));
    std::string name(cells[0].text, cells[0].len);

    // palettes[name] = row, pushed as key and value above the palettes table.
    sq_pushstring(vm, name.c_str(), (SQInteger)name.size());
    sq_newtableex(vm, n + 1);  // made at its full size: filling its last node would grow it
    sq_pushstring(vm, columns[0].c_str(), -1);
    sq_pushstring(vm, name.c_str(), (SQInteger)name.size());
    sq_newslot(vm, -3, SQFalse);
    for (int k = 1; k < n; k++) {
      const Cell& c = cells[size_t(k)];
      uint32_t v = 0;
      NumberResult r = parse_number(c, v);
      if (r == NumberResult::NOT_A_NUMBER) {
        repairs.note("%s(%d): palette '%.60s', column '%s': '%.*s' is not a number, left out", path.c_str(),
                     lines.number, name.c_str(), columns[size_t(k)].c_str(), c.len > 40 ? 40 : c.len, c.text);
        continue;
      }
      if (r == NumberResult::REPAIRED)
        repairs.note("%s(%d): palette '%.60s', column '%s': '%.*s' read as 0x%08X", path.c_str(), lines.number,
                     name.c_str(), columns[size_t(k)].c_str(), c.len > 40 ? 40 : c.len, c.text, (unsigned)v);
      sq_pushstring(vm, columns[size_t(k)].c_str(), -1);
      sq_pushinteger(vm, (SQInteger)(int32_t)v);
      sq_newslot(vm, -3, SQFalse);
    }
    sq_newslot(vm, -3, SQFalse);
  }
  repairs.finish(path);

  // root["world_palettes"] = the new table, set raw: no script code runs
  // while the palettes load.
  sq_pushroottable(vm);
  sq_pushstring(vm, "world_palettes", -1);
  sq_push(vm, -3);
  sq_rawset(vm, -3);
}

bool world_palettes_changed()
{
  TempString<260> path = make_full_path(world_palettes_file);
  return file_identity(path) != world_palettes_identity;
}
