// Stores into script variables, text assignment and the built-in calls
// "memset", "memcpy" and "free". Every store goes through a cell, which names
// nothing when an index falls outside the storage.
#include <cstdlib>
#include <cstring>

#include "server/script/ScriptAccess.h"
#include "server/script/ScriptRange.h"

namespace {

int TextLength(const char* text) {
    return text ? static_cast<int>(strlen(text)) : 0;
}

// The block EvalTextValue made last on this thread, so that StoreText can
// record its size for the bound checks of character access.
thread_local char* lastBlock = nullptr;
thread_local int lastBlockSize = 0;

// The global or local text variable that an operand names.
ScriptValue* TextVariable(ScriptFunction& f, const char* operand) {
    if (!operand || (operand[0] != 'G' && operand[0] != 'V') || operand[1] == '\0') return nullptr;
    ScriptValue* v = VariableSlot(f, operand[0], static_cast<unsigned char>(operand[1]) - kIndexBias);
    if (!v || v->kind != VALUE_TEXT || static_cast<unsigned char>(operand[1]) < kIndexBias) return nullptr;
    return v;
}

constexpr int kBuiltinSlots = 16;
constexpr int kBuiltinSlotSize = 256;

int Clamp(int count, int limit) {
    if (count < 0) return 0;
    return count < limit ? count : limit;
}

} // namespace

void ScriptFunction::StoreFloat(const char*, float value, ScriptExprNode* targetTree) {
    CellStoreFloat(TreeCell(*this, targetTree), value);
}

void ScriptFunction::AddToTarget(const char*, float amount, ScriptExprNode* targetTree) {
    CellAdd(TreeCell(*this, targetTree), amount);
}

void ScriptFunction::StoreInt(const char*, int value, ScriptExprNode* targetTree) {
    CellStoreInt(TreeCell(*this, targetTree), value);
}

void ScriptFunction::StoreFloatByText(const char* operand, float value) {
    EncodedOperand op;
    if (!ParseOperand(operand, 0, TextLength(operand), &op)) return;
    CellStoreFloat(OperandCell(*this, operand, op), value);
}

char* ScriptFunction::EvalTextValue(const char* text, int start, int length) {
    if (!text || !RangeStartsWith(text, start, length, "malloc")) return nullptr;
    int size = EvalIntRange(text, start + 6, length - 6);
    if (size < 0) size = 0;
    // Cleared, so that a script reading a character it never wrote gets 0
    // rather than whatever the heap held.
    char* block = static_cast<char*>(calloc(size > 0 ? size : 1, 1));
    lastBlock = block;
    lastBlockSize = block ? size : 0;
    return block;
}

void ScriptFunction::StoreText(const char* operand, char* text) {
    ScriptValue* v = TextVariable(*this, operand);
    if (!v) {
        // Not a variable that can own it: the block would be lost.
        if (text && text == lastBlock) {
            free(text);
            lastBlock = nullptr;
        }
        return;
    }
    // No other variable can refer to the block a text variable owns (texts are
    // copied, never shared), so the old one goes rather than leaking at every
    // run that assigns it.
    if (v->text != text) free(v->text);
    v->text = text;
    v->textSize = text && text == lastBlock ? lastBlockSize : 0;
    if (text == lastBlock) lastBlock = nullptr;
}

char* ScriptFunction::GetTextStorage(const char* operand) {
    ScriptValue* v = TextVariable(*this, operand);
    return v ? v->text : nullptr;
}

void ScriptFunction::CallBuiltin(int builtin, const char* argumentText) {
    char slots[kBuiltinSlots][kBuiltinSlotSize];
    for (int i = 0; i < kBuiltinSlots; i++)
        slots[i][0] = '\0';
    if (!argumentText) return;
    // The arguments lie between the first "(" and the final ")".
    const char* open = strchr(argumentText, '(');
    const char* close = strrchr(argumentText, ')');
    const char* begin = open ? open + 1 : argumentText;
    const char* end = close && close >= begin ? close : argumentText + strlen(argumentText);
    int slot = 0;
    for (const char* p = begin; slot < kBuiltinSlots;) {
        const char* comma = static_cast<const char*>(memchr(p, ',', end - p));
        const char* pieceEnd = comma ? comma : end;
        int n = Clamp(static_cast<int>(pieceEnd - p), kBuiltinSlotSize - 1);
        memcpy(slots[slot], p, n);
        slots[slot][n] = '\0';
        slot++;
        if (!comma) break;
        p = comma + 1;
    }
    switch (builtin) {
    case 0: { // memset(text, value, count)
        ScriptValue* v = TextVariable(*this, slots[0]);
        if (!v || !v->text) return;
        int value = EvalIntText(slots[1]);
        int count = Clamp(EvalIntText(slots[2]), v->textSize);
        memset(v->text, value & 0xFF, count);
        break;
    }
    case 1: { // memcpy(destination, source, count)
        ScriptValue* d = TextVariable(*this, slots[0]);
        ScriptValue* s = TextVariable(*this, slots[1]);
        if (!d || !s || !d->text || !s->text) return;
        int count = Clamp(EvalIntText(slots[2]), d->textSize < s->textSize ? d->textSize : s->textSize);
        memmove(d->text, s->text, count);
        break;
    }
    case 2: { // free(text)
        ScriptValue* v = TextVariable(*this, slots[0]);
        if (!v) return;
        free(v->text);
        v->text = nullptr;
        v->textSize = 0;
        break;
    }
    default:
        break;
    }
}
