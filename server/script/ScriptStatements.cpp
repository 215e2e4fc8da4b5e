// The body of a function: statements recognised by the keywords they
// contain, a stack of open blocks, and the closing statements emitted when
// blocks end.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "common/TextScan.h"
#include "server/script/ScriptDiagnostics.h"
#include "server/script/ScriptFunction.h"
#include "server/script/ScriptTextUtil.h"
#include "server/script/TextStream.h"

namespace {

// 255 characters and the terminator. The working buffers of the parser share this size, so a text
// that fits one fits the others.
constexpr int kStatementSize = 256;

// A block that is still open: which statement closes it, and a text for that statement. The text
// belongs to the block until PopAndEmit hands it to the closing statement or frees it. An implicit
// block is a body of one statement without braces, so no '}' of its own will close it.
struct Block {
  uint8_t closingKind;
  char* text;
  uint8_t implicit;
};

// The state of one ParseBody call.
class BodyParser {
public:
  BodyParser(ScriptFunction& function, TextStream& stream) : f(function), s(stream) {}
  // Parse can return in the middle of nested blocks; the texts of those still open are freed here.
  ~BodyParser() {
    for (int i = 0; i < depth; i++) free(blocks[i].text);
  }

  bool Parse(const char* parameterText);

private:
  ScriptStatement* Add(uint8_t kind);
  bool Push(uint8_t closingKind, const char* text, bool implicit);
  void PopAndEmit();
  void CloseImplicitBlocks();
  bool ReadStatementInto(char* text);
  bool OpenBlock(uint8_t closingKind, const char* blockText, char* pending, bool& hasPending);
  bool Else(const char* text, char* pending, bool& hasPending);
  void Warning(const char* format, const char* text);
  bool StatementLimit();

  ScriptFunction& f;
  TextStream& s;
  Block blocks[kMaxOpenBlocks] = {};
  int depth = 0;
  int statementNumber = -1;
  int statementLine = 0;  // the reader's line when the statement was read
  bool limitHit = false;
};

// "Warning ligne n°%d [%s]" and its variants; text is shown without LFs.
void BodyParser::Warning(const char* format, const char* text) {
  // Works on a copy, since the line feeds are removed in place and the caller may still need its
  // text. The format must take the statement number first and the text second.
  char shown[kStatementSize];
  CopyBounded(shown, sizeof shown, text);
  RemoveLineFeeds(shown);
  AddCompileError(format, statementNumber, shown);
}

// Reports the limit once per body, however many statements run into it. The result is false at
// each call, and limitHit lets Parse notice an overflow that happened inside PopAndEmit, which
// returns nothing.
bool BodyParser::StatementLimit() {
  if (!limitHit) AddCompileError("more than %d statements in one function", kMaxStatements);
  limitHit = true;
  f.failed = true;
  return false;
}

// Appends an empty statement of the given kind, or gives null at the limit. Reserve can move the
// table, so the pointer holds only until the next Add; callers fill the statement in at once.
ScriptStatement* BodyParser::Add(uint8_t kind) {
  if (f.statementCount >= kMaxStatements) {
    StatementLimit();
    return nullptr;
  }
  int index = f.statementCount++;
  f.statements.Reserve(f.statementCount);
  f.statementLines.Reserve(f.statementCount);
  ScriptStatement& st = f.statements[index];
  st = ScriptStatement();
  st.kind = kind;
  // Lines are stored in 16 bits, so those past 32767 are all recorded as 32767.
  f.statementLines[index] = static_cast<int16_t>(statementLine > 32767 ? 32767 : statementLine);
  return &st;
}

// Opens a block with its own copy of the text, so the caller may reuse its buffer. Parse gives up
// when this returns false.
bool BodyParser::Push(uint8_t closingKind, const char* text, bool implicit) {
  if (depth >= kMaxOpenBlocks) {
    AddCompileError("more than %d open blocks", kMaxOpenBlocks);
    f.failed = true;
    return false;
  }
  blocks[depth].closingKind = closingKind;
  blocks[depth].text = text ? CopyScriptText(text) : nullptr;
  blocks[depth].implicit = implicit ? 1 : 0;
  depth++;
  return true;
}

// Closes the innermost block and appends its closing statement; depth must be above 0.
void BodyParser::PopAndEmit() {
  Block block = blocks[depth - 1];
  // The depth before the pop: an if inside one other open block is closed with depth 2.
  int closedDepth = depth;
  depth--;
  ScriptStatement* st = Add(block.closingKind);
  if (!st) {
    free(block.text);
    return;
  }
  if (block.closingKind == TYPE_NEXT || block.closingKind == TYPE_ENDWHILE) {
    // The statement takes over the block's text; clearing the pointer keeps the free below from
    // releasing it.
    st->text2 = block.text;
    block.text = nullptr;
  } else if (block.closingKind == TYPE_FINCONDITION) {
    st->depth = static_cast<uint8_t>(closedDepth);
    // Else reads this flag later to tell which ifs ended without a brace.
    st->implicit = block.implicit;
  }
  free(block.text);
}

// Ends the one-statement bodies that the statement just added completes, innermost first, up to
// the nearest braced block. In 'if (a) while (b) x = 1;' the assignment is followed by the end of
// the while and then the end of the if.
void BodyParser::CloseImplicitBlocks() {
  while (depth > 0 && blocks[depth - 1].implicit) PopAndEmit();
}

// One statement text from the stream; false when it is longer than a
// statement may be.
bool BodyParser::ReadStatementInto(char* text) {
  // Cleared first, so that a flag left by an earlier read is not blamed on this statement.
  s.truncated = false;
  s.ReadStatement(';', text, kStatementSize);
  if (s.truncated) {
    s.truncated = false;
    Warning("Warning ligne n°%d [%s] statement longer than 255 characters", text);
    f.failed = true;
    return false;
  }
  return true;
}

// Opens the block of a for, while or if whose own statement has already been added. Both branches
// read the first statement of the body into pending, which Parse takes on its next round instead
// of reading the stream. The block counts as implicit when the body has no braces.
bool BodyParser::OpenBlock(uint8_t closingKind, const char* blockText, char* pending, bool& hasPending) {
  if (s.StatementEndsWithSemicolon()) {
    // One statement without braces.
    s.SkipParenthesised();
    if (!ReadStatementInto(pending)) return false;
    hasPending = true;
    return Push(closingKind, blockText, true);
  }
  if (!Push(closingKind, blockText, false)) return false;
  // The text already read can reach into the body, so the stream goes back to its mark and then
  // just past the '{' before the body is read.
  s.ResetToMark();
  s.SkipTo('{');
  s.ReadChar();
  if (!ReadStatementInto(pending)) return false;
  hasPending = true;
  return true;
}

// Turns the end of the if just emitted into an else and opens a block for the else part. 'if (a) x
// = 1; else x = 2;' has given TYPE_CONDITION, TYPE_OPERATION, TYPE_FINCONDITION; the last becomes
// TYPE_ELSE, and a new TYPE_FINCONDITION follows the second assignment. The end of an if must
// therefore be the last statement in the table.
bool BodyParser::Else(const char* text, char* pending, bool& hasPending) {
  int i = f.statementCount - 1;
  if (i < 0 || f.statements[i].kind != TYPE_FINCONDITION) {
    LogScriptError("no if matching else...", text);
    Warning("Warning ligne n°%d [%s] no if matching else", text);
    return false;
  }
  // The ends of nested one-statement ifs were all emitted by the statement
  // before the else; the else belongs to the innermost, so the outer ones
  // are opened again.
  if (f.statements[i].implicit && i > 0 && f.statements[i - 1].kind == TYPE_FINCONDITION) {
    // In 'if (a) if (b) x = 1; else x = 2;' the ends of the two ifs are statements 3 and 4. i goes
    // from 4 to 3, one block is pushed for the outer if, statement 3 becomes the else, and both
    // ifs end again after 'x = 2;'.
    while (i > 0 && f.statements[i - 1].kind == TYPE_FINCONDITION) {
      if (!f.statements[i - 1].implicit) break;
      i--;
      if (!Push(TYPE_FINCONDITION, nullptr, true)) return false;
    }
  }
  // Everything from i on is a TYPE_FINCONDITION, which PopAndEmit gives no text, so clearing these
  // slots loses no owned block.
  for (int k = i; k < f.statementCount; k++) f.statements[k] = ScriptStatement();
  f.statements[i].kind = TYPE_ELSE;
  f.statementCount = i + 1;
  if (s.StatementEndsWithSemicolon()) {
    if (!Push(TYPE_FINCONDITION, nullptr, true)) return false;
    s.SkipPastElse();
  } else {
    if (!Push(TYPE_FINCONDITION, nullptr, false)) return false;
    s.ResetToMark();
    s.SkipTo('{');
    s.ReadChar();
  }
  if (!ReadStatementInto(pending)) return false;
  hasPending = true;
  return true;
}

// The assignment operator of a statement text, or null: only in a text with
// ';', looked for with the quoted parts removed.
const char* AssignmentOperator(const char* text) {
  // Parse relies on this to tell an assignment from a call: 'Print("a=b");' gives null, because
  // the '=' is quoted, while 'x = f(2);' gives "=".
  if (!strchr(text, ';')) return nullptr;
  char unquoted[kStatementSize];
  size_t n = 0;
  bool quoted = false;
  for (const char* p = text; *p && n + 1 < sizeof unquoted; p++) {
    if (*p == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted) unquoted[n++] = *p;
  }
  unquoted[n] = '\0';
  // The two-character operators come first, since "=" is also found in "+=" and "-=".
  for (const char* op : {"++", "--", "+=", "-=", "="}) {
    if (strstr(unquoted, op)) return op;
  }
  return nullptr;
}

// A function head where a statement should be: "()" and a "void" or "int"
// standing as a word.
bool LooksLikeHead(const char* text) {
  // The word must begin the text or follow a blank or tab, and be followed by one, so the "int"
  // inside 'Print()' does not count. Only the first place where each word occurs is tested.
  if (!strstr(text, "()")) return false;
  for (const char* word : {"void", "int"}) {
    const char* p = strstr(text, word);
    if (!p) continue;
    size_t n = strlen(word);
    bool before = p == text || p[-1] == ' ' || p[-1] == '\t';
    bool after = p[n] == ' ' || p[n] == '\t';
    if (before && after) return true;
  }
  return false;
}

// Statements in the order in which they are recognised: the first rule that
// applies wins, and keywords count wherever they stand outside quotes.
enum Rule { kSwitch, kCase, kBreak, kFor, kWhile, kElse, kReturn, kIf, kCall, kData, kAssignment, kStruct, kNone };

// The keyword a statement text begins with, when it is one that heads a
// block: such a text is that statement whatever it contains further on, so
// that 'if (a) break;' and 'if (a) return 1;' keep their if.
int LeadingBlockKeyword(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') text++;
  // The character after the word decides, so that a name such as 'format' or 'iffy' is not taken
  // for a keyword. The test for the terminator is needed because strchr also finds the '\0' that
  // ends the followers.
  auto heads = [text](const char* word, const char* followers) {
    size_t n = strlen(word);
    return strncmp(text, word, n) == 0 && text[n] != '\0' && strchr(followers, text[n]) != nullptr;
  };
  if (heads("switch", " \t(")) return kSwitch;
  if (heads("for", " \t(")) return kFor;
  if (heads("while", " \t(")) return kWhile;
  if (heads("if", " \t(")) return kIf;
  // Here the terminator is let through: strchr finds it, so a text that is just "else" counts too.
  if (strncmp(text, "else", 4) == 0 && strchr(" \t\r\n{;", text[4]) != nullptr) return kElse;
  return kNone;
}

// Picks the rule for one statement. A leading block keyword settles it; otherwise the order of the
// tests below matters, and a text that matches nothing gives kNone, which Parse drops without a
// message.
int Recognise(const char* text, const char* assignment) {
  int leading = LeadingBlockKeyword(text);
  if (leading != kNone) return leading;
  if (FindOutsideQuotes(text, "switch ")) return kSwitch;
  if (FindOutsideQuotes(text, "case ")) return kCase;
  if (FindOutsideQuotes(text, "break;")) return kBreak;
  if (FindOutsideQuotes(text, "for ") || FindOutsideQuotes(text, "for(")) return kFor;
  if (FindOutsideQuotes(text, "while")) return kWhile;
  if (FindOutsideQuotes(text, "else")) return kElse;
  if (FindOutsideQuotes(text, "return")) return kReturn;
  if (FindOutsideQuotes(text, "if")) return kIf;
  // A call inside an assignment, as in 'x = f(2);', is left to the assignment rule.
  if (strchr(text, '(') && !assignment) return kCall;
  // Tested before the assignment, so that a definition with an initial value still defines its
  // variable.
  if (IsDataDefinition(text)) return kData;
  if (assignment) return kAssignment;
  if (Contains(text, "struct")) return kStruct;
  return kNone;
}

// Compiles one body from the stream into the function's statements. Each round takes one text,
// from pending or else from the stream, closes blocks if it holds a '}', and otherwise adds what
// its rule calls for. Some errors drop a statement and go on; others end the parse with false.
bool BodyParser::Parse(const char* parameterText) {
  if (parameterText && *parameterText && !f.ParseParameters(parameterText)) {
    AddCompileError("Erreur definition de la fonction [%s]", f.name ? f.name : "");
    return false;
  }
  for (int i = 0; i < f.statementCount; i++) f.statements[i] = ScriptStatement();
  f.statementCount = 0;
  SetCompileErrorFunction(f.name);

  // previous is the text handled last, kept for its '}'. pending is a text read ahead while
  // opening or closing a block, and is valid only while hasPending is set.
  char previous[kStatementSize] = "";
  char text[kStatementSize] = "";
  char pending[kStatementSize] = "";
  bool hasPending = false;
  char line[kStatementSize];
  while (!s.AtEnd()) {
    line[0] = '\0';
    s.ReadLine(line, sizeof line);
    s.truncated = false;
    if (Contains(line, "{")) {
      // The line with the '{' is consumed whole. It is kept in previous so that an empty body
      // written '{ }' ends at the first check below.
      CopyBounded(previous, sizeof previous, line);
      break;
    }
  }
  bool result = true;
  for (;;) {
    // A '}' with no block open is the end of the function. This comes before the test for the end
    // of the stream, because the last function may end exactly there.
    if (Contains(previous, "}") && depth == 0) return result && !f.failed;
    if (s.AtEnd() && !hasPending) {
      AddCompileError("Erreur d'accolade n°%d", statementNumber);
      return false;
    }
    if (hasPending) {
      CopyBounded(text, sizeof text, pending);
      hasPending = false;
    } else {
      // Only texts read here are counted. One that comes from pending keeps the number and line of
      // the statement during which it was read.
      statementNumber++;
      statementLine = s.line;
      SetScriptErrorLine(s.line);
      if (!ReadStatementInto(text)) return false;
    }
    // Done before previous is filled and before the tests for '}', so that these see only what is
    // left of the text.
    CutComment(text);
    CopyBounded(previous, sizeof previous, text);

    if (LooksLikeHead(text)) {
      LogScriptError("accolades missing ???", text);
      Warning("Warning ligne n°%d [%s]", text);
      return false;
    }

    if (Contains(text, "}") && depth > 0) {
      // Each '}' closes one braced block and then the implicit ones around it, as the if in 'if
      // (a) while (b) { x = 1; }'. The stream restarts just after that brace, so a following '}'
      // is met in the next text. With depth at 0 a '}' is left in pending for the end of the
      // function.
      while (depth > 0 && Contains(text, "}")) {
        PopAndEmit();
        CloseImplicitBlocks();
        s.ResetToMark();
        s.SkipTo('}');
        s.ReadChar();
        if (!ReadStatementInto(text)) return false;
      }
      // PopAndEmit cannot report a full table, so it is checked here.
      if (limitHit) return false;
      CopyBounded(pending, sizeof pending, text);
      hasPending = true;
      // The '}' in previous has been used for a block; left in place, it would end the function
      // once depth is 0.
      previous[0] = '\0';
      continue;
    }

    const char* assignment = AssignmentOperator(text);
    int rule = Recognise(text, assignment);
    if (rule == kSwitch) {
      char* inside = GetParenthesisText(text);
      if (!inside) {
        LogScriptError("syntax error...", text);
        char shown[kStatementSize];
        CopyBounded(shown, sizeof shown, text);
        StripBlanks(shown);
        AddCompileError("Warning ligne n°%d [%s] bad argument", statementNumber, shown);
        continue;
      }
      ScriptStatement* st = Add(TYPE_SWITCH);
      if (!st) return false;
      st->text2 = CopyScriptText(inside);
      StripBlanks(st->text2);
      // The closing statement of a switch needs no text. The cases and breaks inside it are added
      // as plain statements and open no block.
      if (!Push(TYPE_ENDSWITCH, nullptr, false)) return false;
    } else if (rule == kCase) {
      const char* colon = strrchr(text, ':');
      if (!colon) {
        LogScriptError("syntax error...", text);
        Warning("Warning ligne n°%d [%s] syntax error", text);
        continue;
      }
      char value[kStatementSize];
      WordBefore(text, static_cast<int>(colon - text), value, sizeof value);
      char* first = strchr(value, ':');
      if (first) *first = '\0';
      StripBlanks(value);
      ScriptStatement* st = Add(TYPE_CASE);
      if (!st) return false;
      st->text2 = CopyScriptText(value);
    } else if (rule == kBreak) {
      if (!Add(TYPE_BREAK)) return false;
    } else if (rule == kFor) {
      char* inside = GetParenthesisText(text);
      char header[kStatementSize] = "";
      if (inside) CopyBounded(header, sizeof header, inside);
      StripBlanks(header);
      // The first '=' belongs to the start value, and each ';' is looked for after it, so an '='
      // in the condition, as in 'i<=9', does no harm.
      char* equals = strchr(header, '=');
      char* firstSemicolon = equals ? strchr(equals, ';') : nullptr;
      char* secondSemicolon = firstSemicolon ? strchr(firstSemicolon + 1, ';') : nullptr;
      const char* sign = strstr(header, "--") ? "--" : strstr(header, "++") ? "++" : nullptr;
      if (!inside || !secondSemicolon) {
        LogScriptError("syntax error...", text);
        Warning("Warning ligne n°%d [%s]", text);
        return false;
      }
      if (!sign) {
        // The loop steps by one, up or down: a header without "++" or "--"
        // has no step that the loop could take.
        LogScriptError("syntax error...", text);
        Warning("Warning ligne n°%d [%s] for without ++ or --", text);
        return false;
      }
      ScriptStatement* st = Add(TYPE_FOR);
      if (!st) return false;
      *equals = '\0';
      *firstSemicolon = '\0';
      *secondSemicolon = '\0';
      // 'i=0;i<10;i++' is cut in place at the '=' and at both semicolons, giving "++", "i", "0"
      // and "i<10". Of the third part only the sign is kept.
      st->text1 = CopyScriptText(sign);
      st->text2 = CopyScriptText(header);
      st->text3 = CopyScriptText(equals + 1);
      st->text4 = CopyScriptText(firstSemicolon + 1);
      // header now ends at the cut, so the closing TYPE_NEXT receives just the loop variable.
      if (!OpenBlock(TYPE_NEXT, header, pending, hasPending)) return false;
    } else if (rule == kWhile || rule == kIf) {
      bool isWhile = rule == kWhile;
      char* inside = GetParenthesisText(text);
      if (!inside) {
        LogScriptError("syntax error...", text);
        Warning("Warning ligne n°%d [%s]", text);
        return false;
      }
      char condition[kStatementSize];
      CopyBounded(condition, sizeof condition, inside);
      StripBlanks(condition);
      ScriptStatement* st = Add(isWhile ? TYPE_WHILE : TYPE_CONDITION);
      if (!st) return false;
      st->text2 = CopyScriptText(condition);
      // The end of a while carries the condition again; the end of an if carries its depth and
      // implicit flag instead, so it gets no text.
      if (!OpenBlock(isWhile ? TYPE_ENDWHILE : TYPE_FINCONDITION, isWhile ? condition : nullptr, pending,
                     hasPending)) {
        return false;
      }
    } else if (rule == kElse) {
      if (!Else(text, pending, hasPending)) return false;
    } else if (rule == kReturn) {
      const char* at = strstr(text, "return");
      char value[kStatementSize] = "";
      // Without a value there may be nothing after the word, and at + 7 would then lie past the
      // terminator. 'return a+1;' gives "a+1", 'return;' an empty value.
      if (at[6] != '\0' && at[6] != ';') {
        const char* from = at + 7;
        const char* end = strchr(from, ';');
        CopyBoundedLength(value, sizeof value, from, end ? static_cast<size_t>(end - from) : strlen(from));
      }
      StripBlanks(value);
      ScriptStatement* st = Add(TYPE_RETOUR);
      if (!st) return false;
      st->text3 = CopyScriptText(value);
      // In 'if (a) return 1;' the end of the if has to follow the return.
      CloseImplicitBlocks();
    } else if (rule == kCall) {
      ScriptStatement* st = Add(TYPE_ACTION);
      if (!st) return false;
      // The text is kept whole, arguments included.
      st->text2 = CopyScriptText(text);
      CloseImplicitBlocks();
    } else if (rule == kData) {
      int localsBefore = f.localCount;
      // The definition is read from the stream, not from text. Comparing localCount before and
      // after shows whether it defined anything.
      if (!f.DefineLocal(s)) {
        AddCompileError("Erreur ligne n°%d", statementNumber);
        return false;
      }
      if (f.localCount == localsBefore) {
        // A name holding "int", "float", ... makes a statement read as a
        // definition; say so, since the statement is lost.
        Warning("Warning ligne n°%d [%s] read as a definition: nothing defined", text);
      }
      // A '}' in the text of the definition must not count as the end of the body in the next
      // round.
      previous[0] = '\0';
    } else if (rule == kAssignment) {
      char clean[kStatementSize];
      CopyBounded(clean, sizeof clean, text);
      StripBlanks(clean);
      const char* op = nullptr;
      for (const char* candidate : {"++", "--", "+=", "-=", "="}) {
        if (strstr(clean, candidate)) {
          op = candidate;
          break;
        }
      }
      if (!op) continue;
      // The target ends at the first operator character. For 'a+=5;' strcspn stops at 2, on the
      // '=', and the "+=" found at 1 moves the end back, so the target is "a". The value starts
      // after the '=' and stops before the ';', giving "5".
      size_t targetEnd = strcspn(clean, "=<>");
      for (const char* two : {"+=", "++", "-=", "--"}) {
        const char* p = strstr(clean, two);
        if (p && static_cast<size_t>(p - clean) < targetEnd) targetEnd = static_cast<size_t>(p - clean);
      }
      char value[kStatementSize] = "";
      // "++" and "--" have no right-hand side, so their value stays empty.
      if (strcmp(op, "++") != 0 && strcmp(op, "--") != 0) {
        size_t at = strcspn(clean, "=<>");
        if (clean[at] != '\0') {
          const char* from = clean + at + 1;
          if (*from == '=') from++;
          const char* end = strchr(from, ';');
          CopyBoundedLength(value, sizeof value, from, end ? static_cast<size_t>(end - from) : strlen(from));
        }
      }
      ScriptStatement* st = Add(TYPE_OPERATION);
      if (!st) return false;
      // Cut only now: the search for the value needs the operator still in place.
      clean[targetEnd] = '\0';
      st->text1 = CopyScriptText(clean);
      st->text2 = CopyScriptText(op);
      st->text3 = CopyScriptText(value);
      CloseImplicitBlocks();
    } else if (rule == kStruct) {
      if (!strchr(text, ';')) {
        LogScriptError("structure definition inside function...", text);
        // Remembered rather than returned, so that errors further on are reported too; the final
        // '}' then gives false.
        result = false;
      } else {
        char line2[kStatementSize];
        CopyBounded(line2, sizeof line2, text);
        CleanLine(line2);
        int semicolon = IndexOfChar(line2, ';');
        char variableName[kStatementSize];
        WordBefore(line2, semicolon, variableName, sizeof variableName);
        int count = 1;
        char* bracket = strchr(variableName, '[');
        if (bracket) {
          count = ParseDecimal(bracket + 1, 1);
          *bracket = '\0';
        }
        StripBlanks(variableName);
        // The type is the word before the name. In 'struct Point p[3];' end goes from 17 back to
        // 13, where the name starts, and then over the blank to 12, just after "Point".
        int end = semicolon;
        while (end > 0 && line2[end - 1] != ' ' && line2[end - 1] != '*' && line2[end - 1] != '=') end--;
        while (end > 0 && line2[end - 1] == ' ') end--;
        char typeName[kStatementSize];
        WordBefore(line2, end, typeName, sizeof typeName);
        StripBlanks(typeName);
        if (!f.DeclareLocalStruct(variableName, typeName, count)) f.failed = true;
      }
    }
    // Catches a full table met while CloseImplicitBlocks was emitting closing statements.
    if (limitHit) return false;
  }
}

}  // namespace

// Compiles the body and marks the function failed on any error. The parser is a temporary, gone
// before the tables are trimmed, so no reference into them is left when Fit moves their elements.
// A failed body is trimmed as well.
bool ScriptFunction::ParseBody(TextStream& stream, const char* parameterText) {
  bool ok = BodyParser(*this, stream).Parse(parameterText);
  if (!ok) failed = true;
  // The body is complete: keep no more room than it took.
  statements.Fit(statementCount);
  statementLines.Fit(statementCount);
  locals.Fit(localCount);
  return ok;
}
