#pragma once
// Group membership bits: group g is bit g of a contact's GROUPS when g is
// below 64, else bit g mod 64 of HGROUPS; true 64-bit bits kept as SQLite's
// signed integers (bit 63 is the sign bit).

#include <cstdint>

namespace msg {

inline bool IsHighGroup(std::int64_t groupId)
{
    return groupId >= 64;
}

// The group's bit in its column; 0 for a negative id (no group).
inline std::int64_t GroupMemberMask(std::int64_t groupId)
{
    return groupId < 0 ? 0 : static_cast<std::int64_t>(std::uint64_t{1} << (groupId % 64));
}

// A contact's two membership columns.
struct GroupMasks {
    std::int64_t groups = 0;
    std::int64_t hgroups = 0;

    void Set(std::int64_t groupId)
    {
        (IsHighGroup(groupId) ? hgroups : groups) |= GroupMemberMask(groupId);
    }
    bool Has(std::int64_t groupId) const
    {
        return groupId >= 0 && ((IsHighGroup(groupId) ? hgroups : groups) & GroupMemberMask(groupId)) != 0;
    }
};

} // namespace msg
