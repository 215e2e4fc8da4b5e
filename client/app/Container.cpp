/*
 * Lays out cards on the table and slides them when a container gains or loses one. AddCard and
 * RemoveCard pass the cards that must shift to MoveCardTo, which asks the virtual GetCardTransform
 * for the pose of a slot and hands a timed move to CMoveManager. A new kind therefore mainly
 * supplies a layout; the hand also overrides adding and removing, because its layout depends on
 * the card count. Bases are drawn with one mesh and two textures shared by the containers, so
 * g_ContainerRenderer must be set and InitContainerTextures called before a base can appear.
 */
#include "app/Container.h"

#include <cmath>

#include "app/Card.h"
#include "app/ClientRenderer.h"
#include "app/SceneObject.h"
#include "engine/Object3D.h"
#include "engine/VertexBuffer.h"

int g_NbContainer = 0;
CClientRenderer* g_ContainerRenderer = nullptr;
int g_ContainerTexture = -1, g_ContainerSelectedTexture = -1;
CObject3D g_ContainerQuad;
CVertexBuffer* g_ContainerMesh = nullptr;
CContainer* g_HoverContainer = nullptr;

namespace {
constexpr float kPi = 3.1415927410125732f;
constexpr int kShiftMs = 10;

// Multiplies (x, y, z) as a row vector by the rotation matrix of q, so (1, 0, 0) gives m[0], m[1],
// m[2]. The translation part is left out because this is a direction.
CVector3 Axis(const CQuaternion& q, float x, float y, float z) {
    CMatrix m;
    m.Identity();
    m.RotateQuaternion(q.w, q.x, q.y, q.z);
    CVector3 v;
    v.Set(x * m.m[0] + y * m.m[4] + z * m.m[8], x * m.m[1] + y * m.m[5] + z * m.m[9],
          x * m.m[2] + y * m.m[6] + z * m.m[10]);
    return v;
}

CVector3 Along(const CVector3& p, float s, const CVector3& d) {
    CVector3 r;
    r.Set(p.x + s * d.x, p.y + s * d.y, p.z + s * d.z);
    return r;
}

// A card lying face down shows its back: half a turn about its long axis.
CQuaternion FaceDown(const CQuaternion& r, int faceUp) {
    return faceUp ? r : TurnAbout(r, AxisZ(r), kPi);
}
} // namespace

// The turn is the left factor, so u is given in the table's axes and not in those of q. To turn
// about a local axis, callers pass AxisX(q) or one of its siblings.
CQuaternion TurnAbout(const CQuaternion& q, const CVector3& u, float angle) {
    CQuaternion turn;
    turn.FromAxisAngle(u.x, u.y, u.z, angle);
    CQuaternion out;
    turn.Multiply(&out, q.w, q.x, q.y, q.z);
    return out;
}

CVector3 AxisX(const CQuaternion& q) {
    return Axis(q, 1, 0, 0);
}
CVector3 AxisY(const CQuaternion& q) {
    return Axis(q, 0, 1, 0);
}
CVector3 AxisZ(const CQuaternion& q) {
    return Axis(q, 0, 0, 1);
}

CQuaternion RotationFromDegrees(float ax, float ay, float az) {
    CQuaternion qx, qy, qz;
    qx.FromAxisAngle(1, 0, 0, ax * kPi / 180.0f);
    qy.FromAxisAngle(0, 1, 0, ay * kPi / 180.0f);
    qz.FromAxisAngle(0, 0, 1, az * kPi / 180.0f);
    CQuaternion xz, q;
    qx.Multiply(&xz, qz.w, qz.x, qz.y, qz.z);
    xz.Multiply(&q, qy.w, qy.x, qy.y, qy.z);
    return q;
}

// Ids follow the order of construction, counted by g_NbContainer, so containers must be built in
// the order their numbers expect. The reserve of 128 only spares reallocations; it is no limit.
CContainer::CContainer(int containerKind, int owner, float x, float y, float z, float w, float qx, float qy, float qz,
                       int visible)
    : CMovable(x, y, z, w, qx, qy, qz), id(g_NbContainer++), kind(containerKind), player(owner),
      baseVisible(visible) {
    cards.reserve(128);
}

CContainer::~CContainer() {
    // The card list owns the cards.
    cards.clear();
}

int CContainer::InsertionIndex(int index) const {
    int n = int(cards.size());
    return index <= -1 || index > n ? n : index;
}

// The slot's pose is computed at once, from the current card count and the card's current face,
// while the card itself travels there over duration milliseconds.
void CContainer::MoveCardTo(CCard* card, int slot, int duration) {
    CVector3 p;
    CQuaternion q;
    GetCardTransform(&p, &q, slot, card->IsVisible());
    CMoveManager::AddMove(new CMove(card, p.x, p.y, p.z, q.w, q.x, q.y, q.z, duration, 0));
}

// Only the cards from index on are moved: with 3 cards and index 1, cards 1 and 2 go to slots 2
// and 3. The new card gets no move here, so its caller must place it. An index outside 0 to the
// count appends.
int CContainer::AddCard(CCard* card, int index) {
    int n = int(cards.size());
    if (index <= -1 || index > n) {
        cards.push_back(card);
        return 0;
    }
    for (int j = index; j < n; ++j)
        MoveCardTo(cards[size_t(j)], j + 1, kShiftMs);
    cards.insert(cards.begin() + index, card);
    return 0;
}

// Closes the gap by sending each later card one slot down, then hands the card back without
// deleting it. Only the first card of that number is taken.
CCard* CContainer::RemoveCard(int number) {
    for (size_t k = 0; k < cards.size(); ++k) {
        if (cards[k]->GetNumber() != number) continue;
        CCard* card = cards[k];
        for (size_t j = k + 1; j < cards.size(); ++j)
            MoveCardTo(cards[j], int(j) - 1, kShiftMs);
        cards.erase(cards.begin() + long(k));
        return card;
    }
    return nullptr;
}

void CContainer::Draw() {
    DrawCards(1.0f);
}

void CContainer::GetCardTransform(CVector3* position, CQuaternion* rotation, int, int faceUp) {
    // No layout of its own: the cards lie at the container's pose.
    *position = this->position;
    *rotation = FaceDown(this->rotation, faceUp);
}

// These are the kinds whose DrawBase draws something; keep this list in step with the DrawBase
// overrides.
bool CContainer::HasDrawnBase() const {
    if (!baseVisible) return false;
    return kind == kColumn || kind == kPot || kind == kReserve || kind == kRow;
}

CCard* CContainer::GetCardAt(int index) const {
    return index >= 0 && size_t(index) < cards.size() ? cards[size_t(index)] : nullptr;
}

CCard* CContainer::GetCard(int number) const {
    for (CCard* card : cards)
        if (card->GetNumber() == number) return card;
    return nullptr;
}

// Puts the cards straight at the container's point, with no move and without the offsets of
// GetCardTransform.
void CContainer::SetPosition(float x, float y, float z) {
    position.Set(x, y, z);
    for (CCard* card : cards)
        card->GetPosition().Set(x, y, z);
}

void CContainer::SetAngles(float ax, float ay, float az) {
    rotation = RotationFromDegrees(ax, ay, az);
    for (CCard* card : cards)
        card->GetRotation() = FaceDown(rotation, card->IsVisible());
}

void CContainer::DrawCards(float alpha) {
    // Runs from the last card to the first. The test comes before the decrement, so the unsigned
    // index ends cleanly, also for an empty list.
    for (size_t i = cards.size(); i-- > 0;)
        cards[i]->Draw(kind, alpha);
}

void CContainer::DrawContainer() {
    CClientRenderer* r = g_ContainerRenderer;
    if (!r || !g_ContainerMesh) return;
    // The pairs apply in order, so state 5 is first 1 and ends at 6 for the draw.
    for (auto state : {std::pair<int, int>{5, 1}, {14, 0}, {10, 0}, {4, 0}, {1, 0}, {6, 1}, {5, 6}, {15, 0}})
        r->SetState(state.first, state.second);
    r->SetWorldTransform(WorldMatrix(*this));
    r->SetTexture(this == g_HoverContainer ? g_ContainerSelectedTexture : g_ContainerTexture);
    r->drawObject = g_ContainerMesh;
    r->DrawObject();
    // States 5, 14, 10, 15, 4 and 1 return to the values ApplyVideoDefaults gives them, while 6 is
    // left at 0.
    for (auto state : {std::pair<int, int>{5, 1}, {14, 1}, {10, 1}, {15, 1}, {4, 5}, {6, 0}, {1, 1}})
        r->SetState(state.first, state.second);
}

CColumn::CColumn(int p, float x, float y, float z, float w, float qx, float qy, float qz, int visible)
    : CContainer(kColumn, p, x, y, z, w, qx, qy, qz, visible) {}

void CColumn::DrawBase() {
    if (baseVisible) DrawContainer();
}

// Each card lies a quarter of a card height further along the local z axis, so slot 2 is half a
// card height from the base. The tilt of 0.05 radians about the x axis puts overlapping cards in
// parallel planes instead of one shared plane.
void CColumn::GetCardTransform(CVector3* out, CQuaternion* turn, int index, int faceUp) {
    int i = index == -1 ? int(cards.size()) : index;
    *out = Along(position, float(i) * g_CardHeight / 4.0f, AxisZ(rotation));
    *turn = FaceDown(TurnAbout(rotation, AxisX(rotation), 0.05f), faceUp);
}

CHand::CHand(int p, float x, float y, float z, float w, float qx, float qy, float qz, int visible)
    : CContainer(kHand, p, x, y, z, w, qx, qy, qz, visible) {}

CHand::CHand(int k, int p, float x, float y, float z, float w, float qx, float qy, float qz, int visible, int ms)
    : CContainer(k, p, x, y, z, w, qx, qy, qz, visible), moveMs(ms) {}

// Unlike the base class, an index out of range goes to the front: with 3 cards, -1 gives 3, but 5
// and -2 give 0.
int CHand::InsertionIndex(int index) const {
    int n = int(cards.size());
    if (index < -1 || index > n) return 0;
    return index == -1 ? n : index;
}

int CHand::AddCard(CCard* card, int index) {
    int n = int(cards.size());
    index = InsertionIndex(index);
    // The whole hand closes up around the new card; the slots are those of
    // the count before it joins.
    for (int j = 0; j < n; ++j)
        MoveCardTo(cards[size_t(j)], j < index ? j : j + 1, moveMs);
    cards.insert(cards.begin() + index, card);
    return 0;
}

// The card is erased before the moves, the reverse of the base class, because the arc depends on
// the count: all remaining cards, also those before the gap, need slots computed for the smaller
// hand.
CCard* CHand::RemoveCard(int number) {
    for (size_t k = 0; k < cards.size(); ++k) {
        if (cards[k]->GetNumber() != number) continue;
        CCard* card = cards[k];
        cards.erase(cards.begin() + long(k));
        for (size_t j = 0; j < cards.size(); ++j)
            MoveCardTo(cards[j], int(j), moveMs);
        return card;
    }
    return nullptr;
}

// At an angle of pi/2 a card lies straight along the negative z axis from the hand's point. With 3
// cards, slot 0 is at pi/2 - 4/16 = pi/2 - 0.25, and slot 3, the next free one, at pi/2 - 0.25 +
// 3/8 = pi/2 + 0.125.
void CHand::GetCardTransform(CVector3* out, CQuaternion* turn, int index, int faceUp) {
    int n = int(cards.size());
    int i = index == -1 ? n : index;
    // An arc of radius H about the hand's point, one eighth of a radian a card.
    float theta = kPi / 2.0f - float(n + 1) / 16.0f + float(i) / 8.0f;
    CVector3 x = AxisX(rotation), z = AxisZ(rotation);
    const float h = g_CardHeight;
    out->Set(position.x + h * (std::cos(theta) * x.x - std::sin(theta) * z.x),
             position.y + h * (std::cos(theta) * x.y - std::sin(theta) * z.y),
             position.z + h * (std::cos(theta) * x.z - std::sin(theta) * z.z));
    // The card turns with its place on the arc, then leans 0.1 radians about its own z axis; face
    // down adds half a turn to the same lean.
    CQuaternion r = TurnAbout(rotation, AxisY(rotation), theta - kPi / 2.0f);
    *turn = TurnAbout(r, AxisZ(r), faceUp ? 0.1f : 3.2415926f);
}

CPot::CPot(int p, float x, float y, float z, float w, float qx, float qy, float qz, int visible)
    : CContainer(kPot, p, x, y, z, w, qx, qy, qz, visible) {}

void CPot::DrawBase() {
    if (baseVisible) DrawContainer();
}

CReserve::CReserve(int p, float x, float y, float z, float w, float qx, float qy, float qz, int visible)
    : CContainer(kReserve, p, x, y, z, w, qx, qy, qz, visible) {}

void CReserve::DrawBase() {
    if (baseVisible) DrawContainer();
}

// A pile: each slot is one card thickness further along the local y axis.
void CReserve::GetCardTransform(CVector3* out, CQuaternion* turn, int index, int faceUp) {
    int i = index == -1 ? int(cards.size()) : index;
    *out = Along(position, float(i) * g_CardThickness, AxisY(rotation));
    *turn = FaceDown(rotation, faceUp);
}

CRow::CRow(int p, float x, float y, float z, float w, float qx, float qy, float qz, int visible)
    : CContainer(kRow, p, x, y, z, w, qx, qy, qz, visible) {}

void CRow::DrawBase() {
    if (baseVisible) DrawContainer();
}

// The column's layout turned sideways: steps of a quarter card width along x, with the tilt about
// the negative z axis so that the overlapping cards again lie in separate planes.
void CRow::GetCardTransform(CVector3* out, CQuaternion* turn, int index, int faceUp) {
    int i = index == -1 ? int(cards.size()) : index;
    *out = Along(position, float(i) * g_CardWidth / 4.0f, AxisX(rotation));
    *turn = FaceDown(TurnAbout(rotation, Axis(rotation, 0, 0, -1), 0.05f), faceUp);
}

// Overwrites both texture ids without deleting the old textures, so call FreeContainerTextures
// before loading again. State 7 is 16 only while the two pictures load and is left at 15, whatever
// it was before.
void InitContainerTextures() {
    CClientRenderer* r = g_ContainerRenderer;
    if (!r) return;
    r->SetState(7, 16);
    g_ContainerTexture = r->LoadTexture("container.png");
    g_ContainerSelectedTexture = r->LoadTexture("containerselected.png");
    r->SetState(7, 15);
    g_ContainerQuad.Free();
    g_ContainerQuad.Allocate(4, 2);
    const float corners[4][5] = {
        {-27.5f, 0, -42.5f, 0, 0}, {27.5f, 0, -42.5f, 1, 0}, {-27.5f, 0, 42.5f, 0, 1}, {27.5f, 0, 42.5f, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        g_ContainerQuad.vertices[i].position.Set(corners[i][0], corners[i][1], corners[i][2]);
        g_ContainerQuad.vertices[i].SetTexCoords(corners[i][3], corners[i][4], 0.0f, 0.0f);
        g_ContainerQuad.vertices[i].SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    // The two triangles share the edge between corners 1 and 2 and wind the same way, so their
    // normals agree when SmoothNormals combines them.
    g_ContainerQuad.faces[0].SetIndices(0, 1, 2);
    g_ContainerQuad.faces[1].SetIndices(1, 3, 2);
    g_ContainerQuad.faces[0].texture = g_ContainerQuad.faces[1].texture = 0;
    g_ContainerQuad.LinkFaces();
    g_ContainerQuad.SmoothNormals(-1);
    if (!g_ContainerMesh) g_ContainerMesh = new CVertexBuffer;
    g_ContainerMesh->SetRenderer(r);
    g_ContainerMesh->FromObject(&g_ContainerQuad, 135);
}

// Must run while g_ContainerRenderer is still set, or the ids are forgotten without their textures
// being deleted. Resetting the ids to -1 and the mesh to null makes a second call harmless.
void FreeContainerTextures() {
    if (g_ContainerRenderer) {
        if (g_ContainerTexture >= 0) g_ContainerRenderer->DeleteTexture(g_ContainerTexture);
        if (g_ContainerSelectedTexture >= 0) g_ContainerRenderer->DeleteTexture(g_ContainerSelectedTexture);
    }
    g_ContainerTexture = g_ContainerSelectedTexture = -1;
    g_ContainerQuad.Free();
    if (g_ContainerMesh) {
        g_ContainerMesh->Release();
        delete g_ContainerMesh;
        g_ContainerMesh = nullptr;
    }
}
