// Running functions: the statement walk of a script function, the call of a
// native, and the passing of arguments from a caller to its callee.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "server/script/ScriptAccess.h"
#include "server/script/ScriptPlan.h"
#include "server/script/ScriptRange.h"
#include "server/script/ScriptTextPool.h"

namespace {

// ---- Text arguments ----

// The buffers that text arguments are copied into. They are handed out one
// by one and each goes back when the parameter that holds it is cleared, so a
// nested call never takes a buffer that an outer call's parameter still
// reads. The compiler's pool is freed wholesale before every statement it
// compiles, which is why the texts of runs are kept apart from it. One set
// per thread: games on other connection threads never see these.
class ArgumentTexts {
  public:
    ~ArgumentTexts() {
        free(buffers_);
        for (char* block : overflow_)
            free(block);
    }

    char* Take() {
        if (!buffers_) buffers_ = static_cast<char*>(calloc(kPoolBuffers, kPoolBufferSize));
        if (buffers_) {
            for (int n = 0; n < kPoolBuffers; n++) {
                int i = (next_ + n) % kPoolBuffers;
                if (!inUse_[i]) {
                    inUse_[i] = true;
                    next_ = (i + 1) % kPoolBuffers;
                    return buffers_ + i * kPoolBufferSize;
                }
            }
        }
        // Every buffer is held by a call in progress (deep nesting): a block of
        // the same size from the heap, released the same way.
        char* block = static_cast<char*>(calloc(1, kPoolBufferSize));
        if (block) overflow_.push_back(block);
        return block;
    }

    // Anything that is not one of ours (the shared empty text, null) is left alone.
    void Release(char* text) {
        if (!text) return;
        if (buffers_ && text >= buffers_ && text < buffers_ + kPoolBuffers * kPoolBufferSize) {
            inUse_[(text - buffers_) / kPoolBufferSize] = false;
            return;
        }
        for (size_t i = 0; i < overflow_.size(); i++) {
            if (overflow_[i] == text) {
                free(text);
                overflow_[i] = overflow_.back();
                overflow_.pop_back();
                return;
            }
        }
    }

  private:
    char* buffers_ = nullptr;
    bool inUse_[kPoolBuffers] = {};
    int next_ = 0;
    std::vector<char*> overflow_;
};

thread_local ArgumentTexts argumentTexts;
// The text of a text parameter that was given no argument. Its size is 0, so
// no store reaches it.
thread_local char emptyText[1];

// Nested runs on this thread. A script that recurses without end would
// otherwise exhaust the connection thread's stack and take the server down.
thread_local int runDepth = 0;
constexpr int kMaxRunDepth = 256;

// Gives back the argument buffer a parameter holds; `empty` is this thread's
// empty text, which is never one of the buffers (the check keeps the common
// case away from the thread's buffer set).
inline void ReleaseParameterText(ScriptValue& p, const char* empty) {
    if (p.text && p.text != empty) argumentTexts.Release(p.text);
    p.text = nullptr;
    p.textSize = 0;
}

// Before any argument is passed, every parameter gets 0, 0.0 and the empty text.
// Only declared parameters are ever given an argument buffer.
void ClearArguments(ScriptFunction* callee) {
    char* empty = emptyText;
    empty[0] = '\0';
    int declared = callee->parameterCount < kMaxParameters ? callee->parameterCount : kMaxParameters;
    for (int i = 0; i < kMaxParameters; i++) {
        ScriptValue& p = callee->parameters[i];
        if (i < declared) ReleaseParameterText(p, empty);
        p.intValue = 0;
        p.floatValue = 0.0f;
        p.text = empty;
        p.textSize = 0;
    }
}

void SetTextArgument(ScriptValue& p, const char* text, int length) {
    char* buffer = argumentTexts.Take();
    if (!buffer) return;
    if (length > kPoolBufferSize - 1) length = kPoolBufferSize - 1;
    if (length < 0) length = 0;
    memcpy(buffer, text, length);
    // The rest of the buffer is cleared too: the callee may read all of it,
    // and it must not find an earlier call's text there.
    memset(buffer + length, 0, kPoolBufferSize - length);
    p.text = buffer;
    p.textSize = kPoolBufferSize;
}

// A struct parameter refers to the caller's variable: the callee reads and
// writes the caller's storage. An argument that names no struct variable
// leaves the parameter without storage.
void SetStructArgument(ScriptFunction* caller, ScriptValue& p, const char* text, int start, int length) {
    p.intStorage = nullptr;
    p.floatStorage = nullptr;
    p.count = 0;
    EncodedOperand op;
    if (!text || !ParseOperand(text, start, length, &op)) return;
    ScriptValue* v = VariableSlot(*caller, op.variableClass, op.index);
    if (!v || v->kind != VALUE_STRUCT || !v->intStorage) return;
    p.kind = v->kind;
    p.structType = v->structType;
    p.intStorage = v->intStorage;
    p.floatStorage = v->floatStorage;
    p.count = v->count;
}

void ResetLocals(ScriptFunction& f) {
    int count = f.localCount < kMaxLocals ? f.localCount : kMaxLocals;
    for (int i = 0; i < count; i++) {
        ScriptValue& v = f.locals[i];
        switch (v.kind) {
        case VALUE_INT:
            v.intValue = v.initialInt;
            break;
        case VALUE_FLOAT:
            v.floatValue = v.initialFloat;
            break;
        case VALUE_INT_ARRAY:
        case VALUE_FLOAT_ARRAY: {
            void* storage = v.kind == VALUE_INT_ARRAY ? static_cast<void*>(v.intStorage) : v.floatStorage;
            if (!v.initialData || !storage || v.initialDataSize <= 0) break;
            long bytes = v.initialDataSize;
            if (bytes > 4L * v.count) bytes = 4L * v.count;
            if (bytes > 0) memcpy(storage, v.initialData, bytes);
            break;
        }
        default:
            break;
        }
    }
}

// ---- The statement walk ----

constexpr int kLoopStackSize = 16;

// The open loops of one run. A loop left by a break or by an outer break
// leaves its entry behind; when the stack is full the oldest entry, the one
// least likely to be closed again, makes room.
struct LoopStack {
    int entries[kLoopStackSize];
    int depth = 0;

    void Push(int statement) {
        if (depth == kLoopStackSize) {
            memmove(entries, entries + 1, sizeof(int) * (kLoopStackSize - 1));
            depth--;
        }
        entries[depth++] = statement;
    }
};

int TextLength(const char* text) {
    return text ? static_cast<int>(strlen(text)) : 0;
}

// Index of the first statement of that kind at or after `from`, or -1.
int FindForward(const ScriptFunction& f, int count, int from, uint8_t kind) {
    for (int j = from; j < count; j++) {
        if (f.statements[j].kind == kind) return j;
    }
    return -1;
}

void RunOperation(ScriptFunction& f, ScriptStatement& s) {
    const char* op = s.text2;
    if (!op || op[0] == '\0') return;
    // "=", "+=", "-=", "++", "--"; anything else does nothing.
    char first = op[0], second = op[1];
    if (first == '=' && second == '\0') {
        if (s.tree1) {
            float value = QuickFloat(f, s.tree1);
            CellStoreFloat(QuickCell(f, s.tree3), value);
        } else if (s.structValue == 1) {
            f.StoreStruct(s.text1, f.EvalStructRange(s.text3, 0, TextLength(s.text3)));
        } else if (s.text3 && RangeStartsWith(s.text3, 0, TextLength(s.text3), "malloc")) {
            // The only text value there is: a new block. Anything else would have
            // to drop the variable's block for nothing.
            f.StoreText(s.text1, f.EvalTextValue(s.text3, 0, TextLength(s.text3)));
        }
        return;
    }
    if ((first != '+' && first != '-') || op[2] != '\0') return;
    int sign = first == '-' ? -1 : 1;
    if (second == first) {
        CellAddWhole(QuickCell(f, s.tree3), sign);
    } else if (second == '=') {
        const ScriptExprNode* value = s.tree1;
        if (value && value->kind == 12 && value->number <= (1 << 24) && value->number >= -(1 << 24)) {
            CellAddWhole(QuickCell(f, s.tree3), sign * value->number);
        } else {
            float amount = QuickFloat(f, s.tree1);
            CellAdd(QuickCell(f, s.tree3), sign < 0 ? -amount : amount);
        }
    }
}

// The same operation through its plan.
void RunPlannedOperation(ScriptFunction& f, ScriptStatement& s, const PlannedStatement& p) {
    if (p.operation == OPERATION_STORE) {
        float value = PlannedExpressionValue(f, p.value);
        CellStoreFloat(PlannedTarget(f, p, s.tree3), value);
    } else if (p.operation == OPERATION_WHOLE) {
        CellAddWhole(PlannedTarget(f, p, s.tree3), p.whole);
    } else if (p.operation == OPERATION_ADD) {
        float amount = PlannedExpressionValue(f, p.value);
        CellAdd(PlannedTarget(f, p, s.tree3), p.sign < 0 ? -amount : amount);
    } else if (p.operation == OPERATION_STRUCT) {
        f.StoreStruct(s.text1, f.EvalStructRange(s.text3, 0, TextLength(s.text3)));
    } else if (p.operation == OPERATION_TEXT) {
        f.StoreText(s.text1, f.EvalTextValue(s.text3, 0, TextLength(s.text3)));
    }
}

void RunAction(ScriptFunction& f, const char* call) {
    if (!call) return;
    switch (call[0]) {
    case 'F':
        CallFromText(f, call, 0, TextLength(call));
        break;
    case 'X':
        if (call[1] >= '0' && call[1] <= '9') f.CallBuiltin(call[1] - '0', call + 2);
        break;
    case 'M':
    case 'N':
        RunStructMethod(f, call);
        break;
    default:
        break;
    }
}

// With kPlanned the plan covers every statement; without, the statements are
// read as they stand (a plan could not be made).
template <bool kPlanned> int RunStatements(ScriptFunction& f, const RunPlan* plan, int count) {
    LoopStack fors;
    LoopStack whiles;
    int switchMarker = 0;
    int index = 0;
    while (static_cast<unsigned>(index) < static_cast<unsigned>(count)) {
        ScriptStatement& s = f.statements[index];
        const PlannedStatement* p = kPlanned ? &plan->statements[index] : nullptr;
        int next = index + 1;
        switch (s.kind) {
        case TYPE_OPERATION:
            if (p)
                RunPlannedOperation(f, s, *p);
            else
                RunOperation(f, s);
            break;
        case TYPE_CONDITION:
            if (!(p ? PlannedTruth(f, p->condition) : QuickCondition(f, s.tree1))) next = s.jumpTarget;
            break;
        case TYPE_RETOUR:
            return p && p->result.form ? PlannedReturnValue(p->result) : f.EvalIntText(s.text3);
        case TYPE_ACTION:
            RunAction(f, s.text2);
            break;
        case TYPE_FOR: {
            int value = QuickInt(f, s.tree2);
            CellStoreInt(p ? PlannedTarget(f, *p, s.tree1) : QuickCell(f, s.tree1), value);
            if (p ? PlannedTruth(f, p->condition) : QuickCondition(f, s.tree3))
                fors.Push(index);
            else
                next = s.jumpTarget;
            break;
        }
        case TYPE_NEXT: {
            // The innermost open loop steps and tests again; it stays open (on
            // the stack) while its condition holds.
            if (fors.depth == 0) break;
            int loop = fors.entries[fors.depth - 1];
            ScriptStatement& head = f.statements[loop];
            bool holds;
            if (kPlanned) {
                const PlannedStatement& h = plan->statements[loop];
                CellAddWhole(PlannedTarget(f, h, head.tree1), h.whole);
                holds = PlannedTruth(f, h.condition);
            } else {
                CellAddWhole(QuickCell(f, head.tree1), head.step < 0 ? -1 : 1);
                holds = QuickCondition(f, head.tree3);
            }
            if (holds)
                next = loop + 1;
            else
                fors.depth--;
            break;
        }
        case TYPE_SWITCH: {
            int value = f.EvalIntTree(s.tree1);
            next = -1;
            for (int j = index; j < count; j++) {
                ScriptStatement& t = f.statements[j];
                if (t.kind == TYPE_CASE && f.EvalIntTree(t.tree1) == value) {
                    next = j + 1;
                    switchMarker = fors.depth + 1;
                    break;
                }
                if (t.kind == TYPE_ENDSWITCH) {
                    next = j + 1;
                    break;
                }
            }
            if (next < 0) return 0;
            break;
        }
        case TYPE_BREAK:
            if (switchMarker > fors.depth) {
                int end = FindForward(f, count, index, TYPE_ENDSWITCH);
                if (end < 0) return 0;
                next = end + 1;
                switchMarker = 0;
            } else if (fors.depth > 0) {
                int end = FindForward(f, count, index, TYPE_NEXT);
                if (end < 0) return 0;
                next = end + 1;
                fors.depth--;
            }
            break;
        case TYPE_ENDSWITCH:
            switchMarker = 0;
            break;
        case TYPE_ELSE:
            next = s.jumpTarget;
            break;
        case TYPE_WHILE:
            if (p ? PlannedTruth(f, p->condition) : QuickCondition(f, s.tree1))
                whiles.Push(index);
            else
                next = s.jumpTarget;
            break;
        case TYPE_ENDWHILE: {
            if (whiles.depth == 0) break;
            int loop = whiles.entries[whiles.depth - 1];
            bool holds = kPlanned ? PlannedTruth(f, plan->statements[loop].condition)
                                  : QuickCondition(f, f.statements[loop].tree1);
            if (holds)
                next = loop + 1;
            else
                whiles.depth--;
            break;
        }
        default:
            break;
        }
        index = next;
    }
    return 0;
}

} // namespace

int ScriptFunction::Run(void* block) {
    argumentBlock = block;
    argumentInts = static_cast<int*>(block);
    argumentFloats = static_cast<float*>(block);
    int result = 0;
    if (runDepth < kMaxRunDepth) {
        runDepth++;
        if (native) {
            if (nativeFunction) result = nativeFunction(parameters);
        } else {
            ResetLocals(*this);
            int count = statementCount < kMaxStatements ? statementCount : kMaxStatements;
            const RunPlan* plan = PlanOf(*this);
            if (plan && plan->count >= count)
                result = RunStatements<true>(*this, plan, count);
            else
                result = RunStatements<false>(*this, nullptr, count);
        }
        runDepth--;
    }
    // The parameters referred to the caller's data or to argument buffers.
    const char* empty = emptyText;
    int declared = parameterCount < kMaxParameters ? parameterCount : kMaxParameters;
    for (int i = 0; i < declared; i++) {
        ScriptValue& p = parameters[i];
        ReleaseParameterText(p, empty);
        p.intStorage = nullptr;
        p.floatStorage = nullptr;
        p.count = 0;
    }
    return result;
}

void ScriptFunction::SetArgsFromTrees(ScriptFunction* caller, ScriptFunction* callee,
                                      ScriptExprNode* arguments) {
    if (!caller || !callee) return;
    ClearArguments(callee);
    int i = 0;
    for (ScriptExprNode* a = arguments; a && i < kMaxParameters && i < callee->parameterCount;
         a = a->child, i++) {
        ScriptValue& p = callee->parameters[i];
        switch (p.kind) {
        case VALUE_INT:
            p.intValue = caller->EvalIntTree(a->right);
            break;
        case VALUE_FLOAT:
            p.floatValue = caller->EvalFloatTree(a->right);
            break;
        case VALUE_TEXT:
            ReleaseParameterText(p, emptyText);
            SetTextArgument(p, a->text ? a->text : "", TextLength(a->text));
            break;
        case VALUE_STRUCT:
            SetStructArgument(caller, p, a->text, 0, TextLength(a->text));
            break;
        default:
            break;
        }
    }
}

void SetArgsFromRange(ScriptFunction* caller, ScriptFunction* callee, const char* text, int start,
                      int length) {
    if (!caller || !callee) return;
    ClearArguments(callee);
    if (!text || length <= 0) return;
    int end = start + length;
    int pos = start;
    for (int i = 0; i < kMaxParameters && i < callee->parameterCount && pos <= end; i++) {
        int comma = RangeIndexOf(text, pos, end - pos, ',');
        int pieceEnd = comma < 0 ? end : comma;
        int pieceLength = pieceEnd - pos;
        ScriptValue& p = callee->parameters[i];
        switch (p.kind) {
        case VALUE_INT:
            p.intValue = caller->EvalIntRange(text, pos, pieceLength);
            break;
        case VALUE_FLOAT:
            p.floatValue = caller->EvalFloatRange(text, pos, pieceLength);
            break;
        case VALUE_TEXT: {
            // The text between the piece's first double quote and the next one;
            // a piece without a quoted literal gives the empty text.
            int open = RangeIndexOf(text, pos, pieceLength, '"');
            ReleaseParameterText(p, emptyText);
            if (open < 0) {
                SetTextArgument(p, "", 0);
            } else {
                int close = RangeIndexOf(text, open + 1, pieceEnd - open - 1, '"');
                if (close < 0) close = pieceEnd;
                SetTextArgument(p, text + open + 1, close - open - 1);
            }
            break;
        }
        case VALUE_STRUCT:
            SetStructArgument(caller, p, text, pos, pieceLength);
            break;
        default:
            break;
        }
        if (comma < 0) break;
        pos = comma + 1;
    }
}

void ScriptFunction::SetArgsFromText(ScriptFunction* caller, ScriptFunction* callee,
                                     const char* argumentText) {
    SetArgsFromRange(caller, callee, argumentText, 0, TextLength(argumentText));
}

int CallFromText(ScriptFunction& caller, const char* text, int start, int length) {
    if (!text || length < 2 || text[start] != 'F') return 0;
    ScriptFunction* callee = caller.FunctionAt(static_cast<unsigned char>(text[start + 1]) - kIndexBias);
    if (!callee || static_cast<unsigned char>(text[start + 1]) < kIndexBias) return 0;
    int end = start + length;
    int open = RangeIndexOf(text, start + 2, length - 2, '(');
    if (open < 0) {
        SetArgsFromRange(&caller, callee, text, end, 0);
    } else {
        int close = text[end - 1] == ')' && end - 1 > open ? end - 1 : end;
        SetArgsFromRange(&caller, callee, text, open + 1, close - open - 1);
    }
    return callee->Run(caller.argumentBlock);
}
