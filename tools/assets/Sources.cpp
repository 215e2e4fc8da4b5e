/*
 * Turns the contents of two text sources into checked records, and the first kind of record into a
 * text file for one language. Both readers split content already in memory into lines, skip blank
 * and '#' lines, check the rest field by field and stop at the first bad one. Skipped lines still
 * count in the line number of an error. After a failure the output vector keeps the rows accepted
 * so far, so a caller must go by the returned bool.
 */
#include "tools/assets/Sources.h"

#include <cstdlib>
#include <set>
#include <sstream>

namespace {

std::vector<std::string> SplitLines(const std::string& content) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(content);
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a CR LF ending in place; kept, it would end up in
        // the last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Empty fields are kept, so n tabs give n + 1 fields: "3\t\tYes\t" yields "3", "", "Yes" and "".
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

bool ParseId(const std::string& text, int& id) {
    // Four digits at most keep atoi within int. Signs and spaces are refused below, while leading
    // zeros pass: "007" is 7.
    if (text.empty() || text.size() > 4) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    id = std::atoi(text.c_str());
    return true;
}

std::string At(int lineNumber) {
    return "line " + std::to_string(lineNumber) + ": ";
}

} // namespace

// Only one-byte and two-byte sequences can encode characters up to 255. For example C3 A9 gives (3
// << 6) | 0x29 = 0xE9. The two strings must be distinct objects, since out is cleared before in is
// read; on failure out holds the part already converted.
bool Utf8ToLatin1(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size();) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < in.size()) {
            unsigned char d = static_cast<unsigned char>(in[i + 1]);
            if ((d & 0xC0) != 0x80) return false;
            unsigned code = ((c & 0x1Fu) << 6) | (d & 0x3Fu);
            if (code < 0x80 || code > 0xFF) return false; // overlong, or beyond ISO 8859-1
            out.push_back(static_cast<char>(code));
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

bool ReadTextTable(const std::string& content, std::vector<TextRow>& rows, std::string& error) {
    rows.clear();
    std::set<int> seen;
    std::vector<std::string> lines = SplitLines(content);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        int number = static_cast<int>(n) + 1;
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields = SplitTabs(line);
        if (fields.size() != 4) {
            error = At(number) + "4 fields separated by tabs expected";
            return false;
        }
        TextRow row;
        if (!ParseId(fields[0], row.id) || row.id >= kTextCount) {
            error = At(number) + "id 0 to " + std::to_string(kTextCount - 1) + " expected";
            return false;
        }
        // The set holds parsed numbers, so "7" and "07" count as the same id.
        if (!seen.insert(row.id).second) {
            error = At(number) + "id " + fields[0] + " given twice";
            return false;
        }
        std::string* texts[2] = {&row.french, &row.english};
        for (int k = 0; k < 2; ++k) {
            if (!Utf8ToLatin1(fields[1 + k], *texts[k])) {
                error = At(number) + "not UTF-8 of ISO 8859-1 characters";
                return false;
            }
            // Without the cast, accented letters would be negative where char is signed and would
            // fail this test.
            for (char c : *texts[k])
                if (static_cast<unsigned char>(c) < 32) {
                    error = At(number) + "control character in a text";
                    return false;
                }
            // Measured after conversion, so an accented letter counts as one byte, not two.
            if (texts[k]->size() > kTextLineMost) {
                error = At(number) + "text longer than " + std::to_string(kTextLineMost) + " bytes";
                return false;
            }
        }
        row.use = fields[3];
        rows.push_back(row);
    }
    return true;
}

std::string BuildTextFile(const std::vector<TextRow>& rows, int language) {
    std::vector<std::string> lines(kTextCount);
    // Rows may come in any order because the id picks the line. An id outside the table is
    // ignored, and of two rows with one id the later wins.
    for (const TextRow& row : rows)
        if (row.id >= 0 && row.id < kTextCount) lines[row.id] = language == 0 ? row.french : row.english;
    std::string file;
    for (const std::string& line : lines)
        file += line + "\n";
    return file;
}

bool ReadCardNames(const std::string& content, std::vector<CardName>& cards, std::string& error) {
    cards.clear();
    std::set<std::string> seen;
    std::vector<std::string> lines = SplitLines(content);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        int number = static_cast<int>(n) + 1;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        CardName card;
        std::string extra;
        // Any run of spaces or tabs separates the fields. The second read must fail: a fourth word
        // makes the line an error. So does a line of spaces alone, as it isn't empty.
        if (!(fields >> card.group >> card.value >> card.name) || (fields >> extra)) {
            error = At(number) + "\"group value name\" expected";
            return false;
        }
        if (card.name.size() > 64) {
            error = At(number) + "name longer than 64 characters";
            return false;
        }
        for (char c : card.name)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
                error = At(number) + "a name is letters, digits and '_'";
                return false;
            }
        if (!seen.insert(card.name).second) {
            error = At(number) + "name " + card.name + " given twice";
            return false;
        }
        cards.push_back(card);
    }
    return true;
}
