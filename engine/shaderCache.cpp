/*
 * Holds the shader work that needs no GPU. A defines list is a run of NUL-ended strings, name then
 * value, closed by an empty string. build_stage_source reads the stage file, the prelude and every
 * include through read_dependency, inlines them with "#line" markers numbered by their place in
 * `deps`, and records each file's identity. write_shader_cache stores those paths and identities,
 * and read_shader_cache hands them back for the caller's freshness check. name_source_numbers
 * turns the source numbers in compiler logs back into names, so it must be given the same `deps`
 * order the source was built with.
 */
#include "engine/shaderCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/debug.h"
#include "engine/paths.h"
#include "engine/streams.h"

const char* const shader_prelude_name = "prelude.glsl";

// Shader caches are a few hundred kilobytes at most; anything far larger is
// not one of ours.
static const int kMaxCacheFileSize = 64 << 20;
// Files above these sizes are refused before any buffer is sized for them.
static const int kMaxShaderFileSize = 16 << 20;
// The depth limit also stops include cycles, because a file already seen is read again at each
// inclusion.
static const int kMaxIncludeDepth = 16;

// ------------------------------------------------------------ defines list --

int shader_defines_size(const char* defines)
{
  // Null counts as the empty list, whose only byte is its closing NUL.
  if (!defines) return 1;
  const char* p = defines;
  while (*p) p += strlen(p) + 1;
  // Example: "A\0B\0\0" steps from A to B (2 bytes each), stops at the empty string with p -
  // defines = 4, and returns 5.
  return int(p - defines) + 1;
}

bool shader_defines_equal(const char* a, const char* b)
{
  static const char empty[2] = {0, 0};
  if (!a) a = empty;
  if (!b) b = empty;
  int n = shader_defines_size(a);
  // Sizes are compared first so memcmp never reads past the shorter list.
  return n == shader_defines_size(b) && memcmp(a, b, size_t(n)) == 0;
}

bool make_shader_cache_name(const char* name, const char* defines, TempString<1024>& out)
{
  char buf[1024];
  size_t n = 0;
  auto put = [&](char c) {
    // One byte is always kept for the closing NUL, so at most 1023 characters are stored.
    if (n + 1 >= sizeof(buf)) return false;
    buf[n++] = c;
    return true;
  };
  for (const char* s = "cache/"; *s; ++s)
    if (!put(*s)) return false;
  for (const char* s = name; s && *s; ++s)
    if (!put(*s)) return false;
  for (const char* p = defines; p && *p; p += strlen(p) + 1) {
    if (!put('@')) return false;
    for (const char* s = p; *s; ++s) {
      char c = *s;
      bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (!put(keep ? c : '_')) return false;
    }
  }
  for (const char* s = ".cache"; *s; ++s)
    if (!put(*s)) return false;
  buf[n] = 0;
  out = buf;
  return true;
}

// -------------------------------------------------------------- cache file --

// Plain system calls: a stdio stream would allocate its buffer for each file
// only to copy the bytes through it.
static bool read_file_at_most(const char* path, int max_size, DynArray<char>& out, FileIdentity* identity = nullptr)
{
  // Cleared first, so any failure leaves `out` empty.
  out.clear();
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  // When open works, the identity comes from the open descriptor rather than the path; when open
  // fails, it comes from the path.
  if (identity) *identity = fd >= 0 ? open_file_identity(fd) : file_identity(path);
  if (fd < 0) return false;
  off_t size = lseek(fd, 0, SEEK_END);
  // The size is found by seeking to the end, and a file over the limit is refused before `out` is
  // resized.
  bool ok = size >= 0 && size <= max_size && lseek(fd, 0, SEEK_SET) == 0;
  if (ok) {
    out.resize(int(size));
    for (off_t done = 0; ok && done < size;) {
      ssize_t n = read(fd, out.data + done, size_t(size - done));
      // An interrupted read is retried; a read of zero bytes (the file got shorter) fails, because
      // only n > 0 counts as progress.
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += n;
    }
  }
  close(fd);
  if (!ok) out.clear();
  return ok;
}

bool read_shader_cache(const char* path, ShaderCacheData& out, TempString<128>* reason)
{
  // Every exit through here empties all four outputs, so a caller never sees half-filled data.
  auto fail = [&](const char* why) {
    if (reason) *reason = why;
    out.dependencies.clear();
    out.identities.clear();
    out.vs_code.clear();
    out.ps_code.clear();
    return false;
  };
  out.dependencies.clear();
  out.identities.clear();
  out.vs_code.clear();
  out.ps_code.clear();

  DynArray<char> file;
  if (!read_file_at_most(path, kMaxCacheFileSize, file)) return fail("cannot be read");
  MemoryInputStream in(file.data, file.num);
  try {
    uint32_t header[4];
    in.read(header, sizeof(header));
    // A file shorter than the 16-byte header makes this read throw, which is reported as
    // truncated.
    if (header[0] == SHADER_CACHE_MAGIC_UNTIMED) return fail("written by an earlier version, without file identities");
    if (header[0] != SHADER_CACHE_MAGIC) return fail("wrong magic");
    // Widened to 64 bits, so the sum 16 + d + v + p cannot overflow while being checked.
    uint64_t d = header[1], v = header[2], p = header[3];
    // Sizes are checked against the bytes really present before anything
    // is allocated.
    if (d < 1 || 16 + d + v + p > uint64_t(file.num)) return fail("sizes exceed the file");
    const char* block = file.data + 16;
    // The last byte of the block must be NUL, so every string scan below stops inside the block.
    if (block[d - 1] != 0) return fail("dependency block is not terminated");
    // Paths, each NUL-ended, then an empty one that ends the list.
    uint64_t at = 0;
    while (at < d && block[at]) {
      size_t len = strnlen(block + at, size_t(d - at));
      if (at + len >= d) return fail("dependency block is not terminated");
      if (len >= 260) return fail("dependency path too long");
      out.dependencies.push_back(TempString<260>(block + at, int(len)));
      at += len + 1;
    }
    // `at` must still be inside the block, where it points at the NUL that ends the list.
    if (at >= d) return fail("dependency block is not terminated");
    // The identities fill the rest of the block, one per path.
    uint64_t count = uint64_t(out.dependencies.num);
    // Example: two paths ending at at = 20 require d - 21 = 2 * 32 = 64, so d must be 85.
    if (d - at - 1 != count * SHADER_CACHE_IDENTITY_SIZE) return fail("dependency identities do not fill their block");
    // Skips the NUL that ends the list, to reach the first identity.
    in.seekTo(int(16 + at + 1));
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t v[4];
      in.read(v, sizeof(v));
      // Fields are read back in the order they were written: modification time, size, device,
      // inode.
      out.identities.push_back(FileIdentity{true, int64_t(v[0]), int64_t(v[1]), v[2], v[3]});
    }
    in.seekTo(int(16 + d));
    // v and p fit in an int, because their sum was checked against a file no larger than 64 MiB.
    out.vs_code.resize(int(v));
    in.read(out.vs_code.data, int(v));
    out.ps_code.resize(int(p));
    in.read(out.ps_code.data, int(p));
  } catch (const InputStream::Exception&) {
    return fail("file is truncated");
  }
  return true;
}

bool write_shader_cache(const char* path, const DynArray<TempString<260>>& dependencies,
                        const DynArray<FileIdentity>& identities, const void* vs_code, int vs_size,
                        const void* ps_code, int ps_size)
{
  if (identities.num != dependencies.num) return false;
  for (const FileIdentity& id : identities)
    if (!id.present) return false;
  // Everything goes to "<path>.tmp" and is renamed over `path` only after a clean close, so a
  // reader finds either the old file or the complete new one.
  TempString<300> tmp = TempString<300>::format("%s.tmp", path);
  FileOutputStream out;
  if (!out.open(tmp, "wb")) {
    // The cache folder was removed: make it again (its parent must exist).
    const char* slash = strrchr(path, '/');
    // Only a missing folder is repaired, and only one level: the parent must exist, and a path
    // whose only slash is its first character is refused.
    if (errno != ENOENT || !slash || slash == path) return false;
    TempString<300> folder(path, int(slash - path));
    // EEXIST is accepted, e.g. when the folder appeared between the failed open and the mkdir.
    if (mkdir(folder, 0755) != 0 && errno != EEXIST) return false;
    debug("made the shader cache folder '%s' again", folder.c_str());
    if (!out.open(tmp, "wb")) return false;
  }
  try {
    uint32_t d = 1;
    // The block size is each path plus its NUL plus 32 identity bytes, and 1 more for the list's
    // closing NUL; e.g. one path "a.sh" gives 4 + 1 + 32 + 1 = 38.
    for (const TempString<260>& dep : dependencies) d += uint32_t(dep.length()) + 1 + SHADER_CACHE_IDENTITY_SIZE;
    uint32_t header[4] = {SHADER_CACHE_MAGIC, d, uint32_t(vs_size), uint32_t(ps_size)};
    out.write(header, sizeof(header));
    for (const TempString<260>& dep : dependencies) out.write(dep.c_str(), dep.length() + 1);
    out.write("", 1);
    for (const FileIdentity& id : identities) {
      uint64_t v[4] = {uint64_t(id.mtime_ns), uint64_t(id.size), id.device, id.inode};
      out.write(v, sizeof(v));
    }
    if (vs_size) out.write(vs_code, vs_size);
    if (ps_size) out.write(ps_code, ps_size);
    // Flushing inside the try lets a failing write surface here, where the temporary file is
    // removed.
    out.flush();
  } catch (const OutputStream::Exception&) {
    out.close();
    remove(tmp);
    return false;
  }
  // The close is checked before the rename, so a file whose data did not all arrive never replaces
  // the cache.
  if (!out.close() || rename(tmp, path) != 0) {
    remove(tmp);
    return false;
  }
  return true;
}

// ------------------------------------------------------------ stage source --

bool shader_file_path(const char* name, TempString<260>& out)
{
  // The lengths of the program path and the name plus two more bytes must stay under 260.
  if (!name || strlen(app_path) + strlen(name) + 2 >= 260) return false;
  out = find_file_nocase(make_full_path(name));
  return true;
}

bool read_shader_file(const char* name, DynArray<char>& out, FileIdentity* identity)
{
  TempString<260> path;
  if (!shader_file_path(name, path)) {
    out.clear();
    // A name whose path is too long yields an empty buffer and a default identity.
    if (identity) *identity = FileIdentity();
    return false;
  }
  return read_file_at_most(path, kMaxShaderFileSize, out, identity);
}

static void append_text(DynArray<char>& out, const char* text, int length = -1)
{
  // A negative length means the text is NUL-ended and measured with strlen.
  out.append(length < 0 ? int(strlen(text)) : length, text);
}

static void append_error(DynArray<char>& error, const char* text)
{
  // The error replaces any earlier text and is NUL-ended, so it can be used as a C string.
  error.clear();
  append_text(error, text);
  error.push_back(0);
}

// Reads a file of the stage into `text`, its index in the dependency list in
// `index` (appended when new). A file new to the list has its identity as it
// was read appended to `identities`, when given.
static bool read_dependency(DynArray<TempString<260>>& deps, DynArray<FileIdentity>* identities, const char* name,
                            DynArray<char>& text, int& index)
{
  // A file already listed is read again without its identity, so the identity from its first
  // reading stays.
  for (index = 0; index < deps.num; ++index)
    if (strcmp(deps[index].c_str(), name) == 0) return read_shader_file(name, text);
  index = deps.push_back(TempString<260>(name));
  if (!identities) return read_shader_file(name, text);
  FileIdentity identity;
  bool ok = read_shader_file(name, text, &identity);
  while (identities->num < deps.num) identities->push_back(FileIdentity());
  (*identities)[index] = identity;
  return ok;
}

// The file name of an `#include "name"` (or <name>) line; false for other lines.
static bool parse_include(const char* line, const char* end, TempString<260>& name, bool* bad)
{
  *bad = false;
  const char* p = line;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  // Blanks are allowed before and after the '#'.
  if (p >= end || *p != '#') return false;
  ++p;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (end - p < 7 || strncmp(p, "include", 7) != 0) return false;
  p += 7;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  // A quote is closed by a quote and '<' by '>'; anything else after "include" is a bad line
  // rather than an ordinary one.
  char close = p < end && *p == '"' ? '"' : (p < end && *p == '<' ? '>' : 0);
  if (!close) {
    *bad = true;
    return true;
  }
  const char* s = ++p;
  while (p < end && *p != close) ++p;
  // A missing closer, an empty name, or a name of 260 characters or more is bad; anything after
  // the closer is ignored.
  if (p >= end || p == s || p - s >= 260) {
    *bad = true;
    return true;
  }
  name.assign(s, int(p - s));
  return true;
}

static bool expand_file(const DynArray<char>& text, int source, int depth, DynArray<char>& out,
                        DynArray<TempString<260>>& deps, DynArray<FileIdentity>* identities, DynArray<char>& error)
{
  const char* p = text.data;
  const char* end = text.data + text.num;
  int line_no = 0;
  while (p < end) {
    // memchr is used because the text has no closing NUL.
    const char* eol = (const char*)memchr(p, '\n', size_t(end - p));
    const char* line_end = eol ? eol : end;
    ++line_no;
    TempString<260> inc;
    bool bad = false;
    if (parse_include(p, line_end, inc, &bad)) {
      if (bad) {
        append_error(error, TempString<400>::format("%s(%d): bad #include line", deps[source].c_str(), line_no));
        return false;
      }
      if (depth >= kMaxIncludeDepth) {
        append_error(error, TempString<400>::format("%s(%d): includes nested too deeply", deps[source].c_str(), line_no));
        return false;
      }
      DynArray<char> child;
      int index = 0;
      if (!read_dependency(deps, identities, inc, child, index)) {
        append_error(error, TempString<600>::format("%s(%d): can't open include file '%s'", deps[source].c_str(),
                                                    line_no, inc.c_str()));
        return false;
      }
      append_text(out, TempString<64>::format("#line 1 %d\n", index));
      if (!expand_file(child, index, depth + 1, out, deps, identities, error)) return false;
      append_text(out, TempString<64>::format("\n#line %d %d\n", line_no + 1, source));
    } else {
      // Every line is written with '\n', so a last line without a newline gains one; a '\r' before
      // the newline stays in the text.
      append_text(out, p, int(line_end - p));
      out.push_back('\n');
    }
    p = eol ? eol + 1 : end;
  }
  return true;
}

bool build_stage_source(const char* name, const char* defines, bool vertex_stage, DynArray<char>& out,
                        DynArray<TempString<260>>& deps, DynArray<char>& error, DynArray<FileIdentity>* identities)
{
  out.clear();
  error.clear();
  DynArray<char> main_text, prelude;
  int main_index = 0, prelude_index = 0;
  // Read before the prelude, so on an empty `deps` the stage file is source 0 and the prelude
  // source 1.
  if (!read_dependency(deps, identities, name, main_text, main_index)) {
    append_error(error, TempString<400>::format("can't open shader file '%s'", name));
    return false;
  }
  if (!read_dependency(deps, identities, shader_prelude_name, prelude, prelude_index)) {
    append_error(error, TempString<400>::format("can't open shader prelude '%s'", shader_prelude_name));
    return false;
  }

  append_text(out, "#version 330 core\n");
  // The compiler's list ends at an empty name or an empty value.
  for (const char* p = defines; p && *p;) {
    const char* value = p + strlen(p) + 1;
    if (!*value) break;
    append_text(out, "#define ");
    append_text(out, p);
    append_text(out, " ");
    append_text(out, value);
    append_text(out, "\n");
    p = value + strlen(value) + 1;
  }
  append_text(out, vertex_stage ? "#define VSH  1\n" : "#define PSH  1\n");
  append_text(out, TempString<64>::format("#line 1 %d\n", prelude_index));
  // The prelude starts at depth 1, so its includes get one level fewer than the stage file's.
  if (!expand_file(prelude, prelude_index, 1, out, deps, identities, error)) return false;
  append_text(out, TempString<64>::format("#line 1 %d\n", main_index));
  return expand_file(main_text, main_index, 0, out, deps, identities, error);
}

void name_source_numbers(const char* log, const DynArray<TempString<260>>& deps, DynArray<char>& out)
{
  out.clear();
  const char* p = log;
  while (p && *p) {
    const char* q = p;
    int index = 0, digits = 0;
    while (*q >= '0' && *q <= '9' && digits < 6) index = index * 10 + (*q++ - '0'), ++digits;
    // Without digits, with no ':' or '(' after them, or with an index past `deps`, the line is
    // copied unchanged.
    if (digits > 0 && (*q == ':' || *q == '(') && index < deps.num) {
      append_text(out, deps[index].c_str());
      // The rest of the line is copied from just after the digits, so the name replaces the
      // number.
      p = q;
    }
    const char* eol = strchr(p, '\n');
    int n = eol ? int(eol - p) + 1 : int(strlen(p));
    append_text(out, p, n);
    p += n;
  }
  // NUL-ended, so `out` can be used as a C string.
  out.push_back(0);
}
