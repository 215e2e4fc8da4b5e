/*
 * Lays out the hand under the mouse pointer and draws the seat markers. Draw asks GetCardTransform
 * for each card's place and writes it into the card before drawing, so a new pointer or camera
 * position shows at the next Draw. The constructor puts the renderer in g_PlayerRenderer, which
 * the rest of the code here goes through; InitPlayerTextures and DrawMarkers do nothing while it
 * is null. FreePlayerTextures must run while that renderer still exists.
 */
#include "app/Player.h"

#include <cmath>
#include <string>

#include "app/Camera.h"
#include "app/Card.h"
#include "app/Client.h"
#include "app/ClientRenderer.h"
#include "engine/Object3D.h"
#include "engine/VertexBuffer.h"

CClientRenderer* g_PlayerRenderer = nullptr;
int g_SelectTexture = -1, g_NorthTexture = -1, g_SouthTexture = -1, g_EastTexture = -1, g_WestTexture = -1;
CVertexBuffer* g_PlayerMarkerMesh = nullptr;

namespace {
constexpr float kPi = 3.1415927410125732f;
constexpr int kSeatMoveMs = 100;

void DrawMarker(CClientRenderer* r, const CMatrix& world, int texture) {
    r->SetWorldTransform(world);
    r->SetTexture(texture);
    r->drawObject = g_PlayerMarkerMesh;
    r->DrawObject();
}
} // namespace

CPlayer::CPlayer(int p, float x, float y, float z, float w, float qx, float qy, float qz, int visible,
                 CClientRenderer* renderer)
    : CHand(kSeat, p, x, y, z, w, qx, qy, qz, visible, kSeatMoveMs) {
    g_PlayerRenderer = renderer;
    // Until the mouse first moves, the cards stand in the middle of the screen.
    if (renderer) {
        pointerX = renderer->width / 2;
        pointerY = renderer->height / 2;
    }
}

void CPlayer::SetPointer(int x, int y) {
    pointerX = x;
    pointerY = y;
}

// Combines a turn taken from the camera, a ray from the eye through the pointer and an offset for
// the card's rank. Index -1 means the slot after the last card: with 5 cards, slot 5. The last
// parameter is ignored, so a card gets the same turn face up or face down. Without a camera the
// seat's own rotation is kept and the ray runs along +z from the origin.
void CPlayer::GetCardTransform(CVector3* out, CQuaternion* turn, int index, int) {
    CClientRenderer* r = g_PlayerRenderer;
    int i = index == -1 ? int(cards.size()) : index;
    CQuaternion r2 = rotation;
    CVector3 eye;
    eye.Set(0.0f, 0.0f, 0.0f);
    CVector3 d;
    d.Set(0.0f, 0.0f, 1.0f);
    if (r && r->GetCamera()) {
        CCamera* camera = r->GetCamera();
        CQuaternion r1 = TurnAbout(rotation, AxisY(rotation), camera->GetRotation());
        // This turn is about the x axis of r1, already turned by the line before, so the two
        // cannot be swapped.
        r2 = TurnAbout(r1, AxisX(r1), camera->GetPitch() - 0.2f);
        camera->GetEye(&eye);
        CVector3 a = r->ScreenToWorld(float(pointerX), float(pointerY));
        d.Set(a.x - eye.x, a.y - eye.y, a.z - eye.z);
        d.Normalize();
    }
    CMatrix m;
    m.Identity();
    m.RotateQuaternion(r2.w, r2.x, r2.y, r2.z);
    // Each further card a little lower and further along its own length.
    CVector3 step;
    // Elements 4 to 6 and 8 to 10 are the card's own y and z axes. The first card has s = 0 and
    // stands exactly 800 units along the ray; the one at index 3 is shifted by 3 * g_CardHeight
    // times this step.
    step.Set(-0.1f * m.m[4] + 0.3f * m.m[8], -0.1f * m.m[5] + 0.3f * m.m[9], -0.1f * m.m[6] + 0.3f * m.m[10]);
    const float s = float(i) * g_CardHeight;
    out->Set(eye.x + 800.0f * d.x + s * step.x, eye.y + 800.0f * d.y + s * step.y, eye.z + 800.0f * d.z + s * step.z);
    *turn = r2;
}

void CPlayer::Draw() {
    for (size_t i = 0; i < cards.size(); ++i) {
        CVector3 p;
        CQuaternion q;
        GetCardTransform(&p, &q, int(i), cards[i]->IsVisible());
        cards[i]->GetPosition() = p;
        cards[i]->GetRotation() = q;
    }
    DrawCards(0.5f);
}

void CPlayer::DrawMarkers() {
    CClientRenderer* r = g_PlayerRenderer;
    if (!r || !g_PlayerMarkerMesh) return;
    for (auto state : {std::pair<int, int>{5, 1}, {14, 0}, {10, 0}, {4, 0}, {5, 6}, {6, 1}, {15, 0}})
        r->SetState(state.first, state.second);
    // Seats 0 and 2 are marked in every game, seat 1 from three players on and seat 3 only with
    // four.
    struct Marker {
        int seat;
        int texture;
        float x, z;
        bool drawn;
    } markers[] = {
        {2, g_NorthTexture, 200.0f, 125.0f, true},
        {0, g_SouthTexture, 200.0f, -475.0f, true},
        {3, g_EastTexture, -100.0f, -175.0f, g_NbPlayer == 4},
        {1, g_WestTexture, 500.0f, -175.0f, g_NbPlayer > 2},
    };
    for (const Marker& marker : markers) {
        if (!marker.drawn) continue;
        CMatrix world;
        if (marker.seat == g_ActivePlayer) {
            // The time is read as degrees: 0 gives 1.2, 90 gives 1.0 and 180 gives 0.8. Scaling
            // comes before the translation so that the highlight pulses about its own centre.
            float s = 1.0f + 0.2f * std::cos(g_ShaderTime * kPi / 180.0f);
            world.Identity();
            world.Scale(s, 1.0f, s);
            world.Translate(marker.x, 1.0f, marker.z);
            DrawMarker(r, world, g_SelectTexture);
        }
        world.Identity();
        world.Rotate(0.0f, kPi, 0.0f);
        world.Translate(marker.x, 2.0f, marker.z);
        DrawMarker(r, world, marker.texture);
    }
    // These are fixed values, not the ones found on entry, so a caller that needs others must set
    // them again.
    for (auto state : {std::pair<int, int>{5, 1}, {14, 1}, {10, 1}, {15, 1}, {4, 5}, {6, 0}})
        r->SetState(state.first, state.second);
}

void InitPlayerTextures(const char* language) {
    CClientRenderer* r = g_PlayerRenderer;
    if (!r) return;
    std::string lang = language ? language : "";
    g_SelectTexture = r->LoadTexture("select.png");
    g_NorthTexture = r->LoadTexture(("north_" + lang + ".png").c_str());
    g_SouthTexture = r->LoadTexture(("south_" + lang + ".png").c_str());
    g_EastTexture = r->LoadTexture(("east_" + lang + ".png").c_str());
    g_WestTexture = r->LoadTexture(("west_" + lang + ".png").c_str());
    CObject3D quad;
    quad.Allocate(4, 2);
    const float corners[4][5] = {{-80, 0, -80, 0, 0}, {80, 0, -80, 1, 0}, {-80, 0, 80, 0, 1}, {80, 0, 80, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        quad.vertices[i].position.Set(corners[i][0], corners[i][1], corners[i][2]);
        quad.vertices[i].SetTexCoords(corners[i][3], corners[i][4], 0.0f, 0.0f);
        quad.vertices[i].SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    // Both triangles share the edge 1-2 and wind the same way, so they face the same side.
    quad.faces[0].SetIndices(0, 1, 2);
    quad.faces[1].SetIndices(1, 3, 2);
    quad.faces[0].texture = quad.faces[1].texture = 0;
    quad.LinkFaces();
    if (!g_PlayerMarkerMesh) g_PlayerMarkerMesh = new CVertexBuffer;
    g_PlayerMarkerMesh->SetRenderer(r);
    g_PlayerMarkerMesh->FromObject(&quad, 135);
    quad.Free();
}

void FreePlayerTextures() {
    if (CClientRenderer* r = g_PlayerRenderer) {
        for (int* texture : {&g_SelectTexture, &g_NorthTexture, &g_SouthTexture, &g_EastTexture, &g_WestTexture}) {
            // The index goes back to -1 afterwards, so a second call deletes nothing twice.
            if (*texture >= 0) r->DeleteTexture(*texture);
            *texture = -1;
        }
    }
    if (g_PlayerMarkerMesh) {
        g_PlayerMarkerMesh->Release();
        delete g_PlayerMarkerMesh;
        g_PlayerMarkerMesh = nullptr;
    }
}
