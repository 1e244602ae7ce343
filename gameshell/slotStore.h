// One save slot's folder as the save and load code sees it: the names of its
// files, the commit record that replaces them together (and completing it
// after a kill), the slot lock, and the step that commits a save's new files.
// slotStore.cpp tells how a save is committed. For the game shell's save,
// load and slot-state modules only (the rest of the game uses universe.h).
// Failures are thrown as SlotError. Main thread only.
#pragma once

#include "engine/streams.h"
#include "engine/utils.h"
#include "scripting/sqbind.h"

#include <string>
#include <vector>

namespace slot_store
{
constexpr const char* slot_in_use_text = "The slot is in use by another running game";
constexpr const char* game_save_error = "Error saving the game:";
constexpr const char* world_save_error = "Error saving the world:";
constexpr const char* commit_name = "commit";
constexpr const char* lock_name = "lock";

// The game chosen by choose_new_game_slot until its first complete save.
extern bool fresh_game;

// A failure of a save or a slot operation: the header of its message and the text.
struct SlotError
{
  const char* header;
  TempString<512> text;

  SlotError(const char* h, const char* t) : header(h), text(t) {}
  // "<what> (<errno text>)"
  static SlotError os(const char* h, const char* what, int err);
};

// "<header>\n<text>" as the on-screen error message.
void show_error(const char* header, const char* text);
// The same with the stream's position: "<header>\n<message> (at <hex>)".
void show_stream_error(const char* header, const StreamIOException& e);

// The world script's VM; throws SquirrelError when it is not running.
HSQUIRRELVM require_world_vm();
// Makes the saves folder and the slot's folder where they are missing.
void make_slot_folder(int slot);
// "<name>.tmp.<pid>": a file of a save that may not be complete.
bool is_temp_name(const char* name);
// lstat: whether `path` exists, and in *regular whether it is a plain file.
bool exists(const char* path, bool* regular = nullptr);

// ---- the commit record ----
struct CommitRecord
{
  struct Put
  {
    std::string temp, name;
  };
  std::vector<Put> puts;
  std::vector<std::string> removals;
};

enum RecordState
{
  NO_RECORD,
  RECORD_OK,
  RECORD_DAMAGED,
  RECORD_UNREADABLE,  // the system could not open or read it (*err): nothing is known
};

// Reads and checks the slot's "commit"; only a RECORD_OK fills `r` whole.
RecordState read_record(int slot, CommitRecord& r, int* err = nullptr);

// With the slot's lock held, before anything else touches the slot: completes
// a save that a "commit" names, then removes the temporary files no record
// names. A damaged record, or one that cannot be completed, throws unless
// `damaged_ok` (a new game that will replace it): then everything is left as
// it is and false is returned. A record the system cannot read always throws
// with the system's reason, leaving everything as it is.
bool complete_slot(int slot, bool damaged_ok);

// ---- the slot lock ----
//
// A running game holds an exclusive lock on the file "lock" in the folder of
// the slot it plays, from choosing the slot until it plays another one or
// lets go of it. Another game finds the slot in use and neither loads nor
// writes it.
//
// A slot's lock taken for an operation: it becomes the game's lock when
// adopted, else it is let go; the lock the game already holds stays either way.
class SlotLockTaking
{
public:
  bool busy = false;  // another running game holds the slot

  // A lock that cannot be made at all (no such folder, a read-only disk) is
  // no obstacle: the file operations themselves then report what is wrong.
  explicit SlotLockTaking(int slot);
  ~SlotLockTaking();
  SlotLockTaking(const SlotLockTaking&) = delete;
  SlotLockTaking& operator=(const SlotLockTaking&) = delete;

  void adopt();
  static void release_lock_only();

private:
  TempString<260> path;
  int fd = -1;
};

// ---- committing a save ----

// One file of a save: its final name, its bytes, the header of its failures.
struct SlotFile
{
  std::string name;
  const MemoryOutputBuffer* bytes;
  const char* header;
};

// Writes `bytes` whole to `path` and syncs it; throws SlotError with `header`.
void write_temp_file(const TempString<260>& path, const MemoryOutputBuffer& bytes, const char* header);

// Puts `files` in the slot in one step (see slotStore.cpp); with
// `replace_all` the slot's other game files go in the same step. Throws
// SlotError when the slot keeps its old files; once the record is in place it
// returns (a failure to put the files in place is finished at the next lock
// of the slot).
void commit_save(int slot, const std::vector<SlotFile>& files, bool replace_all);
}  // namespace slot_store
