#pragma once
// The table of every text the user sees, looked up by key. It is filled once
// from the language file (UTF-16LE after a two-byte byte-order mark, one
// "KEY<TAB>text" per line) and only read afterwards, so lookups from several
// threads need no lock.

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace msg {

class CLanguageTable {
public:
    // Parses the bytes of a language file. The first two bytes are taken as the
    // byte-order mark and skipped whatever they hold; input shorter than that
    // gives an empty table. Lines are split at any run of CR and LF; a line
    // without a TAB is ignored; the key is everything before the first TAB and
    // the value everything after it, both taken exactly; the last line of a key
    // wins. Replaces whatever the table held. Returns 1.
    int ParseLanguageText(std::size_t byteCount, const void* bytes);
    int ParseLanguageText(std::string_view bytes) { return ParseLanguageText(bytes.size(), bytes.data()); }

    // Reads and parses a language file. False (and an empty table) when the
    // file cannot be read.
    bool LoadLanguageFile(const std::filesystem::path& file);

    // The key's text; the empty text when the key is missing. The reference
    // stays valid while the table lives and is not parsed again.
    const std::u16string& LookupText(std::u16string_view key) const;
    // The same for UTF-8 keys and texts (database, wire and log side).
    std::string LookupUtf8(std::string_view key) const;

    bool Contains(std::u16string_view key) const;
    std::size_t Size() const { return texts_.size(); }

private:
    // std::u16string compares unit by unit as unsigned 16-bit values: the
    // ordinal order the keys are kept in.
    std::map<std::u16string, std::u16string, std::less<>> texts_;
};

} // namespace msg
