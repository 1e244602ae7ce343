// Every function a script can reach, in one table.
//
// The world, effect, sky and sound script VMs are set up as the game sets
// them up (the world VM with the universe and the real gameobj plug-in), and
// their root tables, bound classes and the default delegates of every type
// are walked: each native found must have a row, so a native cannot be added
// without one. Each row says whether the memory the function makes is charged
// to the calling VM and whether work that a script can make long is checked
// against the time budget. Every native is then called with hostile receivers
// and arguments (negative, huge, NaN and infinite numbers, wrong types, null,
// objects of another VM, callbacks and metamethods that call it again) under a
// tight time budget and memory ceiling: each call ends in a result or a script
// error, never a crash, a hang or a sanitizer report.
#include "gameshell/gameobjHost.h"
#include "gameshell/soundScript.h"

#include "engine/largeStack.h"
#include "engine/visualLog.h"
#include "scripting/fxScript.h"
#include "scripting/hmGenScript.h"
#include "scripting/hmGenScriptInternal.h"
#include "scripting/scriptBudget.h"
#include "scripting/scriptHeap.h"
#include "scripting/rampClasses.h"
#include "scripting/sqVec4f.h"
#include "scripting/worldNatives.h"
#include "scripting/sqbindCall.h"
#include "worldrender/sky.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace sqbind;

namespace
{

enum SurfaceVm
{
  VM_WORLD,
  VM_FX,
  VM_SKY,
  VM_SOUND,
  VM_COUNT,
};
const char* const k_vm_names[VM_COUNT] = {"world", "fx", "sky", "sound"};

// One native a script can reach: where it sits and the closure itself.
struct Reachable
{
  std::string name;  // "print", "HmapMask.fill", "array.push" (a delegate)
  SqObject fn;
  std::string receiverType;  // the delegate's type, the class's name, or "" for the root table
};

void quiet_print(HSQUIRRELVM, const SQChar*, ...) {}

// The natives of a table or class, by name.
void natives_of(HSQUIRRELVM vm, const HSQOBJECT& container, const std::string& prefix, const std::string& receiver,
                std::vector<Reachable>& out, std::vector<std::pair<std::string, SqObject>>* classes)
{
  StackRestore restore(vm);
  sq_pushobject(vm, container);
  sq_pushnull(vm);
  while (SQ_SUCCEEDED(sq_next(vm, -2))) {
    const SQChar* key = nullptr;
    if (sq_gettype(vm, -2) == OT_STRING) sq_getstring(vm, -2, &key);
    SQObjectType t = sq_gettype(vm, -1);
    if (key && t == OT_NATIVECLOSURE) out.push_back({prefix + key, SqObject::fromStack(vm, -1), receiver});
    if (key && t == OT_CLASS && classes) classes->push_back({key, SqObject::fromStack(vm, -1)});
    sq_pop(vm, 2);
  }
}

// Everything a script in vm can call.
std::vector<Reachable> reachable_natives(HSQUIRRELVM vm)
{
  std::vector<Reachable> out;
  std::vector<std::pair<std::string, SqObject>> classes;
  {
    StackRestore restore(vm);
    sq_pushroottable(vm);
    SqObject root = SqObject::fromStack(vm, -1);
    natives_of(vm, root.o, "", "", out, &classes);
  }
  for (auto& c : classes) {
    out.push_back({c.first, c.second, ""});  // the constructor
    natives_of(vm, c.second.o, c.first + ".", c.first, out, nullptr);
  }
  static const std::pair<SQObjectType, const char*> delegates[] = {
      {OT_TABLE, "table"},       {OT_ARRAY, "array"},     {OT_STRING, "string"},   {OT_INTEGER, "integer"},
      {OT_FLOAT, "float"},       {OT_BOOL, "bool"},       {OT_CLOSURE, "function"}, {OT_GENERATOR, "generator"},
      {OT_THREAD, "thread"},     {OT_CLASS, "class"},     {OT_INSTANCE, "instance"}, {OT_WEAKREF, "weakref"},
  };
  for (auto& d : delegates) {
    StackRestore restore(vm);
    if (SQ_FAILED(sq_getdefaultdelegate(vm, d.first))) continue;
    SqObject del = SqObject::fromStack(vm, -1);
    natives_of(vm, del.o, std::string(d.second) + ".", d.second, out, nullptr);
  }
  return out;
}

// ---- the game's script VMs ----

// The bytes the process holds on its heap now.
size_t process_heap_bytes()
{
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
#endif
}

// The four script VMs of the game, opened as the game opens them, with the
// plug-in loaded. The tests' ceiling and budgets are tight.
struct GameVms
{
  HSQUIRRELVM vms[VM_COUNT] = {};
  HSQUIRRELVM foreign = nullptr;  // a VM of the same kind, whose objects do not belong to the others
  int64_t savedBudget = script_event_budget_ms;

  GameVms()
  {
    // Natives that write files (a mask dumped as a picture) write them here.
    std::string dir = testing::TempDir() + "script_surface";
    mkdir(dir.c_str(), 0755);
    if (!getcwd(savedDir, sizeof(savedDir)) || chdir(dir.c_str()) != 0) ADD_FAILURE() << "no folder " << dir;
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    script_event_budget_ms = 300;
    reset_script_budget_state();
    load_gameobj_library(QM_GAMEOBJ_PLUGIN);
    EXPECT_TRUE(world_script_vm.create(1024));
    register_world_script_api(world_script_vm.vm);
    EXPECT_TRUE(fx_script_vm.create(1024));
    register_ramp_classes(fx_script_vm.vm);
    register_vec4f_random_color_natives(fx_script_vm.vm);
    register_fx_natives(fx_script_vm.vm);
    EXPECT_TRUE(sky_script_vm.create(1024));
    init_sound_vm("sound/no-such-script.nut");
    vms[VM_WORLD] = world_script_vm.vm;
    vms[VM_FX] = fx_script_vm.vm;
    vms[VM_SKY] = sky_script_vm.vm;
    vms[VM_SOUND] = sound_script_vm.vm;
    foreign = open_script_vm(1024);
    register_world_script_api(foreign);
    for (HSQUIRRELVM vm : vms) prepare(vm);
    prepare(foreign);
    for (const char* e : {"vec4f(1, 2, 3, 4)", "HmapMask(0.5)"})
      foreignValues.push_back(eval_foreign(e));
  }

  // Values of another VM, as a script of this one could be handed them.
  std::vector<SqObject> foreignValues;

  SqObject eval_foreign(const char* expr)
  {
    StackRestore restore(foreign);
    std::string code = std::string("return (") + expr + ");";
    if (!compile_script_buffer(foreign, code.c_str(), SQInteger(code.size()), "foreign")) return SqObject();
    sq_pushroottable(foreign);
    if (SQ_FAILED(sq_call(foreign, 1, SQTrue, SQFalse))) return SqObject();
    return SqObject::fromStack(foreign, -1);
  }

  ~GameVms()
  {
    foreignValues.clear();
    remove_all_gameobj();
    close_sound_vm();
    sound_script_vm.files.clear();
    sky_script_vm.close();
    sky_script_vm.files.clear();
    fx_script_vm.close();
    fx_script_vm.files.clear();
    world_script_vm.close();
    world_script_vm.files.clear();
    close_script_vm(foreign);
    unload_gameobj();
    script_event_budget_ms = savedBudget;
    reset_script_budget_state();
    if (chdir(savedDir) != 0) ADD_FAILURE() << "cannot return to " << savedDir;
  }

  char savedDir[4096] = "";

  static void prepare(HSQUIRRELVM vm)
  {
    sq_setprintfunc(vm, quiet_print, quiet_print);
    script_heap_attach(vm, size_t(16) << 20);
  }

  GameVms(const GameVms&) = delete;
  GameVms& operator=(const GameVms&) = delete;
};

// Runs body on a stack as deep as the game's own.
void on_game_stack(const std::function<void()>& body)
{
  run_on_large_stack(
      [](void* p) {
        (*(const std::function<void()>*)p)();
        return 0;
      },
      (void*)&body);
}

// The text of vm's last error ("" for none).
std::string last_error_text(HSQUIRRELVM vm)
{
  StackRestore restore(vm);
  sq_getlasterror(vm);
  const SQChar* s = nullptr;
  if (sq_gettype(vm, -1) == OT_STRING && SQ_SUCCEEDED(sq_getstring(vm, -1, &s)) && s) return s;
  return sq_gettype(vm, -1) == OT_NULL ? "" : "(an error that is no string)";
}

// What a call from the game made of it.
struct Outcome
{
  bool ok = false;
  std::string error;  // when it failed
  SqObject result;
  bool leftSuspended = false;
};

// The state a hostile call may change for the calls after it: put back.
struct VmState
{
  HSQUIRRELVM vm;
  SqObject root, consts;
  explicit VmState(HSQUIRRELVM v) : vm(v)
  {
    StackRestore restore(vm);
    sq_pushroottable(vm);
    root = SqObject::fromStack(vm, -1);
    sq_pushconsttable(vm);
    consts = SqObject::fromStack(vm, -1);
  }
  void restore()
  {
    StackRestore r(vm);
    sq_pushobject(vm, root.o);
    sq_setroottable(vm);
    sq_pushobject(vm, consts.o);
    sq_setconsttable(vm);
    sq_pushnull(vm);
    sq_setdebughook(vm);
    set_script_error_handlers(vm);
    sq_setprintfunc(vm, quiet_print, quiet_print);
  }
};

// Calls fn with args (args[0] is `this`) as the game calls a script: under a
// ScriptEntry, with the VM's budget charged.
Outcome call_from_game(HSQUIRRELVM vm, const SqObject& fn, const std::vector<SqObject>& args)
{
  Outcome out;
  StackRestore restore(vm);
  {
    ScriptEntry entry(vm);
    if (entry.refused()) {
      out.error = entry.error();
      script_budget_forgive(vm);
      return out;
    }
    script_heap_enter(vm);
    sq_reseterror(vm);
    sq_pushobject(vm, fn.o);
    for (const SqObject& a : args) sq_pushobject(vm, a.o);
    out.ok = SQ_SUCCEEDED(sq_call(vm, SQInteger(args.size()), SQTrue, SQFalse));
    if (out.ok)
      out.result = SqObject::fromStack(vm, -1);
    else
      out.error = last_error_text(vm);
    if (entry.stopped()) {
      out.ok = false;
      out.error = entry.error();
    }
    out.leftSuspended = sq_getvmstate(vm) == SQ_VMSTATE_SUSPENDED;
  }
  script_budget_forgive(vm);
  return out;
}

// The value of a script expression in vm (null when it fails).
SqObject eval_in(HSQUIRRELVM vm, const std::string& expr)
{
  StackRestore restore(vm);
  std::string code = "return (" + expr + ");";
  script_heap_enter(vm);
  if (!compile_script_buffer(vm, code.c_str(), SQInteger(code.size()), "surface")) {
    ADD_FAILURE() << "does not compile: " << expr;
    return SqObject();
  }
  sq_pushroottable(vm);
  if (SQ_FAILED(sq_call(vm, 1, SQTrue, SQFalse))) {
    ADD_FAILURE() << expr << ": " << last_error_text(vm);
    return SqObject();
  }
  return SqObject::fromStack(vm, -1);
}

// ---- hostile values ----

// Defines the re-entering callback and metamethods in vm's root table and
// returns the values every native is given. `::__surface_f` is the native
// under test and `::__surface_this` its receiver: callbacks and metamethods
// call it again (two levels deep), whatever it is doing with them.
const char* const k_hostile_values = R"(
::__surface_f <- null;
::__surface_this <- null;
::__surface_depth <- 0;
::__surface_reenter <- function(...) {
  if (::__surface_depth < 2) {
    ::__surface_depth++;
    try { ::__surface_f.acall([::__surface_this].extend(vargv)); } catch (e) {}
    ::__surface_depth--;
  }
  return vargv.len() > 0 ? vargv[0] : 1;
}
class __SurfaceHostile {
  v = 1;
  function _get(k) { ::__surface_reenter(k); return 1; }
  function _set(k, x) { ::__surface_reenter(k, x); }
  function _tostring() { ::__surface_reenter(); return "hostile"; }
  function _cmp(o) { ::__surface_reenter(o); return 0; }
  function _call(t, ...) { return ::__surface_reenter(); }
  function _add(o) { ::__surface_reenter(o); return this; }
  function _mul(o) { ::__surface_reenter(o); return this; }
  function _unm() { ::__surface_reenter(); return this; }
  function _nexti(k) { ::__surface_reenter(k); return null; }
  function _cloned(o) { ::__surface_reenter(o); }
}
local inf = 1e308 * 10.0;
local long = "x";
for (local i = 0; i < 16; i++) long += long;
local values = [null, true, 0, 1, -1, 3, -100000, 65536, 2147483647, 2147483648, -2147483649,
  0x7fffffffffffffff, -0x7fffffffffffffff - 1, 0.5, -0.5, 1e30, -1e30, inf, -inf, inf - inf,
  "", "abc", "%s%d%.999999f%99999999s", long, "(((((((((((a", "/dev/zero", {},
  {x = -1, y = inf - inf, z = 1e30, w = inf},
  [], [1, 2, 3], array(300, -1), ::__surface_reenter, __SurfaceHostile(), __SurfaceHostile, ({}).weakref(),
  (function() { yield 1; })(), newthread(function(...) { return ::suspend(1); }), ::print];
if ("vec4f" in getroottable()) values.push(vec4f(inf - inf, inf, -1, 1e30));
if ("HmapMask" in getroottable()) values.push(HmapMask(-1));
return values;
)";

std::vector<SqObject> hostile_values(HSQUIRRELVM vm)
{
  std::vector<SqObject> out;
  StackRestore restore(vm);
  script_heap_enter(vm);
  if (!compile_script_buffer(vm, k_hostile_values, SQInteger(strlen(k_hostile_values)), "hostile")) {
    ADD_FAILURE() << "hostile values do not compile";
    return out;
  }
  sq_pushroottable(vm);
  if (SQ_FAILED(sq_call(vm, 1, SQTrue, SQFalse))) {
    ADD_FAILURE() << "hostile values: " << last_error_text(vm);
    return out;
  }
  SqObject arr = SqObject::fromStack(vm, -1);
  for (SQInteger i = 0; i < sq_getsize(vm, -1); i++) {
    sq_pushinteger(vm, i);
    if (SQ_SUCCEEDED(sq_get(vm, -2))) {
      out.push_back(SqObject::fromStack(vm, -1));
      sq_poptop(vm);
    }
  }
  return out;
}

void set_root_slot(HSQUIRRELVM vm, const char* name, const HSQOBJECT& value)
{
  StackRestore restore(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  sq_pushobject(vm, value);
  sq_newslot(vm, -3, SQFalse);
}

// A receiver of the right type for a native of a delegate or class.
std::string receiver_expr(const Reachable& r)
{
  static const std::map<std::string, std::string> delegates = {
      {"table", "{a = 1, b = [2]}"},
      {"array", "[3, 1, 2]"},
      {"string", "\"abc\""},
      {"integer", "7"},
      {"float", "2.5"},
      {"bool", "true"},
      {"function", "function(a = 1, b = 2) { return a; }"},
      {"generator", "(function() { yield 1; yield 2; })()"},
      {"thread", "newthread(function(x = 1) { return suspend(x); })"},
      {"class", "__SurfaceHostile"},
      {"instance", "__SurfaceHostile()"},
      {"weakref", "({}).weakref()"},
  };
  if (r.receiverType.empty()) return "getroottable()";
  auto it = delegates.find(r.receiverType);
  if (it != delegates.end()) return it->second;
  return "";  // a bound class: its receiver comes from its row
}

// The argument counts worth trying: the native's own (its parameter check
// counts `this`), one fewer and one more; any count up to four without one.
std::vector<int> arities(HSQUIRRELVM vm, const SqObject& fn)
{
  StackRestore restore(vm);
  sq_pushobject(vm, fn.o);
  SQUnsignedInteger np = 0, nfree = 0;
  sq_getclosureinfo(vm, -1, &np, &nfree);
  SQInteger check = SQInteger(np);
  int own = check > 0 ? int(check - 1) : check < 0 ? int(-check - 1) : -1;
  if (own < 0) return {0, 1, 2, 3, 4};
  std::vector<int> out;
  for (int n = std::max(0, own - 1); n <= std::min(own + 1, 7); n++) out.push_back(n);
  if (check < 0 && own + 2 <= 7) out.push_back(own + 2);
  return out;
}

// What the calls to one native showed.
struct SweepResult
{
  int calls = 0;
  std::vector<std::string> faults;  // one line each
  std::vector<SqObject> okArgs;     // the first argument list it took (this first)
  double slowestMs = 0;
  std::string slowest;
};

std::string describe(HSQUIRRELVM vm, const std::vector<SqObject>& args)
{
  std::string out;
  for (size_t i = 0; i < args.size(); i++) {
    StackRestore restore(vm);
    sq_pushobject(vm, args[i].o);
    const SQChar* s = nullptr;
    std::string text;
    if (sq_gettype(vm, -1) == OT_STRING) {
      sq_getstring(vm, -1, &s);
      text = std::string("\"") + std::string(s).substr(0, 16) + "\"";
    } else if (sq_gettype(vm, -1) == OT_INTEGER || sq_gettype(vm, -1) == OT_FLOAT || sq_gettype(vm, -1) == OT_BOOL) {
      SQObjectType t = sq_gettype(vm, -1);
      if (t == OT_INTEGER) text = std::to_string(sq_objtointeger(&args[i].o));
      if (t == OT_FLOAT) text = std::to_string(sq_objtofloat(&args[i].o));
      if (t == OT_BOOL) text = sq_objtobool(&args[i].o) ? "true" : "false";
    } else {
      sq_typeof(vm, -1);
      sq_getstring(vm, -1, &s);
      text = std::string("<") + (s ? s : "?") + ">";
    }
    out += (i == 0 ? "this=" : i == 1 ? " (" : ", ") + text;
  }
  return out + (args.size() > 1 ? ")" : " ()");
}

// Calls fn with receivers and argument lists drawn from the hostile values.
SweepResult sweep(HSQUIRRELVM vm, const Reachable& r, const SqObject& receiver, const std::vector<SqObject>& pool,
                  const SqObject& neutral)
{
  SweepResult res;
  VmState state(vm);
  set_root_slot(vm, "__surface_f", r.fn.o);
  set_root_slot(vm, "__surface_this", receiver.o);
  std::vector<std::vector<SqObject>> lists;
  std::vector<int> counts = arities(vm, r.fn);
  for (int n : counts) {
    // Every argument the same hostile value, and each value in each place
    // among neutral ones.
    for (const SqObject& v : pool) lists.push_back(std::vector<SqObject>(size_t(n), v));
    if (n >= 2)
      for (int at = 0; at < n; at++)
        for (const SqObject& v : pool) {
          std::vector<SqObject> a(size_t(n), neutral);
          a[size_t(at)] = v;
          lists.push_back(a);
        }
  }
  // The right number of neutral arguments, and wrong receivers.
  int own = counts.size() > 1 ? counts[1] : counts[0];
  std::vector<std::vector<SqObject>> receivers_lists;
  for (const SqObject& v : pool) {
    std::vector<SqObject> a(size_t(own) + 1, neutral);
    a[0] = v;
    receivers_lists.push_back(a);
  }
  auto one = [&](const std::vector<SqObject>& args) {
    auto t0 = std::chrono::steady_clock::now();
    Outcome o = call_from_game(vm, r.fn, args);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    res.calls++;
    if (ms > res.slowestMs) {
      res.slowestMs = ms;
      res.slowest = describe(vm, args);
    }
    if (o.leftSuspended) {
      res.faults.push_back(r.name + " left the VM suspended: " + describe(vm, args));
      sq_wakeupvm(vm, SQFalse, SQFalse, SQFalse, SQFalse);
    }
    if (!o.ok && o.error.empty()) res.faults.push_back(r.name + " failed with no error: " + describe(vm, args));
    if (o.ok && res.okArgs.empty()) res.okArgs = args;
    state.restore();
    set_root_slot(vm, "__surface_f", r.fn.o);
    set_root_slot(vm, "__surface_this", receiver.o);
  };
  for (auto& l : lists) {
    std::vector<SqObject> args{receiver};
    args.insert(args.end(), l.begin(), l.end());
    one(args);
  }
  for (auto& a : receivers_lists) one(a);
  sq_collectgarbage(vm);
  return res;
}

// ---- the table ----

// What a native's memory is: made in the VM's charged heap (or checked
// against its ceiling before it is made), or nothing that lasts past the call.
enum Memory
{
  CHARGED,
  SMALL,
  NOT_YET,  // native data not charged yet: the charging belongs to the module that binds it
};

struct Row
{
  const char* where;     // the VMs that reach it: w world, f effect, k sky, s sound
  const char* name;      // as reachable_natives names it
  Memory memory;
  const char* longWork;  // statements whose work the script makes long, or null when it is bounded
  const char* pending;   // a fault whose mending belongs elsewhere: why its checks wait (null for none)
};

const Row k_rows[] = {
    // The base library's root functions.
    {"wfks", "print", SMALL, nullptr, nullptr},
    {"wfks", "getstackinfos", CHARGED, nullptr,
     "a negative level reads before the call stack (issue 43 case 3)"},
    {"wfks", "seterrorhandler", SMALL, nullptr, nullptr},
    {"wfks", "assert", SMALL, nullptr, nullptr},
    {"wfks", "resurrectunreachable", SMALL, nullptr, nullptr},
    {"wfks", "collectgarbage", SMALL,
     "local a = []; for (local i = 0; i < 300000; i++) a.push([i, {}]); while (true) collectgarbage()", nullptr},
    {"wfks", "setroottable", SMALL, nullptr, nullptr},
    {"wfks", "enabledebuginfo", SMALL, nullptr, nullptr},
    {"wfks", "setdebughook", SMALL, nullptr, nullptr},
    {"wfks", "callee", SMALL, nullptr, nullptr},
    {"wfks", "suspend", CHARGED, nullptr,
     "a script that suspends the VM it runs in leaves it suspended (issue 43 case 4)"},
    {"wfks", "type", SMALL, nullptr, nullptr},
    {"wfks", "newthread", CHARGED, nullptr, nullptr},
    {"wfks", "compilestring", CHARGED,
     "local s = \"local a = [1, 2, 3]; \"; for (local i = 0; i < 19; i++) s += s; compilestring(s)", nullptr},
    {"wfks", "include", CHARGED, nullptr, nullptr},
    {"wfks", "getconsttable", SMALL, nullptr, nullptr},
    {"wfks", "setconsttable", SMALL, nullptr, nullptr},
    {"wfks", "error", SMALL, nullptr, nullptr},
    {"wfks", "getroottable", SMALL, nullptr, nullptr},
    {"wfks", "array", CHARGED,
     "local a = []; while (true) a.push(array(100000))", nullptr},
    {"wfks", "dummy", SMALL, nullptr, nullptr},
    // The math library.
    {"wfks", "exp", SMALL, nullptr, nullptr},
    {"wfks", "atan2", SMALL, nullptr, nullptr},
    {"wfks", "asin", SMALL, nullptr, nullptr},
    {"wfks", "atan", SMALL, nullptr, nullptr},
    {"wfks", "cos", SMALL, nullptr, nullptr},
    {"wfks", "abs", SMALL, nullptr, nullptr},
    {"wfks", "sqrt", SMALL, nullptr, nullptr},
    {"wfks", "ceil", SMALL, nullptr, nullptr},
    {"wfks", "log10", SMALL, nullptr, nullptr},
    {"wfks", "rand", SMALL, nullptr, nullptr},
    {"wfks", "srand", SMALL, nullptr, nullptr},
    {"wfks", "floor", SMALL, nullptr, nullptr},
    {"wfks", "pow", SMALL, nullptr, nullptr},
    {"wfks", "sin", SMALL, nullptr, nullptr},
    {"wfks", "fabs", SMALL, nullptr, nullptr},
    {"wfks", "acos", SMALL, nullptr, nullptr},
    {"wfks", "log", SMALL, nullptr, nullptr},
    {"wfks", "tan", SMALL, nullptr, nullptr},
    // The string library.
    {"wfks", "split", CHARGED,
     "local s = \"a,\"; for (local i = 0; i < 22; i++) s += s; split(s, \",\")", nullptr},
    {"wfks", "lstrip", CHARGED, nullptr, nullptr},
    {"wfks", "format", CHARGED,
     "local s = \"x\"; for (local i = 0; i < 22; i++) s += s; while (true) format(\"%s%s\", s, s)", nullptr},
    {"wfks", "rstrip", CHARGED, nullptr, nullptr},
    {"wfks", "endswith", SMALL, nullptr, nullptr},
    {"wfks", "startswith", SMALL, nullptr, nullptr},
    {"wfks", "strip", CHARGED,
     "local s = \" \"; for (local i = 0; i < 24; i++) s += s; while (true) strip(s + \"x\" + s)", nullptr},
    {"wfks", "escape", CHARGED,
     "local s = \"\\n\"; for (local i = 0; i < 23; i++) s += s; while (true) escape(s)", nullptr},
    {"wfks", "regexp", CHARGED, nullptr,
     "the regular expression compiler and matcher are being bounded (issue 43 case 1)"},
    {"wfks", "regexp.search", CHARGED, nullptr,
     "the regular expression compiler and matcher are being bounded (issue 43 case 1)"},
    {"wfks", "regexp.capture", CHARGED, nullptr,
     "the regular expression compiler and matcher are being bounded (issue 43 case 1)"},
    {"wfks", "regexp.subexpcount", SMALL, nullptr,
     "the regular expression compiler and matcher are being bounded (issue 43 case 1)"},
    {"wfks", "regexp.constructor", CHARGED, nullptr,
     "the regular expression compiler and matcher are being bounded (issue 43 case 1)"},
    {"wfks", "regexp.match", CHARGED, nullptr,
     "the regular expression compiler and matcher are being bounded (issue 43 case 1)"},
    // The table delegate.
    {"wfks", "table.getdelegate", SMALL, nullptr, nullptr},
    {"wfks", "table.rawset", CHARGED, nullptr, nullptr},
    {"wfks", "table.clear", SMALL, nullptr, nullptr},
    {"wfks", "table.weakref", SMALL, nullptr, nullptr},
    {"wfks", "table.rawget", SMALL, nullptr, nullptr},
    {"wfks", "table.setdelegate", SMALL, nullptr, nullptr},
    {"wfks", "table.rawin", SMALL, nullptr, nullptr},
    {"wfks", "table.rawdelete", SMALL, nullptr, nullptr},
    {"wfks", "table.tostring", SMALL, nullptr, nullptr},
    {"wfks", "table.len", SMALL, nullptr, nullptr},
    // The array delegate.
    {"wfks", "array.reverse", CHARGED, nullptr, nullptr},
    {"wfks", "array.resize", CHARGED,
     "local a = []; for (local n = 1; ; n *= 2) a.resize(n, 1)", nullptr},
    {"wfks", "array.insert", CHARGED, nullptr, nullptr},
    {"wfks", "array.reduce", CHARGED,
     "array(1000000, 1).reduce(function(a, b) { for (local i = 0; i < 200; i++); return a; })", nullptr},
    {"wfks", "array.slice", CHARGED, nullptr, nullptr},
    {"wfks", "array.extend", CHARGED,
     "local a = [1]; while (true) a.extend(a)", nullptr},
    {"wfks", "array.append", CHARGED, nullptr, nullptr},
    {"wfks", "array.map", CHARGED,
     "array(1000000, 1).map(function(v) { for (local i = 0; i < 200; i++); return v; })", nullptr},
    {"wfks", "array.filter", CHARGED,
     "array(1000000, 1).filter(function(i, v) { for (local i = 0; i < 200; i++); return true; })", nullptr},
    {"wfks", "array.remove", SMALL, nullptr, nullptr},
    {"wfks", "array.find", SMALL,
     "local a = array(1000000, 1); for (local i = 0; i < 1000; i++) a.find(2)", nullptr},
    {"wfks", "array.clear", SMALL, nullptr, nullptr},
    {"wfks", "array.pop", SMALL, nullptr, nullptr},
    {"wfks", "array.push", CHARGED, nullptr, nullptr},
    {"wfks", "array.top", SMALL, nullptr, nullptr},
    {"wfks", "array.apply", CHARGED,
     "array(1000000, 1).apply(function(v) { for (local i = 0; i < 200; i++); return v; })", nullptr},
    {"wfks", "array.sort", CHARGED,
     "local a = array(200000, 0); a.sort(function(x, y) { for (local i = 0; i < 200; i++); return 0; })", nullptr},
    {"wfks", "array.len", SMALL, nullptr, nullptr},
    {"wfks", "array.tostring", SMALL, nullptr, nullptr},
    {"wfks", "array.weakref", SMALL, nullptr, nullptr},
    // The string delegate.
    {"wfks", "string.tolower", CHARGED,
     "local s = \"A\"; for (local i = 0; i < 24; i++) s += s; while (true) s.tolower()", nullptr},
    {"wfks", "string.slice", CHARGED, nullptr, nullptr},
    {"wfks", "string.weakref", SMALL, nullptr, nullptr},
    {"wfks", "string.toupper", CHARGED, nullptr, nullptr},
    {"wfks", "string.find", CHARGED,
     "local s = \"a\"; for (local i = 0; i < 22; i++) s += s;"
     "for (local i = 0; i < 100; i++) s.find(s.slice(1) + \"b\")", nullptr},
    {"wfks", "string.len", SMALL, nullptr, nullptr},
    {"wfks", "string.tofloat", SMALL, nullptr, nullptr},
    {"wfks", "string.tostring", SMALL, nullptr, nullptr},
    {"wfks", "string.tointeger", SMALL, nullptr, nullptr},
    // The integer delegate.
    {"wfks", "integer.tointeger", SMALL, nullptr, nullptr},
    {"wfks", "integer.tofloat", SMALL, nullptr, nullptr},
    {"wfks", "integer.tochar", CHARGED, nullptr, nullptr},
    {"wfks", "integer.tostring", SMALL, nullptr, nullptr},
    {"wfks", "integer.weakref", SMALL, nullptr, nullptr},
    // The float delegate.
    {"wfks", "float.tointeger", SMALL, nullptr, nullptr},
    {"wfks", "float.tofloat", SMALL, nullptr, nullptr},
    {"wfks", "float.tochar", CHARGED, nullptr, nullptr},
    {"wfks", "float.tostring", SMALL, nullptr, nullptr},
    {"wfks", "float.weakref", SMALL, nullptr, nullptr},
    // The function delegate.
    {"wfks", "function.bindenv", CHARGED, nullptr, nullptr},
    {"wfks", "function.call", CHARGED, nullptr, nullptr},
    {"wfks", "function.getinfos", SMALL, nullptr, nullptr},
    {"wfks", "function.weakref", SMALL, nullptr, nullptr},
    {"wfks", "function.setroot", SMALL, nullptr, nullptr},
    {"wfks", "function.pcall", CHARGED,
     "(function() { while (true) {} }).pcall(this)", nullptr},
    {"wfks", "function.pacall", CHARGED, nullptr, nullptr},
    {"wfks", "function.getroot", SMALL, nullptr, nullptr},
    {"wfks", "function.tostring", SMALL, nullptr, nullptr},
    {"wfks", "function.acall", CHARGED,
     "(function() { while (true) {} }).acall([this])", nullptr},
    // The generator delegate.
    {"wfks", "generator.getstatus", SMALL,
     "foreach (v in (function() { while (true) yield 1; })()) {}", nullptr},
    {"wfks", "generator.tostring", SMALL, nullptr, nullptr},
    {"wfks", "generator.weakref", SMALL, nullptr, nullptr},
    // The thread delegate.
    {"wfks", "thread.wakeup", CHARGED, nullptr, nullptr},
    {"wfks", "thread.wakeupthrow", CHARGED, nullptr, nullptr},
    {"wfks", "thread.call", CHARGED,
     "newthread(function() { while (true) {} }).call()", nullptr},
    {"wfks", "thread.getstackinfos", CHARGED, nullptr,
     "a negative level reads before the call stack (issue 43 case 3)"},
    {"wfks", "thread.getstatus", SMALL, nullptr, nullptr},
    {"wfks", "thread.tostring", SMALL, nullptr, nullptr},
    {"wfks", "thread.weakref", SMALL, nullptr, nullptr},
    // The class delegate.
    {"wfks", "class.rawset", CHARGED, nullptr, nullptr},
    {"wfks", "class.setattributes", SMALL, nullptr, nullptr},
    {"wfks", "class.weakref", SMALL, nullptr, nullptr},
    {"wfks", "class.rawget", SMALL, nullptr, nullptr},
    {"wfks", "class.getbase", SMALL, nullptr, nullptr},
    {"wfks", "class.rawnewmember", CHARGED, nullptr, nullptr},
    {"wfks", "class.newmember", CHARGED, nullptr, nullptr},
    {"wfks", "class.rawin", SMALL, nullptr, nullptr},
    {"wfks", "class.instance", CHARGED, nullptr, nullptr},
    {"wfks", "class.tostring", SMALL, nullptr, nullptr},
    {"wfks", "class.getattributes", SMALL, nullptr, nullptr},
    // The instance delegate.
    {"wfks", "instance.rawget", SMALL, nullptr, nullptr},
    {"wfks", "instance.rawset", CHARGED, nullptr, nullptr},
    {"wfks", "instance.getclass", SMALL, nullptr, nullptr},
    {"wfks", "instance.rawin", SMALL, nullptr, nullptr},
    {"wfks", "instance.tostring", SMALL, nullptr, nullptr},
    {"wfks", "instance.weakref", SMALL, nullptr, nullptr},
    // The weakref delegate.
    {"wfks", "weakref.ref", SMALL, nullptr, nullptr},
    {"wfks", "weakref.tostring", SMALL, nullptr, nullptr},
    {"wfks", "weakref.weakref", SMALL, nullptr, nullptr},
    // vec4f, the vector, random and colour natives (world and effect scripts).
    {"wf", "norm3", CHARGED, nullptr, nullptr},
    {"wf", "len3", CHARGED, nullptr, nullptr},
    {"wf", "hmfrnd", CHARGED, nullptr, nullptr},
    {"wf", "cross", CHARGED, nullptr, nullptr},
    {"wf", "norm3a", CHARGED, nullptr, nullptr},
    {"wf", "irnd", CHARGED, nullptr, nullptr},
    {"wf", "frnd", CHARGED, nullptr, nullptr},
    {"wf", "hsv2rgba", CHARGED, nullptr, nullptr},
    {"wf", "make_dir_xz", CHARGED, nullptr, nullptr},
    {"wf", "dot3", CHARGED, nullptr, nullptr},
    {"wf", "len3Sq", CHARGED, nullptr, nullptr},
    {"wf", "make_dir_2d", CHARGED, nullptr, nullptr},
    {"wf", "gety", CHARGED, nullptr, nullptr},
    {"wf", "tocolor", CHARGED, nullptr, nullptr},
    {"wf", "hmsrnd", CHARGED, nullptr, nullptr},
    {"wf", "mix3colors", CHARGED, nullptr, nullptr},
    {"wf", "srnd", CHARGED, nullptr, nullptr},
    {"wf", "mix4colors", CHARGED, nullptr, nullptr},
    {"wf", "lerpcolor", CHARGED, nullptr, nullptr},
    {"wf", "randomize_rnd_seed", CHARGED, nullptr, nullptr},
    {"wf", "set_rnd_seed", CHARGED, nullptr, nullptr},
    {"wf", "wrap", CHARGED, nullptr, nullptr},
    {"wf", "lch2rgba", CHARGED, nullptr, nullptr},
    {"wf", "rndf", CHARGED, nullptr, nullptr},
    {"wf", "round", CHARGED, nullptr, nullptr},
    {"wf", "getx", CHARGED, nullptr, nullptr},
    {"wf", "make4f", CHARGED, nullptr, nullptr},
    {"wf", "hmrnd", CHARGED, nullptr, nullptr},
    {"wf", "getz", CHARGED, nullptr, nullptr},
    {"wf", "vec4f", CHARGED, nullptr, nullptr},
    {"wf", "vec4f.constructor", CHARGED, nullptr, nullptr},
    // The ramp classes (world and effect scripts).
    {"wf", "FloatRamp", NOT_YET, nullptr, nullptr},
    {"wf", "FloatRamp.fadeInOut", NOT_YET, nullptr, nullptr},
    {"wf", "FloatRamp.get", CHARGED, nullptr, nullptr},
    {"wf", "FloatRamp.linear", NOT_YET, nullptr, nullptr},
    {"wf", "FloatRamp.constRamp", NOT_YET, nullptr, nullptr},
    {"wf", "FloatRamp.dump", CHARGED, nullptr, nullptr},
    {"wf", "FloatRamp.constructor", NOT_YET, nullptr, nullptr},
    {"wf", "ColorRamp", NOT_YET, nullptr, nullptr},
    {"wf", "ColorRamp.fadeInOut", NOT_YET, nullptr, nullptr},
    {"wf", "ColorRamp.get", CHARGED, nullptr, nullptr},
    {"wf", "ColorRamp.linear", NOT_YET, nullptr, nullptr},
    {"wf", "ColorRamp.constRamp", NOT_YET, nullptr, nullptr},
    {"wf", "ColorRamp.dump", CHARGED, nullptr, nullptr},
    {"wf", "ColorRamp.constructor", NOT_YET, nullptr, nullptr},
    // The effect script's natives.
    {"f", "add_blend_particle", CHARGED, nullptr,
     "a spawn inside a particle's metamethod frees the outer spawn's ramps (issue 43 case 5)"},
    {"f", "add_glow_particle", CHARGED, nullptr,
     "a spawn inside a particle's metamethod frees the outer spawn's ramps (issue 43 case 5)"},
    // The sound script's natives.
    {"s", "set_sample_dist", CHARGED, nullptr, nullptr},
    {"s", "load_sample", CHARGED, nullptr, nullptr},
    {"s", "fade_out_and_stop", CHARGED, nullptr, nullptr},
    {"s", "game_rnd", CHARGED, nullptr, nullptr},
    {"s", "set_channel_3d_params", CHARGED, nullptr, nullptr},
    {"s", "play_channel", CHARGED, nullptr, nullptr},
    {"s", "set_channel_volume", CHARGED, nullptr, nullptr},
    {"s", "load_music", CHARGED, nullptr, nullptr},
    {"s", "stop_channel", CHARGED, nullptr, nullptr},
    {"s", "load_chained_music", CHARGED, nullptr, nullptr},
    {"s", "get_channel", CHARGED, nullptr, nullptr},
    {"s", "set_sample_volume", CHARGED, nullptr, nullptr},
    // HmapMask and its natives.
    {"w", "apply_water_mask", CHARGED, nullptr, nullptr},
    {"w", "apply_height_mask", CHARGED,
     "apply_height_mask(HmapMask(1), function(h, m) { for (local i = 0; i < 200; i++); return h; })", nullptr},
    {"w", "recolor_by_height", CHARGED, nullptr, nullptr},
    {"w", "HmapMask", NOT_YET, nullptr, nullptr},
    {"w", "HmapMask.fromVoronoiHills", NOT_YET, nullptr, nullptr},
    {"w", "HmapMask.getraw", CHARGED, nullptr, nullptr},
    {"w", "HmapMask.fromSlope", NOT_YET, nullptr, nullptr},
    {"w", "HmapMask.fastNoise", NOT_YET, nullptr, nullptr},
    {"w", "HmapMask.processRect", CHARGED,
     "HmapMask(0).processRect(0, 0, 255, 255,"
     "function(x, z, v) { for (local i = 0; i < 200; i++); return v; })", nullptr},
    {"w", "HmapMask.fromVoronoiFaults", NOT_YET, nullptr, nullptr},
    {"w", "HmapMask.constructor", NOT_YET, nullptr, nullptr},
    {"w", "HmapMask.get", CHARGED, nullptr, nullptr},
    {"w", "HmapMask.fromHeight", NOT_YET, nullptr, nullptr},
    {"w", "HmapMask.processAll", CHARGED,
     "HmapMask(0).processAll(function(x, z, v) { for (local i = 0; i < 200; i++); return v; })", nullptr},
    {"w", "HmapMask.fromSimplexNoise", NOT_YET, nullptr, nullptr},
    {"w", "HmapMask.calcMinMax", CHARGED, nullptr, nullptr},
    {"w", "HmapMask.fromWater", NOT_YET, nullptr, nullptr},
    // BitMap.
    {"w", "BitMap", NOT_YET, nullptr, nullptr},
    {"w", "BitMap.bounds", CHARGED, nullptr, nullptr},
    {"w", "BitMap.isContinuous", CHARGED, nullptr, nullptr},
    {"w", "BitMap.bitwiseInplace", CHARGED, nullptr, nullptr},
    {"w", "BitMap.findPixel", CHARGED, nullptr, nullptr},
    {"w", "BitMap.inverse", NOT_YET, nullptr, nullptr},
    {"w", "BitMap.placeCircles", CHARGED,
     "BitMap(1).placeCircles(array(256, 1.0), function(x, z) { for (local i = 0; i < 200; i++); })",
     "placing 256 circles is seconds of native work that never looks at the budget"},
    {"w", "BitMap.placePoints", CHARGED,
     "BitMap(1).placePoints(256, function(x, z) { for (local i = 0; i < 200; i++); })", nullptr},
    {"w", "BitMap.erode", NOT_YET, nullptr, nullptr},
    {"w", "BitMap.dumpTga", CHARGED, nullptr, nullptr},
    {"w", "BitMap.makeCopy", NOT_YET, nullptr, nullptr},
    {"w", "BitMap.shiftedCopy", NOT_YET, nullptr, nullptr},
    {"w", "BitMap.bitwise", CHARGED, nullptr, nullptr},
    {"w", "BitMap.testOverlap", CHARGED, nullptr, nullptr},
    {"w", "BitMap.testMask", CHARGED, nullptr, nullptr},
    {"w", "BitMap.get", CHARGED, nullptr, nullptr},
    {"w", "BitMap.floodFillMask", NOT_YET, nullptr, nullptr},
    {"w", "BitMap.set", CHARGED, nullptr, nullptr},
    {"w", "BitMap.boundingCircle", CHARGED, nullptr, nullptr},
    {"w", "BitMap.constructor", NOT_YET, nullptr, nullptr},
    {"w", "BitMap.area", CHARGED, nullptr, nullptr},
    // IntMap and map indices.
    {"w", "map_index_z", CHARGED, nullptr, nullptr},
    {"w", "map_index_x", CHARGED, nullptr, nullptr},
    {"w", "make_map_index", CHARGED, nullptr, nullptr},
    {"w", "IntMap", NOT_YET, nullptr, nullptr},
    {"w", "IntMap.constructor", NOT_YET, nullptr, nullptr},
    {"w", "IntMap.get", CHARGED, nullptr, nullptr},
    {"w", "IntMap.bounds", CHARGED, nullptr, nullptr},
    {"w", "IntMap.testOverlap", CHARGED, nullptr, nullptr},
    {"w", "IntMap.set", CHARGED, nullptr, nullptr},
    // The terrain natives.
    {"w", "flatten_circle", CHARGED, nullptr, nullptr},
    {"w", "place_house", CHARGED, nullptr, nullptr},
    {"w", "reseed_noise", CHARGED, nullptr, nullptr},
    {"w", "add_voronoi_hills", CHARGED, nullptr, nullptr},
    {"w", "get_average_circle_height", CHARGED, nullptr, nullptr},
    {"w", "debug_object", CHARGED, nullptr, nullptr},
    {"w", "show_splash", CHARGED, nullptr, nullptr},
    {"w", "play_sound_event", CHARGED, nullptr, nullptr},
    {"w", "set_player_pos", CHARGED, nullptr, nullptr},
    {"w", "get_noise_hash1", CHARGED, nullptr, nullptr},
    {"w", "tiled_fractal_noise2", CHARGED, nullptr, nullptr},
    {"w", "fractal_noise1", CHARGED, nullptr, nullptr},
    {"w", "tiled_noise2", CHARGED, nullptr, nullptr},
    {"w", "noise1", CHARGED, nullptr, nullptr},
    {"w", "test_circle_mark", CHARGED, nullptr, nullptr},
    {"w", "test_rect_mark", CHARGED, nullptr, nullptr},
    {"w", "mark_water", CHARGED, nullptr, nullptr},
    {"w", "mark_circle", CHARGED, nullptr, nullptr},
    {"w", "mark_rect", CHARGED, nullptr, nullptr},
    {"w", "recenter_hmap", CHARGED, nullptr, nullptr},
    {"w", "set_sun_dir", CHARGED, nullptr, nullptr},
    {"w", "gen_voronoi_faults", CHARGED, nullptr, nullptr},
    {"w", "gen_crater", CHARGED, nullptr, nullptr},
    {"w", "gen_fault", CHARGED, nullptr, nullptr},
    {"w", "add_simplex_noise", CHARGED, nullptr, nullptr},
    {"w", "add_fast_noise", CHARGED, nullptr, nullptr},
    {"w", "get_noise_hash2", CHARGED, nullptr, nullptr},
    // Land colours, erosion and distance maps.
    {"w", "recolor_land4", CHARGED, nullptr, nullptr},
    {"w", "make_skeleton_map", CHARGED, nullptr, nullptr},
    {"w", "fast_skeleton_map", CHARGED, nullptr, nullptr},
    {"w", "gen_droplet_erosion", CHARGED, nullptr, nullptr},
    {"w", "repaint_land", CHARGED, nullptr, nullptr},
    // The universe.
    {"w", "leave_world", CHARGED, nullptr, nullptr},
    {"w", "save_game", CHARGED, nullptr, nullptr},
    // The plug-in's natives and classes.
    {"w", "place_castle", NOT_YET, nullptr, nullptr},
    {"w", "place_portal", NOT_YET, nullptr, nullptr},
    {"w", "place_world_objects", NOT_YET, nullptr, nullptr},
    {"w", "TimeTrigger", NOT_YET, nullptr, nullptr},
    {"w", "TimeTrigger.constructor", NOT_YET, nullptr, nullptr},
    {"w", "BirdMonster", NOT_YET, nullptr, nullptr},
    {"w", "BirdMonster.constructor", NOT_YET, nullptr, nullptr},
    {"w", "HouseSpell", NOT_YET, nullptr, nullptr},
    {"w", "HouseSpell.constructor", NOT_YET, nullptr, nullptr},
    {"w", "FaultMissile", NOT_YET, nullptr, nullptr},
    {"w", "FaultMissile.constructor", NOT_YET, nullptr, nullptr},
    {"w", "WaterballSpell", NOT_YET, nullptr, nullptr},
    {"w", "WaterballSpell.constructor", NOT_YET, nullptr, nullptr},
    {"w", "HealingSpell", NOT_YET, nullptr, nullptr},
    {"w", "HealingSpell.constructor", NOT_YET, nullptr, nullptr},
    {"w", "Fireball", NOT_YET, nullptr, nullptr},
    {"w", "Fireball.constructor", NOT_YET, nullptr, nullptr},
    {"w", "HumanoidStaticObject", NOT_YET, nullptr, nullptr},
    {"w", "HumanoidStaticObject.constructor", NOT_YET, nullptr, nullptr},
    {"w", "VolcanoMissile", NOT_YET, nullptr, nullptr},
    {"w", "VolcanoMissile.constructor", NOT_YET, nullptr, nullptr},
    {"w", "PitSpell", NOT_YET, nullptr, nullptr},
    {"w", "PitSpell.constructor", NOT_YET, nullptr, nullptr},
    {"w", "CastleObject", NOT_YET, nullptr, nullptr},
    {"w", "CastleObject.constructor", NOT_YET, nullptr, nullptr},
    {"w", "TreeObject", NOT_YET, nullptr, nullptr},
    {"w", "TreeObject.constructor", NOT_YET, nullptr, nullptr},
    {"w", "CastleMissile", NOT_YET, nullptr, nullptr},
    {"w", "CastleMissile.constructor", NOT_YET, nullptr, nullptr},
    {"w", "StoneCup1Object", NOT_YET, nullptr, nullptr},
    {"w", "StoneCup1Object.constructor", NOT_YET, nullptr, nullptr},
    {"w", "Menhir2StaticObject", NOT_YET, nullptr, nullptr},
    {"w", "Menhir2StaticObject.constructor", NOT_YET, nullptr, nullptr},
    {"w", "GuardTower", NOT_YET, nullptr, nullptr},
    {"w", "GuardTower.constructor", NOT_YET, nullptr, nullptr},
    {"w", "UsePortalSpell", NOT_YET, nullptr, nullptr},
    {"w", "UsePortalSpell.constructor", NOT_YET, nullptr, nullptr},
    {"w", "ManaBall", NOT_YET, nullptr, nullptr},
    {"w", "ManaBall.constructor", NOT_YET, nullptr, nullptr},
    {"w", "ThunderstormObject", NOT_YET, nullptr, nullptr},
    {"w", "ThunderstormObject.constructor", NOT_YET, nullptr, nullptr},
    {"w", "HillSpell", NOT_YET, nullptr, nullptr},
    {"w", "HillSpell.constructor", NOT_YET, nullptr, nullptr},
    {"w", "Stone1StaticObject", NOT_YET, nullptr, nullptr},
    {"w", "Stone1StaticObject.constructor", NOT_YET, nullptr, nullptr},
    {"w", "Player", NOT_YET, nullptr, nullptr},
    {"w", "Player.constructor", NOT_YET, nullptr, nullptr},
    {"w", "BaseObject", CHARGED, nullptr, nullptr},
    {"w", "Sensor", NOT_YET, nullptr, nullptr},
    {"w", "Sensor.constructor", NOT_YET, nullptr, nullptr},
    {"w", "Waterball", NOT_YET, nullptr, nullptr},
    {"w", "Waterball.constructor", NOT_YET, nullptr, nullptr},
    {"w", "FireballSpell", NOT_YET, nullptr, nullptr},
    {"w", "FireballSpell.constructor", NOT_YET, nullptr, nullptr},
    {"w", "WyvernMonster", NOT_YET, nullptr, nullptr},
    {"w", "WyvernMonster.constructor", NOT_YET, nullptr, nullptr},
    {"w", "MeteorMissile", NOT_YET, nullptr, nullptr},
    {"w", "MeteorMissile.constructor", NOT_YET, nullptr, nullptr},
    {"w", "WorldPortal", NOT_YET, nullptr, nullptr},
    {"w", "WorldPortal.constructor", NOT_YET, nullptr, nullptr},
    {"w", "LightningSpell", NOT_YET, nullptr, nullptr},
    {"w", "LightningSpell.constructor", NOT_YET, nullptr, nullptr},
    {"w", "HouseMissile", NOT_YET, nullptr, nullptr},
    {"w", "HouseMissile.constructor", NOT_YET, nullptr, nullptr},
    {"w", "BurnEffect", NOT_YET, nullptr, nullptr},
    {"w", "BurnEffect.constructor", NOT_YET, nullptr, nullptr},
    {"w", "ThunderstormMissile", NOT_YET, nullptr, nullptr},
    {"w", "ThunderstormMissile.constructor", NOT_YET, nullptr, nullptr},
    {"w", "Menhir1StaticObject", NOT_YET, nullptr, nullptr},
    {"w", "Menhir1StaticObject.constructor", NOT_YET, nullptr, nullptr},
    {"w", "LightPillarEffect", NOT_YET, nullptr, nullptr},
    {"w", "LightPillarEffect.constructor", NOT_YET, nullptr, nullptr},
    {"w", "WaterSourceMissile", NOT_YET, nullptr, nullptr},
    {"w", "WaterSourceMissile.constructor", NOT_YET, nullptr, nullptr},
    {"w", "LandMonster", NOT_YET, nullptr, nullptr},
    {"w", "LandMonster.constructor", NOT_YET, nullptr, nullptr},
    {"w", "CastleSpell", NOT_YET, nullptr, nullptr},
    {"w", "CastleSpell.constructor", NOT_YET, nullptr, nullptr},
    {"w", "WaterSinkMissile", NOT_YET, nullptr, nullptr},
    {"w", "WaterSinkMissile.constructor", NOT_YET, nullptr, nullptr},
    {"w", "WaterSourceSpell", NOT_YET, nullptr, nullptr},
    {"w", "WaterSourceSpell.constructor", NOT_YET, nullptr, nullptr},
    {"w", "GuardTowerMissile", NOT_YET, nullptr, nullptr},
    {"w", "GuardTowerMissile.constructor", NOT_YET, nullptr, nullptr},
    {"w", "ManaGatherer", NOT_YET, nullptr, nullptr},
    {"w", "ManaGatherer.constructor", NOT_YET, nullptr, nullptr},
    {"w", "SpellObject", NOT_YET, nullptr, nullptr},
    {"w", "SpellObject.constructor", NOT_YET, nullptr, nullptr},
    {"w", "NaturalVolcano", NOT_YET, nullptr, nullptr},
    {"w", "NaturalVolcano.constructor", NOT_YET, nullptr, nullptr},
    {"w", "WaterSource", NOT_YET, nullptr, nullptr},
    {"w", "WaterSource.constructor", NOT_YET, nullptr, nullptr},
    {"w", "PitMissile", NOT_YET, nullptr, nullptr},
    {"w", "PitMissile.constructor", NOT_YET, nullptr, nullptr},
    {"w", "MeteorSpell", NOT_YET, nullptr, nullptr},
    {"w", "MeteorSpell.constructor", NOT_YET, nullptr, nullptr},
    {"w", "GuardTowerSpell", NOT_YET, nullptr, nullptr},
    {"w", "GuardTowerSpell.constructor", NOT_YET, nullptr, nullptr},
    {"w", "HillMissile", NOT_YET, nullptr, nullptr},
    {"w", "HillMissile.constructor", NOT_YET, nullptr, nullptr},
    {"w", "WaterSinkSpell", NOT_YET, nullptr, nullptr},
    {"w", "WaterSinkSpell.constructor", NOT_YET, nullptr, nullptr},
    {"w", "VolcanoSpell", NOT_YET, nullptr, nullptr},
    {"w", "VolcanoSpell.constructor", NOT_YET, nullptr, nullptr},
    {"w", "ThunderstormSpell", NOT_YET, nullptr, nullptr},
    {"w", "ThunderstormSpell.constructor", NOT_YET, nullptr, nullptr},
    {"w", "FaultSpell", NOT_YET, nullptr, nullptr},
    {"w", "FaultSpell.constructor", NOT_YET, nullptr, nullptr},
    {"w", "LavaSource", NOT_YET, nullptr, nullptr},
    {"w", "LavaSource.constructor", NOT_YET, nullptr, nullptr},
};

// Instances for the methods of the bound classes.
const std::map<std::string, std::string> k_class_receivers = {
    {"ColorRamp", "ColorRamp(function(t) { return 0xFF808080; })"},
    {"FloatRamp", "FloatRamp(function(t) { return t; })"},
    {"vec4f", "vec4f(1, 2, 3, 4)"},
    {"HmapMask", "HmapMask(0)"},
    {"BitMap", "BitMap(0)"},
    {"IntMap", "IntMap(0)"},
    // The plug-in's classes: a game object each.
    {"TimeTrigger", "TimeTrigger(10.0, 1.0, 10.0)"},
    {"BirdMonster", "BirdMonster(10.0, 1.0, 10.0)"},
    {"HouseSpell", "HouseSpell(10.0, 1.0, 10.0)"},
    {"FaultMissile", "FaultMissile(10.0, 1.0, 10.0)"},
    {"WaterballSpell", "WaterballSpell(10.0, 1.0, 10.0)"},
    {"HealingSpell", "HealingSpell(10.0, 1.0, 10.0)"},
    {"Fireball", "Fireball(10.0, 1.0, 10.0)"},
    {"HumanoidStaticObject", "HumanoidStaticObject(10.0, 1.0, 10.0)"},
    {"VolcanoMissile", "VolcanoMissile(10.0, 1.0, 10.0)"},
    {"PitSpell", "PitSpell(10.0, 1.0, 10.0)"},
    {"CastleObject", "CastleObject(10.0, 1.0, 10.0)"},
    {"TreeObject", "TreeObject(10.0, 1.0, 10.0)"},
    {"CastleMissile", "CastleMissile(10.0, 1.0, 10.0)"},
    {"StoneCup1Object", "StoneCup1Object(10.0, 1.0, 10.0)"},
    {"Menhir2StaticObject", "Menhir2StaticObject(10.0, 1.0, 10.0)"},
    {"GuardTower", "GuardTower(10.0, 1.0, 10.0)"},
    {"UsePortalSpell", "UsePortalSpell(10.0, 1.0, 10.0)"},
    {"ManaBall", "ManaBall(10.0, 1.0, 10.0)"},
    {"ThunderstormObject", "ThunderstormObject(10.0, 1.0, 10.0)"},
    {"HillSpell", "HillSpell(10.0, 1.0, 10.0)"},
    {"Stone1StaticObject", "Stone1StaticObject(10.0, 1.0, 10.0)"},
    {"Player", "Player(10.0, 1.0, 10.0)"},
    {"Sensor", "Sensor(10.0, 1.0, 10.0)"},
    {"Waterball", "Waterball(10.0, 1.0, 10.0)"},
    {"FireballSpell", "FireballSpell(10.0, 1.0, 10.0)"},
    {"WyvernMonster", "WyvernMonster(10.0, 1.0, 10.0)"},
    {"MeteorMissile", "MeteorMissile(10.0, 1.0, 10.0)"},
    {"WorldPortal", "WorldPortal(10.0, 1.0, 10.0)"},
    {"LightningSpell", "LightningSpell(10.0, 1.0, 10.0)"},
    {"HouseMissile", "HouseMissile(10.0, 1.0, 10.0)"},
    {"BurnEffect", "BurnEffect(10.0, 1.0, 10.0)"},
    {"ThunderstormMissile", "ThunderstormMissile(10.0, 1.0, 10.0)"},
    {"Menhir1StaticObject", "Menhir1StaticObject(10.0, 1.0, 10.0)"},
    {"LightPillarEffect", "LightPillarEffect(10.0, 1.0, 10.0)"},
    {"WaterSourceMissile", "WaterSourceMissile(10.0, 1.0, 10.0)"},
    {"LandMonster", "LandMonster(10.0, 1.0, 10.0)"},
    {"CastleSpell", "CastleSpell(10.0, 1.0, 10.0)"},
    {"WaterSinkMissile", "WaterSinkMissile(10.0, 1.0, 10.0)"},
    {"WaterSourceSpell", "WaterSourceSpell(10.0, 1.0, 10.0)"},
    {"GuardTowerMissile", "GuardTowerMissile(10.0, 1.0, 10.0)"},
    {"ManaGatherer", "ManaGatherer(10.0, 1.0, 10.0)"},
    {"SpellObject", "SpellObject(10.0, 1.0, 10.0)"},
    {"NaturalVolcano", "NaturalVolcano(10.0, 1.0, 10.0)"},
    {"WaterSource", "WaterSource(10.0, 1.0, 10.0)"},
    {"PitMissile", "PitMissile(10.0, 1.0, 10.0)"},
    {"MeteorSpell", "MeteorSpell(10.0, 1.0, 10.0)"},
    {"GuardTowerSpell", "GuardTowerSpell(10.0, 1.0, 10.0)"},
    {"HillMissile", "HillMissile(10.0, 1.0, 10.0)"},
    {"WaterSinkSpell", "WaterSinkSpell(10.0, 1.0, 10.0)"},
    {"VolcanoSpell", "VolcanoSpell(10.0, 1.0, 10.0)"},
    {"ThunderstormSpell", "ThunderstormSpell(10.0, 1.0, 10.0)"},
    {"FaultSpell", "FaultSpell(10.0, 1.0, 10.0)"},
    {"LavaSource", "LavaSource(10.0, 1.0, 10.0)"},
};

bool row_in(const Row& r, SurfaceVm v) { return strchr(r.where, "wfks"[v]) != nullptr; }

const Row* find_row(const std::string& name, SurfaceVm v)
{
  for (const Row& r : k_rows)
    if (name == r.name && row_in(r, v)) return &r;
  return nullptr;
}

// The first VM of a row: where its hostile calls run.
SurfaceVm home_vm(const Row& r)
{
  for (int v = 0; v < VM_COUNT; v++)
    if (row_in(r, SurfaceVm(v))) return SurfaceVm(v);
  return VM_WORLD;
}

SqObject receiver_for(HSQUIRRELVM vm, const Reachable& r)
{
  std::string e = receiver_expr(r);
  if (e.empty()) {
    auto it = k_class_receivers.find(r.receiverType);
    if (it == k_class_receivers.end()) {
      ADD_FAILURE() << "no instance for the methods of " << r.receiverType;
      return SqObject();
    }
    e = it->second;
  }
  return eval_in(vm, e);
}

}  // namespace

// Each native a script reaches has its row, and each row names a native that
// is still there: a native cannot be added without a row.
TEST(ScriptSurface, EveryReachableNativeHasARow)
{
  on_game_stack([] {
    GameVms g;
    for (int v = 0; v < VM_COUNT; v++) {
      std::set<std::string> names;
      for (const Reachable& r : reachable_natives(g.vms[v])) {
        names.insert(r.name);
        EXPECT_TRUE(find_row(r.name, SurfaceVm(v))) << k_vm_names[v] << " script reaches " << r.name << " with no row";
      }
      for (const Row& r : k_rows) {
        if (!row_in(r, SurfaceVm(v))) continue;
        EXPECT_TRUE(names.count(r.name)) << "row " << r.name << ": the " << k_vm_names[v]
                                         << " script has no such native";
      }
    }
  });
}

// Native instances made in another VM (the world and effect scripts share
// vec4f and the ramps): the natives of the world and effect scripts read them
// as values. Only the bound natives are given them: the base library would
// keep them in this VM's containers, where its collector would mark another
// VM's objects, which no script can bring about.
TEST(ScriptSurface, NativesReadInstancesOfAnotherVmAsValues)
{
  on_game_stack([] {
    GameVms g;
    for (SurfaceVm v : {VM_WORLD, VM_FX}) {
      HSQUIRRELVM vm = g.vms[v];
      for (const Reachable& r : reachable_natives(vm)) {
        const Row* row = find_row(r.name, v);
        if (!row || row->pending || !strchr(row->where, 'w') || strchr(row->where, 'k')) continue;
        SCOPED_TRACE(r.name);
        SqObject receiver = receiver_for(vm, r);
        for (const SqObject& foreign : g.foreignValues)
          for (int n : arities(vm, r.fn)) {
            std::vector<SqObject> args{receiver};
            args.insert(args.end(), size_t(n), foreign);
            Outcome o = call_from_game(vm, r.fn, args);
            EXPECT_TRUE(o.ok || !o.error.empty()) << r.name << ": " << describe(vm, args);
          }
        remove_all_gameobj();
      }
    }
  });
}

// Every native, called as a script may call it with hostile receivers and
// arguments, ends in a result or a script error under the time budget, and
// leaves its VM as able to run as before.
TEST(ScriptSurface, HostileCallsEndInAResultOrAScriptError)
{
  on_game_stack([] {
    GameVms g;
    int calls = 0;
    for (int v = 0; v < VM_COUNT; v++) {
      HSQUIRRELVM vm = g.vms[v];
      std::vector<SqObject> pool = hostile_values(vm);
      SqObject neutral = eval_in(vm, "1");
      for (const Reachable& r : reachable_natives(vm)) {
        const Row* row = find_row(r.name, SurfaceVm(v));
        if (!row || home_vm(*row) != v || row->pending) continue;
        SCOPED_TRACE(r.name);
        if (getenv("QM_SURFACE_TRACE")) fprintf(stderr, "sweep %s %s\n", k_vm_names[v], r.name.c_str());
        SqObject receiver = receiver_for(vm, r);
        SweepResult res = sweep(vm, r, receiver, pool, neutral);
        calls += res.calls;
        for (const std::string& f : res.faults) ADD_FAILURE() << f;
        // Far beyond the budget: work that never looks at the clock.
        EXPECT_LT(res.slowestMs, 5000.0) << r.name << " ran " << res.slowestMs << " ms: " << res.slowest;
        remove_all_gameobj();
      }
      // The VM still runs scripts.
      SqObject three = eval_in(vm, "[1, 2].len() + 1");
      EXPECT_EQ(sq_objtointeger(&three.o), 3) << k_vm_names[v];
    }
    printf("%d hostile calls\n", calls);
  });
}

// What a native makes, called over and over with arguments it takes, is
// charged to the calling VM: the process grows by no more than the VM's own
// count says (plus a margin for the allocators' slack), so the ceiling holds.
// Returns the bytes the VM did not count (0 when the native takes nothing).
long long uncharged_growth(HSQUIRRELVM vm, const Reachable& r, const std::vector<SqObject>& pool,
                           const SqObject& neutral, std::string* with)
{
  SqObject receiver = receiver_for(vm, r);
  SweepResult res = sweep(vm, r, receiver, pool, neutral);
  if (res.okArgs.empty()) return 0;  // nothing it accepts: nothing it makes
  *with = describe(vm, res.okArgs);
  if (getenv("QM_SURFACE_TRACE")) fprintf(stderr, "  with %s\n", with->c_str());
  // A class is called, a function called with its receiver.
  std::string call = sq_type(r.fn.o) == OT_CLASS ? "f(" : "f.call(a[0]";
  for (size_t i = 1; i < res.okArgs.size(); i++)
    call += (i == 1 && sq_type(r.fn.o) == OT_CLASS ? "a[" : ", a[") + std::to_string(i) + "]";
  call += ")";
  SqObject grower = eval_in(vm, "function(f, a) { local kept = []; try { while (true) kept.push(" + call +
                                    "); } catch (e) {} return kept; }");
  SqObject args;
  {
    StackRestore restore(vm);
    sq_newarray(vm, 0);
    for (const SqObject& a : res.okArgs) {
      sq_pushobject(vm, a.o);
      sq_arrayappend(vm, -2);
    }
    args = SqObject::fromStack(vm, -1);
  }
  VmState state(vm);
  sq_collectgarbage(vm);
  size_t heap0 = process_heap_bytes(), charged0 = script_heap_used(vm);
  Outcome o = call_from_game(vm, grower, {SqObject(), r.fn, args});
  size_t heap1 = process_heap_bytes(), charged1 = script_heap_used(vm);
  o = Outcome();
  state.restore();
  remove_all_gameobj();
  sq_collectgarbage(vm);
  return (long long)(heap1 - heap0) - (long long)(charged1 - charged0);
}

TEST(ScriptSurface, WhatANativeMakesIsChargedToItsScript)
{
  on_game_stack([&] {
    GameVms g;
    for (int v = 0; v < VM_COUNT; v++) {
      HSQUIRRELVM vm = g.vms[v];
      std::vector<SqObject> pool = hostile_values(vm);
      SqObject neutral = eval_in(vm, "1");
      for (const Reachable& r : reachable_natives(vm)) {
        const Row* row = find_row(r.name, SurfaceVm(v));
        if (!row || home_vm(*row) != v || row->pending || row->memory == NOT_YET) continue;
        SCOPED_TRACE(r.name);
        if (getenv("QM_SURFACE_TRACE")) fprintf(stderr, "grow %s %s\n", k_vm_names[v], r.name.c_str());
        std::string with;
        long long uncharged = uncharged_growth(vm, r, pool, neutral, &with);
        EXPECT_LT(uncharged, 4ll << 20) << r.name << (row->memory == CHARGED ? " (charged)" : " (small)") << " made "
                                        << (uncharged >> 10) << " KiB the VM does not count, with " << with;
      }
    }
  });
}

// Faults the table found, each as the smallest script that showed it: each
// now ends in a script error, or in the result it should have had.
TEST(ScriptSurface, FoundFaultsEndWell)
{
  struct Case
  {
    const char* code;    // statements; `::out` holds what they found
    const char* expect;  // ::out, or a part of the error
  };
  const Case cases[] = {
      // A suspended thread called again ran the value its frame held.
      {"local stale = function() { ::out <- \"ran a stale slot\"; };"
       "local t = newthread(function(x) { local g = x; return suspend(g); }); t.call(stale); t.call();",
       "cannot call a suspended thread"},
      {"local t = newthread(function() { suspend(1); }); t.call(); t.call();", "cannot call a suspended thread"},
      // A closure given the root it already had freed that root.
      {"local f = function() { return 1; }, t = {}; f.setroot(t); f.setroot(t); ::out <- typeof f.getroot();", "table"},
      // The smallest integer as a house's cell overflowed working out its corner.
      {"place_house(-2147483648, -2147483648, 0); ::out <- \"placed\";", "placed"},
  };
  on_game_stack([&] {
    GameVms g;
    HSQUIRRELVM vm = g.vms[VM_WORLD];
    for (const Case& c : cases) {
      SCOPED_TRACE(c.code);
      set_root_slot(vm, "out", SqObject().o);
      SqObject fn = eval_in(vm, std::string("function() { ") + c.code + " }");
      Outcome o = call_from_game(vm, fn, {SqObject()});
      SqObject out = eval_in(vm, "::out == null ? \"\" : ::out");
      std::string found = o.ok ? sq_objtostring(&out.o) : o.error;
      EXPECT_NE(found.find(c.expect), std::string::npos) << found;
      EXPECT_EQ(sq_getvmstate(vm), SQ_VMSTATE_IDLE);
    }
  });
}

// The sound script's VM is opened even when its file is missing; the error
// on screen names the file instead of an unknown error.
TEST(ScriptSurface, AMissingSoundScriptIsNamed)
{
  on_game_stack([] {
    set_error_message(nullptr);
    GameVms g;
    ASSERT_TRUE(has_error_message());
    std::string text = error_message_text.data;
    EXPECT_NE(text.find("can't load"), std::string::npos) << text;
    EXPECT_NE(text.find("no-such-script.nut"), std::string::npos) << text;
    set_error_message(nullptr);
  });
}

// Work that a script can make as long as it likes stops at the budget.
TEST(ScriptSurface, LongWorkStopsAtTheBudget)
{
  on_game_stack([] {
    GameVms g;
    for (const Row& row : k_rows) {
      if (!row.longWork || row.pending) continue;
      HSQUIRRELVM vm = g.vms[home_vm(row)];
      SCOPED_TRACE(row.name);
      SqObject fn = eval_in(vm, std::string("function() { ") + row.longWork + "; }");
      auto t0 = std::chrono::steady_clock::now();
      Outcome o = call_from_game(vm, fn, {SqObject()});
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      EXPECT_TRUE(o.ok || o.error.find("script ran too long") != std::string::npos ||
                  o.error.find("script memory") != std::string::npos)
          << row.name << ": " << o.error;
      EXPECT_LT(ms, 5000.0) << row.name << ": " << row.longWork;
      remove_all_gameobj();
    }
  });
}

// Faults found by the table whose mending belongs to other modules: each
// row's hostile calls wait for it. QM_SURFACE_PENDING=1 runs them.
TEST(ScriptSurface, FaultsMendedElsewhere)
{
  std::string list;
  for (const Row& row : k_rows) {
    if (row.pending) list += std::string("\n  ") + row.name + ": " + row.pending;
    if (row.memory == NOT_YET) list += std::string("\n  ") + row.name + ": its native data is not charged yet";
  }
  if (list.empty()) return;
  if (!getenv("QM_SURFACE_PENDING")) GTEST_SKIP() << "waiting for their mending:" << list;
  on_game_stack([] {
    GameVms g;
    for (int v = 0; v < VM_COUNT; v++) {
      HSQUIRRELVM vm = g.vms[v];
      std::vector<SqObject> pool = hostile_values(vm);
      SqObject neutral = eval_in(vm, "1");
      for (const Reachable& r : reachable_natives(vm)) {
        const Row* row = find_row(r.name, SurfaceVm(v));
        if (!row || home_vm(*row) != v || (!row->pending && row->memory != NOT_YET)) continue;
        SCOPED_TRACE(r.name);
        if (row->memory == NOT_YET) {
          std::string with;
          long long uncharged = uncharged_growth(vm, r, pool, neutral, &with);
          EXPECT_LT(uncharged, 4ll << 20) << r.name << " made " << (uncharged >> 10)
                                          << " KiB the VM does not count, with " << with;
        }
        if (!row->pending) continue;
        if (row->longWork) {
          SqObject fn = eval_in(vm, std::string("function() { ") + row->longWork + "; }");
          auto t0 = std::chrono::steady_clock::now();
          call_from_game(vm, fn, {SqObject()});
          double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
          EXPECT_LT(ms, 5000.0) << r.name << ": " << row->longWork;
        }
        SweepResult res = sweep(vm, r, receiver_for(vm, r), pool, neutral);
        for (const std::string& f : res.faults) ADD_FAILURE() << f;
        EXPECT_LT(res.slowestMs, 5000.0) << r.name << ": " << res.slowest;
        remove_all_gameobj();
      }
    }
  });
}
