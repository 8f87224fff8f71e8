#pragma once
// A list's reads off the window's thread: the folder query's statements go
// to a core list reader (its own thread and read connection), and only the
// newest request's results come back, on the window's thread, to the owner's
// apply function.
//
// A folder read whole (CFolderQuery::ReadWhole) is handed over once, in its
// final result: its rows in `firstPage` (hasFirstPage set), no ids.
//
// A read that is done within a few milliseconds is applied before Read()
// returns, so a small folder never flashes a busy state (nor a phone book its
// empty list before the first screen); a longer one is applied when it comes,
// and the window goes on painting meanwhile.

#include "core/listread/ListReader.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace msg {
class CFolderQuery;
class CMessageDb;
} // namespace msg

class CFolderReads : public QObject {
    Q_OBJECT
public:
    using Apply = std::function<void(msg::ListReadResult& result)>;

    // Reads from the store's file; `apply` runs on the window's thread.
    CFolderReads(const msg::CMessageDb& db, Apply apply, QObject* parent = nullptr);
    ~CFolderReads() override;

    struct What {
        int firstScreenRows = 0;   // above 0: this many rows first, then the count
        bool total = false;        // the folder's count without the search too
    };
    // Reads the query's ids as it now stands (and what `what` adds); a
    // running read is superseded and its result never applied.
    void Read(const msg::CFolderQuery& query, What what);
    // Drops a running read.
    void Cancel();
    // True while the newest read has not been applied in full.
    bool Busy() const;

    // How long Read() waits for a quick result: the first thing the list can
    // show (its first screen, else the whole read). Tests of the reads set 0.
    static int WaitMs();
    static void SetWaitMs(int ms);
    // Read() waits for the whole read, not only its first result: for tests
    // that check the lists step by step (with a long wait), and for the
    // benchmarks' baseline of a window that waits for every read.
    static void SetWaitWhole(bool whole);

private:
    void Drain();

    Apply apply_;
    std::unique_ptr<msg::CListReader> reader_;
    bool applying_ = false;
    std::uint64_t applied_ = 0;   // the last generation applied in full
    bool whole_ = false;          // the newest read is of a folder read whole
    std::optional<msg::ListReadResult> wholeRows_;   // its rows, until its final result
};
