#pragma once
// Shared pieces of the fuzz targets: a property check that stops the run with
// a message, a reader that takes sizes and pieces from the input, and a
// private temporary folder for the targets that need files.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

// A property that must hold for every input; a failure is a finding.
#define FUZZ_CHECK(cond)                                                                        \
    do {                                                                                        \
        if (!(cond)) {                                                                          \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond);     \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)

namespace fuzz {

// Takes values from the front of the input and leaves the rest as data.
class CInput {
public:
    CInput(const uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

    uint8_t Byte()
    {
        if (rest_.empty())
            return 0;
        const auto b = static_cast<uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }

    // A piece of at most `max` bytes.
    std::string Piece(std::size_t max)
    {
        const std::size_t n = std::min<std::size_t>(Byte() % (max + 1), rest_.size());
        std::string s(rest_.substr(0, n));
        rest_.remove_prefix(n);
        return s;
    }
    // The text up to the next `separator` (consumed), or all that is left.
    std::string Until(char separator)
    {
        const auto at = rest_.find(separator);
        std::string s(rest_.substr(0, at));
        rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + 1);
        return s;
    }
    std::string Rest()
    {
        std::string s(rest_);
        rest_ = {};
        return s;
    }
    bool Empty() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

// A private folder made once per process, removed at its end, and made the
// process's XDG folders so nothing of the user's is read or written.
const std::filesystem::path& PrivateFolder();

} // namespace fuzz
