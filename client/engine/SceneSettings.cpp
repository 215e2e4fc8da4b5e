// The renderer's scene-wide settings: nearest lights, ambient colour,
// materials, transforms and viewport, screen-to-world points, screen captures
// and the deletion of textures by number or owner.
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/Png.h"
#include "engine/Renderer.h"
#include "os/Path.h"

namespace {

// Only the first 64 slots take part: the client keeps its movable lights there.
const int kNearestLightSlots = 64;
// Longest capture name in characters, without the closing zero; the buffer in SaveScreenshot is
// one byte larger.
const size_t kMaxCaptureName = 511;

void SetColour4(float* colour, float r, float g, float b, float a) {
    colour[0] = r;
    colour[1] = g;
    colour[2] = b;
    colour[3] = a;
}

} // namespace

void CMaterial::SetAmbient(float r, float g, float b, float a) {
    SetColour4(ambientColour, r, g, b, a);
}

void CMaterial::SetDiffuse(float r, float g, float b, float a) {
    SetColour4(diffuseColour, r, g, b, a);
}

void CMaterial::SetSpecular(float r, float g, float b, float a) {
    SetColour4(specularColour, r, g, b, a);
}

// The overloads that take a pointer do nothing for null, so the result of GetMaterial can be
// passed on even when the number has no texture.
void CMaterial::SetAmbient(CMaterial* material, float r, float g, float b, float a) {
    if (material) material->SetAmbient(r, g, b, a);
}

void CMaterial::SetDiffuse(CMaterial* material, float r, float g, float b, float a) {
    if (material) material->SetDiffuse(r, g, b, a);
}

void CMaterial::SetSpecular(CMaterial* material, float r, float g, float b, float a) {
    if (material) material->SetSpecular(r, g, b, a);
}

int CRenderer::FindNearestLight(float x, float y, float z) {
    return FindNearestLightExcept(-1, x, y, z);
}

// Gives the slot of the closest light whose enabled is exactly 1, or -1 when there is none. No
// slot has the number -1, so passing it as the exception leaves nothing out.
int CRenderer::FindNearestLightExcept(int except, float x, float y, float z) {
    int nearest = -1;
    float best = 0.0f;
    for (int index = 0; index < kNearestLightSlots; ++index) {
        if (index == except || lights[index].enabled != 1) continue;
        CVector3 offset;
        offset.Set(lights[index].position[0] - x, lights[index].position[1] - y, lights[index].position[2] - z);
        float distance = offset.Length();
        // The first candidate is taken whatever its distance, so the starting value of best is
        // never compared. The strict comparison lets the lower slot win a tie.
        if (nearest < 0 || distance < best) {
            nearest = index;
            best = distance;
        }
    }
    return nearest;
}

// The three floats are stored even without a device. The render state takes them packed as
// 0x00RRGGBB: bytes 255, 128 and 0 give 0x00FF8000.
void CRenderer::SetAmbient(float r, float g, float b) {
    ambient[0] = r;
    ambient[1] = g;
    ambient[2] = b;
    const DWORD colour = DWORD(ColourByte(r)) << 16 | DWORD(ColourByte(g)) << 8 | ColourByte(b);
    if (device) device->SetRenderState(D3DRS_AMBIENT, colour);
}

// Makes the material on first request: white in all three colours, power 20. The texture owns it
// and deletes it in Release, so the pointer must not be kept past the texture's deletion.
CMaterial* CRenderer::GetMaterial(int number) {
    CTexture* texture = textureManager->Get(number);
    if (!texture) return nullptr;
    if (!texture->material) {
        CMaterial* material = new CMaterial;
        SetColour4(material->ambientColour, 1.0f, 1.0f, 1.0f, 1.0f);
        SetColour4(material->diffuseColour, 1.0f, 1.0f, 1.0f, 1.0f);
        SetColour4(material->specularColour, 1.0f, 1.0f, 1.0f, 1.0f);
        material->power = 20;
        texture->material = material;
    }
    return texture->material;
}

void CRenderer::SetWorldTransform(CMatrix matrix) {
    if (device) device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(matrix.m));
}

// Negates the second column, which turns the view's y axis over. The matrix came by value, so the
// caller's own copy keeps its sign.
void CRenderer::SetViewTransform(CMatrix matrix) {
    for (int i : {1, 5, 9, 13})
        matrix.m[i] = -matrix.m[i];
    if (device) device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(matrix.m));
}

// Also resets the world and view transforms to identity, so SetWorldTransform and SetViewTransform
// have to come after this call, not before it.
void CRenderer::SetProjection() {
    if (!device) return;
    CMatrix identity;
    identity.MakeIdentity();
    device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(identity.m));
    device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(identity.m));
    // The vertical angle at which height pixels fill the view at distance focal: height 600 and
    // focal 300 give 2 * atan(1), or 90 degrees.
    const float fieldOfView = 2.0f * std::atan(float(height) / (2.0f * focal));
    float aspect = float(width) * aspectFactor / float(height);
    // Drawing to a target other than the back buffer uses a square aspect while the named value
    // "M" is 0.
    if (renderTarget != kBackBufferTarget && values.GetValue("M") == 0) aspect = 1.0f;
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, fieldOfView, aspect, nearPlane, farPlane);
    device->SetTransform(D3DTS_PROJECTION, &projection);
}

void CRenderer::SetViewport() {
    if (!device) return;
    D3DVIEWPORT8 whole = {0, 0, DWORD(width), DWORD(height), 0.0f, 1.0f};
    device->SetViewport(&whole);
    // Read back, so that the member holds what the device reports, not merely what was asked for.
    device->GetViewport(&viewport);
}

// Gives the world position of the point under a screen pixel at view depth 1. It relies on the
// view and projection now set on the device; without a device both count as identity.
CVector3 CRenderer::ScreenToWorld(float x, float y) {
    D3DXMATRIX view, projection;
    CMatrix identity;
    identity.MakeIdentity();
    view = D3DXMATRIX(identity.m);
    projection = D3DXMATRIX(identity.m);
    if (device) {
        device->GetTransform(D3DTS_VIEW, &view);
        device->GetTransform(D3DTS_PROJECTION, &projection);
    }
    // Pixels become -1..1 and are then divided by the projection's scale. With width 800, x = 600
    // gives 0.5 before the division. In y the sign is turned, because screen rows count downwards.
    const float vx = (2.0f * x / float(width) - 1.0f) / projection._11;
    const float vy = (1.0f - 2.0f * y / float(height)) / projection._22;
    CVector3 point;
    point.Set(vx, vy, 1.0f);
    D3DXMATRIX inverse;
    // A view without an inverse leaves the point in view space.
    if (!D3DXMatrixInverse(&inverse, nullptr, &view)) return point;
    // Row vector (vx, vy, 1, 1) times the inverse view: the third row enters unscaled because the
    // depth is 1, and the fourth adds the camera's position.
    point.Set(vx * inverse._11 + vy * inverse._21 + inverse._31 + inverse._41,
              vx * inverse._12 + vy * inverse._22 + inverse._32 + inverse._42,
              vx * inverse._13 + vy * inverse._23 + inverse._33 + inverse._43);
    return point;
}

// Tests by opening the file for reading, so 0 also covers a file that is there but cannot be
// opened.
int FileExists(const char* path) {
    FILE* file = PlatformOpen(path, "rb");
    if (!file) return 0;
    std::fclose(file);
    return 1;
}

void CRenderer::SaveScreenshot(const char* prefix) {
    if (!backBuffer || !prefix) return;
    // A prefix that leaves no room for the number would make every name the
    // same, and the search for a free one would never end.
    char name[kMaxCaptureName + 1];
    int n = 0;
    for (;; ++n) {
        // Pads the number to at least four digits: 7 gives 0007, 42 gives 0042, and 12345 stays as
        // it is.
        const char* pattern = n < 10 ? "%s000%d.png" : n < 100 ? "%s00%d.png" : n < 1000 ? "%s0%d.png" : "%s%d.png";
        int length = std::snprintf(name, sizeof name, pattern, prefix, n);
        // snprintf returns the length the whole name would need, so a cut-off name is noticed
        // here.
        if (length < 0 || size_t(length) > kMaxCaptureName) return;
        if (!FileExists(name)) break;
        // Stops before ++n could overflow.
        if (n == INT_MAX) return;
    }

    D3DSURFACE_DESC desc;
    if (FAILED(backBuffer->GetDesc(&desc))) return;
    const D3DFORMAT format = desc.Format;
    if (format != D3DFMT_X8R8G8B8 && format != D3DFMT_R5G6B5 && format != D3DFMT_X1R5G5B5) return;
    if (desc.Width == 0 || desc.Height == 0) return;
    D3DLOCKED_RECT locked;
    // Once the lock succeeds, no return stands between here and UnlockRect; keep it so, or the
    // back buffer stays locked.
    if (FAILED(backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY)) || !locked.pBits) return;
    std::vector<uint8_t> picture(size_t(desc.Width) * desc.Height * 4, 0);
    for (UINT y = 0; y < desc.Height; ++y) {
        // Rows are Pitch bytes apart, which may be more than the pixels fill, while the output
        // rows are packed tightly.
        const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch;
        uint8_t* out = picture.data() + size_t(y) * desc.Width * 4;
        for (UINT x = 0; x < desc.Width; ++x, out += 4) {
            if (format == D3DFMT_X8R8G8B8) {
                // This format lies in memory as B, G, R, unused; the output wants R, G, B, A.
                out[0] = row[4 * x + 2];
                out[1] = row[4 * x + 1];
                out[2] = row[4 * x];
            } else {
                const unsigned p = unsigned(row[2 * x]) | unsigned(row[2 * x + 1]) << 8;
                if (format == D3DFMT_R5G6B5) {
                    // Each field moves to the top of its byte and the low bits stay 0, so 16-bit
                    // white, 0xFFFF, comes out as 248, 252, 248.
                    out[0] = uint8_t((p >> 8) & 0xF8);
                    out[1] = uint8_t((p >> 3) & 0xFC);
                } else {
                    out[0] = uint8_t((p >> 7) & 0xF8);
                    out[1] = uint8_t((p >> 2) & 0xF8);
                }
                out[2] = uint8_t((p & 0x1F) * 8);
            }
            out[3] = 255;
        }
    }
    backBuffer->UnlockRect();
    CImage image;
    image.pixels = picture.data();
    image.width = int32_t(desc.Width);
    image.height = int32_t(desc.Height);
    WritePNG(name, image, 1);
}

// Applies to textures made from now on and selects what DeleteByOwner removes; textures already
// made keep the tag they have.
void CRenderer::SetTextureOwner(const char* tag) {
    textureManager->SetOwner(tag);
}

// True for any occupied slot, even if its texture got no Direct3D texture.
bool CRenderer::TextureExists(int number) {
    return number >= 0 && textureManager->Exists(number);
}

void CRenderer::DeleteTexture(int number) {
    textureManager->Delete(number);
}
