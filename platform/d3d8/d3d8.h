/*
 * Declares the shared vocabulary of the engine and the layer: base types, result codes,
 * enumerations, plain records and abstract interfaces. Control starts at Direct3DCreate8, whose
 * IDirect3D8 answers questions about adapters and formats and makes the IDirect3DDevice8. The
 * device makes textures, buffers and surfaces, takes them back as bindings beside its numeric
 * state, and draws from what is bound at that moment. Most methods report through an HRESULT and
 * hand objects out through a pointer argument, so the result must be tested before that pointer is
 * used.
 */
#pragma once
// The Direct3D 8 interface the engine draws through: just the types, constants
// and methods it calls, implemented by this layer over OpenGL (or over a
// recording back end in tests, see D3D8Layer.h).
//
// How the engine opens a device on this system:
//   1. SDL_SetVideoMode(width, height, bits, SDL_OPENGL) for a window, or with
//      SDL_OPENGL | SDL_FULLSCREEN for full screen. The mode MUST be an OpenGL
//      one: the device draws into SDL's current OpenGL context.
//   2. SDL_GetWMInfo as usual; the window handle handed to CreateDevice and in
//      D3DPRESENT_PARAMETERS::hDeviceWindow is kept but never used, so any
//      value works (D3D8WindowFromSdl in D3D8Layer.h makes one).
//   3. Direct3DCreate8(D3D_SDK_VERSION), CreateDevice, and so on.
// The back buffer and its depth buffer are the layer's own (the video mode
// needs no depth or stencil bits); Present shows the back buffer in the window.
//
// Matrices are row-major with row vectors, as the engine keeps them; the
// projection maps depth to 0..1 and viewports are measured from the top left.
#include <cstdint>

// ---------------------------------------------------------------------------
// Basic types of the platform's calling conventions.
#ifndef MELVORN_BASE_TYPES
#define MELVORN_BASE_TYPES
// The guard covers this whole block, so a header that defines MELVORN_BASE_TYPES first must supply
// every name in it. The widths are fixed: LONG stays 32 bits even where the C++ long has 64, which
// keeps the record layouts the same.
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t INT;
typedef int32_t LONG;
typedef uint32_t ULONG;
// An int rather than a bool: a true value may be any nonzero number, so test against zero and not
// for equality with TRUE.
typedef int BOOL;
typedef float FLOAT;
typedef int32_t HRESULT;
typedef const char* LPCSTR;
typedef void* LPVOID;
// HWND__ is left undefined here, which makes the handle opaque yet a distinct pointer type that
// the compiler won't mix up with other handles.
typedef struct HWND__* HWND;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
struct RECT {
    LONG left, top, right, bottom;
};
struct POINT {
    LONG x, y;
};
// Only declared: Present takes a pointer to it, and nothing here gives it contents.
struct RGNDATA;
// A sign test, so positive codes count as success too. 0x80004005 read as a signed 32-bit number
// is -2147467259, hence a failure.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define S_OK ((HRESULT)0)
#define E_FAIL ((HRESULT)0x80004005)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#endif

// ---------------------------------------------------------------------------
// Results.
#define D3D_SDK_VERSION 220
// The code is ORed into the low half and must fit in 16 bits, or it would disturb the upper half.
// 2156 is 0x86C, so D3DERR_INVALIDCALL becomes 0x8876086C.
#define MAKE_D3DHRESULT(code) ((HRESULT)(0x88760000u | (code)))
#define D3D_OK S_OK
#define D3DERR_WRONGTEXTUREFORMAT MAKE_D3DHRESULT(2072)
#define D3DERR_UNSUPPORTEDCOLOROPERATION MAKE_D3DHRESULT(2073)
#define D3DERR_TOOMANYOPERATIONS MAKE_D3DHRESULT(2077)
#define D3DERR_DRIVERINTERNALERROR MAKE_D3DHRESULT(2087)
#define D3DERR_NOTFOUND MAKE_D3DHRESULT(2150)
#define D3DERR_MOREDATA MAKE_D3DHRESULT(2151)
// In Direct3D a lost device can't be reset yet, while D3DERR_DEVICENOTRESET means that Reset may
// now be called; a recovery loop has to tell the two apart.
#define D3DERR_DEVICELOST MAKE_D3DHRESULT(2152)
#define D3DERR_DEVICENOTRESET MAKE_D3DHRESULT(2153)
#define D3DERR_NOTAVAILABLE MAKE_D3DHRESULT(2154)
#define D3DERR_OUTOFVIDEOMEMORY MAKE_D3DHRESULT(380)
#define D3DERR_INVALIDDEVICE MAKE_D3DHRESULT(2155)
#define D3DERR_INVALIDCALL MAKE_D3DHRESULT(2156)

// ---------------------------------------------------------------------------
// Colours: A in the top byte, then R, G, B.
typedef DWORD D3DCOLOR;
// Each channel is masked, not clamped: 256 wraps to 0. The unsigned mask also lets alpha move into
// bit 31 without signed overflow. (255, 128, 0, 64) gives 0xFF800040.
#define D3DCOLOR_ARGB(a, r, g, b)                                                                            \
    ((D3DCOLOR)((((a)&0xFFu) << 24) | (((r)&0xFFu) << 16) | (((g)&0xFFu) << 8) | ((b)&0xFFu)))
#define D3DCOLOR_XRGB(r, g, b) D3DCOLOR_ARGB(0xFF, r, g, b)

// Alpha comes last here but is the top byte of a D3DCOLOR, so converting between them goes channel
// by channel.
struct D3DCOLORVALUE {
    float r, g, b, a;
};
struct D3DVECTOR {
    float x, y, z;
};
// 16 floats, row-major: element (row r, column c) is m[r][c], translation in
// the fourth row.
struct D3DMATRIX {
    // Both views share the same 16 floats. The names count from one and the array from zero: _43,
    // the z translation, is m[3][2].
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
};

// ---------------------------------------------------------------------------
// Enumerations.
enum D3DFORMAT : DWORD {
    D3DFMT_UNKNOWN = 0,
    // The names list channels from the highest bit down, so on a little-endian machine A8R8G8B8
    // lies in memory as B, G, R, A. This format takes three bytes a pixel, unlike the four of the
    // next two.
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_A8 = 28,
    // Depth formats run from here to D3DFMT_D16. Only those with an S part carry stencil bits,
    // which matters before D3DCLEAR_STENCIL or the stencil states are used.
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D16 = 80,
    D3DFMT_VERTEXDATA = 100,
    // Two bytes an index, reaching vertex 65535 at most before the base vertex is added;
    // D3DFMT_INDEX32 takes four bytes.
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
};

enum D3DDEVTYPE : DWORD { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };
// In Direct3D, resources in the default pool must be released before Reset and made again after
// it, while managed ones survive.
enum D3DPOOL : DWORD { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };
enum D3DRESOURCETYPE : DWORD {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};
enum D3DMULTISAMPLE_TYPE : DWORD { D3DMULTISAMPLE_NONE = 0 };
enum D3DSWAPEFFECT : DWORD {
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
    D3DSWAPEFFECT_COPY_VSYNC = 4,
};
enum D3DBACKBUFFER_TYPE : DWORD { D3DBACKBUFFER_TYPE_MONO = 0 };
// Draw calls count primitives, not vertices. For n primitives a triangle list reads 3n vertices, a
// strip or fan n + 2, a line list 2n and a line strip n + 1: ten triangles need 30 vertices as a
// list but 12 as a strip.
enum D3DPRIMITIVETYPE : DWORD {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};
enum D3DTRANSFORMSTATETYPE : DWORD {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    // The eight texture matrices are consecutive, so stage n is D3DTS_TEXTURE0 + n for n from 0 to
    // 7. D3DTS_WORLD lies far beyond them, so the raw value makes a sparse table index.
    D3DTS_TEXTURE0 = 16,
    D3DTS_TEXTURE1 = 17,
    D3DTS_TEXTURE2 = 18,
    D3DTS_TEXTURE3 = 19,
    D3DTS_TEXTURE4 = 20,
    D3DTS_TEXTURE5 = 21,
    D3DTS_TEXTURE6 = 22,
    D3DTS_TEXTURE7 = 23,
    D3DTS_WORLD = 256,
};
enum D3DLIGHTTYPE : DWORD { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };

// Render states; the numbers are this layer's own and index its state store.
enum D3DRENDERSTATETYPE : DWORD {
    // Numbering starts at zero and follows the order of the list, giving indices 0 to 68 and a
    // count of 69. New states belong before D3DRS_STATE_COUNT. A literal number from Direct3D
    // picks the wrong state: 7 is its D3DRS_ZENABLE but D3DRS_DESTBLEND here.
    D3DRS_ZENABLE,
    D3DRS_FILLMODE,
    D3DRS_SHADEMODE,
    D3DRS_ZWRITEENABLE,
    D3DRS_ALPHATESTENABLE,
    D3DRS_LASTPIXEL,
    D3DRS_SRCBLEND,
    D3DRS_DESTBLEND,
    D3DRS_CULLMODE,
    D3DRS_ZFUNC,
    D3DRS_ALPHAREF,
    D3DRS_ALPHAFUNC,
    D3DRS_DITHERENABLE,
    D3DRS_ALPHABLENDENABLE,
    D3DRS_FOGENABLE,
    D3DRS_SPECULARENABLE,
    D3DRS_FOGCOLOR,
    D3DRS_FOGTABLEMODE,
    // Fog start, end and density are floats carried in a DWORD: the caller passes the bits, not a
    // converted number, so 1.0f travels as 0x3F800000. A plain cast would turn it into the integer
    // 1.
    D3DRS_FOGSTART,
    D3DRS_FOGEND,
    D3DRS_FOGDENSITY,
    D3DRS_EDGEANTIALIAS,
    D3DRS_ZBIAS,
    D3DRS_RANGEFOGENABLE,
    D3DRS_STENCILENABLE,
    D3DRS_STENCILFAIL,
    D3DRS_STENCILZFAIL,
    D3DRS_STENCILPASS,
    D3DRS_STENCILFUNC,
    D3DRS_STENCILREF,
    D3DRS_STENCILMASK,
    D3DRS_STENCILWRITEMASK,
    D3DRS_TEXTUREFACTOR,
    // The eight wrap states are consecutive, one for each texture coordinate set, and each holds a
    // combination of D3DWRAP_ bits.
    D3DRS_WRAP0,
    D3DRS_WRAP1,
    D3DRS_WRAP2,
    D3DRS_WRAP3,
    D3DRS_WRAP4,
    D3DRS_WRAP5,
    D3DRS_WRAP6,
    D3DRS_WRAP7,
    D3DRS_CLIPPING,
    D3DRS_LIGHTING,
    D3DRS_AMBIENT,
    D3DRS_FOGVERTEXMODE,
    D3DRS_COLORVERTEX,
    D3DRS_LOCALVIEWER,
    D3DRS_NORMALIZENORMALS,
    D3DRS_DIFFUSEMATERIALSOURCE,
    D3DRS_SPECULARMATERIALSOURCE,
    D3DRS_AMBIENTMATERIALSOURCE,
    D3DRS_EMISSIVEMATERIALSOURCE,
    D3DRS_VERTEXBLEND,
    D3DRS_CLIPPLANEENABLE,
    D3DRS_SOFTWAREVERTEXPROCESSING,
    // Another float passed as its bits, as are the point size limits, the three point scale
    // factors and D3DRS_TWEENFACTOR.
    D3DRS_POINTSIZE,
    D3DRS_POINTSIZE_MIN,
    D3DRS_POINTSPRITEENABLE,
    D3DRS_POINTSCALEENABLE,
    D3DRS_POINTSCALE_A,
    D3DRS_POINTSCALE_B,
    D3DRS_POINTSCALE_C,
    D3DRS_MULTISAMPLEANTIALIAS,
    D3DRS_MULTISAMPLEMASK,
    D3DRS_POINTSIZE_MAX,
    D3DRS_INDEXEDVERTEXBLENDENABLE,
    D3DRS_COLORWRITEENABLE,
    D3DRS_TWEENFACTOR,
    D3DRS_BLENDOP,
    D3DRS_STATE_COUNT // this layer's count of render states, not a state
};

// Texture-stage states; the numbers are this layer's own.
enum D3DTEXTURESTAGESTATETYPE : DWORD {
    // These count from zero as well, to 27 states for each stage. A state is found by stage and
    // type together, so setting one stage leaves the others alone.
    D3DTSS_COLOROP,
    D3DTSS_COLORARG1,
    D3DTSS_COLORARG2,
    D3DTSS_ALPHAOP,
    D3DTSS_ALPHAARG1,
    D3DTSS_ALPHAARG2,
    // The four matrix entries are floats passed as their bits, like D3DTSS_MIPMAPLODBIAS and the
    // two luminance values further down.
    D3DTSS_BUMPENVMAT00,
    D3DTSS_BUMPENVMAT01,
    D3DTSS_BUMPENVMAT10,
    D3DTSS_BUMPENVMAT11,
    D3DTSS_TEXCOORDINDEX,
    D3DTSS_ADDRESSU,
    D3DTSS_ADDRESSV,
    D3DTSS_BORDERCOLOR,
    D3DTSS_MAGFILTER,
    D3DTSS_MINFILTER,
    D3DTSS_MIPFILTER,
    D3DTSS_MIPMAPLODBIAS,
    D3DTSS_MAXMIPLEVEL,
    D3DTSS_MAXANISOTROPY,
    D3DTSS_BUMPENVLSCALE,
    D3DTSS_BUMPENVLOFFSET,
    D3DTSS_TEXTURETRANSFORMFLAGS,
    D3DTSS_ADDRESSW,
    // The third operand, which matters only to operations that take three, D3DTOP_MULTIPLYADD and
    // D3DTOP_LERP.
    D3DTSS_COLORARG0,
    D3DTSS_ALPHAARG0,
    D3DTSS_RESULTARG,
    D3DTSS_STATE_COUNT // this layer's count of stage states, not a state
};

// A colour operation of D3DTOP_DISABLE ends the chain of stages: that stage and the later ones
// have no effect. With both arguments at 0.5, MODULATE gives 0.25, MODULATE2X 0.5, MODULATE4X 1,
// ADDSIGNED 0.5 and ADDSMOOTH 0.75.
enum D3DTEXTUREOP : DWORD {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    D3DTOP_ADDSMOOTH = 11,
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA = 14,
    D3DTOP_BLENDTEXTUREALPHAPM = 15,
    D3DTOP_BLENDCURRENTALPHA = 16,
    // The values jump from 16 to 24, so a table indexed by operation has to allow for the gap.
    D3DTOP_DOTPRODUCT3 = 24,
    D3DTOP_MULTIPLYADD = 25,
    D3DTOP_LERP = 26,
};

// Texture arguments and their modifiers.
#define D3DTA_SELECTMASK 0x0000000Fu
// The low four bits pick the source and the modifiers are ORed on top: texture with complement is
// 0x12, and masking with D3DTA_SELECTMASK gives back 2. Since this source is zero, it has to be
// found by comparing after the mask, not by testing a bit.
#define D3DTA_DIFFUSE 0x00000000u
#define D3DTA_CURRENT 0x00000001u
#define D3DTA_TEXTURE 0x00000002u
#define D3DTA_TFACTOR 0x00000003u
#define D3DTA_SPECULAR 0x00000004u
#define D3DTA_TEMP 0x00000005u
#define D3DTA_COMPLEMENT 0x00000010u
#define D3DTA_ALPHAREPLICATE 0x00000020u

enum D3DTEXTUREADDRESS : DWORD {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
};
// NONE makes sense for D3DTSS_MIPFILTER, where it turns mipmapping off and leaves the largest
// level in use.
enum D3DTEXTUREFILTERTYPE : DWORD {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};
// Factors start at 1, so a zeroed value is not a valid factor. The usual pair SRCALPHA and
// INVSRCALPHA at alpha 0.25 mixes a quarter of the new colour with three quarters of the old.
enum D3DBLEND : DWORD {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
};
// SUBTRACT is source minus destination and REVSUBTRACT the reverse. MIN and MAX leave the blend
// factors out.
enum D3DBLENDOP : DWORD {
    D3DBLENDOP_ADD = 1,
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};
// The new value stands on the left: LESS passes when it is below the stored one. The value minus
// one is a set of bits, 1 for less, 2 for equal and 4 for greater: LESSEQUAL is 4, and 4 - 1 = 3 =
// 1 + 2.
enum D3DCMPFUNC : DWORD {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};
// The SAT forms stop at the ends of the range, while INCR and DECR wrap: in 8 bits, 255 goes to 0
// with INCR but stays 255 with INCRSAT.
enum D3DSTENCILOP : DWORD {
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO = 2,
    D3DSTENCILOP_REPLACE = 3,
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT = 6,
    D3DSTENCILOP_INCR = 7,
    D3DSTENCILOP_DECR = 8,
};
// The name tells which winding is thrown away, not which is kept, as seen on the screen.
enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DSHADEMODE : DWORD { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
enum D3DFILLMODE : DWORD { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DZBUFFERTYPE : DWORD { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 };
// The same values serve D3DRS_FOGTABLEMODE and D3DRS_FOGVERTEXMODE. LINEAR keeps (end - d) / (end
// - start) of the object's colour: with start 10 and end 50, a point at 20 keeps 0.75.
enum D3DFOGMODE : DWORD { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };
enum D3DMATERIALCOLORSOURCE : DWORD {
    D3DMCS_MATERIAL = 0,
    D3DMCS_COLOR1 = 1,
    D3DMCS_COLOR2 = 2,
};
// The number counts stored weights, one fewer than the matrices blended, since the last weight is
// one minus the others: stored 0.5, 0.25 and 0.125 leave 0.125 for the fourth. 0WEIGHTS is 256
// because 0 already means no blending.
enum D3DVERTEXBLENDFLAGS : DWORD {
    D3DVBF_DISABLE = 0,
    D3DVBF_1WEIGHTS = 1,
    D3DVBF_2WEIGHTS = 2,
    D3DVBF_3WEIGHTS = 3,
    D3DVBF_TWEENING = 255,
    D3DVBF_0WEIGHTS = 256,
};
enum D3DTEXTURETRANSFORMFLAGS : DWORD { D3DTTFF_DISABLE = 0 };

#define D3DWRAP_U 0x1u
#define D3DWRAP_V 0x2u
#define D3DWRAP_W 0x4u

// Bits to be ORed: 0xF writes every channel, and 0 leaves the colour target untouched while depth
// and stencil can still be written.
#define D3DCOLORWRITEENABLE_RED 0x1u
#define D3DCOLORWRITEENABLE_GREEN 0x2u
#define D3DCOLORWRITEENABLE_BLUE 0x4u
#define D3DCOLORWRITEENABLE_ALPHA 0x8u

// Usage, lock, clear, creation and presentation flags.
#define D3DUSAGE_RENDERTARGET 0x00000001u
#define D3DUSAGE_DEPTHSTENCIL 0x00000002u
#define D3DUSAGE_WRITEONLY 0x00000008u
#define D3DUSAGE_SOFTWAREPROCESSING 0x00000010u
#define D3DUSAGE_DONOTCLIP 0x00000020u
#define D3DUSAGE_POINTS 0x00000040u
#define D3DUSAGE_DYNAMIC 0x00000200u

#define D3DLOCK_READONLY 0x00000010u
#define D3DLOCK_NOSYSLOCK 0x00000800u
// A promise by the caller not to touch data that earlier draws may still read. The common pattern
// appends with this flag until the buffer is full, then starts again at offset zero with
// D3DLOCK_DISCARD, which gives up the old contents.
#define D3DLOCK_NOOVERWRITE 0x00001000u
#define D3DLOCK_DISCARD 0x00002000u

#define D3DCLEAR_TARGET 0x00000001u
#define D3DCLEAR_ZBUFFER 0x00000002u
#define D3DCLEAR_STENCIL 0x00000004u

#define D3DCREATE_FPU_PRESERVE 0x00000002u
#define D3DCREATE_MULTITHREADED 0x00000004u
#define D3DCREATE_PUREDEVICE 0x00000010u
// In Direct3D exactly one of the software, hardware and mixed flags must be chosen; the others are
// added to it.
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020u
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040u
#define D3DCREATE_MIXED_VERTEXPROCESSING 0x00000080u

#define D3DPRESENTFLAG_LOCKABLE_BACKBUFFER 0x00000001u
#define D3DPRESENT_RATE_DEFAULT 0x00000000u
#define D3DPRESENT_INTERVAL_DEFAULT 0x00000000u
// The intervals are bits rather than counts: THREE is 4 and FOUR is 8, so the value can't be used
// as a number of refreshes.
#define D3DPRESENT_INTERVAL_ONE 0x00000001u
#define D3DPRESENT_INTERVAL_TWO 0x00000002u
#define D3DPRESENT_INTERVAL_THREE 0x00000004u
#define D3DPRESENT_INTERVAL_FOUR 0x00000008u
#define D3DPRESENT_INTERVAL_IMMEDIATE 0x80000000u

#define D3DADAPTER_DEFAULT 0u

// Capability bits the engine tests.
#define D3DTEXOPCAPS_DOTPRODUCT3 0x00800000u
#define D3DPRASTERCAPS_MIPMAPLODBIAS 0x00002000u

// Shader version words: major version in the second byte, minor in the first.
#define D3DPS_VERSION(major, minor) ((DWORD)(0xFFFF0000u | ((major) << 8) | (minor)))
// Versions of one kind compare in order as plain numbers: (1, 1) is 0xFFFE0101 here. The pixel
// words have a different upper half, so the two kinds must not be compared with each other.
#define D3DVS_VERSION(major, minor) ((DWORD)(0xFFFE0000u | ((major) << 8) | (minor)))

// ---------------------------------------------------------------------------
// Flexible vertex formats: the bits of a vertex's elements, in the order they
// follow one another in memory.
#define D3DFVF_XYZ 0x002u
// Position already in screen space with a reciprocal w, four floats; such vertices skip
// transformation and lighting.
#define D3DFVF_XYZRHW 0x004u
// The position kinds are values of one field, not separate bits: 0x006 also contains the bits of
// XYZ and XYZRHW. Mask with D3DFVF_POSITION_MASK and compare. From here to XYZB5 the number of
// weights is (value - 4) / 2.
#define D3DFVF_XYZB1 0x006u
#define D3DFVF_XYZB2 0x008u
#define D3DFVF_XYZB3 0x00Au
#define D3DFVF_XYZB4 0x00Cu
#define D3DFVF_XYZB5 0x00Eu
#define D3DFVF_POSITION_MASK 0x00Eu
#define D3DFVF_NORMAL 0x010u
#define D3DFVF_PSIZE 0x020u
#define D3DFVF_DIFFUSE 0x040u
#define D3DFVF_SPECULAR 0x080u
// A count from 0 to 8, not flags, so ORing TEX1 and TEX2 wrongly yields three sets. 0x152 is
// position, normal, diffuse and one set; with two floats a set, the vertex takes 12 + 12 + 4 + 8 =
// 36 bytes.
#define D3DFVF_TEXCOUNT_MASK 0xF00u
#define D3DFVF_TEXCOUNT_SHIFT 8
#define D3DFVF_TEX0 0x000u
#define D3DFVF_TEX1 0x100u
#define D3DFVF_TEX2 0x200u
#define D3DFVF_TEX3 0x300u
#define D3DFVF_TEX4 0x400u
#define D3DFVF_TEX5 0x500u
#define D3DFVF_TEX6 0x600u
#define D3DFVF_TEX7 0x700u
#define D3DFVF_TEX8 0x800u
// The last blend slot then holds four byte-sized matrix indices in place of a float weight, so the
// vertex size does not change.
#define D3DFVF_LASTBETA_UBYTE4 0x1000u

// Vertex shader declarations (stream and register tokens); a declaration ends
// with D3DVSD_END(). Registers of the fixed-function pipeline: 0 position,
// 3 normal, 5 diffuse, 7 to 10 texture coordinates 0 to 3, 15 and 16 the
// second position and normal of tweening.
#define D3DVSDT_FLOAT1 0x00u
// The float types number one less than their components, so their size is (type + 1) * 4 bytes;
// the colour and UBYTE4 types take 4 bytes each.
#define D3DVSDT_FLOAT2 0x01u
#define D3DVSDT_FLOAT3 0x02u
#define D3DVSDT_FLOAT4 0x03u
#define D3DVSDT_D3DCOLOR 0x04u
#define D3DVSDT_UBYTE4 0x05u
#define D3DVSD_TOKEN_STREAM 1u
#define D3DVSD_TOKEN_STREAMDATA 2u
#define D3DVSD_STREAM(stream) ((DWORD)((D3DVSD_TOKEN_STREAM << 29) | (stream)))
// The kind sits in the top three bits, the type at bit 16 and the register at the bottom: register
// 3 with FLOAT3 is 0x40020003. No offset is stored; an element starts where the sizes of the
// earlier ones in its stream add up to, so token order must match memory.
#define D3DVSD_REG(reg, type) ((DWORD)((D3DVSD_TOKEN_STREAMDATA << 29) | ((type) << 16) | (reg)))
#define D3DVSD_END() 0xFFFFFFFFu
#define D3DVSDE_POSITION 0u
#define D3DVSDE_NORMAL 3u
#define D3DVSDE_DIFFUSE 5u
#define D3DVSDE_TEXCOORD0 7u
#define D3DVSDE_TEXCOORD1 8u
#define D3DVSDE_TEXCOORD2 9u
#define D3DVSDE_TEXCOORD3 10u
#define D3DVSDE_POSITION2 15u
#define D3DVSDE_NORMAL2 16u

// ---------------------------------------------------------------------------
// Records.
struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

// CreateDevice and Reset take this through a non-const pointer, so don't count on the values being
// unchanged afterwards. AutoDepthStencilFormat matters only with EnableAutoDepthStencil set, and
// the FullScreen_ fields only when Windowed is false.
struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT FullScreen_PresentationInterval;
};

struct D3DCAPS8 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD DevCaps;
    DWORD PrimitiveMiscCaps;
    DWORD RasterCaps;
    DWORD ZCmpCaps;
    DWORD SrcBlendCaps;
    DWORD DestBlendCaps;
    DWORD AlphaCmpCaps;
    DWORD ShadeCaps;
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    DWORD TextureAddressCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD StencilCaps;
    DWORD FVFCaps;
    DWORD TextureOpCaps;
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD VertexProcessingCaps;
    DWORD MaxActiveLights;
    DWORD MaxUserClipPlanes;
    DWORD MaxVertexBlendMatrices;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;
    DWORD MaxStreams;
    DWORD MaxStreamStride;
    DWORD VertexShaderVersion;
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
    float MaxPixelShaderValue;
};

// Depth z lands at MinZ + z * (MaxZ - MinZ): with 0.5 and 1, a depth of 0.5 becomes 0.75.
struct D3DVIEWPORT8 {
    DWORD X;
    DWORD Y;
    DWORD Width;
    DWORD Height;
    float MinZ;
    float MaxZ;
};

// Ambient comes before Specular here but after it in D3DLIGHT8, so positional initialisers can't
// be copied from one to the other.
struct D3DMATERIAL8 {
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    float Power;
};

struct D3DLIGHT8 {
    D3DLIGHTTYPE Type;
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Ambient;
    D3DVECTOR Position;
    D3DVECTOR Direction;
    float Range;
    float Falloff;
    // Brightness at distance d is divided by A0 + A1 * d + A2 * d * d: with 1, 0 and 0.01, a point
    // 10 away gets half. All three at zero would divide by zero.
    float Attenuation0;
    float Attenuation1;
    float Attenuation2;
    float Theta;
    float Phi;
};

// Four LONGs like RECT but a separate type: Clear takes this one, while LockRect and Present take
// RECT.
struct D3DRECT {
    LONG x1, y1, x2, y2;
};

// Pitch is in bytes and may exceed the width of a row, so step rows by it and never by width. With
// a pitch of 1024 and 4-byte pixels, x 3 in row 2 is at byte 2 * 1024 + 3 * 4 = 2060.
struct D3DLOCKED_RECT {
    INT Pitch;
    void* pBits;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    UINT Width;
    UINT Height;
};

struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    DWORD FVF;
};

struct D3DINDEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
};

// ---------------------------------------------------------------------------
// Interfaces. Every object is reference counted: Release drops one reference
// and returns the count left. A call on an object whose last reference is gone
// does nothing and fails with D3DERR_INVALIDCALL instead of crashing (the layer
// keeps the memory of the 4096 most recently dead resources for this; devices
// and the Direct3D object are kept to the end). A texture, buffer or target
// set on the device is held by it until it is replaced.
struct IUnknown {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

  protected:
    // Protected and not virtual, so deleting through an interface pointer doesn't compile and
    // Release stays the way to end an object's life.
    ~IUnknown() = default;
};

struct IDirect3DDevice8;

struct IDirect3DResource8 : IUnknown {
    // In Direct3D an object handed out by a Get method carries a new reference, which the caller
    // must release; the same goes for surfaces, targets and textures fetched below.
    virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
    virtual D3DRESOURCETYPE GetType() = 0;

  protected:
    ~IDirect3DResource8() = default;
};

// Derives from IUnknown directly, so a surface has no GetType and can't be passed as an
// IDirect3DResource8.
struct IDirect3DSurface8 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    // A null rect locks the whole surface; with a rect, pBits points at its top left corner. Pair
    // each successful lock with UnlockRect before the surface is used for drawing.
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;

  protected:
    ~IDirect3DSurface8() = default;
};

// The type that SetTexture accepts and GetTexture returns; reaching the pixels needs a cast to
// IDirect3DTexture8.
struct IDirect3DBaseTexture8 : IDirect3DResource8 {
    virtual DWORD GetLevelCount() = 0;

  protected:
    ~IDirect3DBaseTexture8() = default;
};

struct IDirect3DTexture8 : IDirect3DBaseTexture8 {
    // Level 0 is the largest and each next one halves both sides, stopping at 1: a full chain from
    // 256 x 64 has nine levels.
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) = 0;
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;

  protected:
    ~IDirect3DTexture8() = default;
};

struct IDirect3DVertexBuffer8 : IDirect3DResource8 {
    virtual HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;

  protected:
    ~IDirect3DVertexBuffer8() = default;
};

struct IDirect3DIndexBuffer8 : IDirect3DResource8 {
    // Offset and size are bytes, not indices: 16-bit index 100 starts at byte 200.
    virtual HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;

  protected:
    ~IDirect3DIndexBuffer8() = default;
};

struct IDirect3DDevice8 : IUnknown {
    // Device state and presentation.
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS8* caps) = 0;
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
    virtual HRESULT Present(const RECT* source, const RECT* dest, HWND window, const RGNDATA* dirty) = 0;
    virtual HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) = 0;

    // Resources.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture8** texture) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer8** buffer) = 0;
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer8** buffer) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample,
                                              IDirect3DSurface8** surface) = 0;

    // Targets.
    virtual HRESULT SetRenderTarget(IDirect3DSurface8* colour, IDirect3DSurface8* depth) = 0;
    // To draw elsewhere for a while, fetch this and the depth surface, set the new pair, draw, set
    // the old pair and then release both fetched references.
    virtual HRESULT GetRenderTarget(IDirect3DSurface8** colour) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface8** depth) = 0;

    // Scene.
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                          DWORD stencil) = 0;

    // Fixed-function state.
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    // In Direct3D SetRenderTarget resets the viewport to the whole new target, so set a smaller
    // one after changing targets.
    virtual HRESULT SetViewport(const D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL8* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL8* material) = 0;
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT8* light) = 0;
    virtual HRESULT GetLight(DWORD index, D3DLIGHT8* light) = 0;
    // Separate from SetLight, which describes a light without turning it on.
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) = 0;
    virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
    // Judges the state as it is set now, so textures and stage states must be in place before the
    // call.
    virtual HRESULT ValidateDevice(DWORD* passes) = 0;

    // Shaders: a vertex shader handle is either a vertex format (D3DFVF_*
    // bits) or a handle made by CreateVertexShader.
    virtual HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                                       DWORD usage) = 0;
    virtual HRESULT SetVertexShader(DWORD handle) = 0;
    virtual HRESULT GetVertexShader(DWORD* handle) = 0;
    virtual HRESULT DeleteVertexShader(DWORD handle) = 0;
    // Count is in registers of four floats: a whole matrix is 4 registers, or 64 bytes of data.
    virtual HRESULT SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) = 0;
    virtual HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) = 0;
    virtual HRESULT SetPixelShader(DWORD handle) = 0;
    virtual HRESULT GetPixelShader(DWORD* handle) = 0;
    virtual HRESULT DeletePixelShader(DWORD handle) = 0;
    virtual HRESULT SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) = 0;

    // Streams and drawing.
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) = 0;
    // The base is added to each index fetched, so with base 100, index 5 reads vertex 105. It is
    // set here and not in the draw call, so meshes sharing one vertex buffer need a new call when
    // their base differs.
    virtual HRESULT SetIndices(IDirect3DIndexBuffer8* indices, UINT baseVertex) = 0;
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
    // The indices used must lie from minIndex to minIndex + vertexCount - 1, before the base
    // vertex is added.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                         UINT startIndex, UINT primitiveCount) = 0;
    // In Direct3D the vertices are read during the call, so the memory can be reused afterwards,
    // but stream 0 is left unset and must be bound again before DrawPrimitive.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                    UINT stride) = 0;
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                           UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                           const void* vertices, UINT stride) = 0;

  protected:
    ~IDirect3DDevice8() = default;
};

struct IDirect3D8 : IUnknown {
    virtual UINT GetAdapterCount() = 0;
    virtual UINT GetAdapterModeCount(UINT adapter) = 0;
    // Valid modes run from 0 to GetAdapterModeCount - 1.
    virtual HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed) = 0;
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) = 0;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) = 0;

  protected:
    ~IDirect3D8() = default;
};

// The entry point: null when the version is not D3D_SDK_VERSION or when the
// capability profile says that Direct3D is missing (D3D8Layer.h).
IDirect3D8* Direct3DCreate8(UINT sdkVersion);
