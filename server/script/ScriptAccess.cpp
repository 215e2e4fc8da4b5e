/*
 * Resolves what a script names, whether a tree node or an operand in encoded text, to a cell
 * holding a type and an address. TreeCell and OperandCell are the two ways in: they evaluate the
 * indexes, find the variable with VariableSlot and leave the checks to the cell function for that
 * kind of storage. A name that fails a check becomes NoCell, so a bad script reads 0 or loses its
 * store instead of stopping. Cells point straight into the storage, so they must be used while it
 * is still there.
 */
#include "server/script/ScriptAccess.h"

#include <climits>
#include <cstring>

int IntQuotient(int a, int b, int zeroResult) {
    if (b == 0) return zeroResult;
    // INT_MIN / -1 overflows in C++, so this divisor is done as a wrapping negation; 7 / -1 still
    // gives -7.
    if (b == -1) return WrapSub(0, a);
    return a / b;
}

int IntRemainder(int a, int b) {
    // The remainder by -1 is 0 for every dividend, so answering early loses nothing and avoids the
    // overflow of INT_MIN % -1.
    if (b == 0 || b == -1) return 0;
    return a % b;
}

// An array, text or struct named without an index has no single cell and gives NoCell.
ScriptCell PlainCell(ScriptValue* value) {
    if (!value) return NoCell();
    if (value->kind == VALUE_INT) return ScriptCell{CELL_INT, &value->intValue};
    if (value->kind == VALUE_FLOAT) return ScriptCell{CELL_FLOAT, &value->floatValue};
    return NoCell();
}

ScriptCell ElementCell(ScriptValue* value, int element) {
    if (!value || element < 0) return NoCell();
    switch (value->kind) {
    case VALUE_INT_ARRAY:
        if (!value->intStorage || element >= value->count) return NoCell();
        return ScriptCell{CELL_INT, value->intStorage + element};
    case VALUE_FLOAT_ARRAY:
        if (!value->floatStorage || element >= value->count) return NoCell();
        return ScriptCell{CELL_FLOAT, value->floatStorage + element};
    case VALUE_TEXT:
        if (!value->text || element >= value->textSize) return NoCell();
        return ScriptCell{CELL_CHAR, value->text + element};
    default:
        return NoCell();
    }
}

const ScriptStructType* StructTypeOf(const ScriptFunction& function, const ScriptValue* value) {
    if (!value || value->kind != VALUE_STRUCT || !function.structTypes || !function.structTypeCount)
        return nullptr;
    int type = value->structType;
    // The count is read through a pointer at each call, and the table's capacity bounds it as
    // well.
    if (type < 0 || type >= *function.structTypeCount || type >= kMaxStructTypes) return nullptr;
    return &function.structTypes[type];
}

ScriptCell MemberCell(const ScriptFunction& function, ScriptValue* value, int element, int member,
                      int memberElement) {
    const ScriptStructType* type = StructTypeOf(function, value);
    if (!type || !value->intStorage) return NoCell();
    if (member < 0 || member >= type->memberCount || member >= kMaxStructMembers) return NoCell();
    // For a struct value, count is the number of struct elements, not of words.
    if (element < 0 || element >= value->count) return NoCell();
    int kind = type->memberKinds[member];
    int j = 0;
    if (kind == VALUE_INT_ARRAY || kind == VALUE_FLOAT_ARRAY) {
        // An array member with a recorded length below 1 is treated as having one element.
        int elements = type->memberElements[member] < 1 ? 1 : type->memberElements[member];
        if (memberElement < 0 || memberElement >= elements) return NoCell();
        j = memberElement;
    }
    long words = type->size / 4;
    // Offsets count 4-byte words. With a 12-byte type (3 words), element 2, member offset 1 and j
    // 0 give word 2 * 3 + 1 = 7, which must stay below count * 3.
    long word = static_cast<long>(element) * words + type->memberOffsets[member] + j;
    if (word < 0 || word >= static_cast<long>(value->count) * words) return NoCell();
    if (kind == VALUE_INT || kind == VALUE_INT_ARRAY) return ScriptCell{CELL_INT, value->intStorage + word};
    if (kind == VALUE_FLOAT || kind == VALUE_FLOAT_ARRAY) {
        // Float members lie in the same block as the ints, so the address is stepped in bytes, 4
        // per word.
        return ScriptCell{CELL_FLOAT, reinterpret_cast<char*>(value->intStorage) + 4 * word};
    }
    return NoCell();
}

ScriptCell HostCell(const ScriptFunction& function, int row, bool indexed, int element) {
    if (!function.hostTable || row < 0) return NoCell();
    // The table carries no length, only an end row. Walking up to the wanted row finds that end
    // before anything beyond it is read.
    for (int i = 0; i <= row; i++) {
        if (function.hostTable[i].kind == kHostRowEnd) return NoCell();
    }
    const HostEntry& entry = function.hostTable[row];
    // A host array's length is the host's business: the row does not carry it.
    if (!indexed) element = 0;
    if (element < 0) return NoCell();
    if (entry.kind == kHostRowInt || entry.kind == kHostRowIntArray) {
        // A plain int row may be written with an index, but only with 0.
        if (!entry.intAddress || (indexed && entry.kind == kHostRowInt && element != 0)) return NoCell();
        return ScriptCell{CELL_INT, entry.intAddress + element};
    }
    if (!entry.floatAddress) return NoCell();
    return ScriptCell{CELL_FLOAT, entry.floatAddress + element};
}

ScriptCell RuleCell(const ScriptFunction& function, int row) {
    // Row i of the table is field i of the block: a row the table does not
    // have names no field of the host's record.
    if (!function.ruleTable || !function.argumentBlock || row < 0) return NoCell();
    for (int i = 0; i <= row; i++) {
        if (function.ruleTable[i].kind == kRuleRowEnd) return NoCell();
    }
    // Each field takes 4 bytes whatever its type, so row 3 lies at byte 12.
    void* address = static_cast<char*>(function.argumentBlock) + 4 * row;
    return ScriptCell{function.ruleTable[row].kind == kRuleRowInt ? CELL_INT : CELL_FLOAT, address};
}

// For plain variables the node kind decides between int and float, without looking at the value's
// own kind as PlainCell does. For array elements, members and host or rule rows, the type comes
// from the storage or its table instead.
ScriptCell TreeCell(ScriptFunction& function, const ScriptExprNode* node) {
    if (!node) return NoCell();
    int n = node->number;
    ScriptValue* v;
    switch (node->kind) {
    case 6:
        return (v = VariableSlot(function, 'V', n)) ? ScriptCell{CELL_INT, &v->intValue} : NoCell();
    case 15:
        return (v = VariableSlot(function, 'V', n)) ? ScriptCell{CELL_FLOAT, &v->floatValue} : NoCell();
    case 7:
        return (v = VariableSlot(function, 'G', n)) ? ScriptCell{CELL_INT, &v->intValue} : NoCell();
    case 16:
        return (v = VariableSlot(function, 'G', n)) ? ScriptCell{CELL_FLOAT, &v->floatValue} : NoCell();
    case 9:
        return (v = VariableSlot(function, 'P', n)) ? ScriptCell{CELL_INT, &v->intValue} : NoCell();
    case 18:
        return (v = VariableSlot(function, 'P', n)) ? ScriptCell{CELL_FLOAT, &v->floatValue} : NoCell();
    case 8:
    case 17:
        return HostCell(function, n, false, 0);
    case 10:
    case 19:
        return RuleCell(function, n);
    case 20:
    case 25:
    case 38:
        // The index tree is evaluated even when the slot does not exist, so a call inside the
        // index still runs.
        return ElementCell(VariableSlot(function, 'V', n), function.EvalIntTree(node->child));
    case 21:
    case 26:
    case 39:
        return ElementCell(VariableSlot(function, 'G', n), function.EvalIntTree(node->child));
    case 23:
    case 28:
    case 41:
        return ElementCell(VariableSlot(function, 'P', n), function.EvalIntTree(node->child));
    case 22:
    case 40:
        return HostCell(function, n, true, function.EvalIntTree(node->child));
    default:
        break;
    }
    if (node->kind >= 44 && node->kind <= 55) {
        // Kinds 44 to 55 form three runs of four: 44-47 are 'G', 48-51 'V' and 52-55 'P'. Kind 50
        // gives (50 - 44) / 4 = 1, thus 'V'. Within a run the kinds are handled alike, since
        // MemberCell takes the type from the struct.
        int group = (node->kind - 44) / 4;
        ScriptValue* v = VariableSlot(function, group == 0 ? 'G' : group == 1 ? 'V' : 'P', n);
        int element = function.EvalIntTree(node->child);
        int memberElement = function.EvalIntTree(node->memberIndex);
        return MemberCell(function, v, element, node->member, memberElement);
    }
    return NoCell();
}

// The text at open must be the "(" itself, which brings depth to 1. In "(a(b)c)" from 0 the depth
// falls back to 1 at position 4 and to 0 at 6, the result.
int MatchingParenthesis(const char* text, int open, int end) {
    int depth = 0;
    for (int i = open; i < end; i++) {
        if (text[i] == '(')
            depth++;
        else if (text[i] == ')') {
            if (--depth == 0) return i;
        }
    }
    return -1;
}

namespace {

// A ":(" index ")" at pos: its inner range, and the position after it. The
// index runs to its matching parenthesis, so an index that holds a call or a
// parenthesised sum is read whole.
bool ReadIndex(const char* text, int pos, int end, int* innerStart, int* innerLength, int* after) {
    if (pos + 1 >= end || text[pos] != ':' || text[pos + 1] != '(') return false;
    int close = MatchingParenthesis(text, pos + 1, end);
    // Without a closing parenthesis the index takes the rest of the range, and reading resumes at
    // its end.
    if (close < 0) close = end;
    *innerStart = pos + 2;
    *innerLength = close - (pos + 2);
    *after = close < end ? close + 1 : end;
    return true;
}

} // namespace

bool ParseOperand(const char* text, int start, int length, EncodedOperand* operand) {
    int end = start + length;
    if (!text || length < 2) return false;
    char c = text[start];
    if (c != 'G' && c != 'V' && c != 'P' && c != 'T' && c != 'C') return false;
    // The index character is read as unsigned, so codes above 127 give large indexes and not
    // negative ones. A character of kIndexBias + 5 means index 5.
    int index = static_cast<unsigned char>(text[start + 1]) - kIndexBias;
    if (index < 0) return false;
    EncodedOperand op{};
    op.variableClass = c;
    op.index = index;
    int pos = start + 2;
    // ReadIndex takes pos by value and writes its outputs only on success, so pos can be both
    // input and output and stays put when no index follows.
    op.hasElement = ReadIndex(text, pos, end, &op.elementStart, &op.elementLength, &pos);
    // A "~" that ends the range has no member character and is left outside the operand.
    if (pos + 1 < end && text[pos] == '~') {
        op.hasMember = true;
        // The member may come out negative here; MemberCell refuses it later.
        op.member = static_cast<unsigned char>(text[pos + 1]) - kIndexBias;
        pos += 2;
        op.hasMemberElement = ReadIndex(text, pos, end, &op.memberStart, &op.memberLength, &pos);
    }
    op.end = pos;
    *operand = op;
    return true;
}

ScriptCell OperandCell(ScriptFunction& function, const char* text, const EncodedOperand& op) {
    // The element index is evaluated before the class is looked at, so it also runs for 'C', where
    // its value is not used.
    int element = op.hasElement ? function.EvalIntRange(text, op.elementStart, op.elementLength) : 0;
    switch (op.variableClass) {
    case 'G':
    case 'V':
    case 'P': {
        ScriptValue* v = VariableSlot(function, op.variableClass, op.index);
        if (op.hasMember) {
            int memberElement =
                op.hasMemberElement ? function.EvalIntRange(text, op.memberStart, op.memberLength) : 0;
            return MemberCell(function, v, element, op.member, memberElement);
        }
        return op.hasElement ? ElementCell(v, element) : PlainCell(v);
    }
    case 'T':
        return HostCell(function, op.index, op.hasElement, element);
    case 'C':
        return RuleCell(function, op.index);
    default:
        return NoCell();
    }
}
