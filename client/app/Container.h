#pragma once
// The places of the table that hold cards: each keeps its cards in order and
// knows where its card at an index lies. The server creates them by number
// and moves cards between them; the kinds differ in their layout and in how
// the cards behind an added or removed one make room.
#include <vector>

#include "app/Move.h"

class CCard;
class CClientRenderer;
class CObject3D;
class CVertexBuffer;

enum ContainerKind { kColumn = 0, kHand = 1, kPot = 2, kReserve = 3, kRow = 4, kSeat = 5 };

class CContainer : public CMovable {
  public:
    CContainer(int kind, int player, float x, float y, float z, float w, float qx, float qy, float qz,
               int baseVisible);
    virtual ~CContainer();
    CContainer(const CContainer&) = delete;
    CContainer& operator=(const CContainer&) = delete;

    // index -1: after the last card. Cards behind the index move up.
    virtual int AddCard(CCard* card, int index);
    // The removed card, or null when the container does not hold it.
    virtual CCard* RemoveCard(int number);
    virtual void Draw();
    virtual void DrawBase() {}
    // Where the card at an index lies (-1: after the last card). A kind that
    // lays out nothing places its cards at its own pose.
    virtual void GetCardTransform(CVector3* position, CQuaternion* rotation, int index, int faceUp);
    // The index AddCard will put a card at when asked for that one.
    virtual int InsertionIndex(int index) const;

    int GetId() const { return id; }
    int GetKind() const { return kind; }
    int GetPlayer() const { return player; }
    int IsBaseVisible() const { return baseVisible; }
    // A base that is drawn, and so can be picked.
    bool HasDrawnBase() const;
    int GetNbCard() const { return int(cards.size()); }
    CCard* GetCardAt(int index) const;
    CCard* GetCard(int number) const;
    const std::vector<CCard*>& Cards() const { return cards; }

    void SetPosition(float x, float y, float z);
    void SetAngles(float ax, float ay, float az);
    void DrawCards(float alpha);
    void DrawContainer();

  protected:
    // The card moves that re-place card j at its slot of index slot.
    void MoveCardTo(CCard* card, int slot, int duration);

    int id;
    int kind;
    int player;
    int baseVisible;
    std::vector<CCard*> cards;
};

class CColumn : public CContainer {
  public:
    CColumn(int player, float x, float y, float z, float w, float qx, float qy, float qz, int baseVisible);
    void DrawBase() override;
    void GetCardTransform(CVector3* position, CQuaternion* rotation, int index, int faceUp) override;
};

class CHand : public CContainer {
  public:
    CHand(int player, float x, float y, float z, float w, float qx, float qy, float qz, int baseVisible);
    int AddCard(CCard* card, int index) override;
    CCard* RemoveCard(int number) override;
    void GetCardTransform(CVector3* position, CQuaternion* rotation, int index, int faceUp) override;
    int InsertionIndex(int index) const override;

  protected:
    CHand(int kind, int player, float x, float y, float z, float w, float qx, float qy, float qz, int baseVisible,
          int moveMs);
    int moveMs = 10;
};

class CPot : public CContainer {
  public:
    CPot(int player, float x, float y, float z, float w, float qx, float qy, float qz, int baseVisible);
    void DrawBase() override;
};

class CReserve : public CContainer {
  public:
    CReserve(int player, float x, float y, float z, float w, float qx, float qy, float qz, int baseVisible);
    void DrawBase() override;
    void GetCardTransform(CVector3* position, CQuaternion* rotation, int index, int faceUp) override;
};

class CRow : public CContainer {
  public:
    CRow(int player, float x, float y, float z, float w, float qx, float qy, float qz, int baseVisible);
    void DrawBase() override;
    void GetCardTransform(CVector3* position, CQuaternion* rotation, int index, int faceUp) override;
};

// The next container id; 0 again when a game is torn down.
extern int g_NbContainer;
extern CClientRenderer* g_ContainerRenderer;
extern int g_ContainerTexture, g_ContainerSelectedTexture;
extern CObject3D g_ContainerQuad;
extern CVertexBuffer* g_ContainerMesh;
extern CContainer* g_HoverContainer;

void InitContainerTextures();
void FreeContainerTextures();

// q turned by angle about the axis u: FromAxisAngle(u, angle) (x) q.
CQuaternion TurnAbout(const CQuaternion& q, const CVector3& u, float angle);
// The local axes of q: (1, 0, 0), (0, 1, 0) and (0, 0, 1) turned by R(q).
CVector3 AxisX(const CQuaternion& q);
CVector3 AxisY(const CQuaternion& q);
CVector3 AxisZ(const CQuaternion& q);
// (qX (x) qZ) (x) qY of the three angles in degrees.
CQuaternion RotationFromDegrees(float ax, float ay, float az);
