/*
 * Translates the words of a render-state section into a block of slots and tokens, and translates
 * those numbers back into keys and effect texts. ParseRenderStates looks a key up in the state
 * table and its value in the value table, then stores the token in the one working block. The
 * reverse lookups go from slot to key to effect name, and from token to value key to effect text.
 * The block, the error text and the hex text are shared statics that later calls overwrite.
 * Parsing does not clear the block, so ResetRenderStateBlock has to come first when old states
 * must not remain.
 */
#include "shader/RenderStateTable.h"

#include <cstdio>
#include <cstring>

#include "common/TextScan.h"
#include "shader/ShaderScript.h"

namespace {

struct StateRow {
    char key[24];
    int slot;
    const char* effectName;
};

// Tokens start at 500, above the byte values 0 to 255, so one int can hold either a named value or
// a hex number without confusion.
struct ValueRow {
    const char* key;
    int token;
    const char* effectText;
};

// Has to equal the number of add calls below: 12 filter, 8 address, 24 stage, 4 coordinate and 15
// single rows. The lookups walk the whole array, so each row must be filled.
constexpr int kStateRows = 63;

// Built once, in the order the lookups rely on (the first row of a key wins).
struct StateTable {
    StateRow rows[kStateRows];
    // effectName points into this array of the same object, so a copied table would still refer to
    // the original's names.
    char names[kStateRows][24];
    StateTable() {
        int n = 0;
        auto add = [&](const char* key, int slot, const char* name) {
            snprintf(rows[n].key, sizeof rows[n].key, "%s", key);
            rows[n].slot = slot;
            if (name) {
                snprintf(names[n], sizeof names[n], "%s", name);
                rows[n].effectName = names[n];
            } else {
                rows[n].effectName = nullptr;
            }
            n++;
        };
        char key[24];
        char name[24];
        const struct {
            const char* key;
            const char* name;
            int base;
        } filters[] = {{"MAG", "MagFilter", 32}, {"MIN", "MinFilter", 36}, {"MIP", "MipFilter", 28}};
        for (const auto& f : filters) {
            for (int i = 0; i < 4; i++) {
                snprintf(key, sizeof key, "%s[%d]", f.key, i);
                snprintf(name, sizeof name, "%s[%d]", f.name, i);
                add(key, f.base + i, name);
            }
        }
        for (int i = 0; i < 4; i++) {
            snprintf(key, sizeof key, "ADDRESSU[%d]", i);
            snprintf(name, sizeof name, "AddressU[%d]", i);
            add(key, 40 + i, name);
            snprintf(key, sizeof key, "ADDRESSV[%d]", i);
            snprintf(name, sizeof name, "AddressV[%d]", i);
            add(key, 44 + i, name);
        }
        const struct {
            const char* key;
            const char* name;
            int base;
        } stages[] = {{"COLOROP", "ColorOp", 12},     {"COLORARG1", "ColorArg1", 16},
                      {"COLORARG2", "ColorArg2", 20}, {"ALPHAOP", "AlphaOp", 0},
                      {"ALPHAARG1", "AlphaArg1", 4},  {"ALPHAARG2", "AlphaArg2", 8}};
        // The slots run by kind and not by stage: COLORARG2[3] is 20 + 3 = 23.
        for (int i = 0; i < 4; i++) {
            for (const auto& s : stages) {
                snprintf(key, sizeof key, "%s[%d]", s.key, i);
                snprintf(name, sizeof name, "%s[%d]", s.name, i);
                add(key, s.base + i, name);
            }
        }
        for (int i = 0; i < 4; i++) {
            snprintf(key, sizeof key, "TEXTURECOORDINATE[%d]", i);
            snprintf(name, sizeof name, "TexCoordIndex[%d]", i);
            add(key, 24 + i, name);
        }
        add("BLEND", 48, "AlphaBlendEnable");
        add("SRCBLEND", 49, "SrcBlend");
        add("DSTBLEND", 50, "DestBlend");
        add("CULL", 60, "CullMode");
        add("ZBUFFER", 51, "ZEnable");
        add("ZBUFFERWRITE", 52, "ZWriteEnable");
        add("RENDERTARGET", 61, nullptr);
        add("STENCIL", 62, nullptr);
        add("ZBIAS", 53, "Zbias");
        add("SHADEMODE", 54, "ShadeMode");
        add("ZFUNC", 55, "ZFunc");
        add("ALPHATEST", 56, "AlphaTestEnable");
        add("ALPHAREF", 57, "AlphaRef");
        add("ALPHAFUNC", 58, "AlphaFunc");
        add("DITHER", 59, "DitherEnable");
    }
};

const StateTable& States() {
    static const StateTable table;
    return table;
}

const ValueRow kValues[] = {
    {"UNDEFINED", 500, ""},
    {"MODULATE", 501, "Modulate"},
    {"BUMPENVMAPPING", 567, "BumpEnvMap"},
    {"ADD", 502, "Add"},
    {"DOT3", 503, "DotProduct3"},
    {"DIFFUSE", 511, "Diffuse"},
    {"SPECULAR", 512, "Specular"},
    {"TEXTURE", 510, "Texture"},
    {"CURRENT", 513, "Current"},
    {"DISABLE", 504, "Disable"},
    {"TRUE", 508, "True"},
    {"FALSE", 509, "False"},
    {"ZERO", 517, "Zero"},
    {"ONE", 518, "One"},
    {"INVSRCALPHA", 520, "InvSrcAlpha"},
    {"SRCALPHA", 519, "SrcAlpha"},
    {"INVDSTALPHA", 524, "InvDestAlpha"},
    {"DSTALPHA", 523, "DestAlpha"},
    {"INVSRCCOLOR", 522, "InvSrcColor"},
    {"SRCCOLOR", 521, "SrcColor"},
    {"INVDSTCOLOR", 526, "invDestColor"},
    {"DSTCOLOR", 525, "DestColor"},
    {"NONE", 514, "None"},
    {"CW", 515, "Cw"},
    {"CCW", 516, "Ccw"},
    {"ADDSIGNED", 505, "AddSigned"},
    {"MODULATE2X", 506, "Modulate2x"},
    {"SUBTRACT", 507, "Subtract"},
    {"TEXCOO0", 527, "0"},
    {"TEXCOO1", 528, "1"},
    {"TEXCOO2", 529, "2"},
    {"STENCIL", 530, ""},
    {"RENDER", 531, ""},
    {"BOTH", 532, ""},
    {"STENCIL_NOZTEST", 533, ""},
    {"ZBUFFER", 534, ""},
    {"INCREMENT", 535, ""},
    {"DECREMENT", 536, ""},
    {"SET_ONE", 537, ""},
    {"EQUAL_ZERO", 538, ""},
    {"EQUAL_ONE", 539, ""},
    {"ALWAYS", 540, "Always"},
    {"NOT_ONE", 541, ""},
    {"NOT_ZERO", 542, ""},
    {"LEQUAL_ONE", 543, ""},
    {"GEQUAL_ONE", 544, ""},
    {"SMOOTH", 547, "Gouraud"},
    {"FLAT", 548, "Flat"},
    {"OFFSET_0", 549, "0"},
    {"OFFSET_1", 550, "1"},
    {"OFFSET_2", 551, "2"},
    {"OFFSET_3", 552, "3"},
    {"OFFSET_4", 553, "4"},
    {"OFFSET_5", 554, "5"},
    {"OFFSET_6", 555, "6"},
    {"OFFSET_7", 556, "7"},
    {"NEVER", 557, "Never"},
    {"LESS", 558, "Less"},
    {"EQUAL", 559, "Equal"},
    {"LEQUAL", 560, "LessEqual"},
    {"GREATER", 561, "Greater"},
    {"NOTEQUAL", 562, "NotEqual"},
    {"GEQUAL", 563, "GreaterEqual"},
    {"SELECTARG1", 564, "SelectArg1"},
    {"SELECTARG2", 565, "SelectArg2"},
    {"CLAMP", 568, "Clamp"},
    {"REPEAT", 569, "Wrap"},
    {"LINEAR", 566, "Linear"},
};

RenderStateBlock workingBlock;
char workingError[kRenderStateErrorSize];
char hexValueText[5];

void SetWorkingError(const char* word) {
    // Cuts the word at 1000 characters; with the 12 fixed ones and the terminator that makes 1013,
    // within the 1024 of the buffer. A later error replaces an earlier one.
    snprintf(workingError, sizeof workingError, "Error: RS:'%.1000s'", word);
}

} // namespace

// Unset slots hold 500, the token of UNDEFINED, because 0 is a valid hex value.
void ResetRenderStateBlock(RenderStateBlock* block) {
    for (int i = 0; i < kRenderStateSlots; i++)
        block->states[i] = kRenderStateUndefined;
    for (int i = 0; i < kRenderStateTextureStages; i++)
        block->textures[i] = nullptr;
}

RenderStateBlock* WorkingRenderStateBlock() {
    return &workingBlock;
}
char* WorkingRenderStateError() {
    return workingError;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

char HexDigitChar(int value) {
    return "0123456789ABCDEF"[value & 15];
}

int FindStateSlot(const char* key) {
    for (const StateRow& row : States().rows) {
        if (strcmp(row.key, key) == 0) return row.slot;
    }
    return -1;
}

// Named values are tried first, then 0X with two digits. 0X80 gives 8 * 16 + 0 = 128, and 0X8
// gives the same because the missing digit is the low one. The prefix is matched in upper case, as
// ParseRenderStates delivers it.
int ParseStateValue(const char* text) {
    for (const ValueRow& row : kValues) {
        if (strcmp(row.key, text) == 0) return row.token;
    }
    if (text[0] == '0' && text[1] == 'X') {
        // A missing digit counts as 0; the terminator is never read past.
        int high = HexDigitValue(text[2]);
        int low = text[2] != '\0' ? HexDigitValue(text[3]) : 0;
        return high * 16 + low;
    }
    return -1;
}

const char* StateKeyBySlot(int slot) {
    for (const StateRow& row : States().rows) {
        if (row.slot == slot) return row.key;
    }
    return nullptr;
}

// Accepts null, so the result of StateKeyBySlot can be passed straight in. A null result means an
// unknown key or a state with no effect name.
const char* StateEffectName(const char* key) {
    if (!key) return nullptr;
    for (const StateRow& row : States().rows) {
        if (strcmp(row.key, key) == 0) return row.effectName;
    }
    return nullptr;
}

// Reverse of ParseStateValue: 128 gives 0x80 in a shared buffer that the next byte value
// overwrites, 508 gives TRUE from the table. The x is lower case, which is the spelling
// ValueEffectName lets through.
const char* StateValueKey(int value) {
    if (value >= 0 && value < 256) {
        hexValueText[0] = '0';
        hexValueText[1] = 'x';
        hexValueText[2] = HexDigitChar(value / 16);
        hexValueText[3] = HexDigitChar(value % 16);
        hexValueText[4] = '\0';
        return hexValueText;
    }
    for (const ValueRow& row : kValues) {
        if (row.token == value) return row.key;
    }
    return nullptr;
}

const char* ValueEffectName(const char* key) {
    if (!key) return nullptr;
    // A plain number is its own effect text.
    if (key[0] == '0' && key[1] == 'x') return key;
    for (const ValueRow& row : kValues) {
        if (strcmp(row.key, key) == 0) return row.effectText;
    }
    return nullptr;
}

// Reads keys and values from position until a word that starts with [ or the end of the text. An
// error makes the result false, but reading goes on, so the remaining states still take effect and
// the message names the last faulty word.
bool ParseRenderStates(const char* text, int& position, CShaderScript* compiler) {
    bool ok = true;
    RenderStateBlock* block = &workingBlock;
    char word[kTokenAreaSize];
    for (;;) {
        int remembered = position;
        char* next = NextWord(text, position);
        if (!next) break;
        CopyBounded(word, sizeof word, next);
        StripBlanks(word);
        ToUpper(word);
        if (word[0] == '[') {
            // Steps back before the header word so that the caller can read it again.
            position = remembered;
            return ok;
        }
        // TEXTURECOORDINATE[0] does not contain this text and goes through the slot table instead.
        if (Contains(word, "TEXTURE[")) {
            bool bound = false;
            char lastWord[kTokenAreaSize];
            CopyBounded(lastWord, sizeof lastWord, word);
            for (int i = 0; i < kRenderStateTextureStages && !bound; i++) {
                char expected[24];
                snprintf(expected, sizeof expected, "TEXTURE[%d]", i);
                if (strcmp(word, expected) != 0) continue;
                char* nameWord = NextWord(text, position);
                if (!nameWord) break;
                CopyBounded(lastWord, sizeof lastWord, nameWord);
                // The name keeps its case, unlike keys and values, since it is compared exactly
                // with the compiler's names.
                StripBlanks(lastWord);
                const char* found = nullptr;
                for (int t = 0; t < kShaderMaxTextures; t++) {
                    if (compiler->textureNames[t] && strcmp(compiler->textureNames[t], lastWord) == 0) {
                        found = compiler->textureNames[t];
                    }
                }
                // Stores the compiler's own pointer and not the local copy, so the block is usable
                // only while those names exist. An unknown name leaves null here and is reported
                // below.
                block->textures[i] = found;
                if (found) bound = true;
            }
            // The message carries the stage word when no name was read, as with a stage outside 0
            // to 15, and the texture name otherwise.
            if (!bound) {
                ok = false;
                SetWorkingError(lastWord);
            }
            continue;
        }
        int slot = FindStateSlot(word);
        // An unknown key is skipped alone, without an error; the word after it is then tried as a
        // key.
        if (slot < 0) continue;
        char* valueWord = NextWord(text, position);
        if (!valueWord) break;
        char value[kTokenAreaSize];
        CopyBounded(value, sizeof value, valueWord);
        StripBlanks(value);
        ToUpper(value);
        int token = ParseStateValue(value);
        if (token < 0) {
            ok = false;
            SetWorkingError(value);
        } else {
            block->states[slot] = token;
        }
    }
    position = static_cast<int>(strlen(text));
    return ok;
}
