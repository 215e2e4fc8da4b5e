// The text table's reader on any file contents: every text it keeps is at
// most 255 bytes of characters 32 and up, and the texts account for every
// such byte of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/TextTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CTextTable table;
    table.Parse(reinterpret_cast<const char*>(data), size);
    size_t kept = 0;
    for (int id = 0; id < table.Count(); ++id) {
        const char* text = table.GetText(id);
        size_t length = std::strlen(text);
        if (length > 255) std::abort();
        for (size_t i = 0; i < length; ++i)
            if (static_cast<unsigned char>(text[i]) < 32) std::abort();
        kept += length;
    }
    size_t printable = 0;
    for (size_t i = 0; i < size; ++i)
        if (data[i] >= 32) ++printable;
    if (kept != printable) std::abort();
    if (table.GetText(table.Count())[0] != '\0' || table.GetText(-1)[0] != '\0') std::abort();
    return 0;
}
