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
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <SDL/SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>

#include "D3D8Device.h"

namespace d3d8 {
namespace {

// Entry points that have to be asked for at run time, gathered in one table that MakeOpenGLBackEnd
// fills and the back end copies. Plain gl functions used beside them are linked directly. A slot
// whose lookup failed is null, so the optional ones must be tested before a call.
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
    PFNGLPROVOKINGVERTEXPROC ProvokingVertex; // may be null
    // ARB programs, for vertex and pixel shaders; null when the driver has none.
    PFNGLGENPROGRAMSARBPROC GenPrograms;
    PFNGLDELETEPROGRAMSARBPROC DeletePrograms;
    PFNGLBINDPROGRAMARBPROC BindProgram;
    PFNGLPROGRAMSTRINGARBPROC ProgramString;
    PFNGLPROGRAMENVPARAMETER4FVARBPROC ProgramEnvParameter4fv;
    PFNGLVERTEXATTRIBPOINTERARBPROC VertexAttribPointer;
    PFNGLENABLEVERTEXATTRIBARRAYARBPROC EnableVertexAttribArray;
    PFNGLDISABLEVERTEXATTRIBARRAYARBPROC DisableVertexAttribArray;
    // True when the whole group of program functions above was found. DrawNow tests this one flag
    // instead of each pointer, so a partly supported group counts as none and draws that need a
    // program are then skipped.
    bool programs;
};

// The slot is written even when the lookup fails, so a failed load leaves null there. The result
// lets required functions be chained with && and lets optional ones be loaded with the result
// ignored.
template <class T> bool Load(T& slot, const char* name) {
    slot = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    return slot != nullptr;
}

// The three values glTexImage2D wants: how OpenGL stores the texels, and the channel order and
// packing of the bytes in memory. ReadPixels uses the last two again to copy pixels out in the
// same layout.
struct PixelFormatGl {
    GLint internal;
    GLenum format;
    GLenum type;
};

// Direct3D names channels from the highest bit down, so A8R8G8B8 lies in memory as B, G, R, A and
// is described as GL_BGRA bytes. The _REV types do the same for 16-bit texels with alpha on top.
// Formats with an X take an RGB internal format: the unused bits are dropped and alpha then
// samples as 1. A format not listed is treated as A8R8G8B8.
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

// Shared by the depth, alpha and stencil tests. A value outside the list, D3DCMP_ALWAYS among
// them, lets everything pass.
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

// Serves both the source and the destination factor. A value without a case of its own gives
// GL_ONE, so the caller gets a valid enum whatever the render state holds.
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

// The two libraries use the short name for opposite things. Direct3D's INCR wraps and its INCRSAT
// stops at the limit, while OpenGL's GL_INCR stops and GL_INCR_WRAP wraps. With 8 stencil bits,
// 255 stays 255 under INCRSAT and becomes 0 under INCR. Mapping by similar name would swap them.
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

// Vertex order within each primitive is the same in both libraries, so vertices and indices pass
// through unchanged. Triangle lists take the default branch.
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

// Splits a packed A8R8G8B8 colour into the red, green, blue, alpha floats OpenGL takes. For
// example 0x80FF0000 gives 1, 0, 0 and 128/255, about 0.502. The top byte needs no mask because
// the type is unsigned.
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
    // The extra 1 separates "never sent" from generation 0. A new level has 0 here against
    // generation 0 + 1, so it is sent and 1 is stored; when its generation rises to 1, the
    // comparison is 1 against 2 and it is sent again. Zeroing the entries is therefore enough to
    // force a reload.
    std::vector<unsigned> uploaded; // generation + 1 of each level; 0 = never
    // Sampling parameters live in the OpenGL texture object and not in the unit, so they are
    // remembered here and not in GlStateCache. The starting values match no setting ApplySampler
    // produces, which makes its first call for a texture send all five.
    GLint wrapS = 0, wrapT = 0, minFilter = 0, magFilter = 0, baseLevel = -1;
};

// One record serves both kinds of surface: ColourTexture fills the first name and DepthBuffer the
// second, each on first use. Zero means not created in the present context.
struct GlSurface {
    GLuint texture = 0;      // colour surfaces that are not texture levels
    GLuint renderbuffer = 0; // depth surfaces
};

// What OpenGL was last told, so that a draw issues only what changed.
// Forgotten whenever a context starts.
class GlStateCache {
  public:
    // One slot for each OpenGL call whose arguments are compared as a group by Same. On/off
    // switches and per-unit state have their own storage, since a slot has no room for a
    // capability name or a unit number.
    enum Slot {
        kDepthFunc,
        kDepthMask,
        kFrontFace,
        kCullFace,
        kPolygonMode,
        kShadeModel,
        kAlphaFunc,
        kBlendFunc,
        kBlendEquation,
        kStencilFunc,
        kStencilOp,
        kStencilMask,
        kColorMask,
        kPolygonOffset,
        kViewport,
        kScissor,
        kDepthRange,
        kMatrixMode,
        kLightModel,
        kSlotCount
    };
    // The counter belongs to the back end and is held by reference, so calls issued in here and
    // calls counted by the G macro add up to one total. The counter must outlive the cache.
    explicit GlStateCache(unsigned long& calls) : calls_(calls) { Forget(); }
    // Puts each entry in a state that matches no request, so the next use of each setting reaches
    // OpenGL. The exception is attribArrays, set to 0 as a fact and not as unknown: a new context
    // starts with the generic arrays disabled, and AttribArrays works from the difference.
    void Forget() {
        caps_.clear();
        known_.fill(false);
        activeUnit_ = clientUnit_ = -1;
        for (int i = 0; i < kStages; ++i) {
            bound_[i] = kUnknown;
            textureOn_[i] = -1;
            texCoords_[i] = -1;
            envKnown_[i] = false;
        }
        projectionKnown_ = false;
        lightingKnown_ = false;
        pointerKnown_.fill(false);
        attribArrays = 0;
        colourWhite = normalZero = false;
        modelviewKnown = false;
        vertexProgram = fragmentProgram = kUnknown;
        framebufferKnown = false;
    }
    // Every other value of a slot, as integers (floats by their bits).
    bool Same(Slot slot, std::initializer_list<int64_t> values) {
        // Missing values are filled with zero, so the same slot must be asked with the same number
        // of values each time. A stencil function is kept as {func, ref, mask, 0}. The array holds
        // four, and a longer list would be copied past its end.
        std::array<int64_t, 4> v{};
        std::copy(values.begin(), values.end(), v.begin());
        if (known_[slot] && values_[slot] == v) return true;
        // The new values are recorded before the caller has told OpenGL anything. A false result
        // therefore obliges the caller to issue the call at once; otherwise the cache and OpenGL
        // disagree from then on.
        known_[slot] = true;
        values_[slot] = v;
        return false;
    }
    // Comparing bit patterns keeps fractions apart, where a conversion to an integer would make
    // 0.25 and 0.5 both 0. Two patterns for an equal number, such as 0.0 and -0.0, count as
    // different, which costs one extra call and nothing more.
    static int64_t Bits(float f) {
        int32_t i;
        std::memcpy(&i, &f, 4);
        return i;
    }
    // For switches that belong to the context as a whole. GL_TEXTURE_2D is a switch of each
    // texture unit, so it goes through UnitTexture; here one unit's value would be taken for that
    // of all.
    void Cap(GLenum cap, bool on) {
        auto it = caps_.find(cap);
        if (it != caps_.end() && it->second == on) return;
        caps_[cap] = on;
        ++calls_;
        if (on) {
            glEnable(cap);
        } else {
            glDisable(cap);
        }
    }
    void ClientArray(GLenum array, bool on) {
        // Client arrays share the map with the glEnable switches. The top bit keeps the two apart:
        // GL_VERTEX_ARRAY, 0x8074, is stored as 0x80008074, a value outside the range of the
        // capabilities used here.
        const GLenum key = array | 0x80000000u;
        auto it = caps_.find(key);
        if (it != caps_.end() && it->second == on) return;
        caps_[key] = on;
        ++calls_;
        if (on) {
            glEnableClientState(array);
        } else {
            glDisableClientState(array);
        }
    }
    // Selects the unit that glBindTexture, glTexParameter, glTexEnv and glEnable(GL_TEXTURE_2D)
    // act on. Texture-coordinate arrays follow a separate selection, which is why ClientUnit keeps
    // its own number.
    void ActiveUnit(const GlFunctions& gl, int unit) {
        if (activeUnit_ == unit) return;
        activeUnit_ = unit;
        ++calls_;
        gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    }
    void ClientUnit(const GlFunctions& gl, int unit) {
        if (clientUnit_ == unit) return;
        clientUnit_ = unit;
        ++calls_;
        gl.ClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    }
    // Binds on the active unit (unit 0 when none was chosen yet).
    void Bind(const GlFunctions& gl, GLuint name) {
        // After Forget the active unit is -1, which would be an index in front of bound_. Choosing
        // unit 0 here gives the array a proper index and makes the cached number true at the same
        // time.
        if (activeUnit_ < 0) ActiveUnit(gl, 0);
        if (bound_[activeUnit_] == name) return;
        bound_[activeUnit_] = name;
        ++calls_;
        glBindTexture(GL_TEXTURE_2D, name);
    }
    // Binds on that unit, choosing it only when the binding changes.
    void BindOn(const GlFunctions& gl, int unit, GLuint name) {
        // When the unit already holds the texture this returns without making the unit active.
        // Code that goes on to change texture parameters must therefore call ActiveUnit itself, as
        // ApplySampler does.
        if (bound_[unit] == name) return;
        ActiveUnit(gl, unit);
        Bind(gl, name);
    }
    // A deleted name may come back from glGenTextures: no unit holds it now.
    void Deleted(GLuint name) {
        // Without this, a new texture that received the same number would look bound already. Bind
        // would skip the call, and the upload that follows would go to whatever the unit really
        // holds.
        for (GLuint& b : bound_) {
            if (b == name) b = kUnknown;
        }
    }
    void UnitTexture(const GlFunctions& gl, int unit, bool on) {
        // The stored value has three states: -1 for unknown, 0 for off, 1 for on. The bool is
        // turned into an int so that -1 equals neither and the first request is issued.
        if (textureOn_[unit] == static_cast<int>(on)) return;
        ActiveUnit(gl, unit);
        textureOn_[unit] = on;
        ++calls_;
        if (on) {
            glEnable(GL_TEXTURE_2D);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
    }
    void TexCoordArray(const GlFunctions& gl, int unit, bool on) {
        if (texCoords_[unit] == static_cast<int>(on)) return;
        ClientUnit(gl, unit);
        texCoords_[unit] = on;
        ++calls_;
        if (on) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    // Where an array reads from: true when OpenGL was last told the same.
    // Client arrays are read when a draw is made, so a pointer told again
    // to the same memory says nothing new.
    struct Pointer {
        const void* at;
        GLint size;
        GLenum type;
        GLsizei stride;
        GLboolean normalised;
        bool operator==(const Pointer& o) const {
            return at == o.at && size == o.size && type == o.type && stride == o.stride &&
                   normalised == o.normalised;
        }
    };
    // Numbers the remembered pointers in one flat range: three conventional arrays, then one
    // texture-coordinate array for each stage, then sixteen generic attributes. Callers add the
    // unit to kTexCoordArray or the register to kAttribArray, so the order of these names fixes
    // where each block begins.
    enum Array { kVertexArray, kNormalArray, kColourArray, kTexCoordArray, kAttribArray = kTexCoordArray + kStages,
                 kArrayCount = kAttribArray + 16 };
    bool SamePointer(int array, const Pointer& p) {
        if (pointerKnown_[array] && pointers_[array] == p) return true;
        pointerKnown_[array] = true;
        pointers_[array] = p;
        return false;
    }
    // The generic attribute arrays enabled, one bit a register.
    unsigned attribArrays = 0;
    // Current values told with glColor and glNormal; a draw from an array of
    // that attribute leaves the current value undefined.
    bool colourWhite = false, normalZero = false;
    // Loading a matrix is skipped when these sixteen floats are what the modelview stack holds.
    // They stay in step because LoadModelview is the one place that loads that matrix.
    bool modelviewKnown = false;
    std::array<float, 16> modelview{};
    GLuint vertexProgram = kUnknown, fragmentProgram = kUnknown;
    bool framebufferKnown = false;
    // Drawing and reading have separate bindings because Present points just the drawing side at
    // the window. UseFramebuffer compares both, notices that one differs and binds the object
    // again.
    GLuint drawFramebuffer = 0, readFramebuffer = 0;
    // The texture environment of a unit: true when it already is `env`.
    bool SameEnvironment(int unit, const std::array<GLint, 32>& env) {
        // The array is laid out as ApplyStages builds it: 0 to 8 the colour half, 9 to 17 the
        // alpha half, 18 the texture factor, the rest zero. A match avoids the whole series of
        // glTexEnv calls for the unit.
        if (envKnown_[unit] && env_[unit] == env) return true;
        envKnown_[unit] = true;
        env_[unit] = env;
        return false;
    }
    // The key is sixteen matrix elements and two extra numbers. For an ordinary projection those
    // are the viewport's width and height, on which the half-pixel shift depends. Screen-space and
    // program projections put -1 or -2 in place of the width, a value no viewport gives, so the
    // three kinds cannot be mistaken for each other.
    bool SameProjection(const std::array<float, 18>& key) {
        if (projectionKnown_ && projection_ == key) return true;
        projectionKnown_ = true;
        projection_ = key;
        return false;
    }
    bool SameLighting(const std::vector<BYTE>& key) {
        if (lightingKnown_ && lighting_ == key) return true;
        lightingKnown_ = true;
        lighting_ = key;
        return false;
    }

  private:
    // Stands for a binding that is not known. Zero will not do, since it is a real binding meaning
    // no texture or no program.
    static constexpr GLuint kUnknown = 0xFFFFFFFFu;
    unsigned long& calls_;
    std::unordered_map<GLenum, bool> caps_;
    std::array<bool, kSlotCount> known_{};
    std::array<std::array<int64_t, 4>, kSlotCount> values_{};
    int activeUnit_ = -1, clientUnit_ = -1;
    GLuint bound_[kStages];
    int textureOn_[kStages];
    int texCoords_[kStages];
    bool envKnown_[kStages];
    std::array<GLint, 32> env_[kStages];
    bool projectionKnown_ = false;
    std::array<float, 18> projection_{};
    bool lightingKnown_ = false;
    std::vector<BYTE> lighting_;
    std::array<bool, kArrayCount> pointerKnown_{};
    std::array<Pointer, kArrayCount> pointers_{};
};

// Counts a call and yields its result, so it can stand inside an expression, as in the status test
// in Open. It names calls_ directly and so works in member functions of the back end.
#define G(call) (++calls_, call)

class OpenGLBackEnd final : public BackEnd {
  public:
    // The cache keeps a reference to calls_, so both live in the same object and the counter is
    // declared first. No OpenGL call is made here; set-up waits for the first Open, Draw or Clear
    // that finds a current context.
    explicit OpenGLBackEnd(const GlFunctions& f) : gl_(f), cache_(calls_) {}
    ~OpenGLBackEnd() override { Close(); }

    bool Open(SurfaceImpl* back, SurfaceImpl* depth) override;
    void Close() override;
    void Clear(const ClearCommand& c) override;
    void Draw(const DrawCommand& d) override;
    void Present(SurfaceImpl* back) override;
    void ReadPixels(SurfaceImpl* s) override;
    bool ReadStencil(SurfaceImpl* depth, const RECT& rect, uint8_t* out) override;
    void ForgetSurface(SurfaceImpl* s) override;
    void ForgetTexture(TextureImpl* t) override;
    unsigned long GlCalls() const override { return calls_; }
    // With no video surface the two outputs are left as they were, so the caller should give them
    // starting values.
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
    // Both bind the texture where they change it: on `unit`, or on the
    // active unit when it is negative.
    GlTexture* TextureOf(TextureImpl* t, int unit = -1);
    void Upload(TextureImpl* t, GlTexture* g, int unit = -1);
    void BindToChange(int unit, GLuint name);
    void BindTarget(SurfaceImpl* colour, SurfaceImpl* depth);
    void ApplyRenderStates(const DrawCommand& d);
    void ApplyTransforms(const DrawCommand& d);
    // True when the lights and material must be told again (lighting on and
    // something it depends on changed); turns lighting on or off.
    bool LightingChanged(const DrawCommand& d);
    void ApplyLighting(const DrawCommand& d);
    void ApplyStages(const DrawCommand& d, int* enabledUnits);
    // The sampling of the texture bound on a unit.
    void ApplySampler(int unit, GlTexture* g, const DWORD* stage, bool mipmapped);
    void ApplyEnvironment(const std::array<GLint, 32>& env);
    void ScissorTo(const D3DVIEWPORT8& v, SurfaceImpl* target);
    void ColourMask(bool r, bool g, bool b, bool a);
    void DepthMask(bool on);
    void StencilMask(DWORD mask);
    void MatrixMode(GLenum mode);
    // Makes our framebuffer object the one drawn into and read from.
    void UseFramebuffer();
    // Points an array at memory, telling OpenGL only what changed.
    void VertexPointer(GLint size, GLsizei stride, const void* at);
    void NormalPointer(GLsizei stride, const void* at);
    void ColourPointer(GLsizei stride, const void* at);
    void TexCoordPointer(int unit, GLint size, GLsizei stride, const void* at);
    void CurrentColourWhite();
    void CurrentNormalZero();
    // Leaves exactly the generic attribute arrays of `wanted` enabled.
    void AttribArrays(unsigned wanted);
    void BindProgram(GLenum target, GLuint name);
    void LoadModelview(const float* m);
    void Viewport(GLint x, GLint y, GLsizei w, GLsizei h, float minZ, float maxZ);
    // The program of that text, loaded once per context; 0 when OpenGL refuses it.
    GLuint Program(std::unordered_map<unsigned long, GLuint>& loaded, GLenum target, unsigned long id,
                   const std::string& text);
    void DrawWithPrograms(const DrawCommand& d);
    void DrawNow(const DrawCommand& d);
    // The colour and texture-coordinate arrays of a draw without programs
    // (vertex colour or opaque white; the coordinate set each stage names).
    void ColourAndTexCoordArrays(const DrawCommand& d, const BYTE* base, int units);
    void DrawPrimitives(const DrawCommand& d);
    // Plain triangle lists drawn one after another with nothing changed
    // between them go to OpenGL as one draw: their vertices are copied here
    // and drawn when something else comes.
    static bool Batchable(const DrawCommand& d);
    bool JoinsBatch(const DrawCommand& d) const;
    void StartBatch(const DrawCommand& d);
    void FlushBatch();
    static uint64_t TextureStamp(const TextureImpl* t);
    struct Batch {
        bool active = false;
        // A copy of the first draw's command. Its state and vertices pointers belong to the caller
        // and may be stale by the time the batch is drawn; FlushBatch replaces both with the
        // copies held below.
        DrawCommand command{};
        DeviceState state;
        std::vector<BYTE> vertices;
        // The sum of level generations of each texture when the batch began. A later draw with the
        // same texture pointer but a different sum sees new contents and cannot join.
        uint64_t stamps[kStages] = {};
    };
    Batch batch_;
    // While a batch is drawn its textures hold what they held when it began.
    bool keepTextures_ = false;

    GlFunctions gl_;
    std::unordered_map<unsigned long, GLuint> vertexPrograms_;
    std::unordered_map<unsigned long, GLuint> fragmentPrograms_;
    // The program constants OpenGL holds, valid while the flags are set.
    float vertexEnv_[96][4] = {};
    float pixelEnv_[8][4] = {};
    bool vertexEnvKnown_ = false, pixelEnvKnown_ = false;
    unsigned long calls_ = 0;
    GlStateCache cache_;
    std::vector<BYTE> lightingKey_;
    GLXContext context_ = nullptr;
    GLuint fbo_ = 0;
    GLuint whiteTexture_ = 0;
    GLuint attachedColour_ = 0;
    GLuint attachedLevel_ = 0;
    GLuint attachedDepth_ = 0;
    // Texture units in use, between 1 and kStages, set from the driver's limit in StartContext.
    // The loops over stages in the set-up code stop here, so stages beyond the driver's units are
    // not given to OpenGL.
    int units_ = 1;
    int maxLights_ = 8;
    // The sets own the records that front-end objects point to through backEnd. They let
    // StartContext reset and Close free all of them without asking the front end for a list.
    std::unordered_set<GlTexture*> textures_;
    std::unordered_set<GlSurface*> surfaces_;
    // Vertices rebuilt on the processor. OpenGL reads client arrays when the draw is issued, so
    // this memory has to outlast the pointer call; as members the buffers do, and they keep their
    // capacity from draw to draw.
    std::vector<GLfloat> scratchPositions_;
    std::vector<GLfloat> scratchNormals_;
    std::vector<DWORD> readScratch_;
};

// Names in this class mean something in the context they were made in and nowhere else. Setting a
// new video mode can replace that context, so the public operations compare before touching
// OpenGL.
bool OpenGLBackEnd::ContextValid() {
    return context_ && glXGetCurrentContext() == context_;
}

void OpenGLBackEnd::StartContext() {
    context_ = glXGetCurrentContext();
    // Must come before the first cached call below. Values remembered from the old context would
    // otherwise suppress calls the new one needs.
    cache_.Forget();
    // Objects of an earlier context are gone with it; textures come back from
    // their system-memory copies on first use.
    for (GlTexture* t : textures_) {
        t->name = 0;
        std::fill(t->uploaded.begin(), t->uploaded.end(), 0u);
        t->wrapS = t->wrapT = t->minFilter = t->magFilter = 0;
        t->baseLevel = -1;
    }
    for (GlSurface* s : surfaces_)
        s->texture = s->renderbuffer = 0;
    vertexPrograms_.clear();
    fragmentPrograms_.clear();
    vertexEnvKnown_ = pixelEnvKnown_ = false;
    G(gl_.GenFramebuffers(1, &fbo_));
    UseFramebuffer();
    // A new framebuffer object has nothing attached, and 0 in these fields says so. BindTarget
    // then attaches both targets on its first call.
    attachedColour_ = attachedLevel_ = attachedDepth_ = 0;
    // Uploads hand over rows that follow each other without padding. With OpenGL's default of 4, a
    // 24-bit texture three pixels wide would be read as 12 bytes a row instead of 9, and each row
    // would slip further.
    G(glPixelStorei(GL_UNPACK_ALIGNMENT, 1));
    G(glPixelStorei(GL_PACK_ALIGNMENT, 1));
    cache_.Cap(GL_DITHER, false);
    // Flat shading in Direct3D takes the colour of a primitive's first vertex, while OpenGL takes
    // the last unless told otherwise. Without this function flat-shaded primitives keep OpenGL's
    // choice.
    if (gl_.ProvokingVertex) G(gl_.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION));
    GLint units = 1, lights = 8;
    G(glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units));
    G(glGetIntegerv(GL_MAX_LIGHTS, &lights));
    // Clamped at both ends: the per-unit arrays have kStages entries, so a larger driver limit
    // would index past them, and at least one unit is assumed by the rest of the code.
    units_ = std::max(1, std::min<int>(units, kStages));
    maxLights_ = std::max(1, std::min<int>(lights, 8));
    // A stage with no texture reads opaque white, so that its operation on the
    // diffuse colour leaves that colour as it is.
    const DWORD white = 0xFFFFFFFFu;
    G(glGenTextures(1, &whiteTexture_));
    cache_.Bind(gl_, whiteTexture_);
    G(glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white));
    G(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST));
    G(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST));
}

GLuint OpenGLBackEnd::ColourTexture(SurfaceImpl* s) {
    // A surface that is a level of a texture has no OpenGL object of its own. Its container's
    // texture is used, and the caller passes the level when attaching it. Upload comes first so
    // that storage exists for the level to be attached.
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
        cache_.Bind(gl_, gs->texture);
        // There is one level. Saying so keeps the texture complete, which OpenGL requires of
        // something it draws into or samples; the default maximum level expects a longer chain.
        G(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0));
        G(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST));
        G(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST));
        // Null for the pixels reserves storage with undefined contents. What the target shows
        // before the first clear or draw is not defined.
        G(glTexImage2D(GL_TEXTURE_2D, 0, f.internal, static_cast<GLsizei>(s->width),
                       static_cast<GLsizei>(s->height), 0, f.format, f.type, nullptr));
    }
    return gs->texture;
}

// Creates the renderbuffer the first time the surface is used in a context and returns the same
// name after that. StartContext zeroes the name, so an old surface gets new, empty storage in a
// new context.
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

// Texture changes act on whatever the active unit has bound. A stage number picks its own unit,
// where the texture is wanted anyway; a negative one reuses the active unit. Either way the cache
// records the binding, so a stage whose texture was displaced is bound again later.
void OpenGLBackEnd::BindToChange(int unit, GLuint name) {
    if (unit >= 0) cache_.ActiveUnit(gl_, unit);
    cache_.Bind(gl_, name);
}

GlTexture* OpenGLBackEnd::TextureOf(TextureImpl* t, int unit) {
    auto* g = static_cast<GlTexture*>(t->backEnd);
    if (!g) {
        g = new GlTexture;
        g->uploaded.assign(t->levels.size(), 0u);
        textures_.insert(g);
        t->backEnd = g;
    }
    // Separate from the creation of the record because a record can outlive its name: after a
    // change of context the name is 0 while the record is still attached to the texture.
    if (!g->name) {
        G(glGenTextures(1, &g->name));
        BindToChange(unit, g->name);
        // Tells OpenGL how long the chain is. Its default expects levels down to 1x1, and a
        // shorter chain, say 256, 128 and 64, would count as incomplete under a mipmap filter and
        // not be sampled.
        G(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(t->levels.size()) - 1));
    }
    return g;
}

void OpenGLBackEnd::Upload(TextureImpl* t, GlTexture* g, int unit) {
    const PixelFormatGl f = GlFormat(t->format);
    const bool target = (t->usage & D3DUSAGE_RENDERTARGET) != 0;
    // A batch is drawn after the caller has moved on, and by then the memory copy may hold pixels
    // meant for later draws. StartBatch has already sent the right ones. Render targets pass this
    // test because they may still need storage, and for them no pixels are copied.
    if (keepTextures_ && !target) return;
    bool bound = false;
    for (size_t i = 0; i < t->levels.size(); ++i) {
        SurfaceImpl* s = t->levels[i];
        // An ordinary level is sent when its generation differs from the one OpenGL holds. A
        // render target's level is given storage once and then left alone, since sending it again
        // would wipe what was drawn into it.
        if (target ? g->uploaded[i] != 0 : g->uploaded[i] == s->generation + 1) continue;
        // The binding waits for the first level that needs sending, so a texture that is up to
        // date costs no OpenGL call here.
        if (!bound) {
            BindToChange(unit, g->name);
            bound = true;
        }
        G(glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), f.internal, static_cast<GLsizei>(s->width),
                       static_cast<GLsizei>(s->height), 0, f.format, f.type,
                       target ? nullptr : s->pixels.data()));
        g->uploaded[i] = s->generation + 1;
        s->cpuNewer = false;
        ++counters.uploads;
    }
}

// Attaches the targets of a draw or clear, changing just what differs from the last attachment. A
// null colour surface leaves the colour attachment in place, while a null depth surface detaches
// the depth buffer.
void OpenGLBackEnd::BindTarget(SurfaceImpl* colour, SurfaceImpl* depth) {
    UseFramebuffer();
    if (colour) {
        const GLuint name = ColourTexture(colour);
        const GLuint level = colour->container ? colour->level : 0;
        // The level is compared as well as the name, because two levels of one texture share a
        // name. Drawing into level 1 after level 0 has to attach again.
        if (name != attachedColour_ || level != attachedLevel_) {
            G(gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name,
                                       static_cast<GLint>(level)));
            attachedColour_ = name;
            attachedLevel_ = level;
        }
    }
    const GLuint rb = depth ? DepthBuffer(depth) : 0;
    if (rb != attachedDepth_) {
        // Depth and stencil are attached together, since each renderbuffer holds both. A name of 0
        // detaches them.
        G(gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb));
        attachedDepth_ = rb;
    }
}

// Draws what is waiting while the old targets are still good, sets up a new context if there is
// one, then attaches the given surfaces. It fails when no context is current or the driver will
// not draw into this combination of attachments.
bool OpenGLBackEnd::Open(SurfaceImpl* back, SurfaceImpl* depth) {
    if (ContextValid()) FlushBatch();
    // FlushBatch clears this itself. The line matters when the context has changed: the batch then
    // refers to objects that are gone, and it is dropped instead of drawn.
    batch_.active = false;
    if (!glXGetCurrentContext()) return false;
    if (!ContextValid()) StartContext();
    BindTarget(back, depth);
    return G(gl_.CheckFramebufferStatus(GL_FRAMEBUFFER)) == GL_FRAMEBUFFER_COMPLETE;
}

// OpenGL objects are deleted only while their own context is current. In another context the same
// numbers could belong to other objects. The records in memory are freed in both cases, and a
// second call finds empty sets and zero names.
void OpenGLBackEnd::Close() {
    if (ContextValid()) FlushBatch();
    batch_.active = false;
    if (ContextValid()) {
        for (GlTexture* t : textures_) {
            if (t->name) G(glDeleteTextures(1, &t->name));
        }
        for (GlSurface* s : surfaces_) {
            if (s->texture) G(glDeleteTextures(1, &s->texture));
            if (s->renderbuffer) G(gl_.DeleteRenderbuffers(1, &s->renderbuffer));
        }
        if (whiteTexture_) G(glDeleteTextures(1, &whiteTexture_));
        for (auto& p : vertexPrograms_)
            if (p.second) G(gl_.DeletePrograms(1, &p.second));
        for (auto& p : fragmentPrograms_)
            if (p.second) G(gl_.DeletePrograms(1, &p.second));
        // The window's framebuffer is bound before ours is deleted, and the cache is marked
        // unknown so that a later use does not rely on the old binding.
        G(gl_.BindFramebuffer(GL_FRAMEBUFFER, 0));
        cache_.framebufferKnown = false;
        if (fbo_) G(gl_.DeleteFramebuffers(1, &fbo_));
    }
    for (GlTexture* t : textures_)
        delete t;
    for (GlSurface* s : surfaces_)
        delete s;
    textures_.clear();
    surfaces_.clear();
    vertexPrograms_.clear();
    fragmentPrograms_.clear();
    whiteTexture_ = fbo_ = 0;
    context_ = nullptr;
}

void OpenGLBackEnd::ForgetSurface(SurfaceImpl* s) {
    // The waiting batch holds plain pointers to its targets and textures. It is drawn before the
    // surface goes away, or it would be drawn later through a dangling pointer.
    if (ContextValid()) FlushBatch();
    batch_.active = false;
    auto* gs = static_cast<GlSurface*>(s->backEnd);
    if (!gs) return;
    if (ContextValid()) {
        // Detached before deletion, and the remembered name cleared. If a new texture were given
        // the same number, BindTarget would otherwise take it for the one already attached and
        // skip attaching it.
        if (gs->texture && gs->texture == attachedColour_) {
            UseFramebuffer();
            G(gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0));
            attachedColour_ = 0;
        }
        if (gs->renderbuffer && gs->renderbuffer == attachedDepth_) {
            UseFramebuffer();
            G(gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0));
            attachedDepth_ = 0;
        }
        if (gs->texture) {
            cache_.Deleted(gs->texture);
            G(glDeleteTextures(1, &gs->texture));
        }
        if (gs->renderbuffer) G(gl_.DeleteRenderbuffers(1, &gs->renderbuffer));
    }
    surfaces_.erase(gs);
    delete gs;
    s->backEnd = nullptr;
}

void OpenGLBackEnd::ForgetTexture(TextureImpl* t) {
    // As with surfaces, a batch may be waiting with this texture in its command, so it has to be
    // drawn while the texture still exists.
    if (ContextValid()) FlushBatch();
    batch_.active = false;
    auto* g = static_cast<GlTexture*>(t->backEnd);
    if (!g) return;
    if (ContextValid() && g->name) {
        if (g->name == attachedColour_) {
            UseFramebuffer();
            G(gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0));
            attachedColour_ = 0;
        }
        cache_.Deleted(g->name);
        G(glDeleteTextures(1, &g->name));
    }
    textures_.erase(g);
    delete g;
    t->backEnd = nullptr;
}

// The rectangle goes to OpenGL without turning y over. glScissor counts from row 0, and in these
// targets row 0 is the top, so Direct3D's top-left coordinates already fit.
void OpenGLBackEnd::ScissorTo(const D3DVIEWPORT8& v, SurfaceImpl*) {
    cache_.Cap(GL_SCISSOR_TEST, true);
    if (!cache_.Same(GlStateCache::kScissor, {v.X, v.Y, v.Width, v.Height})) {
        G(glScissor(static_cast<GLint>(v.X), static_cast<GLint>(v.Y), static_cast<GLsizei>(v.Width),
                    static_cast<GLsizei>(v.Height)));
    }
}

void OpenGLBackEnd::ColourMask(bool r, bool g, bool b, bool a) {
    if (!cache_.Same(GlStateCache::kColorMask, {r, g, b, a})) {
        G(glColorMask(r ? GL_TRUE : GL_FALSE, g ? GL_TRUE : GL_FALSE, b ? GL_TRUE : GL_FALSE,
                      a ? GL_TRUE : GL_FALSE));
    }
}

void OpenGLBackEnd::DepthMask(bool on) {
    if (!cache_.Same(GlStateCache::kDepthMask, {on})) G(glDepthMask(on ? GL_TRUE : GL_FALSE));
}

void OpenGLBackEnd::StencilMask(DWORD mask) {
    if (!cache_.Same(GlStateCache::kStencilMask, {mask})) G(glStencilMask(mask));
}

void OpenGLBackEnd::MatrixMode(GLenum mode) {
    if (!cache_.Same(GlStateCache::kMatrixMode, {mode})) G(glMatrixMode(mode));
}

// Binding to GL_FRAMEBUFFER sets the drawing and the reading side together, so both cached names
// are written. After Present has moved the drawing side to the window, this call brings it back.
void OpenGLBackEnd::UseFramebuffer() {
    if (cache_.framebufferKnown && cache_.drawFramebuffer == fbo_ && cache_.readFramebuffer == fbo_) return;
    G(gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_));
    cache_.framebufferKnown = true;
    cache_.drawFramebuffer = cache_.readFramebuffer = fbo_;
}

void OpenGLBackEnd::VertexPointer(GLint size, GLsizei stride, const void* at) {
    if (!cache_.SamePointer(GlStateCache::kVertexArray, {at, size, GL_FLOAT, stride, GL_FALSE})) {
        G(glVertexPointer(size, GL_FLOAT, stride, at));
    }
}

void OpenGLBackEnd::NormalPointer(GLsizei stride, const void* at) {
    if (!cache_.SamePointer(GlStateCache::kNormalArray, {at, 3, GL_FLOAT, stride, GL_FALSE})) {
        G(glNormalPointer(GL_FLOAT, stride, at));
    }
    // Cleared even when the pointer was already known, because it is the draw from the array, not
    // the pointer call, that spoils the current normal.
    cache_.normalZero = false;
}

void OpenGLBackEnd::ColourPointer(GLsizei stride, const void* at) {
    // GL_BGRA in place of a component count makes OpenGL read four bytes as B, G, R, A, the memory
    // order of a Direct3D colour. Vertex colours can then be used where they lie, without being
    // copied and reordered.
    if (!cache_.SamePointer(GlStateCache::kColourArray, {at, GL_BGRA, GL_UNSIGNED_BYTE, stride, GL_TRUE})) {
        G(glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, at));
    }
    cache_.colourWhite = false;
}

void OpenGLBackEnd::TexCoordPointer(int unit, GLint size, GLsizei stride, const void* at) {
    if (!cache_.SamePointer(GlStateCache::kTexCoordArray + unit, {at, size, GL_FLOAT, stride, GL_FALSE})) {
        cache_.ClientUnit(gl_, unit);
        G(glTexCoordPointer(size, GL_FLOAT, stride, at));
    }
}

void OpenGLBackEnd::CurrentColourWhite() {
    // The current colour is used by vertices when no colour array is enabled. The flag stays true
    // from draw to draw until a colour array or a vertex program makes the current value
    // undefined.
    if (cache_.colourWhite) return;
    G(glColor4f(1.0f, 1.0f, 1.0f, 1.0f));
    cache_.colourWhite = true;
}

void OpenGLBackEnd::CurrentNormalZero() {
    if (cache_.normalZero) return;
    G(glNormal3f(0.0f, 0.0f, 0.0f));
    cache_.normalZero = true;
}

void OpenGLBackEnd::AttribArrays(unsigned wanted) {
    // The exclusive or leaves a bit for each array whose state must change. With 0b0011 enabled
    // and 0b0110 wanted the difference is 0b0101: array 0 is turned off, array 2 on, and array 1
    // is left alone.
    const unsigned change = cache_.attribArrays ^ wanted;
    if (!change) return;
    for (GLuint r = 0; r < 16; ++r) {
        if (!(change & (1u << r))) continue;
        if (wanted & (1u << r)) {
            G(gl_.EnableVertexAttribArray(r));
        } else {
            G(gl_.DisableVertexAttribArray(r));
        }
    }
    cache_.attribArrays = wanted;
}

void OpenGLBackEnd::BindProgram(GLenum target, GLuint name) {
    // Vertex and fragment programs have separate bindings. The reference picks the matching cache
    // entry, which is both compared and updated below.
    GLuint& bound = target == GL_VERTEX_PROGRAM_ARB ? cache_.vertexProgram : cache_.fragmentProgram;
    if (bound == name) return;
    G(gl_.BindProgram(target, name));
    bound = name;
}

void OpenGLBackEnd::LoadModelview(const float* m) {
    MatrixMode(GL_MODELVIEW);
    // The matrix mode is set before this test, so on return the modelview stack is selected
    // whether or not a matrix was loaded. The 64 bytes are the sixteen floats.
    if (cache_.modelviewKnown && std::memcmp(cache_.modelview.data(), m, 64) == 0) return;
    G(glLoadMatrixf(m));
    std::memcpy(cache_.modelview.data(), m, 64);
    cache_.modelviewKnown = true;
}

void OpenGLBackEnd::Clear(const ClearCommand& c) {
    // Clear and Draw may be the first calls after the context was replaced. Vertices waiting from
    // the old context are dropped, and without a current context there is nothing to clear.
    if (!ContextValid()) {
        batch_.active = false;
        if (!glXGetCurrentContext()) return;
        StartContext();
    }
    FlushBatch();
    BindTarget(c.colourTarget, c.depthTarget);
    // A clear writes whatever the write masks say.
    ColourMask(true, true, true, true);
    DepthMask(true);
    StencilMask(0xFFFFFFFFu);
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
    // glClear ignores the viewport but obeys the scissor rectangle. Direct3D limits a clear to the
    // viewport and to the given rectangles, so each area is cut out with the scissor.
    cache_.Cap(GL_SCISSOR_TEST, true);
    const LONG vx0 = static_cast<LONG>(c.viewport.X), vy0 = static_cast<LONG>(c.viewport.Y);
    const LONG vx1 = vx0 + static_cast<LONG>(c.viewport.Width);
    const LONG vy1 = vy0 + static_cast<LONG>(c.viewport.Height);
    const D3DRECT whole{vx0, vy0, vx1, vy1};
    // With no rectangles the loop runs once over the whole viewport, which saves a second path for
    // that case.
    const DWORD count = c.count ? c.count : 1;
    for (DWORD r = 0; r < count; ++r) {
        const D3DRECT& rect = c.count ? c.rects[r] : whole;
        // The part common to the rectangle and the viewport. For a viewport from 0,0 to 320,240
        // and a rectangle from 300,200 to 400,300, that is 300,200 to 320,240, given to glScissor
        // as 300, 200, 20, 40. An empty result is skipped, since a negative size is an error in
        // OpenGL.
        const LONG x0 = std::max(rect.x1, vx0), y0 = std::max(rect.y1, vy0);
        const LONG x1 = std::min(rect.x2, vx1), y1 = std::min(rect.y2, vy1);
        if (x0 >= x1 || y0 >= y1) continue;
        if (!cache_.Same(GlStateCache::kScissor, {x0, y0, x1 - x0, y1 - y0})) {
            G(glScissor(x0, y0, x1 - x0, y1 - y0));
        }
        G(glClear(bits));
    }
    // Marks the OpenGL copy as the newer one, the counterpart of cpuNewer, which Upload clears.
    if (c.colourTarget) c.colourTarget->gpuNewer = true;
}

// Carries the Direct3D render states over to OpenGL, each through the cache. When a feature is
// off, its detail settings are left as they were, because OpenGL ignores them until the feature is
// enabled and they are then compared again.
void OpenGLBackEnd::ApplyRenderStates(const DrawCommand& d) {
    const DWORD* rs = d.state->renderStates;
    if (rs[D3DRS_ZENABLE] != D3DZB_FALSE && d.depth) {
        cache_.Cap(GL_DEPTH_TEST, true);
        const GLenum f = Compare(rs[D3DRS_ZFUNC]);
        if (!cache_.Same(GlStateCache::kDepthFunc, {f})) G(glDepthFunc(f));
        DepthMask(rs[D3DRS_ZWRITEENABLE] != 0);
    } else {
        // With the depth test off OpenGL writes no depth either, so the depth mask needs no change
        // here.
        cache_.Cap(GL_DEPTH_TEST, false);
    }
    // Culling is by winding as seen on the screen; the picture is upside down
    // for OpenGL, which sees every winding reversed.
    const DWORD cull = rs[D3DRS_CULLMODE];
    if (cull == D3DCULL_CW || cull == D3DCULL_CCW) {
        cache_.Cap(GL_CULL_FACE, true);
        // D3DCULL_CW removes triangles that are clockwise on the screen and keeps the
        // counter-clockwise ones. OpenGL sees those kept ones as clockwise, so GL_CW is named the
        // front and the back is culled. The culled side stays GL_BACK throughout; only the meaning
        // of front changes.
        const GLenum front = cull == D3DCULL_CW ? GL_CW : GL_CCW;
        if (!cache_.Same(GlStateCache::kFrontFace, {front})) G(glFrontFace(front));
        if (!cache_.Same(GlStateCache::kCullFace, {GL_BACK})) G(glCullFace(GL_BACK));
    } else {
        cache_.Cap(GL_CULL_FACE, false);
    }
    const DWORD fill = rs[D3DRS_FILLMODE];
    const GLenum polygon = fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL;
    if (!cache_.Same(GlStateCache::kPolygonMode, {polygon})) {
        G(glPolygonMode(GL_FRONT_AND_BACK, polygon));
    }
    const GLenum shade = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH;
    if (!cache_.Same(GlStateCache::kShadeModel, {shade})) G(glShadeModel(shade));
    if (rs[D3DRS_ALPHATESTENABLE]) {
        cache_.Cap(GL_ALPHA_TEST, true);
        const GLenum f = Compare(rs[D3DRS_ALPHAFUNC]);
        const DWORD ref = rs[D3DRS_ALPHAREF] & 0xFF;
        if (!cache_.Same(GlStateCache::kAlphaFunc, {f, ref})) {
            // Direct3D gives the reference as 0 to 255 and OpenGL wants 0 to 1; 128 becomes about
            // 0.502. The integer is what the cache compares, so no rounding is involved in
            // deciding whether it changed.
            G(glAlphaFunc(f, static_cast<GLfloat>(ref) / 255.0f));
        }
    } else {
        cache_.Cap(GL_ALPHA_TEST, false);
    }
    if (rs[D3DRS_ALPHABLENDENABLE]) {
        cache_.Cap(GL_BLEND, true);
        const GLenum src = BlendFactor(rs[D3DRS_SRCBLEND]), dst = BlendFactor(rs[D3DRS_DESTBLEND]);
        if (!cache_.Same(GlStateCache::kBlendFunc, {src, dst})) G(glBlendFunc(src, dst));
        const GLenum eq = BlendEquation(rs[D3DRS_BLENDOP]);
        if (!cache_.Same(GlStateCache::kBlendEquation, {eq})) G(gl_.BlendEquation(eq));
    } else {
        cache_.Cap(GL_BLEND, false);
    }
    // The renderbuffer has stencil bits whatever the format, so the format itself is asked. A
    // depth format without stencil then behaves as if it had none.
    if (rs[D3DRS_STENCILENABLE] && d.depth && DescribeFormat(d.depth->format).stencil) {
        cache_.Cap(GL_STENCIL_TEST, true);
        const GLenum f = Compare(rs[D3DRS_STENCILFUNC]);
        if (!cache_.Same(GlStateCache::kStencilFunc, {f, rs[D3DRS_STENCILREF], rs[D3DRS_STENCILMASK]})) {
            G(glStencilFunc(f, static_cast<GLint>(rs[D3DRS_STENCILREF]), rs[D3DRS_STENCILMASK]));
        }
        const GLenum fail = StencilOp(rs[D3DRS_STENCILFAIL]), zfail = StencilOp(rs[D3DRS_STENCILZFAIL]);
        const GLenum pass = StencilOp(rs[D3DRS_STENCILPASS]);
        if (!cache_.Same(GlStateCache::kStencilOp, {fail, zfail, pass})) {
            G(glStencilOp(fail, zfail, pass));
        }
        StencilMask(rs[D3DRS_STENCILWRITEMASK]);
    } else {
        cache_.Cap(GL_STENCIL_TEST, false);
    }
    const DWORD mask = rs[D3DRS_COLORWRITEENABLE];
    ColourMask((mask & D3DCOLORWRITEENABLE_RED) != 0, (mask & D3DCOLORWRITEENABLE_GREEN) != 0,
               (mask & D3DCOLORWRITEENABLE_BLUE) != 0, (mask & D3DCOLORWRITEENABLE_ALPHA) != 0);
    if (rs[D3DRS_ZBIAS]) {
        cache_.Cap(GL_POLYGON_OFFSET_FILL, true);
        if (!cache_.Same(GlStateCache::kPolygonOffset, {rs[D3DRS_ZBIAS]})) {
            // A larger bias brings a surface nearer to the viewer in Direct3D, and nearer is a
            // smaller depth, hence the minus sign. The slope factor is 0, so the shift is the same
            // at any angle. A bias of 4 moves the polygon by four of the smallest depth steps.
            G(glPolygonOffset(0.0f, -static_cast<GLfloat>(rs[D3DRS_ZBIAS])));
        }
    } else {
        cache_.Cap(GL_POLYGON_OFFSET_FILL, false);
    }
    cache_.Cap(GL_NORMALIZE, rs[D3DRS_NORMALIZENORMALS] != 0);
    cache_.Cap(GL_FOG, false);
}

void OpenGLBackEnd::Viewport(GLint x, GLint y, GLsizei w, GLsizei h, float minZ, float maxZ) {
    if (!cache_.Same(GlStateCache::kViewport, {x, y, w, h})) G(glViewport(x, y, w, h));
    if (!cache_.Same(GlStateCache::kDepthRange, {GlStateCache::Bits(minZ), GlStateCache::Bits(maxZ)})) {
        G(glDepthRange(minZ, maxZ));
    }
}

// Sets the scissor, viewport, projection and modelview, and the lighting where it changed. The
// draw must have a colour target, because screen-space vertices are scaled by its size. On return
// the modelview is the full world and view matrix, or the identity for screen-space vertices.
void OpenGLBackEnd::ApplyTransforms(const DrawCommand& d) {
    const DeviceState& s = *d.state;
    const D3DVIEWPORT8& v = s.viewport;
    // OpenGL clips primitives to the view volume but lets wide lines and points spill past the
    // viewport. The scissor keeps all drawing inside it, and for screen-space vertices, whose
    // OpenGL viewport is the whole target, it is the sole limit.
    ScissorTo(v, d.colour);
    if (d.layout.transformed) {
        // Screen-space vertices: pixels, with Direct3D's pixel centres.
        const GLfloat w = static_cast<GLfloat>(d.colour->width);
        const GLfloat h = static_cast<GLfloat>(d.colour->height);
        // Maps pixels to OpenGL's -1 to 1. In a target 640 wide, x = 0 becomes 1/640 - 1, which
        // the viewport turns into 0.5, the centre of OpenGL's first pixel. Depth 0 to 1 becomes -1
        // to 1. Y is not turned over, since y = 0 should land in row 0.
        const GLfloat screen[16] = {2.0f / w, 0,   0, 0,    0, 2.0f / h,        0,
                                    0,        0,   0, 2.0f, 0, 1.0f / w - 1.0f, 1.0f / h - 1.0f,
                                    -1.0f,    1.0f};
        Viewport(0, 0, static_cast<GLsizei>(d.colour->width), static_cast<GLsizei>(d.colour->height), 0.0f,
                 1.0f);
        std::array<float, 18> key;
        std::copy(screen, screen + 16, key.begin());
        key[16] = -1.0f; // marks the screen-space projection
        key[17] = 0.0f;
        if (!cache_.SameProjection(key)) {
            MatrixMode(GL_PROJECTION);
            G(glLoadMatrixf(screen));
        }
        static const GLfloat identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        LoadModelview(identity);
        cache_.Cap(GL_LIGHTING, false);
        return;
    }
    Viewport(static_cast<GLint>(v.X), static_cast<GLint>(v.Y), static_cast<GLsizei>(v.Width),
             static_cast<GLsizei>(v.Height), v.MinZ, v.MaxZ);
    // Row-vector matrices load into OpenGL as they are (OpenGL reads them as
    // the transposes it multiplies column vectors by). The fix-up in front turns
    // y over, takes depth from 0..1 to -1..1 and shifts by half a pixel.
    const GLfloat vw = static_cast<GLfloat>(v.Width), vh = static_cast<GLfloat>(v.Height);
    std::array<float, 18> key;
    std::memcpy(key.data(), &s.projection._11, 64);
    key[16] = vw;
    key[17] = vh;
    // OpenGL's eye looks down -z, Direct3D's down +z: eye space is turned over
    // in z between the two (the third column of the view and the third row of
    // the projection negated, which cancel), so that OpenGL's viewer at
    // infinity lies behind the camera as Direct3D's does.
    if (!cache_.SameProjection(key)) {
        // Written in columns: the last four numbers are added in proportion to w. Clip-space y is
        // negated, z becomes 2z - w, and x and y gain w/vw and w/vh, half a pixel once divided by
        // w. Depth 0 thus ends at -1 and depth w at 1 after the division.
        const GLfloat fixUp[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 2, 0, 1.0f / vw, 1.0f / vh, -1, 1};
        GLfloat projection[16];
        std::memcpy(projection, &s.projection._11, sizeof(projection));
        // Elements 8 to 11 are the third row, the one that multiplies eye-space z. With z negated
        // by the view below, a point 5 units ahead arrives as -5, meets a negated row and gives
        // the same clip position as before.
        for (int i = 8; i < 12; ++i)
            projection[i] = -projection[i];
        MatrixMode(GL_PROJECTION);
        // The fix-up is loaded first and the projection multiplied after it, so a vertex passes
        // through the projection first and the fix-up last.
        G(glLoadMatrixf(fixUp));
        G(glMultMatrixf(projection));
    }
    GLfloat view[16];
    std::memcpy(view, &s.view._11, sizeof(view));
    for (int i = 2; i < 16; i += 4)
        view[i] = -view[i];
    // The world and the view as one matrix (row vectors: world first), made
    // here so that a draw whose matrices did not change loads nothing.
    GLfloat modelview[16];
    const float* w = &s.world._11;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            modelview[4 * r + c] =
                w[4 * r] * view[c] + w[4 * r + 1] * view[4 + c] + w[4 * r + 2] * view[8 + c] + w[4 * r + 3] * view[12 + c];
        }
    }
    // Lights are given in world space: placed while only the view is loaded.
    if (LightingChanged(d)) {
        LoadModelview(view);
        ApplyLighting(d);
    }
    LoadModelview(modelview);
}

bool OpenGLBackEnd::LightingChanged(const DrawCommand& d) {
    const DeviceState& s = *d.state;
    const DWORD* rs = s.renderStates;
    if (!rs[D3DRS_LIGHTING]) {
        cache_.Cap(GL_LIGHTING, false);
        return false;
    }
    cache_.Cap(GL_LIGHTING, true);
    // Everything the lighting set-up below depends on: when it is what OpenGL
    // was given last, nothing needs saying again.
    const bool colourVertex = rs[D3DRS_COLORVERTEX] && d.layout.diffuse >= 0;
    const DWORD keyStates[8] = {rs[D3DRS_AMBIENT],
                                rs[D3DRS_LOCALVIEWER],
                                rs[D3DRS_SPECULARENABLE],
                                colourVertex,
                                rs[D3DRS_DIFFUSEMATERIALSOURCE],
                                rs[D3DRS_AMBIENTMATERIALSOURCE],
                                rs[D3DRS_EMISSIVEMATERIALSOURCE],
                                0};
    lightingKey_.clear();
    auto append = [&](const void* p, size_t n) {
        const BYTE* b = static_cast<const BYTE*>(p);
        lightingKey_.insert(lightingKey_.end(), b, b + n);
    };
    append(keyStates, sizeof(keyStates));
    // The view is in the key because lights are stored by OpenGL in eye space and must be placed
    // again when the camera moves. The world matrix is left out: it does not affect them, so many
    // objects can share one set-up.
    append(&s.view, sizeof(s.view));
    append(&s.material, sizeof(s.material));
    for (const auto& entry : s.lights) {
        // Disabled lights are left out, so changing one does not cause any work. Enabling or
        // disabling a light changes the length of the key and so is noticed.
        if (!entry.second.enabled) continue;
        append(&entry.first, sizeof(entry.first));
        append(&entry.second.light, sizeof(entry.second.light));
    }
    return !cache_.SameLighting(lightingKey_);
}

// Called with the view alone in the modelview matrix, as light positions and spot directions need.
// It sends the material and the lights in full, since LightingChanged has already established that
// something differs.
void OpenGLBackEnd::ApplyLighting(const DrawCommand& d) {
    const DeviceState& s = *d.state;
    const DWORD* rs = s.renderStates;
    const bool colourVertex = rs[D3DRS_COLORVERTEX] && d.layout.diffuse >= 0;
    GLfloat ambient[4];
    ColourOf(rs[D3DRS_AMBIENT], ambient);
    ambient[3] = 1.0f;
    G(glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient));
    G(glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, rs[D3DRS_LOCALVIEWER] ? GL_TRUE : GL_FALSE));
    const bool specular = rs[D3DRS_SPECULARENABLE] != 0;
    // With a separate specular colour the highlight is added after texturing, as Direct3D does. In
    // the single-colour mode it would be multiplied by the texture and darkened with it.
    G(glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, specular ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR));
    // While colour tracking is on, the current colour overwrites the tracked material values and
    // glMaterial calls for them have no effect. It is turned off so that the values below are
    // accepted, then turned on again if needed.
    cache_.Cap(GL_COLOR_MATERIAL, false);
    const D3DMATERIAL8& m = s.material;
    const GLfloat zero[4] = {0, 0, 0, 0};
    G(glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m.Diffuse.r));
    G(glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m.Ambient.r));
    G(glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular ? &m.Specular.r : zero));
    G(glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m.Emissive.r));
    // OpenGL accepts exponents from 0 to 128 and rejects others with an error, which would leave
    // the previous material's shininess in force.
    G(glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::min(128.0f, std::max(0.0f, m.Power))));
    // The vertex colour stands in for the material colours whose source says so.
    if (colourVertex) {
        const bool diffuse = rs[D3DRS_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
        const bool amb = rs[D3DRS_AMBIENTMATERIALSOURCE] == D3DMCS_COLOR1;
        const bool emissive = rs[D3DRS_EMISSIVEMATERIALSOURCE] == D3DMCS_COLOR1;
        GLenum track = 0;
        // OpenGL follows the vertex colour with a single setting, and ambient with diffuse is the
        // one pair it offers. The order here is therefore a priority: diffuse and ambient are
        // considered first, and emission is tracked when neither of them is.
        if (diffuse && amb)
            track = GL_AMBIENT_AND_DIFFUSE;
        else if (diffuse)
            track = GL_DIFFUSE;
        else if (amb)
            track = GL_AMBIENT;
        else if (emissive)
            track = GL_EMISSION;
        if (track) {
            G(glColorMaterial(GL_FRONT_AND_BACK, track));
            cache_.Cap(GL_COLOR_MATERIAL, true);
        }
    }
    int used = 0;
    for (const auto& entry : s.lights) {
        if (!entry.second.enabled || used >= maxLights_) continue;
        const D3DLIGHT8& l = entry.second.light;
        // OpenGL's lights are filled without gaps in the order met, whatever index Direct3D stores
        // them under: enabled lights 2 and 5 take GL_LIGHT0 and GL_LIGHT1. Once maxLights_ are in
        // use the remaining ones are passed over.
        const GLenum id = GL_LIGHT0 + static_cast<GLenum>(used++);
        cache_.Cap(id, true);
        G(glLightfv(id, GL_DIFFUSE, &l.Diffuse.r));
        G(glLightfv(id, GL_SPECULAR, &l.Specular.r));
        G(glLightfv(id, GL_AMBIENT, &l.Ambient.r));
        if (l.Type == D3DLIGHT_DIRECTIONAL) {
            // Direct3D gives the direction the light travels; OpenGL the way to it.
            const GLfloat towards[4] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0.0f};
            G(glLightfv(id, GL_POSITION, towards));
            // The same OpenGL light may have been a spot or an attenuated point light before.
            // These four values undo that; otherwise a directional light would inherit the old
            // cone.
            G(glLightf(id, GL_SPOT_CUTOFF, 180.0f));
            G(glLightf(id, GL_CONSTANT_ATTENUATION, 1.0f));
            G(glLightf(id, GL_LINEAR_ATTENUATION, 0.0f));
            G(glLightf(id, GL_QUADRATIC_ATTENUATION, 0.0f));
            continue;
        }
        const GLfloat at[4] = {l.Position.x, l.Position.y, l.Position.z, 1.0f};
        G(glLightfv(id, GL_POSITION, at));
        // Intensity is divided by the attenuation sum, so three zeros would mean a division by
        // zero. A constant of 1 makes such a light keep its strength at any distance.
        const bool noAttenuation = l.Attenuation0 == 0 && l.Attenuation1 == 0 && l.Attenuation2 == 0;
        G(glLightf(id, GL_CONSTANT_ATTENUATION, noAttenuation ? 1.0f : l.Attenuation0));
        G(glLightf(id, GL_LINEAR_ATTENUATION, l.Attenuation1));
        G(glLightf(id, GL_QUADRATIC_ATTENUATION, l.Attenuation2));
        if (l.Type == D3DLIGHT_SPOT) {
            const GLfloat dir[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
            G(glLightfv(id, GL_SPOT_DIRECTION, dir));
            // Phi is the full cone in radians, and OpenGL wants half of it in degrees. A Phi of
            // 1.0472, or 60 degrees, gives 30. Values above 90 are an error, apart from 180, which
            // means no cone at all.
            G(glLightf(id, GL_SPOT_CUTOFF, std::min(90.0f, l.Phi * 0.5f * 57.29578f)));
            G(glLightf(id, GL_SPOT_EXPONENT, std::min(128.0f, std::max(0.0f, l.Falloff))));
        } else {
            G(glLightf(id, GL_SPOT_CUTOFF, 180.0f));
        }
    }
    // Turns off lights left over from a larger set. Going from three lights to one has to switch
    // off GL_LIGHT1 and GL_LIGHT2, or they would go on shining.
    for (int i = used; i < maxLights_; ++i)
        cache_.Cap(GL_LIGHT0 + static_cast<GLenum>(i), false);
}

// True when a stage whose texture reads opaque white hands on exactly what
// came into it, in colour and in alpha: a multiplication by the white texture
// or a selection of the current colour (the diffuse colour at stage 0).
bool PassesThroughWithoutTexture(int stage, const DWORD* st) {
    auto current = [&](DWORD arg) {
        return arg == D3DTA_CURRENT || (stage == 0 && arg == D3DTA_DIFFUSE);
    };
    auto white = [](DWORD arg) { return arg == D3DTA_TEXTURE; };
    auto identity = [&](DWORD op, DWORD a1, DWORD a2, bool alpha) {
        switch (op) {
        case D3DTOP_MODULATE:
            return (current(a1) && white(a2)) || (white(a1) && current(a2));
        case D3DTOP_SELECTARG1:
            return current(a1);
        case D3DTOP_SELECTARG2:
            return current(a2);
        case D3DTOP_DISABLE:
            return alpha; // the alpha of a running stage is then passed on
        default:
            return false;
        }
    };
    return identity(st[D3DTSS_COLOROP], st[D3DTSS_COLORARG1], st[D3DTSS_COLORARG2], false) &&
           identity(st[D3DTSS_ALPHAOP], st[D3DTSS_ALPHAARG1], st[D3DTSS_ALPHAARG2], true);
}

// The mask removes the modifier bits, which Operand deals with. D3DTA_CURRENT falls to the default
// and becomes GL_PREVIOUS, which at the first unit is the primary colour, just as Direct3D's
// current colour at stage 0 is the diffuse one.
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

// Says which part of a source is used. The alpha half can take nothing but alpha, and so can a
// colour argument marked to repeat its alpha in all channels. The complement flag selects one
// minus the value.
GLint Operand(DWORD arg, bool alpha) {
    const bool complement = (arg & D3DTA_COMPLEMENT) != 0;
    if (alpha || (arg & D3DTA_ALPHAREPLICATE)) return complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    return complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// One half (colour or alpha) of a stage as OpenGL's combiner takes it: mode,
// argument count, three sources with their operands, scale.
void Combine(bool alpha, DWORD op, DWORD arg1, DWORD arg2, DWORD arg0, GLint* out) {
    GLint mode = GL_MODULATE;
    DWORD args[3] = {arg1, arg2, D3DTA_CURRENT};
    int count = 2;
    GLfloat scale = 1.0f;
    bool alphaThird = false;
    switch (op) {
    case D3DTOP_DISABLE: // the alpha of a stage whose colour runs: passed on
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
        // OpenGL computes first * third + second * (1 - third). That is Direct3D's blend of
        // argument 1 over argument 2 with the chosen alpha as the weight, so the arguments keep
        // their places and just the weight is added.
        mode = GL_INTERPOLATE;
        count = 3;
        alphaThird = true;
        args[2] = op == D3DTOP_BLENDDIFFUSEALPHA   ? D3DTA_DIFFUSE
                  : op == D3DTOP_BLENDFACTORALPHA  ? D3DTA_TFACTOR
                  : op == D3DTOP_BLENDCURRENTALPHA ? D3DTA_CURRENT
                                                   : D3DTA_TEXTURE;
        break;
    case D3DTOP_DOTPRODUCT3:
        // OpenGL has no dot product for the alpha half. GL_DOT3_RGBA in the colour half also
        // writes its result to alpha and overrides the alpha half, which therefore needs no more
        // than some valid mode.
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
    out[0] = mode;
    out[1] = count;
    for (int k = 0; k < 3; ++k) {
        // Places beyond the count are zeroed, not left as they were. The arrays are compared whole
        // in SameEnvironment, and leftovers would make equal settings look different.
        out[2 + 2 * k] = k < count ? Source(args[k]) : 0;
        out[3 + 2 * k] = k < count ? Operand(args[k], alpha || (alphaThird && k == 2)) : 0;
    }
    out[8] = static_cast<GLint>(scale);
}

// Works out the five sampling parameters and sends those that differ from what the texture was
// last given. The texture must already be bound on the unit, and the level limit must already be
// within the chain; both callers see to that first.
void OpenGLBackEnd::ApplySampler(int unit, GlTexture* g, const DWORD* st, bool mipmapped) {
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
    // Mipmap filters are chosen just for textures with more than one level; otherwise the plain
    // filter stays. The first word of OpenGL's name is the filter within a level and the second
    // the one between levels: linear with a mip filter of point gives GL_LINEAR_MIPMAP_NEAREST.
    if (mipmapped && st[D3DTSS_MIPFILTER] == D3DTEXF_POINT) {
        min = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    } else if (mipmapped && st[D3DTSS_MIPFILTER] >= D3DTEXF_LINEAR) {
        min = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
    const GLint s = wrap(st[D3DTSS_ADDRESSU]), t = wrap(st[D3DTSS_ADDRESSV]);
    // Direct3D's MAXMIPLEVEL is the largest level that may be used, counted from 0, which is what
    // OpenGL calls the base level. A value of 2 keeps levels 0 and 1 from being sampled.
    const GLint base = static_cast<GLint>(st[D3DTSS_MAXMIPLEVEL]);
    if (g->wrapS == s && g->wrapT == t && g->minFilter == min && g->magFilter == mag && g->baseLevel == base) return;
    // BindOn may have found the texture in place and left another unit active. Without this the
    // parameters would change the texture of that other unit.
    cache_.ActiveUnit(gl_, unit);
    if (g->wrapS != s) G(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, g->wrapS = s));
    if (g->wrapT != t) G(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, g->wrapT = t));
    if (g->minFilter != min) G(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, g->minFilter = min));
    if (g->magFilter != mag) G(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, g->magFilter = mag));
    if (g->baseLevel != base) G(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, g->baseLevel = base));
}

void OpenGLBackEnd::ApplyEnvironment(const std::array<GLint, 32>& env) {
    static const GLenum kSrc[2][3] = {{GL_SOURCE0_RGB, GL_SOURCE1_RGB, GL_SOURCE2_RGB},
                                      {GL_SOURCE0_ALPHA, GL_SOURCE1_ALPHA, GL_SOURCE2_ALPHA}};
    static const GLenum kOp[2][3] = {{GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB},
                                     {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA}};
    G(glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE));
    for (int half = 0; half < 2; ++half) {
        // Each half takes nine integers, so the colour half starts at 0 and the alpha half at 9.
        // Sources beyond the count are not sent, because the mode does not read them.
        const GLint* e = &env[9 * half];
        G(glTexEnvi(GL_TEXTURE_ENV, half ? GL_COMBINE_ALPHA : GL_COMBINE_RGB, e[0]));
        for (int k = 0; k < e[1]; ++k) {
            G(glTexEnvi(GL_TEXTURE_ENV, kSrc[half][k], e[2 + 2 * k]));
            G(glTexEnvi(GL_TEXTURE_ENV, kOp[half][k], e[3 + 2 * k]));
        }
        G(glTexEnvf(GL_TEXTURE_ENV, half ? GL_ALPHA_SCALE : GL_RGB_SCALE, static_cast<GLfloat>(e[8])));
    }
    GLfloat factor[4];
    ColourOf(static_cast<D3DCOLOR>(env[18]), factor);
    G(glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor));
}

// Sets up texture, sampling and combiner for the running stages and turns the other units off. The
// number returned is one past the last running stage, and ColourAndTexCoordArrays uses it to
// decide which units need coordinates.
void OpenGLBackEnd::ApplyStages(const DrawCommand& d, int* enabledUnits) {
    const DeviceState& s = *d.state;
    int enabled = 0;
    for (int i = 0; i < units_; ++i) {
        const DWORD* st = s.stageStates[i];
        // Direct3D's chain ends at the first disabled stage. If stage 2 of four is disabled,
        // enabled stays at 2; at stage 3 the test 2 < 3 holds, and that unit is turned off
        // whatever its own states say.
        if (enabled < i || st[D3DTSS_COLOROP] == D3DTOP_DISABLE) {
            cache_.UnitTexture(gl_, i, false);
            continue;
        }
        enabled = i + 1;
        TextureImpl* t = d.textures[i];
        if (t && t->Alive() && !t->levels.empty()) {
            GlTexture* g = TextureOf(t, i);
            Upload(t, g, i);
            // TextureOf and Upload bind only when they have something to change. For a texture
            // that is ready they do nothing, and this call is what puts it on the unit.
            cache_.BindOn(gl_, i, g->name);
            // Limited to the last level of the chain: with 4 levels a setting of 9 becomes 3. A
            // base level past the end would leave the texture without any usable level. The states
            // are copied so that the caller's own are not altered.
            const DWORD base =
                std::min<DWORD>(st[D3DTSS_MAXMIPLEVEL], static_cast<DWORD>(t->levels.size() - 1));
            DWORD clamped[D3DTSS_STATE_COUNT];
            std::memcpy(clamped, st, sizeof(clamped));
            clamped[D3DTSS_MAXMIPLEVEL] = base;
            ApplySampler(i, g, clamped, t->levels.size() > 1);
        } else if (PassesThroughWithoutTexture(i, st)) {
            // Nothing to sample: OpenGL skips a unit without a texture.
            cache_.UnitTexture(gl_, i, false);
            continue;
        } else {
            cache_.BindOn(gl_, i, whiteTexture_);
        }
        cache_.UnitTexture(gl_, i, true);
        std::array<GLint, 32> env{};
        Combine(false, st[D3DTSS_COLOROP], st[D3DTSS_COLORARG1], st[D3DTSS_COLORARG2], st[D3DTSS_COLORARG0],
                &env[0]);
        Combine(true, st[D3DTSS_ALPHAOP], st[D3DTSS_ALPHAARG1], st[D3DTSS_ALPHAARG2], st[D3DTSS_ALPHAARG0],
                &env[9]);
        env[18] = static_cast<GLint>(s.renderStates[D3DRS_TEXTUREFACTOR]);
        if (!cache_.SameEnvironment(i, env)) {
            cache_.ActiveUnit(gl_, i);
            ApplyEnvironment(env);
        }
    }
    *enabledUnits = enabled;
}

// Refused programs are remembered as well, with the name 0, so a bad text is offered to the driver
// once and not at each draw. The id stands for the text: a program with changed text needs a new
// id to be loaded.
GLuint OpenGLBackEnd::Program(std::unordered_map<unsigned long, GLuint>& loaded, GLenum target,
                              unsigned long id, const std::string& text) {
    auto it = loaded.find(id);
    if (it != loaded.end()) return it->second;
    GLuint name = 0;
    G(gl_.GenPrograms(1, &name));
    BindProgram(target, name);
    G(gl_.ProgramString(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()), text.data()));
    // An error position of -1 means the text was accepted. It is set to -1 beforehand so that a
    // query that writes nothing is not taken for a refusal.
    GLint at = -1;
    G(glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &at));
    if (at != -1) {
        G(gl_.DeletePrograms(1, &name));
        // The target's binding went back to 0 with the deleted name.
        BindProgram(target, 0);
        name = 0;
    }
    loaded[id] = name;
    return name;
}

// Either program may be absent, and the fixed-function set-up then fills in for that half:
// ApplyTransforms for vertices, ApplyStages for pixels. Both programs are fetched before any
// target or state is touched, so a refused one skips the draw without side effects on the picture.
void OpenGLBackEnd::DrawWithPrograms(const DrawCommand& d) {
    const VertexShaderDecl* vp = d.vertexProgram;
    const PixelShaderProgram* fp = d.pixelProgram;
    GLuint vpName = 0, fpName = 0;
    if (vp) {
        vpName = Program(vertexPrograms_, GL_VERTEX_PROGRAM_ARB, vp->id, vp->program);
        if (!vpName) return;
    }
    if (fp) {
        fpName = Program(fragmentPrograms_, GL_FRAGMENT_PROGRAM_ARB, fp->id, fp->program);
        if (!fpName) return;
    }
    BindTarget(d.colour, d.depth);
    d.colour->gpuNewer = true;
    // The program targets stay enabled from one draw with programs to the
    // next; a draw without one turns its target off.
    cache_.Cap(GL_VERTEX_PROGRAM_ARB, vp != nullptr);
    cache_.Cap(GL_FRAGMENT_PROGRAM_ARB, fp != nullptr);
    ApplyRenderStates(d);
    int units = 0;
    if (vp) {
        const D3DVIEWPORT8& v = d.state->viewport;
        ScissorTo(v, d.colour);
        Viewport(static_cast<GLint>(v.X), static_cast<GLint>(v.Y), static_cast<GLsizei>(v.Width),
                 static_cast<GLsizei>(v.Height), v.MinZ, v.MaxZ);
        // The program's oPos is Direct3D's clip space: only the fix-up stands
        // in the projection, which the program applies last.
        const GLfloat vw = static_cast<GLfloat>(v.Width), vh = static_cast<GLfloat>(v.Height);
        const GLfloat fixUp[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 2, 0, 1.0f / vw, 1.0f / vh, -1, 1};
        std::array<float, 18> key;
        std::copy(fixUp, fixUp + 16, key.begin());
        key[16] = -2.0f; // marks the projection of programs: the fix-up alone
        key[17] = 0.0f;
        if (!cache_.SameProjection(key)) {
            MatrixMode(GL_PROJECTION);
            G(glLoadMatrixf(fixUp));
        }
        cache_.Cap(GL_LIGHTING, false);
        BindProgram(GL_VERTEX_PROGRAM_ARB, vpName);
        // Constants are shared by all programs of a target: only changes are sent.
        for (GLuint r = 0; r < 96; ++r) {
            if (vertexEnvKnown_ && std::memcmp(vertexEnv_[r], d.vertexConstants[r], 16) == 0) continue;
            std::memcpy(vertexEnv_[r], d.vertexConstants[r], 16);
            G(gl_.ProgramEnvParameter4fv(GL_VERTEX_PROGRAM_ARB, r, d.vertexConstants[r]));
        }
        vertexEnvKnown_ = true;
    } else {
        ApplyTransforms(d);
    }
    if (fp) {
        // Every stage with a texture is sampled where the program says.
        for (int i = 0; i < units_; ++i) {
            TextureImpl* t = d.textures[i];
            if (t && t->Alive() && !t->levels.empty()) {
                GlTexture* g = TextureOf(t, i);
                Upload(t, g, i);
                cache_.BindOn(gl_, i, g->name);
                DWORD clamped[D3DTSS_STATE_COUNT];
                std::memcpy(clamped, d.state->stageStates[i], sizeof(clamped));
                clamped[D3DTSS_MAXMIPLEVEL] =
                    std::min<DWORD>(clamped[D3DTSS_MAXMIPLEVEL], static_cast<DWORD>(t->levels.size() - 1));
                ApplySampler(i, g, clamped, t->levels.size() > 1);
            } else {
                cache_.BindOn(gl_, i, whiteTexture_);
            }
        }
        units = units_;
        BindProgram(GL_FRAGMENT_PROGRAM_ARB, fpName);
        for (GLuint r = 0; r < 8; ++r) {
            if (pixelEnvKnown_ && std::memcmp(pixelEnv_[r], d.pixelConstants[r], 16) == 0) continue;
            std::memcpy(pixelEnv_[r], d.pixelConstants[r], 16);
            G(gl_.ProgramEnvParameter4fv(GL_FRAGMENT_PROGRAM_ARB, r, d.pixelConstants[r]));
        }
        pixelEnvKnown_ = true;
    } else {
        ApplyStages(d, &units);
    }

    const VertexLayout& l = d.layout;
    const GLsizei stride = static_cast<GLsizei>(d.stride);
    unsigned attribs = 0;
    if (vp) {
        // Generic attributes can share storage with the conventional arrays. Those are turned off
        // so that what the program reads comes from its declared inputs alone.
        cache_.ClientArray(GL_VERTEX_ARRAY, false);
        cache_.ClientArray(GL_NORMAL_ARRAY, false);
        cache_.ClientArray(GL_COLOR_ARRAY, false);
        for (int i = 0; i < units_; ++i)
            cache_.TexCoordArray(gl_, i, false);
        for (const ProgramInput& in : vp->inputs) {
            const BYTE* from = in.stream == 0 ? d.vertices : d.vertices2;
            // The declaration may name a second stream the draw does not supply. The register's
            // array is then left disabled instead of pointing at no memory.
            if (!from) continue;
            const GLsizei s = in.stream == 0 ? stride : static_cast<GLsizei>(d.stride2);
            GLint size = 4;
            GLenum type = GL_FLOAT;
            GLboolean normalised = GL_FALSE;
            if (in.type <= D3DVSDT_FLOAT4) {
                // The float types are numbered from 0 upwards, so D3DVSDT_FLOAT3, which is 2,
                // gives three components. OpenGL fills absent components with 0, 0, 1 in the
                // places of y, z and w.
                size = static_cast<GLint>(in.type) + 1;
            } else if (in.type == D3DVSDT_D3DCOLOR) {
                size = GL_BGRA; // A8R8G8B8 in memory order B, G, R, A
                type = GL_UNSIGNED_BYTE;
                normalised = GL_TRUE;
            } else {
                type = GL_UNSIGNED_BYTE;
            }
            // There are sixteen registers in the pointer table and in the bit mask. A higher
            // number would index past the table.
            if (in.reg >= 16) continue;
            const GlStateCache::Pointer p{from + in.offset, size, type, s, normalised};
            if (!cache_.SamePointer(GlStateCache::kAttribArray + static_cast<int>(in.reg), p)) {
                G(gl_.VertexAttribPointer(in.reg, size, type, normalised, s, from + in.offset));
            }
            attribs |= 1u << in.reg;
        }
        AttribArrays(attribs);
    } else {
        AttribArrays(0);
        cache_.ClientArray(GL_VERTEX_ARRAY, true);
        VertexPointer(3, stride, d.vertices);
        if (l.normal >= 0) {
            NormalPointer(stride, d.vertices + l.normal);
            cache_.ClientArray(GL_NORMAL_ARRAY, true);
        } else {
            cache_.ClientArray(GL_NORMAL_ARRAY, false);
        }
        // Units come from whichever branch set up the pixels: all of them under a pixel program,
        // or the running stages otherwise.
        ColourAndTexCoordArrays(d, d.vertices, units);
    }
    DrawPrimitives(d);
    if (vp) {
        // Generic attributes may stand for conventional ones: what the
        // program read leaves the current colour and normal undefined.
        cache_.colourWhite = cache_.normalZero = false;
    }
}

uint64_t OpenGLBackEnd::TextureStamp(const TextureImpl* t) {
    // Generations only grow: their sum changes with any level's.
    uint64_t sum = 0;
    if (t && t->Alive())
        for (const SurfaceImpl* s : t->levels)
            sum += s->generation;
    return sum;
}

bool OpenGLBackEnd::Batchable(const DrawCommand& d) {
    // Triangle lists can be put end to end because each triangle has its own three vertices.
    // Strips and fans would be joined by false triangles, and indices would need renumbering for
    // their new place in the combined array.
    return !d.vertexProgram && !d.pixelProgram && d.type == D3DPT_TRIANGLELIST && !d.indices && !d.vertices2 &&
           !d.layout.transformed && d.vertexCount > 0;
}

// A draw may join when drawing its vertices with the first draw's command and state gives the same
// result. Cheap comparisons come first, so that most of the state is compared only when targets,
// size and textures already agree.
bool OpenGLBackEnd::JoinsBatch(const DrawCommand& d) const {
    const DrawCommand& b = batch_.command;
    if (!batch_.active || d.colour != b.colour || d.depth != b.depth || d.stride != b.stride) return false;
    // The combined vertices are held to 4 MiB. The test is on joining, so a single larger draw
    // still starts a batch of its own.
    if (batch_.vertices.size() + static_cast<size_t>(d.vertexCount) * d.stride > (size_t{1} << 22)) return false;
    for (int i = 0; i < kStages; ++i) {
        if (d.textures[i] != b.textures[i] || TextureStamp(d.textures[i]) != batch_.stamps[i]) return false;
    }
    const DeviceState& x = *d.state;
    const DeviceState& y = batch_.state;
    if (x.vertexShader != y.vertexShader || x.pixelShader != y.pixelShader ||
        std::memcmp(x.renderStates, y.renderStates, sizeof(x.renderStates)) != 0 ||
        std::memcmp(x.stageStates, y.stageStates, sizeof(x.stageStates)) != 0 ||
        std::memcmp(&x.world, &y.world, sizeof(x.world)) != 0 || std::memcmp(&x.view, &y.view, sizeof(x.view)) != 0 ||
        std::memcmp(&x.projection, &y.projection, sizeof(x.projection)) != 0 ||
        std::memcmp(&x.viewport, &y.viewport, sizeof(x.viewport)) != 0 ||
        std::memcmp(&x.material, &y.material, sizeof(x.material)) != 0 || x.lights.size() != y.lights.size()) {
        return false;
    }
    // The sizes were found equal above, which is what lets the two iterators run together with
    // just one of them checked for the end.
    for (auto i = x.lights.begin(), j = y.lights.begin(); i != x.lights.end(); ++i, ++j) {
        if (i->first != j->first || i->second.enabled != j->second.enabled ||
            std::memcmp(&i->second.light, &j->second.light, sizeof(D3DLIGHT8)) != 0) {
            return false;
        }
    }
    return true;
}

void OpenGLBackEnd::StartBatch(const DrawCommand& d) {
    batch_.active = true;
    batch_.command = d;
    // The whole state is copied because the caller is free to change it before the batch is drawn.
    // JoinsBatch compares later draws with this copy as well.
    batch_.state = *d.state;
    batch_.vertices.clear();
    // The textures are given to OpenGL now, as they are when the first draw
    // of the batch is made.
    for (int i = 0; i < kStages; ++i) {
        TextureImpl* t = d.textures[i];
        batch_.stamps[i] = TextureStamp(t);
        // Sent at the start because FlushBatch forbids uploads. If the caller later changes a
        // texture, the stamp no longer matches: the next draw with it first flushes the batch with
        // the old pixels, then starts a new one, which uploads the new.
        if (i < units_ && t && t->Alive() && !t->levels.empty()) Upload(t, TextureOf(t, i), i);
    }
}

void OpenGLBackEnd::FlushBatch() {
    if (!batch_.active) return;
    // Cleared before drawing, so the batch counts as finished while its draw is being made. The
    // vertices stay in place until StartBatch empties them, as OpenGL still has to read them.
    batch_.active = false;
    DrawCommand c = batch_.command;
    c.state = &batch_.state;
    c.vertices = batch_.vertices.data();
    // Counts are worked out again from the bytes gathered. Three draws of 6 vertices with a stride
    // of 32 make 576 bytes, hence 18 vertices and 6 triangles in one call.
    c.vertexCount = static_cast<UINT>(batch_.vertices.size() / c.stride);
    c.primitiveCount = c.vertexCount / 3;
    c.windowVertexCount = c.vertexCount;
    keepTextures_ = true;
    DrawNow(c);
    keepTextures_ = false;
}

// Sorts draws into those that can wait in the batch and those made at once. Anything that cannot
// wait flushes the batch first, which keeps the order of drawing the caller asked for.
void OpenGLBackEnd::Draw(const DrawCommand& d) {
    if (!ContextValid()) {
        batch_.active = false;
        if (!glXGetCurrentContext()) return;
        StartContext();
    }
    if (Batchable(d)) {
        if (!JoinsBatch(d)) {
            FlushBatch();
            StartBatch(d);
        }
        // The vertices are copied, so the caller may reuse its memory as soon as Draw returns.
        batch_.vertices.insert(batch_.vertices.end(), d.vertices,
                               d.vertices + static_cast<size_t>(d.vertexCount) * d.stride);
        // Set while the triangles are still waiting. The target counts as changed from this
        // moment, and ReadPixels flushes the batch before it copies anything.
        d.colour->gpuNewer = true;
        return;
    }
    FlushBatch();
    DrawNow(d);
}

// Makes a draw immediately. Draws with programs branch off at the top; the rest follow the
// fixed-function path. Targets come first because attaching them can bind textures, and
// ApplyStages afterwards puts the right texture back on each unit.
void OpenGLBackEnd::DrawNow(const DrawCommand& d) {
    if (d.vertexProgram || d.pixelProgram) {
        if (gl_.programs) DrawWithPrograms(d);
        return;
    }
    BindTarget(d.colour, d.depth);
    d.colour->gpuNewer = true;
    if (gl_.programs) {
        // A program target left enabled by an earlier draw would replace the fixed-function
        // pipeline. The test keeps these switches away from a driver that does not know them.
        cache_.Cap(GL_VERTEX_PROGRAM_ARB, false);
        cache_.Cap(GL_FRAGMENT_PROGRAM_ARB, false);
    }
    AttribArrays(0);
    ApplyRenderStates(d);
    ApplyTransforms(d);
    int units = 0;
    ApplyStages(d, &units);

    const VertexLayout& l = d.layout;
    const BYTE* base = d.vertices;
    const GLsizei stride = static_cast<GLsizei>(d.stride);
    // How many vertices the draw reads, from the first.
    UINT count = d.vertexCount;
    // With indices, vertexCount is the number of indices and says nothing about how many vertices
    // are used. The highest one does: indices 0, 2, 5 need vertices 0 to 5, six in all. The count
    // is used below when vertices are rebuilt in scratch memory.
    if (d.indices) {
        UINT highest = 0;
        for (UINT i = 0; i < d.vertexCount; ++i) {
            DWORD index;
            if (d.indices32) {
                // Copied with memcpy so that index memory need not be aligned for its type.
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

    cache_.ClientArray(GL_VERTEX_ARRAY, true);
    const float tween = [&] {
        float f;
        // Render states are stored as integers, and this one carries the bits of a float. Copying
        // the bytes recovers it, where a cast would convert the integer's value.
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
            // The fourth number of the vertex is 1/w. With x = 100 and 1/w = 0.5, w is 2 and x is
            // handed over as 200; OpenGL divides by 2 and is back at 100, but now knows the depth
            // ratio. Zero or a negative value is taken as w = 1, which avoids a division by zero.
            const float w = p[3] > 0.0f ? 1.0f / p[3] : 1.0f;
            GLfloat* out = &scratchPositions_[static_cast<size_t>(i) * 4];
            out[0] = p[0] * w;
            out[1] = p[1] * w;
            out[2] = p[2] * w;
            out[3] = w;
        }
        VertexPointer(4, 0, scratchPositions_.data());
    } else if (l.position2 >= 0 && d.vertices2) {
        scratchPositions_.resize(static_cast<size_t>(count) * 3);
        for (UINT i = 0; i < count; ++i) {
            float a[3], b[3];
            std::memcpy(a, base + static_cast<size_t>(i) * d.stride, 12);
            std::memcpy(b, d.vertices2 + static_cast<size_t>(i) * d.stride2 + l.position2, 12);
            for (int k = 0; k < 3; ++k)
                scratchPositions_[i * 3 + k] = a[k] + tween * (b[k] - a[k]);
        }
        VertexPointer(3, 0, scratchPositions_.data());
    } else {
        VertexPointer(3, stride, base);
    }
    // Screen-space vertices are drawn with lighting off, so their normals are not used. Normals
    // are mixed by the same factor as the positions, and are not brought back to unit length here.
    if (l.normal >= 0 && !l.transformed) {
        if (l.normal2 >= 0 && d.vertices2) {
            scratchNormals_.resize(static_cast<size_t>(count) * 3);
            for (UINT i = 0; i < count; ++i) {
                float a[3], b[3];
                std::memcpy(a, base + static_cast<size_t>(i) * d.stride + l.normal, 12);
                std::memcpy(b, d.vertices2 + static_cast<size_t>(i) * d.stride2 + l.normal2, 12);
                for (int k = 0; k < 3; ++k)
                    scratchNormals_[i * 3 + k] = a[k] + tween * (b[k] - a[k]);
            }
            NormalPointer(0, scratchNormals_.data());
        } else {
            NormalPointer(stride, base + l.normal);
        }
        cache_.ClientArray(GL_NORMAL_ARRAY, true);
    } else {
        cache_.ClientArray(GL_NORMAL_ARRAY, false);
        // With a normal of zero the dot product with any light direction is zero. Lit vertices
        // without normals then get no diffuse light, instead of being lit by whatever normal was
        // used last.
        CurrentNormalZero();
    }
    ColourAndTexCoordArrays(d, base, units);
    DrawPrimitives(d);
}

void OpenGLBackEnd::ColourAndTexCoordArrays(const DrawCommand& d, const BYTE* base, int units) {
    const VertexLayout& l = d.layout;
    const GLsizei stride = static_cast<GLsizei>(d.stride);
    if (l.diffuse >= 0) {
        ColourPointer(stride, base + l.diffuse);
        cache_.ClientArray(GL_COLOR_ARRAY, true);
    } else {
        // A vertex without a colour is opaque white.
        cache_.ClientArray(GL_COLOR_ARRAY, false);
        CurrentColourWhite();
    }
    // Runs over all units and not just those in use. An array left enabled from an earlier draw
    // would still be read by OpenGL, through a pointer to memory that may be gone.
    for (int i = 0; i < units_; ++i) {
        // The low half of the state is the number of the coordinate set; the high half holds flags
        // and is masked off. Two stages may name the same set and then read the same memory. A set
        // the vertices lack leaves the unit's array disabled.
        const DWORD set = d.state->stageStates[i][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
        if (i < units && set < 8 && static_cast<int>(set) < l.texCount && l.tex[set] >= 0) {
            TexCoordPointer(i, l.texFloats[set], stride, base + l.tex[set]);
            cache_.TexCoordArray(gl_, i, true);
        } else {
            cache_.TexCoordArray(gl_, i, false);
        }
    }
}

// The arrays, the state and the targets must all be in place, since OpenGL reads client memory
// during this call. For an indexed draw the count is of indices, otherwise of vertices.
void OpenGLBackEnd::DrawPrimitives(const DrawCommand& d) {
    const GLenum mode = PrimitiveMode(d.type);
    if (d.indices) {
        G(glDrawElements(mode, static_cast<GLsizei>(d.vertexCount),
                         d.indices32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, d.indices));
    } else {
        G(glDrawArrays(mode, 0, static_cast<GLsizei>(d.vertexCount)));
    }
}

void OpenGLBackEnd::Present(SurfaceImpl* back) {
    if (ContextValid()) FlushBatch();
    if (!ContextValid() || !back) return;
    SDL_Surface* screen = SDL_GetVideoSurface();
    if (!screen) return;
    BindTarget(back, nullptr);
    // A blit into the window obeys the scissor test, and the rectangle left by the last draw would
    // cut the picture off.
    cache_.Cap(GL_SCISSOR_TEST, false);
    // Just the drawing side moves to the window; our framebuffer stays bound for reading, which
    // makes it the source of the blit.
    G(gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0));
    cache_.drawFramebuffer = 0;
    // The back buffer's row 0 is the top of the picture: flipped into the window.
    G(gl_.BlitFramebuffer(0, 0, static_cast<GLint>(back->width), static_cast<GLint>(back->height), 0,
                          screen->h, screen->w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST));
    SDL_GL_SwapBuffers();
    ++calls_;
    UseFramebuffer();
}

// Copies a target from OpenGL into the surface's own memory. The batch is drawn first so that
// triangles still waiting are part of the result. A surface without memory of its own is left
// alone.
void OpenGLBackEnd::ReadPixels(SurfaceImpl* s) {
    if (ContextValid()) FlushBatch();
    if (!ContextValid() || !s || s->pixels.empty()) return;
    // Only the colour attachment changes; the depth buffer stays attached.
    const GLuint name = ColourTexture(s);
    const GLuint level = s->container ? s->level : 0;
    UseFramebuffer();
    if (name != attachedColour_ || level != attachedLevel_) {
        G(gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name,
                                   static_cast<GLint>(level)));
        attachedColour_ = name;
        attachedLevel_ = level;
    }
    G(glReadBuffer(GL_COLOR_ATTACHMENT0));
    const GLsizei w = static_cast<GLsizei>(s->width), h = static_cast<GLsizei>(s->height);
    if (DescribeFormat(s->format).bytesPerPixel == 4) {
        const PixelFormatGl f = GlFormat(s->format);
        // At four bytes a pixel OpenGL's layout and the surface's are the same, so it writes
        // straight into place with no second copy.
        G(glReadPixels(0, 0, w, h, f.format, f.type, s->pixels.data()));
        return;
    }
    // Targets are kept at eight bits a channel: narrower formats are packed
    // here the way Direct3D stores them, by dropping the low bits.
    readScratch_.resize(static_cast<size_t>(w) * h);
    G(glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, readScratch_.data()));
    const UINT bpp = DescribeFormat(s->format).bytesPerPixel;
    // One 32-bit pixel is converted at a time. At two bytes a pixel, pixel 5 goes to byte 10; rows
    // follow each other without padding in both buffers, so one running index serves for both.
    for (size_t i = 0; i < readScratch_.size(); ++i)
        PackColour(s->format, readScratch_[i], &s->pixels[i * bpp]);
}

// Writes one byte for each pixel of the rectangle, row after row without padding, so out must have
// room for width times height bytes. The right and bottom edges are not included. When false is
// returned nothing has been written.
bool OpenGLBackEnd::ReadStencil(SurfaceImpl* depth, const RECT& rect, uint8_t* out) {
    if (ContextValid()) FlushBatch();
    if (!ContextValid() || !depth) return false;
    UseFramebuffer();
    const GLuint rb = DepthBuffer(depth);
    // The surface asked for may not be the one last drawn with. It is attached for the read and
    // remembered, and BindTarget attaches the next draw's own depth buffer if that is another.
    if (rb != attachedDepth_) {
        G(gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb));
        attachedDepth_ = rb;
    }
    // Targets are stored with row 0 at the top, so rows come out top first.
    G(glPixelStorei(GL_PACK_ALIGNMENT, 1));
    G(glReadPixels(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, GL_STENCIL_INDEX,
                   GL_UNSIGNED_BYTE, out));
    G(glPixelStorei(GL_PACK_ALIGNMENT, 4));
    return true;
}

} // namespace

// Needs a video mode already set with OpenGL and its context current, because the function
// addresses are looked up there. A null result means this back end cannot be used.
std::unique_ptr<BackEnd> MakeOpenGLBackEnd() {
    SDL_Surface* screen = SDL_GetVideoSurface();
    if (!screen || !(screen->flags & SDL_OPENGL) || !glXGetCurrentContext()) return nullptr;
    // The braces set all pointers to null. The chains below stop at the first failure, so slots
    // after it are not visited and would otherwise hold garbage.
    GlFunctions f{};
    const bool ok =
        Load(f.ActiveTexture, "glActiveTexture") && Load(f.ClientActiveTexture, "glClientActiveTexture") &&
        Load(f.BlendEquation, "glBlendEquation") && Load(f.GenFramebuffers, "glGenFramebuffers") &&
        Load(f.DeleteFramebuffers, "glDeleteFramebuffers") && Load(f.BindFramebuffer, "glBindFramebuffer") &&
        Load(f.FramebufferTexture2D, "glFramebufferTexture2D") &&
        Load(f.FramebufferRenderbuffer, "glFramebufferRenderbuffer") &&
        Load(f.GenRenderbuffers, "glGenRenderbuffers") &&
        Load(f.DeleteRenderbuffers, "glDeleteRenderbuffers") &&
        Load(f.BindRenderbuffer, "glBindRenderbuffer") &&
        Load(f.RenderbufferStorage, "glRenderbufferStorage") &&
        Load(f.BlitFramebuffer, "glBlitFramebuffer") &&
        Load(f.CheckFramebufferStatus, "glCheckFramebufferStatus");
    if (!ok) return nullptr;
    // Its result is ignored because the function is optional; StartContext tests the pointer
    // before it calls.
    Load(f.ProvokingVertex, "glProvokingVertex");
    // Missing program functions do not make the back end fail. Fixed-function drawing still works,
    // and the flag keeps the program paths from being entered.
    f.programs = Load(f.GenPrograms, "glGenProgramsARB") && Load(f.DeletePrograms, "glDeleteProgramsARB") &&
                 Load(f.BindProgram, "glBindProgramARB") && Load(f.ProgramString, "glProgramStringARB") &&
                 Load(f.ProgramEnvParameter4fv, "glProgramEnvParameter4fvARB") &&
                 Load(f.VertexAttribPointer, "glVertexAttribPointerARB") &&
                 Load(f.EnableVertexAttribArray, "glEnableVertexAttribArrayARB") &&
                 Load(f.DisableVertexAttribArray, "glDisableVertexAttribArrayARB");
    return std::make_unique<OpenGLBackEnd>(f);
}

} // namespace d3d8
