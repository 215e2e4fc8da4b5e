#pragma once
// The start-up logo: the emblem's tubes spin two turns before a star field
// while the camera pulls back, two coloured ghosts shrink into them, beams of
// light shine through their edges, sparks of lightning jump between their
// points, and the picture fades to black. The application runs it as
// InitLogo, DrawLogoFrame until it answers true, FreeLogo.
#include "engine/Math3D.h"
#include "engine/Object3D.h"

class CRenderer;
class CVertexBuffer;

struct Spark {
    CVector3 from;
    CVector3 to;
    // 1 at birth; the spark goes once it falls below 0.
    float life;
    // The random-number position its bolt is shaped from.
    int randomIndex;
    // A new bolt shape each time it passes 1.
    float phase;
};

const int kLogoStars = 1500;
const int kLogoMaxSparks = 15;
// The texture number of a picture that could not be read.
const int kLogoNoTexture = -555;

// The logo's state, set up by InitLogo.
struct LogoState {
    CRenderer* renderer = nullptr;
    // Degrees still to turn: 720 at the start, down to 0.
    float spin = 0.0f;
    // spin / 720, at least 0.
    float intro = 0.0f;
    // 256 at the start; falls to 0 once the spin is over.
    float fade = 0.0f;
    float eyeZ = 0.0f;
    CVector3 light;
    int textureEnv = kLogoNoTexture;
    int textureEnv1 = kLogoNoTexture;
    int textureEnv2 = kLogoNoTexture;
    int textureLight = kLogoNoTexture;
    int textureThunder = kLogoNoTexture;
};

extern LogoState g_Logo;
extern CObject3D* g_LogoTube;
extern CObject3D g_LogoPart1, g_LogoPart2, g_LogoPart3;
extern CVertexBuffer g_LogoPartMesh1, g_LogoPartMesh2, g_LogoPartMesh3;
extern CVertexBuffer g_LogoShadowMesh;
extern CVertexBuffer g_LogoDisc;
extern CVector3 g_Stars[kLogoStars];
extern Spark g_Sparks[kLogoMaxSparks];
extern int g_SparkCount;

void InitLogo(CRenderer* renderer);
// One frame; true when the logo is over (a key was released, or the fade
// has ended).
bool DrawLogoFrame();
void FreeLogo();
// Its result (an error text or null) is not needed: an object without its
// effect still draws.
const char* LoadLogoShader(CVertexBuffer* object, const char* script);

// A glow: white at the centre, fading to nothing at the unit circle.
void BuildLogoDisc();
void SetLogoDiscCentre(float r, float g, float b, float a);

void AddSpark(const CVector3& from, const CVector3& to);
void RemoveSpark(int i);
void UpdateSparks(const CMatrix& rotation, float dt);
void DrawSparks();

void InitStarField();
void DrawStarField(float dt);
