// Mesa's own ARB parser judges the programs of the built-in texts (label gl).
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "EffectText.h"
#include "engine/BuiltinEffects.h"

namespace {

// Opens a small OpenGL window through SDL, parses each built-in effect text and hands the vertex
// and pixel programs found in it to the driver. The window comes first because the ARB entry
// points are looked up, and the programs loaded, in its current context. One lambda does the
// loading and checking for both program kinds, and running totals at the end show that the loops
// saw the expected number of programs.
TEST(BuiltinPrograms, MesaTakesEveryProgramWithinNativeLimits) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: DISPLAY is not set";
    // The X server may be busy with other clients: a few tries.
    bool ready = false;
    // Waits 100 ms before each try but the first, so at most 1.9 seconds in all. SDL is shut down
    // after a refused video mode so that the next try starts again from SDL_Init.
    for (int attempt = 0; attempt < 20 && !ready; ++attempt) {
        if (attempt > 0) SDL_Delay(100);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) continue;
        ready = SDL_SetVideoMode(16, 16, 32, SDL_OPENGL) != nullptr;
        if (!ready) SDL_Quit();
    }
    ASSERT_TRUE(ready) << SDL_GetError();
    auto gen = reinterpret_cast<PFNGLGENPROGRAMSARBPROC>(SDL_GL_GetProcAddress("glGenProgramsARB"));
    auto bind = reinterpret_cast<PFNGLBINDPROGRAMARBPROC>(SDL_GL_GetProcAddress("glBindProgramARB"));
    auto load = reinterpret_cast<PFNGLPROGRAMSTRINGARBPROC>(SDL_GL_GetProcAddress("glProgramStringARB"));
    auto query = reinterpret_cast<PFNGLGETPROGRAMIVARBPROC>(SDL_GL_GetProcAddress("glGetProgramivARB"));
    ASSERT_TRUE(gen && bind && load && query);
    const std::string threeLight =
        std::string(ThreeLightEffect1) + ThreeLightEffect2 + ThreeLightEffect3 + ThreeLightEffect4;
    const std::string texts[] = {EnvMapEffect,           EnvMapTwoLightsEffect,      TwoTextureModModEffect,
                                 TwoTextureModAddEffect, TwoTextureAddModEffect,     TwoTextureAddAddEffect,
                                 LightmapBumpEffect,     LightmapBumpLightsEffect,   threeLight,
                                 ShadowNearPlaneEffect,  ShadowDepthPassEffect,      ShadowNearPlaneBlendEffect,
                                 ShadowDepthFailEffect,  ShadowDepthFailBlendEffect};
    // Both queries concern the program bound to the target, so the bind must come before the load
    // and the checks. An error position of -1 means the whole string was accepted; otherwise it is
    // the offset of the error.
    auto judge = [&](GLenum target, const std::string& program) {
        GLuint name = 0;
        gen(1, &name);
        bind(target, name);
        load(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(program.size()), program.data());
        // Both start at a failing value, so a query that writes nothing cannot pass.
        GLint at = 0, native = 0;
        glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &at);
        query(target, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &native);
        EXPECT_EQ(at, -1) << program << reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
        EXPECT_EQ(native, 1) << program;
    };
    int vertex = 0, pixel = 0;
    for (const std::string& text : texts) {
        d3d8::EffectDescription d;
        std::string error;
        ASSERT_TRUE(d3d8::ParseEffect(text.data(), text.size(), &d, &error)) << error;
        for (const d3d8::EffectVertexProgram& p : d.vertexPrograms) {
            judge(GL_VERTEX_PROGRAM_ARB, p.arb);
            ++vertex;
        }
        for (const std::string& p : d.pixelPrograms) {
            judge(GL_FRAGMENT_PROGRAM_ARB, p);
            ++pixel;
        }
    }
    // Every program of every text was put to Mesa.
    EXPECT_EQ(vertex, 26);
    // Fixed totals catch a text whose programs the parser drops, which the loops alone would pass
    // over in silence. They change whenever a text gains or loses a program.
    EXPECT_EQ(pixel, 8);
    SDL_Quit();
}

} // namespace
