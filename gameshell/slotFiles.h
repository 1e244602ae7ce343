// The file operations a save makes in a slot folder: creating, writing and
// syncing a file, renaming and removing one, syncing the folder. Each goes
// through slot_file_fault_hook first, so a test can make any single one of
// them fail (a full disk) or kill the process just before it, and count them.
// Every function returns false with errno set on failure and retries what a
// signal interrupted. Main thread only.
#pragma once

#include <cstddef>

enum SlotFileOp : int
{
  SLOT_FILE_OPEN,    // creating a file, or opening a folder to sync it
  SLOT_FILE_WRITE,   // one write of at most SLOT_FILE_WRITE_CHUNK bytes
  SLOT_FILE_SYNC,    // fsync of a file or a folder
  SLOT_FILE_RENAME,
  SLOT_FILE_UNLINK,
};
enum : size_t
{
  SLOT_FILE_WRITE_CHUNK = 1 << 20
};
const char* slot_file_op_name(SlotFileOp op);

// Called before every operation with the path it works on; 0 lets it run,
// anything else makes it fail with that errno. Null: no hook.
using SlotFileFaultHook = int (*)(SlotFileOp op, const char* path);
extern SlotFileFaultHook slot_file_fault_hook;

// Creates (or empties) `path`, writes the n bytes, syncs and closes it. On
// failure the file is removed again (a failed removal is only logged) and
// *failed, when given, tells whether creating it (SLOT_FILE_OPEN) or writing
// it failed.
bool write_synced_file(const char* path, const void* data, size_t n, SlotFileOp* failed = nullptr);
bool rename_slot_file(const char* from, const char* to);
// A file that is already gone counts as removed.
bool unlink_slot_file(const char* path);
// Makes the renames and removals in the folder durable. A file system that
// cannot sync a folder (EINVAL) counts as done: its files are synced.
bool sync_slot_folder(const char* folder);
