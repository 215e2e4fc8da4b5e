// The frame timer on a fake counter and the tick count, and the orbit camera.
#include <gtest/gtest.h>

#include <cmath>

#include "app/Camera.h"
#include "app/Ticks.h"
#include "app/Timer.h"

namespace {
int64_t fakeCounter = 0;
int64_t FakeCounter() {
    return fakeCounter;
}
uint32_t fakeTicks = 0;
uint32_t FakeTicks() {
    return fakeTicks;
}
} // namespace

TEST(Timer, StepsAreSmoothedTowardsTheFrameLength) {
    fakeCounter = 5'000'000'000;
    // At 1,000,000,000 counts a second, 20,000,000 counts are 20 ms. The starting value does not
    // fit in 32 bits.
    CTimer timer(FakeCounter, 1'000'000'000);
    EXPECT_EQ(timer.useCounter, 1);
    fakeCounter += 20'000'000; // 20 ms: one step unit
    timer.Update();
    EXPECT_FLOAT_EQ(timer.step, 1.0f);
    float expected = 1.0f;
    for (int frame = 0; frame < 60; ++frame) {
        fakeCounter += 40'000'000;
        timer.Update();
        // Each frame of 40 ms measures 2 units and enters with a weight of one tenth: 1.0 becomes
        // 1.1, then 1.19. After 60 frames the gap to 2 is 0.9^60, about 0.002. Rounding to float
        // each time keeps pace with the timer's float step.
        expected = float(2.0 * 0.1 + double(expected) * 0.9);
        EXPECT_FLOAT_EQ(timer.step, expected) << frame;
    }
    EXPECT_NEAR(timer.step, 2.0f, 0.01f);

    // Less than a millisecond counts as nothing.
    timer.Start();
    fakeCounter += 999'999;
    timer.Update();
    // 0.1 * 0 + 0.9 * 1: Start must have put the step back to 1, as the earlier step near 2 would
    // give about 1.8.
    EXPECT_FLOAT_EQ(timer.step, 0.9f);
}

TEST(Timer, WithoutACounterTheTickCountServesAcrossItsWrap) {
    // Set before the timer is made, so that its starting time comes from the fake count.
    SetClientTickSource(FakeTicks);
    fakeTicks = 0xFFFFFFF0u;
    CTimer timer(nullptr, 0);
    EXPECT_EQ(timer.useCounter, 0);
    // 0xFFFFFFF0 + 20 wraps to 4, and the unsigned difference is still 20 ms, one step unit.
    fakeTicks += 20; // wraps past 0
    timer.Update();
    EXPECT_FLOAT_EQ(timer.step, 1.0f);
    SetClientTickSource(nullptr);
}

TEST(Camera, SphericalAndPointFormsAgree) {
    CCamera camera(0, 500, 2000, 0, 0, 0);
    // The root of 500² + 2000² is 2061.55. Pitch is measured from the vertical axis: the arc
    // cosine of 500 / 2061.55 is 1.3258.
    EXPECT_NEAR(camera.GetDistance(), 2061.55f, 0.01f);
    EXPECT_NEAR(camera.GetPitch(), 1.3258f, 0.0001f);
    EXPECT_FLOAT_EQ(camera.GetRotation(), 0.0f);

    CVector3 eye;
    camera.Rotate(float(M_PI / 2));
    camera.GetEye(&eye);
    // A quarter turn carries the eye from the z axis to the x axis; height and distance stay.
    EXPECT_NEAR(eye.x, 2000.0f, 0.05f);
    EXPECT_NEAR(eye.y, 500.0f, 0.05f);
    EXPECT_NEAR(eye.z, 0.0f, 0.05f);
    EXPECT_NEAR(camera.GetDistance(), 2061.55f, 0.01f);

    CCamera zoomed(0, 500, 2000, 0, 0, 0);
    zoomed.Zoom(400);
    zoomed.GetEye(&eye);
    // Zoom adds to the distance, 2061.55 + 400, and y / z stays at 500 / 2000, so the direction is
    // kept.
    EXPECT_NEAR(std::sqrt(eye.x * eye.x + eye.y * eye.y + eye.z * eye.z), 2461.55f, 0.05f);
    EXPECT_NEAR(eye.y / eye.z, 0.25f, 1e-4f);

    zoomed.SetPitch(0);
    zoomed.GetEye(&eye);
    EXPECT_NEAR(eye.x, 0.0f, 0.05f);
    // Pitch 0 is straight above the target, so the whole distance lies in y.
    EXPECT_NEAR(eye.y, 2461.55f, 0.05f);
    EXPECT_NEAR(eye.z, 0.0f, 0.05f);
}

TEST(Camera, AnEyeOnItsTargetKeepsTheAngles) {
    CCamera camera(0, 500, 2000, 0, 0, 0);
    camera.SetEye(0, 0, 0);
    EXPECT_FLOAT_EQ(camera.GetDistance(), 0.0f);
    // At distance 0 no direction can be worked out, so the last pitch stays and the zoom below
    // moves out along it, to y = 24.25.
    EXPECT_NEAR(camera.GetPitch(), 1.3258f, 0.0001f);
    EXPECT_FALSE(std::isnan(camera.GetRotation()));
    camera.Zoom(100);
    CVector3 eye;
    camera.GetEye(&eye);
    EXPECT_FALSE(std::isnan(eye.x) || std::isnan(eye.y) || std::isnan(eye.z));
    EXPECT_NEAR(eye.y, 100.0f * std::cos(1.3258f), 0.05f);
}

TEST(Camera, TheViewMatrixLooksFromTheEyeAtTheTarget) {
    SetUpVector(0.0f, 1.0f, 0.0f);
    CCamera camera(0, 500, 2000, 0, 0, 0);
    CMatrix view;
    camera.GetViewMatrix(&view);
    // The target lies straight ahead: view-space x and y 0, z the distance.
    auto apply = [&](float x, float y, float z, int column) {
        // The point is a row vector: element 4 * row + column, with the translation in the last
        // row, from m[12].
        return x * view.m[column] + y * view.m[4 + column] + z * view.m[8 + column] + view.m[12 + column];
    };
    EXPECT_NEAR(apply(0, 0, 0, 0), 0.0f, 0.01f);
    EXPECT_NEAR(apply(0, 0, 0, 1), 0.0f, 0.01f);
    // The absolute value leaves open which sign of z means ahead.
    EXPECT_NEAR(std::fabs(apply(0, 0, 0, 2)), 2061.55f, 0.1f);
    // The eye itself is the view's origin.
    for (int column = 0; column < 3; ++column)
        EXPECT_NEAR(apply(0, 500, 2000, column), 0.0f, 0.05f) << column;
}
