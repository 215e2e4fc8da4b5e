// The OpenGL back end: Direct3D 8's fixed-function pipeline on OpenGL's
// compatibility profile, in the OpenGL context of SDL's video mode.
//
// Every target (the back buffer and render-target textures) is a texture
// attached to one framebuffer object, stored with row 0 at the top as
// Direct3D keeps it: a texture drawn into is then sampled the same way as one
// uploaded from memory, and reading pixels back needs no flip. Present flips
// the back buffer into the window. Because the picture is upside down as
// OpenGL sees it, one fix-up matrix in front of the projection turns y over,
// moves depth from Direct3D's 0..1 to OpenGL's -1..1 and puts pixel centres
// where Direct3D puts them; on-screen winding is reversed the same way.
#include <SDL/SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "D3D8Device.h"

namespace d3d8 {
namespace {

struct GlFunctions {
  PFNGLACTIVETEXTUREPROC ActiveTexture;
  void (*ClientActiveTexture)(GLenum);
  PFNGLBLENDEQUATIONPROC BlendEquation;
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
  PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer;
  PFNGLGENRENDERBUFFERSPROC GenRenderbuffers;
  PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers;
  PFNGLBINDRENDERBUFFERPROC BindRenderbuffer;
  PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage;
  PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
  PFNGLPROVOKINGVERTEXPROC ProvokingVertex;  // may be null
};

template <class T>
bool Load(T& slot, const char* name) {
  slot = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
  return slot != nullptr;
}

struct PixelFormatGl {
  GLint internal;
  GLenum format;
  GLenum type;
};

PixelFormatGl GlFormat(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8:
      return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    case D3DFMT_X8R8G8B8:
      return {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE};
    case D3DFMT_R8G8B8:
      return {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE};
    case D3DFMT_R5G6B5:
      return {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case D3DFMT_X1R5G5B5:
      return {GL_RGB8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case D3DFMT_A1R5G5B5:
      return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case D3DFMT_A4R4G4B4:
      return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    case D3DFMT_A8:
      return {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE};
    default:
      return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
  }
}

GLenum Compare(DWORD f) {
  switch (f) {
    case D3DCMP_NEVER:
      return GL_NEVER;
    case D3DCMP_LESS:
      return GL_LESS;
    case D3DCMP_EQUAL:
      return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
      return GL_LEQUAL;
    case D3DCMP_GREATER:
      return GL_GREATER;
    case D3DCMP_NOTEQUAL:
      return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
      return GL_GEQUAL;
    default:
      return GL_ALWAYS;
  }
}

GLenum BlendFactor(DWORD b) {
  switch (b) {
    case D3DBLEND_ZERO:
      return GL_ZERO;
    case D3DBLEND_ONE:
      return GL_ONE;
    case D3DBLEND_SRCCOLOR:
      return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
      return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
      return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
      return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
      return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
      return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
      return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
      return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
      return GL_SRC_ALPHA_SATURATE;
    default:
      return GL_ONE;
  }
}

GLenum BlendEquation(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT:
      return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
      return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
      return GL_MIN;
    case D3DBLENDOP_MAX:
      return GL_MAX;
    default:
      return GL_FUNC_ADD;
  }
}

GLenum StencilOp(DWORD op) {
  switch (op) {
    case D3DSTENCILOP_ZERO:
      return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
      return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT:
      return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
      return GL_DECR;
    case D3DSTENCILOP_INVERT:
      return GL_INVERT;
    case D3DSTENCILOP_INCR:
      return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
      return GL_DECR_WRAP;
    default:
      return GL_KEEP;
  }
}

GLenum PrimitiveMode(D3DPRIMITIVETYPE t) {
  switch (t) {
    case D3DPT_POINTLIST:
      return GL_POINTS;
    case D3DPT_LINELIST:
      return GL_LINES;
    case D3DPT_LINESTRIP:
      return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP:
      return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
      return GL_TRIANGLE_FAN;
    default:
      return GL_TRIANGLES;
  }
}

void ColourOf(D3DCOLOR c, GLfloat out[4]) {
  out[0] = static_cast<GLfloat>((c >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<GLfloat>((c >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<GLfloat>(c & 0xFF) / 255.0f;
  out[3] = static_cast<GLfloat>(c >> 24) / 255.0f;
}

// The back end's side of a texture: its OpenGL name, the generation of each
// level it holds, and the sampling it was last given.
struct GlTexture {
  GLuint name = 0;
  std::vector<unsigned> uploaded;  // generation + 1 of each level; 0 = never
  GLint wrapS = 0, wrapT = 0, minFilter = 0, magFilter = 0, baseLevel = -1;
};

struct GlSurface {
  GLuint texture = 0;       // colour surfaces that are not texture levels
  GLuint renderbuffer = 0;  // depth surfaces
};

#define G(call) (++calls_, call)

class OpenGLBackEnd final : public BackEnd {
 public:
  explicit OpenGLBackEnd(const GlFunctions& f) : gl_(f) {}
  ~OpenGLBackEnd() override { Close(); }

  bool Open(SurfaceImpl* back, SurfaceImpl* depth) override;
  void Close() override;
  void Clear(const ClearCommand& c) override;
  void Draw(const DrawCommand& d) override;
  void Present(SurfaceImpl* back) override;
  void ReadPixels(SurfaceImpl* s) override;
  void ForgetSurface(SurfaceImpl* s) override;
  void ForgetTexture(TextureImpl* t) override;
  unsigned long GlCalls() const override { return calls_; }
  void WindowSize(UINT* w, UINT* h) override {
    if (SDL_Surface* screen = SDL_GetVideoSurface()) {
      *w = static_cast<UINT>(screen->w);
      *h = static_cast<UINT>(screen->h);
    }
  }

 private:
  bool ContextValid();
  void StartContext();
  GLuint ColourTexture(SurfaceImpl* s);
  GLuint DepthBuffer(SurfaceImpl* s);
  GlTexture* TextureOf(TextureImpl* t);
  void Upload(TextureImpl* t, GlTexture* g);
  void BindTarget(SurfaceImpl* colour, SurfaceImpl* depth);
  void ApplyRenderStates(const DrawCommand& d);
  void ApplyTransforms(const DrawCommand& d);
  void ApplyLighting(const DrawCommand& d);
  void ApplyStages(const DrawCommand& d, int* enabledUnits);
  void ApplySampler(GlTexture* g, const DWORD* stage, bool mipmapped);
  void Combine(bool alpha, DWORD op, DWORD arg1, DWORD arg2, DWORD arg0);
  void ScissorTo(const D3DVIEWPORT8& v, SurfaceImpl* target);

  GlFunctions gl_;
  unsigned long calls_ = 0;
  GLXContext context_ = nullptr;
  GLuint fbo_ = 0;
  GLuint whiteTexture_ = 0;
  GLuint attachedColour_ = 0;
  GLuint attachedLevel_ = 0;
  GLuint attachedDepth_ = 0;
  int units_ = 1;
  int maxLights_ = 8;
  std::unordered_set<GlTexture*> textures_;
  std::unordered_set<GlSurface*> surfaces_;
  std::vector<GLfloat> scratchPositions_;
  std::vector<GLfloat> scratchNormals_;
};

bool OpenGLBackEnd::ContextValid() { return context_ && glXGetCurrentContext() == context_; }

void OpenGLBackEnd::StartContext() {
  context_ = glXGetCurrentContext();
  // Objects of an earlier context are gone with it; textures come back from
  // their system-memory copies on first use.
  for (GlTexture* t : textures_) {
    t->name = 0;
    std::fill(t->uploaded.begin(), t->uploaded.end(), 0u);
    t->wrapS = t->wrapT = t->minFilter = t->magFilter = 0;
    t->baseLevel = -1;
  }
  for (GlSurface* s : surfaces_) s->texture = s->renderbuffer = 0;
  G(gl_.GenFramebuffers(1, &fbo_));
  G(gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_));
  attachedColour_ = attachedLevel_ = attachedDepth_ = 0;
  G(glPixelStorei(GL_UNPACK_ALIGNMENT, 1));
  G(glPixelStorei(GL_PACK_ALIGNMENT, 1));
  G(glDisable(GL_DITHER));
  if (gl_.ProvokingVertex) G(gl_.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION));
  GLint units = 1, lights = 8;
  G(glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units));
  G(glGetIntegerv(GL_MAX_LIGHTS, &lights));
  units_ = std::max(1, std::min<int>(units, kStages));
  maxLights_ = std::max(1, std::min<int>(lights, 8));
  // A stage with no texture reads opaque white, so that its operation on the
  // diffuse colour leaves that colour as it is.
  const DWORD white = 0xFFFFFFFFu;
  G(glGenTextures(1, &whiteTexture_));
  G(glBindTexture(GL_TEXTURE_2D, whiteTexture_));
  G(glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white));
  G(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST));
  G(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST));
}


GLuint OpenGLBackEnd::ColourTexture(SurfaceImpl* s) {
  if (s->container) {
    GlTexture* g = TextureOf(s->container);
    Upload(s->container, g);
    return g->name;
  }
  auto* gs = static_cast<GlSurface*>(s->backEnd);
  if (!gs) {
    gs = new GlSurface;
    surfaces_.insert(gs);
    s->backEnd = gs;
  }
  if (!gs->texture) {
    const PixelFormatGl f = GlFormat(s->format);
    G(glGenTextures(1, &gs->texture));
    G(glBindTexture(GL_TEXTURE_2D, gs->texture));
    G(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0));
    G(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST));
    G(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST));
    G(glTexImage2D(GL_TEXTURE_2D, 0, f.internal, static_cast<GLsizei>(s->width),
                   static_cast<GLsizei>(s->height), 0, f.format, f.type, nullptr));
  }
  return gs->texture;
}

GLuint OpenGLBackEnd::DepthBuffer(SurfaceImpl* s) {
  auto* gs = static_cast<GlSurface*>(s->backEnd);
  if (!gs) {
    gs = new GlSurface;
    surfaces_.insert(gs);
    s->backEnd = gs;
  }
  if (!gs->renderbuffer) {
    // Every depth format is kept with 24 depth and 8 stencil bits; the front
    // end refuses stencil work on formats without stencil.
    G(gl_.GenRenderbuffers(1, &gs->renderbuffer));
    G(gl_.BindRenderbuffer(GL_RENDERBUFFER, gs->renderbuffer));
    G(gl_.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(s->width),
                              static_cast<GLsizei>(s->height)));
  }
  return gs->renderbuffer;
}

GlTexture* OpenGLBackEnd::TextureOf(TextureImpl* t) {
  auto* g = static_cast<GlTexture*>(t->backEnd);
  if (!g) {
    g = new GlTexture;
    g->uploaded.assign(t->levels.size(), 0u);
    textures_.insert(g);
    t->backEnd = g;
  }
  if (!g->name) {
    G(glGenTextures(1, &g->name));
    G(glBindTexture(GL_TEXTURE_2D, g->name));
    G(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL,
                      static_cast<GLint>(t->levels.size()) - 1));
  }
  return g;
}

void OpenGLBackEnd::Upload(TextureImpl* t, GlTexture* g) {
  const PixelFormatGl f = GlFormat(t->format);
  const bool target = (t->usage & D3DUSAGE_RENDERTARGET) != 0;
  bool bound = false;
  for (size_t i = 0; i < t->levels.size(); ++i) {
    SurfaceImpl* s = t->levels[i];
    if (target ? g->uploaded[i] != 0 : g->uploaded[i] == s->generation + 1) continue;
    if (!bound) {
      G(glBindTexture(GL_TEXTURE_2D, g->name));
      bound = true;
    }
    G(glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), f.internal,
                   static_cast<GLsizei>(s->width), static_cast<GLsizei>(s->height), 0, f.format,
                   f.type, target ? nullptr : s->pixels.data()));
    g->uploaded[i] = s->generation + 1;
    s->cpuNewer = false;
    ++counters.uploads;
  }
}

void OpenGLBackEnd::BindTarget(SurfaceImpl* colour, SurfaceImpl* depth) {
  G(gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_));
  if (colour) {
    const GLuint name = ColourTexture(colour);
    const GLuint level = colour->container ? colour->level : 0;
    if (name != attachedColour_ || level != attachedLevel_) {
      G(gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name,
                                 static_cast<GLint>(level)));
      attachedColour_ = name;
      attachedLevel_ = level;
    }
  }
  const GLuint rb = depth ? DepthBuffer(depth) : 0;
  if (rb != attachedDepth_) {
    G(gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb));
    attachedDepth_ = rb;
  }
}

bool OpenGLBackEnd::Open(SurfaceImpl* back, SurfaceImpl* depth) {
  if (!glXGetCurrentContext()) return false;
  if (!ContextValid()) StartContext();
  BindTarget(back, depth);
  return G(gl_.CheckFramebufferStatus(GL_FRAMEBUFFER)) == GL_FRAMEBUFFER_COMPLETE;
}

void OpenGLBackEnd::Close() {
  if (ContextValid()) {
    for (GlTexture* t : textures_) {
      if (t->name) G(glDeleteTextures(1, &t->name));
    }
    for (GlSurface* s : surfaces_) {
      if (s->texture) G(glDeleteTextures(1, &s->texture));
      if (s->renderbuffer) G(gl_.DeleteRenderbuffers(1, &s->renderbuffer));
    }
    if (whiteTexture_) G(glDeleteTextures(1, &whiteTexture_));
    G(gl_.BindFramebuffer(GL_FRAMEBUFFER, 0));
    if (fbo_) G(gl_.DeleteFramebuffers(1, &fbo_));
  }
  for (GlTexture* t : textures_) delete t;
  for (GlSurface* s : surfaces_) delete s;
  textures_.clear();
  surfaces_.clear();
  whiteTexture_ = fbo_ = 0;
  context_ = nullptr;
}

void OpenGLBackEnd::ForgetSurface(SurfaceImpl* s) {
  auto* gs = static_cast<GlSurface*>(s->backEnd);
  if (!gs) return;
  if (ContextValid()) {
    if (gs->texture && gs->texture == attachedColour_) {
      G(gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_));
      G(gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0));
      attachedColour_ = 0;
    }
    if (gs->renderbuffer && gs->renderbuffer == attachedDepth_) {
      G(gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_));
      G(gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0));
      attachedDepth_ = 0;
    }
    if (gs->texture) G(glDeleteTextures(1, &gs->texture));
    if (gs->renderbuffer) G(gl_.DeleteRenderbuffers(1, &gs->renderbuffer));
  }
  surfaces_.erase(gs);
  delete gs;
  s->backEnd = nullptr;
}

void OpenGLBackEnd::ForgetTexture(TextureImpl* t) {
  auto* g = static_cast<GlTexture*>(t->backEnd);
  if (!g) return;
  if (ContextValid() && g->name) {
    if (g->name == attachedColour_) {
      G(gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_));
      G(gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0));
      attachedColour_ = 0;
    }
    G(glDeleteTextures(1, &g->name));
  }
  textures_.erase(g);
  delete g;
  t->backEnd = nullptr;
}

void OpenGLBackEnd::ScissorTo(const D3DVIEWPORT8& v, SurfaceImpl*) {
  G(glEnable(GL_SCISSOR_TEST));
  G(glScissor(static_cast<GLint>(v.X), static_cast<GLint>(v.Y), static_cast<GLsizei>(v.Width),
              static_cast<GLsizei>(v.Height)));
}

void OpenGLBackEnd::Clear(const ClearCommand& c) {
  if (!ContextValid()) {
    if (!glXGetCurrentContext()) return;
    StartContext();
  }
  BindTarget(c.colourTarget, c.depthTarget);
  // A clear writes whatever the write masks say.
  G(glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE));
  G(glDepthMask(GL_TRUE));
  G(glStencilMask(0xFFFFFFFFu));
  GLbitfield bits = 0;
  if (c.flags & D3DCLEAR_TARGET) {
    GLfloat rgba[4];
    ColourOf(c.colour, rgba);
    G(glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]));
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (c.flags & D3DCLEAR_ZBUFFER) {
    G(glClearDepth(std::min(1.0f, std::max(0.0f, c.z))));
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if (c.flags & D3DCLEAR_STENCIL) {
    G(glClearStencil(static_cast<GLint>(c.stencil)));
    bits |= GL_STENCIL_BUFFER_BIT;
  }
  if (!bits) return;
  G(glEnable(GL_SCISSOR_TEST));
  const LONG vx0 = static_cast<LONG>(c.viewport.X), vy0 = static_cast<LONG>(c.viewport.Y);
  const LONG vx1 = vx0 + static_cast<LONG>(c.viewport.Width);
  const LONG vy1 = vy0 + static_cast<LONG>(c.viewport.Height);
  const D3DRECT whole{vx0, vy0, vx1, vy1};
  const DWORD count = c.count ? c.count : 1;
  for (DWORD r = 0; r < count; ++r) {
    const D3DRECT& rect = c.count ? c.rects[r] : whole;
    const LONG x0 = std::max(rect.x1, vx0), y0 = std::max(rect.y1, vy0);
    const LONG x1 = std::min(rect.x2, vx1), y1 = std::min(rect.y2, vy1);
    if (x0 >= x1 || y0 >= y1) continue;
    G(glScissor(x0, y0, x1 - x0, y1 - y0));
    G(glClear(bits));
  }
  if (c.colourTarget) c.colourTarget->gpuNewer = true;
}

void OpenGLBackEnd::ApplyRenderStates(const DrawCommand& d) {
  const DWORD* rs = d.state->renderStates;
  if (rs[D3DRS_ZENABLE] != D3DZB_FALSE && d.depth) {
    G(glEnable(GL_DEPTH_TEST));
    G(glDepthFunc(Compare(rs[D3DRS_ZFUNC])));
    G(glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE));
  } else {
    G(glDisable(GL_DEPTH_TEST));
  }
  // Culling is by winding as seen on the screen; the picture is upside down
  // for OpenGL, which sees every winding reversed.
  switch (rs[D3DRS_CULLMODE]) {
    case D3DCULL_CW:
      G(glEnable(GL_CULL_FACE));
      G(glFrontFace(GL_CW));
      G(glCullFace(GL_BACK));
      break;
    case D3DCULL_CCW:
      G(glEnable(GL_CULL_FACE));
      G(glFrontFace(GL_CCW));
      G(glCullFace(GL_BACK));
      break;
    default:
      G(glDisable(GL_CULL_FACE));
      break;
  }
  const DWORD fill = rs[D3DRS_FILLMODE];
  G(glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT       ? GL_POINT
                                     : fill == D3DFILL_WIREFRAME ? GL_LINE
                                                                 : GL_FILL));
  G(glShadeModel(rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH));
  if (rs[D3DRS_ALPHATESTENABLE]) {
    G(glEnable(GL_ALPHA_TEST));
    G(glAlphaFunc(Compare(rs[D3DRS_ALPHAFUNC]),
                  static_cast<GLfloat>(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f));
  } else {
    G(glDisable(GL_ALPHA_TEST));
  }
  if (rs[D3DRS_ALPHABLENDENABLE]) {
    G(glEnable(GL_BLEND));
    G(glBlendFunc(BlendFactor(rs[D3DRS_SRCBLEND]), BlendFactor(rs[D3DRS_DESTBLEND])));
    G(gl_.BlendEquation(BlendEquation(rs[D3DRS_BLENDOP])));
  } else {
    G(glDisable(GL_BLEND));
  }
  if (rs[D3DRS_STENCILENABLE] && d.depth && DescribeFormat(d.depth->format).stencil) {
    G(glEnable(GL_STENCIL_TEST));
    G(glStencilFunc(Compare(rs[D3DRS_STENCILFUNC]), static_cast<GLint>(rs[D3DRS_STENCILREF]),
                    rs[D3DRS_STENCILMASK]));
    G(glStencilOp(StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                  StencilOp(rs[D3DRS_STENCILPASS])));
    G(glStencilMask(rs[D3DRS_STENCILWRITEMASK]));
  } else {
    G(glDisable(GL_STENCIL_TEST));
  }
  const DWORD mask = rs[D3DRS_COLORWRITEENABLE];
  G(glColorMask((mask & D3DCOLORWRITEENABLE_RED) ? GL_TRUE : GL_FALSE,
                (mask & D3DCOLORWRITEENABLE_GREEN) ? GL_TRUE : GL_FALSE,
                (mask & D3DCOLORWRITEENABLE_BLUE) ? GL_TRUE : GL_FALSE,
                (mask & D3DCOLORWRITEENABLE_ALPHA) ? GL_TRUE : GL_FALSE));
  if (rs[D3DRS_ZBIAS]) {
    G(glEnable(GL_POLYGON_OFFSET_FILL));
    G(glPolygonOffset(0.0f, -static_cast<GLfloat>(rs[D3DRS_ZBIAS])));
  } else {
    G(glDisable(GL_POLYGON_OFFSET_FILL));
  }
  if (rs[D3DRS_NORMALIZENORMALS]) {
    G(glEnable(GL_NORMALIZE));
  } else {
    G(glDisable(GL_NORMALIZE));
  }
  G(glDisable(GL_FOG));
}

void OpenGLBackEnd::ApplyTransforms(const DrawCommand& d) {
  const DeviceState& s = *d.state;
  const D3DVIEWPORT8& v = s.viewport;
  ScissorTo(v, d.colour);
  if (d.layout.transformed) {
    // Screen-space vertices: pixels, with Direct3D's pixel centres.
    const GLfloat w = static_cast<GLfloat>(d.colour->width);
    const GLfloat h = static_cast<GLfloat>(d.colour->height);
    const GLfloat screen[16] = {2.0f / w, 0, 0, 0, 0, 2.0f / h, 0, 0, 0, 0, 2.0f, 0,
                                1.0f / w - 1.0f, 1.0f / h - 1.0f, -1.0f, 1.0f};
    G(glViewport(0, 0, static_cast<GLsizei>(d.colour->width),
                 static_cast<GLsizei>(d.colour->height)));
    G(glDepthRange(0.0, 1.0));
    G(glMatrixMode(GL_PROJECTION));
    G(glLoadMatrixf(screen));
    G(glMatrixMode(GL_MODELVIEW));
    G(glLoadIdentity());
    G(glDisable(GL_LIGHTING));
    return;
  }
  G(glViewport(static_cast<GLint>(v.X), static_cast<GLint>(v.Y), static_cast<GLsizei>(v.Width),
               static_cast<GLsizei>(v.Height)));
  G(glDepthRange(v.MinZ, v.MaxZ));
  // Row-vector matrices load into OpenGL as they are (OpenGL reads them as
  // the transposes it multiplies column vectors by). The fix-up in front turns
  // y over, takes depth from 0..1 to -1..1 and shifts by half a pixel.
  const GLfloat vw = static_cast<GLfloat>(v.Width), vh = static_cast<GLfloat>(v.Height);
  const GLfloat fixUp[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 2, 0, 1.0f / vw, 1.0f / vh, -1, 1};
  G(glMatrixMode(GL_PROJECTION));
  G(glLoadMatrixf(fixUp));
  G(glMultMatrixf(&s.projection._11));
  G(glMatrixMode(GL_MODELVIEW));
  G(glLoadMatrixf(&s.view._11));
  // Lights are given in world space: placed while only the view is loaded.
  ApplyLighting(d);
  G(glMultMatrixf(&s.world._11));
}

void OpenGLBackEnd::ApplyLighting(const DrawCommand& d) {
  const DeviceState& s = *d.state;
  const DWORD* rs = s.renderStates;
  if (!rs[D3DRS_LIGHTING]) {
    G(glDisable(GL_LIGHTING));
    return;
  }
  G(glEnable(GL_LIGHTING));
  GLfloat ambient[4];
  ColourOf(rs[D3DRS_AMBIENT], ambient);
  ambient[3] = 1.0f;
  G(glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient));
  G(glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, rs[D3DRS_LOCALVIEWER] ? GL_TRUE : GL_FALSE));
  const bool specular = rs[D3DRS_SPECULARENABLE] != 0;
  G(glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL,
                  specular ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR));
  G(glDisable(GL_COLOR_MATERIAL));
  const D3DMATERIAL8& m = s.material;
  const GLfloat zero[4] = {0, 0, 0, 0};
  G(glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m.Diffuse.r));
  G(glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m.Ambient.r));
  G(glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular ? &m.Specular.r : zero));
  G(glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m.Emissive.r));
  G(glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::min(128.0f, std::max(0.0f, m.Power))));
  // The vertex colour stands in for the material colours whose source says so.
  if (rs[D3DRS_COLORVERTEX] && d.layout.diffuse >= 0) {
    const bool diffuse = rs[D3DRS_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
    const bool amb = rs[D3DRS_AMBIENTMATERIALSOURCE] == D3DMCS_COLOR1;
    const bool emissive = rs[D3DRS_EMISSIVEMATERIALSOURCE] == D3DMCS_COLOR1;
    GLenum track = 0;
    if (diffuse && amb) track = GL_AMBIENT_AND_DIFFUSE;
    else if (diffuse) track = GL_DIFFUSE;
    else if (amb) track = GL_AMBIENT;
    else if (emissive) track = GL_EMISSION;
    if (track) {
      G(glColorMaterial(GL_FRONT_AND_BACK, track));
      G(glEnable(GL_COLOR_MATERIAL));
    }
  }
  int used = 0;
  for (const auto& entry : s.lights) {
    if (!entry.second.enabled || used >= maxLights_) continue;
    const D3DLIGHT8& l = entry.second.light;
    const GLenum id = GL_LIGHT0 + static_cast<GLenum>(used++);
    G(glEnable(id));
    G(glLightfv(id, GL_DIFFUSE, &l.Diffuse.r));
    G(glLightfv(id, GL_SPECULAR, &l.Specular.r));
    G(glLightfv(id, GL_AMBIENT, &l.Ambient.r));
    if (l.Type == D3DLIGHT_DIRECTIONAL) {
      // Direct3D gives the direction the light travels; OpenGL the way to it.
      const GLfloat towards[4] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0.0f};
      G(glLightfv(id, GL_POSITION, towards));
      G(glLightf(id, GL_SPOT_CUTOFF, 180.0f));
      G(glLightf(id, GL_CONSTANT_ATTENUATION, 1.0f));
      G(glLightf(id, GL_LINEAR_ATTENUATION, 0.0f));
      G(glLightf(id, GL_QUADRATIC_ATTENUATION, 0.0f));
      continue;
    }
    const GLfloat at[4] = {l.Position.x, l.Position.y, l.Position.z, 1.0f};
    G(glLightfv(id, GL_POSITION, at));
    const bool noAttenuation = l.Attenuation0 == 0 && l.Attenuation1 == 0 && l.Attenuation2 == 0;
    G(glLightf(id, GL_CONSTANT_ATTENUATION, noAttenuation ? 1.0f : l.Attenuation0));
    G(glLightf(id, GL_LINEAR_ATTENUATION, l.Attenuation1));
    G(glLightf(id, GL_QUADRATIC_ATTENUATION, l.Attenuation2));
    if (l.Type == D3DLIGHT_SPOT) {
      const GLfloat dir[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
      G(glLightfv(id, GL_SPOT_DIRECTION, dir));
      G(glLightf(id, GL_SPOT_CUTOFF, std::min(90.0f, l.Phi * 0.5f * 57.29578f)));
      G(glLightf(id, GL_SPOT_EXPONENT, std::min(128.0f, std::max(0.0f, l.Falloff))));
    } else {
      G(glLightf(id, GL_SPOT_CUTOFF, 180.0f));
    }
  }
  for (int i = used; i < maxLights_; ++i) G(glDisable(GL_LIGHT0 + static_cast<GLenum>(i)));
}

GLint Source(DWORD arg) {
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_TEXTURE:
      return GL_TEXTURE;
    case D3DTA_TFACTOR:
      return GL_CONSTANT;
    case D3DTA_DIFFUSE:
    case D3DTA_SPECULAR:
      return GL_PRIMARY_COLOR;
    default:
      return GL_PREVIOUS;
  }
}

GLint Operand(DWORD arg, bool alpha) {
  const bool complement = (arg & D3DTA_COMPLEMENT) != 0;
  if (alpha || (arg & D3DTA_ALPHAREPLICATE)) return complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
  return complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

void OpenGLBackEnd::Combine(bool alpha, DWORD op, DWORD arg1, DWORD arg2, DWORD arg0) {
  static const GLenum kSrcRgb[3] = {GL_SOURCE0_RGB, GL_SOURCE1_RGB, GL_SOURCE2_RGB};
  static const GLenum kSrcAlpha[3] = {GL_SOURCE0_ALPHA, GL_SOURCE1_ALPHA, GL_SOURCE2_ALPHA};
  static const GLenum kOpRgb[3] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
  static const GLenum kOpAlpha[3] = {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA};
  GLint mode = GL_MODULATE;
  DWORD args[3] = {arg1, arg2, D3DTA_CURRENT};
  int count = 2;
  GLfloat scale = 1.0f;
  bool alphaThird = false;
  switch (op) {
    case D3DTOP_DISABLE:  // the alpha of a stage whose colour runs: passed on
      mode = GL_REPLACE;
      args[0] = D3DTA_CURRENT;
      count = 1;
      break;
    case D3DTOP_SELECTARG1:
      mode = GL_REPLACE;
      count = 1;
      break;
    case D3DTOP_SELECTARG2:
      mode = GL_REPLACE;
      args[0] = arg2;
      count = 1;
      break;
    case D3DTOP_MODULATE2X:
      scale = 2.0f;
      break;
    case D3DTOP_MODULATE4X:
      scale = 4.0f;
      break;
    case D3DTOP_ADD:
    case D3DTOP_ADDSMOOTH:
      mode = GL_ADD;
      break;
    case D3DTOP_ADDSIGNED:
      mode = GL_ADD_SIGNED;
      break;
    case D3DTOP_ADDSIGNED2X:
      mode = GL_ADD_SIGNED;
      scale = 2.0f;
      break;
    case D3DTOP_SUBTRACT:
      mode = GL_SUBTRACT;
      break;
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDTEXTUREALPHAPM:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDCURRENTALPHA:
      mode = GL_INTERPOLATE;
      count = 3;
      alphaThird = true;
      args[2] = op == D3DTOP_BLENDDIFFUSEALPHA  ? D3DTA_DIFFUSE
                : op == D3DTOP_BLENDFACTORALPHA ? D3DTA_TFACTOR
                : op == D3DTOP_BLENDCURRENTALPHA ? D3DTA_CURRENT
                                                 : D3DTA_TEXTURE;
      break;
    case D3DTOP_DOTPRODUCT3:
      mode = alpha ? GL_MODULATE : GL_DOT3_RGBA;
      break;
    case D3DTOP_LERP:
      mode = GL_INTERPOLATE;
      count = 3;
      args[2] = arg0;
      break;
    default:
      break;
  }
  G(glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB, mode));
  for (int k = 0; k < count; ++k) {
    G(glTexEnvi(GL_TEXTURE_ENV, alpha ? kSrcAlpha[k] : kSrcRgb[k], Source(args[k])));
    G(glTexEnvi(GL_TEXTURE_ENV, alpha ? kOpAlpha[k] : kOpRgb[k],
                Operand(args[k], alpha || (alphaThird && k == 2))));
  }
  G(glTexEnvf(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, scale));
}

void OpenGLBackEnd::ApplySampler(GlTexture* g, const DWORD* st, bool mipmapped) {
  auto wrap = [](DWORD a) -> GLint {
    switch (a) {
      case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
      case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
      case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
      default:
        return GL_REPEAT;
    }
  };
  const bool linearMin = st[D3DTSS_MINFILTER] >= D3DTEXF_LINEAR;
  const GLint mag = st[D3DTSS_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
  GLint min = linearMin ? GL_LINEAR : GL_NEAREST;
  if (mipmapped && st[D3DTSS_MIPFILTER] == D3DTEXF_POINT) {
    min = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  } else if (mipmapped && st[D3DTSS_MIPFILTER] >= D3DTEXF_LINEAR) {
    min = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  }
  const GLint s = wrap(st[D3DTSS_ADDRESSU]), t = wrap(st[D3DTSS_ADDRESSV]);
  const GLint base = static_cast<GLint>(st[D3DTSS_MAXMIPLEVEL]);
  if (g->wrapS != s) G(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, g->wrapS = s));
  if (g->wrapT != t) G(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, g->wrapT = t));
  if (g->minFilter != min) G(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, g->minFilter = min));
  if (g->magFilter != mag) G(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, g->magFilter = mag));
  if (g->baseLevel != base) G(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, g->baseLevel = base));
}

void OpenGLBackEnd::ApplyStages(const DrawCommand& d, int* enabledUnits) {
  const DeviceState& s = *d.state;
  int enabled = 0;
  for (int i = 0; i < units_; ++i) {
    const DWORD* st = s.stageStates[i];
    G(gl_.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i)));
    if (enabled < i || st[D3DTSS_COLOROP] == D3DTOP_DISABLE) {
      G(glDisable(GL_TEXTURE_2D));
      continue;
    }
    enabled = i + 1;
    TextureImpl* t = d.textures[i];
    if (t && t->Alive() && !t->levels.empty()) {
      GlTexture* g = TextureOf(t);
      Upload(t, g);
      G(glBindTexture(GL_TEXTURE_2D, g->name));
      const DWORD base = std::min<DWORD>(st[D3DTSS_MAXMIPLEVEL], static_cast<DWORD>(t->levels.size() - 1));
      DWORD clamped[D3DTSS_STATE_COUNT];
      std::memcpy(clamped, st, sizeof(clamped));
      clamped[D3DTSS_MAXMIPLEVEL] = base;
      ApplySampler(g, clamped, t->levels.size() > 1);
    } else {
      G(glBindTexture(GL_TEXTURE_2D, whiteTexture_));
    }
    G(glEnable(GL_TEXTURE_2D));
    G(glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE));
    GLfloat factor[4];
    ColourOf(s.renderStates[D3DRS_TEXTUREFACTOR], factor);
    G(glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor));
    Combine(false, st[D3DTSS_COLOROP], st[D3DTSS_COLORARG1], st[D3DTSS_COLORARG2],
            st[D3DTSS_COLORARG0]);
    Combine(true, st[D3DTSS_ALPHAOP], st[D3DTSS_ALPHAARG1], st[D3DTSS_ALPHAARG2],
            st[D3DTSS_ALPHAARG0]);
  }
  *enabledUnits = enabled;
}

void OpenGLBackEnd::Draw(const DrawCommand& d) {
  if (!ContextValid()) {
    if (!glXGetCurrentContext()) return;
    StartContext();
  }
  BindTarget(d.colour, d.depth);
  d.colour->gpuNewer = true;
  ApplyRenderStates(d);
  ApplyTransforms(d);
  int units = 0;
  ApplyStages(d, &units);

  const VertexLayout& l = d.layout;
  const BYTE* base = d.vertices;
  const GLsizei stride = static_cast<GLsizei>(d.stride);
  // How many vertices the draw reads, from the first.
  UINT count = d.vertexCount;
  if (d.indices) {
    UINT highest = 0;
    for (UINT i = 0; i < d.vertexCount; ++i) {
      DWORD index;
      if (d.indices32) {
        std::memcpy(&index, static_cast<const BYTE*>(d.indices) + 4 * i, 4);
      } else {
        WORD w;
        std::memcpy(&w, static_cast<const BYTE*>(d.indices) + 2 * i, 2);
        index = w;
      }
      highest = std::max<UINT>(highest, index);
    }
    count = highest + 1;
  }

  G(glEnableClientState(GL_VERTEX_ARRAY));
  const float tween = [&] {
    float f;
    std::memcpy(&f, &d.state->renderStates[D3DRS_TWEENFACTOR], 4);
    return f;
  }();
  if (l.transformed) {
    // Screen-space x, y, z with 1/w: handed over as homogeneous points so that
    // texture coordinates are interpolated with perspective.
    scratchPositions_.resize(static_cast<size_t>(count) * 4);
    for (UINT i = 0; i < count; ++i) {
      float p[4];
      std::memcpy(p, base + static_cast<size_t>(i) * d.stride, 16);
      const float w = p[3] > 0.0f ? 1.0f / p[3] : 1.0f;
      GLfloat* out = &scratchPositions_[static_cast<size_t>(i) * 4];
      out[0] = p[0] * w;
      out[1] = p[1] * w;
      out[2] = p[2] * w;
      out[3] = w;
    }
    G(glVertexPointer(4, GL_FLOAT, 0, scratchPositions_.data()));
  } else if (l.position2 >= 0 && d.vertices2) {
    scratchPositions_.resize(static_cast<size_t>(count) * 3);
    for (UINT i = 0; i < count; ++i) {
      float a[3], b[3];
      std::memcpy(a, base + static_cast<size_t>(i) * d.stride, 12);
      std::memcpy(b, d.vertices2 + static_cast<size_t>(i) * d.stride2 + l.position2, 12);
      for (int k = 0; k < 3; ++k) scratchPositions_[i * 3 + k] = a[k] + tween * (b[k] - a[k]);
    }
    G(glVertexPointer(3, GL_FLOAT, 0, scratchPositions_.data()));
  } else {
    G(glVertexPointer(3, GL_FLOAT, stride, base));
  }
  if (l.normal >= 0 && !l.transformed) {
    if (l.normal2 >= 0 && d.vertices2) {
      scratchNormals_.resize(static_cast<size_t>(count) * 3);
      for (UINT i = 0; i < count; ++i) {
        float a[3], b[3];
        std::memcpy(a, base + static_cast<size_t>(i) * d.stride + l.normal, 12);
        std::memcpy(b, d.vertices2 + static_cast<size_t>(i) * d.stride2 + l.normal2, 12);
        for (int k = 0; k < 3; ++k) scratchNormals_[i * 3 + k] = a[k] + tween * (b[k] - a[k]);
      }
      G(glNormalPointer(GL_FLOAT, 0, scratchNormals_.data()));
    } else {
      G(glNormalPointer(GL_FLOAT, stride, base + l.normal));
    }
    G(glEnableClientState(GL_NORMAL_ARRAY));
  } else {
    G(glDisableClientState(GL_NORMAL_ARRAY));
    G(glNormal3f(0.0f, 0.0f, 0.0f));
  }
  if (l.diffuse >= 0) {
    G(glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, base + l.diffuse));
    G(glEnableClientState(GL_COLOR_ARRAY));
  } else {
    // A vertex without a colour is opaque white.
    G(glDisableClientState(GL_COLOR_ARRAY));
    G(glColor4f(1.0f, 1.0f, 1.0f, 1.0f));
  }
  for (int i = 0; i < units_; ++i) {
    G(gl_.ClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i)));
    const DWORD set = d.state->stageStates[i][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
    if (i < units && set < 8 && static_cast<int>(set) < l.texCount && l.tex[set] >= 0) {
      G(glTexCoordPointer(2, GL_FLOAT, stride, base + l.tex[set]));
      G(glEnableClientState(GL_TEXTURE_COORD_ARRAY));
    } else {
      G(glDisableClientState(GL_TEXTURE_COORD_ARRAY));
    }
  }
  const GLenum mode = PrimitiveMode(d.type);
  if (d.indices) {
    G(glDrawElements(mode, static_cast<GLsizei>(d.vertexCount),
                     d.indices32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, d.indices));
  } else {
    G(glDrawArrays(mode, 0, static_cast<GLsizei>(d.vertexCount)));
  }
}

void OpenGLBackEnd::Present(SurfaceImpl* back) {
  if (!ContextValid() || !back) return;
  SDL_Surface* screen = SDL_GetVideoSurface();
  if (!screen) return;
  BindTarget(back, nullptr);
  G(glDisable(GL_SCISSOR_TEST));
  G(gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo_));
  G(gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0));
  // The back buffer's row 0 is the top of the picture: flipped into the window.
  G(gl_.BlitFramebuffer(0, 0, static_cast<GLint>(back->width), static_cast<GLint>(back->height), 0,
                        screen->h, screen->w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST));
  SDL_GL_SwapBuffers();
  ++calls_;
  G(gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_));
}

void OpenGLBackEnd::ReadPixels(SurfaceImpl* s) {
  if (!ContextValid() || !s || s->pixels.empty()) return;
  // Only the colour attachment changes; the depth buffer stays attached.
  const GLuint name = ColourTexture(s);
  const GLuint level = s->container ? s->level : 0;
  G(gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_));
  if (name != attachedColour_ || level != attachedLevel_) {
    G(gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name,
                               static_cast<GLint>(level)));
    attachedColour_ = name;
    attachedLevel_ = level;
  }
  const PixelFormatGl f = GlFormat(s->format);
  G(glReadBuffer(GL_COLOR_ATTACHMENT0));
  G(glReadPixels(0, 0, static_cast<GLsizei>(s->width), static_cast<GLsizei>(s->height), f.format,
                 f.type, s->pixels.data()));
}

}  // namespace

std::unique_ptr<BackEnd> MakeOpenGLBackEnd() {
  SDL_Surface* screen = SDL_GetVideoSurface();
  if (!screen || !(screen->flags & SDL_OPENGL) || !glXGetCurrentContext()) return nullptr;
  GlFunctions f{};
  const bool ok = Load(f.ActiveTexture, "glActiveTexture") &&
                  Load(f.ClientActiveTexture, "glClientActiveTexture") &&
                  Load(f.BlendEquation, "glBlendEquation") &&
                  Load(f.GenFramebuffers, "glGenFramebuffers") &&
                  Load(f.DeleteFramebuffers, "glDeleteFramebuffers") &&
                  Load(f.BindFramebuffer, "glBindFramebuffer") &&
                  Load(f.FramebufferTexture2D, "glFramebufferTexture2D") &&
                  Load(f.FramebufferRenderbuffer, "glFramebufferRenderbuffer") &&
                  Load(f.GenRenderbuffers, "glGenRenderbuffers") &&
                  Load(f.DeleteRenderbuffers, "glDeleteRenderbuffers") &&
                  Load(f.BindRenderbuffer, "glBindRenderbuffer") &&
                  Load(f.RenderbufferStorage, "glRenderbufferStorage") &&
                  Load(f.BlitFramebuffer, "glBlitFramebuffer") &&
                  Load(f.CheckFramebufferStatus, "glCheckFramebufferStatus");
  if (!ok) return nullptr;
  Load(f.ProvokingVertex, "glProvokingVertex");
  return std::make_unique<OpenGLBackEnd>(f);
}

}  // namespace d3d8
