/*
 * Keeps named integers in a linked list and finds them by walking it from the head. GetValue
 * merely looks, while GetValueRef goes through Add, which appends a zero entry when Find has no
 * match, so asking for a reference can grow the table.
 */
#include "engine/NamedValues.h"

#include <cstring>

uint32_t StringByteSum(const char* text) {
    uint32_t sum = 0;
    if (!text) return 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        sum += *p;
    return sum;
}

CNamedValue* CNamedValueTable::Find(const char* name) {
    if (!name) return nullptr;
    // Names are kept to 63 characters; a longer one finds its shortened entry.
    char shortened[sizeof(CNamedValue::name)];
    if (std::strlen(name) >= sizeof shortened) {
        std::memcpy(shortened, name, sizeof shortened - 1);
        shortened[sizeof shortened - 1] = '\0';
        name = shortened;
    }
    uint32_t hash = StringByteSum(name);
    for (walkCursor = head; walkCursor; walkCursor = walkCursor->next) {
        CNamedValue& entry = walkCursor->record;
        // The byte sum ignores order: "ab" and "ba" both give 195, so the text has to be compared
        // too.
        if (entry.hash == hash && std::strcmp(entry.name, name) == 0) return &entry;
    }
    return nullptr;
}

int CNamedValueTable::GetValue(const char* name) {
    CNamedValue* entry = Find(name);
    return entry ? entry->value : kNoValue;
}

int& CNamedValueTable::GetValueRef(const char* name) {
    return Add(name)->value;
}

CNamedValue* CNamedValueTable::Add(const char* name) {
    if (!name) name = "";
    if (CNamedValue* existing = Find(name)) return existing;
    CNamedValue entry{};
    std::strncpy(entry.name, name, sizeof entry.name - 1);
    // Summed after shortening, as Find does; otherwise a long name would not be found again.
    entry.hash = StringByteSum(entry.name);
    entry.value = 0;
    return &AppendCopy(entry)->record;
}
