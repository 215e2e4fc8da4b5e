#pragma once
// The table's orbit camera: an eye looking at a target, kept both as two
// points and as the eye's elevation, azimuth and distance about the target,
// so that each user changes whichever form suits it. It sets no limits; the
// mouse bounds what the player can reach.
#include "engine/Math3D.h"

class CCamera {
  public:
    CCamera(int eyeX, int eyeY, int eyeZ, int targetX, int targetY, int targetZ);

    void SetEye(int x, int y, int z);
    void SetTarget(int x, int y, int z);
    // Azimuth, about the Y axis from +Z towards +X.
    void Rotate(float angle);
    // Elevation, from +Y (0: straight above the target).
    void Pitch(float angle);
    void SetPitch(float angle);
    void Zoom(float d);

    CVector3* GetEye(CVector3* out) const;
    CVector3* GetTarget(CVector3* out) const;
    float GetPitch() const { return elevation; }
    float GetRotation() const { return azimuth; }
    float GetDistance() const { return distance; }
    CMatrix* GetViewMatrix(CMatrix* out) const;

  private:
    void UpdateAngles();
    void UpdateEye();

    CVector3 eye;
    CVector3 target;
    float elevation = 0.0f;
    float azimuth = 0.0f;
    float distance = 0.0f;
};
