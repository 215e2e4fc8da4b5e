#pragma once
// The client's renderer: the engine renderer with the table camera. It opens
// the video mode with the client's render defaults, frames each drawing of
// the table (clear, camera view, lights) and turns picture files into textures.
#include <string>

#include "engine/Renderer.h"

class CCamera;

// The folder in front of every picture name LoadTexture is given.
extern std::string g_TextureDirectory;
// The height in pixels of the current video mode.
extern int g_ScreenHeight;

void SetTextureDirectory(std::string folder);

class CClientRenderer : public CRenderer {
  public:
    CClientRenderer();
    ~CClientRenderer();

    CCamera* GetCamera() { return camera; }
    // Opens the window or the full-screen mode: 1 on success; -1 when SDL
    // cannot start or neither the mode asked for nor an 800 x 600 window
    // opens (SDL's error is then on standard error).
    int InitVideo(int width, int height, bool fullScreen);
    // False when the device cannot draw this frame: nothing may be drawn
    // and EndFrame is not called.
    bool BeginFrame();
    void EndFrame();
    // The picture of that name in the texture folder; a missing or broken
    // picture gives a white texture of one pixel, so callers always draw.
    int LoadTexture(const char* name);
    // The render defaults and lights of the table after a video mode opened.
    void ApplyVideoDefaults();

  private:
    CCamera* camera = nullptr;
};
