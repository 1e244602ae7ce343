// World palettes: the colour table "gen/palettes.csv" beside the world
// scripts, read into the world VM's root table as "world_palettes".
//
// The first line names the columns (the first column is the palette name);
// each further line is one palette, a table from column name to value: the
// name as a string, every other cell read as the C library's strtoul reads it
// with base 0 (decimal, 0x... hexadecimal or 0... octal) and held as a script
// integer of 32 bits, so colours of alpha 0x80 and above read as negative
// numbers. Cells are separated by ',', ';', CR or LF, and a run of separators
// counts as one: an empty cell does not exist, so the cells after a gap move
// one column to the left. Blanks round a cell are ignored, lines starting with
// '#' and lines without cells are skipped, and a later palette of the same
// name replaces an earlier one.
//
// The file is edited by hand and read leniently: a cell "12abc" stores 12, a
// cell that is no number is left out of its row, cells beyond the header's
// columns are ignored, a column name of 260 characters or more is cut, and the
// rest of a line after a NUL byte is not read; each repaired or skipped cell
// is logged once (the first 50 of a load in full, the rest counted).
//
// Bounds: a palette is a few colours of one kind of world, and the shipped
// file has a dozen columns and about ten palettes. A file over 1 MiB, with
// more than 256 columns or more than 1,024 palettes (lines with cells, a
// repeated name counted each time), or whose tables would not fit in what the
// world VM may still hold under its memory ceiling, is refused before any
// table is made, the error naming the file (and the line that passed a
// bound). The tables are charged to the world VM, whichever VM ran before,
// each row sized by the cells it really has and checked against the ceiling
// before it is made, and the new table replaces the old one only once whole;
// so a refused file leaves the previous table and the VM's charge as they
// were. The work is linear in the file's size: the cells past the header's
// columns are not even split.
//
// Only what cannot be read at all or stored safely is refused (no file, an
// empty file, the bounds above); the previous table then stays. No script
// code runs while the palettes load. Main thread only.
#pragma once

#include <squirrel.h>

#include "engine/fileIdentity.h"

// Relative name of the table, beside the program.
extern const char* const world_palettes_file;
// The file's identity when it was last loaded (or tried).
extern FileIdentity world_palettes_identity;

// Reads the file into root["world_palettes"] of vm. The file's identity is
// stored first, so a refused file is not read again until it changes. Throws
// sqbind::SquirrelError: "can't open %s", "error reading %s" (empty file),
// "%s is too large (over %d bytes)", or "%s: line %d: ..." past a bound.
void load_world_palettes(HSQUIRRELVM vm);

// True when the file's identity differs from the stored one.
bool world_palettes_changed();
