#pragma once
// Hand-built script functions for the interpreter's tests: variables, trees
// and encoded operand texts made directly, without the compiler.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "server/script/ScriptEngine.h"

// An encoded operand: a class letter and its index byte.
inline std::string Op(char variableClass, int index) {
    std::string s(1, variableClass);
    s += static_cast<char>(kIndexBias + index);
    return s;
}
// Member suffix "~" and the member byte.
inline std::string Member(int member) {
    std::string s("~");
    s += static_cast<char>(kIndexBias + member);
    return s;
}

class Sandbox {
  public:
    Sandbox() {
        function = engine.AddFunction("f");
        Bind();
    }
    ~Sandbox() {
        for (ScriptExprNode* n : trees_)
            FreeExprTree(n);
    }

    // Rebinds the engine's globals, struct types and tables to every function.
    void Bind() { engine.BindTables(hosts, rules); }

    ScriptValue& AddLocal(int kind) { return Init(function->locals[function->localCount++], kind); }
    ScriptValue& AddGlobal(int kind) {
        ScriptValue& v = Init(engine.globals[engine.globalCount++], kind);
        Bind();
        return v;
    }
    static ScriptValue& Init(ScriptValue& v, int kind) {
        v.kind = kind;
        return v;
    }
    static void MakeArray(ScriptValue& v, int kind, int count) {
        v.kind = kind;
        v.count = count;
        v.intStorage = static_cast<int*>(calloc(count, 4));
        if (kind == VALUE_FLOAT_ARRAY) {
            v.floatStorage = reinterpret_cast<float*>(v.intStorage);
            v.intStorage = nullptr;
        }
    }
    static void MakeStruct(ScriptValue& v, const ScriptStructType& type, int typeIndex, int count) {
        v.kind = VALUE_STRUCT;
        v.structType = typeIndex;
        v.count = count;
        v.intStorage = static_cast<int*>(calloc(count, type.size));
        v.floatStorage = reinterpret_cast<float*>(v.intStorage);
    }
    static void MakeText(ScriptValue& v, int size) {
        v.kind = VALUE_TEXT;
        v.text = static_cast<char*>(calloc(size, 1));
        v.textSize = size;
    }

    // Appends a statement with copies of its texts; returns it for its trees.
    ScriptStatement& AddStatement(int kind, const std::string& text1 = "", const std::string& text2 = "",
                                  const std::string& text3 = "") {
        ScriptStatement& s = function->statements[function->statementCount++];
        s.kind = static_cast<uint8_t>(kind);
        s.text1 = strdup(text1.c_str());
        s.text2 = strdup(text2.c_str());
        s.text3 = strdup(text3.c_str());
        return s;
    }

    // A node owned by the sandbox when it is a root passed to Keep.
    static ScriptExprNode* Node(int kind, int number = 0, ScriptExprNode* left = nullptr,
                                ScriptExprNode* right = nullptr) {
        ScriptExprNode* n = new ScriptExprNode();
        n->kind = kind;
        n->number = number;
        n->left = left;
        n->right = right;
        return n;
    }
    static ScriptExprNode* Int(int value) { return Node(12, value); }
    static ScriptExprNode* Real(float value) {
        ScriptExprNode* n = Node(13);
        n->real = value;
        return n;
    }
    ScriptExprNode* Keep(ScriptExprNode* n) {
        trees_.push_back(n);
        return n;
    }

    ScriptEngine engine;
    ScriptFunction* function;
    HostEntry hosts[2] = {{kHostRowEnd, nullptr, nullptr, nullptr, nullptr},
                          {kHostRowEnd, nullptr, nullptr, nullptr, nullptr}};
    RuleVariableEntry rules[4] = {
        {1, "rule.count"}, {2, "rule.weight"}, {1, "rule.accept"}, {kRuleRowEnd, nullptr}};

  private:
    std::vector<ScriptExprNode*> trees_;
};
