/*
 * Stores the compiler's texts by value in fixed-size records and chains these into lists that own
 * their nodes. Text enters lines and operand records through CopyBounded, which cuts silently, so
 * callers test the length first where a cut matters. Lines can be added at either end, while
 * operand and macro records are only added at the end and searched from the front with strcmp, so
 * the earliest of equal names is found. A pointer from a search stays valid until Clear, which
 * frees the nodes and leaves the list ready for reuse.
 */
#include "shader/TextLines.h"

void CopyBounded(char* destination, size_t size, const char* source) {
    size_t length = strlen(source);
    // The size must be at least 1, since size - 1 wraps around at 0. With size 4, abcdef becomes
    // abc.
    if (length > size - 1) length = size - 1;
    memcpy(destination, source, length);
    destination[length] = '\0';
}

TextLine::TextLine(const char* from) {
    CopyBounded(text, sizeof text, from);
}

void TextLineList::Append(const TextLine& line) {
    TextLineNode* node = new TextLineNode;
    node->line = line;
    node->previous = last;
    if (last) {
        last->next = node;
    } else {
        first = node;
    }
    last = node;
    count++;
}

void TextLineList::Prepend(const TextLine& line) {
    TextLineNode* node = new TextLineNode;
    node->line = line;
    node->next = first;
    if (first) {
        first->previous = node;
    } else {
        last = node;
    }
    first = node;
    count++;
}

void TextLineList::Clear() {
    TextLineNode* node = first;
    while (node) {
        TextLineNode* next = node->next;
        delete node;
        node = next;
    }
    first = last = cursor = nullptr;
    count = 0;
}

OperandRecord::OperandRecord(int kindValue, const char* from) : kind(kindValue) {
    CopyBounded(text, sizeof text, from);
}

void OperandCache::Append(const char* key, const OperandRecord& record) {
    OperandNode* node = new OperandNode{TextLine(key), record, nullptr};
    if (last) {
        last->next = node;
    } else {
        first = node;
    }
    last = node;
}

const OperandRecord* OperandCache::Find(const char* key) const {
    for (const OperandNode* node = first; node; node = node->next) {
        if (strcmp(node->key.text, key) == 0) return &node->record;
    }
    return nullptr;
}

void OperandCache::Clear() {
    OperandNode* node = first;
    while (node) {
        OperandNode* next = node->next;
        delete node;
        node = next;
    }
    first = last = nullptr;
}

// The record has to come from new and belong to one list only, since Clear deletes it.
void MacroList::Append(MacroRecord* record) {
    record->next = nullptr;
    if (last) {
        last->next = record;
    } else {
        first = record;
    }
    last = record;
    count++;
}

const MacroRecord* MacroList::Find(const char* name) const {
    for (const MacroRecord* record = first; record; record = record->next) {
        if (strcmp(record->name, name) == 0) return record;
    }
    return nullptr;
}

void MacroList::Clear() {
    MacroRecord* record = first;
    while (record) {
        MacroRecord* next = record->next;
        delete record;
        record = next;
    }
    first = last = cursor = nullptr;
    count = 0;
}
