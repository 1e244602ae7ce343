// SqReloadableVM: one Squirrel VM with the list of script files run in it and
// each file's identity (fileIdentity.h) when it last ran. A poll asks whether
// a file changed; a reload re-runs the changed files (or all) in the same VM, so the
// globals, classes and functions they define are replaced in place while the
// rest of the VM's state survives. Owners (the world, sky, sound and effect
// scripts) decide when to poll and what to redo afterwards.
//
// A reload that fails is undone deeply: before the run, everything the
// scripts can reach (from the root and constant tables and from every handle
// the game holds) is saved, and on failure written back into the very same
// tables, arrays, instances, classes and free variables (sqVMSnapshot.h). So
// a run that empties, appends to or replaces what the last good run made
// leaves it as it was, any number of times, and the VM's memory charge ends
// where it began. The undo works in place rather than by running the files
// in a fresh VM swapped in on success: the game holds handles into these
// VMs' objects (the universe, the sound events, entry points, the plug-in's
// objects), and a reload keeps whatever state the scripts keep across runs;
// both would be lost or left pointing into the old VM by a swap. The saving
// costs a walk over the reachable objects once per reload (an edit of a
// file): about a microsecond per table or array, so a universe of tens of
// thousands of them reloads in tens of milliseconds.
//
// Every file that changed since the last good run runs again at the next
// reload, also a partial one: the files a failed run ran (whose work was
// undone) or did not reach are marked, and the poll waits for the next edit
// rather than failing again each time.
//
// The VM's registry holds "SqReloadableVM" -> this, so the script native
// "include" finds its owner. Records are kept across close and re-create;
// only the destructor frees them. While a VM is open its records are charged
// to its memory budget, and at most SQ_MAX_WATCHED_FILES are listed, so a
// script including names in a loop meets a script error, not a poll that
// stats files without end. Main thread only.
#pragma once

#include "scripting/sqbind.h"
#include "scripting/sqVMSnapshot.h"

#include "engine/dynArray.h"
#include "engine/fileIdentity.h"
#include "engine/utils.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

// Files one VM may list: far above what the game's scripts include.
enum
{
  SQ_MAX_WATCHED_FILES = 1024,
};

class SqReloadableVM
{
public:
  struct FileRecord
  {
    char path[260];         // full path
    FileIdentity identity;  // the file's when recorded or last re-run
    bool undone;            // changed since the last good run, whose work on it was undone
  };

  HSQUIRRELVM vm;
  DynArray<FileRecord> files;

  SqReloadableVM() : vm(nullptr) {}
  virtual ~SqReloadableVM();

  // Closes any open VM and opens a new one; false when none could be opened.
  virtual bool create(int stack_size);
  virtual void close();
  // Runs a file once: a path already listed (compared without case) returns
  // true and runs nothing. The file is listed before it runs, and stays listed
  // when it fails to load, compile or run (then the result is false). Throws
  // SquirrelError, listing nothing, when the list is full or its record does
  // not fit under the VM's memory ceiling.
  virtual bool include(const char* path);
  // True when any listed file's identity differs from the recorded one.
  virtual bool filesChanged();
  // reloadFiles, then accept (when given) says whether the owner takes the
  // run. A run that fails or is refused (or throws, which goes on) is undone
  // before this returns: the files it listed first are dropped with their
  // charge, and everything the scripts reach is as the last good run left it
  // (what the run made there is freed); the files it changed are marked
  // undone. The owner frees what the run made outside the VM.
  virtual bool reload(bool force, const std::function<bool()>& accept = nullptr);
  // "include" and the standard math and string libraries; owners may add more.
  virtual bool registerLibs();
  // Re-runs each file whose identity changed or that is marked undone (every
  // file when forced), recording the new identity first; stops with false at
  // the first file that fails.
  virtual bool reloadFiles(bool force);

  SqReloadableVM(const SqReloadableVM&) = delete;
  SqReloadableVM& operator=(const SqReloadableVM&) = delete;

private:
  // The listed paths in lower case; made again from `files` whenever that
  // list was changed from outside (cleared, or records replaced), as told by
  // listedFrom, the paths it was made from in order.
  std::unordered_set<std::string> listed;
  std::vector<std::string> listedFrom;
  void* chargedTo = nullptr;  // the open VM's budget the records are charged to
  size_t chargedBytes = 0;

  void syncListed();
  // Puts back what before saved, drops the files listed past seen's count and
  // marks the files changed since seen (the identities before the run).
  void undoRun(VMSnapshot& before, const std::vector<FileIdentity>& seen);
  // Charges bytes more to the open VM (none: nothing); false when they do not fit.
  bool chargeRecords(size_t bytes);
  void unchargeRecords();
};

// The full path of a file a script names (relative to the program's folder);
// throws SquirrelError "path too long" for a name that makes no path.
TempString<260> script_file_path(const char* name);
