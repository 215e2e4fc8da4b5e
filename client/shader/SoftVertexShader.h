#pragma once
// A vertex program for the CPU: instruction records whose operands are bound
// to register slots when they are added, each carrying its operation's
// routine, so that a run does no parsing or dispatch by name.
#include <cstdint>

enum SoftOperation {
    SOFT_MOV,
    SOFT_ADD,
    SOFT_SUB,
    SOFT_MUL,
    SOFT_RCP,
    SOFT_RSQ,
    SOFT_SGE,
    SOFT_SLT,
    SOFT_M4X4,
    SOFT_M3X3,
    SOFT_CROSS,
    SOFT_MAX,
    SOFT_MIN,
    SOFT_DP3,
    SOFT_SIN,
    SOFT_COS,
    SOFT_TAN,
    SOFT_ASIN,
    SOFT_ACOS,
    SOFT_ATAN,
    SOFT_EXP,
    SOFT_LOG,
    SOFT_TGT,
    SOFT_FLOOR,
    SOFT_LIT,
    SOFT_PLANE,
    SOFT_EQUATION,
    SOFT_ABS,
    SOFT_OPERATIONS
};

constexpr int kSoftMaxInstructions = 128;
constexpr int kSoftConstants = 128;
constexpr int kSoftTemps = 12;
constexpr int kSoftMatrices = 128;
constexpr int kSoftInputs = 10;
constexpr int kSoftOutputs = 6; // oPos, oD0, oD1, oT0, oT1, oT2

enum SoftRegisterKind {
    SOFT_REG_NONE,
    SOFT_REG_TEMP,
    SOFT_REG_CONST,
    SOFT_REG_INPUT,
    SOFT_REG_OUTPUT,
    SOFT_REG_ADDRESS
};

struct SoftOperand {
    int kind = SOFT_REG_NONE;
    int number = 0;
    int components = 15;
    bool relative = false; // c[k+a0.x]: number holds k
};

class CSoftVertexShader;
struct SoftInstruction;
using SoftRoutine = void (*)(CSoftVertexShader* program, const SoftInstruction* instruction);

struct SoftInstruction {
    int32_t operation;
    SoftRoutine routine;
    float* destination;
    float* source1;
    float* source2;
    float* source2Matrix;
    int32_t destinationSet;
    int32_t source1Set;
    int32_t source2Set;
    int32_t relative; // 0 none, 1 the first source is indexed by a0.x, 2 the second
    int32_t relativeBase;
};

// One input of a run: register v<reg> with its first count components given.
struct SoftVertexAttribute {
    int reg;
    int count;
    float values[4];
};

class CSoftVertexShader {
  public:
    CSoftVertexShader();
    ~CSoftVertexShader();
    CSoftVertexShader(const CSoftVertexShader&) = delete;
    CSoftVertexShader& operator=(const CSoftVertexShader&) = delete;

    void CreateStreams();
    void FreeStreams();
    void SetConstant(int reg, float x, float y, float z, float w);
    float* GetRegister(int kind, int number);
    float* GetMatrix(int number);
    void SetMatrix(int number, const float values[16]);
    // False when an operand names a register outside the program (a temporary
    // from r12 on, a constant from c128 on) or the program is full.
    bool AddInstruction(int operation, const char* destination, const char* source1, const char* source2);
    // Loads the inputs (missing components 0, 0, 0, 1; absent registers all
    // zero but w 1), runs every record in order and gives oPos, oD0, oD1, oT0,
    // oT1 and oT2.
    void Run(const SoftVertexAttribute* inputs, int inputCount, float outputs[kSoftOutputs][4]);

    SoftInstruction instructions[kSoftMaxInstructions];
    int32_t instructionCount = 0;
    // Named registers: inputs v0, v3, v5, v6, v7, v8, v9, v1, v2, v4, outputs,
    // the address register.
    float inputs[kSoftInputs][4];
    float outputRegisters[kSoftOutputs][4];
    float address[4];
    float matrices[kSoftMatrices][16];
    float constants[kSoftConstants][4];
    float temps[kSoftTemps][4];
    uint8_t constantSet[kSoftConstants];
    uint8_t* streams[5] = {};
    // What a missing or out-of-range source reads.
    float zeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float discard[4];
    float zeroMatrix[16] = {};

    // Where a relative source reads: c[k + floor(a0.x)], zeros outside c0..c127.
    const float* RelativeConstant(int base) const;
    // The matrix slot of an indexed matrix operand: slot k + floor(a0.x), a
    // zero matrix outside the slots.
    const float* RelativeMatrix(int base) const;
};

bool ParseSoftOperand(const char* text, SoftOperand* operand);
float FloatAbs(float x);
