#pragma once
// The tables of script-callable functions (natives) that each program of a
// game script is compiled against, and the rule-variable tables that name the
// fields of its argument block. Each native table starts at the end row of its
// empty host-variable section, as the compiler expects.

#include "server/script/ScriptRecords.h"

extern HostEntry INIT_NATIVES[];
extern HostEntry ACTION_NATIVES[];
extern HostEntry AI_NATIVES[];

extern RuleVariableEntry RULE_INIT_VARIABLES[];
extern RuleVariableEntry RULE_ACTION_VARIABLES[];
extern RuleVariableEntry RULE_AI_VARIABLES[];

// Native rows of a table (its end rows not counted).
int CountNatives(const HostEntry* table);
