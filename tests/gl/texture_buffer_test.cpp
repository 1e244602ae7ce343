// Texture locking, per-unit sampler state, shared vertex declarations and the
// buffer tables on a real GL context.
#include <cstring>
#include <vector>

#include "engine/d3d_misc.h"
#include "engine/d3d_vbuf.h"
#include "engine/gl.h"
#include "gl/gl_fixture.h"

// Adds nothing to GlDeviceTest; every test works on the shared device.
class TextureBufferTest : public GlDeviceTest {};

TEST_F(TextureBufferTest, LockedPixelsReachTheTextureInEveryLayout)
{
  struct Case { int format, w, h, pitch, rows; };
  // pitch is bytes per row, counting 4 x 4 blocks for DXT. Example: DXT1 at 8 x 8 is 2 blocks of 8
  // bytes = 16, over 2 block rows. DXT5 at 6 x 5 rounds up to 2 x 2 blocks of 16 bytes, giving
  // pitch 32 and 2 rows.
  const Case cases[] = {
      {FMT_A8R8G8B8, 4, 4, 16, 4},
      {FMT_L8, 5, 3, 5, 3},         // rows of odd length are not padded
      {FMT_R32F, 3, 2, 12, 2},
      {FMT_G16R16F, 2, 2, 8, 2},
      {FMT_DXT1, 8, 8, 16, 2},      // rows of 4 x 4 blocks
      {FMT_DXT5, 6, 5, 32, 2},      // partial blocks still take whole ones
  };
  for (const Case& c : cases) {
    Texture t = create_texture(c.w, c.h, 1, 0, c.format, TEXPOOL_MANAGED);
    ASSERT_NE(t, nullptr) << c.format;
    int pitch = 0;
    uint8_t* p = (uint8_t*)lock_texture(t, &pitch, false);
    ASSERT_NE(p, nullptr) << c.format;
    EXPECT_EQ(pitch, c.pitch) << c.format;
    std::vector<uint8_t> pattern(size_t(c.pitch) * c.rows);
    // i * 7 + 3 gives neighbouring bytes different values, so shifted rows or swapped channels
    // show up.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(i * 7 + 3);
    if (c.format == FMT_R32F || c.format == FMT_G16R16F) {
      // Plain numbers: the driver may canonicalise NaN patterns.
      for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = (i % 4 == 3 || i % 4 == 1) ? 0x3C : uint8_t(i);
    }
    memcpy(p, pattern.data(), pattern.size());
    // A second lock is refused while the first is held, even though it would not discard.
    EXPECT_EQ(lock_texture(t, &pitch, false), nullptr) << "a locked texture cannot be locked again";
    unlock_texture(t);

    // A lock that does not discard starts from what the texture holds.
    p = (uint8_t*)lock_texture(t, &pitch, false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(memcmp(p, pattern.data(), pattern.size()), 0) << c.format;
    unlock_texture(t);
    release_texture(t);
  }
  // A null texture gives a null pointer.
  EXPECT_EQ(lock_texture(nullptr, nullptr, true), nullptr);
}

TEST_F(TextureBufferTest, SamplerStateBelongsToTheUnit)
{
  // Reads the sampler bound to a unit and then makes unit 0 active again, so the queries change
  // nothing for what follows.
  auto sampler_of = [](int unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    GLint s = 0;
    glGetIntegerv(GL_SAMPLER_BINDING, &s);
    glActiveTexture(GL_TEXTURE0);
    return (GLuint)s;
  };
  auto param = [](GLuint s, GLenum p) {
    GLint v = 0;
    glGetSamplerParameteriv(s, p, &v);
    return v;
  };
  // false selects nearest filtering and true selects linear. Only unit 3 is changed; unit 2 keeps
  // its linear magnification.
  set_texture_filter(3, false);
  EXPECT_EQ(param(sampler_of(3), GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
  EXPECT_EQ(param(sampler_of(3), GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  EXPECT_EQ(param(sampler_of(2), GL_TEXTURE_MAG_FILTER), GL_LINEAR) << "other units keep theirs";
  set_texture_filter(3, true);
  EXPECT_EQ(param(sampler_of(3), GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);

  struct Case { TextureAddress u, v, w; GLint s, t, r; };
  // Codes with no named mode in this table; the last case expects clamp to edge for all three.
  const TextureAddress other[] = {TextureAddress(3), TextureAddress(7), TextureAddress(4)};
  const Case cases[] = {
      {ADDR_BORDER, ADDR_SAME, ADDR_SAME, GL_CLAMP_TO_BORDER, GL_CLAMP_TO_BORDER, GL_CLAMP_TO_BORDER},  // v and w follow u
      {ADDR_WRAP, ADDR_CLAMP, ADDR_SAME, GL_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},                // w follows v
      {ADDR_CLAMP, ADDR_WRAP, ADDR_BORDER, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_CLAMP_TO_BORDER},
      {other[0], other[1], other[2], GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},            // other codes clamp
  };
  for (const Case& c : cases) {
    set_texture_address(5, c.u, c.v, c.w);
    GLuint s = sampler_of(5);
    EXPECT_EQ(param(s, GL_TEXTURE_WRAP_S), c.s) << c.u << c.v << c.w;
    EXPECT_EQ(param(s, GL_TEXTURE_WRAP_T), c.t) << c.u << c.v << c.w;
    EXPECT_EQ(param(s, GL_TEXTURE_WRAP_R), c.r) << c.u << c.v << c.w;
  }
  // Leaves unit 5 clamped after the cases above changed it.
  set_texture_address(5, ADDR_CLAMP);
}

TEST_F(TextureBufferTest, EqualElementListsShareOneDeclaration)
{
  // Declarations are matched by content: an equal list returns the same handle, while a different
  // usage index or a shorter list does not.
  const VertexElementDesc a[] = {{0, 0, VDECL_FLOAT3, VDECL_POSITION, 0}, {12, 0, VDECL_D3DCOLOR, VDECL_COLOR, 0},
                                 {0, 255, 0, 0, 0}};
  const VertexElementDesc b[] = {{0, 0, VDECL_FLOAT3, VDECL_POSITION, 0}, {12, 0, VDECL_D3DCOLOR, VDECL_COLOR, 0},
                                 {0, 255, 0, 0, 0}};
  const VertexElementDesc other_index[] = {{0, 0, VDECL_FLOAT3, VDECL_POSITION, 0},
                                           {12, 0, VDECL_D3DCOLOR, VDECL_COLOR, 1},
                                           {0, 255, 0, 0, 0}};
  const VertexElementDesc prefix[] = {{0, 0, VDECL_FLOAT3, VDECL_POSITION, 0}, {0, 255, 0, 0, 0}};
  VertexDecl da = get_vertex_decl(a);
  EXPECT_EQ(get_vertex_decl(b), da);
  EXPECT_NE(get_vertex_decl(other_index), da);
  EXPECT_NE(get_vertex_decl(prefix), da);

  char name[16];
  // The name is the usage's name followed by the index.
  vertex_input_name(VDECL_TEXCOORD, 15, name);
  EXPECT_STREQ(name, "TEXCOORD15");
  vertex_input_name(9, 0, name);  // any other usage is a tangent
  EXPECT_STREQ(name, "TANGENT0");
}

namespace {
// Reads a GL buffer's first `size` bytes through the copy-read binding, then unbinds it.
std::vector<uint8_t> texture_buffer_bytes(GLuint b, int size)
{
  std::vector<uint8_t> out(size_t(size), 0);
  glBindBuffer(GL_COPY_READ_BUFFER, b);
  glGetBufferSubData(GL_COPY_READ_BUFFER, 0, size, out.data());
  glBindBuffer(GL_COPY_READ_BUFFER, 0);
  return out;
}
}  // namespace

TEST_F(TextureBufferTest, StaticBuffersKeepTheirContentsOverAReset)
{
  VertexBuffer s = create_vb(64, VB_STATIC);
  VertexBuffer d = create_vb(64, 0);
  IndexBuffer ib = create_ib(5, 0);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(ib, nullptr);
  // 5 indices of 2 bytes give 10.
  EXPECT_EQ(ib->size, 10u) << "16-bit indices";

  uint8_t* p = (uint8_t*)lock_vb(s, 0, 0);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i) p[i] = uint8_t(i);
  unlock_vb(s);
  // A partial lock of a static buffer keeps the rest.
  p = (uint8_t*)lock_vb(s, 16, 8);
  ASSERT_NE(p, nullptr);
  memset(p, 0xEE, 8);
  unlock_vb(s);

  // resize_d3d with these arguments resets the device. The static buffer must come back with its
  // bytes, and the dynamic one must be usable again at its old size.
  ASSERT_TRUE(resize_d3d(WIDTH, HEIGHT, false, true));
  std::vector<uint8_t> got = texture_buffer_bytes(s->buffer, 64);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(got[i], (i >= 16 && i < 24) ? 0xEE : i) << i;
  EXPECT_NE(d->buffer, 0u) << "a dynamic buffer is recreated in its slot";
  EXPECT_EQ(d->size, 64u);
  EXPECT_NE(lock_vb(d, 0, 0), nullptr);
  unlock_vb(d);
  release_vb(s);
  release_vb(d);
  release_ib(ib);
}

TEST_F(TextureBufferTest, LocksOutsideTheBufferAreRefused)
{
  VertexBuffer vb = create_vb(32, VB_STATIC);
  ASSERT_NE(vb, nullptr);
  struct Case { int offset, size; bool ok; };
  // Size 0 means up to the end. The lock must start inside the buffer and end at or before byte
  // 32; for example 30 + 4 = 34 is refused. Negative values are refused.
  const Case cases[] = {
      {0, 0, true},     // the whole buffer
      {16, 0, true},    // from the offset to the end
      {0, 32, true},
      {31, 1, true},
      {0, 33, false},
      {32, 0, false},   // nothing left to lock
      {30, 4, false},
      {-1, 4, false},
      {0, -4, false},
  };
  for (const Case& c : cases) {
    void* p = lock_vb(vb, c.offset, c.size);
    EXPECT_EQ(p != nullptr, c.ok) << c.offset << " " << c.size;
    if (p) {
      // While a range is locked, even a whole-buffer lock is refused.
      EXPECT_EQ(lock_vb(vb, 0, 0), nullptr) << "already locked";
      unlock_vb(vb);
    }
  }
  release_vb(vb);
  EXPECT_EQ(lock_vb(nullptr, 0, 0), nullptr);
  // Zero or negative sizes give no buffer.
  EXPECT_EQ(create_vb(0, 0), nullptr);
  EXPECT_EQ(create_ib(-3, 0), nullptr);
}

TEST_F(TextureBufferTest, TablesHoldAThousandBuffersEach)
{
  std::vector<VertexBuffer> vbs;
  // MAX_BUFFERS vertex buffers fill the table, and the next create fails. Index buffers still
  // succeed, and a freed slot is handed out again.
  for (int i = 0; i < MAX_BUFFERS; ++i) {
    VertexBuffer vb = create_vb(16, 0);
    ASSERT_NE(vb, nullptr) << i;
    vbs.push_back(vb);
  }
  EXPECT_EQ(create_vb(16, 0), nullptr);
  IndexBuffer ib = create_ib(8, 0);
  EXPECT_NE(ib, nullptr) << "index buffers have their own table";
  release_vb(vbs[10]);
  EXPECT_EQ(create_vb(16, 0), vbs[10]) << "the freed slot is reused";
  for (VertexBuffer vb : vbs) release_vb(vb);
  release_ib(ib);
}
