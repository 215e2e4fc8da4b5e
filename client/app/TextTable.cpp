#include "app/TextTable.h"

#include <cstdio>
#include <string>

#include "os/Path.h"

CTextTable g_TextTable;

namespace {
// A line is read into 256 bytes: at most 255, its line feed among them when it fits.
constexpr size_t kLineBytes = 255;
} // namespace

int CTextTable::Load(const char* language) {
    char name[64];
    std::snprintf(name, sizeof name, "data\\text_%s.txt", language);
    FILE* file = PlatformOpen(name, "rb");
    if (!file) {
        std::fprintf(stderr, "Cannot open the texts %s\n", PlatformPath(name).c_str());
        return 1;
    }
    std::string data;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        data.append(buffer, n);
    std::fclose(file);
    Parse(data.data(), data.size());
    return 1;
}

void CTextTable::Parse(const char* data, size_t size) {
    // A carriage return before a line feed goes first, so that a file with
    // CR LF line ends cuts its long lines where one with LF does.
    std::string text;
    text.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
        text += data[i];
    }
    size_t at = 0;
    while (at < text.size()) {
        size_t end = at;
        while (end < text.size() && end - at < kLineBytes) {
            if (text[end++] == '\n') break;
        }
        std::string line;
        for (size_t i = at; i < end; ++i) {
            if (static_cast<unsigned char>(text[i]) >= 32) line += text[i];
        }
        texts.push_back(line);
        at = end;
    }
}

const char* CTextTable::GetText(int id) const {
    if (id < 0 || size_t(id) >= texts.size()) return "";
    return texts[size_t(id)].c_str();
}
