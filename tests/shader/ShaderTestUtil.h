/*
 * Compiles a shader script on a fresh object and turns the result into strings, so that a test can
 * compare a whole program with a literal or a golden file. CompiledScript owns the script for as
 * long as the test looks at it, and CompileText does the same for one text and lets go at once.
 * The dump functions walk the software programs and turn the addresses held in each record back
 * into register names.
 */
#pragma once
// Helpers of the shader-script tests: one compile on a fresh object, its text
// for a pass, and a software program written out record by record.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "shader/ShaderScript.h"
#include "shader/SoftVertexShader.h"

struct CompiledScript {
    CShaderScript* script = new CShaderScript;
    bool result = false;
    explicit CompiledScript(const char* text, int flags) {
        script->Reset();
        result = script->Compile(text, flags);
    }
    // nameRecord is released here, apart from Clear and before the script itself, so it has to be
    // null or come from new[].
    ~CompiledScript() {
        script->Clear();
        delete[] script->nameRecord;
        delete script;
    }
    // GetText hands over a buffer that the caller releases with free, so it is copied first. A
    // null text becomes an empty string.
    std::string Text(int pass = 0) const {
        char* text = script->GetText(pass);
        std::string copy = text ? text : "";
        free(text);
        return copy;
    }
    CShaderScript* operator->() const { return script; }
};

inline std::string CompileText(const char* text, int flags, int pass = 0) {
    CompiledScript compiled(text, flags);
    return compiled.Text(pass);
}

// Binary mode keeps line ends as stored. A file that cannot be opened gives an empty string, which
// shows up as a mismatch.
inline std::string ReadGolden(const std::string& name) {
    std::ifstream in(std::string(MELVORN_SHADER_GOLDEN_DIR) + "/" + name, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The names stand in the order of the operation numbers, so a new operation needs its name at the
// same place.
inline const char* SoftOperationName(int op) {
    static const char* const names[SOFT_OPERATIONS] = {
        "MOV",   "ADD", "SUB", "MUL",   "RCP", "RSQ",   "SGE",      "SLT",  "M4X4", "M3X3",
        "CROSS", "MAX", "MIN", "DP3",   "SIN", "COS",   "TAN",      "ASIN", "ACOS", "ATAN",
        "EXP",   "LOG", "TGT", "FLOOR", "LIT", "PLANE", "EQUATION", "ABS"};
    return op >= 0 && op < SOFT_OPERATIONS ? names[op] : "?";
}

// The register a slot of the program is, by its address.
inline std::string SlotName(const CSoftVertexShader* p, const float* slot) {
    char name[16];
    for (int i = 0; i < kSoftTemps; i++) {
        // The comma writes the name first and then returns it, copied into the string before the
        // array goes away.
        if (slot == p->temps[i]) return snprintf(name, sizeof name, "r%d", i), name;
    }
    for (int i = 0; i < kSoftConstants; i++) {
        if (slot == p->constants[i]) return snprintf(name, sizeof name, "c%d", i), name;
    }
    for (int i = 0; i < kSoftInputs; i++) {
        if (slot == p->inputs[i]) return snprintf(name, sizeof name, "v%d", i), name;
    }
    static const char* const outputs[kSoftOutputs] = {"oPos", "oD0", "oD1", "oT0", "oT1", "oT2"};
    for (int i = 0; i < kSoftOutputs; i++) {
        if (slot == p->outputRegisters[i]) return outputs[i];
    }
    for (int i = 0; i < kSoftMatrices; i++) {
        if (slot == p->matrices[i]) return snprintf(name, sizeof name, "m%d", i), name;
    }
    if (slot == p->address) return "a0";
    if (slot == p->zeros) return "zeros";
    if (slot == p->discard) return "none";
    return "?";
}

// One line per record: operation, destination/mask, first source/set,
// second source/set, the matrix slot, the relative mark and its base.
inline std::string DumpSoftProgram(const CSoftVertexShader* p) {
    std::string out;
    char line[160];
    for (int i = 0; i < p->instructionCount; i++) {
        const SoftInstruction& in = p->instructions[i];
        // The sets are bit masks with x as 1 and w as 8, so 15 is the whole register. A relative
        // source prints as zeros with its base at the end, as in "zeros/1 ... rel1:10", because
        // its register is known only at run time.
        snprintf(line, sizeof line, "%s %s/%d %s/%d %s/%d %s rel%d:%d%s\n", SoftOperationName(in.operation),
                 SlotName(p, in.destination).c_str(), in.destinationSet, SlotName(p, in.source1).c_str(),
                 in.source1Set, SlotName(p, in.source2).c_str(), in.source2Set,
                 SlotName(p, in.source2Matrix).c_str(), in.relative, in.relativeBase,
                 in.routine ? "" : " no-routine");
        out += line;
    }
    return out;
}

// The index is printed with each program, so a pass without one shows as a gap in the numbers.
inline std::string DumpSoftPrograms(const CShaderScript* s) {
    std::string out;
    for (int p = 0; p < kShaderMaxPrograms; p++) {
        if (!s->softPrograms[p]) continue;
        char head[64];
        snprintf(head, sizeof head, "program %d outputs 0x%x\n", p, s->softOutputMask[p]);
        out += head + DumpSoftProgram(s->softPrograms[p]);
    }
    return out;
}
