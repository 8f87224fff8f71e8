#pragma once
// The ids a command chose in a list, held on the connection of the store that
// acts on them (a command worker's) in a temporary table of its own. A
// statement over them reads "pkid in(" List() ")": as short at a million ids
// as at one, and naming exactly the rows the list showed when the command was
// chosen, whatever entered or left the folder's search since. Its rows stay
// the same for every statement of the command, so a change cut into several
// transactions acts on one set.
//
// The table lives as long as the object, on that store alone: the store's
// other statements and other connections never see it.

#include <cstdint>
#include <string>
#include <vector>

namespace msg {

class CMessageDb;

class CChosenIds {
public:
    // Writes the ids into the table (the temporary database only: the
    // store's file is not written, nor locked for writing). A failure leaves
    // Ready() false with SQLite's words in the store's LastError().
    CChosenIds(CMessageDb& store, std::vector<std::int64_t> ids);
    ~CChosenIds();
    CChosenIds(const CChosenIds&) = delete;
    CChosenIds& operator=(const CChosenIds&) = delete;

    bool Ready() const { return ready_; }
    // The statement of the ids, for "... in( List() )".
    static std::string List();
    // " where pkid in(" List() ")".
    static std::string WhereClause();

private:
    CMessageDb& store_;
    bool ready_ = false;
};

} // namespace msg
