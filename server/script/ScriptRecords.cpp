/*
 * Builds, fills and frees the records of a compiled script. The constructors null the raw
 * pointers, so a record that was only partly filled can still be released. Names are stored as
 * private copies made by CopyScriptText, and the release functions free them and leave the record
 * empty for reuse.
 */
#include "server/script/ScriptRecords.h"

#include <cstdlib>
#include <cstring>

ScriptValue::ScriptValue()
    : kind(VALUE_NONE),
      name(nullptr),
      intValue(0),
      floatValue(0.0f),
      text(nullptr),
      initialInt(0),
      initialFloat(0.0f),
      intStorage(nullptr),
      floatStorage(nullptr),
      structType(-1),
      initialData(nullptr),
      initialDataSize(0),
      count(0),
      textSize(0) {}

// Kind starts at -1 so that an unset node differs from one of kind 0.
ScriptExprNode::ScriptExprNode()
    : text(nullptr),
      kind(-1),
      left(nullptr),
      right(nullptr),
      child(nullptr),
      memberIndex(nullptr),
      member(0),
      number(0),
      real(0.0f) {}

void FreeExprTree(ScriptExprNode* node) {
  // Argument lists and subtraction chains hang off child, so walk that link
  // in a loop rather than recursing down a long chain.
  while (node) {
    FreeExprTree(node->left);
    FreeExprTree(node->right);
    FreeExprTree(node->memberIndex);
    // Read before the delete, since the link is gone with the node.
    ScriptExprNode* next = node->child;
    free(node->text);
    delete node;
    node = next;
  }
}

// An unset target is 65535, beyond the 1024 statements a function can run, so a jump there ends
// the walk in RunStatements.
ScriptStatement::ScriptStatement()
    : kind(0),
      text1(nullptr),
      text2(nullptr),
      text3(nullptr),
      text4(nullptr),
      jumpTarget(kNoTarget),
      elseTarget(kNoTarget),
      tree1(nullptr),
      tree2(nullptr),
      tree3(nullptr),
      step(1),
      depth(0),
      implicit(0),
      structValue(0) {}

ScriptStructType::ScriptStructType() : name(nullptr), memberCount(0), size(0) {}

int ScriptStructType::FindMember(const char* memberName) const {
  if (!memberName) return -1;
  for (int i = 0; i < memberCount; i++) {
    // A name can be null when its copy failed. With duplicate names the first member wins.
    if (memberNames[i] && strcmp(memberNames[i], memberName) == 0) return i;
  }
  return -1;
}

bool ScriptStructType::AddMember(const char* memberName, int memberKind, int elements) {
  if (memberCount >= kMaxStructMembers) return false;
  if (elements < 1) elements = 1;
  int i = memberCount++;
  memberKinds.Reserve(memberCount);
  memberNames.Reserve(memberCount);
  memberOffsets.Reserve(memberCount);
  memberElements.Reserve(memberCount);
  memberKinds[i] = static_cast<uint8_t>(memberKind);
  memberNames[i] = CopyScriptText(memberName ? memberName : "");
  // The size before this member is its offset: an int, an array of 3 and a float get offsets 0, 1
  // and 4, and the size ends at 20 bytes.
  memberOffsets[i] = size / 4;
  memberElements[i] = elements;
  size += 4 * elements;
  return true;
}

void ScriptStructType::Release() {
  free(name);
  name = nullptr;
  // Runs before the tables shrink, while the pointers are still there. It covers the whole
  // capacity, so unused slots must hold null.
  for (int i = 0; i < memberNames.Capacity(); i++) free(memberNames[i]);
  memberKinds.Fit(0);
  memberNames.Fit(0);
  memberOffsets.Fit(0);
  memberElements.Fit(0);
  memberCount = 0;
  size = 0;
}

char* CopyScriptText(const char* text) {
  if (!text) return nullptr;
  size_t n = strlen(text);
  char* copy = static_cast<char*>(malloc(n + 1));
  // The extra byte carries the terminator. When malloc fails the caller gets null.
  if (copy) memcpy(copy, text, n + 1);
  return copy;
}

// Not for parameters, whose text and storage are borrowed.
void ReleaseScriptValue(ScriptValue& value) {
  free(value.name);
  free(value.text);
  // A struct's int and float storage are one block.
  if (value.floatStorage && static_cast<void*>(value.floatStorage) != static_cast<void*>(value.intStorage)) {
    free(value.floatStorage);
  }
  free(value.intStorage);
  free(value.initialData);
  // Back to the constructed state, so a second release frees only nulls.
  value = ScriptValue();
}
