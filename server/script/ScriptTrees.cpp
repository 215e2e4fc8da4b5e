// Expression and condition trees built from encoded text, the form the
// interpreter evaluates without looking at names.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "server/script/ScriptFunction.h"

namespace {

// The cast keeps index bytes above 127 positive where char is signed; a byte below kIndexBias
// still gives a negative index, which FillVariableNode rejects.
int IndexOf(char c) { return static_cast<unsigned char>(c) - kIndexBias; }

// Only the final depth counts. Callers pass the stretch before an operator, so true means that
// operator stands outside parentheses: in "(a+b)*c" the '+' has depth 1 before it, the '*' depth
// 0.
bool RangeBalanced(const char* text, int start, int end) {
  int depth = 0;
  for (int i = start; i < end; i++) {
    if (text[i] == '(') depth++;
    if (text[i] == ')') depth--;
  }
  return depth == 0;
}

// Parentheses and square brackets both pair up over the range.
bool RangeBracketsBalanced(const char* text, int start, int end) {
  int round = 0;
  int square = 0;
  for (int i = start; i < end; i++) {
    if (text[i] == '(') round++;
    if (text[i] == ')') round--;
    if (text[i] == '[') square++;
    if (text[i] == ']') square--;
  }
  return round == 0 && square == 0;
}

// The range starts with '(' whose match is its last character.
bool RangeEnclosed(const char* text, int start, int length) {
  if (length < 2 || text[start] != '(') return false;
  int depth = 0;
  for (int i = start; i < start + length; i++) {
    if (text[i] == '(') depth++;
    if (text[i] == ')') depth--;
    // The first return to depth 0 decides: "(a+b)" gets there at its last character, "(a)+(b)"
    // already at its third, so the outer parentheses of the latter must not be stripped.
    if (depth == 0) return i == start + length - 1;
  }
  return false;
}

int RangeFind(const char* text, int start, int end, char c) {
  for (int i = start; i < end; i++) {
    if (text[i] == c) return i;
  }
  return -1;
}

// Numbers as the interpreter reads them: each character adds a decimal digit,
// wrapping at 32 bits; a '.' starts the fraction digits.
int ParseIntRange(const char* text, int start, int length) {
  uint32_t value = 0;
  for (int i = start; i < start + length; i++) value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  return static_cast<int>(value);
}

float ParseFloatRange(const char* text, int start, int length) {
  uint32_t value = 0;
  int fraction = -1;
  for (int i = start; i < start + length; i++) {
    if (text[i] == '.') {
      if (fraction < 0) fraction = 0;
      continue;
    }
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    if (fraction >= 0) fraction++;
  }
  // For "12.5" the digits give 125 with one fraction digit, so one division by 10 yields 12.5.
  // Later dots are skipped.
  float result = static_cast<float>(static_cast<int>(value));
  for (int i = 0; i < fraction; i++) result /= 10.0f;
  return result;
}

char* CopyRange(const char* text, int start, int length) {
  if (length < 0) length = 0;
  char* copy = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
  if (!copy) return nullptr;
  memcpy(copy, text + start, static_cast<size_t>(length));
  copy[length] = '\0';
  return copy;
}

bool IsOperatorChar(char c) {
  return c == '^' || c == '|' || c == '+' || c == '-' || c == '*' || c == '/' || c == '%';
}

}  // namespace

// Fills a variable node ("G", "V", "P", "T", "C", "F" and its index byte).
static void FillVariableNode(ScriptFunction& f, ScriptExprNode* node, const char* text, int start, int length,
                             bool textKindsForOthers) {
  int end = start + length;
  char cls = text[start];
  if (length < 2) return;
  node->number = IndexOf(text[start + 1]);
  int afterIndex = start + 2;
  if (length > 2 && text[start + 2] == ':') {
    int open = RangeFind(text, start + 2, end, '(');
    int close = open >= 0 ? RangeFind(text, open + 1, end, ')') : -1;
    if (open >= 0 && close > open) {
      // Even empty parentheses give a child, since BuildExpressionTree turns an empty range into
      // the constant 0; a non-null child is what marks the variable as indexed below.
      node->child = f.BuildExpressionTree(text, open + 1, close - open - 1);
      afterIndex = close + 1;
    } else {
      // Without a complete pair of parentheses the search for '~' starts at the end and finds
      // nothing, so the member is dropped too.
      afterIndex = end;
    }
  }
  // The member suffix follows the element index, so that a '~' inside the
  // index is not taken for it.
  int tilde = RangeFind(text, afterIndex, end, '~');
  bool hasMember = tilde >= 0 && tilde + 1 < end;
  if (hasMember) {
    node->member = IndexOf(text[tilde + 1]);
    if (tilde + 2 < end && text[tilde + 2] == ':') {
      node->memberIndex = f.BuildExpressionTree(text, tilde + 3, end - tilde - 3);
    }
  }
  bool indexed = node->child != nullptr;

  // Stays null when the index byte lies outside the class's table, and the node is then left
  // without a kind. Classes T and C are resolved through their row tables instead.
  const ScriptValue* value = nullptr;
  int n = node->number;
  if (cls == 'V' && n >= 0 && n < f.localCount) value = &f.locals[n];
  if (cls == 'G' && n >= 0 && n < f.globalCount && f.globals) value = &f.globals[n];
  if (cls == 'P' && n >= 0 && n < f.parameterCount) value = &f.parameters[n];

  if (cls == 'T') {
    // An unresolved name that merely begins with the class letter has no
    // valid index byte: it stays kind -1.
    int rows = 0;
    while (f.hostTable && f.hostTable[rows].kind != kHostRowEnd) rows++;
    if (n < 0 || n >= rows) return;
    int rowKind = f.hostTable[n].kind;
    if (indexed) {
      node->kind = rowKind == kHostRowIntArray ? 22 : 40;
    } else {
      node->kind = rowKind == kHostRowInt ? 8 : 17;
    }
    return;
  }
  if (cls == 'C') {
    int rows = 0;
    while (f.ruleTable && f.ruleTable[rows].kind != kRuleRowEnd) rows++;
    if (n < 0 || n >= rows) return;
    int rowKind = f.ruleTable[n].kind;
    node->kind = rowKind == kRuleRowInt ? 10 : 19;
    return;
  }
  if (!value) return;
  // Kinds by class: local, global, parameter.
  int c = cls == 'V' ? 0 : cls == 'G' ? 1 : 2;
  if (value->kind == VALUE_STRUCT) {
    // A struct type outside the table is treated as having an int member; a variable without a
    // member suffix takes the kind of member 0.
    int memberKind = VALUE_INT;
    int type = value->structType;
    if (type >= 0 && type < kMaxStructTypes && f.structTypes) {
      const ScriptStructType& st = f.structTypes[type];
      int member = hasMember ? node->member : 0;
      if (member >= 0 && member < st.memberCount) {
        memberKind = st.memberKinds[member];
      } else {
        return;  // no such member: kind -1
      }
    }
    // Four kinds in a row per class, in the order int, float, int array, anything else: a float
    // member of a global is 44 + 1 = 45, an int array member of a local 48 + 2 = 50.
    const int base[3] = {48, 44, 52};
    int offset = memberKind == VALUE_INT ? 0 : memberKind == VALUE_FLOAT ? 1 : memberKind == VALUE_INT_ARRAY ? 2 : 3;
    node->kind = base[c] + offset;
    return;
  }
  if (indexed) {
    if (value->kind == VALUE_INT_ARRAY) {
      const int kinds[3] = {20, 21, 23};
      node->kind = kinds[c];
    } else if (value->kind == VALUE_FLOAT_ARRAY) {
      const int kinds[3] = {38, 39, 41};
      node->kind = kinds[c];
    } else if (value->kind == VALUE_TEXT || textKindsForOthers) {
      // With textKindsForOthers an indexed variable that is neither a numeric array nor a struct
      // lands here too; without it only a text does, and the others keep their kind.
      const int kinds[3] = {25, 26, 28};
      node->kind = kinds[c];
    }
    return;
  }
  if (value->kind == VALUE_INT) {
    const int kinds[3] = {6, 7, 9};
    node->kind = kinds[c];
  } else if (value->kind == VALUE_FLOAT) {
    const int kinds[3] = {15, 16, 18};
    node->kind = kinds[c];
  }
}

// A call is the letter 'F', the function's index byte and the arguments in parentheses. The node
// keeps the argument text and, in child, the list of argument trees made from it.
static void FillCallNode(ScriptFunction& f, ScriptExprNode* node, const char* text, int start, int length) {
  int end = start + length;
  node->kind = 11;
  node->number = length >= 2 ? IndexOf(text[start + 1]) : -1;
  int open = RangeFind(text, start, end, '(');
  if (open < 0) {
    node->text = CopyRange(text, end, 0);
    return;
  }
  // The arguments run to the range's last character, its ')'.
  node->text = CopyRange(text, open + 1, end - 1 - (open + 1));
  node->child = f.BuildArgumentTrees(f.FunctionAt(node->number), node->text);
}

// Works by splitting: the operator split first ends up nearest the root, so '+' and '-', which
// bind weakest, are looked for before '*', '/' and '%'. Each side is built by the same method from
// a smaller range of the same text. The result is a node, not null, even for empty text.
ScriptExprNode* ScriptFunction::BuildExpressionTree(const char* text, int start, int length) {
  ScriptExprNode* node = new ScriptExprNode();
  if (!text || length <= 0) {
    // An empty range is the constant 0. A leading sign relies on this: "-5" splits into an empty
    // left side and 5, which reads as 0 - 5.
    node->kind = 12;
    node->number = 0;
    return node;
  }
  while (RangeEnclosed(text, start, length)) {
    start++;
    length -= 2;
  }
  if (length <= 0) {
    node->kind = 12;
    return node;
  }
  int end = start + length;
  bool hasOperator = false;
  for (int i = start; i < end; i++) hasOperator = hasOperator || IsOperatorChar(text[i]);

  if (hasOperator) {
    for (int i = start; i < end; i++) {
      if ((text[i] != '+' && text[i] != '-') || !RangeBalanced(text, start, i)) continue;
      node->left = BuildExpressionTree(text, start, i - start);
      if (text[i] == '+') {
        node->kind = 1;
        node->right = BuildExpressionTree(text, i + 1, end - i - 1);
        return node;
      }
      // A subtraction chain: a - b - c + d reads from the left.
      node->kind = 2;
      // Each link holds one operand in left and the operator that follows it in kind; the last one
      // closes the chain with right. "a-b-c+d" becomes node (2, a), child (2, b), child (1, c,
      // right d). For "a-b" there is no link: b goes into the node's own right.
      ScriptExprNode* current = node;
      int pieceStart = i + 1;
      for (int j = pieceStart; j <= end; j++) {
        if (j < end && ((text[j] != '+' && text[j] != '-') || !RangeBalanced(text, pieceStart, j))) continue;
        if (j == end) {
          current->right = BuildExpressionTree(text, pieceStart, end - pieceStart);
          break;
        }
        ScriptExprNode* link = new ScriptExprNode();
        link->left = BuildExpressionTree(text, pieceStart, j - pieceStart);
        current->child = link;
        current = link;
        // A '+' ends the chain: the rest, with any further '-', becomes one right operand, as in a
        // - b + (c - d).
        if (text[j] == '+') {
          link->kind = 1;
          link->right = BuildExpressionTree(text, j + 1, end - j - 1);
          break;
        }
        link->kind = 2;
        pieceStart = j + 1;
      }
      return node;
    }
    for (int i = start; i < end; i++) {
      int kind = text[i] == '*' ? 3 : text[i] == '/' ? 4 : text[i] == '%' ? 5 : 0;
      if (!kind || !RangeBalanced(text, start, i)) continue;
      node->kind = kind;
      node->left = BuildExpressionTree(text, start, i - start);
      node->right = BuildExpressionTree(text, i + 1, end - i - 1);
      return node;
    }
    // Operators only inside parentheses.
    char first = text[start];
    if (RangeFind(text, start, end, ':') < 0) {
      if (first == 'F') {
        FillCallNode(*this, node, text, start, length);
      } else if (first == 'U' || first == 'W' || first == 'Y' || first == 'Z') {
        node->kind = 14;
        node->text = CopyRange(text, start, 1);
        node->child = BuildExpressionTree(text, start + 1, length - 1);
      } else {
        node->kind = 0;
      }
      return node;
    }
    // The operators can stand inside an element index, which FillVariableNode builds as a tree of
    // its own.
    if (first == 'G' || first == 'V' || first == 'P' || first == 'T') {
      FillVariableNode(*this, node, text, start, length, true);
    }
    return node;
  }

  char first = text[start];
  switch (first) {
    case 'G':
    case 'V':
    case 'P':
    case 'T':
    case 'C':
      FillVariableNode(*this, node, text, start, length, false);
      break;
    case 'F':
      FillCallNode(*this, node, text, start, length);
      break;
    case 'U':
    case 'W':
    case 'Y':
    case 'Z':
      node->kind = 14;
      node->text = CopyRange(text, start, 1);
      node->child = BuildExpressionTree(text, start + 1, length - 1);
      break;
    default:
      // What starts with none of the class letters is read as a literal, and a '.' anywhere makes
      // it a real.
      if (RangeFind(text, start, end, '.') >= 0) {
        node->kind = 13;
        node->real = ParseFloatRange(text, start, length);
      } else {
        node->kind = 12;
        node->number = ParseIntRange(text, start, length);
      }
      break;
  }
  return node;
}

// Joins are split first, at the first '|' or '&' outside parentheses, with the rest as the right
// subtree; a range without joins is one comparison. Empty text gives a fresh node, not null.
ScriptExprNode* ScriptFunction::BuildConditionTree(const char* text, int start, int length) {
  if (!text || length <= 0) return new ScriptExprNode();
  while (RangeEnclosed(text, start, length)) {
    start++;
    length -= 2;
  }
  int end = start + length;
  if (RangeFind(text, start, end, '|') >= 0 || RangeFind(text, start, end, '&') >= 0) {
    for (int i = start; i < end; i++) {
      if ((text[i] != '|' && text[i] != '&') || !RangeBalanced(text, start, i)) continue;
      ScriptExprNode* node = new ScriptExprNode();
      node->kind = text[i] == '|' ? 31 : 30;
      node->left = BuildConditionTree(text, start, i - start);
      node->right = BuildConditionTree(text, i + 1, end - i - 1);
      return node;
    }
    // There are joins, but none with balanced text before it, so no split is possible. This null
    // can also become a left or right child of an outer condition node.
    return nullptr;
  }
  ScriptExprNode* node = new ScriptExprNode();
  for (int i = start; i < end; i++) {
    // Comparison operators are encoded as the letters 'a' to 'f', and the table maps letter to
    // kind: 'b' gives 32, 'd' gives 33. The first such letter splits the range; without one the
    // node stays as constructed.
    if (text[i] < 'a' || text[i] > 'f') continue;
    const int kinds[6] = {37, 32, 34, 33, 36, 35};
    node->kind = kinds[text[i] - 'a'];
    node->left = BuildExpressionTree(text, start, i - start);
    node->right = BuildExpressionTree(text, i + 1, end - i - 1);
    break;
  }
  return node;
}

// Returns one node per comma-separated piece, linked through child in argument order. The callee's
// parameter kind decides what a node carries: a tree in right for numbers, a copied text for texts
// and structs, nothing for other kinds.
ScriptExprNode* ScriptFunction::BuildArgumentTrees(ScriptFunction* callee, const char* argumentText) {
  if (!callee || !argumentText || !*argumentText) return nullptr;
  ScriptExprNode* first = nullptr;
  ScriptExprNode* last = nullptr;
  int length = static_cast<int>(strlen(argumentText));
  int pieceStart = 0;
  int argument = 0;
  // i reaches length itself so that the last piece, which has no comma after it, is closed too.
  for (int i = 0; i <= length && argument < kMaxParameters; i++) {
    if (i < length && argumentText[i] != ',') continue;
    ScriptExprNode* node = new ScriptExprNode();
    // Arguments beyond the callee's parameters get VALUE_NONE: their node stays empty but holds
    // its place in the list.
    int kind = argument < callee->parameterCount ? callee->parameters[argument].kind : VALUE_NONE;
    if (kind == VALUE_INT || kind == VALUE_FLOAT) {
      node->right = BuildExpressionTree(argumentText, pieceStart, i - pieceStart);
    } else if (kind == VALUE_TEXT) {
      int open = RangeFind(argumentText, pieceStart, i, '"');
      int close = open >= 0 ? RangeFind(argumentText, open + 1, i, '"') : -1;
      if (open < 0) {
        node->text = CopyRange(argumentText, pieceStart, 0);
      } else {
        node->text = CopyRange(argumentText, open + 1, (close >= 0 ? close : i) - open - 1);
      }
    } else if (kind == VALUE_STRUCT) {
      node->text = CopyRange(argumentText, pieceStart, i - pieceStart);
    }
    if (last) {
      last->child = node;
    } else {
      first = node;
    }
    last = node;
    argument++;
    pieceStart = i + 1;
  }
  return first;
}

// Works on source names, not on encoded text. An expression counts as struct as soon as one
// operand does, found by splitting at an operator and asking about both sides.
bool ScriptFunction::IsStructExpression(const char* source) {
  if (!source) return false;
  int start = 0;
  int length = static_cast<int>(strlen(source));
  while (RangeEnclosed(source, start, length)) {
    start++;
    length -= 2;
  }
  int end = start + length;
  for (const char* group : {"+-", "%*/^|"}) {
    for (int i = start; i < end; i++) {
      if (!strchr(group, source[i])) continue;
      // Both sides must balance, square brackets included, so the '+' in "a[i+1]" is no split
      // point.
      if (!RangeBracketsBalanced(source, start, i) || !RangeBracketsBalanced(source, i + 1, end)) continue;
      // The recursion needs terminated strings, hence the copies; both are freed before returning,
      // and a failed allocation counts as not a struct.
      char* left = CopyRange(source, start, i - start);
      char* right = CopyRange(source, i + 1, end - i - 1);
      bool result = (left && IsStructExpression(left)) || (right && IsStructExpression(right));
      free(left);
      free(right);
      return result;
    }
  }
  for (int i = start; i < end; i++) {
    if (source[i] == '(' || source[i] == '.') return false;  // a call, a member or a number
  }
  char name[kMaxStatements];
  int n = 0;
  for (int i = start; i < end && n < static_cast<int>(sizeof name) - 1; i++) {
    if (source[i] == '[') break;
    name[n++] = source[i];
  }
  name[n] = '\0';
  // Rule and host names win over script variables of the same name and do not count as structs.
  // After them the first match among local, parameter and global decides, so a local int hides a
  // global struct.
  if (FindRuleVariable(name) >= 0 || FindHostVariable(name) >= 0) return false;
  int i;
  if ((i = FindLocal(name)) >= 0) return locals[i].kind == VALUE_STRUCT && locals[i].structType >= 0;
  if ((i = FindParameter(name)) >= 0) return parameters[i].kind == VALUE_STRUCT && parameters[i].structType >= 0;
  if ((i = FindGlobal(name)) >= 0) return globals[i].kind == VALUE_STRUCT && globals[i].structType >= 0;
  return false;
}
