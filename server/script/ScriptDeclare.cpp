// Declarations of a program section: struct types, struct variables, global
// and local data with their initial values, function heads and parameters,
// and the compilation of a whole section.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "common/TextScan.h"
#include "server/script/ScriptDiagnostics.h"
#include "server/script/ScriptEngine.h"
#include "server/script/ScriptTextUtil.h"
#include "server/script/TextStream.h"

namespace {

constexpr int kLineSize = 256;      // section lines
constexpr int kDataLineSize = 512;  // data definitions read again
// Largest element count of one array or struct array; keeps every storage
// size well inside an int.
constexpr int kMaxElements = 1 << 20;

// Zero and negative counts quietly become 1; only a count above the limit sets clamped, so 1048577
// gives 1048576 and the caller reports it.
int ClampElements(int n, bool& clamped) {
  clamped = false;
  if (n < 1) return 1;
  if (n > kMaxElements) {
    clamped = true;
    return kMaxElements;
  }
  return n;
}

// Reads a line into buffer; a cut line is an error of the script.
void ReadCheckedLine(TextStream& stream, char* buffer, int max, bool& tooLong) {
  buffer[0] = '\0';
  stream.truncated = false;
  stream.ReadLine(buffer, max);
  // The flag is set here and not cleared, so a caller can gather it over several lines and must
  // reset it itself.
  if (stream.truncated) tooLong = true;
  stream.truncated = false;
}

// A struct variable in one value slot: one block of count x size bytes.
bool FillStructVariable(ScriptValue& value, const char* variableName, int type, const ScriptStructType& structType,
                        int count) {
  // Whatever the slot held is replaced, so a caller that still needs the old name has to take it
  // out first.
  value = ScriptValue();
  value.kind = VALUE_STRUCT;
  value.name = CopyScriptText(variableName);
  value.structType = type;
  value.count = count;
  // Both factors are widened before the multiplication, so the product is not formed in int.
  size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(structType.size);
  void* block = calloc(bytes ? bytes : 1, 1);
  // Both pointers name the same zeroed block, which lets int and float members lie side by side;
  // it must be freed once, not once per pointer.
  value.intStorage = static_cast<int*>(block);
  value.floatStorage = static_cast<float*>(block);
  return block != nullptr;
}

// The first match wins, so a script type named like an earlier one is not found by its name.
// Unnamed entries are passed over, and -1 means that no type matched.
int FindStructType(const ScriptStructType* types, int typeCount, const char* typeName) {
  for (int i = 0; i < typeCount && i < kMaxStructTypes; i++) {
    if (types[i].name && strcmp(types[i].name, typeName) == 0) return i;
  }
  return -1;
}

// Splits a struct variable line ("struct type name[n];") into its parts.
bool SplitStructVariableLine(const char* line, char* typeName, char* variableName, int& count) {
  int semicolon = IndexOfChar(line, ';');
  if (semicolon < 0) return false;
  char word[kDataLineSize];
  WordBefore(line, semicolon, word, sizeof word);
  count = 1;
  char* bracket = strchr(word, '[');
  if (bracket) {
    // The count is read before the bracket is overwritten; "items[4]" gives 4 and then shrinks to
    // "items".
    count = ParseDecimal(bracket + 1, 1);
    *bracket = '\0';
  }
  StripBlanks(word);
  // Both output buffers must hold kDataLineSize characters, as their sizes are not passed in.
  CopyBounded(variableName, kDataLineSize, word);
  // The type name is the word before the variable name.
  int end = semicolon;
  while (end > 0 && line[end - 1] != ' ' && line[end - 1] != '*' && line[end - 1] != '=') end--;
  while (end > 0 && line[end - 1] == ' ') end--;
  // In "struct Foo items[4];" the two loops move end from the ';' back over the variable and then
  // over the blank, so the word that ends there is Foo.
  WordBefore(line, end, typeName, kDataLineSize);
  StripBlanks(typeName);
  return true;
}

// Where a data definition puts its variables.
struct DataTarget {
  // Fetched again from the table after each growth, because growing can move the slots.
  ScriptValue* slots;
  ScriptTable<ScriptValue>* table;  // grown before a slot is taken
  // Points at the owner's own counter, so a slot taken here counts for the engine or function at
  // once.
  int* count;
  int capacity;
  ScriptStructType* types;
  // For locals the initial array data is also kept as a separate copy, and doubtful definitions
  // are logged.
  bool local;
  const char* what;  // "globals" or "locals", for the messages
};

// Reads the elements between '{' and '}' from the stream (which stands at the
// start of the definition) into storage; returns the number read.
int ReadArrayInitialiser(TextStream& stream, bool asFloat, void* storage, int capacity, bool& tooMany) {
  tooMany = false;
  // The caller has already read the first line, and the braces may span several lines, so reading
  // starts again at the mark.
  stream.ResetToMark();
  stream.SkipTo('{');
  static_assert(sizeof(int) == 4 && sizeof(float) == 4, "script values are 4 bytes");
  char* elements = static_cast<char*>(malloc(64 * 1024));
  // Without memory nothing is read, and the array keeps the zeros it was allocated with.
  if (!elements) return 0;
  elements[0] = '\0';
  stream.ReadBetween('{', '}', elements, 64 * 1024);
  int read = 0;
  int position = 0;
  for (char* piece = ReadUntil(elements, position, ','); piece; piece = ReadUntil(elements, position, ',')) {
    // Tested before the write, so storage is not overrun: with a capacity of 2, the text "1,2,3"
    // stores 1 and 2, sets tooMany and returns 2.
    if (read >= capacity) {
      tooMany = true;
      break;
    }
    if (asFloat) {
      // Stays 0 when the piece holds no number, so such an element still takes its place in the
      // array.
      float v = 0.0f;
      sscanf(piece, "%f", &v);
      static_cast<float*>(storage)[read] = v;
    } else {
      int v = 0;
      sscanf(piece, "%d", &v);
      static_cast<int*>(storage)[read] = v;
    }
    read++;
  }
  free(elements);
  return read;
}

// A data definition read again from the stream's mark. Returns false when
// the line defines nothing (no "[", "=" or ";", or no room for a variable).
bool DefineData(TextStream& stream, DataTarget target, bool& limitError) {
  char line[kDataLineSize];
  // ReadProgram has read this line into its shorter buffer; the definition is taken afresh from
  // the mark with room for 511 characters.
  stream.ResetToMark();
  bool tooLong = false;
  ReadCheckedLine(stream, line, sizeof line, tooLong);
  if (tooLong) {
    AddCompileError("line longer than %d characters", kDataLineSize - 1);
    // Limits travel apart from the return value: the caller marks the section or function as
    // failed, while parsing goes on and further errors can still be found.
    limitError = true;
  }
  CleanLine(line);
  CutComment(line);

  bool isArray = strchr(line, '[') != nullptr;
  bool hasValue = strchr(line, '=') != nullptr;
  int end = -1;
  // The name ends at the first of these marks in a definition, so the order of the tests matters:
  // "int a[3]={1,2,3};" holds all three, and its name ends at '['.
  if (isArray) {
    end = IndexOfChar(line, '[');
  } else if (hasValue) {
    end = IndexOfChar(line, '=');
  } else {
    end = IndexOfChar(line, ';');
  }
  if (end < 0) return false;
  bool clamped = false;
  int elements = 1;
  if (isArray) {
    char* inside = GetBracketText(line);
    // Missing bracket text counts as one element. A size over the limit is an error, but the array
    // is still made with the clamped size so that the rest of the line can be handled.
    elements = ClampElements(inside ? ParseDecimal(inside, 1) : 1, clamped);
    if (clamped) {
      AddCompileError("array of more than %d elements", kMaxElements);
      limitError = true;
    }
  }
  // Walks back to the blank before the name: in "int speed=7;" end is 9 and start stops at 4,
  // which leaves "speed".
  int start = end;
  while (start > 0 && line[start - 1] != ' ') start--;
  if (start == 0) start = 1 < end ? 1 : end;  // no blank: after the first character
  char variableName[kDataLineSize];
  CopyBoundedLength(variableName, sizeof variableName, line + start, static_cast<size_t>(end - start));
  StripBlanks(variableName);
  // The type tests below are independent, so a line can match both "float " and "int "; the int
  // variable then reads its initial value as a float.
  bool floatLine = Contains(line, "float ");

  // The initial value's text, read once for all the variables of the line.
  bool haveScalar = false;
  char scalarText[kDataLineSize] = "";
  // Arrays are left out because their values stand between braces and are read by
  // ReadArrayInitialiser.
  if (hasValue && !isArray) {
    stream.ResetToMark();
    stream.SkipTo('=');
    stream.ReadChar();
    stream.ReadToken(';', ';', scalarText, sizeof scalarText);
    haveScalar = true;
    // Reaching the end of the stream is fine when its last character is the ';' of this
    // definition.
    if (stream.AtEnd() && (stream.size == 0 || stream.data[stream.size - 1] != ';')) {
      // Without its ';' the value would have taken the rest of the file.
      AddCompileError("definition without ';': [%s]", line);
      limitError = true;
    }
  }

  bool defined = false;
  // Called once for each type word found in the line, so a line matching two of them defines two
  // variables with the same name. It returns null once a limit is met, and the error has then been
  // reported.
  auto takeSlot = [&]() -> ScriptValue* {
    // The count is also the index of the next slot, so the highest index allowed is
    // kMaxEncodedIndex, one less than the number in the message.
    if (*target.count > kMaxEncodedIndex || *target.count >= target.capacity) {
      AddCompileError("too many %s (at most %d): [%s]", target.what, kMaxEncodedIndex + 1, variableName);
      limitError = true;
      return nullptr;
    }
    // The table grows before the slot's address is taken; an address from before the growth could
    // point at freed memory.
    target.table->Reserve(*target.count + 1);
    target.slots = *target.table;
    ScriptValue* v = &target.slots[(*target.count)++];
    *v = ScriptValue();
    v->name = CopyScriptText(variableName);
    return v;
  };
  // Tells the end of the function that the stream has already moved past a braced list.
  bool arrayInitialised = false;
  auto initialiseArray = [&](ScriptValue* v, bool asFloat) {
    if (!hasValue) return;
    bool tooMany = false;
    int read = ReadArrayInitialiser(stream, asFloat, v->intStorage ? static_cast<void*>(v->intStorage)
                                                                    : static_cast<void*>(v->floatStorage),
                                    elements, tooMany);
    arrayInitialised = true;
    if (tooMany) {
      AddCompileError("more initial values than the %d elements of [%s]", elements, variableName);
      limitError = true;
    }
    // Locals keep the values read as a copy that later changes to the storage do not touch. It
    // covers just the elements given: three values for "int a[5]" make 12 bytes. A count that
    // differs from the definition is only logged, whereas too many values are an error.
    if (target.local) {
      if (read != elements) LogScriptError("number of data do not match definition...", line);
      v->initialDataSize = 4 * read;
      // An empty list still asks for one byte, so null means that memory ran out.
      v->initialData = malloc(static_cast<size_t>(v->initialDataSize ? v->initialDataSize : 1));
      if (v->initialData) memcpy(v->initialData, v->intStorage ? static_cast<void*>(v->intStorage)
                                                                : static_cast<void*>(v->floatStorage),
                                 static_cast<size_t>(v->initialDataSize));
    }
  };

  for (const char* structWord : {"vector ", "matrix "}) {
    if (!Contains(line, structWord)) continue;
    // These are the positions at which the engine's constructor sets up the two built-in types.
    int type = structWord[0] == 'v' ? 0 : 1;
    ScriptValue* v = takeSlot();
    if (!v) continue;
    // FillStructVariable replaces the whole slot and makes its own copy of the name, so the old
    // string is taken out first and freed afterwards.
    char* keptName = v->name;
    v->name = nullptr;
    FillStructVariable(*v, keptName, type, target.types[type], elements);
    free(keptName);
    defined = true;
    // Just a single vector takes values here; a matrix or an array of vectors keeps its zeroed
    // block even when the line has a '='.
    if (type == 0 && hasValue && !isArray) {
      // Three floats between '{' and '}'; a missing one is 0.
      float xyz[3] = {0.0f, 0.0f, 0.0f};
      bool tooMany = false;
      stream.ResetToMark();
      stream.SkipTo('{');
      char inside[kDataLineSize] = "";
      stream.ReadBetween('{', '}', inside, sizeof inside);
      int position = 0;
      int i = 0;
      for (char* piece = ReadUntil(inside, position, ','); piece; piece = ReadUntil(inside, position, ',')) {
        // Tested before the write into xyz. "{1,2}" gives 1, 2, 0, while a fourth value is
        // reported and the first three are kept.
        if (i >= 3) {
          tooMany = true;
          break;
        }
        sscanf(piece, "%f", &xyz[i++]);
      }
      if (tooMany) {
        AddCompileError("more than three initial values for the vector [%s]", variableName);
        limitError = true;
      }
      memcpy(v->floatStorage, xyz, sizeof xyz);
      arrayInitialised = true;
    }
  }
  if (Contains(line, "float ")) {
    ScriptValue* v = takeSlot();
    if (v) {
      defined = true;
      if (isArray) {
        v->kind = VALUE_FLOAT_ARRAY;
        v->count = elements;
        v->floatStorage = static_cast<float*>(calloc(static_cast<size_t>(elements), 4));
        initialiseArray(v, true);
      } else {
        v->kind = VALUE_FLOAT;
        // Goes into the initial value; for globals, Compile later copies it to the current value.
        if (haveScalar) sscanf(scalarText, "%f", &v->initialFloat);
        if (haveScalar && target.local && scalarText[0] == '\0') LogScriptError("error in definition...", line);
      }
    }
  }
  if (Contains(line, "int ")) {
    ScriptValue* v = takeSlot();
    if (v) {
      defined = true;
      if (isArray) {
        v->kind = VALUE_INT_ARRAY;
        v->count = elements;
        v->intStorage = static_cast<int*>(calloc(static_cast<size_t>(elements), 4));
        initialiseArray(v, floatLine);
      } else {
        v->kind = VALUE_INT;
        if (haveScalar) {
          if (floatLine) {
            float f = 0.0f;
            // Read as a float and then cut towards zero, so 2.7 becomes 2.
            sscanf(scalarText, "%f", &f);
            v->initialInt = static_cast<int>(f);
          } else {
            sscanf(scalarText, "%d", &v->initialInt);
          }
          if (target.local && scalarText[0] == '\0') LogScriptError("error in definition...", line);
        }
      }
    }
  }
  if (Contains(line, "char* ") || Contains(line, "char * ")) {
    ScriptValue* v = takeSlot();
    if (v) {
      defined = true;
      v->kind = VALUE_TEXT;
      // The text is taken from the line itself and ends at the next quote, with no escape
      // characters. Without both quotes the variable is defined but gets no text.
      const char* open = hasValue ? strchr(line, '"') : nullptr;
      const char* close = open ? strchr(open + 1, '"') : nullptr;
      if (open && close) {
        // The terminator is counted in textSize but not in n: "abc" has n = 3 and textSize = 4.
        size_t n = static_cast<size_t>(close - open - 1);
        v->text = static_cast<char*>(malloc(n + 1));
        if (v->text) {
          memcpy(v->text, open + 1, n);
          v->text[n] = '\0';
          v->textSize = static_cast<int>(n + 1);
        }
      }
    }
  }
  if (variableName[0] == '\0' && defined) LogScriptError("error in definition...", line);

  // Leave the stream after the line that closes the definition.
  if (arrayInitialised) {
    char rest[kDataLineSize];
    stream.ReadLine(rest, sizeof rest);
  } else if (haveScalar) {
    char rest[kDataLineSize];
    stream.ReadLine(rest, sizeof rest);
  } else {
    // With no value read, the definition is just its first line, so going back and reading one
    // line leaves the stream behind it.
    stream.ResetToMark();
    stream.ReadLine(line, sizeof line);
  }
  (void)defined;
  // True says that the line was handled and the stream moved on, even when limitError is set.
  return true;
}

// The functions read so far keep the address of the engine's globals (and
// the count they had then); growing the table moves them.
void PointAtGlobals(ScriptEngine& engine) {
  // Only the address is renewed; the functions' globalCount stays as it was until BindTables sets
  // it.
  for (ScriptFunction* f = engine.functionList; f; f = f->next) f->globals = engine.globals;
  // These three are not in functionList, so the loop above does not reach them.
  for (ScriptFunction* f : {engine.loopFunction, engine.openFunction, engine.closeFunction}) {
    if (f) f->globals = engine.globals;
  }
}

// Name and parameter text of a head or a native prototype.
void SplitHead(const char* head, char* functionName, size_t nameSize, char* parameterText, size_t parameterSize) {
  char line[kDataLineSize];
  CopyBounded(line, sizeof line, head);
  // Tabs become blanks so that words are parted by one kind of character.
  for (char* p = line; *p; p++) {
    if (*p == '\t') *p = ' ';
  }
  // "int Foo(int a, char* b)" gives the name Foo and the parameter text "int a, char* b". Without
  // a '(' the name stays empty.
  const char* lastParen = strrchr(line, '(');
  functionName[0] = '\0';
  if (lastParen) WordBefore(line, static_cast<int>(lastParen - line), functionName, nameSize);
  StripBlanks(functionName);
  char* inside = GetParenthesisText(line);
  CopyBounded(parameterText, parameterSize, inside ? inside : "");
}

}  // namespace

// Looser than the tests in DefineData, which want a blank after the type word: any text containing
// "int", such as "hint", passes here. ReadProgram therefore looks for structs and function heads
// first.
bool IsDataDefinition(const char* text) {
  return Contains(text, "float") || Contains(text, "int") || Contains(text, "vector") || Contains(text, "matrix") ||
         Contains(text, "char *") || Contains(text, "char*");
}

bool ScriptStructType::Define(const char* typeName, TextStream& stream) {
  // The entry may be used again, so an earlier name is released before the new one is stored.
  free(name);
  name = CopyScriptText(typeName);
  char line[kLineSize];
  // Limits met here are reported as compile errors; a false result alone
  // only says that the block ended early.
  bool tooLong = false;
  auto readLine = [&]() {
    bool cut = false;
    ReadCheckedLine(stream, line, sizeof line, cut);
    // Only the first cut line of a struct is reported, although each one is cut.
    if (cut && !tooLong) AddCompileError("line longer than %d characters in struct %s", kLineSize - 1, typeName);
    tooLong = tooLong || cut;
    CutComment(line);
  };
  // Up to the line with the opening brace.
  do {
    // The line with the brace is used up as a whole, so members have to start on the line after
    // it.
    if (stream.AtEnd()) return false;
    readLine();
  } while (!Contains(line, "{"));
  bool sizeReported = false;
  for (;;) {
    if (stream.AtEnd()) return false;
    readLine();
    // Tested before the members, so a member on the same line as the closing brace is not added.
    if (Contains(line, "}")) break;
    int semicolon = IndexOfChar(line, ';');
    // Even a blank line ends the definition here; the members read so far stay, and ReadProgram
    // reports the early end.
    if (semicolon < 0) return false;
    int end = semicolon;
    int elements = 1;
    int bracket = IndexOfChar(line, '[');
    // A '[' behind the ';' does not belong to the member. For "float m[4];" the name ends at the
    // bracket and elements is 4.
    bool isArray = bracket >= 0 && bracket < semicolon;
    if (isArray) {
      end = bracket;
      bool clamped = false;
      elements = ClampElements(ParseDecimal(line + bracket + 1, 1), clamped);
      if (clamped) AddCompileError("struct member array of more than %d elements", kMaxElements);
    }
    char memberName[kLineSize];
    WordBefore(line, end, memberName, sizeof memberName);
    StripBlanks(memberName);
    bool ok = true;
    // AddMember stands before "&& ok" so that it runs whatever the earlier result was.
    if (Contains(line, "float ")) ok = AddMember(memberName, isArray ? VALUE_FLOAT_ARRAY : VALUE_FLOAT, elements) && ok;
    if (Contains(line, "int ")) ok = AddMember(memberName, isArray ? VALUE_INT_ARRAY : VALUE_INT, elements) && ok;
    if (!ok) AddCompileError("struct %s has more than %d members", typeName, kMaxStructMembers);
    // The limit is 4194304 bytes. It is checked after each member but reported once, since later
    // members would exceed it again.
    if (size > kMaxElements * 4 && !sizeReported) {
      AddCompileError("struct %s is larger than %d bytes", typeName, kMaxElements * 4);
      sizeReported = true;
    }
  }
  return true;
}

bool ScriptEngine::DeclareStructVariable(const char* variableName, const char* typeName, int count) {
  int type = FindStructType(structTypes, structTypeCount, typeName);
  if (type < 0) {
    AddCompileError("unknown struct type [%s] for [%s]", typeName, variableName);
    return false;
  }
  // All checks come before the table grows, so a refused variable leaves the globals as they were.
  if (globalCount > kMaxEncodedIndex) {
    AddCompileError("too many globals (at most %d): [%s]", kMaxEncodedIndex + 1, variableName);
    return false;
  }
  bool clamped = false;
  count = ClampElements(count, clamped);
  // Unlike an array of plain values, a struct array over the limit is not created at all.
  if (clamped) {
    AddCompileError("struct array of more than %d elements", kMaxElements);
    return false;
  }
  globals.Reserve(globalCount + 1);
  // Reserve may have moved the table, so the functions read so far get the new address at once.
  PointAtGlobals(*this);
  return FillStructVariable(globals[globalCount++], variableName, type, structTypes[type], count);
}

bool ScriptFunction::DeclareLocalStruct(const char* variableName, const char* typeName, int count) {
  // The count is reached through a pointer into the engine, so types added after this function was
  // created are found too. Without the pointer there are no types to search.
  int typeCount = structTypeCount ? *structTypeCount : 0;
  int type = FindStructType(structTypes, typeCount, typeName);
  if (type < 0) {
    AddCompileError("unknown struct type [%s] for [%s]", typeName, variableName);
    return false;
  }
  if (localCount > kMaxEncodedIndex) {
    AddCompileError("too many locals (at most %d): [%s]", kMaxEncodedIndex + 1, variableName);
    return false;
  }
  bool clamped = false;
  count = ClampElements(count, clamped);
  if (clamped) {
    AddCompileError("struct array of more than %d elements", kMaxElements);
    return false;
  }
  locals.Reserve(localCount + 1);
  return FillStructVariable(locals[localCount++], variableName, type, structTypes[type], count);
}

bool ScriptEngine::DefineGlobal(TextStream& stream) {
  bool limitError = false;
  DataTarget target{globals, &globals, &globalCount, globals.Limit(), structTypes, false, "globals"};
  bool ok = DefineData(stream, target, limitError);
  // Needed even when the definition failed, because the table may have grown before the error was
  // met.
  PointAtGlobals(*this);
  if (limitError) failed = true;
  return ok;
}

bool ScriptFunction::DefineLocal(TextStream& stream) {
  bool limitError = false;
  DataTarget target{locals, &locals, &localCount, locals.Limit(), structTypes, true, "locals"};
  bool ok = DefineData(stream, target, limitError);
  if (limitError) failed = true;
  if (!ok) LogScriptError("error in definition...", "");
  return ok;
}

bool ScriptFunction::ParseParameters(const char* text) {
  parameterCount = 0;
  if (!text || !*text) return true;
  int position = 0;
  for (char* piece = ReadUntil(text, position, ','); piece; piece = ReadUntil(text, position, ',')) {
    if (parameterCount >= kMaxParameters) {
      AddCompileError("more than %d parameters", kMaxParameters);
      failed = true;
      return false;
    }
    int kind = VALUE_NONE;
    int type = -1;
    // The first matching type word decides. "vector pos" becomes a VALUE_STRUCT of type 0 named
    // "pos".
    if (Contains(piece, "int ")) {
      kind = VALUE_INT;
    } else if (Contains(piece, "char* ") || Contains(piece, "char * ") || Contains(piece, "char *") ||
               Contains(piece, "char*")) {
      kind = VALUE_TEXT;
    } else if (Contains(piece, "float ")) {
      kind = VALUE_FLOAT;
    } else if (Contains(piece, "vector ")) {
      kind = VALUE_STRUCT;
      type = 0;
    } else if (Contains(piece, "matrix ")) {
      kind = VALUE_STRUCT;
      type = 1;
    } else {
      // One piece without a known type word, such as "void", fails the list. The parameters before
      // it stay counted, which is why Compile empties the list of a native after a false result.
      return false;
    }
    const char* lastBlank = strrchr(piece, ' ');
    ScriptValue& p = parameters[parameterCount++];
    // An earlier parse may have left a name in this entry.
    free(p.name);
    p = ScriptValue();
    p.kind = kind;
    p.structType = type;
    p.name = CopyScriptText(lastBlank ? lastBlank + 1 : piece);
  }
  return true;
}

// Skips to the line with the opening brace, then sorts each line into struct type, struct
// variable, function or data until a line with '}' ends the section. Most errors only set failed
// and reading goes on; a function body that cannot be parsed stops it and gives false. Functions
// see the globals defined above them until Compile binds the tables again.
bool ScriptEngine::ReadProgram(TextStream& stream) {
  ClearCompileErrors();
  SetCompileErrorFunction("");
  char line[kLineSize];
  char copy[kLineSize] = "";
  bool tooLong = false;
  while (!stream.AtEnd()) {
    ReadCheckedLine(stream, line, sizeof line, tooLong);
    if (Contains(line, "{")) {
      CopyBounded(copy, sizeof copy, line);
      break;
    }
  }
  bool result = true;
  while (!stream.AtEnd() && !Contains(copy, "}")) {
    // Set before each line, because DefineData returns here to read the definition again.
    stream.SetMark();
    ReadCheckedLine(stream, line, sizeof line, tooLong);
    if (tooLong) {
      AddCompileError("line longer than %d characters", kLineSize - 1);
      failed = true;
      tooLong = false;
    }
    CutComment(line);
    CopyBounded(copy, sizeof copy, line);
    bool hasStruct = Contains(line, "struct");
    bool hasSemicolon = Contains(line, ";");
    if (hasStruct && !hasSemicolon) {
      char typeName[kLineSize];
      CopyBounded(typeName, sizeof typeName, line);
      StripBlanks(typeName);
      // Steps over the six letters of "struct"; a line with nothing more gives an empty name.
      const char* nameStart = strlen(typeName) > 6 ? typeName + 6 : "";
      if (structTypeCount < kMaxStructTypes) {
        // Define adds members to what the entry holds, so the entry is emptied first.
        structTypes[structTypeCount].Release();
        int errorsBefore = CompileErrorCount();
        if (!structTypes[structTypeCount].Define(nameStart, stream)) {
          // Not an error of its own: the type keeps the members read so far.
          AddCompileError("struct %s ends at a member line without ';'", nameStart);
          // The message just added is taken out of the comparison below: with 2 errors before and
          // none inside Define, both counts are 3 and the section does not fail, while one limit
          // error inside makes it 4 against 3.
          errorsBefore++;
        }
        if (CompileErrorCount() > errorsBefore) failed = true;
        structTypeCount++;
      } else {
        // Read the block all the same, so that its members do not become globals.
        ScriptStructType scratch;
        scratch.Define(nameStart, stream);
        scratch.Release();
        AddCompileError("more than %d struct types: [%s]", kMaxStructTypes, nameStart);
        failed = true;
      }
    } else if (hasStruct) {
      char typeName[kDataLineSize];
      char variableName[kDataLineSize];
      int count = 1;
      if (SplitStructVariableLine(line, typeName, variableName, count) &&
          !DeclareStructVariable(variableName, typeName, count)) {
        failed = true;
      }
    } else if (Contains(line, "(")) {
      ScriptFunction* f = nullptr;
      ScriptFunction** entry = nullptr;
      char functionName[kLineSize];
      char parameterText[kLineSize];
      SplitHead(line, functionName, sizeof functionName, parameterText, sizeof parameterText);
      // The words are searched for in the whole line in this order, so a head containing both LOOP
      // and OPEN becomes the loop function.
      if (Contains(line, "LOOP")) {
        entry = &loopFunction;
      } else if (Contains(line, "OPEN")) {
        entry = &openFunction;
      } else if (Contains(line, "CLOSE")) {
        entry = &closeFunction;
      }
      bool scratch = false;
      if (entry) {
        // These functions are kept outside functionList, so IndexOfFunction does not find them,
        // and their parameter text is dropped.
        f = new ScriptFunction();
        f->name = CopyScriptText(entry == &loopFunction ? "LOOP" : entry == &openFunction ? "OPEN" : "CLOSE");
        f->listHead = functionList;
        parameterText[0] = '\0';
      } else {
        f = AddFunction(functionName);
        if (!f) {
          AddCompileError("more than %d functions: [%s]", kMaxEncodedIndex + 1, functionName);
          failed = true;
          // The body is parsed into a throwaway function so that the stream gets past it and its
          // lines are not taken for globals.
          f = new ScriptFunction();
          f->name = CopyScriptText(functionName);
          scratch = true;
        }
      }
      f->structTypes = structTypes;
      f->structTypeCount = &structTypeCount;
      f->globals = globals;
      f->globalCount = globalCount;
      bool ok = f->ParseBody(stream, parameterText);
      if (f->failed) failed = true;
      // The function is stored or freed before ok is looked at, so it has an owner or is gone even
      // when reading stops below.
      if (entry) {
        delete *entry;  // a second definition replaces the first
        *entry = f;
      } else if (scratch) {
        delete f;
      }
      if (!ok) {
        failed = true;
        result = false;
        break;
      }
    } else if (IsDataDefinition(line)) {
      // An initialiser such as "int a[2]={1,2};" contains a '}' that would otherwise end the
      // section, so the loop's copy of the line is emptied.
      if (DefineGlobal(stream)) copy[0] = '\0';
    }
  }
  return result;
}

bool ScriptEngine::Compile(HostEntry* hosts, RuleVariableEntry* rules) {
  compiled = false;
  // Every global is defined by now; BindTables below gives the functions
  // the trimmed table.
  globals.Fit(globalCount);
  HostEntry* row = hosts;
  // The table holds two runs of rows, each closed by kHostRowEnd; the natives are in the second,
  // so both end rows must be present.
  if (row) {
    while (row->kind != kHostRowEnd) row++;
    row++;
    for (; row->kind != kHostRowEnd; row++) {
      char functionName[kLineSize];
      char parameterText[kLineSize];
      SplitHead(row->name ? row->name : "", functionName, sizeof functionName, parameterText, sizeof parameterText);
      // Natives are appended behind the script's functions and leave their indices alone: after
      // three script functions the first native has index 3.
      ScriptFunction* f = AddFunction(functionName);
      if (!f) {
        AddCompileError("more than %d functions with the native [%s]", kMaxEncodedIndex + 1, functionName);
        failed = true;
        break;
      }
      if (!f->ParseParameters(parameterText)) {
        for (int i = 0; i < kMaxParameters; i++) {
          free(f->parameters[i].name);
          f->parameters[i] = ScriptValue();
        }
        f->parameterCount = 0;
      }
      f->native = 1;
      f->nativeFunction = row->function;
    }
  }
  // Has to come after the natives are added and before any body is compiled, so that each function
  // has the final list, globals and counts.
  BindTables(hosts, rules);
  // LOOP is required; OPEN and CLOSE may be absent.
  if (!loopFunction) return false;
  loopFunction->CompileBody();
  if (openFunction) openFunction->CompileBody();
  if (closeFunction) closeFunction->CompileBody();
  for (ScriptFunction* f = functionList; f; f = f->next) {
    f->CompileBody();
    if (f->failed) failed = true;
  }
  for (ScriptFunction* f : {loopFunction, openFunction, closeFunction}) {
    if (f && f->failed) failed = true;
  }
  // Only plain numbers need this step; arrays, structs and texts were filled when they were
  // defined.
  for (int i = 0; i < globalCount; i++) {
    if (globals[i].kind == VALUE_INT) globals[i].intValue = globals[i].initialInt;
    if (globals[i].kind == VALUE_FLOAT) globals[i].floatValue = globals[i].initialFloat;
  }
  // An error from ReadProgram also counts here, so a section with a bad definition stays
  // uncompiled even if its bodies compile.
  compiled = !failed;
  return compiled;
}
