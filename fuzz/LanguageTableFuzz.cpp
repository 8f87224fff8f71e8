// The language-table parser: a table written back as a language file reads
// back equal, and every key read is found with its text.

#include "core/lang/LanguageTable.h"
#include "fuzz/FuzzSupport.h"
#include "platform/text/Utf.h"

#include <map>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    msg::CLanguageTable table;
    FUZZ_CHECK(table.ParseLanguageText(size, data) == 1);

    // The same lines again, decoded here, with the last of each key winning.
    std::map<std::u16string, std::u16string> expected;
    std::u16string line;
    const auto takeLine = [&] {
        const auto tab = line.find(u'\t');
        if (tab != std::u16string::npos)
            expected[line.substr(0, tab)] = line.substr(tab + 1);
        line.clear();
    };
    for (std::size_t i = 2; i + 1 < size; i += 2) {
        const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (c == u'\r' || c == u'\n')
            takeLine();
        else
            line += c;
    }
    takeLine();
    FUZZ_CHECK(table.Size() == expected.size());

    std::string file("\xFF\xFE", 2);
    for (const auto& [key, text] : expected) {
        FUZZ_CHECK(table.Contains(key));
        FUZZ_CHECK(table.LookupText(key) == text);
        for (const char16_t c : key + u"\t" + text + u"\r\n") {
            file += static_cast<char>(c & 0xFF);
            file += static_cast<char>(c >> 8);
        }
    }
    msg::CLanguageTable again;
    again.ParseLanguageText(file);
    FUZZ_CHECK(again.Size() == table.Size());
    for (const auto& [key, text] : expected)
        FUZZ_CHECK(again.LookupText(key) == text);
    return 0;
}
