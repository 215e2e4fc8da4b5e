#pragma once
// Card moves: every change of a card's place is an animation of fixed 10 ms
// steps from where the card is to a target place and rotation. Moves of one
// reported group run one after the other (the dispatcher holds the next one
// back), moves of different groups together; a card still moving makes a new
// move of it wait. The end of a reported move is told to the server
// (MOVE_END) and to the queue (CARD_ARRIVED), which frees its group.
#include "engine/Math3D.h"

class CCard;

// A position and a rotation (a quaternion stored w first): the base of every
// placed object of the table.
class CMovable {
  public:
    CMovable();
    CMovable(float x, float y, float z, float w, float qx, float qy, float qz);

    CVector3& GetPosition() { return position; }
    CQuaternion& GetRotation() { return rotation; }
    const CVector3& GetPosition() const { return position; }
    const CQuaternion& GetRotation() const { return rotation; }
    void SetRotation(float w, float x, float y, float z);
    void Translate(float dx, float dy, float dz);

  protected:
    CVector3 position;
    CQuaternion rotation;
};

constexpr int MOVE_STEP_MS = 10;
constexpr int MSG_CARD_ARRIVED = 10;
constexpr int MSG_MOVE_END = 503;

class CMove {
  public:
    // group 0: the end is not reported.
    CMove(CCard* card, float x, float y, float z, float w, float qx, float qy, float qz, int duration, int group);

    // 1 while the move goes on, 0 once it has ended.
    int Step();
    // CARD_ARRIVED with the group, when the group is reported.
    void PostArrival() const;
    int GetGroup() const { return group; }
    int GetSteps() const { return steps; }
    CCard* GetCard() const { return card; }

  private:
    int steps;
    int current = 0;
    CCard* card;
    CQuaternion startRotation;
    CVector3 targetPosition;
    CQuaternion targetRotation;
    CVector3 delta;
    int group;
};

class CMoveManager {
  public:
    static void Init();
    // The list owns the move; a pick-up sound plays.
    static void AddMove(CMove* move);
    // Runs the 10 ms steps elapsed since the last one; returns 1.
    static int Update();
    static int GetNbMove();
    // Every move reports its arrival (no MOVE_END) and is deleted.
    static void Clear();
    static void Release();
};

float QuaternionDot(const CQuaternion& a, const CQuaternion& b);
// From a (t = 0) to b (t = 1) along the arc that starts at a, also when it is
// the longer one; out must be neither a nor b.
void QuaternionSlerp(CQuaternion* out, const CQuaternion& a, const CQuaternion& b, float t);
