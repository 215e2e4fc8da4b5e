#pragma once
// The shader-script compiler: one object compiles one script of the engine's
// shader-script language into Direct3D 8 effect text (mode 0, what the engine
// loads), into ARB vertex-program text (mode 1) or into software vertex
// programs (mode 2).
//
// Expressions and operands stay texts throughout: the generators cut the
// statement text at its operators and write instruction lines as they go.
// The scratch pool, the working render-state block and the token areas are
// shared by every compiler object, so one compile runs at a time.
//
// Every fixed record and table has a limit; a script that would exceed one is
// refused: Compile returns false, errorText names the limit and GetText gives
// the empty text in every mode.
#include <cstdint>

#include "shader/RenderStateTable.h"
#include "shader/TextLines.h"

class CSoftVertexShader;

enum {
    SHADER_MODE_EFFECT = 0,
    SHADER_MODE_ARB = 1,
    SHADER_MODE_SOFTWARE = 2,
};

enum {
    SHADER_FLAG_ARB = 0x1,
    SHADER_FLAG_EFFECT = 0x2,
    SHADER_FLAG_MULTITEXTURE = 0x800,
    SHADER_FLAG_DOT3 = 0x1000,
    SHADER_FLAG_SHADERS = 0x2000,
    SHADER_FLAG_SOFTWARE = 0x4000,
    SHADER_FLAG_DCL = 0x10000,
};

// Needs of a technique, matched against the flags above.
enum {
    SHADER_NEED_DOT3 = 1,
    SHADER_NEED_MULTITEXTURE = 2,
    SHADER_NEED_SHADERS = 4,
};

// Vertex format flags of [VERTEXFORMAT].
enum {
    SHADER_FORMAT_XYZ = 0x4,
    SHADER_FORMAT_NORMAL = 0x8,
    SHADER_FORMAT_DIFFUSE = 0x10,
    SHADER_FORMAT_SPECULAR = 0x20,
    SHADER_FORMAT_TEX0 = 0x40,
    SHADER_FORMAT_TEX1 = 0x80,
    SHADER_FORMAT_TEX2 = 0x100,
    SHADER_FORMAT_BLEND = 0x8000,
    SHADER_FORMAT_MORPH = 0x20000,
};

// Kinds of the constant table (low 16 bits of a type word).
enum {
    SHADER_CONST_MATRIX = 1,
    SHADER_CONST_VECTOR = 2,
    SHADER_CONST_DWORD = 3,
};

constexpr int kShaderMaxConstRegisters = 128;
constexpr int kShaderMaxPsConsts = 8;
constexpr int kShaderMaxTextures = 16;
constexpr int kShaderMaxTechniques = 4;
constexpr int kShaderMaxPasses = 4;
constexpr int kShaderMaxPrograms = 8;
constexpr int kShaderMaxBindings = 16;
constexpr int kShaderValueTextSize = 256; // value texts of at most 255 characters
constexpr int kShaderMaxOperandText = 127;
constexpr int kShaderSectionSize = 64 * 1024;
constexpr int kShaderTempRegisters = 12; // r0 to r11
constexpr int kShaderIfElseTemp = 11;    // r11 holds the if/else selectors
constexpr int kShaderNameRecordSize = 32;

struct RegisterBinding {
    const char* name;
    const char* reg;
};

class CShaderScript {
  public:
    CShaderScript();
    ~CShaderScript();
    CShaderScript(const CShaderScript&) = delete;
    CShaderScript& operator=(const CShaderScript&) = delete;

    void Reset();
    bool Compile(const char* text, int flags);
    // A new text from malloc (the caller frees it): the effect in mode 0, the
    // ARB program of the pass in modes 1 and 2.
    char* GetText(int pass);
    void Clear();

    // Symbol tables.
    void DeclareConstant(const char* name, int kind);
    void DeclareConstantArray(const char* name, int kind, int length);
    const char* FindConstant(const char* name);
    int SetConstantValue(const char* name, const char* value);
    void DeclarePsConst(const char* name);
    const char* FindPsConst(const char* name);
    int SetPsConstValue(const char* name, const char* value);
    int FoundIndex() const { return foundIndex; }
    int NextPsConstIndex() const { return foundIndex; }
    void AddInputBinding(const char* name, const char* reg);
    void AddOutputBinding(const char* name, const char* reg);
    const RegisterBinding* FindInput(const char* name) const;
    const RegisterBinding* FindOutput(const char* name) const;
    void BindRegisters(int flags);
    bool IsOutputOperand(const char* operand) const;
    int NewTemp();
    int GetNamedTempCount() const { return namedTempCount; }
    void ClearOperandCache();

    // Section readers and macros.
    void ParseMacros(const char* text);

    // Code generation.
    void CompileBlock(const char* block, TextLineList* list);
    void DeclareTarget(const char* statement);
    void CompileStatement(const char* statement, TextLineList* list, bool last);
    const char* ExpandMacro(const MacroRecord* macro, const char* arguments, TextLineList* list);
    void EmitLine(TextLineList* list, const TextLine& line);
    const char* CompileExpression(const char* expression, const char* destination, TextLineList* list);
    const char* ResolveOperand(const char* operand);

    // Effect text writer.
    void OpenPass(int pass);
    void WriteRenderStates(int technique, int pass);
    void WriteVertexShaderHeader(int pass, int format, int outputs);
    void CloseVertexShader();
    void WritePixelShaderHeader(int pass, int format, int outputs);
    void ClosePixelShader();
    void ClosePass();

    // ARB output.
    void WriteArbParams();
    void BuildArbProgram(int pass);

    // Refuses the compile: the output is dropped and the message kept.
    void Refuse(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Refused() const { return refused; }

    int mode = SHADER_MODE_EFFECT;
    int foundIndex = 0;
    int foundSize = 1;
    int namedTempCount = 0;
    int nextTemp = 0;
    TextLineList lines;
    TextLineList arbCode[kShaderMaxPrograms];
    TextLineList arbParams;
    TextLineList arbTemps[kShaderMaxPrograms];
    int tempHighWater = 0;
    CSoftVertexShader* softPrograms[kShaderMaxPrograms] = {};
    CSoftVertexShader* currentSoftProgram = nullptr;
    int softOutputMask[kShaderMaxPrograms] = {};
    bool inMacro = false;
    char* psConstNames[kShaderMaxPsConsts] = {};
    char* psConstValues[kShaderMaxPsConsts] = {};
    char* constValues[kShaderMaxConstRegisters] = {};
    float psConstFloats[kShaderMaxPsConsts][4] = {};
    float constFloats[kShaderMaxConstRegisters][4] = {};
    char* constNames[kShaderMaxConstRegisters] = {};
    int32_t constTypes[kShaderMaxConstRegisters] = {};
    int constRegisterCount = 0;
    char* textureNames[kShaderMaxTextures] = {};
    int textureCount = 0;
    RegisterBinding inputBindings[kShaderMaxBindings] = {};
    int inputBindingCount = 0;
    RegisterBinding outputBindings[kShaderMaxBindings] = {};
    int outputBindingCount = 0;
    OperandCache operandCache;
    RenderStateBlock renderStates[kShaderMaxTechniques * kShaderMaxPasses];
    TextLineList* currentList = nullptr;
    int technique = 0;
    char errorText[2048] = {};
    MacroList macros;
    bool inPixelShader = false;
    int psConstCount = 0;
    int savedNextTemp = 0;
    // Working fields of the code generators.
    bool protectTarget = false;
    int phaseWritten = 0;
    bool effectForms = false; // the compile was given SHADER_FLAG_EFFECT
    // The small name record the owner frees (delete[]) after Clear.
    char* nameRecord = nullptr;

  private:
    void ClearTables();
    void ReadDefines(const char* text, int& position);
    const char* CompileFunction(const char* expression, const char* destination, TextLineList* list,
                                bool& matched);
    const char* CompileVertexFunction(const char* name, const char* expression, const char* destination,
                                      TextLineList* list);
    const char* CompilePixelFunction(const char* name, const char* expression, const char* destination,
                                     TextLineList* list);
    const char* CompileAddSubtract(const char* left, const char* right, char sign, const char* destination,
                                   TextLineList* list);
    const char* CompileBinary(char op, const char* left, const char* right, const char* destination,
                              TextLineList* list);
    const char* ValueOf(const char* argument, const char* into, TextLineList* list);
    const char* ValueOfFresh(const char* argument, TextLineList* list);
    const char* CompileTrig(const char* name, const char* argument, const char* destination,
                            TextLineList* list);
    const char* FreshTemp();
    void Emit(TextLineList* list, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void AddSoft(int operation, const char* destination, const char* first, const char* second);
    const char* Mnemonic(int row) const;

    bool refused = false;
    // Macros being expanded, innermost last: a call of one of them is refused.
    const MacroRecord* activeMacros[16] = {};
    int activeMacroCount = 0;
    int macroExpansions = 0;
    int generatedLines = 0;
};

// Text operations shared by the generators; results are scratch texts.
char* ScratchText();
void RestartScratchPool();
bool ScratchPoolExhausted();
char* ScratchPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* MakeSourceModifier(const char* operand, int kind);
bool IsSimpleOperand(const char* text);
int SplitAtPlusMinus(const char* text, char** left, char** right);
int SplitArguments(const char* text, char** pieces, int capacity);
void ArrayAccessPrefix(const char* operand, char** out, int* index);
const float* ParseVector4(const char* text);

// Scripts built into the client: the logo's mesh and beam.
extern const char kLogoMeshScript[];
extern const char kLogoBeamScript[];
