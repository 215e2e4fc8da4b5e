/*
 * Runs vertex programs on the CPU, one vertex at a time. AddInstruction parses operand texts once
 * and turns each line into a record holding a routine pointer and direct pointers into the
 * object's register arrays; Run then loads the vertex inputs, calls the routines in order and
 * copies the output registers out. The template routines compute in double and narrow to float
 * when storing. Constants must be set before the instructions that name them are added, because
 * that decides whether a c operand means a constant or a matrix slot. Temporaries, address and
 * outputs live in the object and carry over from one run to the next.
 */
#include "shader/SoftVertexShader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/TextScan.h"

namespace {

// Sizes in bytes of streams[0] to streams[4], in that order. Whoever fills a stream must stay
// within its entry here.
constexpr int kStreamBytes[5] = {240000, 320000, 320000, 160000, 160000};

// Component c of a source read through its set: a single component is
// replicated, every other set reads the register unchanged.
inline double Coded(const float* s, int set, int c) {
    // The set is a bit mask, so the order and repetition of letters are already gone: .y and .yyyy
    // both arrive as 2 and give y everywhere, while .yx arrives as 3 and reads x, y, z, w in
    // place.
    switch (set) {
    case 1:
        return s[0];
    case 2:
        return s[1];
    case 4:
        return s[2];
    case 8:
        return s[3];
    default:
        return s[c];
    }
}

// The scalar of a source for the trigonometric operations.
inline double Scalar(const float* s, int set) {
    // A full set means x. Without this line the loop below would end on w, since it keeps the last
    // component named.
    if (set == 15) return s[0];
    double value = s[0];
    // The highest named component wins: set 6 (y and z) yields z. An empty set falls back to x.
    for (int c = 0; c < 4; c++) {
        if (set & (1 << c)) value = s[c];
    }
    return value;
}

// The two registers an instruction reads on this run, with relative addressing already resolved.
// The pointers refer to the program's own storage and own nothing.
struct Sources {
    const float* a;
    const float* b;
};

// A relative second source picks its matrix anew on each run; otherwise the slot was fixed when
// the instruction was added.
inline const float* MatrixOf(const CSoftVertexShader* p, const SoftInstruction* in) {
    return in->relative == 2 ? p->RelativeMatrix(in->relativeBase) : in->source2Matrix;
}

// Relative operands are resolved here and not in AddInstruction, because an earlier instruction of
// the same run may have changed the address register. A relative value of 1 means the first source
// is indexed, 2 the second.
inline Sources Read(const CSoftVertexShader* p, const SoftInstruction* in) {
    const float* a = in->source1;
    const float* b = in->source2;
    if (in->relative == 1) a = p->RelativeConstant(in->relativeBase);
    if (in->relative == 2) b = p->RelativeConstant(in->relativeBase);
    return {a, b};
}

// Stores four values through the write mask (15 writes all of them).
inline void Store(float* d, int mask, const double v[4]) {
    // Bit c stands for component c: mask 5 writes x and z, and y and w keep what they held.
    for (int c = 0; c < 4; c++) {
        if (mask & (1 << c)) d[c] = static_cast<float>(v[c]);
    }
}

// Applies op to each component pair after the source sets are honoured. Everything is computed
// into v before the store, so the destination may also be a source.
template <typename Op> void Componentwise(CSoftVertexShader* p, const SoftInstruction* in, int mask, Op op) {
    Sources s = Read(p, in);
    double v[4];
    for (int c = 0; c < 4; c++)
        v[c] = op(Coded(s.a, in->source1Set, c), Coded(s.b, in->source2Set, c));
    Store(in->destination, mask, v);
}

// Hands op the whole registers, so the source component sets play no part here; only the write
// mask counts. The temporary v again lets a cross or matrix product write over its own input.
template <typename Op> void Whole(CSoftVertexShader* p, const SoftInstruction* in, int mask, Op op) {
    Sources s = Read(p, in);
    double v[4];
    op(s.a, s.b, in, v);
    Store(in->destination, mask, v);
}

// Routines of operations 0 to 13 come in pairs: all four components, or the
// masked ones.
template <int kOp, bool kMasked> void Routine(CSoftVertexShader* p, const SoftInstruction* in) {
    // kOp and kMasked are template arguments, so each table entry is its own function and the
    // choice of operation costs nothing per vertex. The unmasked form ignores destinationSet.
    int mask = kMasked ? in->destinationSet : 15;
    switch (kOp) {
    case SOFT_MOV:
        Componentwise(p, in, mask, [](double a, double) { return a; });
        break;
    case SOFT_ADD:
        Componentwise(p, in, mask, [](double a, double b) { return a + b; });
        break;
    case SOFT_SUB:
        Componentwise(p, in, mask, [](double a, double b) { return a - b; });
        break;
    case SOFT_MUL:
        Componentwise(p, in, mask, [](double a, double b) { return a * b; });
        break;
    case SOFT_MAX:
        // A comparison with NaN is false, so the second operand is returned whenever either one is
        // NaN. The minimum below behaves the same way.
        Componentwise(p, in, mask, [](double a, double b) { return a > b ? a : b; });
        break;
    case SOFT_MIN:
        Componentwise(p, in, mask, [](double a, double b) { return a < b ? a : b; });
        break;
    case SOFT_RCP:
        // The reciprocal is taken of w and copied to all four components. A zero w is not caught
        // and gives an infinity.
        Whole(p, in, mask, [](const float* a, const float*, const SoftInstruction*, double v[4]) {
            double r = 1.0 / static_cast<double>(a[3]);
            for (int c = 0; c < 4; c++)
                v[c] = r;
        });
        break;
    case SOFT_RSQ:
        // The sign of w is dropped first, so 4 and -4 both give 0.5.
        Whole(p, in, mask, [](const float* a, const float*, const SoftInstruction*, double v[4]) {
            double r = 1.0 / std::sqrt(static_cast<double>(FloatAbs(a[3])));
            for (int c = 0; c < 4; c++)
                v[c] = r;
        });
        break;
    case SOFT_SGE:
        Whole(p, in, mask, [](const float* a, const float* b, const SoftInstruction*, double v[4]) {
            for (int c = 0; c < 4; c++)
                v[c] = a[c] >= b[c] ? 1.0 : 0.0;
        });
        break;
    case SOFT_SLT:
        Whole(p, in, mask, [](const float* a, const float* b, const SoftInstruction*, double v[4]) {
            for (int c = 0; c < 4; c++)
                v[c] = a[c] < b[c] ? 1.0 : 0.0;
        });
        break;
    case SOFT_M4X4:
        // Multiplies a row vector by a matrix stored row by row, so the translation sits in m[12]
        // to m[14]. With a = (1, 2, 3, 1) and an identity matrix whose m[12] is 5, x becomes 1 + 5
        // = 6.
        Whole(p, in, mask, [p](const float* a, const float*, const SoftInstruction* i, double v[4]) {
            const float* m = MatrixOf(p, i);
            for (int j = 0; j < 4; j++) {
                double sum = 0.0;
                for (int k = 0; k < 4; k++)
                    sum += static_cast<double>(a[k]) * m[4 * k + j];
                v[j] = sum;
            }
        });
        break;
    case SOFT_M3X3:
        // Uses the same layout with a stride of four, but skips the fourth row and column, so
        // translation has no effect and w becomes 0.
        Whole(p, in, mask, [p](const float* a, const float*, const SoftInstruction* i, double v[4]) {
            const float* m = MatrixOf(p, i);
            for (int j = 0; j < 3; j++) {
                double sum = 0.0;
                for (int k = 0; k < 3; k++)
                    sum += static_cast<double>(a[k]) * m[4 * k + j];
                v[j] = sum;
            }
            v[3] = 0.0;
        });
        break;
    case SOFT_CROSS:
        Whole(p, in, mask, [](const float* a, const float* b, const SoftInstruction*, double v[4]) {
            v[0] = static_cast<double>(a[1]) * b[2] - static_cast<double>(a[2]) * b[1];
            v[1] = static_cast<double>(a[2]) * b[0] - static_cast<double>(a[0]) * b[2];
            v[2] = static_cast<double>(a[0]) * b[1] - static_cast<double>(a[1]) * b[0];
            v[3] = 0.0;
        });
        break;
    case SOFT_DP3:
        Whole(p, in, mask, [](const float* a, const float* b, const SoftInstruction*, double v[4]) {
            double d = static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] +
                       static_cast<double>(a[2]) * b[2];
            for (int c = 0; c < 4; c++)
                v[c] = d;
        });
        break;
    default:
        break;
    }
}

// Takes one number from the first source, applies the function in radians and spreads the result
// over the components in the write mask.
template <int kOp> void ScalarRoutine(CSoftVertexShader* p, const SoftInstruction* in) {
    Sources s = Read(p, in);
    double x = Scalar(s.a, in->source1Set);
    double r = 0.0;
    switch (kOp) {
    case SOFT_SIN:
        r = std::sin(x);
        break;
    case SOFT_COS:
        r = std::cos(x);
        break;
    case SOFT_TAN:
        r = std::tan(x);
        break;
    case SOFT_ASIN:
        r = std::asin(x);
        break;
    case SOFT_ACOS:
        r = std::acos(x);
        break;
    case SOFT_ATAN:
        r = std::atan(x);
        break;
    default:
        break;
    }
    double v[4] = {r, r, r, r};
    Store(in->destination, in->destinationSet, v);
}

// Two to the power of w: a w of 3 gives 8.
void ExpRoutine(CSoftVertexShader* p, const SoftInstruction* in) {
    Sources s = Read(p, in);
    double r = std::exp2(static_cast<double>(s.a[3]));
    double v[4] = {r, r, r, r};
    Store(in->destination, in->destinationSet, v);
}

// Base-2 logarithm of the magnitude of w, so 8 and -8 both give 3. Zero gives a large negative
// finite number in place of minus infinity, which would turn into NaN if later multiplied by zero.
void LogRoutine(CSoftVertexShader* p, const SoftInstruction* in) {
    Sources s = Read(p, in);
    float w = FloatAbs(s.a[3]);
    double r = w == 0.0f ? -1000000000.0 : std::log2(static_cast<double>(w));
    double v[4] = {r, r, r, r};
    Store(in->destination, in->destinationSet, v);
}

// Removes from a its part along b, which leaves a vector perpendicular to b when b has unit
// length. With a = (1, 1, 0) and b = (0, 1, 0) the dot product is 1 and the result (1, 0, 0). The
// result is not normalized.
void TgtRoutine(CSoftVertexShader* p, const SoftInstruction* in) {
    Sources s = Read(p, in);
    const float* a = s.a;
    const float* b = s.b;
    double d = static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] +
               static_cast<double>(a[2]) * b[2];
    double v[4] = {a[0] - b[0] * d, a[1] - b[1] * d, a[2] - b[2] * d, 0.0};
    Store(in->destination, in->destinationSet, v);
}

// Gives 2 for 2.7 and -2 for -2.7, unlike the std::floor used for relative addressing. NaN fails
// both range tests and passes through unchanged.
void FloorRoutine(CSoftVertexShader* p, const SoftInstruction* in) {
    Sources s = Read(p, in);
    double v[4];
    for (int c = 0; c < 4; c++) {
        // Truncation toward zero through a 32-bit integer; values beyond its
        // range stay as they are instead of overflowing the conversion.
        double x = s.a[c];
        v[c] = (x > -2147483648.0 && x < 2147483648.0) ? static_cast<double>(static_cast<int32_t>(x)) : x;
    }
    Store(in->destination, in->destinationSet, v);
}

// Lighting coefficients: x of the source is the diffuse term, y the specular base and w the
// exponent. A source with x = 0.5, y = 0.5 and w = 2 gives (1, 0.5, 0.25, 1); an x of zero or less
// clears both middle terms. All four components are written whatever the mask.
void LitRoutine(CSoftVertexShader* p, const SoftInstruction* in) {
    Sources s = Read(p, in);
    const float* a = s.a;
    double power = a[3];
    const double limit = 128.0 - 1.0 / 256.0;
    // The exponent is held within plus or minus 127.99609375 before pow sees it.
    if (power > limit) power = limit;
    if (power < -limit) power = -limit;
    double v[4] = {1.0, a[0] > 0.0f ? a[0] : 0.0,
                   (a[0] > 0.0f && a[1] > 0.0f) ? std::pow(static_cast<double>(a[1]), power) : 0.0, 1.0};
    Store(in->destination, 15, v);
}

// Evaluates plane b at point a, taking a's w as 1. The point (1, 2, 3) against the plane (0, 1, 0,
// -2) gives 2 - 2 = 0, so it lies on the plane.
void PlaneRoutine(CSoftVertexShader* p, const SoftInstruction* in) {
    Sources s = Read(p, in);
    const float* a = s.a;
    const float* b = s.b;
    double d = static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] +
               static_cast<double>(a[2]) * b[2] + b[3];
    double v[4] = {d, d, d, d};
    Store(in->destination, 15, v);
}

// Builds the plane with normal a through point b, in the form PlaneRoutine evaluates. Normal (0,
// 1, 0) and point (5, 2, 7) give (0, 1, 0, -2).
void EquationRoutine(CSoftVertexShader* p, const SoftInstruction* in) {
    Sources s = Read(p, in);
    const float* a = s.a;
    const float* b = s.b;
    double d = static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] +
               static_cast<double>(a[2]) * b[2];
    double v[4] = {a[0], a[1], a[2], -d};
    Store(in->destination, 15, v);
}

void AbsRoutine(CSoftVertexShader* p, const SoftInstruction* in) {
    Sources s = Read(p, in);
    double v[4];
    for (int c = 0; c < 4; c++)
        v[c] = FloatAbs(s.a[c]);
    Store(in->destination, 15, v);
}

// Indexed directly by operation number, so the rows must stand in the order of the SOFT_ values.
// Column 0 serves a full destination set and column 1 a partial one; from the sine row on both
// hold the same routine, which deals with the mask itself.
const SoftRoutine kRoutines[SOFT_OPERATIONS][2] = {
    {Routine<SOFT_MOV, false>, Routine<SOFT_MOV, true>},
    {Routine<SOFT_ADD, false>, Routine<SOFT_ADD, true>},
    {Routine<SOFT_SUB, false>, Routine<SOFT_SUB, true>},
    {Routine<SOFT_MUL, false>, Routine<SOFT_MUL, true>},
    {Routine<SOFT_RCP, false>, Routine<SOFT_RCP, true>},
    {Routine<SOFT_RSQ, false>, Routine<SOFT_RSQ, true>},
    {Routine<SOFT_SGE, false>, Routine<SOFT_SGE, true>},
    {Routine<SOFT_SLT, false>, Routine<SOFT_SLT, true>},
    {Routine<SOFT_M4X4, false>, Routine<SOFT_M4X4, true>},
    {Routine<SOFT_M3X3, false>, Routine<SOFT_M3X3, true>},
    {Routine<SOFT_CROSS, false>, Routine<SOFT_CROSS, true>},
    {Routine<SOFT_MAX, false>, Routine<SOFT_MAX, true>},
    {Routine<SOFT_MIN, false>, Routine<SOFT_MIN, true>},
    {Routine<SOFT_DP3, false>, Routine<SOFT_DP3, true>},
    {ScalarRoutine<SOFT_SIN>, ScalarRoutine<SOFT_SIN>},
    {ScalarRoutine<SOFT_COS>, ScalarRoutine<SOFT_COS>},
    {ScalarRoutine<SOFT_TAN>, ScalarRoutine<SOFT_TAN>},
    {ScalarRoutine<SOFT_ASIN>, ScalarRoutine<SOFT_ASIN>},
    {ScalarRoutine<SOFT_ACOS>, ScalarRoutine<SOFT_ACOS>},
    {ScalarRoutine<SOFT_ATAN>, ScalarRoutine<SOFT_ATAN>},
    {ExpRoutine, ExpRoutine},
    {LogRoutine, LogRoutine},
    {TgtRoutine, TgtRoutine},
    {FloorRoutine, FloorRoutine},
    {LitRoutine, LitRoutine},
    {PlaneRoutine, PlaneRoutine},
    {EquationRoutine, EquationRoutine},
    {AbsRoutine, AbsRoutine},
};

// The decimal number at the start of the text, held at 100000 for longer
// ones (outside every register file); false when there is none.
bool ReadRegisterNumber(const char* text, int* number) {
    int value = 0;
    int digits = 0;
    while (text[digits] >= '0' && text[digits] <= '9') {
        // Once five digits are read, any further digit pins the value at 100000, so a long digit
        // string cannot overflow the int: 123456 goes through 12345 and then becomes 100000.
        value = value >= 10000 ? 100000 : value * 10 + (text[digits] - '0');
        digits++;
    }
    *number = value;
    return digits > 0;
}

} // namespace

// Negative zero and NaN fail the comparison and come back unchanged.
float FloatAbs(float x) {
    if (x < 0.0f) return -x;
    return x;
}

// Splits an operand into register kind, number and component set. False means malformed text, but
// AddInstruction goes by the kind alone, which is then SOFT_REG_NONE. Whether the number fits its
// register file is left to the caller.
bool ParseSoftOperand(const char* text, SoftOperand* operand) {
    *operand = SoftOperand();
    bool negated = false;
    if (text[0] == '-') {
        negated = true;
        text++;
    }
    // The component letters are searched for only after a closing bracket, because the index has a
    // point of its own. In c[12+a0.x].x the bracket closes at 9 and the point lies 1 further on,
    // so the letters start at 11.
    int close = IndexOfChar(text, ']');
    int point = close >= 0 ? IndexOfChar(text + close, '.') : IndexOfChar(text, '.');
    if (point >= 0) {
        const char* letters = close >= 0 ? text + close + point + 1 : text + point + 1;
        int set = 0;
        for (const char* p = letters; *p; p++) {
            switch (*p) {
            case 'x':
            case 'X':
                set |= 1;
                break;
            case 'y':
            case 'Y':
                set |= 2;
                break;
            case 'z':
            case 'Z':
                set |= 4;
                break;
            case 'w':
            case 'W':
                set |= 8;
                break;
            default:
                break;
            }
        }
        operand->components = set;
    }
    char name[64];
    int n = 0;
    // The name ends at the bracket or the point: r3.xy leaves r3 and c[12+a0.x] leaves just c.
    while (text[n] && text[n] != '[' && text[n] != '.' && n < 63) {
        name[n] = text[n];
        n++;
    }
    name[n] = '\0';
    bool valid = true;
    switch (name[0]) {
    case 'r':
        operand->kind = SOFT_REG_TEMP;
        // Only digits may follow the letter, so r1x is malformed while r12 gives number 12.
        valid = ReadRegisterNumber(name + 1, &operand->number) &&
                name[1 + strspn(name + 1, "0123456789")] == '\0';
        break;
    case 'c':
        operand->kind = SOFT_REG_CONST;
        if (IndexOfChar(text, '[') >= 0) {
            operand->relative = true;
            const char* inside = GetBracketText(text);
            operand->number = 0;
            int plus = inside ? IndexOfChar(inside, '+') : -1;
            // The base must come first inside the brackets and be followed by a plus sign:
            // c[12+a0.x] gives base 12.
            if (!inside || plus < 0 || !ReadRegisterNumber(inside, &operand->number)) valid = false;
        } else {
            valid = ReadRegisterNumber(name + 1, &operand->number) &&
                    name[1 + strspn(name + 1, "0123456789")] == '\0';
        }
        break;
    case 'o': {
        static const char* const outputs[kSoftOutputs] = {"oPos", "oD0", "oD1", "oT0", "oT1", "oT2"};
        operand->kind = SOFT_REG_NONE;
        // A name that matches none of the outputs keeps SOFT_REG_NONE, yet the text still counts
        // as valid.
        for (int i = 0; i < kSoftOutputs; i++) {
            if (strcmp(name, outputs[i]) == 0) {
                operand->kind = SOFT_REG_OUTPUT;
                operand->number = i;
            }
        }
        break;
    }
    case 'v':
        operand->kind = SOFT_REG_INPUT;
        // Input registers take exactly one digit; GetRegister later checks it against the number
        // of inputs.
        valid = name[1] >= '0' && name[1] <= '9' && name[2] == '\0';
        operand->number = name[1] - '0';
        break;
    case 'a':
        operand->kind = SOFT_REG_ADDRESS;
        break;
    default:
        operand->kind = SOFT_REG_NONE;
        break;
    }
    if (!valid || negated) operand->kind = SOFT_REG_NONE;
    return valid;
}

CSoftVertexShader::CSoftVertexShader() {
    for (float* m : matrices) {
        // Elements 0, 5, 10 and 15 form the diagonal, so each matrix slot starts as the identity.
        for (int i = 0; i < 16; i++)
            m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    memset(constantSet, 0, sizeof constantSet);
    memset(constants, 0, sizeof constants);
    memset(temps, 0, sizeof temps);
    memset(inputs, 0, sizeof inputs);
    memset(outputRegisters, 0, sizeof outputRegisters);
    memset(address, 0, sizeof address);
    memset(instructions, 0, sizeof instructions);
}

CSoftVertexShader::~CSoftVertexShader() {
    FreeStreams();
}

// May be called again: the earlier buffers are freed before new ones are allocated.
void CSoftVertexShader::CreateStreams() {
    for (int i = 0; i < 5; i++) {
        free(streams[i]);
        // Nothing reads the streams before a caller fills them: they are not cleared.
        streams[i] = static_cast<uint8_t*>(malloc(static_cast<size_t>(kStreamBytes[i])));
    }
    // Only the marks are cleared, not the values. Instructions added from here on see a constant
    // as unset until SetConstant is called for it again.
    memset(constantSet, 0, sizeof constantSet);
}

// Also empties the program, so instructions must be added again before Run does any work.
// Registers, constants and matrices keep their values.
void CSoftVertexShader::FreeStreams() {
    for (uint8_t*& stream : streams) {
        free(stream);
        stream = nullptr;
    }
    instructionCount = 0;
}

// Numbers outside the constant file are ignored. Instructions that already point at the register
// see new values on the next run.
void CSoftVertexShader::SetConstant(int reg, float x, float y, float z, float w) {
    if (reg < 0 || reg >= kSoftConstants) return;
    constants[reg][0] = x;
    constants[reg][1] = y;
    constants[reg][2] = z;
    constants[reg][3] = w;
    constantSet[reg] = 1;
}

float* CSoftVertexShader::GetRegister(int kind, int number) {
    switch (kind) {
    case SOFT_REG_TEMP:
        return number >= 0 && number < kSoftTemps ? temps[number] : nullptr;
    case SOFT_REG_CONST:
        // An unset constant yields null just as a bad number does; AddInstruction relies on this
        // to take the number as a matrix slot for a second source.
        return number >= 0 && number < kSoftConstants && constantSet[number] ? constants[number] : nullptr;
    case SOFT_REG_INPUT:
        return number >= 0 && number < kSoftInputs ? inputs[number] : nullptr;
    case SOFT_REG_OUTPUT:
        return number >= 0 && number < kSoftOutputs ? outputRegisters[number] : nullptr;
    case SOFT_REG_ADDRESS:
        return address;
    default:
        return nullptr;
    }
}

float* CSoftVertexShader::GetMatrix(int number) {
    return number >= 0 && number < kSoftMatrices ? matrices[number] : nullptr;
}

// Copies sixteen floats into the slot; a number out of range changes nothing. Instructions hold
// pointers to the slot, so a matrix can be replaced between runs without adding them again.
void CSoftVertexShader::SetMatrix(int number, const float values[16]) {
    if (float* m = GetMatrix(number)) memcpy(m, values, 16 * sizeof(float));
}

// The base counts whole matrices, not registers: base 4 with an address x of 2.7 floors to 2 and
// gives slot 6.
const float* CSoftVertexShader::RelativeMatrix(int base) const {
    double index = std::floor(static_cast<double>(address[0])) + base;
    // The test is written as a negation so that a NaN address also ends at the zero matrix, before
    // the conversion to int.
    if (!(index >= 0.0 && index < kSoftMatrices)) return zeroMatrix;
    return matrices[static_cast<int>(index)];
}

// Indexes single registers in the same way, with zeros for a position outside the file. The set
// marks are not consulted here.
const float* CSoftVertexShader::RelativeConstant(int base) const {
    double index = std::floor(static_cast<double>(address[0])) + base;
    if (!(index >= 0.0 && index < kSoftConstants)) return zeros;
    return constants[static_cast<int>(index)];
}

// Appends one instruction, or returns false when the program is full, the operation is unknown or
// a register number is too large. The count rises only at the end, so a refused instruction leaves
// a half-filled slot that the next call overwrites.
bool CSoftVertexShader::AddInstruction(int operation, const char* destination, const char* source1,
                                       const char* source2) {
    if (instructionCount >= kSoftMaxInstructions || operation < 0 || operation >= SOFT_OPERATIONS)
        return false;
    SoftInstruction& in = instructions[instructionCount];
    in = SoftInstruction();
    in.operation = operation;
    // A register number past the program's files refuses the instruction.
    auto inRange = [](const SoftOperand& o) {
        if (o.kind == SOFT_REG_TEMP) return o.number < kSoftTemps;
        // A relative base passes unchecked, since the final index is known only at run time and is
        // tested there.
        if (o.kind == SOFT_REG_CONST) return o.relative || o.number < kSoftConstants;
        return true;
    };
    SoftOperand d;
    ParseSoftOperand(destination ? destination : "", &d);
    if (!inRange(d)) return false;
    in.destination = GetRegister(d.kind, d.number);
    // An unusable destination gets a dummy target, so the routines can store without a null test.
    if (!in.destination) in.destination = discard;
    in.destinationSet = d.components;

    SoftOperand s1;
    ParseSoftOperand(source1 ? source1 : "", &s1);
    if (!inRange(s1)) return false;
    in.source1Set = s1.components;
    // Until the run resolves it, a relative source points at zeros. The record has room for one
    // relative base, and a relative second source takes it over.
    if (s1.kind == SOFT_REG_CONST && s1.relative) {
        in.relative = 1;
        in.relativeBase = s1.number;
        in.source1 = zeros;
    } else {
        in.source1 = GetRegister(s1.kind, s1.number);
        if (!in.source1) in.source1 = zeros;
    }

    // These defaults serve operations with a single source: the routines read a second register
    // regardless, so the pointer must be valid.
    in.source2 = zeros;
    in.source2Matrix = matrices[0];
    in.source2Set = 15;
    if (source2) {
        SoftOperand s2;
        ParseSoftOperand(source2, &s2);
        if (!inRange(s2)) return false;
        in.source2Set = s2.components;
        if (s2.kind == SOFT_REG_CONST && s2.relative) {
            in.relative = 2;
            in.relativeBase = s2.number;
            // For the matrix products the index picks the matrix slot instead.
        } else if (float* reg = GetRegister(s2.kind, s2.number)) {
            in.source2 = reg;
        } else if (s2.kind == SOFT_REG_CONST) {
            // A constant never given a value names a matrix slot by the same number: c4 picks
            // matrices[4]. As a plain vector the operand still reads zeros.
            in.source2Matrix = matrices[s2.number];
        }
    }
    in.routine = kRoutines[operation][in.destinationSet == 15 ? 0 : 1];
    instructionCount++;
    return true;
}

// Processes one vertex. The outputs argument must have room for every output register, since the
// whole block is copied.
void CSoftVertexShader::Run(const SoftVertexAttribute* attributes, int attributeCount,
                            float outputs[kSoftOutputs][4]) {
    // Inputs the caller does not supply read as (0, 0, 0, 1), and nothing is left over from the
    // previous vertex.
    for (float* v : inputs) {
        v[0] = v[1] = v[2] = 0.0f;
        v[3] = 1.0f;
    }
    for (int i = 0; i < attributeCount; i++) {
        const SoftVertexAttribute& a = attributes[i];
        if (a.reg < 0 || a.reg >= kSoftInputs) continue;
        // Short attributes are filled up in the same pattern: two values (u, v) become (u, v, 0,
        // 1).
        for (int c = 0; c < 4; c++)
            inputs[a.reg][c] = c < a.count ? a.values[c] : (c == 3 ? 1.0f : 0.0f);
    }
    for (int i = 0; i < instructionCount; i++)
        instructions[i].routine(this, &instructions[i]);
    // Components the program did not write still hold the value of an earlier run, or zero on the
    // first. The size comes from the member array because the parameter is only a pointer.
    memcpy(outputs, outputRegisters, sizeof outputRegisters);
}
