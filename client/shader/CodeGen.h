#pragma once
// What the statement, expression and function generators share: the rows of
// the mnemonic table and the operation numbers of the software program.

enum MnemonicRow {
    MN_MUL,
    MN_DP3,
    MN_DP4,
    MN_RSQ,
    MN_RCP,
    MN_ADD,
    MN_SUB,
    MN_MAX,
    MN_MIN,
    MN_MOV,
    MN_SGE,
    MN_EXP,
    MN_LOG,
    MN_EXPP,
    MN_MAD,
    MN_SLT,
    MN_LIT,
    MN_ROWS
};

// Bounds of one compile's output beyond which a script is refused: no device
// takes programs anywhere near them, and they keep a script of nested macro
// calls from growing without end.
constexpr int kShaderMaxMacroExpansions = 1024;
constexpr int kShaderMaxMacroDepth = 16;
constexpr int kShaderMaxMacroArguments = 16;
constexpr int kShaderMaxGeneratedLines = 32768;
