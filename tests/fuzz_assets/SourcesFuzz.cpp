// libFuzzer target for the asset generator's two source readers: the text
// table (texts.tsv) and the card name table. Whatever the input, a reader
// either refuses it with a message or gives rows that keep its rules, and the
// text files built from them have their fixed shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/assets/Sources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string error;

    std::vector<TextRow> rows;
    if (ReadTextTable(input, rows, error)) {
        for (const TextRow& row : rows) {
            if (row.id < 0 || row.id >= kTextCount) std::abort();
            for (const std::string* text : {&row.french, &row.english}) {
                if (text->size() > kTextLineMost) std::abort();
                for (char c : *text)
                    if (static_cast<unsigned char>(c) < 32) std::abort();
            }
        }
        for (int language = 0; language < 2; ++language) {
            std::string file = BuildTextFile(rows, language);
            size_t lines = 0;
            for (char c : file)
                lines += c == '\n';
            if (lines != static_cast<size_t>(kTextCount)) std::abort();
        }
    } else if (error.empty()) {
        std::abort();
    }

    std::vector<CardName> cards;
    error.clear();
    if (ReadCardNames(input, cards, error)) {
        for (const CardName& card : cards)
            for (char c : card.name)
                if (c == '/' || c == '\\' || c == '.') std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
