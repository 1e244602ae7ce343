// The shader system's file side without a GPU: defines lists, cache file
// names, the cache file layout against damaged and earlier files, and the
// stage texts built from a file, the prelude and the includes, with the
// identities of the files read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/paths.h"
#include "engine/shaderCache.h"
#include "support/test_dir.h"

namespace {

// Builds a defines list as the shader functions read it: each string keeps its own NUL, then one
// more NUL ends the list. For example, list({"FIRST", " 1"}) gives "FIRST\0 1\0\0", ten bytes, and
// list({}) gives a single NUL. The strings pair up as name and value.
std::string list(std::initializer_list<const char*> strings)
{
  std::string s;
  // Appending strlen + 1 bytes copies each string's terminator, which std::string would otherwise
  // leave out.
  for (const char* p : strings) s.append(p, strlen(p) + 1);
  s.push_back(0);
  return s;
}

}  // namespace

// Names are joined with '@'. Every byte of a name or value that is not an ASCII letter or digit
// becomes "_", so "X.Y" gives "X_Y" and "-1.5" gives "_1_5". A null list and an empty list both
// give the plain "cache/<name>.cache".
TEST(ShaderCacheTest, CacheNameManglesEveryDefineString)
{
  struct Case { const char* name; std::string defines; bool null_defines; const char* expected; };
  const Case cases[] = {
      {"mlaa_rows.sh", list({"FIRST", " 1"}), false, "cache/mlaa_rows.sh@FIRST@_1.cache"},
      {"postfx_main.sh", "", true, "cache/postfx_main.sh.cache"},
      {"postfx_main.sh", list({}), false, "cache/postfx_main.sh.cache"},
      {"calc_aper.sh", list({"QUALITY", " 2"}), false, "cache/calc_aper.sh@QUALITY@_2.cache"},
      {"a.sh", list({"SINGLE_RT", " 1", "X.Y", "-1.5"}), false, "cache/a.sh@SINGLE_RT@_1@X_Y@_1_5.cache"},
      // Bytes outside ASCII letters and digits each become one "_".
      {"b.sh", list({"N", "\xC3\xA4"}), false, "cache/b.sh@N@__.cache"},
  };
  for (const Case& c : cases) {
    TempString<1024> out;
    // The nullptr case and the lone-NUL case must produce the same name.
    ASSERT_TRUE(make_shader_cache_name(c.name, c.null_defines ? nullptr : c.defines.data(), out)) << c.expected;
    EXPECT_STREQ(out.c_str(), c.expected);
  }
  // The 1100-character value cannot fit in a 1024-byte TempString, so make_shader_cache_name has
  // to return false here.
  std::string long_value(1100, 'x');
  std::string defines = list({"LONG", long_value.c_str()});
  TempString<1024> out;
  EXPECT_FALSE(make_shader_cache_name("c.sh", defines.data(), out));
}

// Sizes count through the list's final NUL. A null list counts as 1, the same as a lone
// terminator. The comparisons show that a list and a longer list starting with the same pairs
// differ, and that null equals empty.
TEST(ShaderCacheTest, DefinesListsCompareThroughTheirEnd)
{
  std::string one = list({"FIRST", " 1"}), two = list({"FIRST", " 2"}), both = list({"FIRST", " 1", "B", "x"});
  EXPECT_EQ(shader_defines_size(nullptr), 1);
  EXPECT_EQ(shader_defines_size(one.data()), int(one.size()));
  EXPECT_TRUE(shader_defines_equal(nullptr, list({}).data()));
  EXPECT_TRUE(shader_defines_equal(one.data(), list({"FIRST", " 1"}).data()));
  EXPECT_FALSE(shader_defines_equal(one.data(), two.data()));
  EXPECT_FALSE(shader_defines_equal(one.data(), both.data()));
  EXPECT_FALSE(shader_defines_equal(nullptr, one.data()));
}

namespace {

// The fixture points app_path, with its trailing slash, at a fresh folder, so the shader functions
// find their files there. It also writes prelude.glsl, which build_stage_source reads as the
// second dependency. TearDown restores app_path before it removes the folder.
class ShaderFilesTest : public testing::Test {
 protected:
  char saved_app_path[260];
  std::string dir;

  void SetUp() override
  {
    dir = make_test_dir("shader_files");
    ASSERT_FALSE(dir.empty());
    memcpy(saved_app_path, app_path, sizeof(app_path));
    snprintf(app_path, sizeof(app_path), "%s/", dir.c_str());
    write("prelude.glsl", "// prelude\n");
  }
  void TearDown() override
  {
    memcpy(app_path, saved_app_path, sizeof(app_path));
    remove_test_dir(dir);
  }
  void write(const std::string& name, const std::string& bytes)
  {
    FILE* f = fopen((dir + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  std::string path(const std::string& name) { return dir + "/" + name; }
};

// Copies the four bytes of v in the machine's own order, which is how the header fields are
// compared against the written file.
std::string u32(uint32_t v) { return std::string((const char*)&v, 4); }

// The header is magic, dependency block size d, vertex code size v and pixel code size p. After it
// come the dependency block, then the vertex code and the pixel code back to back.
std::string cache_bytes(uint32_t magic, uint32_t d, uint32_t v, uint32_t p, const std::string& deps,
                        const std::string& code)
{
  return u32(magic) + u32(d) + u32(v) + u32(p) + deps + code;
}

// An identity as the cache file stores it.
std::string identity_bytes(const FileIdentity& id)
{
  // Four 64-bit words, so each identity is 32 bytes. The present flag is not among them.
  uint64_t v[4] = {uint64_t(id.mtime_ns), uint64_t(id.size), id.device, id.inode};
  return std::string((const char*)v, sizeof(v));
}

}  // namespace

TEST_F(ShaderFilesTest, CacheFileRoundTrip)
{
  DynArray<TempString<260>> deps;
  deps.push_back("main.sh");
  deps.push_back("prelude.glsl");
  DynArray<FileIdentity> ids;
  ids.push_back(FileIdentity{true, 1600000000123456789, 40, 2049, 77});
  ids.push_back(FileIdentity{true, -5, 0, 0xFFFFFFFFFFFFFFFFull, 1});  // every bit of every field kept
  // The code lengths are passed separately: 3 bytes of vertex code and 2 of pixel code.
  ASSERT_TRUE(write_shader_cache(path("x.cache").c_str(), deps, ids, "VVV", 3, "PP", 2));
  ShaderCacheData data;
  ASSERT_TRUE(read_shader_cache(path("x.cache").c_str(), data, nullptr));
  ASSERT_EQ(data.dependencies.num, 2);
  EXPECT_STREQ(data.dependencies[1].c_str(), "prelude.glsl");
  ASSERT_EQ(data.identities.num, 2);
  EXPECT_EQ(data.identities[0], ids[0]);
  EXPECT_EQ(data.identities[1], ids[1]);
  EXPECT_EQ(std::string((char*)data.vs_code.data, data.vs_code.num), "VVV");
  EXPECT_EQ(std::string((char*)data.ps_code.data, data.ps_code.num), "PP");
  // The layout byte for byte: D = 8 + 13 + the closing NUL + 2 identities.
  FILE* f = fopen(path("x.cache").c_str(), "rb");
  char buf[256];
  size_t n = fread(buf, 1, sizeof(buf), f);
  fclose(f);
  // The two code blocks are stored with no separator between them. The header's v = 3 and p = 2
  // are what split "VVVPP".
  EXPECT_EQ(std::string(buf, n),
            cache_bytes(0x20261214u, 22 + 64, 3, 2,
                        std::string("main.sh\0prelude.glsl\0\0", 22) + identity_bytes(ids[0]) + identity_bytes(ids[1]),
                        "VVVPP"));
  struct stat st;
  EXPECT_NE(stat(path("x.cache.tmp").c_str(), &st), 0) << "no temporary left behind";
  // A removed cache folder is made again; a deeper missing path is not.
  EXPECT_TRUE(write_shader_cache(path("cache_gone/x.cache").c_str(), deps, ids, "V", 1, "P", 1));
  EXPECT_EQ(stat(path("cache_gone/x.cache").c_str(), &st), 0);
  EXPECT_FALSE(write_shader_cache(path("no/such_dir/x.cache").c_str(), deps, ids, "V", 1, "P", 1));
  // A cache that could never be fresh is not written: an identity short or missing.
  ids.pop_back();
  EXPECT_FALSE(write_shader_cache(path("y.cache").c_str(), deps, ids, "V", 1, "P", 1));
  // A default FileIdentity counts as missing, so this write is refused too.
  ids.push_back(FileIdentity());
  EXPECT_FALSE(write_shader_cache(path("y.cache").c_str(), deps, ids, "V", 1, "P", 1));
  // Neither refused write may leave y.cache behind.
  EXPECT_NE(stat(path("y.cache").c_str(), &st), 0);
}

TEST_F(ShaderFilesTest, DamagedCacheFilesAreRefusedWithoutReadingPastThem)
{
  const uint32_t magic = SHADER_CACHE_MAGIC;
  const std::string paths("a.sh\0b.glsl\0\0", 13);
  const std::string one_id = identity_bytes(FileIdentity{true, 1600000000000000001, 9, 2049, 12});
  const std::string deps = paths + one_id + one_id;
  const uint32_t d = uint32_t(deps.size());  // 13 + 64
  const std::string good = cache_bytes(magic, d, 4, 3, deps, "vvvvppp");
  {
    write("good.cache", good);
    ShaderCacheData data;
    ASSERT_TRUE(read_shader_cache(path("good.cache").c_str(), data, nullptr));
    EXPECT_EQ(data.dependencies.num, 2);
    EXPECT_EQ(data.identities.num, 2);
  }
  struct Case { const char* what; std::string bytes; };
  std::vector<Case> cases;
  // Truncated anywhere: inside the header, the paths, the identities and each code block.
  for (size_t cut : {size_t(0), size_t(3), size_t(4), size_t(15), size_t(16), size_t(16 + 12), size_t(16 + 13),
                     size_t(16 + 13 + 40), size_t(16 + d), size_t(16 + d + 3), good.size() - 1})
    cases.push_back({"truncated", good.substr(0, cut)});
  // The truncation cuts above fall at the header start, inside and at the end of the header,
  // inside the paths, at the first identity, inside the second identity, at the code start, inside
  // the vertex code and one byte before the end.
  cases.push_back({"wrong magic", cache_bytes(magic + 1, d, 4, 3, deps, "vvvvppp")});
  // The earlier layout, paths without identities: compiled again, never taken for fresh.
  cases.push_back({"earlier layout", cache_bytes(SHADER_CACHE_MAGIC_UNTIMED, 13, 4, 3, paths, "vvvvppp")});
  // Thirteen bytes of paths name two files but carry one 32-byte identity, so the counts disagree.
  cases.push_back({"one identity for two paths", cache_bytes(magic, 13 + 32, 4, 3, paths + one_id, "vvvvppp")});
  cases.push_back({"no identities", cache_bytes(magic, 13, 4, 3, paths, "vvvvppp")});
  // One spare byte between the identities and the code makes d one larger than the block really
  // is.
  cases.push_back({"bytes after the identities", cache_bytes(magic, d + 1, 4, 3, deps + "x", "vvvvppp")});
  // These sizes point far past the file's end; the reader refuses them.
  cases.push_back({"huge dependency block", cache_bytes(magic, 0xFFFFFFF0u, 4, 3, deps, "vvvvppp")});
  cases.push_back({"huge vertex code", cache_bytes(magic, d, 0x7FFFFFFFu, 3, deps, "vvvvppp")});
  cases.push_back({"huge pixel code", cache_bytes(magic, d, 4, 0xFFFFFFFFu, deps, "vvvvppp")});
  // Here d + v is 2^32, which wraps to 0 in 32-bit arithmetic and would look small.
  cases.push_back({"sizes wrapping 32 bits", cache_bytes(magic, 0x80000000u, 0x80000000u, 7, deps, "vvvvppp")});
  cases.push_back({"empty dependency block", cache_bytes(magic, 0, 4, 3, "", "vvvvppp")});
  // "a.sh" has no NUL at all. The next case has the path's NUL but not the list's closing one.
  cases.push_back({"unterminated dependencies", cache_bytes(magic, 4, 0, 0, "a.sh", "")});
  cases.push_back({"path without its end", cache_bytes(magic, 5, 0, 0, std::string("a.sh\0", 5), "")});
  // The path is 260 characters, followed by the list's two NULs and one identity, so d = 262 + 32.
  // Only the path's length sets this case apart.
  cases.push_back({"path of 260 characters",
                   cache_bytes(magic, 262 + 32, 0, 0, std::string(260, 'p') + std::string(2, '\0') + one_id, "")});
  for (const Case& c : cases) {
    write("bad.cache", c.bytes);
    ShaderCacheData data;
    TempString<128> reason;
    EXPECT_FALSE(read_shader_cache(path("bad.cache").c_str(), data, &reason)) << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
    // On every refusal all four outputs come back empty, so nothing half read is left for the
    // caller.
    EXPECT_EQ(data.dependencies.num + data.identities.num + data.vs_code.num + data.ps_code.num, 0) << c.what;
  }
  ShaderCacheData data;
  // A null reason pointer is accepted; the call just fails.
  EXPECT_FALSE(read_shader_cache(path("missing.cache").c_str(), data, nullptr));
  // Bytes after the code are not part of the cache.
  write("longer.cache", good + "trailing");
  // The sizes in the header decide where the code ends, so the pixel code is still 3 bytes.
  EXPECT_TRUE(read_shader_cache(path("longer.cache").c_str(), data, nullptr));
  EXPECT_EQ(data.ps_code.num, 3);
}

TEST_F(ShaderFilesTest, StageTextHasDefinesPreludeAndIncludesInReadingOrder)
{
  write("main.sh", "// main\n#include \"a.glsl\"\nvoid vsh() {}\n  #  include \"b.glsl\"\n");
  write("a.glsl", "// a\n#include \"b.glsl\"\n");
  write("b.glsl", "// b\n");
  // The empty value puts two NULs right after SECOND.
  std::string defines = list({"FIRST", " 1", "SECOND", ""});
  DynArray<TempString<260>> deps;
  DynArray<FileIdentity> ids;
  DynArray<char> text, error;
  // true asks for the vertex stage, which adds VSH; the call at 671 passes false and gets PSH.
  // Each file's source number in #line is its index in deps: 0 for main.sh, 1 for the prelude, 2
  // for a.glsl and 3 for b.glsl.
  ASSERT_TRUE(build_stage_source("main.sh", defines.data(), true, text, deps, error, &ids));
  std::string t(text.data, text.num);
  ASSERT_EQ(deps.num, 4);
  EXPECT_STREQ(deps[0].c_str(), "main.sh");
  EXPECT_STREQ(deps[1].c_str(), "prelude.glsl");
  EXPECT_STREQ(deps[2].c_str(), "a.glsl");
  EXPECT_STREQ(deps[3].c_str(), "b.glsl");  // read twice, recorded once
  ASSERT_EQ(ids.num, 4);
  for (int i = 0; i < ids.num; ++i) {
    EXPECT_TRUE(ids[i].present) << deps[i].c_str();
    EXPECT_EQ(ids[i], file_identity(path(deps[i].c_str()).c_str())) << deps[i].c_str();
  }
  // A value of " 1" yields two spaces after the name. The stage define follows the user defines,
  // and the prelude comes before the main file's text.
  EXPECT_EQ(t.rfind("#version 330 core\n#define FIRST  1\n#define VSH  1\n#line 1 1\n// prelude\n", 0), 0u) << t;
  EXPECT_EQ(t.find("SECOND"), std::string::npos) << "the list ends at an empty value";
  EXPECT_NE(t.find("#line 1 2\n// a\n#line 1 3\n// b\n"), std::string::npos) << t;
  EXPECT_NE(t.find("#line 3 0\nvoid vsh() {}\n#line 1 3\n// b\n"), std::string::npos) << t;

  // The same arrays are reused and their counts stay at 4, so the call replaces their contents
  // rather than adding to them.
  ASSERT_TRUE(build_stage_source("main.sh", nullptr, false, text, deps, error, &ids));
  EXPECT_NE(std::string(text.data, text.num).find("#define PSH  1\n"), std::string::npos);
  EXPECT_EQ(deps.num, 4);
  EXPECT_EQ(ids.num, 4);
}

TEST_F(ShaderFilesTest, UnreadableOrEndlessIncludesFailWithTheirReason)
{
  struct Case { const char* main; const char* error; };
  const Case cases[] = {
      {"#include \"missing.glsl\"\n", "main.sh(1): can't open include file 'missing.glsl'"},
      {"\n#include \"main.sh\"\n", "includes nested too deeply"},
      {"#include missing_quotes\n", "main.sh(1): bad #include line"},
      {"#include \"\"\n", "bad #include line"},
  };
  for (const Case& c : cases) {
    write("main.sh", c.main);
    DynArray<TempString<260>> deps;
    DynArray<FileIdentity> ids;
    DynArray<char> text, error;
    EXPECT_FALSE(build_stage_source("main.sh", nullptr, true, text, deps, error, &ids)) << c.main;
    ASSERT_GT(error.num, 0);
    EXPECT_NE(std::string(error.data).find(c.error), std::string::npos) << error.data;
    EXPECT_STREQ(deps[0].c_str(), "main.sh") << "the file stays a dependency, so fixing it reloads";
    // Identities stay parallel to dependencies even when the build fails.
    ASSERT_EQ(ids.num, deps.num) << c.main;
    EXPECT_EQ(ids[0], file_identity(path("main.sh").c_str())) << c.main;
  }
  // A file that is not there is recorded as missing: its coming is a change.
  DynArray<TempString<260>> deps;
  DynArray<FileIdentity> ids;
  DynArray<char> text, error;
  EXPECT_FALSE(build_stage_source("nothing.sh", nullptr, true, text, deps, error, &ids));
  EXPECT_STREQ(deps[0].c_str(), "nothing.sh");
  ASSERT_EQ(ids.num, 1);
  EXPECT_FALSE(ids[0].present);
}

// A log line beginning with a source number N has N replaced by deps[N], in both the "N:line(col)"
// and "N(line)" forms. A number with no dependency, such as 7 here, and a line without a number
// pass through unchanged.
TEST(ShaderCacheTest, CompilerMessagesNameTheirFiles)
{
  DynArray<TempString<260>> deps;
  deps.push_back("main.sh");
  deps.push_back("prelude.glsl");
  struct Case { const char* log; const char* expected; };
  const Case cases[] = {
      {"1:5(3): error: x\n0:2(1): warning: y\n", "prelude.glsl:5(3): error: x\nmain.sh:2(1): warning: y\n"},
      {"0(12) : error C0000: z", "main.sh(12) : error C0000: z"},
      {"7:1(1): error: out of range\n", "7:1(1): error: out of range\n"},
      {"error: no number\n", "error: no number\n"},
  };
  for (const Case& c : cases) {
    DynArray<char> out;
    name_source_numbers(c.log, deps, out);
    EXPECT_STREQ(out.data, c.expected);
  }
}
