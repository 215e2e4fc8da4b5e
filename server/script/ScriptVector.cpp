// The script's own vectors and matrices: the value of a struct expression,
// its operations, struct assignment and the methods that set a matrix or a
// vector in place. A vector times a matrix is a row vector (x, y, z, 1), so a
// translation lies in a41, a42, a43; a matrix times a vector is a column.
#include <cmath>
#include <cstring>

#include "server/script/ScriptAccess.h"
#include "server/script/ScriptRange.h"

namespace {

constexpr int kVectorType = 0;
constexpr int kMatrixType = 1;
constexpr int kMethodArguments = 3;

// Kinds of a value: 0 vector, 1 matrix, 2 scalar. The memset clears the fields that the kind does
// not use, so reading them gives 0 and not garbage.
ScriptStructValue Scalar(float value) {
    ScriptStructValue v;
    memset(&v, 0, sizeof v);
    v.kind = 2;
    v.scalar = value;
    return v;
}

ScriptStructValue Vector(float x, float y, float z) {
    ScriptStructValue v = Scalar(0.0f);
    v.kind = 0;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

bool BothVectors(const ScriptStructValue& l, const ScriptStructValue& r) {
    return l.kind == 0 && r.kind == 0;
}
bool BothScalars(const ScriptStructValue& l, const ScriptStructValue& r) {
    return l.kind == 2 && r.kind == 2;
}

// Sums and differences always give a vector; two scalars give their scalar,
// and any other pair the zero vector.
ScriptStructValue Subtract(const ScriptStructValue& l, const ScriptStructValue& r) {
    if (BothVectors(l, r)) return Vector(l.x - r.x, l.y - r.y, l.z - r.z);
    if (BothScalars(l, r)) return Scalar(l.scalar - r.scalar);
    return Vector(0.0f, 0.0f, 0.0f);
}

int TextLength(const char* text) {
    return text ? static_cast<int>(strlen(text)) : 0;
}

// Returns the first of the operators at parenthesis depth 0, or -1. The test for '\0' is needed
// because strchr also matches the terminator of ops.
int FindTopLevel(const char* text, int start, int length, const char* ops) {
    int depth = 0;
    for (int i = start; i < start + length; i++) {
        char c = text[i];
        if (c == '(')
            depth++;
        else if (c == ')')
            depth--;
        else if (depth == 0 && c != '\0' && strchr(ops, c))
            return i;
    }
    return -1;
}

// The first word of struct element `element` of a struct variable whose
// elements hold at least `words` floats, or null.
float* StructElement(const ScriptFunction& f, ScriptValue* v, int element, int words) {
    const ScriptStructType* type = StructTypeOf(f, v);
    if (!type || !v->floatStorage) return nullptr;
    // The type's size is in bytes, four per float. For a type of 64 bytes an element takes 16
    // floats, so element 2 starts at float 32.
    int size = type->size / 4;
    if (size < words || element < 0 || element >= v->count) return nullptr;
    return v->floatStorage + static_cast<long>(element) * size;
}

} // namespace

void ScriptStructValue::SetMatrix(const float values[16]) {
    memcpy(m, values, sizeof m);
    kind = 1;
}

ScriptStructValue ScriptStructValue::Multiply(const ScriptStructValue& l, const ScriptStructValue& r) {
    if (l.kind == 1 && r.kind == 1) {
        // Starting from Scalar clears x, y and z; SetMatrix then switches the kind to matrix.
        // Storage is row by row: element (row, col) lies at row * 4 + col.
        ScriptStructValue p = Scalar(0.0f);
        float product[16];
        for (int row = 0; row < 4; row++) {
            for (int col = 0; col < 4; col++) {
                float sum = l.m[row * 4] * r.m[col];
                for (int k = 1; k < 4; k++)
                    sum += l.m[row * 4 + k] * r.m[k * 4 + col];
                product[row * 4 + col] = sum;
            }
        }
        p.SetMatrix(product);
        return p;
    }
    // The implied fourth component 1 adds the fourth row: (1, 2, 3) times a translation by (10, 0,
    // 0) gives (11, 2, 3). The fourth column is not used, and nothing is divided by it.
    if (l.kind == 0 && r.kind == 1) {
        const float* a = r.m;
        return Vector(l.x * a[0] + l.y * a[4] + l.z * a[8] + a[12],
                      l.x * a[1] + l.y * a[5] + l.z * a[9] + a[13],
                      l.x * a[2] + l.y * a[6] + l.z * a[10] + a[14]);
    }
    // Here the constant part comes from the fourth column, so a matrix from the translation
    // method, which fills the fourth row, leaves the vector unmoved.
    if (l.kind == 1 && r.kind == 0) {
        const float* a = l.m;
        return Vector(a[0] * r.x + a[1] * r.y + a[2] * r.z + a[3],
                      a[4] * r.x + a[5] * r.y + a[6] * r.z + a[7],
                      a[8] * r.x + a[9] * r.y + a[10] * r.z + a[11]);
    }
    if (l.kind == 2 && r.kind == 0) return Vector(l.scalar * r.x, l.scalar * r.y, l.scalar * r.z);
    if (l.kind == 0 && r.kind == 2) return Vector(l.x * r.scalar, l.y * r.scalar, l.z * r.scalar);
    if (BothScalars(l, r)) return Scalar(l.scalar * r.scalar);
    // A matrix with a scalar, or two vectors: no product is defined.
    return Scalar(0.0f);
}

ScriptStructValue ScriptStructValue::Add(const ScriptStructValue& l, const ScriptStructValue& r) {
    if (BothVectors(l, r)) return Vector(l.x + r.x, l.y + r.y, l.z + r.z);
    if (BothScalars(l, r)) return Scalar(l.scalar + r.scalar);
    return Vector(0.0f, 0.0f, 0.0f);
}

ScriptStructValue ScriptStructValue::Cross(const ScriptStructValue& l, const ScriptStructValue& r) {
    // The order of the operands matters: (1, 0, 0) ^ (0, 1, 0) is (0, 0, 1), swapped it is (0, 0,
    // -1).
    if (!BothVectors(l, r)) return Vector(0.0f, 0.0f, 0.0f);
    return Vector(l.y * r.z - l.z * r.y, l.z * r.x - l.x * r.z, l.x * r.y - l.y * r.x);
}

ScriptStructValue ScriptStructValue::Dot(const ScriptStructValue& l, const ScriptStructValue& r) {
    if (!BothVectors(l, r)) return Scalar(0.0f);
    return Scalar(l.x * r.x + l.y * r.y + l.z * r.z);
}

// Evaluates encoded text directly, without a tree: it strips parentheses, splits at an operator
// outside parentheses, evaluates both sides recursively and combines them. '+' and '-' bind
// weakest, then '*', '^' and '|', then '/' and '%'. What cannot be split is a whole vector or
// matrix variable or goes to float evaluation.
ScriptStructValue ScriptFunction::EvalStructRange(const char* text, int start, int length) {
    if (!text || length <= 0) return Scalar(0.0f);
    while (length >= 2 && (AnalyseRange(text, start, length) & kRangeParenthesised)) {
        start++;
        length -= 2;
    }
    if (length <= 0) return Scalar(0.0f);
    int end = start + length;
    if (AnalyseRange(text, start, length) & kRangeHasOperator) {
        int p = FindTopLevel(text, start, length, "+-");
        if (p >= 0) {
            ScriptStructValue value = EvalStructRange(text, start, p - start);
            if (text[p] == '+')
                return ScriptStructValue::Add(value, EvalStructRange(text, p + 1, end - p - 1));
            int pos = p + 1;
            // Subtractions are folded from the left: a - b - c is (a - b) - c. A '+' ends the loop
            // and the rest is evaluated as one operand, so a - b + c - d is (a - b) + (c - d).
            for (;;) {
                int q = FindTopLevel(text, pos, end - pos, "+-");
                if (q < 0) return Subtract(value, EvalStructRange(text, pos, end - pos));
                value = Subtract(value, EvalStructRange(text, pos, q - pos));
                if (text[q] == '+')
                    return ScriptStructValue::Add(value, EvalStructRange(text, q + 1, end - q - 1));
                pos = q + 1;
            }
        }
        // The three operators share one level and the first one splits, so the right side is
        // worked out as a unit: a | b ^ c is a | (b ^ c), the scalar triple product.
        p = FindTopLevel(text, start, length, "*^|");
        if (p >= 0) {
            ScriptStructValue l = EvalStructRange(text, start, p - start);
            ScriptStructValue r = EvalStructRange(text, p + 1, end - p - 1);
            if (text[p] == '*') return ScriptStructValue::Multiply(l, r);
            if (text[p] == '^') return ScriptStructValue::Cross(l, r);
            return ScriptStructValue::Dot(l, r);
        }
        p = FindTopLevel(text, start, length, "/%");
        if (p >= 0) {
            // No struct operation divides: two scalars divide as float evaluation
            // does, anything else gives 0.
            ScriptStructValue l = EvalStructRange(text, start, p - start);
            ScriptStructValue r = EvalStructRange(text, p + 1, end - p - 1);
            if (!BothScalars(l, r)) return Scalar(0.0f);
            if (text[p] == '/') return Scalar(l.scalar / r.scalar);
            return Scalar(static_cast<float>(IntRemainder(FloatToInt(l.scalar), FloatToInt(r.scalar))));
        }
    }
    EncodedOperand op;
    // Only a whole variable can be a struct value. Operands of class T or C and single members go
    // on to EvalFloatRange at the end.
    if (ParseOperand(text, start, length, &op) && op.variableClass != 'T' && op.variableClass != 'C' &&
        !op.hasMember) {
        ScriptValue* v = VariableSlot(*this, op.variableClass, op.index);
        if (v && v->kind == VALUE_STRUCT) {
            int element = op.hasElement ? EvalIntRange(text, op.elementStart, op.elementLength) : 0;
            if (v->structType == kVectorType) {
                const float* w = StructElement(*this, v, element, 3);
                // An element that is out of range or has no storage gives scalar 0, not a zero
                // vector, so it combines under the scalar rules.
                return w ? Vector(w[0], w[1], w[2]) : Scalar(0.0f);
            }
            if (v->structType == kMatrixType) {
                const float* w = StructElement(*this, v, element, 16);
                if (!w) return Scalar(0.0f);
                ScriptStructValue value = Scalar(0.0f);
                value.SetMatrix(w);
                return value;
            }
            return Scalar(0.0f);
        }
    }
    return Scalar(EvalFloatRange(text, start, length));
}

// The value's kind, not the variable's type, decides how it is stored. An operand that cannot be
// resolved is ignored without an error.
void ScriptFunction::StoreStruct(const char* operand, const ScriptStructValue& value) {
    EncodedOperand op;
    if (!ParseOperand(operand, 0, TextLength(operand), &op)) return;
    if (op.variableClass == 'T' || op.variableClass == 'C') return;
    ScriptValue* v = VariableSlot(*this, op.variableClass, op.index);
    if (!v) return;
    if (value.kind == 2) {
        // A member or an element takes the scalar as any float store would.
        if (op.hasMember || op.hasElement) {
            StoreFloatByText(operand, value.scalar);
            return;
        }
        // Both number fields are written, whatever the variable's kind, so the int and float views
        // stay in step.
        v->floatValue = value.scalar;
        v->intValue = FloatToInt(value.scalar);
        return;
    }
    int element = op.hasElement ? EvalIntRange(operand, op.elementStart, op.elementLength) : 0;
    if (value.kind == 0) {
        // Only the element's size is checked: a vector put into a matrix variable overwrites its
        // first three floats, while a matrix needs an element of at least 16 floats.
        float* w = StructElement(*this, v, element, 3);
        if (!w) return;
        w[0] = value.x;
        w[1] = value.y;
        w[2] = value.z;
    } else if (value.kind == 1) {
        float* w = StructElement(*this, v, element, 16);
        if (w) memcpy(w, value.m, sizeof value.m);
    }
}

// Values without a matching argument keep what the caller put there, so defaults must be set
// first: "1,2" with count 3 writes values[0] and values[1]. Arguments beyond count are ignored.
void ParseFloatArgumentRange(ScriptFunction& f, float* values, int count, const char* text, int start,
                             int length) {
    if (!text || length <= 0) return;
    int end = start + length;
    int pos = start;
    for (int i = 0; i < count; i++) {
        int comma = RangeIndexOf(text, pos, end - pos, ',');
        int pieceEnd = comma < 0 ? end : comma;
        values[i] = f.EvalFloatRange(text, pos, pieceEnd - pos);
        if (comma < 0) break;
        pos = comma + 1;
    }
}

void ScriptFunction::ParseFloatArguments(float* values, const char* argumentText) {
    ParseFloatArgumentRange(*this, values, kMethodArguments, argumentText, 0, TextLength(argumentText));
}

void RunStructMethod(ScriptFunction& f, const char* call) {
    int length = TextLength(call);
    // The shortest call is five characters: 'M' or 'N', the method byte, ':' and an operand of
    // class letter and index byte.
    if (length < 5 || (call[0] != 'M' && call[0] != 'N') || call[2] != ':') return;
    int method = static_cast<unsigned char>(call[1]) - kIndexBias;
    EncodedOperand op;
    if (!ParseOperand(call, 3, length - 3, &op) || op.hasMember) return;
    if (op.variableClass != 'G' && op.variableClass != 'V' && op.variableClass != 'P') return;
    // The operand (with its element index, when the variable is an array of
    // structs) and then the argument list up to the call's final ")".
    int operandLength = op.end - 3;
    // The search starts behind the operand, because an element index has parentheses of its own.
    int open = RangeIndexOf(call, op.end, length - op.end, '(');
    float a[kMethodArguments] = {0.0f, 0.0f, 0.0f};
    if (open >= 0) {
        int close = call[length - 1] == ')' && length - 1 > open ? length - 1 : length;
        // The arguments are evaluated before anything is stored, so a vector can be set from its
        // own old members.
        ParseFloatArgumentRange(f, a, kMethodArguments, call, open + 1, close - open - 1);
    }

    float members[16];
    int memberCount = 0;
    // Matrix methods start from the identity (i % 5 is 0 at 0, 5, 10 and 15) and then write all
    // sixteen members, so they replace the old matrix and do not multiply onto it.
    if (call[0] == 'M') {
        memberCount = 16;
        for (int i = 0; i < 16; i++)
            members[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        switch (method) {
        case 0:
            break; // Id
        case 1: {  // Rotation: Rx(ax) Ry(ay) Rz(az)
            // Angles are in radians. With only az = pi/2 the first two rows become, up to
            // rounding, (0, -1, 0) and (1, 0, 0): the matrix times (1, 0, 0) gives (0, 1, 0),
            // while (1, 0, 0) times the matrix gives (0, -1, 0).
            float cx = std::cos(a[0]), sx = std::sin(a[0]);
            float cy = std::cos(a[1]), sy = std::sin(a[1]);
            float cz = std::cos(a[2]), sz = std::sin(a[2]);
            members[0] = cz * cy;
            members[1] = -cy * sz;
            members[2] = sy;
            members[4] = sy * sx * cz + sz * cx;
            members[5] = cz * cx - sz * sy * sx;
            members[6] = -sx * cy;
            members[8] = sz * sx - sy * cx * cz;
            members[9] = cz * sx + sz * sy * cx;
            members[10] = cy * cx;
            break;
        }
        case 2: // Translation
            members[12] = a[0];
            members[13] = a[1];
            members[14] = a[2];
            break;
        case 3: // Scaling
            // Missing arguments are 0, so a scaling with one argument flattens y and z.
            members[0] = a[0];
            members[5] = a[1];
            members[10] = a[2];
            break;
        default:
            return;
        }
    } else {
        memberCount = 3;
        switch (method) {
        case 0:
            members[0] = members[1] = members[2] = 0.0f;
            break; // Zero
        case 1:
            members[0] = a[0];
            members[1] = a[1];
            members[2] = a[2];
            break; // Init
        default:
            return;
        }
    }

    // Each member is written as its own member operand would be.
    char target[160];
    // Room is needed for '~', the member byte and the terminator: operands up to 157 characters
    // fit in the 160, and a longer one stores nothing.
    if (operandLength + 3 > static_cast<int>(sizeof target)) return;
    memcpy(target, call + 3, operandLength);
    target[operandLength] = '~';
    target[operandLength + 2] = '\0';
    for (int m = 0; m < memberCount; m++) {
        target[operandLength + 1] = static_cast<char>(kIndexBias + m);
        f.StoreFloatByText(target, members[m]);
    }
}
