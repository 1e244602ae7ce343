#include "scripting/sqVMReload.h"

#include "scripting/scriptBudget.h"
#include "scripting/scriptHeap.h"
#include "scripting/sqbindCall.h"

#include "engine/debug.h"
#include "engine/paths.h"

#include <sqstdmath.h>
#include <sqstdstring.h>

#include <cctype>
#include <cstdio>
#include <cstring>

using namespace sqbind;

static const char* const k_registry_key = "SqReloadableVM";

// What one record costs: its slot in the list with the list's growth slack,
// and its entry in the set of listed paths (node, bucket and the path).
static size_t record_cost(const char* path)
{
  return 2 * sizeof(SqReloadableVM::FileRecord) + 64 + strlen(path) + 1;
}

// Paths are compared without regard to the case of their letters.
static std::string lower_case(const char* path)
{
  std::string s(path);
  for (char& c : s) c = (char)tolower((unsigned char)c);
  return s;
}

SqReloadableVM::~SqReloadableVM() { close(); }

bool SqReloadableVM::create(int stack_size)
{
  close();
  vm = open_script_vm(stack_size);
  if (!vm) return false;
  // The records kept from the VM before are the new one's now.
  syncListed();
  size_t total = 0;
  for (const FileRecord& r : files) total += record_cost(r.path);
  if (!chargeRecords(total)) debug("the script files listed do not fit under the new VM's memory ceiling");
  sq_pushregistrytable(vm);
  sq_pushstring(vm, k_registry_key, -1);
  sq_pushuserpointer(vm, this);
  sq_newslot(vm, -3, SQFalse);
  sq_poptop(vm);
  return registerLibs();
}

void SqReloadableVM::close()
{
  unchargeRecords();
  if (!vm) return;
  close_script_vm(vm);
  vm = nullptr;
}

// Script native include(path): runs a file once in the calling VM's owner.
// Its result is dropped, so a failing nested file does not stop the script
// that includes it (the VM's handlers have reported the error).
static void script_include(HSQUIRRELVM vm, const char* path)
{
  SqReloadableVM* rvm = nullptr;
  {
    StackRestore restore(vm);
    sq_pushregistrytable(vm);
    sq_pushstring(vm, k_registry_key, -1);
    SQUserPointer up = nullptr;
    if (SQ_FAILED(sq_rawget(vm, -2)) || SQ_FAILED(sq_getuserpointer(vm, -1, &up))) {
      debug("getReg '%s' failed", k_registry_key);
      throw SquirrelError(vm);
    }
    rvm = (SqReloadableVM*)up;
  }
  ASSERT_AT("sqVMReload", 93, rvm);
  if (!full_path_fits(path)) throw SquirrelError("include: path too long");
  rvm->include(path);
}

bool SqReloadableVM::registerLibs()
{
  bind_function(vm, script_include, "include");
  sq_pushroottable(vm);
  sqstd_register_mathlib(vm);
  sqstd_register_stringlib(vm);
  sq_poptop(vm);
  return true;
}

TempString<260> script_file_path(const char* name)
{
  size_t n = name ? strlen(name) : 0;
  size_t base = name && name[0] == '/' ? 0 : strlen(app_path);
  if (base + n >= 260) throw SquirrelError("path too long");
  return make_full_path(name);
}

bool SqReloadableVM::include(const char* path)
{
  TempString<260> full = script_file_path(path);
  syncListed();
  std::string key = lower_case(full.buffer);
  if (listed.count(key)) return true;
  if (files.num >= SQ_MAX_WATCHED_FILES) {
    char text[96];
    snprintf(text, sizeof(text), "include: too many script files (at most %d)", (int)SQ_MAX_WATCHED_FILES);
    throw SquirrelError(text);
  }
  if (!chargeRecords(record_cost(full.buffer))) throw SquirrelError("script memory limit exceeded");
  FileRecord rec;
  memcpy(rec.path, full.buffer, sizeof(rec.path));
  rec.identity = file_identity(full.buffer);
  rec.undone = false;
  files.push_back(rec);
  listed.insert(std::move(key));
  listedFrom.emplace_back(rec.path);
  return vm && run_script_file(vm, full.buffer);
}

void SqReloadableVM::syncListed()
{
  bool same = listedFrom.size() == size_t(files.num);
  for (int i = 0; same && i < files.num; i++) same = listedFrom[size_t(i)] == files[i].path;
  if (same) return;
  listed.clear();
  listedFrom.clear();
  size_t total = 0;
  for (const FileRecord& r : files) {
    listed.insert(lower_case(r.path));
    listedFrom.emplace_back(r.path);
    total += record_cost(r.path);
  }
  // A list cleared from outside gives its records' charge back.
  if (chargedTo && total < chargedBytes) {
    script_heap_uncharge(chargedTo, chargedBytes - total);
    chargedBytes = total;
  }
}

bool SqReloadableVM::chargeRecords(size_t bytes)
{
  if (!vm || !bytes) return true;
  // Charged to this VM whichever runs: the game may include from outside it.
  void* before = script_heap_begin_entry(vm);
  void* budget = script_heap_charge(bytes);
  script_heap_end_entry(before);
  if (!budget) return false;
  chargedTo = budget;
  chargedBytes += bytes;
  return true;
}

void SqReloadableVM::unchargeRecords()
{
  script_heap_uncharge(chargedTo, chargedBytes);
  chargedTo = nullptr;
  chargedBytes = 0;
}

bool SqReloadableVM::filesChanged()
{
  for (const FileRecord& r : files)
    if (file_identity(r.path) != r.identity) return true;
  return false;
}

bool SqReloadableVM::reload(bool force, const std::function<bool()>& accept)
{
  if (!vm) return reloadFiles(force);
  VMSnapshot before;
  before.take(vm);
  const int count = files.num;
  std::vector<FileIdentity> seen;
  seen.reserve(size_t(count));
  for (int i = 0; i < count; i++) seen.push_back(files[i].identity);
  bool ok = false;
  try {
    ok = reloadFiles(force) && (!accept || accept());
  } catch (...) {
    undoRun(before, seen);
    throw;
  }
  if (!ok) {
    undoRun(before, seen);
    return false;
  }
  for (FileRecord& r : files) r.undone = false;
  return true;
}

void SqReloadableVM::undoRun(VMSnapshot& before, const std::vector<FileIdentity>& seen)
{
  void* entry = script_heap_begin_entry(vm);
  before.restore();
  const int count = int(seen.size());
  // Every file changed since the last good run is run again by the next
  // reload: the ones this run ran are undone, the ones it did not reach are
  // taken as seen, so that the poll waits for the next edit (of any file,
  // or of one the run read before it was saved again).
  for (int i = 0; i < count && i < files.num; i++) {
    FileRecord& r = files[i];
    if (r.identity != seen[size_t(i)]) {
      r.undone = true;
      continue;
    }
    FileIdentity now = file_identity(r.path);
    if (now != r.identity) {
      r.undone = true;
      r.identity = now;
    }
  }
  if (files.num > count) {
    files.resize(count);
    syncListed();
  }
  // Cycles among what the run made.
  sq_collectgarbage(vm);
  script_heap_end_entry(entry);
}

bool SqReloadableVM::reloadFiles(bool force)
{
  // The files run again: a VM that ran too long before takes calls again.
  if (vm) script_budget_forgive(vm);
  // Files that a re-run includes for the first time have just run; the pass
  // covers the files listed when it began.
  int count = files.num;
  for (int i = 0; i < count; i++) {
    FileIdentity now = file_identity(files[i].path);
    if (!force && now == files[i].identity && !files[i].undone) continue;
    files[i].identity = now;
    // A run may include new files and so move the records: copy the path.
    TempString<260> path(files[i].path);
    if (!vm || !run_script_file(vm, path.buffer)) return false;
  }
  return true;
}
