// Every shader file the game ships compiles and links without a word from
// the driver's compiler, in each variant the game builds and with the alpha
// test: a warning logged at every start-up hides the ones that matter.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/d3d_shaders.h"
#include "gl/asset_dir.h"
#include "gl/gl_fixture.h"

namespace
{
// Compiler texts met while the hook is installed, "file func: text".
std::vector<std::string> compiler_texts;

void note_compiler_text(const char* shader, const char* func, const char* text)
{
  compiler_texts.push_back(std::string(shader) + " " + func + ": " + text);
}

// The builds of the files the game builds with defines (null: none); every
// other shipped file is built without. Each build is also made with
// ALPHA_TEST added, as the first draw with the alpha test on does.
struct Variant
{
  const char* file;
  const char* defines;
};
const Variant variants[] = {
    // the aperture's three quality levels
    {"calc_aper.sh", "QUALITY\0 0\0"},
    {"calc_aper.sh", "QUALITY\0 1\0"},
    {"calc_aper.sh", "QUALITY\0 2\0"},
    // the shadow passes, 8 down to 1 vectors
    {"dr_shadow.sh", "NUMVEC\0 8\0"},
    {"dr_shadow.sh", "NUMVEC\0 4\0"},
    {"dr_shadow.sh", "NUMVEC\0 2\0"},
    {"dr_shadow.sh", "NUMVEC\0 1\0"},
    // the land and its patches
    {"land.sh", nullptr},
    {"land.sh", "INST\0 1\0"},
    {"dr_land.sh", nullptr},
    {"dr_land.sh", "INST\0 1\0"},
    // the effects, into two targets or one
    {"effect.sh", nullptr},
    {"effect.sh", "SINGLE_RT\0 1\0"},
    {"blendPart.sh", nullptr},
    {"blendPart.sh", "SINGLE_RT\0 1\0"},
    {"glowPart.sh", nullptr},
    {"glowPart.sh", "SINGLE_RT\0 1\0"},
    {"postBlend.sh", nullptr},
    {"postBlend.sh", "SINGLE_RT\0 1\0"},
    // the anti-aliasing's passes, with their first and last
    {"mlaa_cols.sh", nullptr},
    {"mlaa_cols.sh", "FIRST\0 1\0"},
    {"mlaa_cols.sh", "FINAL\0 1\0"},
    {"mlaa_rows.sh", nullptr},
    {"mlaa_rows.sh", "FIRST\0 1\0"},
    {"mlaa_runs_both.sh", nullptr},
    {"mlaa_runs_both.sh", "FIRST\0 1\0"},
    {"mlaa_edge.sh", nullptr},
    {"mlaa_edge.sh", "NEAR_ONLY\0 1\0"},
};

// A define list as create_shader takes it, closing empty string included.
std::string define_list(const char* defines)
{
  std::string d;
  for (const char* p = defines; p && *p; p += strlen(p) + 1) d.append(p, strlen(p) + 1);
  d.push_back('\0');
  return d;
}

}  // namespace

class ShippedShaders : public GlDeviceTest
{
protected:
  // Mesa keeps compiled shaders in a disk cache across runs, and a program
  // it finds there is not compiled again, so it gives no warnings: this
  // suite's context works without it.
  static std::string saved_cache_setting;
  static bool had_cache_setting;
  static void SetUpTestSuite()
  {
    const char* v = getenv("MESA_SHADER_CACHE_DISABLE");
    had_cache_setting = v != nullptr;
    saved_cache_setting = v ? v : "";
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    GlDeviceTest::SetUpTestSuite();
  }
  static void TearDownTestSuite()
  {
    GlDeviceTest::TearDownTestSuite();
    if (had_cache_setting)
      setenv("MESA_SHADER_CACHE_DISABLE", saved_cache_setting.c_str(), 1);
    else
      unsetenv("MESA_SHADER_CACHE_DISABLE");
  }

  TempAppDir assets;
  void SetUp() override
  {
    GlDeviceTest::SetUp();
    assets.open();  // an empty cache: every program is compiled
    compiler_texts.clear();
    shader_compiler_text_hook = note_compiler_text;
  }
  void TearDown() override
  {
    shader_compiler_text_hook = nullptr;
    assets.close();
  }
};

std::string ShippedShaders::saved_cache_setting;
bool ShippedShaders::had_cache_setting = false;

TEST_F(ShippedShaders, CompileWithoutAWarningInEveryVariant)
{
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(TempAppDir::repo_root() + "/data"))
    if (e.path().extension() == ".sh") files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 30u);

  std::vector<std::pair<std::string, std::string>> builds;  // file, define list
  std::set<std::string> with_variants;
  for (const Variant& v : variants) {
    ASSERT_NE(std::find(files.begin(), files.end(), v.file), files.end()) << v.file << " is no longer shipped";
    with_variants.insert(v.file);
    builds.push_back({v.file, define_list(v.defines)});
  }
  for (const std::string& f : files)
    if (!with_variants.count(f)) builds.push_back({f, define_list(nullptr)});
  const size_t plain = builds.size();
  for (size_t i = 0; i < plain; i++) {
    std::string d = builds[i].second;
    d.insert(d.size() - 1, std::string("ALPHA_TEST\0 1\0", 13));
    builds.push_back({builds[i].first, d});
  }

  for (const auto& b : builds) {
    Shader* s = create_shader(b.first.c_str(), b.second.c_str());
    ASSERT_NE(s, nullptr) << b.first;
    EXPECT_FALSE(s->from_cache) << b.first;
    destroy_shader(s);
  }
  std::string all;
  for (const std::string& t : compiler_texts) all += t + "\n";
  EXPECT_TRUE(compiler_texts.empty()) << all;
}

TEST_F(ShippedShaders, TheHookHearsAWarning)
{
  // The check above is only as good as its ear: a variable read before it
  // is written draws the driver's warning.
  FILE* f = fopen(assets.path("warns.sh").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("#ifdef VSH\nin vec3 POSITION0;\nvoid vsh() { gl_Position = vec4(POSITION0, 1.0); }\n#endif\n"
        "#ifdef PSH\nfloat unset;\nfloat read_it() { return unset; }\n"
        "void psh() { float v = read_it(); unset = 1.0; out_color0 = vec4(v); }\n#endif\n",
        f);
  fclose(f);
  Shader* s = create_shader("warns.sh", nullptr);
  ASSERT_NE(s, nullptr);
  destroy_shader(s);
  ASSERT_EQ(compiler_texts.size(), 1u);
  EXPECT_NE(compiler_texts[0].find("warns.sh psh: "), std::string::npos) << compiler_texts[0];
  EXPECT_NE(compiler_texts[0].find("warning"), std::string::npos) << compiler_texts[0];
}
