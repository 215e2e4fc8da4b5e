// The built-in functions meant for vertex shaders. The trigonometric
// functions and floor are expanded into fixed sequences, with range reduction
// and polynomials whose coefficients live in the built-in constants.
#include <cstring>
#include <initializer_list>

#include "common/TextScan.h"
#include "shader/CodeGen.h"
#include "shader/ShaderScript.h"
#include "shader/SoftVertexShader.h"

namespace {

// The text between the first '(' and its ')'; empty when the call has none.
char* ArgumentText(const char* expression) {
    const char* inside = GetParenthesisText(expression);
    char* text = ScratchText();
    CopyBounded(text, kTextLineSize, inside ? inside : "");
    return text;
}

// Cuts the argument text at its first comma; a missing comma leaves the
// second argument empty.
void SplitTwo(const char* text, char** a, char** b) {
    *a = ScratchText();
    *b = ScratchText();
    if (ScratchPoolExhausted()) return;
    int comma = IndexOfChar(text, ',');
    if (comma < 0) {
        CopyBounded(*a, kTextLineSize, text);
        return;
    }
    CopySubstring(text, 0, comma, *a);
    CopyBounded(*b, kTextLineSize, text + comma + 1);
}

// A point marks an operand that already carries a component or mask, such as r1.x; another suffix
// must not be put after it.
bool HasPoint(const char* text) {
    return IndexOfChar(text, '.') >= 0;
}

} // namespace

// Compiles one built-in call and returns the operand that holds its value. That need not be d: rsq
// gives a fresh temporary and max may give the temporary of an argument, so the caller has to
// compare and move. In software mode the result is built from instruction records instead of text.
// Names matched by none of the tests go on to CompileTrig.
const char* CShaderScript::CompileVertexFunction(const char* name, const char* e, const char* d,
                                                 TextLineList* list) {
    const bool soft = mode == SHADER_MODE_SOFTWARE;
    char* args = ArgumentText(e);
    auto emit3 = [&](int row, const char* x, const char* y, const char* z) {
        Emit(list, "%s %s,%s,%s", Mnemonic(row), x, y, z);
    };

    if (strcmp(name, "rsq") == 0) {
        const char* a = ValueOf(args, d, list);
        const char* t = FreshTemp();
        if (soft) {
            AddSoft(SOFT_RSQ, t, a, nullptr);
        } else {
            Emit(list, "%s %s,%s.w", Mnemonic(MN_RSQ), t, a);
        }
        return t;
    }
    // All three start from the squared length. For (3, 4, 0) the dot product is 25 and its
    // reciprocal root 0.2: inv returns that, normalise scales the vector to (0.6, 0.8, 0), and
    // norme takes the reciprocal again to get the length 5. The first letter is enough to tell inv
    // from the other two.
    if (strcmp(name, "normalise") == 0 || strcmp(name, "norme") == 0 || strcmp(name, "inv") == 0) {
        const char* a = ValueOfFresh(args, list);
        const char* t = FreshTemp();
        if (soft) {
            AddSoft(SOFT_DP3, t, a, a);
            if (name[0] == 'i') {
                AddSoft(SOFT_RSQ, d, t, nullptr);
                return d;
            }
            AddSoft(SOFT_RSQ, t, t, nullptr);
            if (strcmp(name, "normalise") == 0) {
                AddSoft(SOFT_MUL, d, a, t);
            } else {
                AddSoft(SOFT_RCP, d, t, nullptr);
            }
            return d;
        }
        emit3(MN_DP3, t, a, a);
        if (name[0] == 'i') {
            Emit(list, "%s %s,%s.w", Mnemonic(MN_RSQ), d, t);
            return d;
        }
        Emit(list, "%s %s,%s.w", Mnemonic(MN_RSQ), t, t);
        if (strcmp(name, "normalise") == 0) {
            emit3(MN_MUL, d, a, t);
        } else {
            Emit(list, "%s %s,%s.w", Mnemonic(MN_RCP), d, t);
        }
        return d;
    }
    if (strcmp(name, "rcp") == 0) {
        const char* a = ValueOfFresh(args, list);
        if (soft) {
            AddSoft(SOFT_RCP, d, a, nullptr);
        } else {
            Emit(list, "%s %s,%s.w", Mnemonic(MN_RCP), d, a);
        }
        return d;
    }
    if (strcmp(name, "lit") == 0 || strcmp(name, "log2") == 0 || strcmp(name, "exp2") == 0 ||
        strcmp(name, "abs") == 0) {
        const char* a = ValueOf(args, d, list);
        if (soft) {
            int op = name[0] == 'l'   ? (name[1] == 'i' ? SOFT_LIT : SOFT_LOG)
                     : name[0] == 'e' ? SOFT_EXP
                                      : SOFT_ABS;
            AddSoft(op, d, a, nullptr);
        } else if (strcmp(name, "abs") == 0) {
            // The larger of the value and its negative: -3 gives max(-3, 3) = 3.
            Emit(list, "%s %s,%s,-%s", Mnemonic(MN_MAX), d, a, a);
        } else {
            int row = name[0] == 'l' ? (name[1] == 'i' ? MN_LIT : MN_LOG) : MN_EXP;
            Emit(list, "%s %s,%s", Mnemonic(row), d, a);
        }
        return d;
    }
    if (strcmp(name, "max") == 0 || strcmp(name, "min") == 0 || strcmp(name, "equation") == 0 ||
        strcmp(name, "plane") == 0 || strcmp(name, "tgt") == 0) {
        char* a;
        char* b;
        SplitTwo(args, &a, &b);
        // Becomes the result register. It is the temporary of the first argument that needs
        // computing, or d when both are plain operands; max(a,b*c) computes b*c into a temporary
        // and overwrites it with the maximum.
        const char* w = nullptr;
        const char* av;
        const char* bv;
        if (IsSimpleOperand(a)) {
            av = ResolveOperand(a);
        } else {
            w = FreshTemp();
            av = CompileExpression(a, w, list);
        }
        if (IsSimpleOperand(b)) {
            bv = ResolveOperand(b);
        } else if (!w) {
            w = FreshTemp();
            bv = CompileExpression(b, w, list);
        } else {
            bv = CompileExpression(b, FreshTemp(), list);
        }
        if (!w) w = d;
        if (strcmp(name, "max") == 0 || strcmp(name, "min") == 0) {
            bool isMax = name[1] == 'a';
            if (soft) {
                AddSoft(isMax ? SOFT_MAX : SOFT_MIN, w, av, bv);
            } else {
                emit3(isMax ? MN_MAX : MN_MIN, w, av, bv);
            }
        } else if (strcmp(name, "equation") == 0) {
            if (soft) {
                AddSoft(SOFT_EQUATION, w, av, bv);
            } else {
                Emit(list, "%s %s,%s,-%s", Mnemonic(MN_DP3), w, av, bv);
                Emit(list, "%s %s.xyz,%s", Mnemonic(MN_MOV), w, av);
            }
        } else if (strcmp(name, "plane") == 0) {
            if (soft) {
                AddSoft(SOFT_PLANE, w, av, bv);
            } else {
                const char* p = FreshTemp();
                Emit(list, "%s %s,%s", Mnemonic(MN_MOV), p, av);
                Emit(list, "%s %s.w,%s.z", Mnemonic(MN_MOV), p, ResolveOperand("trigo_cst"));
                emit3(MN_DP4, w, p, bv);
            }
        } else {
            const char* t = FreshTemp();
            if (soft) {
                AddSoft(SOFT_TGT, w, av, bv);
            } else {
                // Takes from the first vector its part along the second: a - (a.b)b. For a = (1,
                // 1, 0) and b = (0, 1, 0) the dot product is 1 and the result (1, 0, 0). The
                // second has to have unit length for the result to be perpendicular to it.
                emit3(MN_DP3, t, av, bv);
                Emit(list, "%s %s,-%s,%s,%s", Mnemonic(MN_MAD), w, t, bv, av);
            }
        }
        return w;
    }
    if (strcmp(name, "sge") == 0 || strcmp(name, "slt") == 0) {
        char* a;
        char* b;
        SplitTwo(args, &a, &b);
        // d can hold one computed argument, as the comparison overwrites it anyway. The second
        // argument therefore goes to d only when the first is a plain operand, and to a fresh
        // temporary otherwise.
        bool aSimple = IsSimpleOperand(a);
        const char* av = aSimple ? ResolveOperand(a) : CompileExpression(a, d, list);
        const char* bv;
        if (IsSimpleOperand(b)) {
            bv = ResolveOperand(b);
        } else {
            bv = CompileExpression(b, aSimple ? d : FreshTemp(), list);
        }
        bool isSge = name[1] == 'g';
        if (soft) {
            AddSoft(isSge ? SOFT_SGE : SOFT_SLT, d, av, bv);
        } else {
            emit3(isSge ? MN_SGE : MN_SLT, d, av, bv);
        }
        return d;
    }
    // Blends two vectors with two weights and transforms the sum by a matrix: v0*v2 + v1*v3, then
    // v4. With values 4 and 8 weighted 0.25 and 0.75 the sum is 1 + 6 = 7. The arguments go
    // straight to ResolveOperand, so they have to be names and not expressions.
    if (strcmp(name, "interpolation") == 0 || strcmp(name, "normal_interpolation") == 0) {
        char* pieces[5];
        int count = SplitArguments(args, pieces, 5);
        for (int i = count; i < 5; i++) {
            pieces[i] = ScratchText(); // a missing argument reads as an empty name
        }
        const char* v[5];
        for (int i = 0; i < 5; i++)
            v[i] = ResolveOperand(pieces[i]);
        const char* t = FreshTemp();
        bool normal = name[0] == 'n';
        if (soft) {
            AddSoft(SOFT_MUL, t, v[0], v[2]);
            AddSoft(SOFT_MUL, d, v[1], v[3]);
            AddSoft(SOFT_ADD, t, t, d);
            AddSoft(normal ? SOFT_M3X3 : SOFT_M4X4, d, t, v[4]);
            return d;
        }
        const char* mask = normal ? ".xyz" : "";
        Emit(list, "%s %s%s,%s,%s", Mnemonic(MN_MUL), t, mask, v[0], v[2]);
        Emit(list, "%s %s%s,%s,%s,%s", Mnemonic(MN_MAD), t, mask, v[1], v[3], t);
        if (mode == SHADER_MODE_EFFECT) {
            Emit(list, "%s %s,%s,%s", normal ? "m3x3" : "m4x4", d, t, v[4]);
        } else {
            char* prefix;
            int first;
            // ARB has no matrix instruction, so each row takes a dot product of its own. With
            // first 4, rows 4 to 7 fill x, y, z and w; a normal uses rows 4 to 6 only.
            ArrayAccessPrefix(v[4], &prefix, &first);
            for (int k = 0; k < (normal ? 3 : 4); k++) {
                Emit(list, "%s %s.%c,%s,%s%d]", normal ? "DP3" : "DP4", d, "xyzw"[k], t, prefix, first + k);
            }
        }
        // The 3x3 transform leaves w unwritten, so it is filled separately.
        if (normal) Emit(list, "%s %s.w,%s.x", Mnemonic(MN_MOV), d, ResolveOperand("trigo_cst"));
        return d;
    }
    if (strcmp(name, "floor") == 0) {
        const char* a = ValueOf(args, d, list);
        if (soft) {
            AddSoft(SOFT_FLOOR, d, a, nullptr);
            return d;
        }
        const char* t = FreshTemp();
        if (!HasPoint(a) && !HasPoint(d)) {
            // The value minus its fractional part, which expp leaves in y.
            for (char c : {'x', 'y', 'z', 'w'}) {
                // expp works on one component at a time, so the four are done in turn: 2.75 has
                // the fraction 0.75 and gives 2, while -1.25 also has 0.75 and gives -2.
                Emit(list, "%s %s.y,%s.%c", Mnemonic(MN_EXPP), t, a, c);
                Emit(list, "%s %s.%c,-%s.y,%s.%c", Mnemonic(MN_ADD), d, c, t, a, c);
            }
        } else {
            Emit(list, "%s %s.y,%s", Mnemonic(MN_EXPP), t, a);
            Emit(list, "%s %s,-%s.y,%s", Mnemonic(MN_ADD), d, t, a);
        }
        return d;
    }
    return CompileTrig(name, args, d, list);
}

// Evaluates a trigonometric function of a single component, x unless the operand names another,
// and spreads the result over d. Software mode adds one record instead. The name has to be one of
// the six in the table, as it is not checked here.
const char* CShaderScript::CompileTrig(const char* name, const char* args, const char* d,
                                       TextLineList* list) {
    const char* a = ValueOf(args, d, list);
    if (mode == SHADER_MODE_SOFTWARE) {
        static const struct {
            const char* name;
            int op;
        } ops[] = {{"sin", SOFT_SIN},   {"cos", SOFT_COS},   {"tan", SOFT_TAN},
                   {"asin", SOFT_ASIN}, {"acos", SOFT_ACOS}, {"atan", SOFT_ATAN}};
        for (const auto& o : ops) {
            if (strcmp(o.name, name) == 0) AddSoft(o.op, d, a, nullptr);
        }
        return d;
    }
    const bool isSinCos = strcmp(name, "sin") == 0 || strcmp(name, "cos") == 0;
    // The temporaries come right after the argument, before the constants.
    const char* t = FreshTemp();
    const char* u = isSinCos ? FreshTemp() : nullptr;
    const char* ax = HasPoint(a) ? a : ScratchPrintf("%s.x", a);
    const bool dHasMask = HasPoint(d);
    const char* dx = dHasMask ? d : ScratchPrintf("%s.x", d);
    const char* m = ResolveOperand("trigo_mod");
    const char* c = ResolveOperand("trigo_cst");
    const char* mul = Mnemonic(MN_MUL);
    const char* mad = Mnemonic(MN_MAD);
    const char* add = Mnemonic(MN_ADD);
    // The sequences write only d.x when d has no mask, so the other three components are copied
    // from it; a masked d was already written as a whole.
    auto copyRest = [&]() {
        if (!dHasMask) Emit(list, "%s %s.yzw,%s.x", Mnemonic(MN_MOV), d, d);
    };
    if (isSinCos) {
        const char* c2 = ResolveOperand("trigo_cst2");
        const char* sge = Mnemonic(MN_SGE);
        // Folds the angle into one period: shift, scale, keep the fraction, scale back and shift
        // by -m.x. The sine shifts by m.x and takes the same amount off again; the cosine starts
        // from m.w instead, and the difference is the phase that lets it share the sine's steps.
        Emit(list, "%s %s.x,%s,%s.%c", add, u, ax, m, name[0] == 's' ? 'x' : 'w');
        Emit(list, "%s %s.x,%s.x,%s.y", mul, u, u, m);
        Emit(list, "%s %s.y,%s.x", Mnemonic(MN_EXPP), t, u);
        Emit(list, "%s %s.w,%s.y,%s.z,-%s.x", mad, u, t, m, m);
        // SGE and SLT give 1 or 0, so products with them select a value without a branch. u.x
        // notes here whether the angle is at or above c.x.
        Emit(list, "%s %s.x,%s.w,%s.x", sge, u, u, c);
        Emit(list, "%s %s.y,%s.z,-%s.x", add, t, c, u);
        Emit(list, "%s %s.x,%s.w,%s.x", mul, t, u, u);
        Emit(list, "%s %s.x,-%s.w,%s.y,%s.x", mad, t, u, t, t);
        Emit(list, "%s %s.y,%s.x,%s.y", sge, t, t, c);
        Emit(list, "%s %s.z,%s.w,-%s.x", add, t, c, t);
        Emit(list, "%s %s.w,%s.z,-%s.y", add, t, c, t);
        Emit(list, "%s %s.y,%s.x,%s.w", mul, u, t, t);
        Emit(list, "%s %s.y,%s.z,%s.y,%s.y", mad, u, t, t, u);
        Emit(list, "%s %s.z,%s.w,%s.x", Mnemonic(MN_SLT), u, u, c);
        // The two comparisons are opposites, so u.x becomes 1 - 0 = 1 at or above c.x and 0 - 1 =
        // -1 below: the sign for the last multiplication.
        Emit(list, "%s %s.x,%s.x,-%s.z", add, u, u, u);
        // With y for u.y, the powers y^3 and y^5 are built and the sum y - c2.x*y^3 + c2.y*y^5 is
        // gathered in t.x.
        Emit(list, "%s %s.x,%s.y,%s.y", mul, t, u, u);
        Emit(list, "%s %s.y,%s.x,%s.y", mul, t, t, u);
        Emit(list, "%s %s.z,%s.x,%s.y", mul, t, t, t);
        Emit(list, "%s %s.x,-%s.y,%s.x,%s.y", mad, t, t, c2, u);
        Emit(list, "%s %s.x,%s.z,%s.y,%s.x", mad, t, t, c2, t);
        Emit(list, "%s %s,%s.x,%s.x", mul, dx, u, t);
        copyRest();
        return d;
    }
    // atan, tan, asin and acos share the odd polynomial up to the seventh power.
    const char* k = ResolveOperand(strcmp(name, "atan") == 0  ? "trigo_cst4"
                                   : strcmp(name, "tan") == 0 ? "trigo_cst3"
                                                              : "trigo_cst2");
    if (strcmp(name, "tan") == 0) {
        Emit(list, "%s %s.x,%s,%s.x", add, t, ax, m);
        Emit(list, "%s %s.x,%s.x,%s.y", mul, t, t, m);
        Emit(list, "%s %s.y,%s.x", Mnemonic(MN_EXPP), t, t);
        Emit(list, "%s %s.x,%s.y,%s.z,-%s.x", mad, t, t, m, m);
    } else {
        Emit(list, "%s %s.x,%s", Mnemonic(MN_MOV), t, ax);
    }
    // The components come to hold powers of t.x: for 0.5, t.y is 0.25, t.z 0.125 and t.w 0.03125.
    // t.y is then overwritten with the seventh power, 0.0078125, which is possible as the square
    // is no longer needed.
    Emit(list, "%s %s.y,%s.x,%s.x", mul, t, t, t);
    Emit(list, "%s %s.z,%s.y,%s.x", mul, t, t, t);
    Emit(list, "%s %s.w,%s.z,%s.y", mul, t, t, t);
    Emit(list, "%s %s.y,%s.w,%s.y", mul, t, t, t);
    Emit(list, "%s %s.x,%s.x,%s.z,%s.x", mad, t, k, t, t);
    Emit(list, "%s %s.x,%s.y,%s.w,%s.x", mad, t, k, t, t);
    if (strcmp(name, "acos") == 0) {
        Emit(list, "%s %s.x,%s.z,%s.y,%s.x", mad, t, k, t, t);
        // Unlike the others, acos gathers the last term in t.x too, because the whole sum still
        // has to be subtracted from c.y.
        Emit(list, "%s %s,%s.y,-%s.x", add, dx, c, t);
    } else {
        Emit(list, "%s %s,%s.z,%s.y,%s.x", mad, dx, k, t, t);
    }
    copyRest();
    return d;
}
