/*
 * Sorts Outbox rows into groups keyed by four columns. Each group's message takes sender, text and
 * coding from its first row and gets one recipient element per row. Add runs once per row, Last
 * reports the latest row, and Take empties the groups in key order.
 */
#include "core/send/BatchGroups.h"

#include <sqlite3.h>

namespace msg {
namespace {

std::string Text(sqlite3_stmt* row, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(row, column))) : std::string();
}

} // namespace

SqlKey ReadSqlKey(sqlite3_stmt* row, int column)
{
    SqlKey key;
    switch (sqlite3_column_type(row, column)) {
    case SQLITE_NULL: break;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        // Integers and floats share one rank as doubles, so 2 and 2.0 fall into the same group.
        key.rank = 1;
        key.number = sqlite3_column_double(row, column);
        break;
    case SQLITE_BLOB: {
        key.rank = 3;
        const auto* data = static_cast<const char*>(sqlite3_column_blob(row, column));
        // A zero-length blob comes back as a null pointer; it is then read as zero bytes.
        key.bytes.assign(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(row, column)));
        break;
    }
    default:
        key.rank = 2;
        key.bytes = Text(row, column);
        break;
    }
    return key;
}

void CBatchGroups::Add(sqlite3_stmt* row)
{
    Key key{ReadSqlKey(row, 1), ReadSqlKey(row, 3), ReadSqlKey(row, 4), ReadSqlKey(row, 5)};
    auto [it, added] = groups_.try_emplace(std::move(key));
    Group& group = it->second;
    if (added) {
        group.message.sender = Text(row, 1);
        group.message.text = Text(row, 3);
        group.message.coding = Text(row, 5);
    }
    const std::int64_t id = sqlite3_column_int64(row, 0);
    group.ids.push_back(id);
    lastKey_ = &it->first;
    lastId_ = id;
    std::string& r = group.message.recipients;
    const std::size_t before = r.size();
    // Sender and text are counted for every row, even rows that repeat their group's message.
    rowBytes_ += group.message.sender.size() + group.message.text.size();
    if (sqlite3_column_type(row, 2) == SQLITE_NULL)
        return;
    // Example: appId "A", id 7 and number 123 add <gsm messageid="A:7">123</gsm>.
    r += "<gsm messageid=\"";
    r += appId_;
    r += ':';
    r += std::to_string(id);
    r += "\">";
    r += Text(row, 2);
    r += "</gsm>";
    rowBytes_ += r.size() - before;
}

std::optional<CBatchGroups::LastRow> CBatchGroups::Last() const
{
    if (!lastKey_)
        return std::nullopt;
    return LastRow{std::get<1>(*lastKey_), lastId_};
}

void CBatchGroups::Take(std::vector<MessageGroup>& groups, std::vector<std::int64_t>& ids)
{
    for (auto& [key, group] : groups_) {
        ids.insert(ids.end(), group.ids.begin(), group.ids.end());
        groups.push_back(std::move(group.message));
    }
    groups_.clear();
    // With lastKey_ reset, Last reports no row until the next Add.
    lastKey_ = nullptr;
}

} // namespace msg
