// The compiler object and its compile driver: reads the script's sections,
// chooses the technique by the device's capabilities and drives the writers
// and generators pass by pass.
#include "shader/ShaderScript.h"

#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "common/TextScan.h"
#include "shader/SectionReader.h"
#include "shader/SoftVertexShader.h"

namespace {

// The order ties together kSlotHeaders, kSlotOutputs and the sequence in which blocks are
// compiled. kShader must stay the last real slot: loops that stop at it cover exactly the vertex
// blocks.
enum Slot {
    kPosition,
    kDiffuse,
    kSpecular,
    kMapping0,
    kMapping1,
    kMapping2,
    kMapping3,
    kMapping4,
    kShader,
    kSlots
};

const char* const kSlotHeaders[kSlots] = {"[POSITION]", "[DIFFUSE]",  "[SPECULAR]",
                                          "[MAPPING0]", "[MAPPING1]", "[MAPPING2]",
                                          "[MAPPING3]", "[MAPPING4]", "[SHADER]"};
// One bit for each vertex slot, in Slot order, combined into the mask of outputs a pass writes.
// Position, diffuse and the first mapping give 0x4 | 0x10 | 0x40 = 0x54.
const int kSlotOutputs[kShader] = {0x4, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400};

constexpr double kPi = 3.14159265358979323846;

// Numbers are written and read in the C locale's form whatever the process
// has chosen, so that the texts always carry '.'.
class CLocaleScope {
  public:
    // uselocale changes the calling thread only, so other threads keep their number format. If
    // newlocale fails, the thread's locale stays as it is and the destructor does nothing.
    CLocaleScope() {
        cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
        if (cLocale) previous = uselocale(cLocale);
    }
    ~CLocaleScope() {
        if (cLocale) {
            // The old locale goes back first, because a locale still in use must not be freed.
            uselocale(previous);
            freelocale(cLocale);
        }
    }

  private:
    locale_t cLocale = static_cast<locale_t>(0);
    locale_t previous = static_cast<locale_t>(0);
};

char* CopyText(const char* text) {
    size_t length = strlen(text);
    char* copy = new char[length + 1];
    memcpy(copy, text, length + 1);
    return copy;
}

// The statement blocks of one compile, each freed once however many passes
// share it.
struct BlockSlots {
    // Indexed by technique * kShaderMaxPasses + pass. These pointers do not own their blocks, and
    // after inheritance several passes can point to the same one.
    char* slots[kShaderMaxTechniques * kShaderMaxPasses][kSlots] = {};
    // The owning list. One entry for each slot is enough, because Store frees a replaced block
    // before it adds the new one.
    char* owned[kShaderMaxTechniques * kShaderMaxPasses * kSlots] = {};
    int ownedCount = 0;
    ~BlockSlots() {
        for (int i = 0; i < ownedCount; i++)
            delete[] owned[i];
    }
    // Takes ownership of block. A section given twice for the same pass replaces the earlier one.
    // Call this only before passes inherit blocks from each other, or a freed block could still be
    // referenced by a later pass.
    void Store(int index, int slot, char* block) {
        char* previous = slots[index][slot];
        for (int i = 0; i < ownedCount; i++) {
            if (owned[i] == previous) {
                delete[] owned[i];
                // The last entry fills the gap; the order of the list has no meaning.
                owned[i] = owned[--ownedCount];
                break;
            }
        }
        slots[index][slot] = block;
        owned[ownedCount++] = block;
    }
};

} // namespace

CShaderScript::CShaderScript() {
    nameRecord = new char[kShaderNameRecordSize];
    nameRecord[0] = '\0';
    for (RenderStateBlock& block : renderStates)
        ResetRenderStateBlock(&block);
}

CShaderScript::~CShaderScript() {
    Clear();
}

// Only records the refusal and returns, so the caller has to leave its own work, and loops have to
// test refused.
void CShaderScript::Refuse(const char* format, ...) {
    if (refused) return; // the first limit met is the one reported
    refused = true;
    // Shorter than errorText by 32, which leaves room for the prefix added below.
    char message[sizeof errorText - 32];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    snprintf(errorText, sizeof errorText, "Refused: %s", message);
}

// Frees and zeroes what one compile builds up, but leaves textures, software programs and macros,
// which Clear handles.
void CShaderScript::ClearTables() {
    lines.Clear();
    for (TextLineList& list : arbCode)
        list.Clear();
    arbParams.Clear();
    for (TextLineList& list : arbTemps)
        list.Clear();
    ClearOperandCache();
    // Runs over the whole table rather than up to constRegisterCount, because the name of an empty
    // array can lie just past the count.
    for (int i = 0; i < kShaderMaxConstRegisters; i++) {
        delete[] constNames[i];
        delete[] constValues[i];
        constNames[i] = nullptr;
        constValues[i] = nullptr;
        constTypes[i] = 0;
        for (float& f : constFloats[i])
            f = 0.0f;
    }
    for (int i = 0; i < kShaderMaxPsConsts; i++) {
        delete[] psConstNames[i];
        delete[] psConstValues[i];
        psConstNames[i] = nullptr;
        psConstValues[i] = nullptr;
        for (float& f : psConstFloats[i])
            f = 0.0f;
    }
    inputBindingCount = 0;
    outputBindingCount = 0;
    for (RenderStateBlock& block : renderStates)
        ResetRenderStateBlock(&block);
    ResetRenderStateBlock(WorkingRenderStateBlock());
    constRegisterCount = 0;
    psConstCount = 0;
    foundIndex = 0;
    foundSize = 1;
    namedTempCount = 0;
    nextTemp = 0;
    tempHighWater = 0;
    savedNextTemp = 0;
    technique = 0;
    inMacro = false;
    inPixelShader = false;
    currentList = nullptr;
    phaseWritten = 0;
    activeMacroCount = 0;
}

// Keeps the textures, software programs and macros, and also the refused flag and error text,
// which Compile resets itself.
void CShaderScript::Reset() {
    ClearTables();
}

// Releases everything that belongs to a script. The destructor runs it too, so it has to work on
// an object that has never compiled anything, where the pointers are still null.
void CShaderScript::Clear() {
    ClearTables();
    for (int i = 0; i < kShaderMaxTextures; i++) {
        delete[] textureNames[i];
        textureNames[i] = nullptr;
    }
    textureCount = 0;
    for (int i = 0; i < kShaderMaxPrograms; i++) {
        if (softPrograms[i]) {
            softPrograms[i]->FreeStreams();
            delete softPrograms[i];
            softPrograms[i] = nullptr;
        }
        softOutputMask[i] = 0;
    }
    // This only points at one of the programs just deleted and owns nothing, so it must not
    // outlive them.
    currentSoftProgram = nullptr;
    macros.Clear();
}

// Reads a keyword, then the statement that follows it, until a section header or the end of the
// text. Keywords match in any letter case, while declared names keep theirs. Words that are not
// keywords are skipped.
void CShaderScript::ReadDefines(const char* text, int& position) {
    char word[kTokenAreaSize];
    for (;;) {
        int start = position;
        char* next = NextWord(text, position);
        if (!next) return;
        CopyBounded(word, sizeof word, next);
        ToUpper(word);
        if (word[0] == '[') {
            // The header goes back to the text, so that the loop in Compile reads it as its next
            // word.
            position = start;
            return;
        }
        const char* const keywords[] = {"MATRIX", "VECTOR", "DWORD", "CONST", "PSCONST", "TEXTURE"};
        int keyword = -1;
        for (int k = 0; k < 6; k++) {
            if (strcmp(word, keywords[k]) == 0) keyword = k;
        }
        if (keyword < 0) continue;
        int declarationStart = position;
        char* piece = NextStatement(text, position);
        if (!piece) return;
        // Counts the characters consumed, less the closing semicolon. If that is more than the
        // piece returned, the declaration was cut to the token area, and a shortened name must not
        // be declared.
        size_t raw = static_cast<size_t>(position - declarationStart);
        if (text[position - 1] == ';') raw--;
        if (raw > strlen(piece)) {
            Refuse("a declaration over %d characters", kTokenAreaSize - 1);
            return;
        }
        char declaration[kTokenAreaSize];
        CopyBounded(declaration, sizeof declaration, piece);
        StripBlanks(declaration);
        if (keyword == 0 || keyword == 1) {
            int kind = keyword == 0 ? SHADER_CONST_MATRIX : SHADER_CONST_VECTOR;
            int bracket = IndexOfChar(declaration, '[');
            if (bracket < 0) {
                DeclareConstant(declaration, kind);
                continue;
            }
            const char* inside = GetBracketText(declaration);
            // At most three digits are accepted, so atoi cannot overflow; whether the registers
            // suffice is checked when the constants are declared.
            if (!inside || !inside[0] || !IsNumber(inside) || strlen(inside) > 3) {
                Refuse("an array length that is not a decimal number up to %d", kShaderMaxConstRegisters);
                return;
            }
            int length = atoi(inside);
            declaration[bracket] = '\0';
            if (mode == SHADER_MODE_ARB) {
                DeclareConstantArray(declaration, kind, length);
            } else {
                // Outside ARB mode each element becomes a constant of its own: "bones[3]" declares
                // bones0, bones1 and bones2. ARB mode keeps one name with a length, which indexed
                // access needs.
                char element[kTokenAreaSize + 8];
                for (int i = 0; i < length && !refused; i++) {
                    snprintf(element, sizeof element, "%s%d", declaration, i);
                    DeclareConstant(element, kind);
                }
            }
        } else if (keyword == 2) {
            DeclareConstant(declaration, SHADER_CONST_DWORD);
        } else if (keyword == 3 || keyword == 4) {
            int equals = IndexOfChar(declaration, '=');
            const char* values = declaration;
            if (equals >= 0) {
                // Cuts the text in two in place: "k=1,0,0,1" leaves the name "k", and values
                // points at "1,0,0,1".
                declaration[equals] = '\0';
                values = declaration + equals + 1;
            }
            const float* v = ParseVector4(values);
            // Copied out at once, because ParseVector4 returns a static area that its next call
            // overwrites.
            float f[4] = {v[0], v[1], v[2], v[3]};
            char valueText[kShaderValueTextSize * 2];
            if (keyword == 3) {
                DeclareConstant(declaration, SHADER_CONST_VECTOR);
                // Effect text takes values with an "f" suffix, while the other form is a braced
                // list. Only in the second case are the floats also kept in constFloats.
                if (effectForms) {
                    snprintf(valueText, sizeof valueText, "%2.4ff,%2.4ff,%2.4ff,%2.4ff", f[0], f[1], f[2],
                             f[3]);
                } else {
                    snprintf(valueText, sizeof valueText, "{ %2.4f,%2.4f,%2.4f,%2.4f }", f[0], f[1], f[2],
                             f[3]);
                }
                // Has to come before the value is set: if the declaration failed, the lookup would
                // return the register of some earlier constant and its floats would be
                // overwritten.
                if (refused) return;
                int r = SetConstantValue(declaration, valueText);
                if (!effectForms) memcpy(constFloats[r], f, sizeof f);
            } else {
                DeclarePsConst(declaration);
                if (effectForms) {
                    snprintf(valueText, sizeof valueText, "%2.4f,%2.4f,%2.4f,%2.4f", f[0], f[1], f[2], f[3]);
                } else {
                    snprintf(valueText, sizeof valueText, "{ %2.4f,%2.4f,%2.4f,%2.4f }", f[0], f[1], f[2],
                             f[3]);
                }
                if (refused) return;
                // The index counts pixel constants, which are numbered apart from the constant
                // registers.
                int i = SetPsConstValue(declaration, valueText);
                if (!effectForms) memcpy(psConstFloats[i], f, sizeof f);
            }
        } else {
            if (textureCount >= kShaderMaxTextures) {
                Refuse("more than %d textures", kShaderMaxTextures);
                return;
            }
            textureNames[textureCount++] = CopyText(declaration);
        }
        if (refused) return;
    }
}

// Works in two stages: the whole script is read and its blocks collected, then one technique is
// chosen and its passes are generated. A refusal returns false with no text. A render state error
// also returns false, but reading and generation go on.
bool CShaderScript::Compile(const char* text, int flags) {
    // Has to be in force before the first number is read or written, and lasts until Compile
    // returns.
    CLocaleScope locale;
    // A compile starts from what a new object holds, so that one object can
    // compile several scripts.
    Clear();
    refused = false;
    errorText[0] = '\0';
    // When several mode flags are given the later test wins: software over ARB, ARB over effect.
    // With none, the mode of the previous compile stays.
    if (flags & SHADER_FLAG_EFFECT) mode = SHADER_MODE_EFFECT;
    if (flags & SHADER_FLAG_ARB) mode = SHADER_MODE_ARB;
    if (flags & SHADER_FLAG_SOFTWARE) mode = SHADER_MODE_SOFTWARE;
    effectForms = (flags & SHADER_FLAG_EFFECT) != 0;
    psConstCount = 0;

    int position = 0;
    int techniqueCount = 0;
    int currentPass = 0;
    int vertexFormat = 0;
    int needs[kShaderMaxTechniques] = {};
    int passCounts[kShaderMaxTechniques] = {};
    // Frees the blocks on every way out, including a refusal halfway through the script.
    BlockSlots blocks;
    bool result = true;
    char word[kTokenAreaSize];

    while (!refused) {
        char* next = NextWord(text, position);
        if (!next) break;
        // Every word read counts for the pass in force before it is handled, so
        // a header that changes the pass still counts with the old number.
        int t = techniqueCount > 0 ? techniqueCount - 1 : 0;
        // Passes are numbered from zero, so the first word after [PASS2] raises the count to 3. A
        // pass that was skipped is counted as well and gets its vertex blocks by inheritance.
        // Words before the first technique count for technique 0.
        if (passCounts[t] < currentPass + 1) passCounts[t] = currentPass + 1;
        CopyBounded(word, sizeof word, next);
        StripBlanks(word);
        ToUpper(word);
        // Loose words outside a section are passed over without an error, as are headers that no
        // test below recognises.
        if (word[0] != '[') continue;
        if (strcmp(word, "[TECHNIQUE]") == 0) {
            if (techniqueCount >= kShaderMaxTechniques) {
                Refuse("more than %d techniques", kShaderMaxTechniques);
                break;
            }
            techniqueCount++;
            // A technique that lists no needs keeps mask 0 and suits every device.
            int mask = 0;
            for (;;) {
                int start = position;
                char* need = NextWord(text, position);
                if (!need) break;
                CopyBounded(word, sizeof word, need);
                StripBlanks(word);
                ToUpper(word);
                if (word[0] == '[') {
                    position = start;
                    break;
                }
                if (strcmp(word, "MULTITEXTURE") == 0) mask |= SHADER_NEED_MULTITEXTURE;
                if (strcmp(word, "DOT3") == 0) mask |= SHADER_NEED_DOT3;
                if (strcmp(word, "SHADERS") == 0) mask |= SHADER_NEED_SHADERS;
            }
            needs[techniqueCount - 1] = mask;
            continue;
        }
        // The tests run left to right, so word[5] and word + 6 are read only once the five
        // characters before them have matched. Only 0 to 3 are accepted; [PASS4] leaves the pass
        // unchanged.
        if (strncmp(word, "[PASS", 5) == 0 && word[5] >= '0' && word[5] <= '3' &&
            strcmp(word + 6, "]") == 0) {
            currentPass = word[5] - '0';
            continue;
        }
        if (strcmp(word, "[VERTEXFORMAT]") == 0) {
            // There is one format for the whole script: a later section replaces an earlier one,
            // and the last one counts for whichever technique is chosen.
            vertexFormat = 0;
            static const struct {
                const char* word;
                int flag;
            } formats[] = {{"XYZ", SHADER_FORMAT_XYZ},         {"NORMAL", SHADER_FORMAT_NORMAL},
                           {"DIFFUSE", SHADER_FORMAT_DIFFUSE}, {"SPECULAR", SHADER_FORMAT_SPECULAR},
                           {"TEX0", SHADER_FORMAT_TEX0},       {"TEX1", SHADER_FORMAT_TEX1},
                           {"TEX2", SHADER_FORMAT_TEX2},       {"BLEND", SHADER_FORMAT_BLEND},
                           {"MORPH", SHADER_FORMAT_MORPH}};
            for (;;) {
                int start = position;
                char* flagWord = NextWord(text, position);
                if (!flagWord) break;
                CopyBounded(word, sizeof word, flagWord);
                StripBlanks(word);
                ToUpper(word);
                if (word[0] == '[') {
                    position = start;
                    break;
                }
                for (const auto& f : formats) {
                    if (strcmp(word, f.word) == 0) vertexFormat |= f.flag;
                }
            }
            continue;
        }
        if (strcmp(word, "[DEFINES]") == 0) {
            ReadDefines(text, position);
            continue;
        }
        int slot = -1;
        for (int s = 0; s < kSlots; s++) {
            if (strcmp(word, kSlotHeaders[s]) == 0) slot = s;
        }
        if (slot >= 0) {
            const char* limit = nullptr;
            char* block = ReadStatementBlock(text, position, &limit);
            if (!block) {
                Refuse("%s", limit);
                break;
            }
            // Ownership of the block passes to blocks here, so it must not be deleted in this
            // loop, unlike the macro block below.
            blocks.Store(t * kShaderMaxPasses + currentPass, slot, block);
            continue;
        }
        if (strcmp(word, "[MACROS]") == 0) {
            const char* limit = nullptr;
            char* block = ReadMacroBlock(text, position, &limit);
            if (!block) {
                Refuse("%s", limit);
                break;
            }
            ParseMacros(block);
            delete[] block;
            continue;
        }
        if (strcmp(word, "[RENDER_STATE]") == 0) {
            // The section is parsed into the working block and copied to its pass only on success,
            // so a failed section leaves the states of that pass as they were.
            ResetRenderStateBlock(WorkingRenderStateBlock());
            bool ok = ParseRenderStates(text, position, this);
            result = result && ok;
            if (result) {
                renderStates[t * kShaderMaxPasses + currentPass] = *WorkingRenderStateBlock();
            } else {
                CopyBounded(errorText, sizeof errorText, WorkingRenderStateError());
            }
            continue;
        }
    }

    // Built-in constants of the trigonometric expansions.
    if (!refused) {
        // These come after the script's own constants and take five more registers, so a script
        // that fills the table is refused here. The third row starts with the series coefficients
        // of the sine (1/3!, 1/5!, 1/7!), the fourth holds those of the tangent and the fifth
        // those of the arctangent.
        const double builtins[5][4] = {
            {kPi, 1.0 / (2.0 * kPi), 2.0 * kPi, 3.0 * kPi / 2.0},
            {0.0, kPi / 2.0, 1.0, kPi},
            {1.0 / 6.0, 1.0 / 120.0, 1.0 / 5040.0, 0.5},
            {1.0 / 3.0, 2.0 / 15.0, 17.0 / 315.0, 0.0},
            {-1.0 / 3.0, 1.0 / 5.0, -1.0 / 7.0, 0.0},
        };
        const char* const names[5] = {"trigo_mod", "trigo_cst", "trigo_cst2", "trigo_cst3", "trigo_cst4"};
        for (int i = 0; i < 5 && !refused; i++) {
            float f[4];
            for (int k = 0; k < 4; k++)
                f[k] = static_cast<float>(builtins[i][k]);
            char valueText[128];
            // The text carries four decimals, so 1/5040 is written as 0.0002. Outside effect mode
            // constFloats holds the full float beside it.
            if (mode == SHADER_MODE_EFFECT) {
                snprintf(valueText, sizeof valueText, "%2.4ff,%2.4ff,%2.4ff,%2.4ff", f[0], f[1], f[2], f[3]);
            } else {
                snprintf(valueText, sizeof valueText, "{ %2.4f,%2.4f,%2.4f,%2.4f }", f[0], f[1], f[2], f[3]);
            }
            DeclareConstant(names[i], SHADER_CONST_VECTOR);
            if (refused) break;
            int r = SetConstantValue(names[i], valueText);
            if (mode != SHADER_MODE_EFFECT) memcpy(constFloats[r], f, sizeof f);
        }
    }

    if (!refused) {
        // Goes by mode and not by flags, so exactly one family of registers is bound even if
        // several mode flags were given.
        BindRegisters(mode == SHADER_MODE_EFFECT ? SHADER_FLAG_EFFECT
                      : mode == SHADER_MODE_ARB  ? SHADER_FLAG_ARB
                                                 : SHADER_FLAG_SOFTWARE);
        if (mode == SHADER_MODE_EFFECT) {
            char line[kTokenAreaSize + 16];
            for (int i = 0; i < kShaderMaxTextures; i++) {
                if (!textureNames[i]) continue;
                snprintf(line, sizeof line, "TEXTURE %s;", textureNames[i]);
                Emit(&lines, "%s", line);
            }
            for (int r = 0; r < constRegisterCount && r < kShaderMaxConstRegisters; r++) {
                // Skips registers without a name, such as the last three of a matrix, and
                // constants that already have a value; what remains is declared for the
                // application to fill.
                if (!constNames[r] || constValues[r]) continue;
                int kind = constTypes[r] & 0xffff;
                const char* keyword = kind == SHADER_CONST_MATRIX   ? "MATRIX"
                                      : kind == SHADER_CONST_VECTOR ? "VECTOR"
                                                                    : "DWORD";
                Emit(&lines, "%s %s;", keyword, constNames[r]);
            }
        } else if (mode == SHADER_MODE_ARB) {
            WriteArbParams();
        }
    }

    // The first technique whose needs are all met is taken, so a script should list its most
    // demanding one first. One that needs SHADERS and DOT3 is skipped on a device with only DOT3.
    // If none fits, no pass is generated and the result is not changed by that.
    int chosen = -1;
    for (int t = 0; t < techniqueCount && !refused; t++) {
        if ((needs[t] & SHADER_NEED_SHADERS) && !(flags & SHADER_FLAG_SHADERS)) continue;
        if ((needs[t] & SHADER_NEED_MULTITEXTURE) && !(flags & SHADER_FLAG_MULTITEXTURE)) continue;
        if ((needs[t] & SHADER_NEED_DOT3) && !(flags & SHADER_FLAG_DOT3)) continue;
        chosen = t;
        break;
    }

    if (chosen >= 0) {
        technique = chosen;
        int t = chosen;
        if (mode == SHADER_MODE_EFFECT) {
            Emit(&lines, "%s", "");
            Emit(&lines, "%s", "TECHNIQUE T0");
            Emit(&lines, "%s", "{");
        }
        // A pass without a vertex block takes that of the pass before. Going upwards lets pass 2
        // receive a block of pass 0 through pass 1. Only the pointer is copied, so ownership stays
        // as it was, and [SHADER] is not inherited.
        for (int p = 1; p < passCounts[t]; p++) {
            for (int s = 0; s < kShader; s++) {
                if (!blocks.slots[t * kShaderMaxPasses + p][s]) {
                    blocks.slots[t * kShaderMaxPasses + p][s] = blocks.slots[t * kShaderMaxPasses + p - 1][s];
                }
            }
        }
        for (int p = 0; p < passCounts[t] && !refused; p++) {
            char** slots = blocks.slots[t * kShaderMaxPasses + p];
            ClearOperandCache();
            if (mode == SHADER_MODE_EFFECT) {
                Emit(&lines, "%s", "");
                OpenPass(p);
                WriteRenderStates(t, p);
            }
            // Computed after inheritance, so a block taken from an earlier pass counts as an
            // output of this one too.
            int outputs = 0;
            for (int s = 0; s < kShader; s++) {
                if (slots[s]) outputs |= kSlotOutputs[s];
            }
            int dcl = (flags & SHADER_FLAG_DCL) ? SHADER_FLAG_DCL : 0;
            if (mode == SHADER_MODE_EFFECT) {
                // The text is built strictly in order: header, vertex blocks in Slot order, end of
                // the vertex shader, then the pixel shader if the pass has one.
                WriteVertexShaderHeader(p, vertexFormat | SHADER_FLAG_EFFECT | dcl, outputs);
                inPixelShader = false;
                for (int s = 0; s < kShader; s++) {
                    if (slots[s]) CompileBlock(slots[s], &lines);
                }
                CloseVertexShader();
                if (slots[kShader]) {
                    inPixelShader = true;
                    // A pixel shader has registers of its own, so results cached while the vertex
                    // blocks were compiled must not be reused in it.
                    ClearOperandCache();
                    WritePixelShaderHeader(p, vertexFormat | SHADER_FLAG_EFFECT, outputs);
                    CompileBlock(slots[kShader], &lines);
                    ClosePixelShader();
                    inPixelShader = false;
                }
                ClosePass();
            } else if (mode == SHADER_MODE_SOFTWARE) {
                softOutputMask[p] = outputs;
                CSoftVertexShader* program = new CSoftVertexShader;
                program->CreateStreams();
                // softPrograms owns the program from here on, and Clear frees it. It is also made
                // current before any block of this pass is compiled.
                softPrograms[p] = program;
                currentSoftProgram = program;
                // Constants with a value are loaded from constFloats, and plain vectors without
                // one start at zero. Matrices and DWORD constants get nothing here.
                for (int r = 0; r < constRegisterCount && r < kShaderMaxConstRegisters; r++) {
                    if (constValues[r]) {
                        program->SetConstant(r, constFloats[r][0], constFloats[r][1], constFloats[r][2],
                                             constFloats[r][3]);
                    } else if (constNames[r] && constTypes[r] == SHADER_CONST_VECTOR) {
                        program->SetConstant(r, 0.0f, 0.0f, 0.0f, 0.0f);
                    }
                }
                for (int s = 0; s < kShader; s++) {
                    if (slots[s]) CompileBlock(slots[s], &arbCode[p]);
                }
            } else {
                WriteVertexShaderHeader(p, vertexFormat | SHADER_FLAG_ARB | dcl, outputs);
                // Both counters restart with each pass, so that the declarations below cover this
                // pass alone.
                namedTempCount = 0;
                tempHighWater = 0;
                for (int s = 0; s < kShader; s++) {
                    if (slots[s]) CompileBlock(slots[s], &arbCode[p]);
                }
                // Named and numbered temporaries draw on the same r registers, so the larger count
                // decides: 3 named and a mark of 5 declare r0 to r4. The number is known only once
                // all blocks are compiled, which is why the declarations go to a list of their
                // own.
                if (namedTempCount > tempHighWater) tempHighWater = namedTempCount;
                for (int r = 0; r < tempHighWater; r++) {
                    char line[32];
                    snprintf(line, sizeof line, "TEMP r%d;", r);
                    arbTemps[p].Append(TextLine(line));
                }
                arbTemps[p].Append(TextLine(""));
            }
        }
        // Closes the brace opened before the first pass; it belongs inside the test for a chosen
        // technique, because without one no brace was written.
        if (mode == SHADER_MODE_EFFECT) Emit(&lines, "%s", "}");
    }
    if (mode == SHADER_MODE_ARB) arbParams.Append(TextLine(""));
    if (mode == SHADER_MODE_EFFECT) Emit(&lines, "%s", "");

    if (refused) {
        // Nothing of a refused compile is handed out: every pass gives the empty text.
        lines.Clear();
        for (TextLineList& list : arbCode)
            list.Clear();
        for (TextLineList& list : arbTemps)
            list.Clear();
        arbParams.Clear();
        return false;
    }
    return result;
}
