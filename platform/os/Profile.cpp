/*
 * Reads and rewrites INI text line by line. Both lookups go through FindValue, which loads the
 * file anew on each call and stops at the first matching key, so nothing is cached and a change on
 * disk shows at the next call. The writer edits the same kind of line list and writes it to a
 * temporary file that then takes the old file's name. Lines outside the edit, comments among them,
 * go back with their text unchanged.
 */
#include "os/Profile.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "os/Path.h"

namespace {

const char* const kBlanks = " \t\r\n";

std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Appends the file's lines without their '\n'. A '\r' stays in the line, so it returns to the file
// on a write, while Trim drops it whenever the line is parsed.
bool ReadLines(const char* file, std::vector<std::string>* lines) {
    FILE* f = PlatformOpen(file, "rb");
    if (!f) return false;
    std::string line;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n') {
            lines->push_back(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    // A last line without a newline still counts; after a final newline there is no extra empty
    // line.
    if (!line.empty()) lines->push_back(line);
    std::fclose(f);
    return true;
}

// The name of a "[Section]" line, or false for any other line.
bool SectionName(const std::string& line, std::string* name) {
    std::string t = Trim(line);
    if (t.size() < 2 || t[0] != '[') return false;
    // The first ']' closes the name and the rest of the line is ignored: "[ Video ] x" gives
    // "Video".
    size_t close = t.find(']');
    if (close == std::string::npos) return false;
    *name = Trim(t.substr(1, close - 1));
    return true;
}

// The key and value of a "Key=Value" line, or false for any other line.
bool KeyValue(const std::string& line, std::string* key, std::string* value) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '[') return false;
    // The first '=' divides the line, so "Path=a=b" gives the key "Path" and the value "a=b".
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    *key = Trim(t.substr(0, eq));
    *value = Trim(t.substr(eq + 1));
    return true;
}

bool SameName(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// KeyValue fills value for each key it tries in the section, so after a false result value may
// hold another key's text and the caller must use its own default.
bool FindValue(const char* section, const char* key, const char* file, std::string* value) {
    if (!section || !key || !file) return false;
    std::vector<std::string> lines;
    if (!ReadLines(file, &lines)) return false;
    bool inSection = false;
    for (const std::string& line : lines) {
        std::string name, k;
        if (SectionName(line, &name)) {
            // Each header switches the state anew, so a later section of the same name is searched
            // too.
            inSection = SameName(name, section);
        } else if (inSection && KeyValue(line, &k, value) && SameName(k, key)) {
            return true;
        }
    }
    return false;
}

} // namespace

int PlatformGetProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                             int size, const char* file) {
    if (!out || size <= 0) return 0;
    std::string value;
    if (!FindValue(section, key, file, &value)) value = defaultValue ? defaultValue : "";
    size_t n = value.size();
    // One place is kept for the terminator: with size 8, a value of 10 characters is cut to 7 and
    // the function returns 7.
    if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}

int PlatformGetProfileInt(const char* section, const char* key, int defaultValue, const char* file) {
    std::string value;
    if (!FindValue(section, key, file, &value)) return defaultValue;
    // strtol stops at the first character that is no digit, so "12abc" gives 12. Where long is
    // wider than int, the two tests below pin the result to int's range instead of letting the
    // cast change it.
    long n = std::strtol(value.c_str(), nullptr, 10);
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

int PlatformWriteProfileString(const char* section, const char* key, const char* value, const char* file) {
    if (!section || !file) return 0;
    std::vector<std::string> lines;
    // The result is ignored because a missing file simply means starting from an empty list.
    ReadLines(file, &lines);

    // Where the section starts and ends, and where the key stands in it.
    long sectionLine = -1, sectionEnd = -1, keyLine = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name, k, v;
        if (SectionName(lines[i], &name)) {
            // The end is tested before the start, so the section's own header cannot end it. Only
            // the first section of that name is edited.
            if (sectionLine >= 0 && sectionEnd < 0) sectionEnd = static_cast<long>(i);
            if (sectionLine < 0 && SameName(name, section)) sectionLine = static_cast<long>(i);
        } else if (sectionLine >= 0 && sectionEnd < 0 && keyLine < 0 && key && KeyValue(lines[i], &k, &v) &&
                   SameName(k, key)) {
            keyLine = static_cast<long>(i);
        }
    }
    // No header followed, so the section runs to the end of the file.
    if (sectionLine >= 0 && sectionEnd < 0) sectionEnd = static_cast<long>(lines.size());

    if (!key) {
        // Nothing to remove counts as success, and the file is not rewritten.
        if (sectionLine < 0) return 1;
        lines.erase(lines.begin() + sectionLine, lines.begin() + sectionEnd);
    } else if (!value) {
        if (keyLine < 0) return 1;
        lines.erase(lines.begin() + keyLine);
    } else {
        std::string entry = std::string(key) + "=" + value;
        if (keyLine >= 0) {
            lines[keyLine] = entry;
        } else if (sectionLine >= 0) {
            // After the section's last non-blank line, so that a blank line
            // before the next section stays where it was.
            long at = sectionEnd;
            // With the header at 0, a key at 1, a blank at 2 and the next header at 3, at goes
            // from 3 to 2 and the entry lands before the blank. The bound keeps it below the
            // header.
            while (at > sectionLine + 1 && Trim(lines[at - 1]).empty())
                --at;
            lines.insert(lines.begin() + at, entry);
        } else {
            lines.push_back(std::string("[") + section + "]");
            lines.push_back(entry);
        }
    }

    std::string temporary = std::string(file) + ".tmp";
    FILE* f = PlatformOpen(temporary.c_str(), "wb");
    if (!f) return 0;
    bool ok = true;
    for (const std::string& line : lines) {
        ok = ok && std::fputs(line.c_str(), f) >= 0 && std::fputc('\n', f) != EOF;
    }
    // fclose comes first in the expression so that it runs even after a failed write; it also
    // reports errors that show up only when buffered text is flushed.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(PlatformPath(temporary.c_str()).c_str(), PlatformPath(file).c_str()) != 0) {
        std::remove(PlatformPath(temporary.c_str()).c_str());
        return 0;
    }
    return 1;
}
