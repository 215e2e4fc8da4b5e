// The shader-script compiler beside Mesa, in one run, as ratios:
// - compile time of each built-in script in modes 0, 1 and 2 against Mesa's
//   glProgramStringARB of the same mode-1 text (goal: at most 1.0);
// - vertices per second of the software program against Mesa running the
//   same mode-1 program over the same vertices drawn as points (goal: at
//   least 0.5).
// Needs a display (DISPLAY, e.g. Xvfb) for Mesa.
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shader/ShaderScript.h"
#include "shader/SoftVertexShader.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// OpenGl fills these pointers; code that loads or draws through them has to run after it has
// returned true.
PFNGLPROGRAMSTRINGARBPROC programString;
PFNGLBINDPROGRAMARBPROC bindProgram;
PFNGLGENPROGRAMSARBPROC genPrograms;
PFNGLDELETEPROGRAMSARBPROC deletePrograms;
PFNGLPROGRAMENVPARAMETER4FVARBPROC envParameter;
PFNGLVERTEXATTRIBPOINTERARBPROC attribPointer;
PFNGLENABLEVERTEXATTRIBARRAYARBPROC enableAttrib;

bool OpenGl() {
    if (!getenv("DISPLAY")) return false;
    // The X server may be busy with other clients: a few tries.
    bool open = false;
    // Up to five tries with 200 ms before each but the first, so at most 800 ms of pauses. A
    // failed video mode shuts SDL down again, so the next try starts from a fresh SDL_Init.
    for (int attempt = 0; attempt < 5 && !open; attempt++) {
        if (attempt > 0) SDL_Delay(200);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) continue;
        open = SDL_SetVideoMode(256, 256, 32, SDL_OPENGL) != nullptr;
        if (!open) SDL_Quit();
    }
    if (!open) return false;
    // The lookups come after the video mode is set because SDL needs a GL context to resolve
    // extension functions.
    programString = reinterpret_cast<PFNGLPROGRAMSTRINGARBPROC>(SDL_GL_GetProcAddress("glProgramStringARB"));
    bindProgram = reinterpret_cast<PFNGLBINDPROGRAMARBPROC>(SDL_GL_GetProcAddress("glBindProgramARB"));
    genPrograms = reinterpret_cast<PFNGLGENPROGRAMSARBPROC>(SDL_GL_GetProcAddress("glGenProgramsARB"));
    deletePrograms =
        reinterpret_cast<PFNGLDELETEPROGRAMSARBPROC>(SDL_GL_GetProcAddress("glDeleteProgramsARB"));
    envParameter = reinterpret_cast<PFNGLPROGRAMENVPARAMETER4FVARBPROC>(
        SDL_GL_GetProcAddress("glProgramEnvParameter4fvARB"));
    attribPointer =
        reinterpret_cast<PFNGLVERTEXATTRIBPOINTERARBPROC>(SDL_GL_GetProcAddress("glVertexAttribPointerARB"));
    enableAttrib = reinterpret_cast<PFNGLENABLEVERTEXATTRIBARRAYARBPROC>(
        SDL_GL_GetProcAddress("glEnableVertexAttribArrayARB"));
    // A single missing entry point makes the whole setup fail, so later code calls the pointers
    // without checking them.
    return programString && bindProgram && genPrograms && deletePrograms && envParameter && attribPointer &&
           enableAttrib;
}

// The text is copied into a string because its buffer has to be released here. The two releases
// differ: free for the text, delete[] for the name record.
std::string ArbText(const char* script, int pass) {
    CShaderScript compiler;
    compiler.Reset();
    compiler.Compile(script, SHADER_FLAG_ARB);
    char* text = compiler.GetText(pass);
    std::string copy = text;
    free(text);
    compiler.Clear();
    delete[] compiler.nameRecord;
    return copy;
}

// Seconds per compile (and text) of the script in one mode.
double CompileTime(const char* script, int flags, int repeats) {
    Clock::time_point start = Clock::now();
    // Each round builds a new compiler, so no round profits from the state of an earlier one. The
    // time therefore covers setup, compiling, fetching the text of pass 0 and the clean-up.
    for (int i = 0; i < repeats; i++) {
        CShaderScript compiler;
        compiler.Reset();
        compiler.Compile(script, flags);
        char* text = compiler.GetText(0);
        free(text);
        compiler.Clear();
        delete[] compiler.nameRecord;
    }
    return Seconds(start) / repeats;
}

// Seconds per load of the text by Mesa (the program made, loaded and freed).
double MesaLoadTime(const std::string& text, int repeats) {
    // Waits for GL work still queued, which would otherwise be counted in the first rounds.
    glFinish();
    Clock::time_point start = Clock::now();
    for (int i = 0; i < repeats; i++) {
        GLuint program;
        genPrograms(1, &program);
        // Deleting a bound program sets the binding back to 0, so each round has to bind its new
        // one.
        bindProgram(GL_VERTEX_PROGRAM_ARB, program);
        programString(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()),
                      text.data());
        deletePrograms(1, &program);
    }
    // Mesa may still have commands queued when the loop ends; the clock is read once they are
    // done.
    glFinish();
    return Seconds(start) / repeats;
}

// One interleaved record of 48 bytes, which MesaRate hands to GL as its stride. Changing the
// fields means changing the attribute setup in SoftRate and MesaRate too.
struct Vertex {
    float position[4];
    float normal[4];
    float texture[4];
};

// The generator starts from a fixed state, so each run gets the same vertices in the same order.
std::vector<Vertex> MakeVertices(int count) {
    std::vector<Vertex> vertices(count);
    uint32_t state = 1;
    auto next = [&state]() {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, and dividing by 2^24 gives a value from 0 up to
        // but not including 1, then stretched to -1..1. The first state is 1015568748; shifted it
        // is 3967065, which gives about -0.527, so the first x is about -0.264.
        return static_cast<float>(state >> 8) / 16777216.0f * 2.0f - 1.0f;
    };
    for (Vertex& v : vertices) {
        for (int c = 0; c < 3; c++)
            v.position[c] = next() * 0.5f;
        v.position[3] = 1;
        for (int c = 0; c < 3; c++)
            v.normal[c] = next();
        v.normal[3] = 1;
        v.texture[0] = next();
        v.texture[1] = next();
        v.texture[2] = 0;
        v.texture[3] = 1;
    }
    return vertices;
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float kVector[4] = {0.5f, 0.5f, 0.5f, 0.0f};

// Vertices per second of the software program of pass 0.
double SoftRate(const char* script, const std::vector<Vertex>& vertices, int rounds) {
    CShaderScript compiler;
    compiler.Reset();
    compiler.Compile(script, SHADER_FLAG_SOFTWARE);
    // Pass 0 matches the text main requests for Mesa. The pointer comes from the compiler, so
    // Clear waits until the timed loop is over.
    CSoftVertexShader* program = compiler.softPrograms[0];
    for (int r = 0; r < compiler.constRegisterCount; r++) {
        // Only named vector constants for which the compiler holds no value are filled in; the
        // others stay as compiling left them.
        if (compiler.constNames[r] && compiler.constTypes[r] == SHADER_CONST_VECTOR &&
            !compiler.constValues[r]) {
            program->SetConstant(r, kVector[0], kVector[1], kVector[2], kVector[3]);
        }
    }
    float out[kSoftOutputs][4];
    float sink = 0;
    Clock::time_point start = Clock::now();
    for (int round = 0; round < rounds; round++) {
        for (const Vertex& v : vertices) {
            // The first number selects the input. Position, normal and texture are 0, 3 and 7 here
            // but 0, 2 and 8 in MesaRate, so a change to one list needs its counterpart in the
            // other. Filling this array is part of the measured time.
            SoftVertexAttribute inputs[3] = {
                {0, 4, {v.position[0], v.position[1], v.position[2], v.position[3]}},
                {3, 4, {v.normal[0], v.normal[1], v.normal[2], v.normal[3]}},
                {7, 4, {v.texture[0], v.texture[1], v.texture[2], v.texture[3]}}};
            program->Run(inputs, 3, out);
            sink += out[0][0];
        }
    }
    double seconds = Seconds(start);
    // Using the sum keeps the optimiser from dropping the loop as work without a result.
    if (sink == 12345.0f) printf(" ");
    compiler.Clear();
    delete[] compiler.nameRecord;
    return static_cast<double>(vertices.size()) * rounds / seconds;
}

// Vertices per second of Mesa running the mode-1 program over the same
// vertices drawn as points.
double MesaRate(const std::string& text, const std::vector<Vertex>& vertices, int rounds) {
    GLuint program;
    genPrograms(1, &program);
    bindProgram(GL_VERTEX_PROGRAM_ARB, program);
    programString(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()),
                  text.data());
    glEnable(GL_VERTEX_PROGRAM_ARB);
    // Sets program matrices 0 and 1 to identity, then returns to the modelview mode.
    for (int m = 0; m < 2; m++) {
        glMatrixMode(GL_MATRIX0_ARB + m);
        glLoadMatrixf(kIdentity);
    }
    glMatrixMode(GL_MODELVIEW);
    for (int e = 0; e < 8; e++)
        envParameter(GL_VERTEX_PROGRAM_ARB, e, kVector);
    const GLsizei stride = sizeof(Vertex);
    // GL keeps these addresses and reads the vector's own memory at each draw, so the vertices
    // must stay alive and unmoved until the last glFinish.
    attribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, vertices[0].position);
    attribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, vertices[0].normal);
    attribPointer(8, 4, GL_FLOAT, GL_FALSE, stride, vertices[0].texture);
    for (GLuint a : {0u, 2u, 8u})
        enableAttrib(a);
    // An untimed draw first, so that work Mesa does only on first use stays out of the rate.
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(vertices.size()));
    glFinish();
    Clock::time_point start = Clock::now();
    for (int round = 0; round < rounds; round++)
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(vertices.size()));
    // glDrawArrays can return before the vertices are processed; without this wait the rate would
    // come out too high.
    glFinish();
    double seconds = Seconds(start);
    glDisable(GL_VERTEX_PROGRAM_ARB);
    deletePrograms(1, &program);
    return static_cast<double>(vertices.size()) * rounds / seconds;
}

} // namespace

int main() {
    if (!OpenGl()) {
        fprintf(stderr, "shader_bench: needs a display with OpenGL (set DISPLAY, e.g. Xvfb)\n");
        return 1;
    }
    const struct {
        const char* name;
        const char* script;
    } scripts[] = {{"logo mesh", kLogoMeshScript}, {"logo beam", kLogoBeamScript}};
    printf("Compile time against Mesa's glProgramStringARB of the mode-1 text (goal: ratio <= 1.0)\n");
    for (const auto& s : scripts) {
        std::string text = ArbText(s.script, 0);
        // Measured once per script, this is the divisor for all three modes.
        double mesa = MesaLoadTime(text, 2000);
        const struct {
            const char* name;
            int flags;
        } modes[] = {
            {"mode 0", SHADER_FLAG_EFFECT}, {"mode 1", SHADER_FLAG_ARB}, {"mode 2", SHADER_FLAG_SOFTWARE}};
        for (const auto& m : modes) {
            double ours = CompileTime(s.script, m.flags, 2000);
            printf("  %-10s %s: %8.2f us, Mesa %8.2f us, ratio %.2f\n", s.name, m.name, ours * 1e6,
                   mesa * 1e6, ours / mesa);
        }
    }
    printf("Vertices per second against Mesa drawing the mode-1 program as points (goal: ratio >= 0.5)\n");
    std::vector<Vertex> vertices = MakeVertices(100000);
    for (const auto& s : scripts) {
        std::string text = ArbText(s.script, 0);
        // Mesa gets 20 rounds and the software program 5, that is 2,000,000 and 500,000 vertices;
        // both results are per second, so they still compare.
        double mesa = MesaRate(text, vertices, 20);
        double ours = SoftRate(s.script, vertices, 5);
        // Here a higher ratio is better, the reverse of the compile table: 10 M/s against Mesa's
        // 20 M/s prints 0.50 and just meets the goal.
        printf("  %-10s: %7.2f M/s, Mesa %7.2f M/s, ratio %.2f\n", s.name, ours / 1e6, mesa / 1e6,
               ours / mesa);
    }
    SDL_Quit();
    return 0;
}
