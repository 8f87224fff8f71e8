/*
 * Interns UTF-16 texts and hands back a stable index for each distinct one. Add hashes a text and
 * probes slots_ linearly from hash & (size - 1). It returns the index of an equal stored text, or
 * copies a new text into the current block through Keep and records its view and hash. Grow
 * rebuilds slots_ from hashes_ whenever the next Add would leave it more than half full.
 */
#include "core/export/XlsStringTable.h"

#include <algorithm>
#include <cstring>

namespace msg {

namespace {

// Characters per text block; a text longer than this gets a block of exactly its own size.
constexpr std::size_t kBlockChars = 1 << 16;
// Slot count of the first index; it and every doubling stay a power of two, so hash & (size - 1)
// picks a slot.
constexpr std::size_t kFirstSlots = 1 << 14;

std::uint64_t Slot(std::uint64_t hash, std::size_t index)
{
    // The index is stored plus one, so index 0 still differs from an empty slot's 0; index 4 is
    // stored as 5 below the hash's upper 32 bits.
    return (hash & 0xFFFFFFFF00000000ull) | static_cast<std::uint32_t>(index + 1);
}

std::uint32_t SlotIndex(std::uint64_t slot)
{
    return static_cast<std::uint32_t>(slot) - 1;
}

} // namespace

std::uint64_t XlsStringTable::Hash(std::u16string_view text)
{
    // Four characters a step, each step mixed by a multiplication.
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = text.size() * kMultiplier;
    std::size_t i = 0;
    for (; i + 4 <= text.size(); i += 4) {
        std::uint64_t chunk;
        std::memcpy(&chunk, text.data() + i, sizeof chunk);
        h = (h ^ chunk) * kMultiplier;
        h ^= h >> 29;
    }
    for (; i < text.size(); ++i)
        h = (h ^ text[i]) * kMultiplier;
    h ^= h >> 32;
    return h * kMultiplier;
}

void XlsStringTable::Grow()
{
    // assign discards the old slots, and every text is placed again from its stored hash, so no
    // text is rehashed or reread.
    slots_.assign(slots_.empty() ? kFirstSlots : slots_.size() * 2, 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t index = 0; index < texts_.size(); ++index) {
        const std::uint64_t hash = hashes_[index];
        std::size_t slot = hash & mask;
        while (slots_[slot] != 0)
            slot = (slot + 1) & mask;
        slots_[slot] = Slot(hash, index);
    }
}

std::u16string_view XlsStringTable::Keep(std::u16string_view text)
{
    // A text that does not fit the rest of the last block starts a new one and leaves the old
    // block's tail unused; earlier views stay valid because blocks never move.
    if (blocks_.empty() || blockUsed_ + text.size() > blockSize_) {
        blockSize_ = std::max(kBlockChars, text.size());
        blocks_.emplace_back(new char16_t[blockSize_]);
        blockUsed_ = 0;
    }
    char16_t* at = blocks_.back().get() + blockUsed_;
    std::copy(text.begin(), text.end(), at);
    blockUsed_ += text.size();
    return {at, text.size()};
}

std::uint32_t XlsStringTable::Add(std::u16string_view text)
{
    // At most half the slots in use keeps the probe runs short.
    if ((texts_.size() + 1) * 2 > slots_.size())
        Grow();
    const std::uint64_t hash = Hash(text);
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash & mask;
    for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
        // Only the upper hash halves can be compared, since the lower half of a slot holds the
        // index; equal halves are settled by comparing the texts.
        if (Slot(hash, 0) >> 32 == slots_[slot] >> 32 && texts_[SlotIndex(slots_[slot])] == text)
            return SlotIndex(slots_[slot]);
    }
    const std::size_t index = texts_.size();
    texts_.push_back(Keep(text));
    hashes_.push_back(hash);
    characters_ += text.size();
    // slot is the first empty slot on this text's probe run, so a later Add of the same text
    // reaches it.
    slots_[slot] = Slot(hash, index);
    return static_cast<std::uint32_t>(index);
}

} // namespace msg
