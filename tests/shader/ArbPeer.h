#pragma once
// Mesa as the judge and runner of ARB vertex programs: loads a program text
// with glProgramStringARB and runs it over points in GL feedback mode, so
// that its results can be set beside the software program's. Test and bench
// code only.
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL/SDL.h>

#include <cstring>
#include <string>
#include <vector>

struct ArbVertex {
    float position[4];
    float normal[4];
    float texture[4];
};

struct ArbResult {
    float position[4]; // clip coordinates, recovered from the window ones
    float colour[4];
    float texture[4];
};

struct ArbLoad {
    bool loaded = false;
    GLint errorPosition = 0;
    GLenum error = GL_NO_ERROR;
    std::string message;
    GLint underNativeLimits = 0;
    GLint temporaries = 0;
    GLuint program = 0;
};

class ArbPeer {
  public:
    static constexpr int kSize = 64;

    bool Open() {
        if (!SDL_getenv("DISPLAY")) return false;
        for (int attempt = 0; attempt < 5 && !screen; ++attempt) {
            if (attempt > 0) SDL_Delay(200);
            if (SDL_Init(SDL_INIT_VIDEO) != 0) continue;
            screen = SDL_SetVideoMode(kSize, kSize, 32, SDL_OPENGL);
            if (!screen) SDL_Quit();
        }
        if (!screen) return false;
        programString =
            reinterpret_cast<PFNGLPROGRAMSTRINGARBPROC>(SDL_GL_GetProcAddress("glProgramStringARB"));
        bindProgram = reinterpret_cast<PFNGLBINDPROGRAMARBPROC>(SDL_GL_GetProcAddress("glBindProgramARB"));
        genPrograms = reinterpret_cast<PFNGLGENPROGRAMSARBPROC>(SDL_GL_GetProcAddress("glGenProgramsARB"));
        deletePrograms =
            reinterpret_cast<PFNGLDELETEPROGRAMSARBPROC>(SDL_GL_GetProcAddress("glDeleteProgramsARB"));
        getProgramiv = reinterpret_cast<PFNGLGETPROGRAMIVARBPROC>(SDL_GL_GetProcAddress("glGetProgramivARB"));
        envParameter = reinterpret_cast<PFNGLPROGRAMENVPARAMETER4FVARBPROC>(
            SDL_GL_GetProcAddress("glProgramEnvParameter4fvARB"));
        vertexAttrib =
            reinterpret_cast<PFNGLVERTEXATTRIB4FVARBPROC>(SDL_GL_GetProcAddress("glVertexAttrib4fvARB"));
        return programString && bindProgram && genPrograms && deletePrograms && getProgramiv &&
               envParameter && vertexAttrib;
    }

    void Close() {
        if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_Quit();
        screen = nullptr;
    }

    ArbLoad Load(const std::string& text) {
        ArbLoad load;
        while (glGetError() != GL_NO_ERROR) {
        }
        genPrograms(1, &load.program);
        bindProgram(GL_VERTEX_PROGRAM_ARB, load.program);
        programString(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()),
                      text.data());
        load.error = glGetError();
        glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &load.errorPosition);
        const GLubyte* message = glGetString(GL_PROGRAM_ERROR_STRING_ARB);
        load.message = message ? reinterpret_cast<const char*>(message) : "";
        getProgramiv(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &load.underNativeLimits);
        getProgramiv(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_TEMPORARIES_ARB, &load.temporaries);
        load.loaded = load.error == GL_NO_ERROR && load.errorPosition == -1;
        return load;
    }

    void Delete(ArbLoad& load) {
        if (load.program) deletePrograms(1, &load.program);
        load.program = 0;
    }

    // Program matrix m gets the row-major matrix of the software program: GL
    // reads the array by columns, so its rows are the software's columns, and
    // DP4 with row i computes what the row-vector product's component i is.
    void SetMatrix(int m, const float values[16]) {
        glMatrixMode(GL_MATRIX0_ARB + m);
        glLoadMatrixf(values);
        glMatrixMode(GL_MODELVIEW);
    }

    void SetEnv(int index, const float values[4]) { envParameter(GL_VERTEX_PROGRAM_ARB, index, values); }

    // Runs the bound program over the vertices as points; false when a point
    // was clipped away (the caller keeps its positions inside the volume).
    bool Run(const ArbLoad& load, const std::vector<ArbVertex>& vertices, std::vector<ArbResult>* results) {
        bindProgram(GL_VERTEX_PROGRAM_ARB, load.program);
        glEnable(GL_VERTEX_PROGRAM_ARB);
        glViewport(0, 0, kSize, kSize);
        glDepthRange(0.0, 1.0);
        std::vector<GLfloat> buffer(vertices.size() * 13 + 16);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_4D_COLOR_TEXTURE, buffer.data());
        glRenderMode(GL_FEEDBACK);
        glBegin(GL_POINTS);
        for (const ArbVertex& v : vertices) {
            vertexAttrib(2, v.normal);
            vertexAttrib(8, v.texture);
            vertexAttrib(0, v.position);
        }
        glEnd();
        GLint count = glRenderMode(GL_RENDER);
        glDisable(GL_VERTEX_PROGRAM_ARB);
        results->clear();
        for (GLint i = 0; i + 12 < count;) {
            if (buffer[i] != GL_POINT_TOKEN) return false;
            const GLfloat* f = &buffer[i + 1];
            ArbResult r;
            // Window coordinates back to clip ones; the fourth value is the clip w.
            float w = f[3];
            r.position[0] = (2.0f * f[0] / kSize - 1.0f) * w;
            r.position[1] = (2.0f * f[1] / kSize - 1.0f) * w;
            r.position[2] = (2.0f * f[2] - 1.0f) * w;
            r.position[3] = w;
            memcpy(r.colour, f + 4, sizeof r.colour);
            memcpy(r.texture, f + 8, sizeof r.texture);
            results->push_back(r);
            i += 13;
        }
        return results->size() == vertices.size();
    }

  private:
    SDL_Surface* screen = nullptr;
    PFNGLPROGRAMSTRINGARBPROC programString = nullptr;
    PFNGLBINDPROGRAMARBPROC bindProgram = nullptr;
    PFNGLGENPROGRAMSARBPROC genPrograms = nullptr;
    PFNGLDELETEPROGRAMSARBPROC deletePrograms = nullptr;
    PFNGLGETPROGRAMIVARBPROC getProgramiv = nullptr;
    PFNGLPROGRAMENVPARAMETER4FVARBPROC envParameter = nullptr;
    PFNGLVERTEXATTRIB4FVARBPROC vertexAttrib = nullptr;
};
