#pragma once
// Readers that cut a statement section or a [MACROS] section out of a script,
// and the rewriting of if/else statements into plain assignments that select
// between the two branches with sge and slt.
#include "shader/TextLines.h"

// Each returns a new heap text (delete[]) of statements, one per line, or null
// when the section breaks a limit; *limit then names it.
char* ReadStatementBlock(const char* text, int& position, const char** limit);
char* ReadMacroBlock(const char* text, int& position, const char** limit);
char* RewriteIfElse(const char* statements, const char** limit);

struct IfElseAssignment {
    char* thenExpression = nullptr;
    char* elseExpression = nullptr;
    TextLine target;
    IfElseAssignment* next = nullptr;
    IfElseAssignment* previous = nullptr;
    void SetThen(const char* text);
    void SetElse(const char* text);
};

struct IfElseAssignments {
    IfElseAssignment* first = nullptr;
    IfElseAssignment* last = nullptr;
    int count = 0;
    ~IfElseAssignments() { Clear(); }
    IfElseAssignment* FindOrAdd(const char* target);
    void Append(IfElseAssignment* node);
    void Clear();
};

void RecordBranchAssignment(const char* statement, IfElseAssignments* list, bool isThen);
