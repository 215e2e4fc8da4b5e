#include "app/ClientRenderer.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ClientIcon.h"
#include "app/Camera.h"
#include "app/TrueTypeFont.h"
#include "engine/Math3D.h"
#include "engine/Png.h"

std::string g_TextureDirectory = "data\\textures\\";
int g_ScreenHeight = 600;

extern const char* const kWindowCaption;

void SetTextureDirectory(std::string folder) {
    g_TextureDirectory = std::move(folder);
}

CClientRenderer::CClientRenderer() {
    InitTrueType();
    camera = new CCamera(0, 500, 2000, 0, 0, 0);
}

CClientRenderer::~CClientRenderer() {
    DeleteOwnedTextures();
    delete camera;
    QuitTrueType();
}

int CClientRenderer::InitVideo(int requestedWidth, int requestedHeight, bool fullScreen) {
    g_ScreenHeight = requestedHeight;
    // Audio opens with the mixer on its own: without a sound device the
    // window must still open.
    // Only the X11 driver draws with OpenGL here: without a display, SDL
    // must not fall back to a text-mode driver that takes over the terminal.
    setenv("SDL_VIDEODRIVER", "x11", 0);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) < 0) {
        std::fprintf(stderr, "Cannot start SDL: %s\n", SDL_GetError());
        return -1;
    }
    SDL_WM_SetCaption(kWindowCaption, nullptr);
    // SDL takes the icon only before the window opens.
    if (SDL_Surface* icon = SDL_CreateRGBSurfaceFrom(
            const_cast<unsigned char*>(kClientIconPixels), kClientIconSide, kClientIconSide, 32,
            kClientIconSide * 4, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000)) {
        SDL_WM_SetIcon(icon, nullptr);
        SDL_FreeSurface(icon);
    }
    SDL_ShowCursor(SDL_DISABLE);
    SetState(22, 1);
    SetState(8, 0);
    hasStencil = 0;
    int opened = fullScreen ? InitFullscreen(requestedWidth, requestedHeight, 3)
                            : InitWindowed(requestedWidth, requestedHeight, 3);
    // A mode the screen refuses still leaves the player a window to change it from.
    if (!opened && !InitWindowed(800, 600, 3)) {
        std::fprintf(stderr, "Cannot open the window: %s\n", SDL_GetError());
        return -1;
    }
    SDL_ShowCursor(SDL_DISABLE);
    // The mode opened may differ from the one asked for.
    g_ScreenHeight = height;
    SetState(13, 0);
    ApplyVideoDefaults();
    return 1;
}

void CClientRenderer::ApplyVideoDefaults() {
    SetViewport();
    focal = float(width);
    nearPlane = 100.0f;
    farPlane = 10000.0f;
    SetUpVector(0.0f, 1.0f, 0.0f);
    SetState(1, 1);
    SetState(4, 5);
    SetState(5, 1);
    SetState(14, 1);
    SetState(6, 1);
    SetState(10, 1);
    SetState(15, 1);
    SetTextureDirectory("data\\textures\\");
    EnableLight(0);
    SetAmbient(0.8f, 0.8f, 0.8f);
    SetPointLight(0, 500.0f, -100.0f, 500.0f, 1.0f, 1.0f, 1.0f, 0.001f, 10000.0f);
}

bool CClientRenderer::BeginFrame() {
    if (!BeginScene()) return false;
    ClearFrame();
    SetProjection();
    CMatrix view;
    camera->GetViewMatrix(&view);
    SetViewTransform(view);
    EnableLight(0);
    SetAmbient(1.0f, 1.0f, 1.0f);
    SetPointLight(0, 500.0f, -100.0f, 500.0f, 1.0f, 1.0f, 1.0f, 0.001f, 10000.0f);
    return true;
}

void CClientRenderer::EndFrame() {
    CRenderer::EndFrame();
    Present();
}

int CClientRenderer::LoadTexture(const char* name) {
    std::string path = g_TextureDirectory + (name ? name : "");
    CImage image;
    PngResult result = ReadPNG(path.c_str(), image, 0);
    if ((result != PNG_OK && result != PNG_PARTIAL) || !image.pixels) {
        delete[] image.pixels;
        std::fprintf(stderr, "Cannot read the picture %s\n", path.c_str());
        static const uint8_t white[4] = {255, 255, 255, 255};
        return CreateTexture(1, white, 1, 1);
    }
    // Pictures are taken as square, their width standing for both sides:
    // the rows a picture less tall than wide lacks stay transparent, and a
    // grey picture is spread to opaque grey, so nothing is read past its end.
    int side = image.width;
    std::vector<uint8_t> square(size_t(side) * size_t(side) * 4, 0);
    int rows = image.height < side ? image.height : side;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < side; ++x) {
            uint8_t* out = &square[(size_t(y) * size_t(side) + size_t(x)) * 4];
            if (image.grey) {
                uint8_t g = image.pixels[size_t(y) * size_t(image.width) + size_t(x)];
                out[0] = out[1] = out[2] = g;
                out[3] = 255;
            } else {
                std::memcpy(out, &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4], 4);
            }
        }
    }
    delete[] image.pixels;
    return CreateTexture(side, square.data(), side, 1);
}
