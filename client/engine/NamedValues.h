#pragma once
// The renderer's table of short named integers: its start profile, what the
// video-mode code found out about the device, and a cache of engine states.
#include <cstdint>

#include "engine/LinkedList.h"

// What an absent name reads as. It counts as "not 0" wherever a value is
// tested for 0.
const int kNoValue = -666;

struct CNamedValue {
    // NUL-terminated, at most 63 characters.
    char name[64];
    uint32_t hash;
    int32_t value;
};

// The sum of the text's bytes, 0 for the empty text.
uint32_t StringByteSum(const char* text);

class CNamedValueTable : public CLinkedList<CNamedValue> {
  public:
    CNamedValueTable() = default;

    CNamedValue* Find(const char* name);
    int GetValue(const char* name);
    // Made first (value 0) when absent.
    int& GetValueRef(const char* name);
    CNamedValue* Add(const char* name);
};
