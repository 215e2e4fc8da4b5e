/*
 * Keeps the two forms of an orbit camera in step: moving either point recomputes angles and
 * distance, while turning, pitching or zooming recomputes the eye and leaves the target in place.
 */
#include "app/Camera.h"

#include <algorithm>
#include <cmath>

CCamera::CCamera(int eyeX, int eyeY, int eyeZ, int targetX, int targetY, int targetZ) {
    // SetTarget already computes angles from the eye, so it needs a value first.
    eye.Set(0.0f, 0.0f, 0.0f);
    SetTarget(targetX, targetY, targetZ);
    SetEye(eyeX, eyeY, eyeZ);
}

void CCamera::SetEye(int x, int y, int z) {
    eye.Set(float(x), float(y), float(z));
    UpdateAngles();
}

void CCamera::SetTarget(int x, int y, int z) {
    target.Set(float(x), float(y), float(z));
    UpdateAngles();
}

void CCamera::Rotate(float angle) {
    azimuth += angle;
    UpdateEye();
}

void CCamera::Pitch(float angle) {
    elevation += angle;
    UpdateEye();
}

void CCamera::SetPitch(float angle) {
    elevation = angle;
    UpdateEye();
}

void CCamera::Zoom(float d) {
    distance += d;
    UpdateEye();
}

CVector3* CCamera::GetEye(CVector3* out) const {
    *out = eye;
    return out;
}

CVector3* CCamera::GetTarget(CVector3* out) const {
    *out = target;
    return out;
}

CMatrix* CCamera::GetViewMatrix(CMatrix* out) const {
    out->Identity();
    // LookAt is given the direction from eye to target, not the target point.
    out->LookAt(eye.x, eye.y, eye.z, target.x - eye.x, target.y - eye.y, target.z - eye.z, 0.0f);
    return out;
}

void CCamera::UpdateAngles() {
    float dx = eye.x - target.x, dy = eye.y - target.y, dz = eye.z - target.z;
    distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // An eye on its target has no direction: the angles it had stay.
    if (distance <= 0.0f) return;
    // Rounding can push the quotient just past 1, where acos gives NaN.
    elevation = std::acos(std::clamp(dy / distance, -1.0f, 1.0f));
    azimuth = std::atan2(dx, dz);
}

void CCamera::UpdateEye() {
    // The horizontal share of the distance: at elevation pi/2, azimuth 0 and distance 10, the eye
    // sits 10 along +Z.
    float s = std::sin(elevation) * distance;
    eye.z = target.z + std::cos(azimuth) * s;
    eye.y = target.y + std::cos(elevation) * distance;
    eye.x = target.x + std::sin(azimuth) * s;
}
