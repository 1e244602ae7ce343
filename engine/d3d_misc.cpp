/*
 * Keeps GL textures and vertex declarations in fixed tables of slots whose addresses serve as
 * handles. create_texture records a slot's size, levels, format, usage and pool before allocating
 * GL storage, so the device-lost and reset handlers can delete and rebuild default-pool textures
 * from those fields. lock_texture copies level 0 into a malloc'd buffer, and unlock_texture
 * uploads that buffer and frees it. Sampler filtering and addressing are set on whatever sampler
 * object is bound to a unit. get_vertex_decl merges identical element lists into one slot, and
 * prepare_vertex_inputs binds the current declaration's streams to the current shader's
 * attributes, caching locations per shader serial.
 */
#include "engine/d3d_misc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/d3d_render.h"
#include "engine/d3d_shaders.h"
#include "engine/d3d_vbuf.h"
#include "engine/debug.h"

// S3TC formats (EXT_texture_compression_s3tc, always present on Mesa).
#define QM_COMPRESSED_RGBA_S3TC_DXT1 0x83F1
#define QM_COMPRESSED_RGBA_S3TC_DXT3 0x83F2
#define QM_COMPRESSED_RGBA_S3TC_DXT5 0x83F3

// Each Texture handle points into this table; release_texture zeroes a slot, which clears used and
// makes it free again.
TextureSlot texture_table[MAX_TEXTURES];

// Looks the code up in a fixed table; false for a code not listed, with *out untouched. Compressed
// rows have bytes_per_pixel 0, so callers size them in 4 x 4 blocks instead.
bool get_gl_format(int format, GlFormatInfo* out)
{
  const GLint R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, ONE = GL_ONE;
  // Format code, internal format, transfer format and type, channel swizzle, bytes per pixel.
  struct Row { int fmt; GLenum ifmt, f, t; GLint sw[4]; int bpp; };
  static const Row rows[] = {
      {FMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {R, G, B, A}, 4},
      {FMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {R, G, B, ONE}, 4},
      {FMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {R, R, R, ONE}, 1},
      {FMT_G16R16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, {R, G, ONE, ONE}, 4},
      {FMT_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, {R, ONE, ONE, ONE}, 2},
      {FMT_G16R16F, GL_RG16F, GL_RG, GL_HALF_FLOAT, {R, G, ONE, ONE}, 4},
      {FMT_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, {R, G, B, A}, 8},
      {FMT_R32F, GL_R32F, GL_RED, GL_FLOAT, {R, ONE, ONE, ONE}, 4},
      {FMT_G32R32F, GL_RG32F, GL_RG, GL_FLOAT, {R, G, ONE, ONE}, 8},
      {FMT_A32B32G32R32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, {R, G, B, A}, 16},
      {FMT_DXT1, QM_COMPRESSED_RGBA_S3TC_DXT1, GL_RGBA, GL_UNSIGNED_BYTE, {R, G, B, A}, 0},
      {FMT_DXT3, QM_COMPRESSED_RGBA_S3TC_DXT3, GL_RGBA, GL_UNSIGNED_BYTE, {R, G, B, A}, 0},
      {FMT_DXT5, QM_COMPRESSED_RGBA_S3TC_DXT5, GL_RGBA, GL_UNSIGNED_BYTE, {R, G, B, A}, 0},
  };
  for (const Row& r : rows) {
    if (r.fmt != format) continue;
    out->internal_format = r.ifmt;
    out->format = r.f;
    out->type = r.t;
    memcpy(out->swizzle, r.sw, sizeof(out->swizzle));
    out->bytes_per_pixel = r.bpp;
    return true;
  }
  return false;
}

static bool is_compressed(int format)
{
  return format == FMT_DXT1 || format == FMT_DXT3 || format == FMT_DXT5;
}

// Makes the GL texture of a slot from its stored parameters.
static bool create_slot_texture(TextureSlot* s)
{
  GlFormatInfo fi;
  if (!get_gl_format(s->format, &fi)) return false;
  int w = s->width, h = s->height;
  // Both sizes 0 mean the current d3d_wd by d3d_ht, read at each creation, so a reset after a
  // resize follows the new size.
  if (w == 0 && h == 0) {
    w = d3d_wd;
    h = d3d_ht;
  }
  // Only one zero side, a negative size or no levels is rejected.
  if (w < 1 || h < 1 || s->levels < 1) return false;

  // Drains older errors so the single check after the allocations sees only this texture's.
  while (glGetError() != GL_NO_ERROR) {}
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  int lw = w, lh = h;
  for (int level = 0; level < s->levels; ++level) {
    if (is_compressed(s->format)) {
      int block = s->format == FMT_DXT1 ? 8 : 16;
      // Sides round up to whole 4 x 4 blocks of 8 bytes (DXT1) or 16 bytes: a 10 x 6 DXT5 level is
      // 3 x 2 blocks = 96 bytes.
      int bytes = ((lw + 3) / 4) * ((lh + 3) / 4) * block;
      glCompressedTexImage2D(GL_TEXTURE_2D, level, fi.internal_format, lw, lh, 0, bytes, nullptr);
    } else {
      glTexImage2D(GL_TEXTURE_2D, level, fi.internal_format, lw, lh, 0, fi.format, fi.type, nullptr);
    }
    // Each level halves the previous, never below 1: 100 x 30 with three levels gives 100x30,
    // 50x15, 25x7.
    lw = lw > 1 ? lw / 2 : 1;
    lh = lh > 1 ? lh / 2 : 1;
  }
  // Without this a texture with fewer levels than a full chain samples black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, s->levels - 1);
  // The table's swizzle makes L8 read as grey and X8R8G8B8 read alpha as one.
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, fi.swizzle);
  glBindTexture(GL_TEXTURE_2D, 0);
  // Any error from the allocations deletes the texture and leaves the slot's texture and real size
  // unchanged.
  GLenum err = glGetError();
  if (err != GL_NO_ERROR) {
    glDeleteTextures(1, &t);
    return false;
  }
  s->texture = t;
  // The resolved size, which differs from width and height when both were 0; lock and unlock use
  // it.
  s->real_width = w;
  s->real_height = h;
  return true;
}

// Takes the first free slot and fills its parameters before creating, so a reset can rebuild it;
// on failure the slot is zeroed back to free and null is returned.
Texture create_texture(int width, int height, int levels, int usage, int format, int pool)
{
  TextureSlot* s = nullptr;
  for (int i = 0; i < MAX_TEXTURES; ++i) {
    if (!texture_table[i].used) {
      s = &texture_table[i];
      break;
    }
  }
  if (!s) {
    debug("reached MAX_TEXTURES");
    return nullptr;
  }
  // Clears lock_data and whatever the slot's previous owner left.
  memset(s, 0, sizeof(*s));
  s->width = width;
  s->height = height;
  s->levels = levels;
  s->usage = usage;
  s->format = format;
  s->pool = pool;
  if (!create_slot_texture(s)) {
    debug("error creating texture (code 0x%08X)", (unsigned)glGetError());
    memset(s, 0, sizeof(*s));
    return nullptr;
  }
  // Set only after success, so a failed creation never holds a slot.
  s->used = true;
  return s;
}

// Managed pool: device loss never deletes it.
Texture create_managed_texture(int width, int height)
{
  return create_texture(width, height, 1, 0, FMT_A8R8G8B8, TEXPOOL_MANAGED);
}

// Default pool: deleted on device loss and recreated on reset without its contents.
Texture create_dynamic_texture(int width, int height)
{
  return create_texture(width, height, 1, TEXUSAGE_DYNAMIC, FMT_A8R8G8B8, TEXPOOL_DEFAULT);
}

// Adopts an existing GL texture as a managed slot; format, width, height and levels stay zero and
// only the real size is read from level 0. release_texture deletes that GL texture, so the slot
// owns it.
Texture wrap_texture(GLuint gl_texture)
{
  if (!gl_texture) return nullptr;
  for (TextureSlot& s : texture_table) {
    if (s.used) continue;
    memset(&s, 0, sizeof(s));
    s.texture = gl_texture;
    s.pool = TEXPOOL_MANAGED;
    s.used = true;
    GLint prev = 0, w = 0, h = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &prev);
    glBindTexture(GL_TEXTURE_2D, gl_texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    // Puts back the binding of the active unit as it was before the size query.
    glBindTexture(GL_TEXTURE_2D, (GLuint)prev);
    s.real_width = w;
    s.real_height = h;
    return &s;
  }
  debug("reached MAX_TEXTURES");
  return nullptr;
}

// Deletes the GL texture, frees a pending lock buffer without uploading it, and zeroes the slot so
// it is free; null is ignored.
void release_texture(Texture tex)
{
  if (!tex) return;
  if (tex->texture) glDeleteTextures(1, &tex->texture);
  free(tex->lock_data);
  memset(tex, 0, sizeof(*tex));
}

GLuint get_d3d_texture(Texture tex) { return tex ? tex->texture : 0; }

// Leaves the given unit active; null unbinds it.
void set_texture(int stage, Texture tex)
{
  glActiveTexture(GL_TEXTURE0 + stage);
  glBindTexture(GL_TEXTURE_2D, tex ? tex->texture : 0);
}

// ------------------------------------------------------------------ locking --

// Bytes of one row of level 0 (a row of 4 x 4 blocks when compressed) and
// the number of such rows.
static bool level0_layout(Texture tex, int* pitch, int* rows)
{
  GlFormatInfo fi;
  if (!get_gl_format(tex->format, &fi)) return false;
  int w = tex->real_width, h = tex->real_height;
  if (w < 1 || h < 1) return false;
  if (is_compressed(tex->format)) {
    int block = tex->format == FMT_DXT1 ? 8 : 16;
    *pitch = ((w + 3) / 4) * block;
    *rows = (h + 3) / 4;
  } else {
    *pitch = w * fi.bytes_per_pixel;
    *rows = h;
  }
  return true;
}

// Binds the texture on unit 0 for a transfer; returns what was bound there.
static GLint bind_for_transfer(GLuint texture)
{
  GLint prev = 0;
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &prev);
  glBindTexture(GL_TEXTURE_2D, texture);
  return prev;
}

// Returns a malloc'd copy of level 0, rows packed tightly at *pitch bytes; unlock_texture uploads
// it. A null or deleted texture, one already locked, or one without a usable layout fails and logs
// GL_INVALID_OPERATION.
void* lock_texture(Texture tex, int* pitch, bool discard)
{
  int row_bytes = 0, rows = 0;
  if (!tex || !tex->texture || tex->lock_data || !level0_layout(tex, &row_bytes, &rows)) {
    debug("error locking texture (code 0x%08X)", (unsigned)GL_INVALID_OPERATION);
    return nullptr;
  }
  // Pitch times rows: a 256 x 128 A8R8G8B8 texture is 1024 x 128 = 131072 bytes.
  uint8_t* data = (uint8_t*)malloc((size_t)row_bytes * rows);
  if (!data) {
    debug("error locking texture (code 0x%08X)", (unsigned)GL_OUT_OF_MEMORY);
    return nullptr;
  }
  // Only a discarding lock of a dynamic texture may start from garbage.
  if (!(discard && tex->usage == TEXUSAGE_DYNAMIC)) {
    while (glGetError() != GL_NO_ERROR) {}
    GLint prev = bind_for_transfer(tex->texture);
    // Alignment 1 makes GL write rows back to back, matching the tight pitch.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (is_compressed(tex->format)) {
      glGetCompressedTexImage(GL_TEXTURE_2D, 0, data);
    } else {
      GlFormatInfo fi;
      get_gl_format(tex->format, &fi);
      glGetTexImage(GL_TEXTURE_2D, 0, fi.format, fi.type, data);
    }
    // Restores unit 0's binding; unit 0 stays the active unit.
    glBindTexture(GL_TEXTURE_2D, (GLuint)prev);
    GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
      free(data);
      debug("error locking texture (code 0x%08X)", (unsigned)err);
      return nullptr;
    }
  }
  // A non-null lock_data marks the texture as locked, so a second lock fails until unlock.
  tex->lock_data = data;
  tex->lock_pitch = row_bytes;
  if (pitch) *pitch = row_bytes;
  return data;
}

// Uploads the whole of level 0 from the lock buffer and frees it. If the texture was deleted
// meanwhile, as on device loss, the buffer is only freed and the edits are dropped.
void unlock_texture(Texture tex)
{
  if (!tex || !tex->lock_data) return;
  int row_bytes = 0, rows = 0;
  if (tex->texture && level0_layout(tex, &row_bytes, &rows)) {
    GlFormatInfo fi;
    get_gl_format(tex->format, &fi);
    GLint prev = bind_for_transfer(tex->texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (is_compressed(tex->format)) {
      // The size passed is the block-row pitch times the block rows, as level0_layout computed it.
      glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, tex->real_width, tex->real_height, fi.internal_format,
                                row_bytes * rows, tex->lock_data);
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, tex->real_width, tex->real_height, fi.format, fi.type,
                      tex->lock_data);
    }
    glBindTexture(GL_TEXTURE_2D, (GLuint)prev);
  }
  free(tex->lock_data);
  tex->lock_data = nullptr;
  tex->lock_pitch = 0;
}

// ----------------------------------------------------------------- samplers --

// The device binds one sampler object to each unit; its state is the unit's.
static GLuint stage_sampler(int stage)
{
  // Only units 0-15 are read, and the active unit is restored. A unit with no sampler gives 0, and
  // the setters then do nothing.
  if (stage < 0 || stage > 15) return 0;
  GLint active = 0, sampler = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glActiveTexture(GL_TEXTURE0 + stage);
  glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
  glActiveTexture((GLenum)active);
  return (GLuint)sampler;
}

void set_texture_filter(int stage, bool linear)
{
  GLuint s = stage_sampler(stage);
  if (!s) return;
  // Linear also blends between mip levels; point sampling takes the nearest level.
  glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
  glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
}

// 0 repeats, 2 clamps to the border, and every other code clamps to the edge.
static GLint address_mode(int code)
{
  if (code == 0) return GL_REPEAT;
  if (code == 2) return GL_CLAMP_TO_BORDER;
  return GL_CLAMP_TO_EDGE;
}

void set_texture_address(int stage, TextureAddress u, TextureAddress v, TextureAddress w)
{
  // The defaults chain: w copies the already resolved v, so (u, SAME, SAME) gives all three u's
  // mode.
  if (v == ADDR_SAME) v = u;
  if (w == ADDR_SAME) w = v;
  GLuint s = stage_sampler(stage);
  if (!s) return;
  glSamplerParameteri(s, GL_TEXTURE_WRAP_S, address_mode(u));
  glSamplerParameteri(s, GL_TEXTURE_WRAP_T, address_mode(v));
  glSamplerParameteri(s, GL_TEXTURE_WRAP_R, address_mode(w));
  // The border is transparent black, as the sampler's default.
  static const float border[4] = {0, 0, 0, 0};
  glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
}

static void unbind_all_stages()
{
  GLint units = 16;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  // At most 32 units are unbound.
  if (units > 32) units = 32;
  for (int i = 0; i < units; ++i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

// Unbinds every unit, then deletes only the default-pool textures and sets their texture to 0.
// Each slot stays used with its parameters and any lock buffer, which is what the reset handler
// looks for.
void textures_on_device_lost()
{
  unbind_all_stages();
  for (TextureSlot& s : texture_table) {
    if (s.used && s.pool == TEXPOOL_DEFAULT && s.texture) {
      glDeleteTextures(1, &s.texture);
      s.texture = 0;
    }
  }
}

// Recreates each used default-pool slot whose texture is 0 from its stored fields, without
// contents. A slot that fails keeps texture 0, so a later reset tries it again.
void textures_on_device_reset()
{
  for (TextureSlot& s : texture_table) {
    if (s.used && s.pool == TEXPOOL_DEFAULT && !s.texture) {
      if (!create_slot_texture(&s)) debug("error recreating texture (code 0x%08X)", (unsigned)glGetError());
    }
  }
}

void release_all_textures()
{
  // Every slot, used or not, is released and left free.
  for (TextureSlot& s : texture_table) release_texture(&s);
}

// ------------------------------------------------------ vertex declarations --

namespace {

// One element in GL terms: stream and byte offset, component count or GL_BGRA for packed colours,
// GL type, and the shader input names to look up.
struct VertexAttr {
  uint8_t stream;
  uint16_t offset;
  GLint size;
  GLenum type;
  GLboolean normalized;
  char name[16];
  char base_name[16];  // without the index, tried for index 0
};

// Attribute locations of one linked program for this declaration.
struct ProgramBinding {
  // Shader serial these locations belong to; the bindings are searched by it one by one.
  uint32_t serial;
  // -1 when the program lacks the input or its location is 32 or more, which the 32-bit enabled
  // mask cannot hold.
  int8_t location[MAX_VDECL_LEN];
};

}  // namespace

struct VertexDeclSlot {
  bool used;
  // Used with elements for the lookup; the memcmp covers num entries.
  int num;  // elements, the end marker included
  VertexElementDesc elements[MAX_VDECL_LEN];  // with type and usage codes normalised
  int num_attrs;
  VertexAttr attrs[MAX_VDECL_LEN];
  DynArray<ProgramBinding> bindings;
};

static VertexDeclSlot vdecl_table[MAX_VDECLS];
static VertexDecl current_vdecl = nullptr;
// 0 means instancing is off.
static int instance_count = 0;

static const char* const usage_names[5] = {"POSITION", "NORMAL", "COLOR", "TEXCOORD", "TANGENT"};
// Marks elements of unsupported type and the end marker; fill_attrs skips them.
enum { VDECL_UNUSED = 17 };

// Writes the usage name and the low byte of the index, e.g. TEXCOORD3, into 16 bytes; a negative
// usage or one past VDECL_TANGENT is named as VDECL_TANGENT.
void vertex_input_name(int usage, int usage_index, char* out)
{
  if (usage < 0 || usage > VDECL_TANGENT) usage = VDECL_TANGENT;
  snprintf(out, 16, "%s%u", usage_names[usage], (unsigned)(usage_index & 255));
}

// Types outside VDECL_FLOAT1..VDECL_SHORT4 become VDECL_UNUSED and usages past VDECL_TEXCOORD
// become VDECL_TANGENT, so lists with the same meaning compare equal byte for byte.
static VertexElementDesc normalise_element(const VertexElementDesc& e)
{
  VertexElementDesc n = e;
  if (n.type < VDECL_FLOAT1 || n.type > VDECL_SHORT4) n.type = VDECL_UNUSED;
  if (n.usage > VDECL_TEXCOORD) n.usage = VDECL_TANGENT;
  return n;
}

static void fill_attrs(VertexDeclSlot* d)
{
  d->num_attrs = 0;
  // Stops before the end marker.
  for (int i = 0; i + 1 < d->num; ++i) {
    const VertexElementDesc& e = d->elements[i];
    if (e.type == VDECL_UNUSED) continue;
    VertexAttr& a = d->attrs[d->num_attrs++];
    a.stream = e.stream;
    a.offset = e.offset;
    a.normalized = GL_FALSE;
    switch (e.type) {
      case VDECL_D3DCOLOR:
        // Bytes B, G, R, A in memory, read as normalised (r, g, b, a).
        a.size = GL_BGRA;
        a.type = GL_UNSIGNED_BYTE;
        a.normalized = GL_TRUE;
        break;
      case VDECL_SHORT2: a.size = 2; a.type = GL_SHORT; break;
      case VDECL_SHORT4: a.size = 4; a.type = GL_SHORT; break;
      // The float type code itself is used as the component count.
      default: a.size = e.type; a.type = GL_FLOAT; break;
    }
    vertex_input_name(e.usage, e.usage_index, a.name);
    snprintf(a.base_name, sizeof(a.base_name), "%s", usage_names[e.usage]);
  }
}

// Copies the list up to its stream-255 terminator, normalising each element, and returns the used
// slot with identical elements or else fills the first free one. Running out of slots is fatal,
// and the list must end within MAX_VDECL_LEN entries, terminator included.
VertexDecl get_vertex_decl(const VertexElementDesc* elements)
{
  VertexElementDesc list[MAX_VDECL_LEN];
  int i = 0;
  for (;; ++i) {
    ASSERT(i<MAX_VDECL_LEN);
    if (elements[i].stream == 255) {
      // The terminator is rebuilt from zeros so other bytes the caller left in it cannot make
      // equal lists differ.
      memset(&list[i], 0, sizeof(list[i]));
      list[i].stream = 255;
      list[i].type = VDECL_UNUSED;
      break;
    }
    list[i] = normalise_element(elements[i]);
  }
  int num = i + 1;
  for (VertexDeclSlot& d : vdecl_table) {
    if (d.used && d.num == num && memcmp(d.elements, list, sizeof(VertexElementDesc) * num) == 0) return &d;
  }
  for (VertexDeclSlot& d : vdecl_table) {
    if (d.used) continue;
    d.used = true;
    d.num = num;
    memcpy(d.elements, list, sizeof(VertexElementDesc) * num);
    // A reused slot drops the locations cached for its previous declaration.
    d.bindings.clear();
    fill_attrs(&d);
    return &d;
  }
  fatal("reached maximum vertex declaration count");
}

void set_vertex_decl(VertexDecl decl) { current_vdecl = decl; }

VertexDecl get_current_vertex_decl() { return current_vdecl; }

// Frees every slot, so older VertexDecl handles no longer match a declaration. It also clears the
// current declaration and turns instancing off.
void release_vertex_decls()
{
  for (VertexDeclSlot& d : vdecl_table) {
    d.used = false;
    d.num = d.num_attrs = 0;
    d.bindings.clear();
  }
  current_vdecl = nullptr;
  instance_count = 0;
}

// Counts below 1 turn instancing off.
void set_instancing(int count) { instance_count = count < 1 ? 0 : count; }

int get_instance_count() { return instance_count; }

// Returns the locations cached for this shader's serial. Otherwise it looks each attribute up by
// its indexed name, then for index 0 by the bare usage name, so TEXCOORD0 falls back to TEXCOORD,
// and caches the result.
static const ProgramBinding& program_binding(VertexDeclSlot* d, const Shader* s)
{
  for (const ProgramBinding& b : d->bindings)
    if (b.serial == s->serial) return b;
  ProgramBinding b;
  b.serial = s->serial;
  for (int i = 0; i < d->num_attrs; ++i) {
    GLint loc = glGetAttribLocation(s->program, d->attrs[i].name);
    // Skipping the base name leaves the index suffix; only "0" allows the fallback.
    if (loc < 0 && strcmp(d->attrs[i].name + strlen(d->attrs[i].base_name), "0") == 0)
      loc = glGetAttribLocation(s->program, d->attrs[i].base_name);
    b.location[i] = (int8_t)(loc >= 0 && loc < 32 ? loc : -1);
  }
  d->bindings.push_back(b);
  return d->bindings.back();
}

// Call before each draw. It prepares the shader, points each attribute of the current declaration
// that the current shader uses at its stream's buffer, enables exactly those arrays and binds the
// current index buffer. Returns the instance count, 0 when instancing is off.
int prepare_vertex_inputs()
{
  prepare_shader_draw();
  static GLint max_attribs = 0;
  if (max_attribs == 0) {
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &max_attribs);
    // Capped at 32 to fit the enabled mask; a result below 1 falls back to 16.
    if (max_attribs > 32) max_attribs = 32;
    if (max_attribs < 1) max_attribs = 16;
  }
  Shader* s = get_current_shader();
  VertexDeclSlot* d = current_vdecl;
  // Without a shader and a declaration the caller drives GL directly.
  if (!s || s->empty() || !d || !d->used) return instance_count;
  uint32_t enabled = 0;
  {
    const ProgramBinding& b = program_binding(d, s);
    for (int i = 0; i < d->num_attrs; ++i) {
      int loc = b.location[i];
      const VertexAttr& a = d->attrs[i];
      // Skips inputs the program lacks, locations past the limit, streams out of range and streams
      // with no buffer; their arrays end up disabled.
      if (loc < 0 || loc >= max_attribs || a.stream >= MAX_STREAMS) continue;
      const StreamSource& src = stream_sources[a.stream];
      if (!src.vb || !src.vb->buffer) continue;
      glBindBuffer(GL_ARRAY_BUFFER, src.vb->buffer);
      // The byte offset is the stream's start offset plus the element's, within the bound buffer.
      glVertexAttribPointer((GLuint)loc, a.size, a.type, a.normalized, src.stride,
                            (const void*)(intptr_t)(src.offset + a.offset));
      // With instancing on, stream 1 advances once per instance and every other stream once per
      // vertex; the divisor is reset to 0 otherwise.
      glVertexAttribDivisor((GLuint)loc, (instance_count > 0 && a.stream == 1) ? 1 : 0);
      enabled |= 1u << loc;
    }
  }
  // Covers every array up to max_attribs, so arrays left enabled by an earlier declaration are
  // turned off.
  for (int i = 0; i < max_attribs; ++i) {
    if (enabled & (1u << i)) glEnableVertexAttribArray((GLuint)i);
    else glDisableVertexAttribArray((GLuint)i);
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, current_ib ? current_ib->buffer : 0);
  return instance_count;
}

#undef QM_COMPRESSED_RGBA_S3TC_DXT1
#undef QM_COMPRESSED_RGBA_S3TC_DXT3
#undef QM_COMPRESSED_RGBA_S3TC_DXT5
