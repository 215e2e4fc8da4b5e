// Stencil shadow volumes: a draw object whose vertices carry extrusion weights
// is stretched away from one light by the built-in shadow effects, which count
// its front and back faces into the stencil buffer without writing colour or
// depth. The caller darkens the pixels whose count is not zero afterwards.
#include <cmath>
#include <cstring>

#include "engine/BuiltinEffects.h"
#include "engine/Math3D.h"
#include "engine/Renderer.h"
#include "engine/VertexBuffer.h"

namespace {

// Effect entries of the five counting ways, in the order they are made.
const int kShadowEntries[5] = {10, 12, 14, 16, 18};
const char* const kShadowTexts[5] = {ShadowNearPlaneEffect, ShadowDepthPassEffect, ShadowNearPlaneBlendEffect,
                                     ShadowDepthFailEffect, ShadowDepthFailBlendEffect};
const int kNearPlaneEntry = 10, kDepthPassEntry = 12, kNearPlaneBlendEntry = 14, kDepthFailEntry = 16,
          kDepthFailBlendEntry = 18;
const DWORD kShadowFvf = 0x112; // position, normal, one texture-coordinate pair
const UINT kShadowStride = 32;

D3DXVECTOR4 Vector(float x, float y, float z, float w) { return D3DXVECTOR4{x, y, z, w}; }

D3DXMATRIX FromEngine(const CMatrix& m) { return D3DXMATRIX(m.m); }

// Every pass of the effect over the whole object.
void DrawPasses(IDirect3DDevice8* device, ID3DXEffect* effect, const CVertexBuffer* object) {
    UINT passes = 1;
    effect->Begin(&passes, 0);
    for (UINT i = 0; i < passes; ++i) {
        effect->Pass(i);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, object->drawVertexCount, 0, object->drawIndexCount / 3);
    }
    effect->End();
}

} // namespace

bool CRenderer::DrawShadowVolume() {
    CVertexBuffer* object = drawObject;
    if (!object || !device) return true;

    // The five effects are made together; when one is missing, those still
    // present are let go first so that none is made twice.
    bool missing = false;
    for (int entry : kShadowEntries) missing |= effects[entry] == nullptr;
    if (missing) {
        for (int entry : kShadowEntries) {
            if (effects[entry]) effects[entry]->Release();
            effects[entry] = nullptr;
        }
        for (int k = 0; k < 5; ++k) {
            const UINT length = static_cast<UINT>(std::strlen(kShadowTexts[k]));
            if (FAILED(D3DXCreateEffect(device, kShadowTexts[k], length, &effects[kShadowEntries[k]], nullptr)))
                return false;
        }
        for (int entry : kShadowEntries) {
            D3DXTECHNIQUE_DESC technique{};
            if (FAILED(effects[entry]->FindNextValidTechnique(nullptr, &technique))) return false;
            if (FAILED(effects[entry]->SetTechnique(technique.Index))) return false;
        }
    }

    const bool blended = (object->flags & kVbTweened) != 0;
    // A light slot that was never set, or a blended volume without its second
    // stream, has nothing to be drawn from: nothing is counted.
    if (object->shadowLight < 0 || object->shadowLight >= kLightSlots || !lightDefined[object->shadowLight])
        return true;
    if (blended && (object->extraStreamCount < 1 || !object->extraStreams || !object->extraStreams[0])) return true;
    if (!object->vertexBuffer || !object->indexBuffer) return true;

    const int counting = values.GetValue("F");
    D3DXMATRIX world, view, projection, viewProjection;
    device->GetTransform(D3DTS_WORLD, &world);
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    const float* lightPosition = lights[object->shadowLight].position;
    const D3DXVECTOR4 light = Vector(lightPosition[0], lightPosition[1], lightPosition[2], 0);
    const D3DXVECTOR4 length = Vector(object->shadowLength, object->shadowLength, object->shadowLength, 0);
    const float t = object->tweenFactor;
    const D3DXVECTOR4 interpolant = Vector(t, t, t, t);

    auto bindStreams = [&]() {
        device->SetVertexShader(kShadowFvf);
        device->SetStreamSource(0, object->vertexBuffer, kShadowStride);
        if (blended) device->SetStreamSource(1, object->extraStreams[0], kShadowStride);
        device->SetIndices(object->indexBuffer, 0);
    };

    if (counting == 1) {
        // Depth-fail counting: right also with the eye inside the volume.
        D3DXMatrixMultiply(&viewProjection, &view, &projection);
        ID3DXEffect* effect = effects[blended ? kDepthFailBlendEntry : kDepthFailEntry];
        effect->SetMatrix("matWorld", &world);
        effect->SetMatrix("matViewProj", &viewProjection);
        effect->SetVector("Light", &light);
        effect->SetVector("Len", &length);
        if (blended) effect->SetVector("Interpolant", &interpolant);
        bindStreams();
        DrawPasses(device, effect, object);
        return true;
    }

    // Depth-pass counting, with the volume flattened onto the camera's near
    // plane where it would cross it.
    const float z = nearPlane + 0.005f;
    const D3DXVECTOR4 zNear = Vector(z, z, z, z);
    const CVector3 objectPosition{world.m[3][0], world.m[3][1], world.m[3][2]};
    CVector4 lightPoint;
    lightPoint.Set(lightPosition[0], lightPosition[1], lightPosition[2], 1);

    D3DXMATRIX viewInverse;
    if (!D3DXMatrixInverse(&viewInverse, nullptr, &view)) D3DXMatrixIdentity(&viewInverse);
    const CVector3 eye{viewInverse.m[3][0], viewInverse.m[3][1], viewInverse.m[3][2]};
    CVector3 direction{viewInverse.m[2][0], viewInverse.m[2][1], viewInverse.m[2][2]};
    direction.Normalize();
    const CVector3 nearPoint{eye.x + z * direction.x, eye.y + z * direction.y, eye.z + z * direction.z};
    auto planeThrough = [&](const CVector3& d) {
        CVector4 plane;
        plane.Set(d.x, d.y, d.z, -(d.x * nearPoint.x + d.y * nearPoint.y + d.z * nearPoint.z));
        return plane;
    };
    CVector4 plane = planeThrough(direction);

    const float atObject = plane.PlaneDot(objectPosition.x, objectPosition.y, objectPosition.z);
    const float atLight = plane.PlaneDot(lightPoint.x, lightPoint.y, lightPoint.z);
    // The object behind the near plane and farther from it than the light:
    // its shadow cannot reach what the camera sees.
    if (values.GetValue("H") != 0 && std::fabs(atObject) > std::fabs(atLight) && atObject < 0) return false;
    if (atLight < 0) {
        direction = CVector3{-direction.x, -direction.y, -direction.z};
        plane = planeThrough(direction);
    }
    CMatrix nearProjection;
    nearProjection.SetPlanarShadow(lightPoint, plane);
    const D3DXMATRIX projNearPlane = FromEngine(nearProjection);
    D3DXMatrixMultiply(&viewProjection, &view, &projection);

    if (!blended) {
        ID3DXEffect* effect = effects[counting == 0 ? kNearPlaneEntry : kDepthPassEntry];
        // The plain depth-pass text declares no "ZNear": setting it fails
        // there and changes nothing.
        effect->SetMatrix("matProjNearPlane", &projNearPlane);
        effect->SetMatrix("matWorld", &world);
        effect->SetMatrix("matViewProj", &viewProjection);
        effect->SetMatrix("matView", &view);
        effect->SetVector("Light", &light);
        effect->SetVector("Len", &length);
        effect->SetVector("ZNear", &zNear);
        bindStreams();
        DrawPasses(device, effect, object);
        return true;
    }
    ID3DXEffect* effect = effects[kNearPlaneBlendEntry];
    effect->SetMatrix("matWorld", &world);
    effect->SetMatrix("matViewProj", &viewProjection);
    effect->SetMatrix("matProjNearPlane", &projNearPlane);
    effect->SetVector("Light", &light);
    effect->SetVector("Len", &length);
    effect->SetVector("ZNear", &zNear);
    effect->SetVector("Interpolant", &interpolant);
    effect->SetMatrix("matView", &view);
    bindStreams();
    DrawPasses(device, effect, object);
    return true;
}
