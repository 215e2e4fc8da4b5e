/*
 * Builds, textures, draws and owns the playing cards of a game. The CCard constructor makes a slab
 * from the global card size, loads its front picture, assigns the front, back and rim textures by
 * triangle number and appends the card to g_ListCards, so the size and the shared texture ids have
 * to be set before cards are made. Draw asks DrawnPosition where the card goes, which shifts a
 * hovered or selected one, and DrawBestMove adds a marker near g_CurrentCard with the mesh that
 * InitTexturesCards prepares. FreeListCards clears the hover and current pointers, which own
 * nothing, before it deletes the cards.
 */
#include "app/Card.h"

#include <cmath>
#include <cstring>
#include <string>

#include "app/Client.h"
#include "app/ClientRenderer.h"
#include "common/Log.h"
#include "engine/VertexBuffer.h"

std::vector<CCard*> g_ListCards;
CCard* g_HoverCard = nullptr;
CCard* g_CurrentCard = nullptr;
float g_CardWidth = 55.0f, g_CardHeight = 85.0f, g_CardThickness = 0.5f;
// -1 means no texture yet; SetMaterialAlpha skips negative ids.
int g_BackTexture = -1, g_EdgeTexture = -1;
int g_ShowCardTexture = -1;
CVertexBuffer* g_ShowCardMesh = nullptr;

namespace {
// In units of half a side: straight edges run from -0.85 to 0.85, and the last 0.15 belongs to the
// corner arc.
constexpr float kInner = 0.85f;
constexpr float kCornerStep = 0.5235987901687622f;
constexpr float kQuarterTurn = 1.5707963705062866f;
constexpr int kFaceGroup = 0, kBackGroup = 1, kRimGroup = 2;

struct Point2 {
    float x, z;
};

// A point of the elliptic corner arc about (sx a, sz a).
Point2 Corner(int sx, int sz, float angle) {
    return {float(sx) * (kInner + 0.15f * std::cos(angle)), float(sz) * (kInner + 0.15f * std::sin(angle))};
}

// The corner points of 30 and 60 degrees, as the loop over the arc yields
// them (its first angle, 0, gives a point the strips already have).
void CornerPoints(int sx, int sz, Point2 out[2]) {
    int n = 0;
    // The angles are 0, 0.5236 and 1.0472. The test on n stops the loop there, so a float sum
    // landing just under the quarter turn cannot write a third point past the end of out.
    for (float angle = 0.0f; angle < kQuarterTurn && n < 2; angle += kCornerStep) {
        if (angle == 0.0f) continue;
        // For sx = sz = 1 the two points are about (0.980, 0.925) and (0.925, 0.980).
        out[n++] = Corner(sx, sz, angle);
    }
}

// Which texture each triangle takes.
int TriangleGroup(int f) {
    // Depends on the order in which BuildMesh emits its triangles: 14 quads give 0-27, the corner
    // fans 28-51 and the curved rim 52-75. Moving a quad there means changing these ranges too.
    if (f < 10 || (f >= 28 && f < 40)) return kFaceGroup;
    if (f < 20 || (f >= 40 && f < 52)) return kBackGroup;
    return kRimGroup;
}

// The id is narrowed to 16 bits, so -1 is stored as 65535. Without a mesh faceCount has nothing to
// visit, hence BuildMesh comes first.
void SetGroupTexture(CObject3D& mesh, int group, int texture) {
    for (int f = 0; f < mesh.faceCount; ++f)
        if (TriangleGroup(f) == group) mesh.faces[f].texture = uint16_t(texture);
}

CVector3 Row(const CMatrix& m, int row) {
    CVector3 v;
    v.Set(m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2]);
    return v;
}

// The material belongs to the texture, not to the card: cards sharing the back or rim texture
// share its alpha, so Draw sets it anew before drawing.
void SetMaterialAlpha(CClientRenderer* renderer, int texture, float alpha) {
    if (texture < 0) return;
    if (CMaterial* material = renderer->GetMaterial(texture)) {
        CMaterial::SetDiffuse(material, 1.0f, 1.0f, 1.0f, alpha);
        CMaterial::SetAmbient(material, 1.0f, 1.0f, 1.0f, alpha);
    }
}

// The picture a card shows when its face cannot be read: one white pixel,
// as for every missing picture.
int MissingPicture(CClientRenderer* renderer) {
    static const uint8_t white[4] = {255, 255, 255, 255};
    return renderer->CreateTexture(1, white, 1, 1);
}
} // namespace

// Null and empty names fail. The dot names are compared whole, so "a..b" passes while ".." does
// not.
bool IsPlainName(const char* name) {
    if (!name || !*name) return false;
    if (std::strchr(name, '/') || std::strchr(name, '\\')) return false;
    return std::strcmp(name, "..") != 0 && std::strcmp(name, ".") != 0;
}

// The mesh must exist before the textures are assigned. Back and rim ids are read from the globals
// here, so changing those later does not retexture this card's faces. Without a renderer the front
// texture stays -1.
CCard::CCard(CClientRenderer* owner, int n, int g, int v, float x, float y, float z, float qw, float qx, float qy,
             float qz, const char* file, const char* set, int index, int faceUp)
    : CObjectSimple(owner, x, y, z, qw, qx, qy, qz), number(n), visible(faceUp), containerIndex(index), group(g),
      value(v) {
    BuildMesh();
    if (renderer) {
        const bool tarot = set && std::strcmp(set, "tarot") == 0;
        const char* folder = tarot ? g_TarotSet : g_CardLanguage;
        // The names come from the server: each must stay one folder level.
        if (IsPlainName(set) && IsPlainName(folder) && IsPlainName(file)) {
            // The texture directory is a global setting: it is switched for this one load and put
            // back, or later loads by bare file name would look in the card folder.
            SetTextureDirectory(std::string("data\\cards\\") + set + "\\" + folder + "\\");
            frontTexture = renderer->LoadTexture(file);
            SetTextureDirectory("data\\textures\\");
        } else {
            frontTexture = MissingPicture(renderer);
        }
    }
    SetFrontTexture(frontTexture);
    SetBackTexture(g_BackTexture);
    SetEdgeTexture(g_EdgeTexture);
    g_ListCards.push_back(this);
}

// Deletes the front picture, loaded or substituted, but leaves the shared back and rim textures
// alone. The card is not taken out of g_ListCards here; FreeListCards empties the list before
// deleting.
CCard::~CCard() {
    if (frontTexture != -1 && renderer) renderer->DeleteTexture(frontTexture);
    frontTexture = -1;
}

// Lays out 72 vertices in fixed index ranges, then joins them by literal index, so the order of
// the add calls must match the tables below. Freeing first lets it run again on a built card.
void CCard::BuildMesh() {
    CObject3D::Free();
    const float W = g_CardWidth, H = g_CardHeight, T = g_CardThickness;
    const float a = kInner;
    Allocate(kCardVertices, kCardFaces);
    int next = 0;
    auto add = [&](float X, float Y, float Z, float u, float v) {
        CVertex3D& vertex = vertices[next++];
        // Coordinates run from -1 to 1 and are scaled by half the size: X = 0.85 with a width of
        // 55 gives 23.375.
        vertex.position.Set(X * W / 2.0f, Y * T / 2.0f, Z * H / 2.0f);
        vertex.SetTexCoords(u, v, 0.0f, 0.0f);
        vertex.SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    };
    auto top = [&](float X, float Z) { add(X, 1.0f, Z, (X + 1.0f) / 2.0f, (Z + 1.0f) / 2.0f); };
    // u is mirrored against the top, so the back picture reads the right way round from below: X =
    // -0.85 gives u = 0.925 here and 0.075 on top.
    auto bottom = [&](float X, float Z) { add(X, -1.0f, Z, (1.0f - X) / 2.0f, (Z + 1.0f) / 2.0f); };

    // Four inner corners, then the ends of the four edge strips. Together they form a cross whose
    // missing corners the fans fill.
    const Point2 face[12] = {{-a, -a}, {a, -a}, {a, a},  {-a, a}, {1, -a}, {1, a},
                             {-1, a},  {-1, -a}, {-a, -1}, {a, -1}, {-a, 1}, {a, 1}};
    for (const Point2& p : face) // 0-11
        top(p.x, p.z);
    // The same points with X mirrored, which reverses the winding so that the back's triangles
    // face down.
    const Point2 back[12] = {{a, -a}, {-a, -a}, {-a, a}, {a, a},  {-1, -a}, {-1, a},
                             {1, a},  {1, -a},  {a, -1}, {-a, -1}, {a, 1},  {-a, 1}};
    for (const Point2& p : back) // 12-23
        bottom(p.x, p.z);

    // The straight parts of the rim: four vertices each, with their sides.
    struct RimVertex {
        float y;
        Point2 p;
        float u, v;
    };
    // The rim repeats positions of the face and back because a vertex holds one pair of texture
    // coordinates.
    const RimVertex rim[16] = {
        {1, {1, a}, 0, 0},   {1, {1, -a}, 1, 0},   {-1, {1, -a}, 0, 0},  {-1, {1, a}, 1, 0},    // 24-27
        {1, {-1, a}, 0, 0},  {-1, {-1, a}, 1, 0},  {-1, {-1, -a}, 0, 0}, {1, {-1, -a}, 1, 0},   // 28-31
        {1, {-a, -1}, 0, 0}, {-1, {-a, -1}, 1, 0}, {-1, {a, -1}, 0, 0},  {1, {a, -1}, 1, 0},    // 32-35
        {1, {a, 1}, 0, 0},   {-1, {a, 1}, 1, 0},   {-1, {-a, 1}, 0, 0},  {1, {-a, 1}, 1, 0}};   // 36-39
    for (const RimVertex& r : rim)
        add(r.p.x, r.y, r.p.z, r.u, r.v);

    const int signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    Point2 corners[4][2];
    for (int c = 0; c < 4; ++c)
        CornerPoints(signs[c][0], signs[c][1], corners[c]);
    // Corner c, point k becomes vertex 40 + 2c + k on top and 48 + 2c + k below: c = 2, k = 1
    // gives 45 and 53.
    for (int c = 0; c < 4; ++c) // 40-47
        for (int k = 0; k < 2; ++k)
            top(corners[c][k].x, corners[c][k].z);
    for (int c = 0; c < 4; ++c) // 48-55
        for (int k = 0; k < 2; ++k)
            bottom(corners[c][k].x, corners[c][k].z);
    // The curved parts of the rim: the sides alternate so that the band
    // closes with the straight parts.
    const float firstSide[4] = {-1, 1, -1, 1};
    for (int c = 0; c < 4; ++c) { // 56-71
        for (int k = 0; k < 2; ++k) {
            add(corners[c][k].x, firstSide[c], corners[c][k].z, 1, 0);
            add(corners[c][k].x, -firstSide[c], corners[c][k].z, 0, 0);
        }
    }

    int f = 0;
    // A quad takes two triangle numbers, so f has to advance by 2 to keep the numbering
    // TriangleGroup expects.
    auto quad = [&](uint32_t p, uint32_t q, uint32_t r, uint32_t s) {
        SetQuad(f, p, q, r, s);
        f += 2;
    };
    auto triangle = [&](uint32_t p, uint32_t q, uint32_t r) { faces[f++].SetIndices(p, q, r); };
    quad(0, 1, 2, 3), quad(2, 1, 4, 5), quad(0, 3, 6, 7), quad(1, 0, 8, 9), quad(11, 10, 3, 2);
    quad(12, 13, 14, 15), quad(16, 17, 14, 13), quad(12, 15, 18, 19), quad(21, 13, 12, 20), quad(14, 23, 22, 15);
    quad(24, 25, 26, 27), quad(28, 29, 30, 31), quad(32, 33, 34, 35), quad(36, 37, 38, 39);
    const uint32_t fans[24][3] = {{0, 7, 40},   {0, 40, 41},  {0, 41, 8},   {4, 1, 42},   {42, 1, 43},  {43, 1, 9},
                                  {5, 44, 2},   {44, 45, 2},  {45, 11, 2},  {6, 3, 46},   {46, 3, 47},  {47, 3, 10},
                                  {48, 16, 13}, {49, 48, 13}, {21, 49, 13}, {12, 19, 50}, {12, 50, 51}, {12, 51, 20},
                                  {52, 18, 15}, {53, 52, 15}, {22, 53, 15}, {14, 17, 54}, {14, 54, 55}, {14, 55, 23}};
    for (const auto& t : fans)
        triangle(t[0], t[1], t[2]);
    const uint32_t bands[12][4] = {{57, 31, 30, 56}, {59, 57, 56, 58}, {32, 59, 58, 33}, {61, 26, 25, 60},
                                   {63, 61, 60, 62}, {34, 63, 62, 35}, {65, 24, 27, 64}, {67, 65, 64, 66},
                                   {36, 67, 66, 37}, {69, 29, 28, 68}, {71, 69, 68, 70}, {38, 71, 70, 39}};
    for (const auto& q : bands)
        quad(q[0], q[1], q[2], q[3]);

    LinkFaces();
    SmoothNormals(-1);
    for (int i = 0; i < faceCount; ++i) {
        // This field is unrelated to TriangleGroup, which goes by the triangle's index.
        faces[i].group = 2;
        faces[i].alpha = 1;
        faces[i].texture2 = 0;
    }
    Log("nface = %d\n", faceCount);
    Log("nvertex = %d\n", vertexCount);
}

// Changes the faces only: the frontTexture member, which Draw fades and the destructor deletes,
// keeps its id.
void CCard::SetFrontTexture(int texture) {
    SetGroupTexture(*this, kFaceGroup, texture);
}

void CCard::SetBackTexture(int texture) {
    SetGroupTexture(*this, kBackGroup, texture);
}

void CCard::SetEdgeTexture(int texture) {
    SetGroupTexture(*this, kRimGroup, texture);
}

// The shift is a fifth of the card height, 17 for a height of 85, against row 0 of the rotation
// for kind 0 and row 2 otherwise. A card of kind 0 with visible equal to 1 goes the opposite way.
CVector3 CCard::DrawnPosition(int kind) const {
    CVector3 p = position;
    if (this != g_HoverCard && !selected) return p;
    CMatrix m;
    m.Identity();
    m.RotateQuaternion(rotation.w, rotation.x, rotation.y, rotation.z);
    // A column's cards overlap along their length: they are lifted sideways.
    CVector3 v = Row(m, kind == 0 ? 0 : 2);
    if (kind == 0 && visible == 1) v.Set(-v.x, -v.y, -v.z);
    const float d = 0.2f * g_CardHeight;
    p.Set(p.x - d * v.x, p.y - d * v.y, p.z - d * v.z);
    return p;
}

void CCard::Draw(int kind, float alpha) {
    if (!renderer) return;
    // Created at the first draw and reused afterwards.
    if (!drawObject) drawObject = renderer->CreateVertexBuffers(this, flags);
    CMatrix m;
    m.Identity();
    m.RotateQuaternion(rotation.w, rotation.x, rotation.y, rotation.z);
    CVector3 p = DrawnPosition(kind);
    m.Translate(p.x, p.y, p.z);
    renderer->SetWorldTransform(m);
    SetMaterialAlpha(renderer, frontTexture, alpha);
    SetMaterialAlpha(renderer, g_EdgeTexture, alpha);
    SetMaterialAlpha(renderer, g_BackTexture, alpha);
    renderer->SetState(6, 1);
    renderer->drawObject = drawObject;
    renderer->DrawObject();
}

void CCard::DrawBestMoveMarker() {
    if (!renderer || this != g_CurrentCard) return;
    CMatrix m;
    m.Identity();
    m.RotateQuaternion(rotation.w, rotation.x, rotation.y, rotation.z);
    // A hovered card has moved by 17 at height 85, so its marker moves by 27 instead of 10 to keep
    // its distance.
    const float d = this == g_HoverCard ? 0.2f * g_CardHeight + 10.0f : 10.0f;
    CVector3 z = Row(m, 2);
    m.Translate(position.x - d * z.x, position.y - d * z.y, position.z - d * z.z);
    renderer->SetWorldTransform(m);
    renderer->SetTexture(g_ShowCardTexture);
    renderer->SetState(6, 1);
    renderer->drawObject = g_ShowCardMesh;
    renderer->DrawObject();
    // Draw leaves state 6 at 1; the marker sets it back to 0.
    renderer->SetState(6, 0);
}

void InitTexturesCards(CClientRenderer* renderer) {
    Log("Init Textures Cards\n");
    g_ShowCardTexture = renderer->LoadTexture("showcard.png");
    CObject3D quad;
    quad.Allocate(4, 2);
    // A 16 x 16 square lying beyond the card's edge. At height 85 that edge is at z = -42.5; with
    // the shift of 10 the marker of an unrotated card spans z = -73 to -57. The square does not
    // follow the card size.
    const float corners[4][5] = {{-8, 1, -63, 0, 0}, {8, 1, -63, 1, 0}, {-8, 1, -47, 0, 1}, {8, 1, -47, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        quad.vertices[i].position.Set(corners[i][0], corners[i][1], corners[i][2]);
        quad.vertices[i].SetTexCoords(corners[i][3], corners[i][4], 0.0f, 0.0f);
        quad.vertices[i].SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    quad.faces[0].SetIndices(0, 1, 2);
    quad.faces[1].SetIndices(1, 3, 2);
    quad.LinkFaces();
    // A repeated call refills the existing buffer object instead of leaking it.
    if (!g_ShowCardMesh) g_ShowCardMesh = new CVertexBuffer;
    g_ShowCardMesh->SetRenderer(renderer);
    g_ShowCardMesh->FromObject(&quad, 0x87);
    quad.Free();
}

void ReleaseShowCardMesh() {
    if (!g_ShowCardMesh) return;
    g_ShowCardMesh->Release();
    delete g_ShowCardMesh;
    // Null makes a second release harmless and lets InitTexturesCards create the mesh again.
    g_ShowCardMesh = nullptr;
}

void SetCardDimensions(int width, int height) {
    // A script that sets no size gets 0 x 0 sent: the cards keep theirs.
    if (width <= 0 || height <= 0) return;
    g_CardWidth = float(width);
    g_CardHeight = float(height);
}

void SetBackTextureId(int texture) {
    g_BackTexture = texture;
    Log("******** back texture id = %d\n", texture);
}

void SetEdgeTextureId(int texture) {
    g_EdgeTexture = texture;
}

void SetHoverCard(CCard* card) {
    g_HoverCard = card;
}

void DrawBestMove() {
    if (g_CurrentCard) g_CurrentCard->DrawBestMoveMarker();
}

void FreeListCards() {
    Log("Free List Cards\n");
    // Pointers are cleared and the list emptied before the first delete, so nothing reached from a
    // destructor finds a dying card through these globals.
    g_HoverCard = nullptr;
    g_CurrentCard = nullptr;
    std::vector<CCard*> cards;
    cards.swap(g_ListCards);
    for (CCard* card : cards)
        delete card;
}

std::vector<CCard*> GetListCards() {
    // The vector is a copy, the cards are not: its pointers dangle after FreeListCards.
    return g_ListCards;
}

CCard* FindCard(int number) {
    // With duplicate numbers the card added first wins.
    for (CCard* card : g_ListCards)
        if (card->GetNumber() == number) return card;
    return nullptr;
}
