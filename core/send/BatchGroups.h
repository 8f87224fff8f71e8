#pragma once
// Groups a batch's Outbox rows into the message elements of the send: one
// per sender, text, batch label and coding, in the order SQLite's GROUP BY
// gives them (NULL first, then numbers, then texts bytewise, then blobs),
// each with its recipients in the order the rows came. A row without a
// recipient number belongs to the batch but adds no recipient element, as
// the concatenation in SQL would give NULL for it.

#include "core/send/SendDocument.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

struct sqlite3_stmt;

namespace msg {

// One column's value as a GROUP BY key.
struct SqlKey {
    int rank = 0;               // 0 NULL, 1 number, 2 text, 3 blob
    double number = 0;
    std::string bytes;          // text or blob
    friend bool operator<(const SqlKey& a, const SqlKey& b)
    {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return a.rank == 1 ? a.number < b.number : a.bytes < b.bytes;
    }
};

// The column of the current row of `row` as a key.
SqlKey ReadSqlKey(sqlite3_stmt* row, int column);

class CBatchGroups {
public:
    explicit CBatchGroups(std::string appId) : appId_(std::move(appId)) {}

    // The current row of a statement whose columns are pkId, `FROM`, `TO`,
    // `MESSAGE`, `BATCH`, `CODING`.
    void Add(sqlite3_stmt* row);

    // The groups in key order, and every row's id, group by group.
    void Take(std::vector<MessageGroup>& groups, std::vector<std::int64_t>& ids);

    // What the rows added so far hold: each one's sender, text and recipient element.
    std::size_t RowBytes() const { return rowBytes_; }

    // The text and id of the row added last (none before the first).
    struct LastRow {
        SqlKey text;
        std::int64_t id;
    };
    std::optional<LastRow> Last() const;

private:
    struct Group {
        MessageGroup message;
        std::vector<std::int64_t> ids;
    };
    using Key = std::tuple<SqlKey, SqlKey, SqlKey, SqlKey>;

    std::string appId_;
    std::map<Key, Group> groups_;
    std::size_t rowBytes_ = 0;
    const Key* lastKey_ = nullptr;   // map keys stay where they are
    std::int64_t lastId_ = 0;
};

} // namespace msg
