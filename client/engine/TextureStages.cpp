// The 2D quad batch, the binding of textures to stages 0 and 1, the creation
// of textures from pictures and the debug drawing of one mesh face.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/Object3D.h"
#include "engine/Png.h"
#include "engine/Renderer.h"

namespace {

// The position is already in screen pixels and carries a reciprocal w, so the fixed pipeline does
// not transform it. The device reads the bytes by these flags alone, so they must agree with the
// members of QuadVertex.
const DWORD kQuadFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
const DWORD kTriangleFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// A triangle takes 3 * 28 = 84 bytes, so this is how many whole triangles the batch memory holds.
const int kBatchTriangles = kQuadBatchBytes / (3 * 28);

struct QuadVertex {
    float x, y, z, rhw;
    DWORD colour;
    float u, v;
};
static_assert(sizeof(QuadVertex) == 28, "quad vertices are 28 bytes");

struct TriangleVertex {
    float x, y, z;
    DWORD colour;
    float u, v;
};
static_assert(sizeof(TriangleVertex) == 24, "triangle vertices are 24 bytes");

// Gives the Direct3D layout 0xAARRGGBB. Each channel fits in 8 bits, so the shifted parts cannot
// overlap: opaque red (1, 0, 0, 1) becomes 0xFFFF0000.
DWORD PackColour(float r, float g, float b, float a) {
    return DWORD(ColourByte(a)) << 24 | DWORD(ColourByte(r)) << 16 | DWORD(ColourByte(g)) << 8 | ColourByte(b);
}

} // namespace

// Truncates and wraps instead of rounding and clamping: 0.5 gives 127, 1.5 gives 382 and so 126,
// and -0.1 gives -25 and so 231.
uint8_t ColourByte(float component) {
    float product = component * 255.0f;
    // Converting a float outside the int range is undefined in C++. The test is written as a
    // negation so that NaN, which fails both comparisons, also ends as 0.
    if (!(product > -2147483648.0f && product < 2147483648.0f)) return 0;
    return uint8_t(uint32_t(int32_t(product)) & 0xFF);
}

IDirect3DTexture8* GetTextureInterface(CTextureManager* manager, int number) {
    if (!manager) return nullptr;
    CTexture* texture = manager->Get(number);
    return texture ? texture->GetD3DTexture() : nullptr;
}

void CRenderer::DrawQuad(float x, float y, float w, float h, float uLeft, float vTop, float uRight,
                         float vBottom, float r, float g, float b) {
    DrawQuadAlpha(x, y, w, h, uLeft, vTop, uRight, vBottom, r, g, b, 1.0f);
}

// With batch memory the quad is only queued and appears at a later flush; without it the quad is
// drawn at once.
void CRenderer::DrawQuadAlpha(float x, float y, float w, float h, float uLeft, float vTop, float uRight,
                              float vBottom, float r, float g, float b, float a) {
    const DWORD colour = PackColour(r, g, b, a);
    if (!quadVertices) {
        // rhw is the same at every corner, so it does not change the picture.
        const float rhw = 2.0f / (nearPlane + farPlane);
        // The corners run round the outline, so the fan's two triangles share the first corner and
        // cover the rectangle.
        QuadVertex fan[4] = {{x, y, 0.01f, rhw, colour, uLeft, vTop},
                             {x + w, y, 0.01f, rhw, colour, uRight, vTop},
                             {x + w, y + h, 0.01f, rhw, colour, uRight, vBottom},
                             {x, y + h, 0.01f, rhw, colour, uLeft, vBottom}};
        if (!device) return;
        device->SetVertexShader(kQuadFvf);
        device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, fan, sizeof(QuadVertex));
        return;
    }
    // quadCount counts triangles, and a quad needs two free places. With room for 100, a count of
    // 98 still fits, while 99 has to flush first.
    if (quadCount > kBatchTriangles - 2) FlushQuads();
    // Without a device the batch cannot be drawn; it keeps its last quads.
    if (quadCount > kBatchTriangles - 2) quadCount = 0;
    const float rhw = nearPlane + 0.1f;
    // A triangle list shares no vertices, so both ends of the diagonal are written twice.
    QuadVertex list[6] = {{x, y, 0.01f, rhw, colour, uLeft, vTop},
                          {x + w, y, 0.01f, rhw, colour, uRight, vTop},
                          {x + w, y + h, 0.01f, rhw, colour, uRight, vBottom},
                          {x, y, 0.01f, rhw, colour, uLeft, vTop},
                          {x + w, y + h, 0.01f, rhw, colour, uRight, vBottom},
                          {x, y + h, 0.01f, rhw, colour, uLeft, vBottom}};
    // Each queued triangle takes 84 bytes, so with quadCount at 4 the new six vertices start at
    // byte 336.
    std::memcpy(quadVertices + size_t(quadCount) * 3 * sizeof(QuadVertex), list, sizeof list);
    quadCount += 2;
}

void CRenderer::BindStage(DWORD stage, int number) {
    if (!device) return;
    // Negative numbers name render targets counting down from -1: -1 is entry 0 and -3 is entry 2.
    if (number <= -1 && number >= -kRenderTargets) {
        device->SetTexture(stage, renderTargetTextures[-number - 1]);
        device->SetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        device->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_NONE);
        device->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        return;
    }
    // A number below the render target range, or one the manager has no texture for, leaves the
    // stage without a texture.
    CTexture* texture = number >= 0 ? textureManager->Get(number) : nullptr;
    if (!texture) {
        device->SetTexture(stage, nullptr);
        return;
    }
    device->SetTexture(stage, texture->GetD3DTexture());
    // Stage states stay on the device until changed, so the addressing is set at each bind;
    // otherwise the previous texture's mode would carry over.
    const DWORD address = texture->clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
    device->SetTextureStageState(stage, D3DTSS_ADDRESSU, address);
    device->SetTextureStageState(stage, D3DTSS_ADDRESSV, address);
    const bool mips = texture->mip == 1 && values.GetValue("PC") != 0;
    device->SetTextureStageState(stage, D3DTSS_MIPFILTER, mips ? D3DTEXF_LINEAR : D3DTEXF_NONE);
}

// Binding the same number again skips the flush but still sets the texture and its states.
// CVertexBuffer::HandToEffect relies on this to put stage 0 back after borrowing it.
void CRenderer::SetTexture(int number) {
    // The queued quads were meant for the texture bound until now.
    if (stage0Texture != number) FlushQuads();
    BindStage(0, number);
    stage0Texture = number;
}

void CRenderer::SetTexture1(int number) {
    BindStage(1, number);
    stage1Texture = number;
}

int CRenderer::CreateTexture(int size, const uint8_t* pixels, int pictureSize, int flags) {
    CImage picture;
    picture.pixels = const_cast<uint8_t*>(pixels);
    picture.width = picture.height = pictureSize;
    return CreateTexture(size, picture, flags);
}

int CRenderer::CreateTexture(int size, const CImage& picture, int flags) {
    if (picture.grey && picture.pixels && picture.width > 0 && picture.height > 0) {
        // Grey pictures hold one byte per pixel; the texture wants four.
        const size_t count = size_t(picture.width) * size_t(picture.height);
        std::vector<uint8_t> rgba(count * 4);
        for (size_t i = 0; i < count; ++i) {
            rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = picture.pixels[i];
            rgba[4 * i + 3] = 255;
        }
        // The copy keeps the width and height. Clearing grey sends the nested call down the
        // ordinary path, so the recursion ends after one step; rgba lives only until that call
        // returns.
        CImage colour = picture;
        colour.pixels = rgba.data();
        colour.grey = 0;
        return CreateTexture(size, colour, flags);
    }
    if (values.GetValue("X") != 0) flags |= kTextureMips;
    if (values.GetValue("Y") != 0) flags |= kTextureClamp;
    const int largest = values.GetValue("D");
    // A limit of zero or less means no limit. With a limit of 512, a requested size of 1024
    // becomes 512 and 256 stays as it is.
    if (largest > 0 && size > largest) size = largest;
    return textureManager->CreateTexture(size, size, picture.pixels, picture.width, picture.height, flags);
}

void CRenderer::DrawTriangle(const CFace3D* face) {
    if (!face || !device || !triangleBuffer) return;
    for (const CVertex3D* corner : face->vertices)
        if (!corner) return;
    const DWORD colour = PackColour(face->colour[0], face->colour[1], face->colour[2], face->colour[3]);
    BYTE* data = nullptr;
    // 72 bytes are three vertices of 24 bytes, the whole triangle.
    if (FAILED(triangleBuffer->Lock(0, 72, &data, 0)) || !data) return;
    for (int k = 0; k < 3; ++k) {
        const CVertex3D* corner = face->vertices[k];
        TriangleVertex vertex{corner->position.x, corner->position.y, corner->position.z, colour,
                              corner->uv0.u, corner->uv0.v};
        std::memcpy(data + k * sizeof(TriangleVertex), &vertex, sizeof vertex);
    }
    triangleBuffer->Unlock();
    device->SetVertexShader(kTriangleFvf);
    device->SetStreamSource(0, triangleBuffer, sizeof(TriangleVertex));
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
}
