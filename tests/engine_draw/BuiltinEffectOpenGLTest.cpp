// Mesa's own ARB parser judges the programs of the built-in texts (label gl).
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "EffectText.h"
#include "engine/BuiltinEffects.h"

namespace {

TEST(BuiltinPrograms, MesaTakesEveryProgramWithinNativeLimits) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: DISPLAY is not set";
    // The X server may be busy with other clients: a few tries.
    bool ready = false;
    for (int attempt = 0; attempt < 5 && !ready; ++attempt) {
        if (attempt > 0) SDL_Delay(200);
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
    const char* const texts[] = {ShadowNearPlaneEffect, ShadowDepthPassEffect, ShadowNearPlaneBlendEffect,
                                 ShadowDepthFailEffect, ShadowDepthFailBlendEffect};
    int programs = 0;
    for (const char* text : texts) {
        d3d8::EffectDescription d;
        std::string error;
        ASSERT_TRUE(d3d8::ParseEffect(text, std::strlen(text), &d, &error)) << error;
        for (const d3d8::EffectVertexProgram& p : d.vertexPrograms) {
            GLuint name = 0;
            gen(1, &name);
            bind(GL_VERTEX_PROGRAM_ARB, name);
            load(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(p.arb.size()), p.arb.data());
            GLint at = 0, native = 0;
            glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &at);
            query(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &native);
            EXPECT_EQ(at, -1) << p.arb;
            EXPECT_EQ(native, 1) << p.arb;
            ++programs;
        }
    }
    EXPECT_EQ(programs, 10);
    SDL_Quit();
}

} // namespace
