// The built-in functions meant for pixel shaders: texture reads with the
// ps.1.4 phase marker, coordinates as colour, the saturating and scaling
// products and linear interpolation. Modes 1 and 2 write ARB fragment lines.
#include <cstdlib>
#include <cstring>

#include "common/TextScan.h"
#include "shader/ShaderScript.h"

namespace {

char* ArgumentText(const char* expression) {
    const char* inside = GetParenthesisText(expression);
    char* text = ScratchText();
    CopyBounded(text, kTextLineSize, inside ? inside : "");
    return text;
}

// Cuts at the first and the second comma; missing pieces are empty.
int SplitPieces(const char* text, char** pieces, int count) {
    const char* p = text;
    for (int i = 0; i < count; i++) {
        pieces[i] = ScratchText();
        if (!p || ScratchPoolExhausted()) continue;
        const char* comma = i + 1 < count ? strchr(p, ',') : nullptr;
        size_t length = comma ? static_cast<size_t>(comma - p) : strlen(p);
        if (length >= static_cast<size_t>(kTextLineSize)) length = kTextLineSize - 1;
        memcpy(pieces[i], p, length);
        pieces[i][length] = '\0';
        p = comma ? comma + 1 : nullptr;
    }
    return count;
}

} // namespace

const char* CShaderScript::CompilePixelFunction(const char* name, const char* e, const char* d,
                                                TextLineList* list) {
    char* args = ArgumentText(e);
    const bool effect = mode == SHADER_MODE_EFFECT;
    if (strcmp(name, "sample") == 0) {
        char* pieces[2];
        SplitPieces(args, pieces, 2);
        // Stages are the temporaries r0 to r5 of the pixel shader: any other
        // stage text is refused rather than written as a register that is none.
        if (pieces[0][0] == '\0' || !IsNumber(pieces[0]) || strlen(pieces[0]) > 1 || pieces[0][0] > '5') {
            Refuse("a sample stage outside 0..5");
            return "null";
        }
        int stage = pieces[0][0] - '0';
        const char* c = ValueOfFresh(pieces[1], list);
        if (effect) {
            const char* r = ScratchPrintf("r%d", stage);
            if (c[0] == 'r' && !phaseWritten) {
                phaseWritten = 1;
                Emit(list, "%s", "phase");
            }
            Emit(list, "texld %s,%s", r, c);
            return r;
        }
        Emit(list, "TEX %s,%s,texture[%d],2D", d, c, stage);
        return d;
    }
    if (strcmp(name, "coord") == 0) {
        const char* x = ResolveOperand(args);
        if (!effect) {
            Emit(list, "MOV %s,%s", d, x);
        } else if (IndexOfChar(d, '.') < 0) {
            Emit(list, "texcrd %s.rgb,%s", d, x);
        } else {
            Emit(list, "texcrd %s,%s", d, x);
        }
        return d;
    }
    const bool three = strncmp(name, "lerp", 4) == 0;
    char* pieces[3];
    SplitPieces(args, pieces, three ? 3 : 2);
    const char* a = ValueOfFresh(pieces[0], list);
    const char* b = ValueOfFresh(pieces[1], list);
    const char* c = three ? ValueOfFresh(pieces[2], list) : nullptr;
    static const struct {
        const char* name;
        const char* effect;
        const char* arb;
    } forms[] = {
        {"mul_sat", "mul_sat", "MUL_SAT"},  {"mul", "mul", "MUL"},
        {"dot_sat", "dp3_sat", "DP3_SAT"},  {"dot", "dp3", "DP3"},
        {"lerp_sat", "lrp_sat", "LRP_SAT"}, {"lerp", "lrp", "LRP"},
    };
    if (strcmp(name, "mul_x2") == 0 || strcmp(name, "mul_x4") == 0) {
        if (effect) {
            Emit(list, "%s %s,%s,%s", name, d, a, b);
        } else {
            // The scaled product doubles its operands in their own registers.
            Emit(list, "ADD %s,%s,%s", a, a, a);
            if (name[5] == '4') Emit(list, "ADD %s,%s,%s", b, b, b);
            Emit(list, "MUL %s,%s,%s", d, a, b);
        }
        return d;
    }
    if (strcmp(name, "dotofbx2") == 0 || strcmp(name, "dotbx2") == 0) {
        if (effect) {
            Emit(list, "dp3_x2 %s,%s_bias,-%s_bias", d, a, b);
        } else {
            Emit(list, "DP3 %s,%s,%s", d, a, b);
        }
        return d;
    }
    for (const auto& f : forms) {
        if (strcmp(f.name, name) != 0) continue;
        if (three) {
            Emit(list, "%s %s,%s,%s,%s", effect ? f.effect : f.arb, d, a, b, c);
        } else {
            Emit(list, "%s %s,%s,%s", effect ? f.effect : f.arb, d, a, b);
        }
        return d;
    }
    return d;
}
