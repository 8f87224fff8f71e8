#pragma once
// The distinct texts of a workbook in the order of their first use, as its
// shared string table lists them. The texts lie end to end in large blocks
// and are found again through an open-addressing index, so a cell costs no
// allocation of its own and a growing table never copies its texts: a sheet
// holds up to 16 million cells.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace msg {

class XlsStringTable {
public:
    // The index of `text`, which is added when it is new.
    std::uint32_t Add(std::u16string_view text);

    std::size_t Size() const { return texts_.size(); }
    // The characters of all texts together.
    std::size_t Characters() const { return characters_; }
    std::u16string_view At(std::size_t index) const { return texts_[index]; }

private:
    static std::uint64_t Hash(std::u16string_view text);
    void Grow();
    std::u16string_view Keep(std::u16string_view text);

    std::vector<std::unique_ptr<char16_t[]>> blocks_;
    std::size_t blockSize_ = 0;   // characters of the last block
    std::size_t blockUsed_ = 0;   // of them taken
    std::vector<std::u16string_view> texts_;
    std::vector<std::uint64_t> hashes_;   // of texts_, for growing the index
    std::size_t characters_ = 0;
    // Per slot: the upper half of the text's hash and its index + 1 (0 for
    // an empty slot), so a probe rarely needs to look at the text itself.
    std::vector<std::uint64_t> slots_;
};

} // namespace msg
