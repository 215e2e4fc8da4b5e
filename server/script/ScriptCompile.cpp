// Compilation of a function's statements: every operand name is resolved once
// into an encoded operand (class letter and index byte), and the values,
// targets and conditions are built into expression trees.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/TextScan.h"
#include "server/script/ScriptDiagnostics.h"
#include "server/script/ScriptFunction.h"
#include "server/script/ScriptTextPool.h"
#include "server/script/ScriptTextUtil.h"

namespace {

// Turns a function's source statements into a compact form. CompileBody walks the statements in
// order, sends their texts through the Encode methods, stores the encoded copies back in the
// statement, builds trees for the kinds that use them and then sets the jump targets.
// EncodeOperand is the recursive core: argument lists, method calls and conditions come down to
// it, and it calls itself for sub-expressions and indexes. Intermediate texts live in pool buffers
// that CompileBody releases at each statement, so a result must be copied before then. Errors are
// collected while compilation goes on, with the function's failed flag marking the serious ones.
const char* const kMatrixMethods[] = {"Id", "Rotation", "Translation", "Scaling"};
// A method's position in these two tables is the number written after 'M' or 'N' by
// EncodeMethodCall, so reordering entries changes the encoding. The loops there use the fixed
// lengths 4 and 2 and must grow with the tables.
const char* const kVectorMethods[] = {"Zero", "Init"};

// Index characters: the index plus 128, in one byte.
char IndexChar(int index) { return static_cast<char>(static_cast<unsigned char>(index + kIndexBias)); }

// '&' is not listed: EncodeCondition splits at "&&" and "||" before an operand gets here, so a '|'
// seen at this level is the single one.
bool IsOperatorChar(char c) {
  return c == '^' || c == '|' || c == '+' || c == '-' || c == '*' || c == '/' || c == '%';
}

bool HasOperator(const std::string& text) {
  for (char c : text) {
    if (IsOperatorChar(c)) return true;
  }
  return false;
}

bool Balanced(const std::string& text) { return IsBracketBalanced(text.c_str()) == 1; }

bool StartsWithDigit(const std::string& text) { return !text.empty() && text[0] >= '0' && text[0] <= '9'; }

// The inside of the first '(' and its match, or "" when there is none.
std::string ParenthesisInside(const std::string& text) {
  // A null result becomes an empty string, so callers may pass text without parentheses.
  char* inside = GetParenthesisText(text.c_str());
  return inside ? std::string(inside) : std::string();
}

// The text without an enclosing pair of parentheses; wrapped tells whether
// one was removed.
std::string Unwrap(const std::string& text, bool& wrapped) {
  wrapped = IsFullyParenthesized(text.c_str());
  if (!wrapped) return text;
  std::string inner = text.substr(1);
  if (!inner.empty() && inner.back() == ')') inner.pop_back();
  return inner;
}

}  // namespace

// The returned position is written as a digit after 'X' in an encoded action, so the order of the
// names is part of the encoding. Blanks are removed from a local copy, leaving the caller's text
// alone; null counts as an empty name and gives -1.
int FindBuiltin(const char* text) {
  char name[kPoolBufferSize];
  CopyBounded(name, sizeof name, text ? text : "");
  StripBlanks(name);
  const char* const names[] = {"memset", "memcpy", "free"};
  for (int i = 0; i < 3; i++) {
    if (strcmp(name, names[i]) == 0) return i;
  }
  return -1;
}

// Exact, case-sensitive match; the first entry wins when a name occurs twice, and entries without
// a name are skipped. The position returned is what gets encoded after 'V'.
int ScriptFunction::FindLocal(const char* variableName) const {
  for (int i = 0; i < localCount; i++) {
    if (locals[i].name && strcmp(locals[i].name, variableName) == 0) return i;
  }
  return -1;
}

int ScriptFunction::FindParameter(const char* variableName) const {
  for (int i = 0; i < parameterCount; i++) {
    if (parameters[i].name && strcmp(parameters[i].name, variableName) == 0) return i;
  }
  return -1;
}

int ScriptFunction::FindGlobal(const char* variableName) const {
  for (int i = 0; globals && i < globalCount; i++) {
    if (globals[i].name && strcmp(globals[i].name, variableName) == 0) return i;
  }
  return -1;
}

// The table carries no count: a row of kind kHostRowEnd ends it, so without that row the loop
// would run past the end. A null table simply finds nothing.
int ScriptFunction::FindHostVariable(const char* variableName) const {
  for (int i = 0; hostTable && hostTable[i].kind != kHostRowEnd; i++) {
    if (hostTable[i].name && strcmp(hostTable[i].name, variableName) == 0) return i;
  }
  return -1;
}

int ScriptFunction::FindRuleVariable(const char* variableName) const {
  for (int i = 0; ruleTable && ruleTable[i].kind != kRuleRowEnd; i++) {
    if (ruleTable[i].name && strcmp(ruleTable[i].name, variableName) == 0) return i;
  }
  return -1;
}

// The index is the function's position counted from listHead, not a stored id. An encoded call
// therefore holds only as long as the list keeps the order it had at compile time.
int ScriptFunction::FindFunction(const char* functionName) const {
  int index = 0;
  for (ScriptFunction* f = listHead; f; f = f->next, index++) {
    if (f->name && strcmp(f->name, functionName) == 0) return index;
  }
  return -1;
}

bool ScriptFunction::IsTextVariable(const char* variableName) {
  int local = FindLocal(variableName);
  if (local >= 0 && locals[local].kind == VALUE_TEXT) return true;
  int global = FindGlobal(variableName);
  return global >= 0 && globals[global].kind == VALUE_TEXT;
}

namespace {

// The compiler's view of one function while it encodes: builds encoded texts
// as strings and hands them out in pool buffers.
class Encoder {
public:
  explicit Encoder(ScriptFunction& function) : f(function) {}

  // Copies the text into a pool buffer, terminator included, which is why the limit is one less
  // than the buffer size. On overflow or an exhausted pool it marks the function as failed and
  // returns an empty text, never null, so callers can use the result unchecked. The buffer is good
  // only until the next PoolFreeAll.
  char* Keep(const std::string& text) {
    if (text.size() > static_cast<size_t>(kPoolBufferSize - 1)) {
      Fail("encoded text longer than 127 characters", text);
      return Empty();
    }
    char* buffer = PoolTake();
    if (!buffer) {
      Fail("temporary text pool exhausted", text);
      return Empty();
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
  }

  // Only the first failure is reported: once failed is set, later ones are usually consequences
  // and stay silent. CompileBody's own checks call AddCompileError directly and so are not held
  // back by the flag.
  void Fail(const char* message, const std::string& text) {
    if (!f.failed) AddCompileError("%s [%.100s]", message, text.c_str());
    f.failed = true;
  }

  // An index that one byte cannot carry.
  bool IndexFits(int index, const std::string& text) {
    // With the bias of 128, index 127 becomes byte 255, while 128 would wrap to 0 and end the
    // encoded string early. Negative values are not tested; callers check for "not found" first.
    if (index <= kMaxEncodedIndex) return true;
    Fail("index beyond 127 cannot be encoded", text);
    return false;
  }

  static char* Empty() {
    // The terminator is written again on each call because callers receive a writable pointer. It
    // is one buffer per thread, so it must not be freed or used to hold text.
    thread_local char empty[1];
    empty[0] = '\0';
    return empty;
  }

  // Held by reference, so a failure noted here marks the function being compiled and not a copy.
  ScriptFunction& f;
};

// Struct type of the variable of that name, looked up in the order given
// ('L' local, 'P' parameter, 'G' global); -1 when it is not a struct.
int StructTypeOf(ScriptFunction& f, const std::string& name, const char* order) {
  // The first scope that knows the name decides, even if the variable there is no struct: with
  // order "LPG", a plain local hides a global struct of the same name and the result is -1.
  for (const char* o = order; *o; o++) {
    const ScriptValue* v = nullptr;
    if (*o == 'L') {
      int i = f.FindLocal(name.c_str());
      if (i >= 0) v = &f.locals[i];
    } else if (*o == 'P') {
      int i = f.FindParameter(name.c_str());
      if (i >= 0) v = &f.parameters[i];
    } else {
      int i = f.FindGlobal(name.c_str());
      if (i >= 0) v = &f.globals[i];
    }
    if (v) return v->kind == VALUE_STRUCT ? v->structType : -1;
  }
  return -1;
}

}  // namespace

namespace {

// Splits "name[index].member[memberIndex]" (any part optional) into the name,
// the encoded index ("" for none) and the encoded member suffix.
struct OperandParts {
  std::string name;
  std::string index;  // encoded, without parentheses; empty when none
  bool hasIndex = false;
  std::string member;  // the member text, with its "[...]" when any
};

// Takes out only an index that comes before any '.', and glues the rest together: "m[a[1]].x"
// gives index "a[1]" and name "m.x". In "s.m[2]" the dot comes first, so the whole text stays in
// name and the bracket is handled later as a member index. The index is still source text here,
// and member is left for the caller to fill.
OperandParts SplitIndex(const std::string& text) {
  OperandParts parts;
  size_t bracket = text.find('[');
  size_t dot = text.find('.');
  if (bracket != std::string::npos && (dot == std::string::npos || bracket < dot)) {
    // Depth counting finds the bracket that matches the first one, so nested indexes stay whole.
    // If none matches, the rest of the text becomes the index.
    int depth = 0;
    size_t close = std::string::npos;
    for (size_t i = bracket; i < text.size(); i++) {
      if (text[i] == '[') depth++;
      if (text[i] == ']' && --depth == 0) {
        close = i;
        break;
      }
    }
    parts.hasIndex = true;
    if (close == std::string::npos) {
      parts.index = text.substr(bracket + 1);
      parts.name = text.substr(0, bracket);
    } else {
      parts.index = text.substr(bracket + 1, close - bracket - 1);
      parts.name = text.substr(0, bracket) + text.substr(close + 1);
    }
  } else {
    parts.name = text;
  }
  return parts;
}

}  // namespace

// Encodes a member suffix for the struct type, or "" when there is no member.
static std::string EncodeMemberSuffix(ScriptFunction& f, int structType, const std::string& member) {
  // Produces '~' and the member's number byte, then ":(index)" for an array member. The last ']'
  // closes the index, so "pos[a[1]]" yields "a[1]", which goes back through EncodeOperand. A
  // member the struct type lacks gets kUnknownMember; without a usable struct type the number
  // stays 0.
  if (member.empty()) return std::string();
  std::string memberName = member;
  std::string memberIndex;
  bool indexed = false;
  size_t bracket = member.find('[');
  if (bracket != std::string::npos) {
    indexed = true;
    memberName = member.substr(0, bracket);
    size_t close = member.rfind(']');
    memberIndex = member.substr(bracket + 1, close == std::string::npos || close < bracket ? std::string::npos
                                                                                          : close - bracket - 1);
  }
  int number = 0;
  if (structType >= 0 && f.structTypes && structType < kMaxStructTypes) {
    number = f.structTypes[structType].FindMember(memberName.c_str());
    if (number < 0) number = kUnknownMember;
  }
  std::string suffix = "~";
  suffix += IndexChar(number);
  if (indexed) suffix += ":(" + std::string(f.EncodeOperand(memberIndex.c_str())) + ")";
  return suffix;
}

// Encodes one expression by recursion. Quoted text is kept, an expression with operators is split
// and each side encoded, and a single operand becomes a class letter and index byte, with its
// index and member suffix if present. Numbers pass through unchanged. The result is a pool buffer,
// so the recursive calls copy it into a string at once.
char* ScriptFunction::EncodeOperand(const char* source) {
  Encoder e(*this);
  std::string text = source ? source : "";
  if (text.empty()) {
    // An empty operand is logged but does not mark the function as failed; the caller gets an
    // empty text and goes on.
    LogScriptError("empty operand...", "");
    return e.Keep("");
  }
  bool wrapped = false;
  text = Unwrap(text, wrapped);
  // Puts back the parentheses removed above, because the encoded text is parsed again for the
  // trees and grouping must survive. A single variable is returned without them, since "(a)" and
  // "a" group alike.
  auto enclose = [&](const std::string& s) { return wrapped ? "(" + s + ")" : s; };
  auto unknown = [&](const std::string& s) {
    if (!StartsWithDigit(s)) {
      LogScriptError("unknown operand or variable not initialized...", s.c_str());
      // Compiled as it stands (it reads as a number), but worth a word to
      // the author: it is nearly always a misspelt or undeclared name.
      AddCompileError("unknown operand [%.100s]", s.c_str());
    }
    return e.Keep(enclose(s));
  };

  // Tested before the operators, so a '+' or '-' inside quotes does not split the literal.
  if (text.find('"') != std::string::npos) {
    std::string literal = text;
    std::vector<char> buffer(literal.begin(), literal.end());
    buffer.push_back('\0');
    StripBlanksOutsideQuotes(buffer.data());
    return e.Keep(buffer.data());
  }

  if (HasOperator(text)) {
    // Sums and differences first, then products: the leftmost operator
    // whose two sides are balanced splits the text.
    for (const char* group : {"+-", "%*/^|"}) {
      // In "(a+b)*c" the '+' is passed over because "(a" is unbalanced, and the second group then
      // splits at '*'. In "a+b*c" the '+' splits first. The two encoded sides are joined again
      // around the same operator, so the text keeps its original order and this split only
      // isolates the names.
      for (size_t i = 0; i < text.size(); i++) {
        if (!strchr(group, text[i])) continue;
        std::string left = text.substr(0, i);
        std::string right = text.substr(i + 1);
        if (!Balanced(left) || !Balanced(right)) continue;
        std::string encodedLeft = EncodeOperand(left.c_str());
        std::string encodedRight = EncodeOperand(right.c_str());
        return e.Keep(enclose(encodedLeft + text[i] + encodedRight));
      }
    }
    // No operator could split the text, so they all lie inside brackets. Without a '[' this is a
    // call such as "cos(a+b)", which becomes 'Z' followed by the encoded argument in parentheses.
    if (text.find('[') == std::string::npos) {
      const char* const builtins[] = {"cos", "sqrt", "sin", "abs"};
      // Letters pair with the names by position. The same two lists appear again in the
      // single-operand part below, and both must be changed together.
      const char letters[] = {'Z', 'Y', 'W', 'U'};
      for (int b = 0; b < 4; b++) {
        if (text.find(builtins[b]) != std::string::npos) {
          std::string inside = EncodeOperand(ParenthesisInside(text).c_str());
          return e.Keep(enclose(std::string(1, letters[b]) + "(" + inside + ")"));
        }
      }
      size_t paren = text.find('(');
      if (paren != std::string::npos) {
        int index = FindFunction(text.substr(0, paren).c_str());
        if (index >= 0 && e.IndexFits(index, text)) {
          std::string arguments = EncodeArgumentList(ParenthesisInside(text).c_str());
          return e.Keep(enclose(std::string("F") + IndexChar(index) + "(" + arguments + ")"));
        }
        return e.Keep(enclose(text));
      }
      return unknown(text);
    }
    // An indexed operand whose index holds the operators.
    OperandParts parts = SplitIndex(text);
    // For "t[i+1].x" the split left "t.x" as the name, so the member is cut off here, before the
    // lookups that need the bare "t".
    size_t dot = parts.name.find('.');
    if (dot != std::string::npos) {
      parts.member = parts.name.substr(dot + 1);
      parts.name = parts.name.substr(0, dot);
    }
    std::string index = parts.hasIndex ? std::string(EncodeOperand(parts.index.c_str())) : std::string();
    std::string suffix = EncodeMemberSuffix(*this, StructTypeOf(*this, parts.name, "LPG"), parts.member);
    std::string indexPart = ":(" + index + ")";
    int i;
    if ((i = FindGlobal(parts.name.c_str())) >= 0 && e.IndexFits(i, text)) {
      return e.Keep(enclose(std::string("G") + IndexChar(i) + indexPart + suffix));
    }
    if ((i = FindLocal(parts.name.c_str())) >= 0 && e.IndexFits(i, text)) {
      return e.Keep(enclose(std::string("V") + IndexChar(i) + indexPart + suffix));
    }
    if ((i = FindParameter(parts.name.c_str())) >= 0) {
      return e.Keep(enclose(std::string("P") + IndexChar(i) + indexPart + suffix));
    }
    if ((i = FindHostVariable(parts.name.c_str())) >= 0 && e.IndexFits(i, text)) {
      return e.Keep(enclose(std::string("T") + IndexChar(i) + indexPart));
    }
    return unknown(text);
  }

  // A single operand.
  OperandParts parts = SplitIndex(text);
  std::string operand = parts.name;
  // Both tables are searched with the full name, before any member is cut off, so an entry whose
  // own name contains a '.' can match.
  int rule = FindRuleVariable(operand.c_str());
  int host = FindHostVariable(operand.c_str());
  int function = -1;
  bool isFunction = false;
  size_t paren = operand.find('(');
  if (paren != std::string::npos) {
    std::string callee = operand.substr(0, paren);
    function = FindFunction(callee.c_str());
    isFunction = function >= 0 || callee == "cos" || callee == "sqrt" || callee == "sin" || callee == "abs";
  }
  bool isNumber = paren == std::string::npos && StartsWithDigit(operand);
  // The dot is a member separator only when nothing else explains it: "1.5" must stay one number,
  // and in "f(a.b)" the dot belongs to the argument.
  if (rule < 0 && host < 0 && !isFunction && !isNumber) {
    size_t dot = operand.find('.');
    if (dot != std::string::npos) {
      parts.member = operand.substr(dot + 1);
      operand = operand.substr(0, dot);
    }
  }
  std::string index = parts.hasIndex ? std::string(EncodeOperand(parts.index.c_str())) : std::string();
  std::string indexPart = parts.hasIndex ? ":(" + index + ")" : std::string();
  std::string suffix = EncodeMemberSuffix(*this, StructTypeOf(*this, operand, "GPL"), parts.member);

  // Host variables come before every other class, so a script variable of the same name is not
  // reached. They take an index but no member suffix.
  if (host >= 0) {
    if (!e.IndexFits(host, text)) return e.Keep("");
    return e.Keep(std::string("T") + IndexChar(host) + indexPart);
  }
  int local = FindLocal(operand.c_str());
  int global = FindGlobal(operand.c_str());
  int parameter = FindParameter(operand.c_str());
  auto ruleOperand = [&]() {
    if (!e.IndexFits(rule, text)) return e.Keep("");
    return e.Keep(std::string("C") + IndexChar(rule));
  };
  // When a name exists in several places the order is rule variable, local, function, parameter,
  // global. A parameter thus hides a global even though the global is what led into this block.
  if (local >= 0 || global >= 0 || function >= 0) {
    if (rule >= 0) return ruleOperand();
    if (local >= 0) {
      if (!e.IndexFits(local, text)) return e.Keep("");
      return e.Keep(std::string("V") + IndexChar(local) + indexPart + suffix);
    }
    if (function >= 0) {
      if (!e.IndexFits(function, text)) return e.Keep("");
      std::string arguments = EncodeArgumentList(ParenthesisInside(operand).c_str());
      return e.Keep(std::string("F") + IndexChar(function) + "(" + arguments + ")");
    }
    if (parameter >= 0) return e.Keep(std::string("P") + IndexChar(parameter) + indexPart + suffix);
    if (!e.IndexFits(global, text)) return e.Keep("");
    return e.Keep(std::string("G") + IndexChar(global) + indexPart + suffix);
  }
  if (rule >= 0) return ruleOperand();
  if (parameter >= 0) return e.Keep(std::string("P") + IndexChar(parameter) + indexPart + suffix);
  const char* const builtins[] = {"cos", "sqrt", "sin", "abs"};
  const char letters[] = {'Z', 'Y', 'W', 'U'};
  for (int b = 0; b < 4; b++) {
    if (text.find(builtins[b]) != std::string::npos) {
      std::string inside = EncodeOperand(ParenthesisInside(text).c_str());
      return e.Keep(enclose(std::string(1, letters[b]) + "(" + inside + ")"));
    }
  }
  return unknown(text);
}

// Encodes each argument on its own and joins the results with ',' again. An empty list returns
// early, so a call without arguments does not log an empty operand.
char* ScriptFunction::EncodeArgumentList(const char* source) {
  Encoder e(*this);
  if (!source || !*source) return e.Keep("");
  std::vector<char> buffer(source, source + strlen(source) + 1);
  StripBlanksOutsideQuotes(buffer.data());
  std::string result;
  // Every ',' splits, also one inside parentheses or quotes.
  const char* text = buffer.data();
  size_t start = 0;
  size_t length = strlen(text);
  // Running up to and including length treats the end of the text as a last comma, so the final
  // argument needs no separate step.
  for (size_t i = 0; i <= length; i++) {
    if (i < length && text[i] != ',') continue;
    std::string piece(text + start, i - start);
    // Testing start as well as result keeps the positions right when the first argument is empty:
    // ",b" still gets its leading comma, although result is empty at that point.
    if (!result.empty() || start > 0) result += ',';
    result += EncodeOperand(piece.c_str());
    start = i + 1;
  }
  return e.Keep(result);
}

// Turns "m.Rotation(a)" into 'M', byte 129 (Rotation is entry 1, plus 128), ':', the encoded
// variable and the encoded arguments in parentheses. Vector methods use 'N'. Text without the form
// name.method(, or with a method in neither table, gives an empty result.
char* ScriptFunction::EncodeMethodCall(const char* source) {
  Encoder e(*this);
  std::string text = source ? source : "";
  size_t dot = text.find('.');
  size_t paren = text.find('(');
  if (dot == std::string::npos || paren == std::string::npos || paren < dot) return e.Keep("");
  std::string method = text.substr(dot + 1, paren - dot - 1);
  std::string variable = text.substr(0, dot);
  std::vector<char> buffer(variable.begin(), variable.end());
  buffer.push_back('\0');
  StripBlanks(buffer.data());
  char letter = 0;
  int number = -1;
  for (int i = 0; i < 4; i++) {
    if (method == kMatrixMethods[i]) {
      letter = 'M';
      number = i;
    }
  }
  for (int i = 0; i < 2; i++) {
    if (method == kVectorMethods[i]) {
      letter = 'N';
      number = i;
    }
  }
  if (number < 0) return e.Keep("");
  std::string encodedVariable = EncodeOperand(buffer.data());
  std::string arguments = EncodeArgumentList(ParenthesisInside(text).c_str());
  return e.Keep(std::string(1, letter) + IndexChar(number) + ":" + encodedVariable + "(" + arguments + ")");
}

// Splits at logical operators until single comparisons remain, then writes each as left operand,
// comparison letter, right operand. "x<=5" becomes the code for x, then 'c', then "5". Logical
// operators shrink to one character, '|' or '&'.
char* ScriptFunction::EncodeCondition(const char* source) {
  Encoder e(*this);
  std::string text = source ? source : "";
  bool wrapped = false;
  text = Unwrap(text, wrapped);
  auto enclose = [&](const std::string& s) { return wrapped ? "(" + s + ")" : s; };
  if (text.find('&') != std::string::npos || text.find('|') != std::string::npos) {
    // The leftmost operator with balanced sides splits, whichever of the two it is. For "a||b&&c"
    // that is "||", and the right side is split in turn; the joined text keeps the source order.
    for (size_t i = 0; i + 1 < text.size(); i++) {
      bool orOperator = text.compare(i, 2, "||") == 0;
      bool andOperator = text.compare(i, 2, "&&") == 0;
      if (!orOperator && !andOperator) continue;
      std::string left = text.substr(0, i);
      std::string right = text.substr(i + 2);
      if (!Balanced(left) || !Balanced(right)) continue;
      std::string encodedLeft = EncodeCondition(left.c_str());
      std::string encodedRight = EncodeCondition(right.c_str());
      return e.Keep(enclose(encodedLeft + (orOperator ? '|' : '&') + encodedRight));
    }
    // A lone '&' or '|' belongs to an operand: compared as one side below.
  }
  // The two-character forms are tested before '<' and '>', otherwise "<=" would be taken for '<'.
  // The starting letter 'a' serves both "!=" and a bare value, which is compared with 0 below.
  char letter = 'a';
  if (text.find("==") != std::string::npos) {
    letter = 'b';
  } else if (text.find("<=") != std::string::npos) {
    letter = 'c';
  } else if (text.find(">=") != std::string::npos) {
    letter = 'd';
  } else if (text.find('<') != std::string::npos) {
    letter = 'e';
  } else if (text.find('>') != std::string::npos) {
    letter = 'f';
  }
  size_t at = text.find_first_of("!<=>");
  std::string left;
  std::string right;
  if (at == std::string::npos) {
    // A bare value is true when it is not 0.
    left = text;
    right = "0";
  } else {
    left = text.substr(0, at);
    // Skips the second character of a two-character comparison: in "x<=5" the '<' is at 1, the '='
    // at 2, and the right side starts at 3. A ';' and what follows it are dropped.
    size_t from = at + 1;
    if (from < text.size() && text[from] == '=') from++;
    right = text.substr(from);
    size_t semicolon = right.find(';');
    if (semicolon != std::string::npos) right.resize(semicolon);
  }
  std::string encodedLeft = EncodeOperand(left.c_str());
  std::string encodedRight = EncodeOperand(right.c_str());
  return e.Keep(enclose(encodedLeft + letter + encodedRight));
}

namespace {

// Replaces an owned statement text with a copy of the encoded one.
void SetText(char*& field, const char* encoded) {
  // The copy is made before the old text is freed, so encoded may even point into the old text.
  // The field owns its text, and null is accepted for either one.
  char* copy = CopyScriptText(encoded ? encoded : "");
  free(field);
  field = copy;
}

ScriptExprNode* ExpressionTree(ScriptFunction& f, const char* text) {
  return f.BuildExpressionTree(text, 0, text ? static_cast<int>(strlen(text)) : 0);
}

ScriptExprNode* ConditionTree(ScriptFunction& f, const char* text) {
  return f.BuildConditionTree(text, 0, text ? static_cast<int>(strlen(text)) : 0);
}

// The index just after the statement at which the level, counted from 1 at
// statement from, comes to 0; kNoTarget when it never does.
uint16_t ScanForward(const ScriptFunction& f, int from, uint8_t opening, uint8_t closing, uint16_t* elseTarget) {
  int level = 1;
  for (int j = from + 1; j < f.statementCount; j++) {
    uint8_t kind = f.statements[j].kind;
    if (kind == opening) level++;
    if (kind == closing) level--;
    // Level 1 means the ELSE belongs to the starting statement. For kinds IF, IF, ELSE, END, ELSE,
    // END at 0 to 5, the scan from 0 ignores the ELSE at 2 (level 2), sets elseTarget to 5 and
    // returns 6.
    if (elseTarget && kind == TYPE_ELSE && level == 1) *elseTarget = static_cast<uint16_t>(j + 1);
    if (level == 0) return static_cast<uint16_t>(j + 1);
  }
  return kNoTarget;
}

// Parentheses and square brackets pair up, quoted text aside.
bool BalancedOutsideQuotes(const char* text) {
  int round = 0;
  int square = 0;
  bool quoted = false;
  for (const char* p = text ? text : ""; *p; p++) {
    if (*p == '"') quoted = !quoted;
    if (quoted) continue;
    if (*p == '(') round++;
    if (*p == ')') round--;
    if (*p == '[') square++;
    if (*p == ']') square--;
    // A negative count means a bracket closed before it opened. Without this test ")(" would pass,
    // because its totals come out at 0.
    if (round < 0 || square < 0) return false;
  }
  return round == 0 && square == 0;
}

}  // namespace

// Replaces the source texts in place, so the statements must hold source text on entry. Native
// functions have no body to compile and are left untouched. The failed flag is set here but never
// cleared, and an error does not stop the loop, so later statements are still checked.
void ScriptFunction::CompileBody() {
  if (native) return;
  PoolFreeAll();
  SetCompileErrorFunction(name);
  LogScriptError("Starting function compilation...", name ? name : "");
  for (int i = 0; i < statementCount; i++) {
    ScriptStatement& st = statements[i];
    SetScriptErrorLine(statementLines[i]);
    FreeExprTree(st.tree1);
    FreeExprTree(st.tree3);
    st.tree1 = st.tree3 = nullptr;
    // Gives each statement an empty pool, so one long function cannot exhaust it. SetText has
    // already copied what the previous statement needed; a pool pointer must not be carried over
    // this line.
    PoolFreeAll();
    // Reports at most one text per statement. A null text counts as balanced, so the message never
    // formats a null pointer.
    for (const char* text : {st.text1, st.text2, st.text3, st.text4}) {
      if (!BalancedOutsideQuotes(text)) {
        AddCompileError("unbalanced brackets in [%s]", text);
        failed = true;
        break;
      }
    }
    switch (st.kind) {
      case TYPE_OPERATION: {
        st.structValue = 0;
        // Target and value point into the statement's own texts, and each becomes invalid once
        // SetText replaces its field. Every branch below therefore encodes a text before, or in
        // the same call as, its replacement.
        const char* target = st.text1 ? st.text1 : "";
        const char* value = st.text3 ? st.text3 : "";
        // Only an assignment to the whole variable counts as an allocation; a target with '['
        // writes into the text and takes the ordinary paths.
        if (IsTextVariable(target) && !strchr(target, '[')) {
          // A text variable takes a new block of malloc(n) bytes.
          if (strncmp(value, "malloc(", 7) != 0) {
            AddCompileError("a text variable is assigned only malloc(n): [%s=%s]", target, value);
            failed = true;
          }
          // Only the size is encoded and the word malloc stays readable: "malloc(n*2)" keeps its
          // frame around the code for n*2.
          std::string size = ParenthesisInside(value);
          std::string encodedSize = EncodeOperand(size.c_str());
          std::string allocation = "malloc(" + encodedSize + ")";
          char* kept = Encoder(*this).Keep(allocation);
          SetText(st.text1, EncodeOperand(target));
          SetText(st.text3, kept);
        } else if (IsStructExpression(value)) {
          // The flag marks a struct value; such a statement keeps only its encoded texts and gets
          // no trees.
          st.structValue = 1;
          SetText(st.text1, EncodeOperand(target));
          SetText(st.text3, EncodeOperand(value));
        } else {
          SetText(st.text1, EncodeOperand(target));
          if (*value) SetText(st.text3, EncodeOperand(value));
          // Trees are built from the encoded texts, so both SetText calls must come first. The
          // value goes to tree1 and the target to tree3.
          st.tree1 = ExpressionTree(*this, st.text3);
          st.tree3 = ExpressionTree(*this, st.text1);
        }
        break;
      }
      case TYPE_CONDITION:
      case TYPE_WHILE:
        SetText(st.text2, EncodeCondition(st.text2 ? st.text2 : ""));
        st.tree1 = ConditionTree(*this, st.text2);
        break;
      case TYPE_RETOUR:
        // A return without a value is left alone, which avoids logging an empty operand.
        if (st.text3 && *st.text3) SetText(st.text3, EncodeOperand(st.text3));
        break;
      case TYPE_ACTION: {
        std::vector<char> call(st.text2 ? st.text2 : "", (st.text2 ? st.text2 : "") + strlen(st.text2 ? st.text2 : "") + 1);
        StripBlanksOutsideQuotes(call.data());
        std::string text = call.data();
        size_t paren = text.find('(');
        std::string callee = paren == std::string::npos ? text : text.substr(0, paren);
        int function = FindFunction(callee.c_str());
        // Builtins are looked up only when no script function has the name, so a script function
        // called "free" takes precedence. Otherwise "free(p)" is encoded as "X2(", the code for p
        // and ")".
        int builtin = function < 0 ? FindBuiltin(callee.c_str()) : -1;
        Encoder e(*this);
        if (function >= 0 && e.IndexFits(function, text)) {
          std::string arguments = EncodeArgumentList(ParenthesisInside(text).c_str());
          SetText(st.text2, e.Keep(std::string("F") + static_cast<char>(function + kIndexBias) + "(" + arguments + ")"));
        } else if (builtin >= 0) {
          std::string arguments = EncodeArgumentList(ParenthesisInside(text).c_str());
          SetText(st.text2, e.Keep("X" + std::to_string(builtin) + "(" + arguments + ")"));
        } else {
          SetText(st.text2, EncodeMethodCall(text.c_str()));
        }
        break;
      }
      case TYPE_FOR:
        // Of the statement kinds handled here only TYPE_FOR fills tree2, so the old one is
        // released here and not with the other two at the top of the loop.
        FreeExprTree(st.tree2);
        st.tree2 = nullptr;
        SetText(st.text4, EncodeCondition(st.text4 ? st.text4 : ""));
        SetText(st.text3, EncodeOperand(st.text3 ? st.text3 : ""));
        SetText(st.text2, EncodeOperand(st.text2 ? st.text2 : ""));
        // Tree numbers do not follow text numbers here: text2 gives tree1, text3 gives tree2, and
        // the condition in text4 gives tree3.
        st.tree1 = ExpressionTree(*this, st.text2);
        st.tree2 = ExpressionTree(*this, st.text3);
        st.tree3 = ConditionTree(*this, st.text4);
        break;
      case TYPE_NEXT:
        SetText(st.text2, EncodeOperand(st.text2 ? st.text2 : ""));
        break;
      case TYPE_SWITCH:
      case TYPE_CASE:
        SetText(st.text2, EncodeOperand(st.text2 ? st.text2 : ""));
        st.tree1 = ExpressionTree(*this, st.text2);
        break;
      default:
        break;
    }
    // Jump targets, counted forward from the statement.
    switch (st.kind) {
      case TYPE_CONDITION: {
        uint16_t elseTarget = kNoTarget;
        uint16_t end = ScanForward(*this, i, TYPE_CONDITION, TYPE_FINCONDITION, &elseTarget);
        st.elseTarget = elseTarget;
        // With an ELSE the jump goes to the statement after it, otherwise to the one after the
        // closing TYPE_FINCONDITION. If neither is found the target is kNoTarget.
        st.jumpTarget = elseTarget != kNoTarget ? elseTarget : end;
        break;
      }
      case TYPE_ELSE:
        // Starts at level 1 inside the condition it belongs to, so the first unmatched
        // TYPE_FINCONDITION ends the scan and nested conditions are skipped.
        st.jumpTarget = ScanForward(*this, i, TYPE_CONDITION, TYPE_FINCONDITION, nullptr);
        break;
      case TYPE_FOR:
        st.jumpTarget = ScanForward(*this, i, TYPE_FOR, TYPE_NEXT, nullptr);
        // Only a leading '+' in text1 counts up; any other text, or none, gives -1.
        st.step = static_cast<int16_t>(st.text1 && st.text1[0] == '+' ? 1 : -1);
        break;
      case TYPE_WHILE:
        st.jumpTarget = ScanForward(*this, i, TYPE_WHILE, TYPE_ENDWHILE, nullptr);
        break;
      default:
        break;
    }
  }
  PoolFreeAll();
}
