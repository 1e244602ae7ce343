/*
 * Provides the fuzz targets' shared machinery: a temporary folder, file writing, a quiet script
 * VM, a runner for deep recursion and a patcher for large blocks. fuzz_dir creates the folder
 * through a function-local static, so it is removed at exit; fuzz_write and
 * fuzz_use_dir_as_program_folder build on it. FuzzPatcher keeps one buffer across calls, restoring
 * the ranges it patched the last time before applying new ones.
 */
#include "fuzz/fuzzSupport.h"

#include "scripting/sqbind.h"

#include "engine/largeStack.h"
#include "engine/paths.h"
#include "engine/streams.h"
#include "world/heightmapData.h"

#include <sqstdmath.h>
#include <sqstdstring.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{
struct FuzzDir
{
  std::string path;
  FuzzDir()
  {
    const char* tmp = getenv("TMPDIR");
    std::string t = (tmp && *tmp ? tmp : "/tmp") + std::string("/qm_fuzz_XXXXXX");
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back(0);
    // mkdtemp replaces the XXXXXX in place; on failure path stays empty and the destructor removes
    // nothing.
    if (mkdtemp(buf.data())) path = buf.data();
  }
  ~FuzzDir()
  {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};
}  // namespace

const std::string& fuzz_dir()
{
  static FuzzDir dir;
  return dir.path;
}

std::string fuzz_write(const char* name, const uint8_t* data, size_t size)
{
  // Plain system calls: a stdio stream would allocate its buffer for every
  // input. The folder is made only when it is missing.
  std::string p = fuzz_dir() + "/" + name;
  int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 && errno == ENOENT) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path(), ec);
    fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  // The path is returned even when the file could not be opened, so the reader then meets a
  // missing file.
  if (fd < 0) return p;
  for (size_t done = 0; done < size;) {
    ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes, or a failure other than EINTR, ends the loop and leaves the file
    // short.
    if (n <= 0) break;
    done += size_t(n);
  }
  close(fd);
  return p;
}

void fuzz_use_dir_as_program_folder() { snprintf(app_path, sizeof(app_path), "%s/", fuzz_dir().c_str()); }

void fuzz_quiet_print(HSQUIRRELVM, const SQChar*, ...) {}

void fuzz_run_script_text(HSQUIRRELVM vm, const uint8_t* data, size_t size, const char* name, ScriptBudgetKind kind)
{
  sqbind::StackRestore restore(vm);
  ScriptEntry entry(vm, kind);
  // An empty input is compiled from an empty string rather than from data, which may then be null.
  if (compile_script_buffer(vm, size ? (const char*)data : "", SQInteger(size), name)) {
    sq_newtable(vm);
    sq_pushroottable(vm);
    // The new table, with the root table as delegate, is the call's this, so top-level definitions
    // go into it.
    sq_setdelegate(vm, -2);
    sq_call(vm, 1, SQFalse, SQTrue);
  }
}

namespace
{
struct DeepStackJob
{
  void (*fn)(const uint8_t*, size_t);
  const uint8_t* data;
  size_t size;
};

class DeepStackRunner
{
public:
  DeepStackRunner()
  {
    // The detached thread runs serve on a 1 GiB stack for the rest of the process.
    std::thread([this] { run_on_large_stack(serve, this, size_t(1) << 30); }).detach();
  }
  void run(const DeepStackJob& j)
  {
    std::unique_lock<std::mutex> lock(mutex);
    job = &j;
    changed.notify_all();
    // job points at the caller's argument, which stays alive because run returns only after serve
    // clears job.
    changed.wait(lock, [this] { return job == nullptr; });
  }

private:
  static int serve(void* self)
  {
    DeepStackRunner& r = *static_cast<DeepStackRunner*>(self);
    std::unique_lock<std::mutex> lock(r.mutex);
    for (;;) {
      r.changed.wait(lock, [&r] { return r.job != nullptr; });
      // serve holds the mutex while fn runs; the waiting caller released it inside wait.
      r.job->fn(r.job->data, r.job->size);
      r.job = nullptr;
      r.changed.notify_all();
    }
  }

  std::mutex mutex;
  std::condition_variable changed;
  const DeepStackJob* job = nullptr;
};
}  // namespace

void fuzz_on_deep_stack(void (*fn)(const uint8_t* data, size_t size), const uint8_t* data, size_t size)
{
  // Started with a deep enough stack of its own (`ulimit -s unlimited`): no
  // thread to hand each input to, which on a busy machine waits for the
  // scheduler twice an input.
  static const bool own_stack_deep = [] {
    rlimit r;
    // The check runs once; the limit counts as deep at RLIM_INFINITY or at 1 << 30 bytes and
    // above.
    return getrlimit(RLIMIT_STACK, &r) == 0 && (r.rlim_cur == RLIM_INFINITY || r.rlim_cur >= (rlim_t(1) << 30));
  }();
  if (own_stack_deep) {
    fn(data, size);
    return;
  }
  // Never destroyed: its thread waits for inputs until the process ends.
  static DeepStackRunner* runner = new DeepStackRunner;
  runner->run(DeepStackJob{fn, data, size});
}

HSQUIRRELVM fuzz_vm()
{
  static HSQUIRRELVM vm = [] {
    HSQUIRRELVM v = open_script_vm(1024);
    sq_setprintfunc(v, fuzz_quiet_print, fuzz_quiet_print);
    sq_pushroottable(v);
    sqstd_register_mathlib(v);
    sqstd_register_stringlib(v);
    sq_poptop(v);
    return v;
  }();
  return vm;
}

FuzzPatcher::FuzzPatcher(std::vector<uint8_t> base_) : base(std::move(base_)), block(base), last_size(base.size())
{
  block.resize(base.size() + 65, 0);
}

const uint8_t* FuzzPatcher::apply(const uint8_t* data, size_t size, size_t& out_size)
{
  // changes starts as the last call's ranges, which the undo below sets back to base bytes or,
  // past base's end, to zeros.
  changes = touched;
  for (const auto& t : touched) {
    size_t from_base = t.first < base.size() ? std::min(t.second, base.size() - t.first) : 0;
    if (from_base) memcpy(block.data() + t.first, base.data() + t.first, from_base);
    if (from_base < t.second) memset(block.data() + t.first + from_base, 0, t.second - from_base);
  }
  touched.clear();

  out_size = base.size();
  size_t pos = 0;
  auto u32 = [&](uint32_t& v) {
    if (size - pos < 4) return false;
    memcpy(&v, data + pos, 4);
    pos += 4;
    return true;
  };
  if (size > 0 && data[pos++] == 0xFF) {
    uint32_t n = 0;
    // E.g. base size 200 and n = 300: 300 % 265 gives a 35-byte result.
    if (u32(n)) out_size = n % (base.size() + 65);
  }
  uint32_t offset = 0;
  // Each patch needs a full offset and at least its length byte; a trailing fragment is ignored.
  while (pos < size && u32(offset) && pos < size) {
    size_t n = data[pos++];
    if (n > size - pos) n = size - pos;
    if (out_size) {
      // With out_size 35, offset 100 lands at 30 and at most 5 bytes fit before the end; with size
      // 0 nothing is written but the patch is still consumed.
      size_t at = offset % out_size;
      size_t fit = std::min(n, out_size - at);
      memcpy(block.data() + at, data + pos, fit);
      touched.emplace_back(at, fit);
    }
    pos += n;
  }
  changes.insert(changes.end(), touched.begin(), touched.end());
  size_changed = out_size != last_size;
  last_size = out_size;
  return block.data();
}

std::vector<uint8_t> fuzz_world_block()
{
  using namespace HeightmapData;
  for (int i = 0; i < HMAP_CELLS; i++) {
    int x = i & 255, z = i >> 8;
    hmap[i] = float((x * 7 + z * 3) % 61) * 0.5f - 10.f;
    target_hmap[i] = hmap[i] + float(x % 3);
    // Tiles whose 16-by-16 square has block coordinates summing to a multiple of 4 get GT_HOUSE
    // with material i % 19; the rest get GT_ROCK plus i % 3.
    uint32_t ground = (x / 16 + z / 16) % 4 == 0 ? uint32_t(GT_HOUSE) | (uint32_t(i % 19) << SURF_MATERIAL_SHIFT)
                                                 : uint32_t(GT_ROCK + i % 3);
    surface[i] = {0xFF000000u | uint32_t(i * 2654435761u >> 8), uint32_t(i * 40503u), ground};
    float depth = hmap[i] < 0.f ? -hmap[i] * 0.1f : 0.f;
    // Depth is a tenth of the height below 0, e.g. -10 gives 1.0, and any depth over 0.5 also sets
    // the last field to 0.25.
    water[z][x] = {depth, 0.01f * float(x % 5), -0.02f * float(z % 3), depth > 0.5f ? 0.25f : 0.f};
  }
  MemoryOutputBuffer out;
  saveWorldData(out);
  return std::vector<uint8_t>((const uint8_t*)out.bytes.data, (const uint8_t*)out.bytes.data + out.bytes.num);
}
