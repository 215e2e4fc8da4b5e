// libFuzzer target of the scene loader: the input is a whole scene file
// (SCENE_FUZZ_FILE) or a record stream, loaded, then posed for a frame and
// bound by the face pass, as the client does after a load (no device).
#include <cstddef>
#include <cstdint>

#include "engine/Scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VUR3D scene;
    scene.assignFaceTextures = 1;
#ifdef SCENE_FUZZ_FILE
    scene.LoadMemory(data, size);
#else
    scene.LoadStream(data, size);
#endif
    scene.SetFrame(1, 0.5f);
    scene.SetFrame(-1, 0.0f);
    scene.LoadTextures("fuzz", "");
    scene.SetFrame(2, 0.25f);
    scene.Release();
    return 0;
}
