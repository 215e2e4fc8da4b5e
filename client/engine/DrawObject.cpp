// Drawing draw objects: plain, through the built-in effects, with the
// object's own effect, range by range, and as stencil shadow volumes.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/BuiltinEffects.h"
#include "engine/Renderer.h"
#include "engine/VertexBuffer.h"

// The arguments of one DrawIndexedPrimitive of a triangle list.
struct DrawCall {
    // minIndex and vertices describe the span of vertices the indices may refer to. start counts
    // indices while triangles counts whole triangles, so the two are in different units.
    UINT minIndex, vertices, start, triangles;
};

namespace {

// Covers the full buffers. The division drops a trailing one or two indices that make no complete
// triangle, so 100 indices give 33 triangles.
DrawCall WholeObject(const CVertexBuffer& o) {
    return {0, o.drawVertexCount, 0, o.drawIndexCount / 3};
}

// Turns the half-open limits of a range into the counts the device wants. Vertices 100 to 180 and
// indices 30 to 90 become minIndex 100, 80 vertices, start 30 and 20 triangles.
DrawCall OfRange(const CVertexBuffer& o, const CDrawRange& r) {
    DrawCall c;
    if (r.vertexEnd >= 0) {
        c.minIndex = static_cast<UINT>(r.minVertex);
        c.vertices = static_cast<UINT>(r.vertexEnd - r.minVertex);
    } else {
        // A negative vertexEnd means that the range has no vertex span of its own, so the whole
        // vertex buffer is declared as reachable.
        c.minIndex = 0;
        c.vertices = o.drawVertexCount;
    }
    c.start = static_cast<UINT>(r.firstIndex);
    c.triangles = static_cast<UINT>((r.endIndex - r.firstIndex) / 3);
    return c;
}

// Gives null for a missing manager or a number outside 0 to 2047. Callers hand that null straight
// to SetTexture, which empties the stage instead of leaving an earlier texture there.
IDirect3DBaseTexture8* TextureOf(CTextureManager* manager, int number) {
    if (!manager || number < 0 || number >= 2048) return nullptr;
    return GetTextureInterface(manager, number);
}

D3DXVECTOR4 Vec(float x, float y, float z, float w) {
    return {x, y, z, w};
}

// The layers of range drawing in the window the named value "d" gives.
void LayerWindow(int d, int* first, int* last) {
    *first = d == 2 ? 1 : 0;
    *last = d == 0 ? 0 : 1;
}

} // namespace

// Everything one call of DrawObject works with.
struct DrawContext {
    CRenderer* r;
    IDirect3DDevice8* device;
    CVertexBuffer* o;
    // Read once per DrawObject call. When set, the last pass drawn for the object, or for each of
    // its ranges, writes the stencil reference value.
    bool replaceAtEnd;
    D3DXMATRIX W, V, P, VP, Vi;

    // Reads the transforms back from the device, so they must be set before the object is drawn.
    // VP is view times projection, in the order row vectors need. Vi is filled only when inverse
    // is true; its fourth row then holds the camera's position in the world.
    void Matrices(bool inverse) {
        device->GetTransform(D3DTS_WORLD, &W);
        device->GetTransform(D3DTS_VIEW, &V);
        device->GetTransform(D3DTS_PROJECTION, &P);
        D3DXMatrixMultiply(&VP, &V, &P);
        if (inverse) D3DXMatrixInverse(&Vi, nullptr, &V);
    }
    void Draw(const DrawCall& c) {
        // Relies on the index buffer, stream and vertex format already being set on the device;
        // each drawing method calls SetIndices first.
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, c.minIndex, c.vertices, c.start, c.triangles);
    }
    // Every pass of the effect with the draw call; the stencil option makes
    // the last pass replace.
    void Passes(ID3DXEffect* e, const DrawCall& c, bool stencilOption) {
        UINT count = 1;
        e->Begin(&count, 0);
        for (UINT i = 0; i < count; ++i) {
            // With three passes, passes 0 and 1 keep the stencil and pass 2 replaces it. The state
            // is set before Pass, so a pass that sets the same state itself has the last word.
            if (stencilOption && replaceAtEnd)
                device->SetRenderState(D3DRS_STENCILPASS, i + 1 == count ? D3DSTENCILOP_REPLACE : D3DSTENCILOP_KEEP);
            e->Pass(i);
            Draw(c);
        }
        e->End();
    }
    // Puts the texture now on the stage into a slot of heldTextures. GetTexture adds a reference
    // that the slot then owns, which is why the slot's former texture is released first. An empty
    // stage leaves the slot null.
    void Hold(DWORD stage, int slot) {
        IDirect3DBaseTexture8*& h = r->heldTextures[slot];
        if (h) h->Release();
        h = nullptr;
        device->GetTexture(stage, &h);
    }
    // Gives back the references taken by Hold in slots 0 to n - 1. The count must match the slots
    // the caller filled, or the remaining textures stay referenced after the draw.
    void ReleaseHeld(int n) {
        for (int i = 0; i < n; ++i) {
            if (r->heldTextures[i]) r->heldTextures[i]->Release();
            r->heldTextures[i] = nullptr;
        }
    }
    // The object owns one reference for each entry here. Clearing the pointers along with the
    // count makes a second call harmless, as when several ranges are drawn one after another.
    void ReleaseEffectTextures() {
        for (IDirect3DBaseTexture8*& t : o->effectTextures) {
            if (t) t->Release();
            t = nullptr;
        }
        o->effectTextureCount = 0;
    }
};

namespace {

// Creates the effect in the given entry on first use and returns true at once when the entry is
// already filled. The text is then not looked at, so an entry keeps the text it was first made
// from.
bool Make(CRenderer* r, int entry, const char* text) {
    if (r->effects[entry]) return true;
    return SUCCEEDED(D3DXCreateEffect(r->device, text, static_cast<UINT>(std::strlen(text)), &r->effects[entry],
                                      nullptr)) &&
           r->effects[entry];
}

// Passing null starts the search at the effect's first technique, so the earliest one in the text
// that this device can run is chosen.
bool SelectFirstValid(ID3DXEffect* e) {
    D3DXTECHNIQUE_DESC t;
    if (FAILED(e->FindNextValidTechnique(nullptr, &t))) return false;
    return SUCCEEDED(e->SetTechnique(t.Index));
}

// Looks the technique up by name without asking whether the device can run it. Callers pick the
// name from the capability flags for that reason.
bool SelectNamed(ID3DXEffect* e, const char* name) {
    D3DXTECHNIQUE_DESC t;
    if (FAILED(e->GetTechniqueDesc(name, &t))) return false;
    return SUCCEEDED(e->SetTechnique(t.Index));
}

// Uses the material of the numbered texture, or plain white with power 20 when the number is
// negative or there is no manager, texture or material.
void SetMaterialFrom(CRenderer* r, int texture) {
    D3DMATERIAL8 m;
    // Emissive is not assigned in either branch below, so this clearing is what makes it black.
    std::memset(&m, 0, sizeof(m));
    CTexture* t = texture >= 0 && r->textureManager ? r->textureManager->Get(texture) : nullptr;
    if (t && t->material) {
        const CMaterial& c = *t->material;
        m.Ambient = {c.ambientColour[0], c.ambientColour[1], c.ambientColour[2], c.ambientColour[3]};
        m.Diffuse = {c.diffuseColour[0], c.diffuseColour[1], c.diffuseColour[2], c.diffuseColour[3]};
        m.Specular = {c.specularColour[0], c.specularColour[1], c.specularColour[2], c.specularColour[3]};
        m.Power = static_cast<float>(c.power);
    } else {
        m.Diffuse = m.Ambient = m.Specular = {1, 1, 1, 1};
        m.Power = 20.0f;
    }
    r->device->SetMaterial(&m);
}

// The position of light slot k, or the origin for a slot outside the table.
D3DXVECTOR4 LightPosition(CRenderer* r, int k, float w) {
    if (k < 0 || k >= kLightSlots) return Vec(0, 0, 0, 0);
    return Vec(r->lights[k].position[0], r->lights[k].position[1], r->lights[k].position[2], w);
}

// Light slots carry no spare value of their own: the darkening terms of the
// three-light effects are 0.
const float kLightSpare = 0.0f;

// Feeds the three light slots listed in the object's effectLights to the effect. A list entry
// outside the slot table, such as -1, is sent as the origin through LightPosition.
void SetThreeLights(DrawContext& c, ID3DXEffect* e, bool zeroVars) {
    static const char* const lightNames[3] = {"vecLight1", "vecLight2", "vecLight3"};
    static const char* const varNames[3] = {"vecVar1", "vecVar2", "vecVar3"};
    for (int k = 0; k < 3; ++k) {
        const D3DXVECTOR4 l = LightPosition(c.r, c.o->effectLights[k], 0.0f);
        e->SetVector(lightNames[k], &l);
        const float s = zeroVars ? 0.0f : kLightSpare;
        const D3DXVECTOR4 v = Vec(s, s, s, 0);
        e->SetVector(varNames[k], &v);
    }
}

} // namespace

// Sets the vertex source and stage 0 for the object, hands it to one of the drawing methods, then
// puts the texture stages back to a known state. An object is drawn by exactly one of these ways
// per call.
void CRenderer::DrawObject() {
    CVertexBuffer* o = drawObject;
    if (!o) return;
    // Counted before the early returns below, so an object that ends up not being drawn still
    // appears in the frame's totals.
    frameVertexCount += static_cast<int>(o->drawVertexCount);
    frameTriangleCount += static_cast<int>(o->drawIndexCount / 3);
    DrawContext c;
    c.r = this;
    c.device = device;
    c.o = o;
    c.replaceAtEnd = values.GetValue("Stencil : Replace at End") != 0;
    // Comes before any device state is changed here, and runs even when the object then has
    // nothing to draw.
    FlushQuads();
    if (!device) return;
    // The tweening branch below switches vertex blending on and the closing state reset does not
    // touch it, so the next object depends on this line to be drawn untweened.
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    // With render targets switched off, anything aimed at a target other than the back buffer is
    // skipped.
    if (!renderTargetsOn && renderTarget != kBackBufferTarget) return;
    // An object whose buffers are missing (never made, too big, or between a
    // release and a restore) has nothing to draw.
    if (!o->vertexBuffer || !o->indexBuffer) return;

    // Stream and vertex format.
    const uint32_t f = o->format;
    const bool bumpStages = f == 7 || f == 9 || f == 39 || f == 41;
    if (f == 5 || f == 37) {
        if (f == 5 && (o->flags & kVbShadowVolume)) {
            // 0x112 is the Direct3D format of position, normal and one texture coordinate pair: 12
            // + 12 + 8 = 32 bytes, which is the stride given next.
            device->SetVertexShader(0x112);
            device->SetStreamSource(0, o->vertexBuffer, 32);
        } else {
            if (f == 5 && (o->flags & kVbTweened) && o->extraStreamCount > 0) {
                if (!tweenShader) {
                    // Stream 0 supplies position, normal and texture coordinates; stream 1
                    // supplies the second position and normal in registers 15 and 16. The
                    // declaration goes with a null function, so the fixed pipeline does the
                    // blending. It is created once and kept in tweenShader.
                    const DWORD decl[] = {D3DVSD_STREAM(0),
                                          D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                          D3DVSD_REG(3, D3DVSDT_FLOAT3),
                                          D3DVSD_REG(7, D3DVSDT_FLOAT2),
                                          D3DVSD_STREAM(1),
                                          D3DVSD_REG(15, D3DVSDT_FLOAT3),
                                          D3DVSD_REG(16, D3DVSDT_FLOAT3),
                                          D3DVSD_END()};
                    device->CreateVertexShader(decl, nullptr, &tweenShader, 0);
                }
                device->SetVertexShader(tweenShader);
                device->SetStreamSource(0, o->vertexBuffer, 32);
                // The second frame has the same 32-byte vertices. Its texture coordinates are
                // stepped over by the stride and not read.
                device->SetStreamSource(1, o->extraStreams[0], 32);
                device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_TWEENING);
                DWORD bits;
                // Render states take a DWORD, so the float's bit pattern is copied. A cast would
                // turn a factor of 0.5 into 0.
                std::memcpy(&bits, &o->tweenFactor, 4);
                device->SetRenderState(D3DRS_TWEENFACTOR, bits);
            } else {
                device->SetVertexShader(VertexFormatFvf(f));
                device->SetStreamSource(0, o->vertexBuffer, static_cast<UINT>(VertexFormatSize(f)));
            }
            // Lit formats need a material. This one follows the texture chosen for stage 0;
            // DrawRanges replaces it for each range of a format 5 object.
            SetMaterialFrom(this, stage0Texture);
        }
    } else if (f != 8 && f != 40 && VertexFormatSize(f) > 0) {
        device->SetVertexShader(VertexFormatFvf(f));
        device->SetStreamSource(0, o->vertexBuffer, static_cast<UINT>(VertexFormatSize(f)));
        // Empties stage 0 so that a texture left by an earlier draw is not sampled for these
        // formats.
        if (f == 2 || f == 34) device->SetTexture(0, nullptr);
        if (f == 4 || f == 36 || f == 38) {
            device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
            device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        }
        // Format 6 crosses the coordinate sets: stage 0 reads set 1 and stage 1 reads set 0.
        // DrawTwoTextures passes the same crossing to its effect, so the two places must agree.
        if (f == 6) {
            device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
            device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        }
        if (bumpStages) {
            device->SetTextureStageState(1, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
            device->SetTextureStageState(1, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
            device->SetTextureStageState(1, D3DTSS_MIPFILTER, D3DTEXF_NONE);
        }
    }

    // Stage 0.
    device->SetTextureStageState(0, D3DTSS_COLOROP, static_cast<DWORD>(stage0Op));
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, static_cast<DWORD>(stage0Op));
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);

    // The order of these tests is a priority. Ranges come first because DrawRanges looks at the
    // flags itself. After that the object's own effect wins, so a format 4 object with kVbEffect
    // does not reach DrawTwoTextures.
    bool drawn;
    if (o->drawByRanges)
        drawn = DrawRanges(c);
    else if (o->flags & kVbEffect)
        drawn = DrawOwnEffect(c, WholeObject(*o));
    else if (o->flags & kVbShadowVolume)
        drawn = DrawShadowVolume();
    else if (f == 4 || f == 6)
        drawn = DrawTwoTextures(c, WholeObject(*o), false);
    else if (!(o->flags & kVbSecondTexture)) {
        device->SetIndices(o->indexBuffer, 0);
        c.Draw(WholeObject(*o));
        drawn = true;
    } else {
        drawn = DrawEnvironmentMapped(c, WholeObject(*o));
    }
    // The stage reset below is then skipped too, so stages 0 and 1 keep whatever the failed way
    // had set.
    if (!drawn) return; // a failure ends the call at once

    // The fixed state every way leaves behind.
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    // Undoes the crossed coordinate sets of format 6; the lines after it switch stage 1 off, so a
    // following plain draw uses stage 0 alone.
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
}

// Draws with one of four effects held in entries 3 to 6, one for each pairing of add and modulate
// on the two stages. The textures are taken from the stages, so they must be bound before the
// call.
bool CRenderer::DrawTwoTextures(DrawContext& c, const DrawCall& call, bool range) {
    // The order matters: the index worked out below adds 2 for an add on stage 0 and 1 for an add
    // on stage 1.
    static const char* const texts[4] = {TwoTextureModModEffect, TwoTextureModAddEffect, TwoTextureAddModEffect,
                                         TwoTextureAddAddEffect};
    for (int i = 0; i < 4; ++i) {
        if (effects[3 + i]) continue;
        if (!Make(this, 3 + i, texts[i]) || !SelectFirstValid(effects[3 + i])) return false;
    }
    if (range && values.GetValue("J") == 19) {
        // Has to happen before the Hold calls, which pick up whatever is on the stages and pass it
        // to the effect.
        device->SetTexture(1, blackTexture);
        device->SetTexture(0, blackTexture);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
    c.Hold(0, 0);
    c.Hold(1, 1);
    // 7 is D3DTOP_ADD; any other operation is treated as modulate. Add on stage 0 with modulate on
    // stage 1 gives entry 3 + 2 + 0 = 5, made from TwoTextureAddModEffect.
    const bool add0 = stage0Op == 7, add1 = stage1Op == 7;
    ID3DXEffect* e = effects[3 + (add0 ? 2 : 0) + (add1 ? 1 : 0)];
    e->SetTexture("tex1", heldTextures[0]);
    e->SetTexture("tex2", heldTextures[1]);
    const bool format6 = c.o->format == 6;
    e->SetDword("coord0", format6 ? 1 : 0);
    e->SetDword("coord1", format6 ? 0 : 1);
    device->SetIndices(c.o->indexBuffer, 0);
    c.Passes(e, call, true);
    c.ReleaseHeld(2);
    return true;
}

// Draws with entry 1, or with entry 2 when "K" is 1. The base texture is expected on stage 1 and
// the environment map on stage 0, as the names they are handed over under show.
bool CRenderer::DrawEnvironmentMapped(DrawContext& c, const DrawCall& call) {
    if (!effectPairCreated) {
        if (!Make(this, 1, EnvMapEffect) || !Make(this, 2, EnvMapTwoLightsEffect)) return false;
        // Set only once both effects exist; after a failure the next call tries again, and Make
        // passes over the one already made.
        effectPairCreated = 1;
    }
    const bool twoLights = values.GetValue("K") == 1;
    ID3DXEffect* e = effects[twoLights ? 2 : 1];
    if (!SelectFirstValid(e)) return false;
    c.Matrices(true);
    c.Hold(0, 0);
    c.Hold(1, 1);
    const D3DXVECTOR4 camera = Vec(c.Vi._41, c.Vi._42, c.Vi._43, 0);
    e->SetVector("posCamera", &camera);
    CVector3 d;
    // The unit direction from the object's stored position to its place in the world. A world
    // translation of (10, 0, 0) and a stored position of (10, 5, 0) give (0, -1, 0).
    d.Set(c.W._41 - c.o->position[0], c.W._42 - c.o->position[1], c.W._43 - c.o->position[2]);
    d.Normalize();
    // The vector runs from the light to the object, not the other way: a light at (0, 10, 0) and
    // an object at the origin give (0, -1, 0). A negative slot gives a zero direction.
    auto towards = [&](int light) {
        if (light < 0) return Vec(0, 0, 0, 1);
        CVector3 l;
        l.Set(c.W._41 - lights[light].position[0], c.W._42 - lights[light].position[1],
              c.W._43 - lights[light].position[2]);
        l.Normalize();
        return Vec(l.x, l.y, l.z, 1);
    };
    D3DXVECTOR4 light2 = Vec(0, 0, 0, 1);
    D3DXVECTOR4 light;
    if (twoLights) {
        const int l1 = FindNearestLight(c.W._41, c.W._42, c.W._43);
        light = towards(l1);
        // The second light is the nearest apart from the first. If there was no first light, no
        // second search is made.
        light2 = towards(l1 >= 0 ? FindNearestLightExcept(l1, c.W._41, c.W._42, c.W._43) : -1);
    } else {
        // With one light the direction comes from the object's stored position and the light slots
        // are not consulted.
        light = Vec(d.x, d.y, d.z, 1);
    }
    CMatrix look;
    look.Identity();
    // The eye is at the origin, so the result is a rotation with no translation, looking along the
    // reverse of d.
    look.LookAt(0, 0, 0, -d.x, -d.y, -d.z, 0);
    D3DXMATRIX matLight(look.m);
    e->SetMatrix("matWorld", &c.W);
    e->SetMatrix("matViewProj", &c.VP);
    e->SetMatrix("matLight", &matLight);
    e->SetVector("vecLight", &light);
    e->SetTexture("texMap", heldTextures[1]);
    e->SetTexture("texEnvMap", heldTextures[0]);
    if (twoLights) {
        const D3DXVECTOR4 a = Vec(ambient[0], ambient[1], ambient[2], 0);
        e->SetVector("ambient", &a);
        e->SetVector("vecLight2", &light2);
    }
    // Replaces the stream and format DrawObject chose from the object's format, so an object drawn
    // this way must have 32-byte vertices of position, normal and one coordinate pair.
    device->SetStreamSource(0, c.o->vertexBuffer, 32);
    device->SetVertexShader(0x112);
    device->SetIndices(c.o->indexBuffer, 0);
    c.Passes(e, call, true);
    c.ReleaseHeld(2);
    return true;
}

bool CRenderer::DrawOwnEffect(DrawContext& c, const DrawCall& call) {
    CVertexBuffer* o = c.o;
    // A missing effect draws nothing but is no failure, so DrawObject still resets the stages.
    if (!o->effect) return true;
    // Cancels the fixed pipeline tweening that DrawObject may have switched on for this object.
    // The second frame is still bound to stream 1 below, for a pass whose vertex shader reads it.
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    if ((o->flags & kVbTweened) && o->extraStreamCount > 0) {
        device->SetVertexShader(0x112);
        device->SetStreamSource(0, o->vertexBuffer, 32);
        device->SetStreamSource(1, o->extraStreams[0], 32);
    }
    device->SetIndices(o->indexBuffer, 0);
    c.Passes(o->effect, call, true);
    c.ReleaseEffectTextures();
    return true;
}

// Walks the list once per layer, so layer 0 is finished before layer 1 is blended over it. Within
// a layer the ranges keep their list order.
bool CRenderer::DrawRanges(DrawContext& c) {
    CVertexBuffer* o = c.o;
    int first, last;
    // A value of 0 draws layer 0 alone, 2 draws layer 1 alone, and other values draw both.
    LayerWindow(values.GetValue("d"), &first, &last);
    // Formats 7 and 9 walk the ranges in their own methods, because their effects take four and
    // six textures per range.
    if (o->format == 7) return DrawLightmapBump(c, first, last);
    if (o->format == 9) return DrawThreeLight(c, first, last);
    device->SetIndices(o->indexBuffer, 0);
    for (int layer = first; layer <= last; ++layer) {
        for (auto* n = o->ranges.head; n; n = n->next) {
            const CDrawRange& r = n->record;
            if (r.layer != layer) continue;
            if (r.layer == 1) {
                device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
                device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
                device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            } else if (r.layer == 2) {
                device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
                device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
                device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
            } else {
                // Must be set explicitly, since a blended range drawn earlier leaves blending on.
                device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            }
            const DrawCall call = OfRange(*o, r);
            if (o->flags & kVbEffect) {
                if (o->effect) {
                    device->SetIndices(o->indexBuffer, 0);
                    c.Passes(o->effect, call, true);
                }
                c.ReleaseEffectTextures();
                continue;
            }
            // Textures of the range.
            auto bind = [&](bool stage1, int number) {
                // An unusable number returns without touching the stage, so the texture of the
                // previous range stays bound. That differs from TextureOf, whose null empties the
                // stage.
                if (number < 0 || number >= 2048 || !textureManager || !textureManager->Get(number)) return;
                if (stage1)
                    SetTexture1(number);
                else
                    SetTexture(number);
            };
            if (o->format == 6) {
                // Format 6 puts the texture from the second manager on stage 0 and the range's
                // main texture on stage 1, matching its crossed coordinate sets.
                device->SetTexture(0, TextureOf(secondTextureManager, r.texture2));
                bind(true, r.texture0);
            } else if (o->format == 4) {
                bind(false, r.texture0);
                bind(true, r.texture1);
            } else if (o->flags & kVbSecondTexture) {
                // DrawEnvironmentMapped reads its base texture from stage 1, so texture0 goes
                // there and texture1 becomes the environment map. A non-zero "e" leaves the map
                // already on stage 0 in use.
                bind(true, r.texture0);
                if (values.GetValue("e") == 0) bind(false, r.texture1);
            } else {
                bind(false, r.texture0);
            }
            if (o->format == 5) SetMaterialFrom(this, r.texture0);
            // The flag is tested before the format here, whereas DrawObject tests formats 4 and 6
            // before the flag.
            if (o->flags & kVbSecondTexture) {
                if (!DrawEnvironmentMapped(c, call)) return false;
            } else if (o->format == 4 || o->format == 6) {
                if (!DrawTwoTextures(c, call, true)) return false;
            } else {
                // A plain range is a single draw and so counts as its own last pass.
                if (c.replaceAtEnd) device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
                c.Draw(call);
            }
        }
    }
    return true;
}

bool CRenderer::DrawLightmapBump(DrawContext& c, int first, int last) {
    CVertexBuffer* o = c.o;
    if (!effects[7]) {
        // Entry 8 is made first, so a filled entry 7 means that both exist. Swapping the two would
        // break the test above.
        if (!Make(this, 8, LightmapBumpLightsEffect) || !Make(this, 7, LightmapBumpEffect)) return false;
    }
    const int pass = values.GetValue("J"), a = values.GetValue("a"), b = values.GetValue("b");
    ID3DXEffect* e;
    if (pass == 19) {
        if (!SelectNamed(effects[7], "T5")) return false;
        e = effects[7];
        // T5 has just replaced the technique selected on entry 7. Forgetting activeEffect makes
        // the next ordinary pass choose its technique again.
        activeEffect = nullptr;
    } else if (activeEffect) {
        // While activeEffect is set, "a" and "b" play no part in choosing the effect or technique;
        // a change to them shows only after it is cleared.
        e = activeEffect;
    } else {
        e = effects[b != 0 ? 8 : 7];
        // The techniques run from T0, for pixel shader 1.4, down through dot product and
        // multitexture to T3, which needs none of these. Setting "a" to 1 or 2 skips the first
        // two.
        const char* name;
        if (a == 1 || a == 2)
            name = gCapMultiTexture ? "T2" : "T3";
        else if (gCapPixelShader14)
            name = "T0";
        else if (gCapDot3)
            name = "T1";
        else if (gCapMultiTexture)
            name = "T2";
        else
            name = "T3";
        if (!SelectNamed(e, name)) return false;
        // Stored only after the technique was selected, so a failure is not remembered as a valid
        // choice.
        activeEffect = e;
    }
    device->SetIndices(o->indexBuffer, 0);
    c.Matrices(false);
    if (b != 0 && pass != 19) SetThreeLights(c, e, false);
    e->SetMatrix("matWorld", &c.W);
    e->SetMatrix("matViewProj", &c.VP);
    if (pass == 19) {
        // In this pass the textures are the same for all ranges, so they are held once before the
        // walk and released once after it.
        device->SetTexture(1, blackTexture);
        device->SetTexture(0, blackTexture);
        c.Hold(1, 0);
        c.Hold(0, 1);
        c.Hold(1, 2);
        c.Hold(0, 3);
        e->SetTexture("tex", heldTextures[0]);
        e->SetTexture("lightmap", heldTextures[1]);
        e->SetTexture("vectors", heldTextures[2]);
        e->SetTexture("bump", heldTextures[3]);
        e->SetDword("transparent", 0);
        for (int layer = first; layer <= last; ++layer)
            for (auto* n = o->ranges.head; n; n = n->next)
                if (n->record.layer == layer) c.Passes(e, OfRange(*o, n->record), true);
        c.ReleaseHeld(4);
        return true;
    }
    for (int layer = first; layer <= last; ++layer) {
        for (auto* n = o->ranges.head; n; n = n->next) {
            const CDrawRange& r = n->record;
            if (r.layer != layer) continue;
            // texture0 fills both the lightmap and bump slots, while texture2 and texture3 come
            // from the second manager.
            IDirect3DBaseTexture8* t[4] = {TextureOf(secondTextureManager, r.texture2),
                                           TextureOf(textureManager, r.texture0),
                                           TextureOf(secondTextureManager, r.texture3),
                                           TextureOf(textureManager, r.texture0)};
            static const char* const names[4] = {"tex", "lightmap", "vectors", "bump"};
            for (int k = 0; k < 4; ++k) {
                // Passing the texture through stage 0 lets Hold take a reference of its own. A
                // null texture empties the stage and so the slot as well.
                device->SetTexture(0, t[k]);
                c.Hold(0, k);
                e->SetTexture(names[k], heldTextures[k]);
            }
            e->SetDword("transparent", r.layer != 0 ? 1 : 0);
            c.Passes(e, OfRange(*o, r), true);
            c.ReleaseHeld(4);
        }
    }
    return true;
}

bool CRenderer::DrawThreeLight(DrawContext& c, int first, int last) {
    CVertexBuffer* o = c.o;
    if (!effects[9]) {
        // The text is kept in four pieces and joined once, when the effect is made.
        const size_t n = std::strlen(ThreeLightEffect1) + std::strlen(ThreeLightEffect2) +
                         std::strlen(ThreeLightEffect3) + std::strlen(ThreeLightEffect4);
        // One byte more than the summed lengths, for the terminating zero that snprintf writes and
        // Make's strlen needs.
        char* joined = new char[n + 1];
        std::snprintf(joined, n + 1, "%s%s%s%s", ThreeLightEffect1, ThreeLightEffect2, ThreeLightEffect3,
                      ThreeLightEffect4);
        const bool ok = Make(this, 9, joined);
        delete[] joined;
        if (!ok) return false;
    }
    if (!activeEffect2) ChooseTechniques();
    ID3DXEffect* e = activeEffect2;
    // If ChooseTechniques leaves no effect to use, nothing is drawn, but the call still counts as
    // a success.
    if (!e) return true;
    device->SetIndices(o->indexBuffer, 0);
    c.Matrices(true);
    const D3DXVECTOR4 eye = Vec(c.Vi._41, c.Vi._42, c.Vi._43, 0);
    e->SetVector("Eye", &eye);
    // This flag also forces "transparent" to 0 below, whatever layer a range is in.
    const bool zero = (o->flags & 0x20000u) != 0;
    SetThreeLights(c, e, zero);
    e->SetMatrix("matWorld", &c.W);
    e->SetMatrix("matViewProj", &c.VP);
    const int pass = values.GetValue("J");
    static const char* const names[6] = {"tex", "lightmap", "vectors", "bump", "displace", "horizon"};
    for (int layer = first; layer <= last; ++layer) {
        for (auto* n = o->ranges.head; n; n = n->next) {
            const CDrawRange& r = n->record;
            if (r.layer != layer) continue;
            if (pass == 19) {
                device->SetTexture(1, blackTexture);
                device->SetTexture(0, blackTexture);
                for (int k = 0; k < 6; ++k) {
                    // Even slots read stage 1 and odd slots stage 0. Both hold the black texture,
                    // and each slot gets its own reference for ReleaseHeld to drop.
                    c.Hold(k % 2 == 0 ? 1 : 0, k);
                    e->SetTexture(names[k], heldTextures[k]);
                }
            } else {
                // The last two numbers are offsets from texture0: with texture0 at 12 and
                // state25Value at 100, "displace" is texture 112. A sum outside 0 to 2047 gives no
                // texture.
                IDirect3DBaseTexture8* t[6] = {TextureOf(secondTextureManager, r.texture2),
                                               TextureOf(textureManager, r.texture0),
                                               TextureOf(secondTextureManager, r.texture3),
                                               TextureOf(textureManager, r.texture0),
                                               TextureOf(textureManager, r.texture0 + state25Value),
                                               TextureOf(textureManager, r.texture0 + state26Value)};
                for (int k = 0; k < 6; ++k) {
                    device->SetTexture(0, t[k]);
                    c.Hold(0, k);
                    e->SetTexture(names[k], heldTextures[k]);
                }
            }
            // Becomes 1 only for a range outside layer 0, with the object's flag clear and "J" not
            // 19.
            e->SetDword("transparent", zero ? 0 : (r.layer != 0 && pass != 19 ? 1 : 0));
            c.Passes(e, OfRange(*o, r), true);
            c.ReleaseHeld(6);
        }
    }
    return true;
}

