#pragma once
// Reads that grow with a folder (its ordered row ids, its counts, the first
// screen of a list) on a thread of their own, with a read-only connection of
// their own on the same file, so the window keeps painting and taking keys.
//
// Each request gets the next generation number. A newer request supersedes
// the one that runs: its statement is stopped at once (sqlite3_interrupt),
// and its results are never handed out. Only the newest request's results
// wait to be taken, so an owner can never apply an older read over a newer
// one.
//
// A request is answered in up to three results, each handed out as soon as it
// is read: the first screen (for a list that should show something at once),
// the count, then the ids with the total. The reader calls `ready` on its own
// thread whenever a result waits; the owner takes it on its own thread with
// Take().
//
// A write of this program never waits for a reader. In the write-ahead log
// (StoreJournal.h) a commit never waits for readers. Where the file keeps
// the rollback journal, the writes pause the readers: while a CListReadPause
// lives (a write of the window or of a command's worker), every reader of
// the process stops its running statement, starts none, and reads the
// interrupted request again once the last pause ends, from the result it had
// not handed out yet. That journal would otherwise keep the writer waiting
// for the readers' shared lock at its commit, and fail it with "database is
// locked" behind a read longer than the busy wait.

#include "core/query/SqlTable.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;

namespace msg {

class CLanguageTable;

// The statements of one read; an empty text is skipped.
struct ListReadRequest {
    std::string countSql;       // the number of rows the list will show
    std::string firstPageSql;   // the rows of the first screen, in list order
    std::string idsSql;         // the row ids in list order
    std::string totalSql;       // the folder's rows without the search
};

struct ListReadResult {
    std::uint64_t generation = 0;
    // True for the last result of a request: the ids and the total.
    bool final = false;
    // True for the first screen's result.
    bool hasFirstPage = false;
    // False when a statement failed (an interrupted one is never handed out).
    bool ok = true;
    int count = -1;             // the count's result; -1 in the others
    SqlTable firstPage;
    std::vector<std::int64_t> ids;
    int total = -1;             // -1: not asked for
};

class CListReader {
public:
    using Ready = std::function<void()>;

    // The connection is opened on the reader's thread at its first request;
    // `language` serves the statements' SQL functions and must outlive the
    // reader.
    CListReader(std::string path, const CLanguageTable& language, Ready ready);
    ~CListReader();
    CListReader(const CListReader&) = delete;
    CListReader& operator=(const CListReader&) = delete;

    // Starts a read; a running or waiting one is dropped. The new generation.
    std::uint64_t Request(ListReadRequest request);
    // Drops the running or waiting read without starting another.
    void Cancel();
    // Waits up to `ms` for the newest request's final result (taken or not);
    // true when it is in.
    bool WaitFinal(int ms);
    // Waits up to `ms` for the newest request's first result, or its final
    // one; true when one waits to be taken or the final one is in.
    bool WaitAny(int ms);
    // The newest request's results not taken yet, first stage first.
    std::vector<ListReadResult> Take();
    std::uint64_t Newest() const;
    // True while the newest request has not given its final result.
    bool Busy() const;

private:
    friend class CListReadPause;
    void Pause();
    void Resume();
    void Run();
    // False when a pause cut the read short: it is to be read again.
    bool Read(std::uint64_t generation, const ListReadRequest& request);
    bool Stale(std::uint64_t generation) const;
    // Stale, or paused now or since `pauses` (PausesSoFar() before the
    // statement): the read stops here.
    bool Cut(std::uint64_t generation, std::uint64_t pauses) const;
    std::uint64_t PausesSoFar() const { return pauseCount_.load(); }
    // Hands a result out unless a newer request came meanwhile.
    void Deliver(ListReadResult result);
    // Counts by the statement; -1 (and ok cleared) when it fails.
    int Count(const std::string& sql, bool& ok);
    // Puts the stale-read check on a connection the thread opened.
    void Watch(sqlite3* db);
    // SQLite's progress callback: non-zero stops a read that a newer request
    // (or the stop) made stale.
    static int StopStaleRead(void* reader);

    const std::string path_;
    const CLanguageTable& language_;
    Ready ready_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;       // the thread: a request or the stop
    std::condition_variable finished_;   // WaitFinal: a final result
    std::optional<ListReadRequest> waiting_;
    std::uint64_t newest_ = 0;
    std::uint64_t finalDone_ = 0;        // the newest generation whose final result is in
    std::vector<ListReadResult> results_;
    bool running_ = false;
    bool stop_ = false;
    sqlite3* db_ = nullptr;              // the thread's; interrupted under mutex_
    // sqlite3_interrupt stops only a statement already running: one that the
    // thread starts just after a newer request came would run to its end. So
    // the running statement also checks, every few hundred steps, whether its
    // generation is still the newest.
    std::atomic<std::uint64_t> latest_{0};   // newest_, readable without the lock
    std::uint64_t reading_ = 0;              // the thread's: the generation being read
    int pauses_ = 0;                         // the live pauses; reads wait while above 0
    std::atomic<bool> paused_{false};        // pauses_ > 0, readable without the lock
    // Every pause taken so far: a pause that began and ended while a
    // statement ran still cut it short.
    std::atomic<std::uint64_t> pauseCount_{0};
    // The results of the generation being read already handed out (0 none,
    // 1 the first screen, 2 the count too): a read again after a pause goes on
    // from there. The thread's.
    int stagesDone_ = 0;
    std::uint64_t stagesOf_ = 0;
    std::thread thread_;
};

// Pauses every list reader of the process while it lives (see above); they
// may nest and may be taken on any thread. Takes no lock SQLite holds, so a
// write inside it never waits for a reader.
class CListReadPause {
public:
    CListReadPause();
    ~CListReadPause();
    CListReadPause(const CListReadPause&) = delete;
    CListReadPause& operator=(const CListReadPause&) = delete;
};

// The write guard of a store whose writes pause the list readers
// (CMessageDb::SetWriteGuard).
std::function<std::shared_ptr<void>()> ListReadPauseGuard();

// Opens a read-only connection on the file with the store's busy time-out
// and SQL functions, for one thread at a time (kOneThreadReadOnly). Null when
// the file cannot be opened.
sqlite3* OpenReadConnection(const std::string& path, const CLanguageTable& language);

} // namespace msg
