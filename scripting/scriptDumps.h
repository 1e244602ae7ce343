// The dumps folder: where scripts write debug files (BitMap.dumpTga), the
// folder SCRIPT_DUMPS_FOLDER under the user's data folder. A script names a
// file, never a place, and cannot fill the disk:
//
// - Closed. The folder is reached through its own descriptor and must be a
//   real folder, not a link to one. A file is written whole into a hidden
//   temporary file there and then renamed over its name, so a reader never
//   sees half a file and a failed write leaves nothing. A name that already
//   stands for anything but a regular file (a link, a folder, a device) is
//   refused and left as it is: no write ever follows a link out of the folder.
// - Bounded. Each VM writes at most dumps_generation_files files and
//   dumps_generation_bytes bytes per generation (begin_dumps_generation
//   starts a new count for every VM), and the folder holds at most dumps_folder_files
//   entries and dumps_folder_bytes bytes, a replaced file counted once. Past
//   a bound the write is a script error and nothing is written.
//
// A VM's counts live in its registry table, with the generation they count,
// and go with it. Main thread only.
#pragma once

#include <squirrel.h>

#include <cstddef>
#include <cstdint>

// Under get_appdata_path().
#define SCRIPT_DUMPS_FOLDER "Quillmere/dumps"

// The bounds (variables so tests can lower them).
extern int dumps_generation_files;
extern int64_t dumps_generation_bytes;
extern int dumps_folder_files;
extern int64_t dumps_folder_bytes;

// A new world or universe is being made: every VM's files and bytes written
// in this generation start again from zero.
void begin_dumps_generation();

// Writes size bytes as the file `name` in the dumps folder, for a script in
// vm. name must be a plain file name (letters, digits, '.', '_' and '-', not
// starting with '.'). Throws SquirrelError, its text starting with `what`
// (the script function's name), when the name is not plain, a bound is
// reached, the name stands for something other than a regular file, or the
// file cannot be written; the folder is then as it was.
void write_script_dump(HSQUIRRELVM vm, const char* what, const char* name, const void* data, size_t size);
