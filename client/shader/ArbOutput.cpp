// The parameter declarations of an ARB vertex program, the assembly of one
// pass's program, and the joining of the output lines into the one text the
// caller receives, indented by the braces that open lines.
#include <cstdlib>
#include <cstring>

#include "shader/ShaderScript.h"

// Turns the constant table and the per-pass line lists into one finished text. WriteArbParams has
// to fill arbParams before GetText is called, because BuildArbProgram copies that list into lines
// and GetText then joins lines into a single malloc block, which the caller frees. In effect mode
// BuildArbProgram leaves lines alone, so the effect text already written there is joined instead.
void CShaderScript::WriteArbParams() {
    int environment = 0;
    int matrix = 0;
    for (int r = 0; r < constRegisterCount && r < kShaderMaxConstRegisters; r++) {
        if (!constNames[r]) continue;
        int kind = constTypes[r] & 0xffff;
        int length = (constTypes[r] >> 16) & 0xffff;
        const char* name = constNames[r];
        if (kind == SHADER_CONST_DWORD) {
            Emit(&arbParams, "PARAM %s;", name);
        } else if (kind == SHADER_CONST_VECTOR && constValues[r]) {
            Emit(&arbParams, "PARAM %s = %s;", name, constValues[r]);
        } else if (kind == SHADER_CONST_VECTOR && length == 0) {
            // The environment index counts slots taken so far, not registers: a plain vector
            // followed by an array of three gives env[0] and env[1..3], whatever their register
            // numbers are. Constants with a literal value take no slot.
            Emit(&arbParams, "PARAM %s = program.env[%d];", name, environment);
            environment++;
        } else if (kind == SHADER_CONST_VECTOR) {
            Emit(&arbParams, "PARAM %s[%d] = { program.env[%d..%d] };", name, length, environment,
                 environment + length - 1);
            environment += length;
        } else if (length > 0) {
            // Each matrix takes four slots, so an array of two that starts at slot 4 spans
            // env[4..11].
            Emit(&arbParams, "PARAM %s[%d] = { program.env[%d..%d] };", name, 4 * length, environment,
                 environment + 4 * length - 1);
            environment += 4 * length;
        } else {
            Emit(&arbParams, "PARAM %s[4] = { state.matrix.program[%d] };", name, matrix);
            matrix++;
        }
    }
}

void CShaderScript::BuildArbProgram(int pass) {
    if (mode == SHADER_MODE_EFFECT) return;
    // Starting from an empty list lets GetText be called for one pass after another without the
    // previous program staying in front.
    lines.Clear();
    lines.Append(TextLine("!!ARBvp1.0"));
    for (TextLineNode* n = arbParams.first; n; n = n->next)
        lines.Append(n->line);
    // A pass outside the program lists has an empty program.
    if (pass >= 0 && pass < kShaderMaxPrograms) {
        for (TextLineNode* n = arbTemps[pass].first; n; n = n->next)
            lines.Append(n->line);
        for (TextLineNode* n = arbCode[pass].first; n; n = n->next) {
            // A blank separator line stays blank; a ';' goes only on lines with text.
            if (n->line.text[0] == '\0') {
                lines.Append(n->line);
                continue;
            }
            // Program lines have at most 510 characters, so the ';' always fits.
            TextLine line(n->line);
            size_t length = strlen(line.text);
            if (length + 1 < sizeof line.text) {
                line.text[length] = ';';
                line.text[length + 1] = '\0';
            }
            lines.Append(line);
        }
    }
    lines.Append(TextLine("END"));
}

char* CShaderScript::GetText(int pass) {
    if (refused) {
        char* empty = static_cast<char*>(malloc(1));
        if (empty) empty[0] = '\0';
        return empty;
    }
    BuildArbProgram(pass);
    auto indentOf = [](const TextLineNode* n, int& counter) {
        int indent;
        // An opening brace is placed before the counter grows and a closing one after it shrinks,
        // so a pair shares its column. Only the first character counts: a brace later in a line
        // changes nothing.
        if (n->line.text[0] == '{') {
            indent = counter;
            counter += 2;
        } else if (n->line.text[0] == '}') {
            counter -= 2;
            indent = counter;
        } else {
            indent = counter;
        }
        return indent < 0 ? 0 : indent;
    };
    // Both walks must start from zero and compute equal indents, or the block would be too small.
    // The lines "PASS P0", "{", "x", "}" get indents 0, 0, 2, 0 and need 8 + 2 + 4 + 2 = 16 bytes,
    // plus the terminator.
    size_t total = 0;
    int counter = 0;
    for (const TextLineNode* n = lines.first; n; n = n->next) {
        total += static_cast<size_t>(indentOf(n, counter)) + strlen(n->line.text) + 1;
    }
    char* text = static_cast<char*>(malloc(total + 1));
    if (!text) return nullptr;
    char* out = text;
    counter = 0;
    for (const TextLineNode* n = lines.first; n; n = n->next) {
        int indent = indentOf(n, counter);
        memset(out, ' ', static_cast<size_t>(indent));
        out += indent;
        size_t length = strlen(n->line.text);
        memcpy(out, n->line.text, length);
        out += length;
        *out++ = '\n';
    }
    *out = '\0';
    return text;
}
