// The symbol tables of a script (constants, pixel constants, textures, the
// register bindings of inputs and outputs) and the small text operations the
// generators share.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/TextScan.h"
#include "shader/ShaderScript.h"

namespace {

// A scratch text holds any piece of a statement: statements have at most 511
// characters, so no piece, and no operand made from one, is cut.
constexpr int kScratchTexts = 1024;
// The slots are handed out in order by ScratchText, and a pointer stays good until
// RestartScratchPool lets its slot be used again. The pool is static and has no lock, so
// statements must be built on one thread at a time.
char scratchPool[kScratchTexts][kTextLineSize];
char scratchOverflow[kTextLineSize];
int scratchNext = 0;
// Stays set until the next restart, so a statement can be built to its end and checked once
// through ScratchPoolExhausted.
bool scratchExhausted = false;

// Holds the result of ParseVector4, and the next call overwrites it.
float parsedVector[4];

char* CopyText(const char* text) {
    size_t length = strlen(text);
    char* copy = new char[length + 1];
    memcpy(copy, text, length + 1);
    return copy;
}

// A matrix takes four consecutive registers and every other kind takes one. An array entry also
// carries its length in the upper 16 bits, so mask the kind with 0xffff before calling.
int KindSize(int kind) {
    return kind == SHADER_CONST_MATRIX ? 4 : 1;
}

} // namespace

// The result is an empty text, never null, so callers can write to it without a check.
char* ScratchText() {
    if (scratchNext >= kScratchTexts) {
        // The statement is refused by its compiler; until then every request gets
        // the same harmless area.
        scratchExhausted = true;
        // Emptied on each request, because callers such as SplitArguments do write into this
        // shared area.
        scratchOverflow[0] = '\0';
        return scratchOverflow;
    }
    char* text = scratchPool[scratchNext++];
    text[0] = '\0';
    return text;
}

// Call this only when no scratch text of the previous statement is needed any more: the next
// requests overwrite the slots from the first one on.
void RestartScratchPool() {
    scratchNext = 0;
    scratchExhausted = false;
}

bool ScratchPoolExhausted() {
    return scratchExhausted;
}

// Arguments may themselves be scratch texts, because the result goes to a fresh slot that no
// argument points into.
char* ScratchPrintf(const char* format, ...) {
    char* text = ScratchText();
    if (scratchExhausted) {
        // An argument may be this very area: nothing is formatted into it.
        return text;
    }
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the whole text would have had, so a result of kTextLineSize or
    // more means the text was cut.
    int length = vsnprintf(text, kTextLineSize, format, args);
    va_end(args);
    // A piece that does not fit marks the statement as refused, like a full pool.
    if (length < 0 || length >= kTextLineSize) scratchExhausted = true;
    return text;
}

// Kind 1 negates, kind 2 takes the complement to one, and any other kind gives a plain copy. The
// operand is pasted without brackets, so "a+b" with kind 1 would read "-a+b"; pass a single
// operand.
const char* MakeSourceModifier(const char* operand, int kind) {
    if (kind == 1) return ScratchPrintf("-%s", operand);
    if (kind == 2) return ScratchPrintf("1-%s", operand);
    return ScratchPrintf("%s", operand);
}

// One leading "-" or "1-" is allowed, then no operator or opening bracket may follow: "1-r0.x" is
// simple, "r0*r1" is not. Index text is checked too, so "c[A0.x+2]" counts as compound. An empty
// text is simple.
bool IsSimpleOperand(const char* text) {
    if (text[0] == '-') {
        text += 1;
    } else if (text[0] == '1' && text[1] == '-') {
        text += 2;
    }
    for (const char* p = text; *p; p++) {
        if (strchr("+-*/|(^", *p)) return false;
    }
    return true;
}

// Scans from the left for a sign with balanced brackets on both sides, and returns 1 for a minus,
// 2 for a plus and 0 for no split. In "(a-b)+c" the minus is passed over because "(a" is
// unbalanced, and the plus gives "(a-b)" and "c" with 2. After a 0 the two texts may hold rejected
// pieces and must not be used.
int SplitAtPlusMinus(const char* text, char** left, char** right) {
    *left = ScratchText();
    *right = ScratchText();
    // With a full pool both pointers can be the same overflow area, so no pieces may be written.
    if (scratchExhausted) return 0;
    int length = static_cast<int>(strlen(text));
    // Both pieces are shorter than the whole text, so this one check makes them fit their slots.
    if (length >= kTextLineSize) return 0;
    for (int i = 0; i < length; i++) {
        if (text[i] != '-' && text[i] != '+') continue;
        CopySubstring(text, 0, i, *left);
        CopySubstring(text, i + 1, length - i - 1, *right);
        if (IsBracketBalanced(*left) && IsBracketBalanced(*right)) return text[i] == '-' ? 1 : 2;
    }
    return 0;
}

// Each piece gets its own scratch slot, so it outlasts further ReadUntil calls up to the next pool
// restart. Returns the number of pieces; entries past it are left untouched, and text after the
// last piece that fits capacity is not read.
int SplitArguments(const char* text, char** pieces, int capacity) {
    int count = 0;
    int position = 0;
    while (count < capacity) {
        char* piece = ReadUntil(text, position, ',');
        if (!piece) break;
        char* copy = ScratchText();
        CopyBounded(copy, kTextLineSize, piece);
        pieces[count++] = copy;
    }
    return count;
}

// Gives a text with its bracket still open, to which the caller adds a register number and "]".
// "m" gives "m[" and 0, "m[2]" gives "m[" and 2, and "m[i]" gives "m[A0.x+" and 0, since that
// index is known only at run time.
void ArrayAccessPrefix(const char* operand, char** out, int* index) {
    int bracket = IndexOfChar(operand, '[');
    if (bracket < 0) {
        *out = ScratchPrintf("%s[", operand);
        *index = 0;
        return;
    }
    char* name = ScratchText();
    if (scratchExhausted) {
        *out = name;
        *index = 0;
        return;
    }
    CopySubstring(operand, 0, bracket, name);
    const char* inside = GetBracketText(operand);
    // At most eight digits are taken, so atoi stays within int. Empty brackets and longer numbers
    // take the address register form.
    if (inside && inside[0] && IsNumber(inside) && strlen(inside) < 9) {
        *index = atoi(inside);
        *out = ScratchPrintf("%s[", name);
    } else {
        *index = 0;
        *out = ScratchPrintf("%s[A0.x+", name);
    }
}

// Missing or unreadable components stay zero: "1,x,3" gives 1, 0, 3, 0, and anything after the
// fourth is ignored. sscanf follows the locale's decimal point, so this relies on the C numeric
// locale that Compile sets.
const float* ParseVector4(const char* text) {
    for (float& v : parsedVector)
        v = 0.0f;
    int position = 0;
    for (int i = 0; i < 4; i++) {
        char* piece = ReadUntil(text, position, ',');
        if (!piece) break;
        float value;
        if (sscanf(piece, "%f", &value) == 1) parsedVector[i] = value;
    }
    return parsedVector;
}

// Only the first register of a constant carries its name. A matrix declared at count 5 is named at
// 5, leaves 6 to 8 without a name and moves the count to 9.
void CShaderScript::DeclareConstant(const char* name, int kind) {
    int size = KindSize(kind);
    if (constRegisterCount + size > kShaderMaxConstRegisters) {
        Refuse("more than %d constant registers", kShaderMaxConstRegisters);
        return;
    }
    int r = constRegisterCount;
    delete[] constNames[r];
    constNames[r] = CopyText(name);
    constTypes[r] = kind;
    constRegisterCount += size;
}

// Keeps the array under one name at its first register; three matrices take 12 registers. A length
// of zero takes none, so the next declaration lands on the same register and replaces the name.
void CShaderScript::DeclareConstantArray(const char* name, int kind, int length) {
    int size = KindSize(kind);
    // The length is bounded first, so the product in the next test cannot overflow.
    if (length < 0 || length > kShaderMaxConstRegisters ||
        constRegisterCount + size * length > kShaderMaxConstRegisters) {
        Refuse("more than %d constant registers", kShaderMaxConstRegisters);
        return;
    }
    int r = constRegisterCount;
    if (r >= kShaderMaxConstRegisters) return; // an empty array at the very end names nothing
    delete[] constNames[r];
    constNames[r] = CopyText(name);
    // Length in the upper 16 bits, kind in the lower: a vector array of 8 is stored as 0x80000
    // plus its kind. Code that compares kinds has to mask first.
    constTypes[r] = static_cast<int32_t>((static_cast<uint32_t>(length) << 16) | static_cast<uint32_t>(kind));
    constRegisterCount += size * length;
}

// The scan does not stop at a match, so the last declaration of a name wins. A match also sets
// foundIndex and foundSize, where the size is that of one element even for an array; a miss leaves
// both as they were.
const char* CShaderScript::FindConstant(const char* name) {
    const char* found = nullptr;
    for (int r = 0; r < constRegisterCount && r < kShaderMaxConstRegisters; r++) {
        if (constNames[r] && strcmp(constNames[r], name) == 0) {
            found = constNames[r];
            foundIndex = r;
            foundSize = KindSize(constTypes[r] & 0xffff);
        }
    }
    return found;
}

// The name must be declared first: for an unknown one nothing is stored and the index of the
// previous lookup comes back.
int CShaderScript::SetConstantValue(const char* name, const char* value) {
    if (!FindConstant(name)) return foundIndex;
    if (strlen(value) >= static_cast<size_t>(kShaderValueTextSize)) {
        Refuse("a constant value text over %d characters", kShaderValueTextSize - 1);
        return foundIndex;
    }
    delete[] constValues[foundIndex];
    constValues[foundIndex] = CopyText(value);
    return foundIndex;
}

void CShaderScript::DeclarePsConst(const char* name) {
    if (psConstCount >= kShaderMaxPsConsts) {
        Refuse("more than %d pixel constants", kShaderMaxPsConsts);
        return;
    }
    delete[] psConstNames[psConstCount];
    psConstNames[psConstCount] = CopyText(name);
    psConstCount++;
}

// Shares foundIndex and foundSize with FindConstant, so read them before the next lookup of either
// sort.
const char* CShaderScript::FindPsConst(const char* name) {
    const char* found = nullptr;
    for (int i = 0; i < psConstCount; i++) {
        if (psConstNames[i] && strcmp(psConstNames[i], name) == 0) {
            found = psConstNames[i];
            foundIndex = i;
            foundSize = 1;
        }
    }
    return found;
}

int CShaderScript::SetPsConstValue(const char* name, const char* value) {
    if (!FindPsConst(name)) return foundIndex;
    if (strlen(value) >= static_cast<size_t>(kShaderValueTextSize)) {
        Refuse("a pixel constant value text over %d characters", kShaderValueTextSize - 1);
        return foundIndex;
    }
    delete[] psConstValues[foundIndex];
    psConstValues[foundIndex] = CopyText(value);
    return foundIndex;
}

// When the table is full the binding is dropped without refusing the script, so kShaderMaxBindings
// must cover the lists in BindRegisters.
void CShaderScript::AddInputBinding(const char* name, const char* reg) {
    if (inputBindingCount >= kShaderMaxBindings) return;
    inputBindings[inputBindingCount++] = {name, reg};
}

void CShaderScript::AddOutputBinding(const char* name, const char* reg) {
    if (outputBindingCount >= kShaderMaxBindings) return;
    outputBindings[outputBindingCount++] = {name, reg};
}

// The pointer leads into the table itself, so it means nothing once ClearTables has reset the
// count. The last binding of a name wins.
const RegisterBinding* CShaderScript::FindInput(const char* name) const {
    const RegisterBinding* found = nullptr;
    for (int i = 0; i < inputBindingCount; i++) {
        if (strcmp(inputBindings[i].name, name) == 0) found = &inputBindings[i];
    }
    return found;
}

const RegisterBinding* CShaderScript::FindOutput(const char* name) const {
    const RegisterBinding* found = nullptr;
    for (int i = 0; i < outputBindingCount; i++) {
        if (strcmp(outputBindings[i].name, name) == 0) found = &outputBindings[i];
    }
    return found;
}

// Appends to both tables, so they must be empty beforehand, as Clear leaves them at the start of
// Compile. Without one of the three flags nothing is bound.
void CShaderScript::BindRegisters(int flags) {
    if (flags & (SHADER_FLAG_EFFECT | SHADER_FLAG_SOFTWARE)) {
        static const RegisterBinding inputs[] = {
            {"iPos", "v0"},      {"iPos2", "v1"},     {"iWeights", "v1"},  {"iWIndices", "v2"},
            {"iNorm", "v3"},     {"iNorm2", "v4"},    {"iDiffuse", "v5"},  {"iSpecular", "v6"},
            {"iTexture0", "v7"}, {"iTexture1", "v8"}, {"iTexture2", "v9"},
        };
        static const RegisterBinding outputs[] = {
            {"oPos", "oPos"},     {"oDiffuse", "oD0"},  {"oSpecular", "oD1"}, {"oTexture0", "oT0"},
            {"oTexture1", "oT1"}, {"oTexture2", "oT2"}, {"oTexture3", "oT3"}, {"oTexture4", "oT4"},
            {"Diffuse", "v0"},    {"Specular", "v1"},   {"Tex0", "t0"},       {"Tex1", "t1"},
            {"Tex2", "t2"},       {"Tex3", "t3"},       {"Tex4", "t4"},
        };
        for (const RegisterBinding& b : inputs)
            AddInputBinding(b.name, b.reg);
        for (const RegisterBinding& b : outputs)
            AddOutputBinding(b.name, b.reg);
        AddInputBinding("Address", "a0.x");
    } else if (flags & SHADER_FLAG_ARB) {
        // Under ARB the vertex names are bound to themselves, so only the address register and the
        // fragment names below are translated.
        static const char* const inputs[] = {"iPos",      "iNorm",     "iPos2",     "iNorm2",
                                             "iDiffuse",  "iSpecular", "iTexture0", "iTexture1",
                                             "iTexture2", "iWeights",  "iWIndices"};
        for (const char* name : inputs)
            AddInputBinding(name, name);
        AddInputBinding("Address", "A0.x");
        static const char* const outputs[] = {"oPos",      "oDiffuse",  "oSpecular", "oTexture0",
                                              "oTexture1", "oTexture2", "oTexture3", "oTexture4"};
        for (const char* name : outputs)
            AddOutputBinding(name, name);
        // The values a fragment program reads go into the output table as well, so FindOutput and
        // IsOutputOperand also recognise names such as Tex0.
        static const RegisterBinding fragment[] = {
            {"Tex0", "fragment.texcoord[0]"},         {"Tex1", "fragment.texcoord[1]"},
            {"Tex2", "fragment.texcoord[2]"},         {"Tex3", "fragment.texcoord[3]"},
            {"Tex4", "fragment.texcoord[4]"},         {"Diffuse", "fragment.color"},
            {"Specular", "fragment.color.secondary"},
        };
        for (const RegisterBinding& b : fragment)
            AddOutputBinding(b.name, b.reg);
    }
}

// Looks at the bare name, without modifier or component suffix: "-oTexture0.xy" is tested as
// "oTexture0".
bool CShaderScript::IsOutputOperand(const char* operand) const {
    if (operand[0] == '-') {
        operand += 1;
    } else if (operand[0] == '1' && operand[1] == '-') {
        operand += 2;
    }
    char name[kTextLineSize];
    CopyBounded(name, sizeof name, operand);
    int point = IndexOfChar(name, '.');
    // With an index present the point may belong to the index, as in "c[A0.x+1]", so the name is
    // left whole.
    if (point >= 0 && IndexOfChar(name, '[') < 0) name[point] = '\0';
    return FindOutput(name) != nullptr;
}

// tempHighWater is a count, not a number: handing out 4 raises it to 5, and Compile then declares
// r0 to r4. Only this mark is capped at kShaderTempRegisters, not the number returned.
int CShaderScript::NewTemp() {
    int number = nextTemp++;
    if (nextTemp > tempHighWater)
        tempHighWater = nextTemp > kShaderTempRegisters ? kShaderTempRegisters : nextTemp;
    return number;
}

// Compile calls this before each pass and again before a pixel shader. nextTemp is not rewound
// here.
void CShaderScript::ClearOperandCache() {
    operandCache.Clear();
    namedTempCount = 0;
}
