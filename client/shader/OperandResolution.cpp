// Operands: which register file a name lives in, temporaries for names
// declared nowhere (a variable comes into being by its first use), the
// address-register load of a computed index, and the cache that gives a name
// the same register for the rest of its pass.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/TextScan.h"
#include "shader/ShaderScript.h"
#include "shader/SoftVertexShader.h"

// Splits the operand into sign, name, index and swizzle, finds a register text for the name, and
// joins the parts again: "-pos.xyz" with pos in v0 gives "-v0.xyz". A refusal returns "null", so
// the result is still a readable text. A computed index also emits lines into currentList before
// the result is returned, so the order of calls is the order of those lines.
const char* CShaderScript::ResolveOperand(const char* operand) {
    // A statement past the pool is refused; its operands are no longer read.
    if (ScratchPoolExhausted()) return "null";
    if (strlen(operand) > static_cast<size_t>(kShaderMaxOperandText)) {
        Refuse("an operand over %d characters", kShaderMaxOperandText);
        return "null";
    }
    int prefix = 0;
    if (operand[0] == '-') {
        prefix = 1;
        operand += 1;
    } else if (operand[0] == '1' && operand[1] == '-') {
        prefix = 2;
        operand += 2;
    }
    static const struct {
        const char* name;
        const char* replacement;
    } scalars[] = {{"SCALAR_ZERO", "trigo_cst.x"},
                   {"SCALAR_ONE", "trigo_cst.z"},
                   {"SCALAR_PI", "trigo_cst.w"},
                   {"SCALAR_HALF", "trigo_cst2.w"}};
    // Only a whole operand matches, without its sign. The replacement then takes the normal path:
    // SCALAR_ONE becomes the name trigo_cst with the swizzle .z.
    for (const auto& s : scalars) {
        if (strcmp(operand, s.name) == 0) operand = s.replacement;
    }

    // Working texts stay on the stack: only the result takes a scratch text.
    char name[kTextLineSize];
    const char* swizzle = "";
    int point = IndexOfChar(operand, '.');
    int bracket = IndexOfChar(operand, '[');
    // With a bracket present the dot may belong to the index, so the swizzle is looked for later,
    // behind the closing bracket.
    if (point >= 0 && bracket < 0) {
        CopySubstring(operand, 0, point, name);
        swizzle = operand + point;
    } else {
        CopyBounded(name, kTextLineSize, operand);
    }

    bool relative = false;
    bool numbered = false;
    int elementNumber = 0;
    if (bracket >= 0) {
        const char* inside = GetBracketText(name);
        if (inside) {
            char index[kTextLineSize];
            CopyBounded(index, kTextLineSize, inside);
            char arrayName[kTextLineSize];
            CopySubstring(name, 0, bracket, arrayName);
            // At most eight digits go to atoi, so the value stays within int; a longer index is
            // compiled as an expression. In ARB mode bones[3] keeps the name bones and the number
            // 3, in the other modes it becomes the name bones3.
            if (index[0] && IsNumber(index) && strlen(index) < 9) {
                elementNumber = atoi(index);
                if (mode == SHADER_MODE_ARB) {
                    CopyBounded(name, kTextLineSize, arrayName);
                    numbered = true;
                } else {
                    snprintf(name, kTextLineSize, "%.400s%d", arrayName, elementNumber);
                }
            } else {
                // The address register is loaded at each use, before the cache is asked, because
                // the cache keeps just the base register and not the index.
                const char* into = ScratchPrintf("r%d", NewTemp());
                const char* value = CompileExpression(index, into, currentList);
                if (mode == SHADER_MODE_SOFTWARE) {
                    AddSoft(SOFT_MOV, "a0.x", value, nullptr);
                } else if (currentList) {
                    Emit(currentList, mode == SHADER_MODE_ARB ? "ARL A0.x,%s" : "mov a0.x,%s", value);
                }
                if (mode == SHADER_MODE_ARB) {
                    CopyBounded(name, kTextLineSize, arrayName);
                } else {
                    // Element 0 stands for the array: its register number is the base that a0.x is
                    // added to.
                    snprintf(name, kTextLineSize, "%.400s0", arrayName);
                }
                relative = true;
            }
            int close = IndexOfChar(operand, ']');
            int after = close >= 0 ? IndexOfChar(operand + close, '.') : -1;
            swizzle = after >= 0 ? operand + close + after : "";
        }
    }

    const char* found = nullptr;
    int elementSize = 1;
    if (const OperandRecord* cached = operandCache.Find(name)) {
        found = cached->text;
        elementSize = cached->kind;
    } else {
        const char* text = nullptr;
        bool isConstant =
            (inPixelShader && !inMacro) ? FindPsConst(name) != nullptr : FindConstant(name) != nullptr;
        if (isConstant) {
            elementSize = (inPixelShader && !inMacro) ? 1 : foundSize;
            text = mode == SHADER_MODE_ARB ? ScratchPrintf("%s", name) : ScratchPrintf("c%d", FoundIndex());
        } else if (const RegisterBinding* output = FindOutput(name)) {
            text = output->reg;
        } else if (const RegisterBinding* input = FindInput(name)) {
            text = input->reg;
        } else if (strcmp(name, "ifelse") == 0) {
            // RewriteIfElse writes its two masks to this name. It takes r11 whatever the counters
            // say, so the high-water mark is set directly.
            text = "r11";
            tempHighWater = kShaderTempRegisters;
        } else if (!inMacro) {
            text = ScratchPrintf("r%d", namedTempCount++);
        } else {
            text = ScratchPrintf("r%d", NewTemp());
        }
        if (!OperandRecord::Fits(text) || !TextLine::Fits(name)) {
            Refuse("an operand over %d characters", kShaderMaxOperandText);
            return "null";
        }
        // The size is cached beside the text, so that a later ARB element such as bones[3] with
        // size 4 still scales to bones[12].
        operandCache.Append(name, OperandRecord(elementSize, text));
        found = operandCache.Find(name)->text;
    }

    const char* result;
    if (relative) {
        if (mode == SHADER_MODE_ARB) {
            result = ScratchPrintf("%s[A0.x]%s", found, swizzle);
        } else {
            // Skips the register letter: c5 gives 5, hence c[5+a0.x].
            int first = atoi(found[0] ? found + 1 : found);
            result = ScratchPrintf("c[%d+a0.x]%s", first, swizzle);
        }
    } else if (numbered) {
        result = ScratchPrintf("%s[%d]%s", found, elementNumber * elementSize, swizzle);
    } else {
        result = ScratchPrintf("%s%s", found, swizzle);
    }
    if (prefix) {
        // The sign goes in front in the same text.
        size_t length = strlen(result);
        size_t add = prefix == 1 ? 1 : 2;
        if (length + add >= static_cast<size_t>(kTextLineSize)) return MakeSourceModifier(result, prefix);
        char* text = const_cast<char*>(result);
        // Moves length + 1 characters so that the terminator goes along: r3.x with prefix 2
        // becomes 1-r3.x.
        memmove(text + add, text, length + 1);
        memcpy(text, prefix == 1 ? "-" : "1-", add);
    }
    return result;
}
