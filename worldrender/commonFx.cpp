/*
 * Keeps two particle pools, blend and glow, steps them in fixed ticks, and draws them with the
 * trails and lightning into an offscreen target that is then composited over the scene image.
 * add_blend_particle and add_glow_particle clamp their inputs and take a slot from the pool's free
 * list, update_common_fx ages and steps every live slot, and render_common_fx writes per-particle
 * instance records and effect vertices through common_vb_writer. The pools, the fx resources,
 * particle_share and common_fx_stats are globals shared by these calls. init_common_fx must run
 * before render_common_fx draws anything, because rendering returns early while fx.ready is false.
 */
#include "worldrender/commonFx.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "engine/d3d_render.h"
#include "engine/d3d_shaders.h"
#include "engine/d3d_vbuf.h"
#include "engine/debug.h"
#include "engine/dynVBWriter.h"
#include "engine/postFx.h"
#include "engine/textureCache.h"
#include "worldrender/lightning.h"
#include "worldrender/scenePasses.h"
#include "worldrender/trails.h"

// In both pools a slot whose life is <= 0 is free and sits on the pool's free list, linked through
// nextFree.
ParticlePool blend_particles, glow_particles;
CommonFxStats common_fx_stats;
// The share that new particles are counted against; add_particle treats any value outside
// 0..PARTICLE_SHARES-1 as PARTICLES_OF_GAME.
int particle_share = PARTICLES_OF_GAME;

// The share's mark sits in what alignment leaves after rollScale.
static_assert(sizeof(Particle) == 128, "a particle is four vec4f, nine words and three pointers");

namespace
{
// Length of one fixed step: a new particle is stepped up to one tick ahead, and the drag bound in
// add_particle covers its life plus this tick.
const float TICK = 0.05f;

// GPU resources loaded by init_common_fx and released by close_common_fx; ready gates
// render_common_fx, and singleTarget picks entry [1] of every shader pair.
struct FxResources
{
  bool ready = false;
  bool singleTarget = false;
  Texture blendTex = nullptr, glowTex = nullptr, lightningTex = nullptr;
  // [0] plain, [1] SINGLE_RT
  Shader* effect[2] = {nullptr, nullptr};
  Shader* blendPart[2] = {nullptr, nullptr};
  Shader* glowPart[2] = {nullptr, nullptr};
  Shader* postBlend[2] = {nullptr, nullptr};
  VertexDecl particleDecl = nullptr, effectDecl = nullptr;
  VertexBuffer quadVB = nullptr;
  IndexBuffer quadIB = nullptr;
};
FxResources fx;

// Updates velocity first and then moves position by the new velocity; vel[3] is the drag and
// changes by accel[3]. Example: vel 10, accel 0, drag 2, d 0.05 gives vel 10 + 0.05 * (0 - 20) = 9
// and a move of 0.45. prevPos keeps the old position so drawing can interpolate within a tick.
void step_particle(Particle& p, float d)
{
  p.prevPos = p.pos;
  const float drag = p.vel[3];
  for (int i = 0; i < 3; ++i) p.vel[i] = p.vel[i] + d * (p.accel[i] - p.vel[i] * drag);
  p.vel[3] = p.vel[3] + d * p.accel[3];
  for (int i = 0; i < 3; ++i) p.pos[i] = p.pos[i] + d * p.vel[i];
}

// v within [lo, hi], a NaN 0 (every range here holds 0).
float bounded(float v, float lo, float hi)
{
  // A NaN fails both v >= lo and v < lo, so it reaches the 0 branch. Example: bounded(5, -1, 1) is
  // 1 and bounded(-3, -1, 1) is -1.
  if (v >= lo) return v <= hi ? v : hi;
  return v < lo ? lo : 0.f;
}

vec4f bounded(vec4f v, float lim)
{
  for (int i = 0; i < 4; ++i) v[i] = bounded(v[i], -lim, lim);
  return v;
}

// The game's own share has no cap.
int share_cap(int share)
{
  if (share == PARTICLES_OF_SCRIPT) return SCRIPT_OWN_PARTICLE_CAP;
  if (share == PARTICLES_FOR_GAME) return SCRIPT_CALLED_PARTICLE_CAP;
  return INT_MAX;
}

void add_particle(ParticlePool& pool, vec4f pos, vec4f vel, vec4f accel, float life, float delay, float size,
                  D3dColor color, float mapU, float mapV, float mapSize, float startRoll, float rollScale,
                  ColorRamp* colorAnim, FloatRamp* sizeAnim, FloatRamp* rollAnim)
{
  // A particle without a life would mark its slot free while the slot is
  // off the free list (lost for good), and divide by zero when drawn.
  if (!(life > 0.f)) return;
  const int share = particle_share >= 0 && particle_share < PARTICLE_SHARES ? particle_share : PARTICLES_OF_GAME;
  // The cap is checked against live counts, which update_particle_pool lowers as particles expire.
  if (pool.shareLive[share] >= share_cap(share)) return;

  // Bounds that keep every stepped and drawn value finite: the drag stays
  // within its range over the whole stepped time (the life and the tick
  // stepped ahead), so speeds grow at most e^(life) from their bounds.
  life = life < PARTICLE_MAX_LIFE ? life : PARTICLE_MAX_LIFE;
  delay = bounded(delay, -PARTICLE_MAX_DELAY, PARTICLE_MAX_DELAY);
  pos = bounded(pos, PARTICLE_MAX_COORD);
  vel = bounded(vel, PARTICLE_MAX_SPEED);
  vel[3] = bounded(vel[3], PARTICLE_MIN_DRAG, PARTICLE_MAX_DRAG);
  accel = bounded(accel, PARTICLE_MAX_SPEED);
  const float stepped = life + TICK;
  // Keeps vel[3] + accel[3] * stepped inside [PARTICLE_MIN_DRAG, PARTICLE_MAX_DRAG], so the drag
  // stays in range for the whole time the particle is stepped.
  accel[3] = bounded(accel[3], (PARTICLE_MIN_DRAG - vel[3]) / stepped, (PARTICLE_MAX_DRAG - vel[3]) / stepped);
  size = bounded(size, -PARTICLE_MAX_SIZE, PARTICLE_MAX_SIZE);
  mapU = bounded(mapU, -PARTICLE_MAX_SPRITE, PARTICLE_MAX_SPRITE);
  mapV = bounded(mapV, -PARTICLE_MAX_SPRITE, PARTICLE_MAX_SPRITE);
  mapSize = bounded(mapSize, -PARTICLE_MAX_SPRITE, PARTICLE_MAX_SPRITE);
  startRoll = bounded(startRoll, -PARTICLE_MAX_ROLL, PARTICLE_MAX_ROLL);
  rollScale = bounded(rollScale, -PARTICLE_MAX_ROLL, PARTICLE_MAX_ROLL);

  // With the free list empty, one free slot is appended and becomes the head, so the pop below
  // always finds a slot.
  if (pool.freeHead == -1) {
    Particle slot;
    memset((void*)&slot, 0, sizeof(slot));
    slot.life = -1.f;
    slot.nextFree = -1;
    pool.freeHead = pool.parts.push_back(slot);
  }
  const int i = pool.freeHead;
  Particle& p = pool.parts[i];
  pool.freeHead = p.nextFree;
  pool.live++;
  pool.shareLive[share]++;
  p.share = uint8_t(share);

  p.pos = pos;
  p.vel = vel;
  p.accel = accel;
  p.prevPos = pos;
  p.life = life;
  // A positive delay starts the age below zero, which keeps the particle undrawn until the age
  // reaches 0.
  p.age = -delay;
  p.size = size;
  p.color = color;
  // h is half the sprite size; the centre is normalised by 512 horizontally and 256 vertically,
  // the same divisors the instance record uses for the half extents.
  p.h = mapSize * 0.5f;
  p.uvCentre[0] = (p.h + mapU) / 512.f;
  p.uvCentre[1] = (p.h + mapV) / 256.f;
  p.startRoll = startRoll;
  p.rollScale = rollScale;
  p.colorAnim = colorAnim;
  p.sizeAnim = sizeAnim;
  p.rollAnim = rollAnim;

  // A delayed particle is stepped only for the part of the first tick after it appears: a delay of
  // 0.02 steps 0.03, and a delay of TICK or more steps nothing. Without a delay it is stepped a
  // whole tick.
  if (delay > 0.f) {
    if (TICK - delay > 0.f) step_particle(p, TICK - delay);
  } else {
    step_particle(p, TICK);
  }
}

// The particle quad, the effect declarations and the shader pairs.
void create_fx_geometry()
{
  // One quad of four short corners (-1 or 1), drawn as two triangles that share corners 1 and 2.
  fx.quadVB = create_vb(16, VB_STATIC);
  fx.quadIB = create_ib(6, VB_STATIC);
  if (!fx.quadVB || !fx.quadIB) fatal("can't create particle VB");
  int16_t* vp = (int16_t*)lock_vb(fx.quadVB, 0, 0);
  ASSERT_AT("trailFx", 565, vp);
  const int16_t corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  memcpy(vp, corners, sizeof(corners));
  unlock_vb(fx.quadVB);
  uint16_t* ip = (uint16_t*)lock_ib(fx.quadIB, 0, 0);
  ASSERT_AT("trailFx", 570, ip);
  const uint16_t idx[6] = {0, 2, 1, 1, 2, 3};
  memcpy(ip, idx, sizeof(idx));
  unlock_ib(fx.quadIB);

  // Stream 0 holds the quad corner; stream 1 holds one instance record per particle with position
  // at 0, size and roll at 12, colour at 20 and the UV centre and half extents at 24, the offsets
  // write_particle_instances uses.
  const VertexElementDesc particle[] = {
      {0, 0, VDECL_SHORT2, VDECL_POSITION, 10}, {0, 1, VDECL_FLOAT3, VDECL_POSITION, 0},
      {12, 1, VDECL_FLOAT2, VDECL_POSITION, 1}, {20, 1, VDECL_D3DCOLOR, VDECL_COLOR, 0},
      {24, 1, VDECL_FLOAT4, VDECL_TEXCOORD, 0}, {0, 255, 0, 0, 0},
  };
  // The layout put_effect_vertex writes: position at 0, colour at 12, UV at 16.
  const VertexElementDesc effect[] = {
      {0, 0, VDECL_FLOAT3, VDECL_POSITION, 0},
      {12, 0, VDECL_D3DCOLOR, VDECL_COLOR, 0},
      {16, 0, VDECL_FLOAT2, VDECL_TEXCOORD, 0},
      {0, 255, 0, 0, 0},
  };
  fx.particleDecl = get_vertex_decl(particle);
  fx.effectDecl = get_vertex_decl(effect);
}

void load_shader_pair(Shader* (&pair)[2], const char* name)
{
  pair[0] = create_shader(name, nullptr);
  // Entry [1] is compiled with single_rt_defines, matching the fx.singleTarget index.
  pair[1] = create_shader(name, single_rt_defines);
}

void draw_particle_pool(const ParticlePool& pool, Shader* shader, Texture tex, float t, float f)
{
  set_shader(shader);
  set_texture(0, tex);
  common_vb_writer.begin(dyn_vb_draw_instances, (4 << 16) + 2);
  // Records go into the writer opened just above; flush(true) submits whatever is left.
  write_particle_instances(pool, t, f);
  common_vb_writer.flush(true);
}
}  // namespace

// ---- shared helpers ----

D3dColor scale_color(D3dColor c, vec4f k) { return vec4f_to_color(color_to_vec4f(c) * k); }

// Writes one effect vertex in the effect declaration's layout and moves p past it.
void put_effect_vertex(uint8_t*& p, vec4f pos, D3dColor color, float u, float v)
{
  v_stream_xyz(p, pos);
  stream_u32(p + 12, color.u);
  stream_u32(p + 16, float_to_bits(u));
  stream_u32(p + 20, float_to_bits(v));
  p += EFFECT_VERTEX_SIZE;
}

// ---- pools ----

void add_blend_particle(vec4f pos, vec4f vel, vec4f accel, float life, float delay, float size, D3dColor color,
                        float mapU, float mapV, float mapSize, float startRoll, float rollScale,
                        ColorRamp* colorAnim, FloatRamp* sizeAnim, FloatRamp* rollAnim)
{
  add_particle(blend_particles, pos, vel, accel, life, delay, size, color, mapU, mapV, mapSize, startRoll, rollScale,
               colorAnim, sizeAnim, rollAnim);
}

void add_glow_particle(vec4f pos, vec4f vel, vec4f accel, float life, float delay, float size, D3dColor color,
                       float mapU, float mapV, float mapSize, float startRoll, float rollScale,
                       ColorRamp* colorAnim, FloatRamp* sizeAnim, FloatRamp* rollAnim)
{
  add_particle(glow_particles, pos, vel, accel, life, delay, size, color, mapU, mapV, mapSize, startRoll, rollScale,
               colorAnim, sizeAnim, rollAnim);
}

void update_particle_pool(ParticlePool& pool, float dt)
{
  for (int i = 0; i < pool.parts.num; ++i) {
    Particle& p = pool.parts[i];
    if (p.life <= 0.f) continue;
    p.age += dt;
    if (p.age >= p.life) {
      p.life = -1.f;
      p.nextFree = pool.freeHead;
      pool.freeHead = i;
      pool.live--;
      pool.shareLive[p.share]--;
    } else if (p.age < 0.f) {
      if (p.age + dt > 0.f) step_particle(p, p.age + dt);
    } else {
      step_particle(p, dt);
    }
  }
}

int live_particles(const ParticlePool& pool) { return pool.live; }

// Declared with the effect script's needs (scripting/fxServices.h).
bool any_particle_alive() { return blend_particles.live > 0 || glow_particles.live > 0; }

// a is the fraction of its life the particle has lived at time t past its stored age; wgt blends
// prevPos towards pos.
void write_particle_instances(const ParticlePool& pool, float t, float f)
{
  DynVBWriter& w = common_vb_writer;
  const vec4f cam = cur_view_itm.row[3];
  for (const Particle& p : pool.parts) {
    if (p.life <= 0.f) continue;
    const float a = (p.age + t) / p.life;
    // Skips particles not yet visible or past their life; a NaN fails the test as well.
    if (!(a >= 0.f && a <= 1.f)) continue;
    float wgt = f;
    if (p.age < 0.f) {
      // The share of the tick the particle has been visible; a frame at the
      // very start of a tick (t = 0) has nothing to blend.
      const float span = (f > 0.f ? t / f : 0.f) + p.age;
      wgt = span > 0.f ? (p.age + t) / span : 1.f;
    }
    // A NaN weight becomes 0.
    if (!(wgt >= 0.f)) wgt = 0.f;
    if (wgt > 1.f) wgt = 1.f;
    // Submits the batch before a record would run past the writer's buffer.
    if (w.bytesWritten() + PARTICLE_RECORD_SIZE > w.size) w.flush(false);

    vec4f pos = p.prevPos + (p.pos - p.prevPos) * v_splat(wgt);
    // Wraps x and z relative to the camera so the particle is drawn near it.
    pos[0] = cam[0] + wrap_world_coord(pos[0] - cam[0]);
    pos[2] = cam[2] + wrap_world_coord(pos[2] - cam[2]);

    // The ramps are sampled on 0..256 across the life.
    const float x = a * 256.f;
    D3dColor color = p.colorAnim ? scale_color(p.color, p.colorAnim->at(x)) : p.color;
    const float size = p.sizeAnim ? p.size * p.sizeAnim->at(x) : p.size;
    const float roll = p.rollAnim ? p.startRoll + p.rollScale * p.rollAnim->at(x) : p.startRoll;

    ASSERT_AT("trailFx", 421, w.ptr);
    uint8_t* o = w.ptr;
    v_stream_xyz(o, pos);
    stream_u32(o + 12, float_to_bits(size));
    stream_u32(o + 16, float_to_bits(roll));
    stream_u32(o + 20, color.u);
    stream_u32(o + 24, float_to_bits(p.uvCentre[0]));
    stream_u32(o + 28, float_to_bits(p.uvCentre[1]));
    stream_u32(o + 32, float_to_bits(p.h / 512.f));
    stream_u32(o + 36, float_to_bits(-(p.h / 256.f)));
    w.ptr += PARTICLE_RECORD_SIZE;
    w.count += 1;
    common_fx_stats.particles++;
  }
}

// ---- the common entry points ----

void reset_common_fx()
{
  // Empties both pools and resets the free lists and counts while keeping PARTICLE_RESERVE slots
  // of capacity.
  for (ParticlePool* pool : {&blend_particles, &glow_particles}) {
    pool->parts.clear();
    pool->parts.reserve(PARTICLE_RESERVE);
    pool->freeHead = -1;
    pool->live = 0;
    for (int& n : pool->shareLive) n = 0;
  }
  reset_trails();
  reset_lightning();
}

void init_common_fx()
{
  // close_common_fx runs first, so calling init again releases what an earlier init loaded.
  reset_common_fx();
  close_common_fx();
  fx.blendTex = get_texture("blendfx.dds", true);
  fx.glowTex = get_texture("glowfx.dds", true);
  fx.lightningTex = get_texture("lightning.dds", true);
  load_shader_pair(fx.effect, "effect.sh");
  load_shader_pair(fx.blendPart, "blendPart.sh");
  load_shader_pair(fx.glowPart, "glowPart.sh");
  load_shader_pair(fx.postBlend, "postBlend.sh");
  create_fx_geometry();
  // The single-target shaders are used whenever effect_image exists.
  fx.singleTarget = effect_image != nullptr;
  fx.ready = true;
}

void close_common_fx()
{
  // Pointers are set to null and ready is cleared, so render_common_fx does nothing until the next
  // init.
  for (Shader** pair : {fx.effect, fx.blendPart, fx.glowPart, fx.postBlend})
    for (int i = 0; i < 2; ++i) {
      destroy_shader(pair[i]);
      pair[i] = nullptr;
    }
  for (Texture* t : {&fx.blendTex, &fx.glowTex, &fx.lightningTex}) {
    free_texture(*t);
    *t = nullptr;
  }
  release_vb(fx.quadVB);
  release_ib(fx.quadIB);
  fx.quadVB = nullptr;
  fx.quadIB = nullptr;
  fx.ready = false;
}

void update_common_fx(float dt)
{
  update_particle_pool(blend_particles, dt);
  update_particle_pool(glow_particles, dt);
  update_all_trails(dt);
  update_lightning(dt);
}

// The bit of the effects' stencil marks (the scene passes use the two
// lowest bits).
enum { EFFECT_STENCIL_BIT = 0x80 };

void render_common_fx(float t, float f)
{
  common_fx_stats.last_t = t;
  common_fx_stats.last_f = f;
  common_fx_stats.particles = 0;
  if (!fx.ready) return;
  // Nothing to draw, so the targets are left untouched.
  if (!blend_particles.live && !glow_particles.live && lightning_bolts.empty() && !live_trails()) return;
  const int v = fx.singleTarget ? 1 : 0;
  if (fx.singleTarget) {
    set_render_target(effect_image, 0, true);
  } else {
    set_render_target(gbuf1, 0, true);
    set_render_target(gbuf2, 1, false);
  }
  clear_view_color(0);
  // Every pixel an effect reaches gets the top stencil bit, so the composite
  // can leave the others (where the cleared target would add nothing) alone.
  const bool mark = frame_shortcuts;
  if (mark) {
    set_stencil_test(EFFECT_STENCIL_BIT, EFFECT_STENCIL_BIT, CMP_ALWAYS);
    set_stencil_replace_bits(EFFECT_STENCIL_BIT);
  }

  // Particles are drawn as instanced quads, additively, with no culling and no depth writes.
  set_vertex_decl(fx.particleDecl);
  set_vb(0, fx.quadVB, 0, 4);
  set_vb(1, common_vb_writer.vb, 0, PARTICLE_RECORD_SIZE);
  set_ib(fx.quadIB);
  set_blend_additive();
  set_cull_mode(0);
  set_zwrite(false);
  draw_particle_pool(blend_particles, fx.blendPart[v], fx.blendTex, t, f);
  draw_particle_pool(glow_particles, fx.glowPart[v], fx.glowTex, t, f);

  // Trails and lightning share the writer as plain triangles; flush(false) submits the trail
  // vertices before texture 0 is switched to the lightning texture.
  set_instancing(0);
  set_vertex_decl(fx.effectDecl);
  set_vb(0, common_vb_writer.vb, 0, EFFECT_VERTEX_SIZE);
  set_shader(fx.effect[v]);
  common_vb_writer.begin(dyn_vb_draw_triangles, 4);
  render_all_trails(f);
  common_vb_writer.flush(false);
  set_texture(0, fx.lightningTex);
  render_lightning(t);
  common_vb_writer.flush(true);

  // Restores the blend, cull and depth-write states that the particle pass changed.
  set_blend_none();
  set_cull_mode(1);
  set_zwrite(true);

  // Composite over the scene image.
  set_render_target(scene_image, 0, true);
  // The second gbuffer target is unbound before gbuf1 and gbuf2 are read as textures.
  set_render_target(nullptr, 1, false);
  set_shader(fx.postBlend[v]);
  if (fx.singleTarget) {
    set_texture(0, effect_image);
  } else {
    set_texture(0, gbuf1);
    set_texture(1, gbuf2);
  }
  set_texture_address(0, ADDR_CLAMP, ADDR_CLAMP, ADDR_CLAMP);
  // The last two constants add half a pixel of a target d3d_wd wide and d3d_ht high.
  const float c16[4] = {0.5f, -0.5f, 0.5f + 0.5f / float(d3d_wd), 0.5f + 0.5f / float(d3d_ht)};
  set_vs_constants(16, c16, 1);
  set_zenable(false);
  set_blend_prealpha();
  // The composite touches only pixels that carry the effect stencil bit and leaves that bit as it
  // is.
  if (mark) {
    set_stencil_replace_bits(0);
    set_stencil_test(EFFECT_STENCIL_BIT, EFFECT_STENCIL_BIT, CMP_EQUAL);
  }
  // Wireframe mode is switched off so the full-screen composite is drawn filled.
  if (use_wireframe) set_wireframe(false);
  draw_postfx();
  if (use_wireframe) set_wireframe(true);
  // Turns the stencil test back off so later passes are not masked.
  if (mark) set_stencil_test(0, 0, CMP_ALWAYS);
  set_blend_none();
  set_cull_mode(1);
  set_zenable(true);
  set_zwrite(true);
}
