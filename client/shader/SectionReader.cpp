/*
 * Cuts a section of shader script into statements and brings them to a plain form, one statement
 * per line and without branches. ReadSection collects pieces up to the next header and joins them
 * with semicolons; RewriteIfElse then splits that text again and replaces an if by arithmetic on
 * two masks. ParseMacros works apart from this path and files the name, parameters and body of a
 * macro. The block readers return null and set the limit message when a size is exceeded;
 * otherwise they return a new[] text that the caller must free with delete[].
 */
#include "shader/SectionReader.h"

#include <cstdio>
#include <cstring>

#include "common/TextScan.h"
#include "shader/ShaderScript.h"

namespace {

constexpr int kStatementMax = kTextLineSize - 1;

// A growing text with a fixed capacity: appending past it marks it full.
struct BoundedText {
    char* data;
    size_t length = 0;
    size_t capacity;
    bool full = false;
    explicit BoundedText(size_t size) : data(new char[size]), capacity(size) { data[0] = '\0'; }
    ~BoundedText() { delete[] data; }
    // Takes a text whole or not at all: with length 6 and capacity 10, three characters fit and
    // four do not. A shorter text may still go in after a refused one, so full has to be checked
    // before the result is used.
    void Append(const char* text) {
        size_t n = strlen(text);
        if (length + n + 1 > capacity) {
            full = true;
            return;
        }
        memcpy(data + length, text, n + 1);
        length += n;
    }
    // Copies to the exact size; the buffer itself stays with this object, and the caller owns the
    // copy.
    char* Release() {
        char* copy = new char[length + 1];
        memcpy(copy, data, length + 1);
        return copy;
    }
};

// The scanner's piece, copied out, and whether the piece was cut to fit its
// area (the raw piece ran further than what came back).
char* ReadPieceChecked(const char* text, int& position, char stop, char* out, size_t size, bool* cut) {
    int start = position;
    char* piece = stop == ';' ? NextStatement(text, position) : ReadUntil(text, position, stop);
    if (!piece) return nullptr;
    // Characters consumed, less the stop character if one ended the piece. For "a=b;" that is 4 -
    // 1 = 3, equal to the piece, so nothing was cut.
    size_t raw = static_cast<size_t>(position - start);
    if (position > start && text[position - 1] == stop) raw--;
    *cut = raw > strlen(piece);
    CopyBounded(out, size, piece);
    return out;
}

char* CopyText(const char* text) {
    size_t length = strlen(text);
    char* copy = new char[length + 1];
    memcpy(copy, text, length + 1);
    return copy;
}

char* ReadSection(const char* text, int& position, char stop, bool skipEmpty, const char** limit) {
    BoundedText buffer(kShaderSectionSize);
    int remembered = position;
    char piece[kTokenAreaSize];
    bool cut = false;
    while (ReadPieceChecked(text, position, stop, piece, sizeof piece, &cut)) {
        StripBlanks(piece);
        // A header ends the section. remembered still points behind the last statement, so the
        // header is left for the next reader.
        if (piece[0] == '[') break;
        remembered = position;
        if (cut || strlen(piece) > static_cast<size_t>(kStatementMax)) {
            *limit = "a statement over 511 characters";
            position = remembered;
            return nullptr;
        }
        if (skipEmpty && piece[0] == '\0') continue;
        buffer.Append(piece);
        buffer.Append(";");
        if (buffer.full) {
            *limit = "a section over 64 KiB";
            return nullptr;
        }
    }
    position = remembered;
    return RewriteIfElse(buffer.data, limit);
}

} // namespace

char* ReadStatementBlock(const char* text, int& position, const char** limit) {
    return ReadSection(text, position, ';', false, limit);
}

char* ReadMacroBlock(const char* text, int& position, const char** limit) {
    return ReadSection(text, position, '\n', true, limit);
}

// A second assignment in the same branch replaces the first. The old text is freed before the copy
// is made, so the argument must not point into it.
void IfElseAssignment::SetThen(const char* text) {
    delete[] thenExpression;
    thenExpression = CopyText(text);
}

void IfElseAssignment::SetElse(const char* text) {
    delete[] elseExpression;
    elseExpression = CopyText(text);
}

// The list takes over the node; Clear deletes it.
void IfElseAssignments::Append(IfElseAssignment* node) {
    node->previous = last;
    if (last) {
        last->next = node;
    } else {
        first = node;
    }
    last = node;
    count++;
}

// Gives one node per target text, so that the then and the else value of a variable meet in the
// same record. Nodes keep the order of first appearance, in which RewriteIfElse writes their
// lines.
IfElseAssignment* IfElseAssignments::FindOrAdd(const char* target) {
    for (IfElseAssignment* node = first; node; node = node->next) {
        if (strcmp(node->target.text, target) == 0) return node;
    }
    IfElseAssignment* node = new IfElseAssignment;
    node->target = TextLine(target);
    Append(node);
    return node;
}

void IfElseAssignments::Clear() {
    IfElseAssignment* node = first;
    while (node) {
        IfElseAssignment* next = node->next;
        delete[] node->thenExpression;
        delete[] node->elseExpression;
        delete node;
        node = next;
    }
    first = last = nullptr;
    count = 0;
}

// Splits at the first equals sign: x=a*b files a*b under x. A statement without one has no target
// and is left out.
void RecordBranchAssignment(const char* statement, IfElseAssignments* list, bool isThen) {
    char copy[kTokenAreaSize];
    CopyBounded(copy, sizeof copy, statement);
    StripBlanks(copy);
    int equals = IndexOfChar(copy, '=');
    if (equals < 0) return;
    copy[equals] = '\0';
    IfElseAssignment* node = list->FindOrAdd(copy);
    if (isThen) {
        node->SetThen(copy + equals + 1);
    } else {
        node->SetElse(copy + equals + 1);
    }
}

namespace {

// Files every statement of one branch; false when the branch was cut.
bool ReadBranch(const char* text, int& position, IfElseAssignments* list, bool isThen) {
    char branch[kTokenAreaSize];
    bool cut = false;
    if (!ReadPieceChecked(text, position, '}', branch, sizeof branch, &cut)) return true;
    if (cut) return false;
    // The then branch starts behind its brace, which the caller consumed with the head; the else
    // branch still begins with else{.
    int brace = IndexOfChar(branch, '{');
    const char* statements = brace >= 0 ? branch + brace + 1 : branch;
    int inner = 0;
    char statement[kTokenAreaSize];
    while (char* piece = NextStatement(statements, inner)) {
        CopyBounded(statement, sizeof statement, piece);
        RecordBranchAssignment(statement, list, isThen);
    }
    return true;
}

} // namespace

// Turns an if into straight statements: "if(a>b){x=1;}else{x=2;}" becomes ifelse.x=sge(a,b),
// ifelse.y=slt(a,b) and x=(1)*ifelse.x+(2)*ifelse.y. The two comparisons yield 1 or 0 and are
// opposites, so one product keeps its value and the other drops out. Both expressions are computed
// whichever way the condition goes.
char* RewriteIfElse(const char* text, const char** limit) {
    BoundedText out(kShaderSectionSize);
    IfElseAssignments list;
    char statement[kTokenAreaSize];
    char line[2 * kTokenAreaSize + 64];
    auto appendLine = [&](const char* piece) {
        if (strlen(piece) > static_cast<size_t>(kStatementMax)) {
            *limit = "a statement over 511 characters";
            return false;
        }
        out.Append(piece);
        out.Append("\n");
        if (out.full) {
            *limit = "a section over 64 KiB";
            return false;
        }
        return true;
    };
    int position = 0;
    for (;;) {
        int start = position;
        bool cut = false;
        if (!ReadPieceChecked(text, position, ';', statement, sizeof statement, &cut)) break;
        if (!Contains(statement, "if(")) {
            if (!appendLine(statement)) return nullptr;
            continue;
        }
        // The statement just read ended at the first semicolon inside the branch, as in
        // if(a>b){x=1, so the text is read again from the if up to its brace.
        position = start;
        char head[kTokenAreaSize];
        if (!ReadPieceChecked(text, position, '{', head, sizeof head, &cut) || cut) {
            *limit = "an if statement over 1023 characters";
            return nullptr;
        }
        char condition[kTokenAreaSize];
        const char* inside = GetParenthesisText(head);
        CopyBounded(condition, sizeof condition, inside ? inside : "");
        if (!ReadBranch(text, position, &list, true)) {
            *limit = "an if branch over 1023 characters";
            return nullptr;
        }
        // else must follow the closing brace directly to be taken as part of this if.
        if (strncmp(text + position, "else", 4) == 0 && !ReadBranch(text, position, &list, false)) {
            *limit = "an else branch over 1023 characters";
            return nullptr;
        }
        char a[kTokenAreaSize];
        char b[kTokenAreaSize];
        int greater = IndexOfChar(condition, '>');
        int less = IndexOfChar(condition, '<');
        if (greater >= 0) {
            CopySubstring(condition, 0, greater, a);
            CopyBounded(b, sizeof b, condition + greater + 1);
        } else if (less >= 0) {
            // a<b selects the then branch where b >= a.
            CopySubstring(condition, 0, less, b);
            CopyBounded(a, sizeof a, condition + less + 1);
        } else {
            CopyBounded(a, sizeof a, condition);
            CopyBounded(b, sizeof b, condition);
        }
        snprintf(line, sizeof line, "ifelse.x=sge(%s,%s)", a, b);
        if (!appendLine(line)) return nullptr;
        snprintf(line, sizeof line, "ifelse.y=slt(%s,%s)", a, b);
        if (!appendLine(line)) return nullptr;
        for (IfElseAssignment* node = list.first; node; node = node->next) {
            const char* target = node->target.text;
            // A side without an assignment uses the target itself, so x keeps its value there:
            // x=(1)*ifelse.x+(x)*ifelse.y. snprintf returns the full length needed, which reveals
            // a line that did not fit.
            int length = snprintf(line, sizeof line, "%s=(%s)*ifelse.x+(%s)*ifelse.y", target,
                                  node->thenExpression ? node->thenExpression : target,
                                  node->elseExpression ? node->elseExpression : target);
            if (length < 0 || length >= static_cast<int>(sizeof line) || !appendLine(line)) {
                *limit = "a statement over 511 characters";
                return nullptr;
            }
        }
        // Without this the next if would write out these targets again.
        list.Clear();
    }
    return out.Release();
}

// Scans for name(parameters){body} and counts braces, so that only the outermost pair delimits a
// macro. From wave(a,b){c=a*b;} come the name wave, the parameters a,b and the body c=a*b with a
// line feed. A refusal stops the scan, but macros filed before it remain.
void CShaderScript::ParseMacros(const char* text) {
    int depth = 0;
    int headerStart = 0;
    int bodyStart = 0;
    char name[kMacroNameSize] = "";
    char parameters[kMacroParamsSize] = "";
    for (int i = 0; text[i]; i++) {
        if (text[i] == '{') {
            if (depth == 0) {
                // The header, without its line feeds: name(parameters).
                int length = i - headerStart;
                // Measured with the line feeds, so the header without them is sure to fit.
                if (length >= kMacroNameSize) {
                    Refuse("a macro header over %d characters", kMacroNameSize - 1);
                    return;
                }
                char header[kMacroNameSize];
                int n = 0;
                for (int k = headerStart; k < i; k++) {
                    if (text[k] != '\n') header[n++] = text[k];
                }
                header[n] = '\0';
                int open = IndexOfChar(header, '(');
                if (open < 0) {
                    // No parameter list: the whole header is the name.
                    CopyBounded(name, sizeof name, header);
                    parameters[0] = '\0';
                } else {
                    CopySubstring(header, 0, open, name);
                    int close = IndexOfChar(header + open + 1, ')');
                    // Without a closing parenthesis the rest of the header counts as parameters.
                    int count = close < 0 ? static_cast<int>(strlen(header + open + 1)) : close;
                    CopySubstring(header, open + 1, count, parameters);
                }
                bodyStart = i + 1;
                depth = 1;
            } else {
                depth++;
            }
        } else if (text[i] == '}' && depth > 0) {
            depth--;
            if (depth == 0) {
                int length = i - bodyStart;
                if (length >= kMacroBodySize) {
                    Refuse("a macro body over %d characters", kMacroBodySize - 1);
                    return;
                }
                MacroRecord* record = new MacroRecord;
                CopyBounded(record->name, sizeof record->name, name);
                CopyBounded(record->parameters, sizeof record->parameters, parameters);
                CopySubstring(text, bodyStart, length, record->body);
                // Line feeds then separate the statements, as in the output of RewriteIfElse.
                for (char* p = record->body; *p; p++) {
                    if (*p == ';') *p = '\n';
                }
                macros.Append(record);
                headerStart = i + 1;
            }
        }
    }
}
