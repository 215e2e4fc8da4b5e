#pragma once
// The start and end of a headless renderer test: SDL's dummy video driver,
// the recording back end, and at the end every device object released.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "d3d8/D3D8Layer.h"
#include "engine/Renderer.h"

inline void StartRecordingVideo() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    D3D8UseRecordingBackEnd();
    gDefaultRenderer = nullptr;
    gDefaultDevice = nullptr;
}

// Deletes the renderer (if any) and checks that nothing of the device is left.
inline void EndRecordingVideo(CRenderer*& renderer) {
    if (renderer) {
        renderer->ReleaseVideo();
        delete renderer;
        renderer = nullptr;
    }
    gDefaultRenderer = nullptr;
    gDefaultDevice = nullptr;
    EXPECT_EQ(D3D8LiveObjectCount(), 0);
    D3D8ResetProfile();
    SDL_Quit();
}
