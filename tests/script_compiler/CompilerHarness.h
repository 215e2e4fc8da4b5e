#pragma once
// Compiles script text in memory and shows the records it produced in a
// readable form, so that tests can be written as tables.
#include <cstdio>
#include <memory>
#include <string>

#include "server/script/ScriptDiagnostics.h"
#include "server/script/ScriptEngine.h"
#include "server/script/TextStream.h"

inline int NativeEcho(ScriptValue* parameters) { return parameters[0].intValue; }

// Host table: no host variables, then three natives (indexes follow the
// script's own functions).
inline HostEntry* TestHosts() {
  static HostEntry hosts[] = {
      {kHostRowEnd, nullptr, nullptr, nullptr, nullptr},
      {kHostRowNative, "int getNbCard(int container)", nullptr, nullptr, NativeEcho},
      {kHostRowNative, "int printf(char * format)", nullptr, nullptr, NativeEcho},
      {kHostRowNative, "int moveCard(int containerSrc, int firstCard, int lastCard)", nullptr, nullptr, NativeEcho},
      {kHostRowEnd, nullptr, nullptr, nullptr, nullptr},
  };
  return hosts;
}

inline RuleVariableEntry* TestRules() {
  static RuleVariableEntry rules[] = {
      {1, "ruleAction.accept"}, {1, "ruleAction.count"}, {2, "ruleAction.ratio"}, {kRuleRowEnd, nullptr}};
  return rules;
}

struct Compiled {
  ScriptEngine engine;
  bool compiled = false;
  std::string errors;  // the compile-error text after reading and compiling
};

inline const SectionTableRow* ActionSection() {
  static const SectionTableRow table[] = {{kSectionProgram, "programAction", {0, 0, 0, 0}}, {0, nullptr, {0, 0, 0, 0}}};
  return table;
}

// Reads the text as a script file holding the section and compiles it.
inline std::unique_ptr<Compiled> CompileFile(const std::string& text, HostEntry* hosts = TestHosts(),
                                             RuleVariableEntry* rules = TestRules()) {
  auto result = std::make_unique<Compiled>();
  TextStream stream;
  stream.OpenText(text.data(), text.size());
  currentEngine = &result->engine;
  ReadScriptSectionsFromStream(ActionSection(), stream);
  result->compiled = result->engine.Compile(hosts, rules);
  currentEngine = nullptr;
  result->errors = GetCompileErrors();
  return result;
}

// A section whose body is the given text (lines joined with CR LF).
inline std::string Section(const std::string& body) { return "programAction\r\n{\r\n" + body + "\r\n}\r\n"; }

// A function LOOP with the given statements as its body.
inline std::string LoopBody(const std::string& statements, const std::string& declarations = "") {
  return Section(declarations + "void LOOP()\r\n{\r\n" + statements + "\r\n}");
}

// Encoded text with every index byte shown as <n>.
inline std::string Show(const char* text) {
  if (!text) return "(null)";
  std::string out;
  for (const char* p = text; *p; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c >= kIndexBias) {
      out += "<" + std::to_string(c - kIndexBias) + ">";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

inline const char* KindName(int kind) {
  static const char* const names[] = {"?",  "OP",   "IF",  "RET", "CALL", "FIN",  "FOR",  "NEXT",
                                      "SW", "BRK",  "CASE", "ESW", "ELSE", "WH",  "EWH"};
  return kind >= 1 && kind <= 14 ? names[kind] : "?";
}

// Statement kinds with their jump targets: "IF>3 OP ELSE>5 OP FIN".
inline std::string Kinds(const ScriptFunction* f) {
  std::string out;
  if (!f) return "(no function)";
  for (int i = 0; i < f->statementCount; i++) {
    const ScriptStatement& s = f->statements[i];
    if (!out.empty()) out += ' ';
    out += KindName(s.kind);
    if (s.kind == TYPE_CONDITION || s.kind == TYPE_ELSE || s.kind == TYPE_FOR || s.kind == TYPE_WHILE) {
      out += ">" + (s.jumpTarget == kNoTarget ? std::string("none") : std::to_string(s.jumpTarget));
    }
  }
  return out;
}

// A tree as text: kind, then ':' and a constant, '#' and an index, '.' and a
// member, 'text', (left,right), {child}, [member index].
inline std::string Tree(const ScriptExprNode* n) {
  if (!n) return "-";
  std::string s = std::to_string(n->kind);
  if (n->kind == 12) {
    s += ":" + std::to_string(n->number);
  } else if (n->kind == 13) {
    char buffer[32];
    snprintf(buffer, sizeof buffer, ":%g", n->real);
    s += buffer;
  } else if ((n->kind >= 6 && n->kind <= 11) || (n->kind >= 15 && n->kind <= 28) || n->kind >= 38) {
    s += "#" + std::to_string(n->number);
  }
  if (n->kind >= 44 && n->kind <= 55) s += "." + std::to_string(n->member);
  if (n->text) s += "'" + Show(n->text) + "'";
  if (n->left || n->right) s += "(" + Tree(n->left) + "," + Tree(n->right) + ")";
  if (n->child) s += "{" + Tree(n->child) + "}";
  if (n->memberIndex) s += "[" + Tree(n->memberIndex) + "]";
  return s;
}
