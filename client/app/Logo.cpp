/*
 * Plays the animated logo: InitLogo builds the meshes, loads the textures and sets the timeline,
 * DrawLogoFrame advances and draws one frame until it returns true, and FreeLogo releases
 * everything. The timeline lives in g_Logo: spin runs from 720 degrees down to 0, intro is the
 * same as a fraction from 1 to 0 and shrinks the glows, ghosts and beams, and then fade runs from
 * 256 to 0 and darkens the picture to black. The drawing helpers use the renderer kept in g_Logo,
 * so InitLogo must come first.
 */
#include "app/Logo.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>

#include "app/LogoGeometry.h"
#include "app/Timer.h"
#include "engine/Png.h"
#include "engine/Renderer.h"
#include "engine/VertexBuffer.h"
#include "shader/ShaderScript.h"

LogoState g_Logo;
CObject3D* g_LogoTube = nullptr;
// The tube's faces split by material 0, 1 and 2, each with a mesh of its own so that it can have
// its own texture.
CObject3D g_LogoPart1, g_LogoPart2, g_LogoPart3;
CVertexBuffer g_LogoPartMesh1, g_LogoPartMesh2, g_LogoPartMesh3;
CVertexBuffer g_LogoShadowMesh;
// One disc serves all stars, spark ends and light glows. Its centre colour is rewritten before
// each use, so SetLogoDiscCentre has to come right before DrawGlow.
CVertexBuffer g_LogoDisc;
CVector3 g_Stars[kLogoStars];
// The first g_SparkCount entries are alive, in no fixed order.
Spark g_Sparks[kLogoMaxSparks];
int g_SparkCount = 0;

namespace {

// Engine states (first number) and their values as the logo uses them.
const int kDepth = 1, kTextures = 5, kBlend = 6, kTextureOptions = 7;
const int kOn = 1, kOff = 0;
const int kAlphaBlend = 1, kAdditive = 18;
const int kNoMipChain = 16;

// Positions, normals and one set of texture coordinates.
const unsigned kPartFlags = 141;
// Positions and vertex colours.
const unsigned kDiscFlags = 0x2;
const int kDiscRim = 32;

// Set when the last spin step has passed and the fade has reached 0.
bool g_LogoOver = false;

CMatrix Identity() {
    CMatrix m;
    m.Identity();
    return m;
}

CMatrix SpinRotation(float degrees) {
    CMatrix m = Identity();
    m.RotateDegrees(0.0f, degrees, 0.0f);
    return m;
}

// (x, y, z, 1) times the matrix.
CVector3 TransformPoint(const CVector3& p, const CMatrix& m) {
    CVector3 r;
    // The point is a row vector on the left, which is why the translation sits in elements 12 to
    // 14.
    r.Set(p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12],
          p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
          p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]);
    return r;
}

// A square picture, or no texture when the file is missing, broken or not
// square: the texture's side is the picture's width.
int LoadLogoTexture(const char* path, int flags) {
    CImage picture;
    PngResult result = ReadPNG(path, picture, 0);
    int number = kLogoNoTexture;
    // A partly decoded picture is good enough as long as it has pixels and is square.
    if ((result == PNG_OK || result == PNG_PARTIAL) && picture.pixels && picture.width > 0 &&
        picture.width == picture.height)
        number = g_Logo.renderer->CreateTexture(picture.width, picture, flags);
    // The pixels belong to this function and are freed whether or not a texture was made; deleting
    // null does nothing.
    delete[] picture.pixels;
    return number < 0 ? kLogoNoTexture : number;
}

void DeleteLogoTexture(int& number) {
    if (number >= 0) g_Logo.renderer->DeleteTexture(number);
    number = kLogoNoTexture;
}

// The glow disc drawn added over the picture, without depth test or
// texture; `alphaFirst` passes through alpha blending on the way, as the
// light glows do.
void DrawGlow(CRenderer* renderer, const CMatrix& world, bool alphaFirst) {
    renderer->SetWorldTransform(world);
    renderer->SetState(kDepth, kOff);
    if (alphaFirst) renderer->SetState(kBlend, kAlphaBlend);
    renderer->SetState(kBlend, kAdditive);
    renderer->SetState(kTextures, 0);
    renderer->drawObject = &g_LogoDisc;
    renderer->DrawObject();
    // Blending is switched off again but the depth test is not: a caller that needs it turns it
    // on, as DrawSparks does at its end.
    renderer->SetState(kBlend, kOff);
}

// A glow centred at `at`, scaled by `scale`.
CMatrix GlowWorld(float scale, float x, float y, float z) {
    CMatrix world = Identity();
    // Scaled before it is moved, so the position is not scaled: a star at x = 2 stays there with a
    // scale of 0.02.
    world.Scale(scale, scale, scale);
    world.Translate(x, y, z);
    return world;
}

void DrawPart(CVertexBuffer& mesh, int texture, float alpha, float r, float g, float b) {
    // Set on every call, because each mesh is drawn three times a frame with other colours and
    // alphas. The caller sets the world transform beforehand.
    mesh.SetWorldParam("WORLD");
    mesh.SetViewProjParam("VIEWPROJ");
    mesh.SetEffectTextureSampler("tex", texture);
    mesh.SetFloatParam("alpha", alpha);
    mesh.SetVectorParam("color", r, g, b);
    g_Logo.renderer->drawObject = &mesh;
    g_Logo.renderer->DrawObject();
}

// Parts 2, 3 and 1, in that order.
void DrawParts(float alpha, float r, float g, float b) {
    DrawPart(g_LogoPartMesh2, g_Logo.textureEnv1, alpha, r, g, b);
    DrawPart(g_LogoPartMesh3, g_Logo.textureEnv2, alpha, r, g, b);
    DrawPart(g_LogoPartMesh1, g_Logo.textureEnv, alpha, r, g, b);
}

void ReleasePart(CObject3D& part, CVertexBuffer& mesh) {
    part.Free();
    mesh.Release();
}

} // namespace

const char* LoadLogoShader(CVertexBuffer* object, const char* script) {
    return object->LoadShader(script);
}

void BuildLogoDisc() {
    // The draw objects outlive a renderer: each set-up ties them to the
    // logo's own.
    if (g_Logo.renderer) g_LogoDisc.SetRenderer(g_Logo.renderer);
    g_LogoDisc.flags = kDiscFlags;
    // One centre and 32 rim points make 33 vertices; 32 triangles need 96 indices.
    g_LogoDisc.CreateSimple(kDiscRim + 1, 3 * kDiscRim);
    if (g_LogoDisc.LockVertices() == D3D_OK) {
        // The centre is bright and the rim black and transparent, so the colour falls off towards
        // the edge, where additive blending adds nothing.
        g_LogoDisc.SetPosition(0, 0.0f, 0.0f, 0.0f);
        g_LogoDisc.SetDiffuseAlpha(0, 1.0f, 1.0f, 1.0f, 1.0f);
        for (int i = 0; i < kDiscRim; ++i) {
            // Rim point i is vertex i + 1, at i times 11.25 degrees.
            float angle = float(i) * 2.0f * 3.14159265f / float(kDiscRim);
            g_LogoDisc.SetPosition(i + 1, std::cos(angle), std::sin(angle), 0.0f);
            g_LogoDisc.SetDiffuseAlpha(i + 1, 0.0f, 0.0f, 0.0f, 0.0f);
        }
        g_LogoDisc.UnlockVertices();
    }
    if (g_LogoDisc.LockIndices() == D3D_OK) {
        // Triangle t joins the centre to two neighbouring rim points. The remainder closes the
        // circle: t = 31 uses vertices 1 and 32.
        for (int t = 0; t < kDiscRim; ++t)
            g_LogoDisc.SetTriangle(t, uint16_t((t + 1) % kDiscRim + 1), 0, uint16_t(t + 1));
        g_LogoDisc.UnlockIndices();
    }
}

void SetLogoDiscCentre(float r, float g, float b, float a) {
    // When the lock fails, the disc keeps its last colour and is still drawn with it.
    if (g_LogoDisc.LockVertices() != D3D_OK) return;
    g_LogoDisc.SetDiffuseAlpha(0, r, g, b, a);
    g_LogoDisc.UnlockVertices();
}

void InitStarField() {
    for (CVector3& star : g_Stars) {
        // The remainder gives -500 to 499, so each coordinate lies between -3 and 2.994.
        float x = float(rand() % 1000 - 500) * 3.0f / 500.0f;
        float y = float(rand() % 1000 - 500) * 3.0f / 500.0f;
        float z = float(rand() % 1000 - 500) * 3.0f / 500.0f;
        star.Set(x, y, z);
    }
}

void DrawStarField(float dt) {
    CRenderer* renderer = g_Logo.renderer;
    for (CVector3& star : g_Stars) {
        star.z -= 0.1f * dt;
        // A star that has passed the camera's end comes back at the far one: -3.05 becomes 2.95.
        // There its brightness is about 0.02, so it does not pop into view; at z = 1.5 it is 0.5.
        if (star.z < -3.0f) star.z += 6.0f;
        // Dark where the stars come in at z = 3, fully bright from z = 0 on.
        float b = star.z < 0.0f ? 1.0f : 1.0f - star.z / 3.0f;
        if (b < 0.0f) b = 0.0f;
        SetLogoDiscCentre(0.8f * b, 0.9f * b, b, b);
        DrawGlow(renderer, GlowWorld(0.02f, star.x, star.y, star.z), false);
    }
}

void AddSpark(const CVector3& from, const CVector3& to) {
    // A full table drops the new spark silently.
    if (g_SparkCount >= kLogoMaxSparks) return;
    Spark& spark = g_Sparks[g_SparkCount++];
    spark.from = from;
    spark.to = to;
    spark.life = 1.0f;
    // Each spark keeps its own place in the random numbers. DrawSparks puts it back before
    // building the bolt, so one spark's shape does not depend on the others.
    spark.randomIndex = g_LogoRandomIndex;
    spark.phase = 0.0f;
}

void RemoveSpark(int i) {
    if (i < 0 || i >= g_SparkCount) return;
    // The last spark fills the gap, which avoids shifting the rest but changes the order; a loop
    // that removes must look at the same index again.
    g_Sparks[i] = g_Sparks[g_SparkCount - 1];
    --g_SparkCount;
}

void UpdateSparks(const CMatrix& rotation, float dt) {
    for (int i = 0; i < g_SparkCount;) {
        Spark& spark = g_Sparks[i];
        // A spark lives for 5 units of dt, as life starts at 1.
        spark.life -= dt / 5.0f;
        spark.phase += dt;
        // After each unit of dt the bolt moves on 16 random numbers and so changes its shape; the
        // remainder keeps the index inside the table.
        if (spark.phase > 1.0f) {
            spark.phase = 0.0f;
            spark.randomIndex = (spark.randomIndex + 16) % kLogoRandomCount;
        }
        // The last spark moves into this slot and is looked at next.
        if (spark.life < 0.0f)
            RemoveSpark(i);
        else
            ++i;
    }
    // At most one spark is added per call, so the table fills over several frames.
    if (g_SparkCount >= kLogoMaxSparks) return;
    // A tube without vertices has no point to jump from.
    if (!g_LogoTube || g_LogoTube->vertexCount <= 0) return;
    const int count = g_LogoTube->vertexCount;
    // Turned by the logo's present spin and stored in world coordinates: the spark stays where it
    // started while the logo turns on.
    CVector3 from = TransformPoint(g_LogoTube->vertices[rand() % count].position, rotation);
    CVector3 to;
    // True for 51 to 99, so 49 times in 100; otherwise the bolt joins two points of the tube.
    if (rand() % 100 > 50) {
        // A bolt flying outward.
        to.Set(5.0f * from.x, 5.0f * from.y, 5.0f * from.z);
    } else {
        to = TransformPoint(g_LogoTube->vertices[rand() % count].position, rotation);
    }
    AddSpark(from, to);
}

void DrawSparks() {
    CRenderer* renderer = g_Logo.renderer;
    renderer->SetState(kDepth, kOff);
    for (int i = 0; i < g_SparkCount; ++i) {
        const Spark& spark = g_Sparks[i];
        // Texture and blending are set again for each spark, because the glows at the end of the
        // previous one switched them off.
        renderer->SetTexture(g_Logo.textureThunder);
        renderer->SetState(kBlend, kAdditive);
        renderer->SetWorldTransform(Identity());
        g_LogoRandomIndex = spark.randomIndex;
        BuildBolt(spark.from, spark.to, spark.life);
        for (int f = 0; f < g_LogoRibbon.faceCount; ++f)
            renderer->DrawTriangle(&g_LogoRibbon.faces[f]);
        // The life is the centre's alpha, so both end glows fade along with the spark.
        SetLogoDiscCentre(1.0f, 1.0f, 1.0f, spark.life);
        DrawGlow(renderer, GlowWorld(0.1f, spark.from.x, spark.from.y, spark.from.z), false);
        DrawGlow(renderer, GlowWorld(0.1f, spark.to.x, spark.to.y, spark.to.z), false);
    }
    renderer->SetState(kDepth, kOn);
}

void InitLogo(CRenderer* renderer) {
    g_Logo.fade = 256.0f;
    SetUpVector(0.0f, -1.0f, 0.0f);
    g_Logo.renderer = renderer;
    // Three quarters of the width: 1024 gives 768 and 800 gives 600.
    renderer->focal = float(renderer->width * 768 / 1024);
    // Reset with the spark count, so that the logo can be played again in the same run.
    g_LogoOver = false;
    g_SparkCount = 0;

    BuildLogoOutline();
    BuildLogoDisc();
    // The tube is kept after the parts are taken from it: the beams are built from it below, and
    // UpdateSparks picks its points from its vertices. FreeLogo deletes it.
    g_LogoTube = BuildLogoTube(8, 0.05f);
    InitStarField();

    CObject3D* parts[3] = {&g_LogoPart1, &g_LogoPart2, &g_LogoPart3};
    CVertexBuffer* meshes[3] = {&g_LogoPartMesh1, &g_LogoPartMesh2, &g_LogoPartMesh3};
    for (int k = 0; k < 3; ++k) {
        g_LogoTube->ExtractMaterial(*parts[k], k);
        meshes[k]->SetRenderer(renderer);
        meshes[k]->FromObject(parts[k], kPartFlags);
        LoadLogoShader(meshes[k], kLogoMeshScript);
    }

    renderer->nearPlane = 0.1f;
    renderer->farPlane = 5.0f;
    renderer->SetState(kTextureOptions, kNoMipChain);

    g_Logo.textureEnv = LoadLogoTexture("data/logo/env.png", 0);
    g_Logo.textureEnv1 = LoadLogoTexture("data/logo/env1.png", 0);
    g_Logo.textureEnv2 = LoadLogoTexture("data/logo/env2.png", 0);
    g_Logo.textureLight = LoadLogoTexture("data/logo/light.png", 0);
    g_Logo.textureThunder = LoadLogoTexture("data/logo/thunder.png", 1);

    g_Logo.intro = 1.0f;
    // Two full turns. At 5 degrees per unit of dt they last 144 units, and the fade after them 64.
    g_Logo.spin = 720.0f;
    g_Logo.eyeZ = 0.0f;

    g_LogoShadowMesh.SetRenderer(renderer);
    g_LogoShadowMesh.ShadowFromObject(g_LogoTube, kPartFlags);
    LoadLogoShader(&g_LogoShadowMesh, kLogoBeamScript);

    g_Timer.Start();
    BuildBoltRibbon();
}

bool DrawLogoFrame() {
    CRenderer* renderer = g_Logo.renderer;
    g_Timer.Update();
    // The whole animation runs at half the timer's step; the rates below are per unit of this dt.
    const float dt = 0.5f * g_Timer.step;

    SetUpVector(0.0f, -1.0f, 0.0f);
    UpdateSparks(SpinRotation(g_Logo.spin), dt);

    // Every pending event is taken; only a key release means anything.
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // Ends the logo before anything is drawn; events after the release stay in SDL's queue.
        if (event.type == SDL_KEYUP) return true;
    }

    if (g_Logo.spin > 0.0f) {
        g_Logo.spin -= 5.0f * dt;
        // At spin 360 intro is 0.5 and the camera stands at z = -1.6.
        g_Logo.intro = g_Logo.spin / 720.0f;
        // The camera pulls back from z = -0.1 to z = -3.1.
        g_Logo.eyeZ = 3.0f * g_Logo.intro - 3.1f;
        if (g_Logo.intro < 0.0f) g_Logo.intro = 0.0f;
        if (g_Logo.spin < 0.0f) g_Logo.spin = 0.0f;
    } else if (g_Logo.fade <= 0.0f) {
        // Reached one frame after fade got to 0, so the fully black picture has been drawn before
        // the logo ends.
        g_LogoOver = true;
    } else {
        g_Logo.fade -= 4.0f * dt;
        // Kept at 0 so that the alpha of the black quad, 1 - fade / 256, does not pass 1.
        if (g_Logo.fade < 0.0f) g_Logo.fade = 0.0f;
    }

    // A lost device draws nothing while the timeline goes on.
    if (!renderer->BeginScene()) return g_LogoOver;

    // Once the spin is over this is 0: the glows have no size, the ghosts no alpha and the beams
    // no length, and the plain logo is left.
    const float f = g_Logo.intro;
    renderer->SetState(kDepth, kOn);
    renderer->ClearFrame();
    CMatrix view = Identity();
    // The eye is on the negative z axis and looks through the origin at its mirror point, from
    // -3.1 towards 3.1 at the end.
    view.LookAt(0.0f, 0.0f, g_Logo.eyeZ, 0.0f, 0.0f, -g_Logo.eyeZ, 0.0f);
    renderer->SetProjection();
    renderer->SetViewTransform(view);
    const CMatrix spin = SpinRotation(g_Logo.spin);

    // The glow of the light behind the logo.
    g_Logo.light.Set(0.0f, 0.0f, 25.0f);
    SetLogoDiscCentre(f, f, f, f);
    DrawGlow(renderer, GlowWorld(3.0f * f, g_Logo.light.x, g_Logo.light.y, g_Logo.light.z), true);
    renderer->SetState(kDepth, kOn);

    DrawStarField(dt);

    // The logo, then its two ghosts added over it.
    renderer->SetWorldTransform(spin);
    DrawParts(1.0f, 1.0f, 1.0f, 1.0f);

    CMatrix ghost = Identity();
    // The ghost starts three times as wide and high and six times as deep as the logo, and shrinks
    // onto it: at f = 0.5 the factors are 2, 2 and 3.5.
    ghost.Scale(2.0f * f + 1.0f, 2.0f * f + 1.0f, 5.0f * f + 1.0f);
    ghost.RotateDegrees(0.0f, g_Logo.spin, 0.0f);
    // Now and then the ghost jumps aside by one unit.
    if (rand() % 100 < 10) ghost.Translate(float((rand() % 3) / 2), 0.0f, 0.0f);
    renderer->SetWorldTransform(ghost);
    renderer->SetState(kBlend, kAdditive);
    DrawParts(f, 1.0f, 0.5f, 1.0f);

    ghost = Identity();
    // The second ghost starts larger, at five times the size in all directions, and at half the
    // alpha.
    ghost.Scale(4.0f * f + 1.0f, 4.0f * f + 1.0f, 4.0f * f + 1.0f);
    ghost.RotateDegrees(0.0f, g_Logo.spin, 0.0f);
    renderer->SetWorldTransform(ghost);
    renderer->SetState(kBlend, kAdditive);
    DrawParts(0.5f * f, 1.0f, 0.1f, 0.1f);

    DrawSparks();

    // Beams through the edges that face away from the light.
    renderer->SetWorldTransform(spin);
    g_LogoShadowMesh.SetWorldParam("WORLD");
    g_LogoShadowMesh.SetViewProjParam("VIEWPROJ");
    g_LogoShadowMesh.SetEffectTextureSampler("tex", g_Logo.textureLight);
    g_LogoShadowMesh.SetVectorParam("Light", g_Logo.light.x, g_Logo.light.y, g_Logo.light.z);
    g_LogoShadowMesh.SetFloatParam("Decal", 0.2f);
    g_LogoShadowMesh.SetFloatParam("longueur", 3.0f * f);
    renderer->drawObject = &g_LogoShadowMesh;
    renderer->DrawObject();

    // The glow at the logo's centre.
    renderer->SetState(kDepth, kOff);
    // The field is used again for the centre glow. The beams have read the far light by now, and
    // the next frame sets it to 25 again.
    g_Logo.light.Set(0.0f, 0.0f, 0.5f);
    SetLogoDiscCentre(f, f, f, 0.5f * f);
    DrawGlow(renderer, GlowWorld(5.0f * f, g_Logo.light.x, g_Logo.light.y, g_Logo.light.z), true);
    renderer->SetState(kDepth, kOff);
    renderer->SetState(kBlend, kAlphaBlend);

    // During the spin fade is still 256 and the quad would be invisible, so it is left out.
    // Afterwards black covers the screen: fade 128 gives an alpha of 0.5.
    if (g_Logo.spin <= 0.0f) {
        renderer->SetState(kTextures, 0);
        renderer->SetState(kBlend, kAlphaBlend);
        renderer->DrawQuadAlpha(0.0f, 0.0f, float(renderer->width), float(renderer->height), 0.0f, 0.0f, 1.0f,
                                1.0f, 0.0f, 0.0f, 0.0f, 1.0f - g_Logo.fade / 256.0f);
    }

    renderer->SetState(kDepth, kOn);
    renderer->EndFrame();
    renderer->Present();
    return g_LogoOver;
}

// Must run while the renderer still exists, since the textures are deleted through it. The meshes
// are globals and are only released; the tube is deleted and its pointer cleared, so a second call
// skips it.
void FreeLogo() {
    g_LogoShadowMesh.Release();
    if (g_LogoTube) {
        g_LogoTube->Free();
        delete g_LogoTube;
        g_LogoTube = nullptr;
    }
    g_LogoDisc.Release();
    ReleasePart(g_LogoPart1, g_LogoPartMesh1);
    ReleasePart(g_LogoPart2, g_LogoPartMesh2);
    ReleasePart(g_LogoPart3, g_LogoPartMesh3);
    DeleteLogoTexture(g_Logo.textureEnv);
    DeleteLogoTexture(g_Logo.textureEnv1);
    DeleteLogoTexture(g_Logo.textureEnv2);
    DeleteLogoTexture(g_Logo.textureLight);
    DeleteLogoTexture(g_Logo.textureThunder);
    FreeBoltRibbon();
    FreeLogoOutline();
    g_SparkCount = 0;
}
