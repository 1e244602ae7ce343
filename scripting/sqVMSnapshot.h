// sqVMSnapshot: what a script VM's objects hold, saved before a run of its
// scripts and written back into the same objects when the run fails.
//
// take walks everything reachable from the VM's root table, its constant
// table and the objects the game holds by handle (sq_addref): tables (their
// slots where they lie, so foreach visits them in the same order, and their
// delegates), arrays (elements and capacity), class instances (fields),
// classes (members, methods, metamethods, attributes), closures (the root they
// look globals up in) and the free variables they share. restore puts all of
// it back in place, and the root and constant tables themselves when a run
// replaced them; the objects keep their identity, so every handle the game
// holds sees the last good state again, and what the run made is left
// unreachable, to be freed. Not saved: what native objects hold behind a
// script instance (a map's cells), where suspended threads and generators
// stand (what their locals hold is saved), and fields a run added to a class
// it then made instances of (those stay, nameless).
//
// Cost: a walk over every reachable object and a copy of every container's
// slots, once per run; the copy lives only until the run ends. It is the
// game's bookkeeping, not what a script made: it is charged to no VM's memory
// ceiling, so a VM near its ceiling can still reload. What restore
// reallocates (a table or array put back at its former size) is charged to
// the VM as it was before the run, so its charge ends where it began. The
// copy holds every object it saved, visible to the collector, so a run that
// drops and collects them cannot free what is to be put back. Main thread
// only; no script may run in the VM between take and restore but the run.
#pragma once

#include <squirrel.h>

#include <cstddef>
#include <vector>

class VMSnapshot
{
public:
  VMSnapshot() { sq_resetobject(&keep); }
  ~VMSnapshot() { release(); }
  VMSnapshot(const VMSnapshot&) = delete;
  VMSnapshot& operator=(const VMSnapshot&) = delete;

  // Saves vm's reachable objects (dropping any snapshot held before).
  void take(HSQUIRRELVM vm);
  // Writes the saved contents back into the same objects, then drops the
  // snapshot. Nothing when none is held.
  void restore();
  // Drops the snapshot: what it alone kept alive is freed.
  void release();
  // Containers saved (for tests and the log).
  size_t size() const { return records.size(); }

private:
  struct Record
  {
    int kind;         // the object's type
    void* object;     // the object, kept alive by `keep`
    size_t at;        // where its saved contents begin in `keep`
  };
  HSQUIRRELVM vm = nullptr;
  HSQOBJECT keep;  // an array: the saved objects and their contents
  std::vector<Record> records;
};
