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
#include "script_surface_rows.h"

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

#include <SDL.h>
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
    // A folder of this process's own: the tests run side by side.
    std::string dir = testing::TempDir() + "script_surface_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0755);
    if (!getcwd(savedDir, sizeof(savedDir)) || chdir(dir.c_str()) != 0) ADD_FAILURE() << "no folder " << dir;
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    // leave_world generates the next world behind a splash, which pumps the
    // window's events as in the game.
    SDL_Init(SDL_INIT_EVENTS);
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
    SDL_Quit();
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

// ---- the table (script_surface_rows.cpp) ----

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
    // A class without its own expression must be a game object: a class of
    // another kind fails here, as its constructor refuses the point.
    auto it = k_class_receivers.find(r.receiverType);
    e = it != k_class_receivers.end() ? it->second : r.receiverType + k_game_object_args;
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
        if (!row || !strchr(row->where, 'w') || strchr(row->where, 'k')) continue;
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
        if (!row || home_vm(*row) != v) continue;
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
struct Growth
{
  long long uncharged = 0;  // the bytes the VM did not count (0 when the native takes nothing)
  long long calls = -1;     // the calls made, the last perhaps failed; -1: the native takes nothing
  size_t perCall = 0;       // the bytes the VM counted for each call, its result kept
  std::string with;         // the arguments
  std::string ended;        // the run's error: the ceiling, or the time budget
};

Growth measure_growth(HSQUIRRELVM vm, const Reachable& r, const std::vector<SqObject>& pool, const SqObject& neutral)
{
  Growth g;
  SqObject receiver = receiver_for(vm, r);
  SweepResult res = sweep(vm, r, receiver, pool, neutral);
  if (res.okArgs.empty()) return g;  // nothing it accepts: nothing it makes
  g.with = describe(vm, res.okArgs);
  if (getenv("QM_SURFACE_TRACE")) fprintf(stderr, "  with %s\n", g.with.c_str());
  // A class is called, a function called with its receiver.
  std::string call = sq_type(r.fn.o) == OT_CLASS ? "f(" : "f.call(a[0]";
  for (size_t i = 1; i < res.okArgs.size(); i++)
    call += (i == 1 && sq_type(r.fn.o) == OT_CLASS ? "a[" : ", a[") + std::to_string(i) + "]";
  call += ")";
  // Each call gets its slot in `kept` before it runs, and `kept` is held
  // here: a run the time budget stops still shows every call it made.
  SqObject grower = eval_in(vm, "function(f, a, kept) { try { while (true) { kept.push(null); kept[kept.len() - 1] = " +
                                    call + "; } } catch (e) {} }");
  SqObject args, kept;
  {
    StackRestore restore(vm);
    sq_newarray(vm, 0);
    for (const SqObject& a : res.okArgs) {
      sq_pushobject(vm, a.o);
      sq_arrayappend(vm, -2);
    }
    args = SqObject::fromStack(vm, -1);
    sq_newarray(vm, 0);
    kept = SqObject::fromStack(vm, -1);
  }
  VmState state(vm);
  sq_collectgarbage(vm);
  size_t heap0 = process_heap_bytes(), charged0 = script_heap_used(vm);
  Outcome o = call_from_game(vm, grower, {SqObject(), r.fn, args, kept});
  size_t heap1 = process_heap_bytes(), charged1 = script_heap_used(vm);
  {
    StackRestore restore(vm);
    sq_pushobject(vm, kept.o);
    g.calls = sq_getsize(vm, -1);
  }
  if (g.calls > 0 && charged1 > charged0) g.perCall = (charged1 - charged0) / size_t(g.calls);
  if (!o.ok) g.ended = o.error;
  o = Outcome();
  kept = SqObject();
  state.restore();
  remove_all_gameobj();
  sq_collectgarbage(vm);
  g.uncharged = (long long)(heap1 - heap0) - (long long)(charged1 - charged0);
  return g;
}

// The most a native labelled SMALL may add to its VM with each call whose
// result is kept: far below what any native making a map or a buffer adds.
const size_t k_small_call_bytes = 2048;

// The charging check for the natives of one VM, shard by shard (the world
// script's natives are many; each shard is its own test so they run side by
// side).
void check_charged(SurfaceVm v, int shard, int shards)
{
  on_game_stack([&] {
    GameVms g;
    HSQUIRRELVM vm = g.vms[v];
    std::vector<SqObject> pool = hostile_values(vm);
    SqObject neutral = eval_in(vm, "1");
    int index = 0;
    for (const Reachable& r : reachable_natives(vm)) {
      const Row* row = find_row(r.name, v);
      if (!row || home_vm(*row) != v) continue;
      if (index++ % shards != shard) continue;
      SCOPED_TRACE(r.name);
      if (getenv("QM_SURFACE_TRACE")) fprintf(stderr, "grow %s %s\n", k_vm_names[v], r.name.c_str());
      const Growth g = measure_growth(vm, r, pool, neutral);
      EXPECT_LT(g.uncharged, 4ll << 20) << r.name << (row->memory == CHARGED ? " (charged)" : " (small)") << " made "
                                        << (g.uncharged >> 10) << " KiB the VM does not count, with " << g.with;
      // A small one's result (the kept slot and a short value) is all a call
      // adds; a native that takes arguments but made no call was not
      // measured, and fails.
      if (row->memory == SMALL && g.calls >= 0) {
        EXPECT_GT(g.calls, 0) << r.name << " (small) was not measured, with " << g.with << ": " << g.ended;
        EXPECT_LE(g.perCall, k_small_call_bytes) << r.name << " (small) made " << g.perCall << " bytes a call in "
                                                 << g.calls << " calls, with " << g.with;
      }
    }
  });
}

// (VM, shard, shards): the world script's natives in eight shards, the
// other VMs' in one each.
struct ChargeShard
{
  SurfaceVm vm;
  int shard, shards;
  const char* name;
};

void PrintTo(const ChargeShard& c, std::ostream* os) { *os << c.name; }

class ScriptSurfaceCharging : public ::testing::TestWithParam<ChargeShard>
{
};

TEST_P(ScriptSurfaceCharging, WhatANativeMakesIsChargedToItsScript)
{
  check_charged(GetParam().vm, GetParam().shard, GetParam().shards);
}

INSTANTIATE_TEST_SUITE_P(ScriptSurface, ScriptSurfaceCharging,
                         ::testing::Values(ChargeShard{VM_WORLD, 0, 8, "World0"}, ChargeShard{VM_WORLD, 1, 8, "World1"},
                                           ChargeShard{VM_WORLD, 2, 8, "World2"}, ChargeShard{VM_WORLD, 3, 8, "World3"},
                                           ChargeShard{VM_WORLD, 4, 8, "World4"}, ChargeShard{VM_WORLD, 5, 8, "World5"},
                                           ChargeShard{VM_WORLD, 6, 8, "World6"}, ChargeShard{VM_WORLD, 7, 8, "World7"},
                                           ChargeShard{VM_FX, 0, 1, "Effect"}, ChargeShard{VM_SKY, 0, 1, "Sky"},
                                           ChargeShard{VM_SOUND, 0, 1, "Sound"}),
                         [](const ::testing::TestParamInfo<ChargeShard>& info) { return std::string(info.param.name); });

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
      if (!row.longWork) continue;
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
