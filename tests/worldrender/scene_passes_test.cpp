// The scene passes on a real GL context, at both qualities: the passes of a
// frame in their order, the stencil values they leave, the sky drawn only on
// empty stencil, every pixel of the scene image written, wireframe frames,
// the paused frame, a resize, the scene grab; and the camera arithmetic
// (inverse, projection, listener velocity across the wrap seam).
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/passRecorder.h"
#include "scene_test_fixture.h"
#include "worldrender/commonFx.h"

namespace
{

// The mark the recorder writes for each full-screen quad; quads_after counts runs of it, and named
// drops it because it is in neither frame list.
const char* const Q = PASS_FULLSCREEN_QUAD;

// The named marks of one frame (render_scene, then the post effects without
// MLAA), full-screen quads left out.
const std::vector<std::string> FORWARD_FRAME = {
    "scene", "land update", "forward", "land", "objects", "lava", "water", "sky", "debug vis", "effects",
    "post effects", "postfx"};
// The two "shadow blur" entries are two separate marks, each expected to be followed by one quad.
// The last two entries ("post effects", "postfx") come from apply_post_effects; the anti-aliasing
// check cuts them off to compare only the scene part of the record.
const std::vector<std::string> DEFERRED_FRAME = {
    "scene", "land update", "g-buffer", "land", "objects", "lava", "water", "shadows", "shadow blur",
    "shadow blur", "light", "horizon", "sky", "composite", "debug vis", "effects", "post effects", "postfx"};

// Returns every mark of one frame in recorded order, quads included. t goes only to render_scene,
// so callers that need a repeatable picture pass the same value each time.
std::vector<std::string> record_frame(float t)
{
  // Recording starts before render_scene, so "scene" is the first named mark and no mark from an
  // earlier frame can slip in.
  start_pass_recording();
  render_scene(t);
  // The post effects are part of the record so that "post effects" and "postfx" (and, with
  // use_ppaa, the MLAA quads) can be checked.
  apply_post_effects();
  // Stopped before the record is read, so nothing drawn later is added to the vector returned.
  stop_pass_recording();
  return recorded_passes();
}

// The scene's own passes in the record; the modules it calls may mark passes
// of their own inside them (the land renderer's texture passes), which this
// leaves out with the quads.
std::vector<std::string> named(const std::vector<std::string>& marks)
{
  // The union of both lists, so one filter serves either quality; being a set, it only decides
  // membership, while order and repeats come from marks.
  std::set<std::string> scene_marks(DEFERRED_FRAME.begin(), DEFERRED_FRAME.end());
  scene_marks.insert(FORWARD_FRAME.begin(), FORWARD_FRAME.end());
  std::vector<std::string> out;
  // Order and duplicates are kept, so a missing, extra or misplaced pass shows up when the result
  // is compared with the expected list.
  for (const std::string& m : marks)
    if (scene_marks.count(m)) out.push_back(m);
  return out;
}

// The full-screen quads drawn after each occurrence of the mark `name`,
// before the next named mark.
std::vector<int> quads_after(const std::vector<std::string>& marks, const std::string& name)
{
  // One count per occurrence of name, in order. Example: for {"shadow blur", Q, "shadow blur", Q,
  // "light", Q} and name "shadow blur" the result is {1, 1}; a name that never occurs gives an
  // empty vector, so checks that loop over it test nothing.
  std::vector<int> out;
  for (size_t i = 0; i < marks.size(); ++i) {
    if (marks[i] != name) continue;
    int n = 0;
    while (i + 1 + n < marks.size() && marks[i + 1 + n] == Q) ++n;
    // A pass followed by no quad still adds 0, so passes expected to draw none are checked as
    // well.
    out.push_back(n);
  }
  return out;
}

// Cleared into the scene image before a frame; any pixel that still equals it afterwards was never
// written. A pixel the frame happens to write with exactly this value would also be counted.
const uint32_t SENTINEL = 0x12345678u;

// Pixels of the scene image still holding the sentinel after a frame.
int unwritten_pixels()
{
  // The sentinel clear goes into scene_image itself, not the back buffer.
  set_render_target(scene_image, 0, false);
  clear_view_color(SENTINEL);
  // render_scene picks its own targets; only what it writes into scene_image can replace the
  // sentinel.
  set_back_buffer_target();
  render_scene(0.02f);
  // One 32-bit value per pixel, compared directly with the 32-bit sentinel, so every channel must
  // match for a pixel to count as unwritten.
  std::vector<uint32_t> px = read_texture(scene_image);
  return (int)std::count(px.begin(), px.end(), SENTINEL);
}

}  // namespace

// ------------------------------------------------------------ both qualities --

template <int QUALITY>
class ScenePassTest : public SceneFixture<QUALITY>
{
 protected:
  // QUALITY 1 expects the deferred list and QUALITY 0 the forward one; the shared tests below
  // reach the right list through this.
  static const std::vector<std::string>& expected_frame() { return QUALITY ? DEFERRED_FRAME : FORWARD_FRAME; }

  // Stencil values this quality may leave.
  // At high quality the horizon sets bit 1 wherever it passes the depth test,
  // over land too (3).
  static std::set<int> allowed_stencil() { return QUALITY ? std::set<int>{0, 1, 2, 3} : std::set<int>{0, 1}; }
};

// Quality 0: the forward frame, with stencil values 0 and 1 only.
typedef ScenePassTest<0> ForwardScenePassTest;
// Quality 1: the deferred frame, where the horizon's bit adds the values 2 and 3.
typedef ScenePassTest<1> DeferredScenePassTest;

// Defines the same six tests for either fixture. In the anti-aliasing part the record is split at
// the first "post effects": the scene part must match the expected list without its last two
// names, and the rest must hold exactly 6 quads. The resize test returns to the default size at
// the end so that later tests in the suite run at it. The stencil test redraws only the sky over
// the finished frame to compare empty pixels against it.
#define SCENE_PASS_TESTS(Fixture)                                                                              \
  TEST_F(Fixture, FrameRunsItsPassesInOrder)                                                                   \
  {                                                                                                            \
    std::vector<std::string> marks = record_frame(0.02f);                                                      \
    EXPECT_EQ(named(marks), expected_frame());                                                                 \
    /* Each full-screen pass of the frame draws one quad; the others none. Without a frame colour the */     \
    /* final pass copies the picture instead. */                                                               \
    for (const char* pass : {"shadow blur", "light", "composite"})                                             \
      for (int n : quads_after(marks, pass)) EXPECT_EQ(n, 1) << pass;                                          \
    for (const char* pass : {"scene", "forward", "g-buffer", "sky", "horizon", "effects", "postfx"})           \
      for (int n : quads_after(marks, pass)) EXPECT_EQ(n, 0) << pass;                                          \
    /* With anti-aliasing the post effects add the 6 MLAA passes and nothing else changes. */                  \
    use_ppaa = true;                                                                                           \
    marks = record_frame(0.02f);                                                                               \
    std::vector<std::string> post(std::find(marks.begin(), marks.end(), "post effects"), marks.end());        \
    std::vector<std::string> scene(marks.begin(), marks.end() - post.size());                                  \
    std::vector<std::string> expected_scene(expected_frame().begin(), expected_frame().end() - 2);            \
    EXPECT_EQ(named(scene), expected_scene);                                                                   \
    EXPECT_EQ(std::count(post.begin(), post.end(), std::string(Q)), 6);                                        \
  }                                                                                                            \
                                                                                                               \
  TEST_F(Fixture, EveryPixelOfTheSceneImageIsWritten)                                                          \
  {                                                                                                            \
    EXPECT_EQ(unwritten_pixels(), 0);                                                                          \
    use_wireframe = true;                                                                                      \
    EXPECT_EQ(unwritten_pixels(), 0);                                                                          \
    use_wireframe = false;                                                                                     \
    /* After a resize the frame still covers the whole, new image. */                                         \
    this->resize(80, 40);                                                                                      \
    EXPECT_EQ(scene_image->real_width, 80);                                                                    \
    EXPECT_EQ(unwritten_pixels(), 0);                                                                          \
    Texture screen[] = {scene_image, gbuf0, gbuf1, gbuf2, light_image, edge_tex, mlaa_tex_a, mlaa_tex_b,       \
                        mlaa_tex_c};                                                                           \
    for (Texture t : screen) {                                                                                 \
      EXPECT_EQ(t->real_width, 80);                                                                            \
      EXPECT_EQ(t->real_height, 40);                                                                           \
    }                                                                                                          \
    this->resize(GlDeviceTest::WIDTH, GlDeviceTest::HEIGHT);                                                   \
  }                                                                                                            \
                                                                                                               \
  TEST_F(Fixture, StencilHoldsOnlyItsValuesAndTheSkyOnlyEmptyPixels)                                           \
  {                                                                                                            \
    render_scene(0.02f);                                                                                       \
    std::vector<uint32_t> frame = read_texture(scene_image);                                                   \
    std::vector<uint8_t> stencil = this->read_scene_stencil();                                                 \
    std::set<int> seen(stencil.begin(), stencil.end());                                                        \
    for (int v : seen) EXPECT_TRUE(allowed_stencil().count(v)) << "stencil value " << v;                       \
    EXPECT_EQ(seen, allowed_stencil()); /* the camera sees every kind */                                       \
    /* The sky alone, everywhere: stencil-0 pixels show exactly it, covered ones do not. */                    \
    set_render_target(scene_image, 0, false);                                                                  \
    set_stencil_test(0, 0, CMP_ALWAYS);                                                                                 \
    set_zenable(false);                                                                                        \
    render_sky();                                                                                              \
    std::vector<uint32_t> sky = read_texture(scene_image);                                                     \
    int sky_pixels = 0, sky_over_world = 0, world_pixels = 0;                                                  \
    for (size_t i = 0; i < frame.size(); ++i) {                                                                \
      if (stencil[i] == 0) {                                                                                   \
        ++sky_pixels;                                                                                          \
        EXPECT_EQ(frame[i], sky[i]) << "pixel " << i;                                                          \
      } else {                                                                                                 \
        ++world_pixels;                                                                                        \
        sky_over_world += frame[i] == sky[i];                                                                  \
      }                                                                                                        \
    }                                                                                                          \
    EXPECT_GT(sky_pixels, 0);                                                                                  \
    EXPECT_LT(sky_over_world, world_pixels / 50);                                                              \
  }                                                                                                            \
                                                                                                               \
  TEST_F(Fixture, WireframeFrameShowsGreyInsteadOfTheSky)                                                      \
  {                                                                                                            \
    use_wireframe = true;                                                                                      \
    std::vector<std::string> marks = record_frame(0.02f);                                                      \
    EXPECT_EQ(std::count(marks.begin(), marks.end(), std::string("sky")), 0);                                  \
    std::vector<uint32_t> frame = read_texture(scene_image);                                                   \
    std::vector<uint8_t> stencil = this->read_scene_stencil();                                                 \
    int grey = 0, empty = 0;                                                                                   \
    for (size_t i = 0; i < frame.size(); ++i) {                                                                \
      if (stencil[i] != 0) continue;                                                                           \
      ++empty;                                                                                                 \
      grey += (frame[i] & 0xFFFFFF) == 0xB4B4B4u;                                                              \
    }                                                                                                          \
    EXPECT_GT(empty, 0);                                                                                       \
    EXPECT_EQ(grey, empty);                                                                                    \
  }                                                                                                            \
                                                                                                               \
  TEST_F(Fixture, PausedFrameStandsAtTheLatestTick)                                                            \
  {                                                                                                            \
    prev_frame_color = make4f(0.f, 0.f, 0.f, 0.f);                                                             \
    cur_frame_color = make4f(1.f, 0.5f, 0.f, 0.8f);                                                            \
    render_scene(0.01f);                                                                                       \
    EXPECT_FLOAT_EQ(postfx_params[3], 0.8f * 0.2f);                                                            \
    EXPECT_FLOAT_EQ(common_fx_stats.last_t, 0.01f);                                                        \
    world_paused = true;                                                                                       \
    render_scene(0.01f);                                                                                       \
    EXPECT_FLOAT_EQ(postfx_params[3], 0.8f);                                                                   \
    EXPECT_FLOAT_EQ(postfx_params[1], 0.5f);                                                                   \
    EXPECT_FLOAT_EQ(common_fx_stats.last_t, 0.05f);                                                        \
    EXPECT_FLOAT_EQ(common_fx_stats.last_f, 1.f);                                                          \
    /* The camera still moves with the real time. */                                                           \
    EXPECT_FLOAT_EQ(scene_doubles::camera_view_calls.back(), 0.01f);                                           \
  }                                                                                                            \
                                                                                                               \
  TEST_F(Fixture, SceneGrabBecomesTheLoadingScreenBackground)                                                  \
  {                                                                                                            \
    set_back_buffer_target();                                                                                  \
    clear_view(0xFF203040u);                                                                                   \
    loading_image_state.texture = nullptr;                                                                     \
    grab_scene_image();                                                                                        \
    EXPECT_EQ(loading_image_state.texture, scene_image);                                                       \
    EXPECT_EQ(texture_pixel(scene_image, 5, 5), 0xFF203040u);                                                  \
  }

// Each expansion gives its fixture the six tests under that fixture's name, so a failure report
// shows which quality it came from.
SCENE_PASS_TESTS(ForwardScenePassTest)
SCENE_PASS_TESTS(DeferredScenePassTest)

TEST_F(DeferredScenePassTest, ShadowPassesRunWithoutObjectShadows)
{
  // Counts how often the shadow hook is called over the frames below.
  int shadow_calls = 0;
  // The hook is given a lambda without captures, so it reaches the local count through this static
  // pointer.
  static int* counter = &shadow_calls;
  render_gameobj_shadow = [](float) { ++*counter; };
  // With object shadows off the hook must not run, even though the shadow passes themselves still
  // do.
  use_obj_shadows = false;
  std::vector<std::string> marks = record_frame(0.02f);
  // Turned back on before the second frame, so the count below shows the hook running once for
  // that frame.
  use_obj_shadows = true;
  EXPECT_EQ(shadow_calls, 0);
  // Both blur marks are still recorded with object shadows off.
  EXPECT_EQ(std::count(marks.begin(), marks.end(), std::string("shadow blur")), 2);
  record_frame(0.02f);
  // One frame with object shadows on calls the hook exactly once.
  EXPECT_EQ(shadow_calls, 1);
}

// Reads the g-buffer back after one frame and checks that the surface data under covered pixels is
// usable by the light pass.
TEST_F(DeferredScenePassTest, GBufferHoldsTheSurfacesTheLightPassReads)
{
  render_scene(0.02f);
  // Stencil gives one byte per pixel, in the same order as the texture reads below.
  std::vector<uint8_t> stencil = read_scene_stencil();
  std::vector<uint32_t> g1 = read_texture(gbuf1);
  std::vector<uint32_t> g2 = read_texture(gbuf2);
  std::vector<uint32_t> lit = read_texture(light_image);
  int covered = 0, sane = 0;
  for (size_t i = 0; i < stencil.size(); ++i) {
    // Only pixels with the lowest stencil bit set are checked; empty pixels (0) and those where
    // only the horizon's bit is set (2) are skipped.
    if (!(stencil[i] & 1)) continue;
    ++covered;
    // Depth within the far plane and in front of the camera, a unit normal
    // that is not pointing down, a lit colour that is not black.
    float depth = (channel(g1[i], 16) * 256 + channel(g1[i], 8)) / 65535.f;
    // Each normal component maps a byte of 0..255 onto -1..1: 255 gives 1, 0 gives -1, and 128
    // gives about 0.004.
    float nx = channel(g2[i], 16) / 127.5f - 1.f, ny = channel(g2[i], 8) / 127.5f - 1.f,
          nz = channel(g2[i], 0) / 127.5f - 1.f;
    float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    // The 0.05 length tolerance absorbs 8-bit rounding of the components; the alpha byte of the
    // lit colour is masked off, so only its RGB must be non-zero.
    bool ok = depth > 0.f && depth < 1.f && std::fabs(len - 1.f) < 0.05f && ny > -0.1f && (lit[i] & 0xFFFFFF) != 0;
    sane += ok;
  }
  EXPECT_GT(covered, 0);
  // Integer division rounds the limit down: with 150 covered pixels at least 148 must be sane.
  EXPECT_GE(sane, covered * 99 / 100);
}

// ---------------------------------------------------------- camera arithmetic --

TEST(SceneCamera, InverseUndoesTheCameraMatrix)
{
  // A camera with a translation and two non-zero angles, so rotation and translation are both
  // exercised by the inverse.
  Matrix44 cam = scene_doubles::make_camera(make4f(10.f, 20.f, -30.f, 1.f), 0.7f, -0.3f);
  // The product must be the identity within 1e-5 in every element.
  Matrix44 p = cam * invert_matrix(cam);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(p.m[r][c], r == c ? 1.f : 0.f, 1e-5f) << r << "," << c;
  // A point at the camera is at the origin of view space, one ahead of it at
  // view depth 1.
  vec4f ahead = v_transform(cam.row[3] + cam.row[2], invert_matrix(cam));
  EXPECT_NEAR(ahead[2], 1.f, 1e-5f);
  // A singular matrix gives the identity instead of infinities.
  Matrix44 zero;
  // An all-zero matrix cannot be inverted.
  memset(&zero, 0, sizeof(zero));
  Matrix44 r = invert_matrix(zero), id = Matrix44::identity();
  // memcmp needs an exact identity, so no element may come out as a tiny non-zero value or a NaN.
  EXPECT_EQ(memcmp(&r, &id, sizeof(r)), 0);
}

// The expected field of view is 74 degrees divided by the zoom, for a 16:9 view.
TEST(SceneCamera, ProjectionNarrowsWithZoomAndKeepsItsPlanes)
{
  // For example, zoom 2 gives 74 / 2 = 37 and zoom 8 gives 74 / 8 = 9.25.
  const struct { float zoom; double fov_degrees; } cases[] = {{1.f, 74.0}, {2.f, 37.0}, {8.f, 9.25}};
  for (const auto& c : cases) {
    Matrix44 p = scene_projection(c.zoom, 16.f / 9.f);
    // m[1][1] is 1 / tan(fov / 2), so 2 * atan(1 / m[1][1]) recovers the vertical field of view in
    // degrees.
    EXPECT_NEAR(2.0 * std::atan(1.0 / p.m[1][1]) * 180.0 / M_PI, c.fov_degrees, 0.01) << c.zoom;
    // The horizontal scale is the vertical one divided by the aspect ratio, so the picture is not
    // stretched at 16:9.
    EXPECT_NEAR(p.m[0][0], p.m[1][1] / (16.f / 9.f), 1e-6f);
    // Near 0.1 maps to depth 0, far 512 to depth 1.
    for (float z : {0.1f, 512.f}) {
      // With row vectors, a point at view depth z projects to z * m[2][2] + m[3][2] with w = z, so
      // dividing by z gives its depth-buffer value.
      float depth = (z * p.m[2][2] + p.m[3][2]) / z;
      EXPECT_NEAR(depth, z < 1.f ? 0.f : 1.f, 1e-4f);
    }
  }
  // A zoom that is not positive keeps the field of view of zoom 1.
  EXPECT_FLOAT_EQ(scene_projection(0.f, 1.f).m[1][1], scene_projection(1.f, 1.f).m[1][1]);
}

// The cases show velocity as the short-way difference times 20, with x and z wrapping at 256 and y
// never wrapping. Example, the third case: z goes 2 to 131, a difference of 129, more than half of
// 256, so it becomes 129 - 256 = -127, and -127 * 20 = -2540.
TEST(SceneCamera, ListenerVelocityTakesTheShortWayRoundTheWorld)
{
  // The first case: x goes 255.5 to 0.5 across the seam, which is +1 rather than -255, giving 20.
  // The last case: a y jump of 300 stays unwrapped and gives 6000.
  const struct { vec4f pos, prev, vel; } cases[] = {
      {make4f(0.5f, 0.f, 0.f, 1.f), make4f(255.5f, 0.f, 0.f, 1.f), make4f(20.f, 0.f, 0.f, 0.f)},     // across the seam
      {make4f(255.5f, 3.f, 0.f, 1.f), make4f(0.5f, 1.f, 0.f, 1.f), make4f(-20.f, 40.f, 0.f, 0.f)},   // back, y unwrapped
      {make4f(10.f, 0.f, 131.f, 1.f), make4f(10.f, 0.f, 2.f, 1.f), make4f(0.f, 0.f, -2540.f, 0.f)},  // z wraps too
      {make4f(1.f, 300.f, 1.f, 1.f), make4f(0.f, 0.f, 0.f, 1.f), make4f(20.f, 6000.f, 20.f, 0.f)},
  };
  for (const auto& c : cases) {
    vec4f v = listener_velocity(c.pos, c.prev);
    // Only x, y and z are checked; the w component of the result is not compared.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], c.vel[i], 1e-3f) << i;
  }
}

#undef SCENE_PASS_TESTS
