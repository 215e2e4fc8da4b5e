/*
 * Carries cards to their targets in fixed time steps. AddMove hands a move to a shared list that
 * owns it; Update turns the elapsed ticks into whole steps and runs each listed move once a step,
 * then announces and deletes those that have finished. The card's moving flag makes a second move
 * of the same card wait for the first. A mutex guards the list, so Init comes first and Release
 * last.
 */
#include "app/Move.h"

#include <SDL_mutex.h>

#include <cmath>
#include <cstdlib>
#include <list>

#include "app/Card.h"
#include "app/EventManager.h"
#include "app/Sound.h"
#include "app/Ticks.h"

namespace {
std::list<CMove*> moves;
SDL_mutex* moveLock = nullptr;
uint32_t stepClock = 0;

// Without a mutex, before Init or after Release, locking does nothing.
void Lock() {
    if (moveLock) SDL_mutexP(moveLock);
}
void Unlock() {
    if (moveLock) SDL_mutexV(moveLock);
}

void PlaySound(int number) {
    if (CSoundManager* sound = CSoundManager::GetInstance()) sound->PlaySound(number);
}
} // namespace

CMovable::CMovable() {
    position.Set(0.0f, 0.0f, 0.0f);
    rotation = {0.0f, 0.0f, 0.0f, 0.0f};
}

CMovable::CMovable(float x, float y, float z, float w, float qx, float qy, float qz) {
    position.Set(x, y, z);
    rotation = {w, qx, qy, qz};
}

void CMovable::SetRotation(float w, float x, float y, float z) {
    rotation = {w, x, y, z};
}

void CMovable::Translate(float dx, float dy, float dz) {
    position.x += dx;
    position.y += dy;
    position.z += dz;
}

CMove::CMove(CCard* movingCard, float x, float y, float z, float w, float qx, float qy, float qz, int duration,
             int moveGroup)
    : card(movingCard), group(moveGroup) {
    steps = int(unsigned(duration) / unsigned(MOVE_STEP_MS));
    // A negative duration turns into a huge unsigned number above, so it is caught here; it and
    // durations shorter than a step become one step.
    if (steps < 1 || duration < 0) steps = 1;
    startRotation = card ? card->GetRotation() : CQuaternion{1.0f, 0.0f, 0.0f, 0.0f};
    targetPosition.Set(x, y, z);
    targetRotation = {w, qx, qy, qz};
    delta.Set(0.0f, 0.0f, 0.0f);
}

// Answers 0 once the card has arrived, 1 while the move must stay listed. With steps = 4, four
// calls each add a quarter of the way, with rotation at 0, 0.25, 0.5 and 0.75; the fifth sets the
// exact target, which also removes rounding errors.
int CMove::Step() {
    if (!card) return 1;
    if (current == 0) {
        // Even a move of one step waits for the card's other move: placed at
        // once, it would be snapped back by the running one.
        if (card->IsMoving()) return 1;
        if (steps == 1) {
            card->GetPosition() = targetPosition;
            card->GetRotation() = targetRotation;
            return 0;
        }
        card->SetMoving(1);
        const CVector3& p = card->GetPosition();
        float inverse = 1.0f / float(steps);
        // Worked out at the first step rather than on creation, because an earlier move may have
        // shifted the card meanwhile.
        delta.Set((targetPosition.x - p.x) * inverse, (targetPosition.y - p.y) * inverse,
                  (targetPosition.z - p.z) * inverse);
    } else if (current >= steps) {
        card->GetPosition() = targetPosition;
        card->GetRotation() = targetRotation;
        card->SetMoving(0);
        return 0;
    }
    card->Translate(delta.x, delta.y, delta.z);
    CQuaternion r;
    QuaternionSlerp(&r, startRotation, targetRotation, float(current) / float(steps));
    card->GetRotation() = r;
    ++current;
    return 1;
}

// Group 0 marks a move whose arrival is not announced.
void CMove::PostArrival() const {
    if (group == 0) return;
    CNetMessage* arrived = new CNetMessage(MSG_CARD_ARRIVED, 0);
    arrived->AddParamInt(group);
    CEventManager::PostEvent(arrived);
}

// A repeated call keeps the mutex and drops leftover moves without posting their arrival, unlike
// Clear.
void CMoveManager::Init() {
    if (!moveLock) moveLock = SDL_CreateMutex();
    Lock();
    for (CMove* move : moves)
        delete move;
    moves.clear();
    Unlock();
}

void CMoveManager::AddMove(CMove* move) {
    if (!move) return;
    Lock();
    moves.push_back(move);
    Unlock();
    PlaySound(2 + std::rand() % 3);
}

int CMoveManager::Update() {
    Lock();
    uint32_t elapsed = ClientTicks() - stepClock;
    uint32_t n = 0;
    // The clock advances by whole steps only, so the remainder counts towards the next call: if a
    // step were 10 ms, 35 ms would run 3 and leave 5. Unsigned subtraction stays right when the
    // tick counter wraps.
    if (elapsed > uint32_t(MOVE_STEP_MS)) {
        n = elapsed / MOVE_STEP_MS;
        stepClock += n * MOVE_STEP_MS;
    }
    for (uint32_t i = 0; i < n && !moves.empty(); ++i) {
        for (auto it = moves.begin(); it != moves.end();) {
            CMove* move = *it;
            if (move->Step() != 0) {
                ++it;
                continue;
            }
            if (move->GetGroup() != 0) CEventManager::PostEvent(new CNetMessage(MSG_MOVE_END, 0));
            move->PostArrival();
            delete move;
            it = moves.erase(it);
            PlaySound(5 + std::rand() % 3);
        }
    }
    Unlock();
    return 1;
}

int CMoveManager::GetNbMove() {
    Lock();
    int count = int(moves.size());
    Unlock();
    return count;
}

// Moves cut short still post their arrival for their group, but no MSG_MOVE_END, and their cards
// are not placed at the target.
void CMoveManager::Clear() {
    Lock();
    for (CMove* move : moves) {
        move->PostArrival();
        delete move;
    }
    moves.clear();
    Unlock();
}

void CMoveManager::Release() {
    // Clear takes the lock, so it must run before the mutex is destroyed.
    Clear();
    if (moveLock) SDL_DestroyMutex(moveLock);
    moveLock = nullptr;
}

float QuaternionDot(const CQuaternion& a, const CQuaternion& b) {
    return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}

void QuaternionSlerp(CQuaternion* out, const CQuaternion& a, const CQuaternion& b, float t) {
    double c = QuaternionDot(a, b);
    double s0, s1;
    if (1.0 + c > 0.0001) {
        // Nearly equal rotations are blended linearly, as sinOmega would be close to 0. Otherwise,
        // for c = 0.7071 and t = 0.5, omega is 45 degrees and both weights are 0.541.
        if (1.0 - c > 0.0001) {
            double omega = std::acos(c);
            double sinOmega = std::sin(omega);
            s0 = std::sin((1.0 - t) * omega) / sinOmega;
            s1 = std::sin(double(t) * omega) / sinOmega;
        } else {
            s0 = 1.0 - t;
            s1 = t;
        }
        out->w = float(s0 * a.w + s1 * b.w);
        out->x = float(s0 * a.x + s1 * b.x);
        out->y = float(s0 * a.y + s1 * b.y);
        out->z = float(s0 * a.z + s1 * b.z);
        return;
    }
    // Nearly opposite: through the quaternion perpendicular to b.
    CQuaternion p = {b.z, -b.y, b.x, -b.w};
    s0 = std::sin((1.0 - t) * M_PI / 2.0);
    s1 = std::sin(double(t) * M_PI / 2.0);
    out->w = float(s0 * a.w + s1 * p.w);
    out->x = float(s0 * a.x + s1 * p.x);
    out->y = float(s0 * a.y + s1 * p.y);
    out->z = float(s0 * a.z + s1 * p.z);
}
