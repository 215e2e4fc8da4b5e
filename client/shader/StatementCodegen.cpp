// Statements: each target gets its register, the right-hand side is compiled
// into it, and one move follows when the value ends up elsewhere. Also the
// expansion of macro calls and the emitter every generator writes through.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/TextScan.h"
#include "shader/CodeGen.h"
#include "shader/ShaderScript.h"
#include "shader/SoftVertexShader.h"

namespace {

// Rows are indexed by the MN_ constants and so must stay in their order; the second column serves
// ARB programs, the first the other modes. The same word differs between the columns: exp pairs
// with EX2, while ARB's EXP is the partner of expp.
const char* const kMnemonics[MN_ROWS][2] = {
    {"mul", "MUL"}, {"dp3", "DP3"},  {"dp4", "DP4"}, {"rsq", "RSQ"}, {"rcp", "RCP"}, {"add", "ADD"},
    {"sub", "SUB"}, {"max", "MAX"},  {"min", "MIN"}, {"mov", "MOV"}, {"sge", "SGE"}, {"exp", "EX2"},
    {"log", "LG2"}, {"expp", "EXP"}, {"mad", "MAD"}, {"slt", "SLT"}, {"lit", "LIT"},
};

constexpr int kStatementMax = kTextLineSize - 1;

// Splits a text at blanks, tabs and line feeds into scratch texts.
int SplitWords(const char* text, char** words, int capacity, bool* overflow) {
    int count = 0;
    *overflow = false;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n')
            p++;
        if (!*p) break;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\n')
            p++;
        if (count >= capacity) {
            *overflow = true;
            break;
        }
        char* word = ScratchText();
        if (ScratchPoolExhausted()) break;
        size_t length = static_cast<size_t>(p - start);
        if (length > static_cast<size_t>(kStatementMax)) length = kStatementMax;
        memcpy(word, start, length);
        word[length] = '\0';
        words[count++] = word;
    }
    return count;
}

} // namespace

const char* CShaderScript::Mnemonic(int row) const {
    return kMnemonics[row][mode == SHADER_MODE_ARB ? 1 : 0];
}

// The count is raised before the test, so the line that reaches the limit is still appended and
// the next one refuses the shader. The counter is not tied to a list, so all lists share it.
void CShaderScript::EmitLine(TextLineList* list, const TextLine& line) {
    if (refused) return;
    if (++generatedLines > kShaderMaxGeneratedLines) {
        Refuse("more than %d generated lines", kShaderMaxGeneratedLines);
        return;
    }
    list->Append(line);
}

void CShaderScript::Emit(TextLineList* list, const char* format, ...) {
    char text[4 * kTextLineSize];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the whole text needs even when the buffer cuts it, so an
    // overlong line is noticed rather than appended short. The limit is 510 characters for ARB and
    // 511 otherwise.
    int length = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // An ARB program line still takes its ';' when the program is assembled.
    int limit = mode == SHADER_MODE_ARB ? kStatementMax - 1 : kStatementMax;
    if (length < 0 || length > limit) {
        Refuse("a generated line over %d characters", limit);
        return;
    }
    EmitLine(list, TextLine(text));
}

void CShaderScript::AddSoft(int operation, const char* destination, const char* first, const char* second) {
    if (refused || !currentSoftProgram) return;
    if (!currentSoftProgram->AddInstruction(operation, destination, first, second)) {
        // AddInstruction reports only failure, so the cause is read from the count: a full
        // program, otherwise an operand outside the registers.
        if (currentSoftProgram->instructionCount >= kSoftMaxInstructions) {
            Refuse("a software program over %d instructions", kSoftMaxInstructions);
        } else {
            Refuse("a software register outside r0..r11 and c0..c127");
        }
    }
}

// Works through the block twice: first every assignment target is resolved, then the statements
// are compiled. The names of the block thus have their registers before CompileStatement sets its
// temporaries to start at namedTempCount.
void CShaderScript::CompileBlock(const char* block, TextLineList* list) {
    inMacro = false;
    currentList = list;
    char statement[kTokenAreaSize];
    int position = 0;
    while (!refused) {
        char* word = NextWord(block, position);
        if (!word) break;
        CopyBounded(statement, sizeof statement, word);
        RestartScratchPool();
        DeclareTarget(statement);
        if (ScratchPoolExhausted()) Refuse("a statement that needs more than 1024 scratch texts");
    }
    position = 0;
    char* word = NextWord(block, position);
    if (word) CopyBounded(statement, sizeof statement, word);
    while (word && !refused) {
        char next[kTokenAreaSize];
        // The next word is read before the current statement is compiled, as only its absence
        // tells that this is the last one, which in an ARB pixel shader writes the final colour.
        word = NextWord(block, position);
        if (word) CopyBounded(next, sizeof next, word);
        bool last = !word && mode == SHADER_MODE_ARB && inPixelShader;
        RestartScratchPool();
        CompileStatement(statement, list, last);
        if (ScratchPoolExhausted()) Refuse("a statement that needs more than 1024 scratch texts");
        if (word) memcpy(statement, next, sizeof statement);
    }
}

void CShaderScript::DeclareTarget(const char* statement) {
    if (IndexOfChar(statement, '=') < 0) return;
    char copy[kTokenAreaSize];
    CopyBounded(copy, sizeof copy, statement);
    StripBlanks(copy);
    copy[IndexOfChar(copy, '=')] = '\0';
    ResolveOperand(copy);
}

void CShaderScript::CompileStatement(const char* statement, TextLineList* list, bool last) {
    if (refused) return;
    if (strlen(statement) > static_cast<size_t>(kStatementMax)) {
        Refuse("a statement over %d characters", kStatementMax);
        return;
    }
    if (IndexOfChar(statement, '=') < 0) {
        if (mode == SHADER_MODE_EFFECT && strcmp(statement, "phase") == 0) Emit(list, "%s", "phase");
        return;
    }
    char* target = ScratchText();
    CopyBounded(target, kTextLineSize, statement);
    StripBlanks(target);
    int equals = IndexOfChar(target, '=');
    target[equals] = '\0';
    const char* expression = target + equals + 1;
    // True when the right-hand side mentions the target, as in a=b*a, or the target is an output.
    // It compares the names as written and has to be set before the expression is compiled.
    protectTarget = ContainsWord(expression, target) || IsOutputOperand(target);
    const char* destination = ResolveOperand(target);
    // Temporaries last for one statement and are handed out again in the next. Within a macro body
    // they start at savedNextTemp instead, above those the calling expression already holds.
    nextTemp = inMacro ? savedNextTemp : namedTempCount;
    if (!last) {
        const char* value = CompileExpression(expression, destination, list);
        // CompileExpression may return another operand than the destination, for example a
        // register that already holds the value; only then is a move needed.
        if (strcmp(value, destination) == 0) return;
        if (mode == SHADER_MODE_SOFTWARE) {
            AddSoft(SOFT_MOV, destination, value, nullptr);
        } else {
            Emit(list, "%s %s,%s", Mnemonic(MN_MOV), destination, value);
        }
        return;
    }
    // The last statement puts its value in result.color whatever its target is called.
    const char* value = CompileExpression(expression, "result.color", list);
    if (strcmp(value, "result.color") != 0) Emit(list, "MOV %s,%s", "result.color", value);
}

// Expands a call in place: arguments are moved into the parameters' registers, the body's
// assignments are compiled into the same list, and the last word without '=' names the result. A
// body with no such word gives "null".
const char* CShaderScript::ExpandMacro(const MacroRecord* macro, const char* arguments, TextLineList* list) {
    static const char kNull[] = "null";
    if (refused) return kNull;
    // Searching the whole stack also catches a loop through other macros, such as a calling b
    // calling a.
    for (int i = 0; i < activeMacroCount; i++) {
        if (activeMacros[i] == macro) {
            Refuse("the macro %.64s calls itself", macro->name);
            return kNull;
        }
    }
    if (activeMacroCount >= kShaderMaxMacroDepth) {
        Refuse("macro calls nested deeper than %d", kShaderMaxMacroDepth);
        return kNull;
    }
    // Depth alone leaves the total open: where each macro calls the next twice, the levels need 1,
    // 2, 4, 8 expansions. This count is therefore not lowered when a macro ends.
    if (++macroExpansions > kShaderMaxMacroExpansions) {
        Refuse("more than %d macro expansions", kShaderMaxMacroExpansions);
        return kNull;
    }
    if (ScratchPoolExhausted()) return kNull;
    activeMacros[activeMacroCount++] = macro;
    savedNextTemp = nextTemp;
    currentList = list;
    inMacro = true;

    char* parameters[kShaderMaxMacroArguments];
    char* values[kShaderMaxMacroArguments];
    bool overflow = false;
    int parameterCount = SplitWords(macro->parameters, parameters, kShaderMaxMacroArguments, &overflow);
    // SplitWords clears the flag on entry, so the second split is skipped after a first overflow,
    // which would be lost otherwise.
    int argumentCount = overflow ? 0 : SplitWords(arguments, values, kShaderMaxMacroArguments, &overflow);
    const char* result = kNull;
    if (ScratchPoolExhausted()) {
        // The statement is refused by its block.
    } else if (overflow) {
        Refuse("a macro call with more than %d parameters or arguments", kShaderMaxMacroArguments);
    } else {
        const char* parameterRegisters[kShaderMaxMacroArguments];
        for (int i = 0; i < parameterCount; i++)
            parameterRegisters[i] = ResolveOperand(parameters[i]);
        const char* argumentRegisters[kShaderMaxMacroArguments];
        for (int i = 0; i < argumentCount; i++)
            argumentRegisters[i] = ResolveOperand(values[i]);
        // An argument without a parameter has nowhere to go.
        for (int i = 0; i < argumentCount && i < parameterCount; i++) {
            if (mode == SHADER_MODE_SOFTWARE) {
                AddSoft(SOFT_MOV, parameterRegisters[i], argumentRegisters[i], nullptr);
            } else {
                Emit(list, "%s %s,%s", Mnemonic(MN_MOV), parameterRegisters[i], argumentRegisters[i]);
            }
        }
        const char* p = macro->body;
        // A word is at most as long as the body, so a buffer of the body's size holds it with its
        // terminator and no cut is needed.
        char word[kMacroBodySize];
        while (!refused) {
            while (*p == ' ' || *p == '\t' || *p == '\n')
                p++;
            if (!*p) break;
            const char* start = p;
            while (*p && *p != ' ' && *p != '\t' && *p != '\n')
                p++;
            size_t length = static_cast<size_t>(p - start);
            memcpy(word, start, length);
            word[length] = '\0';
            if (IndexOfChar(word, '=') >= 0) {
                CompileStatement(word, list, false);
            } else if (length > static_cast<size_t>(kShaderMaxOperandText)) {
                Refuse("an operand over %d characters", kShaderMaxOperandText);
            } else {
                result = ResolveOperand(word);
            }
        }
    }
    nextTemp = savedNextTemp;
    inMacro = false;
    activeMacroCount--;
    return ScratchPrintf("%s", result);
}
