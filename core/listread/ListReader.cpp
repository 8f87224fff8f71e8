#include "core/listread/ListReader.h"

#include "core/db/ConnectionFlags.h"
#include "core/db/SqlFunctions.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>

namespace msg {

namespace {

// Virtual machine steps between two checks of a running read: a few
// microseconds, so a stale read ends at once, at no cost worth measuring.
constexpr int kStepsBetweenChecks = 500;

// The live readers and the live pauses of the process. Lock order: this
// mutex, then a reader's.
struct Readers {
    std::mutex mutex;
    std::vector<CListReader*> live;
    int pauses = 0;
};

Readers& AllReaders()
{
    static Readers readers;
    return readers;
}

} // namespace

sqlite3* OpenReadConnection(const std::string& path, const CLanguageTable& language)
{
    sqlite3* db = nullptr;
    // One thread uses the connection; another only interrupts it.
    if (sqlite3_open_v2(path.c_str(), &db, kOneThreadReadOnly, nullptr) != SQLITE_OK ||
        PrepareStoreConnection(db, language) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

CListReader::CListReader(std::string path, const CLanguageTable& language, Ready ready)
    : path_(std::move(path)), language_(language), ready_(std::move(ready))
{
    {
        // A reader made while a write runs waits for it as the others do.
        Readers& readers = AllReaders();
        std::lock_guard lock(readers.mutex);
        pauses_ = readers.pauses;
        paused_ = pauses_ > 0;
        readers.live.push_back(this);
    }
    thread_ = std::thread([this] { Run(); });
}

CListReader::~CListReader()
{
    {
        Readers& readers = AllReaders();
        std::lock_guard lock(readers.mutex);
        std::erase(readers.live, this);
    }
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        waiting_.reset();
        latest_ = ++newest_;
        if (db_ && running_)
            sqlite3_interrupt(db_);
    }
    wake_.notify_all();
    thread_.join();
    sqlite3_close_v2(db_);
}

std::uint64_t CListReader::Request(ListReadRequest request)
{
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = ++newest_;
        latest_ = generation;
        waiting_ = std::move(request);
        results_.clear();
        if (db_ && running_)
            sqlite3_interrupt(db_);
    }
    wake_.notify_all();
    return generation;
}

void CListReader::Cancel()
{
    std::lock_guard lock(mutex_);
    finalDone_ = ++newest_;
    latest_ = newest_;
    waiting_.reset();
    results_.clear();
    if (db_ && running_)
        sqlite3_interrupt(db_);
    finished_.notify_all();
}

bool CListReader::WaitFinal(int ms)
{
    std::unique_lock lock(mutex_);
    return finished_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return finalDone_ == newest_; });
}

bool CListReader::WaitAny(int ms)
{
    std::unique_lock lock(mutex_);
    return finished_.wait_for(lock, std::chrono::milliseconds(ms),
                              [this] { return !results_.empty() || finalDone_ == newest_; });
}

std::vector<ListReadResult> CListReader::Take()
{
    std::lock_guard lock(mutex_);
    std::vector<ListReadResult> taken;
    taken.swap(results_);
    return taken;
}

std::uint64_t CListReader::Newest() const
{
    std::lock_guard lock(mutex_);
    return newest_;
}

bool CListReader::Busy() const
{
    std::lock_guard lock(mutex_);
    return finalDone_ != newest_;
}

bool CListReader::Stale(std::uint64_t generation) const
{
    std::lock_guard lock(mutex_);
    return stop_ || generation != newest_;
}

bool CListReader::Cut(std::uint64_t generation, std::uint64_t pauses) const
{
    return paused_.load() || pauseCount_.load() != pauses || Stale(generation);
}

void CListReader::Pause()
{
    std::lock_guard lock(mutex_);
    ++pauses_;
    ++pauseCount_;
    paused_ = true;
    if (db_ && running_)
        sqlite3_interrupt(db_);
}

void CListReader::Resume()
{
    {
        std::lock_guard lock(mutex_);
        if (--pauses_ > 0)
            return;
        paused_ = false;
    }
    wake_.notify_all();
}

CListReadPause::CListReadPause()
{
    Readers& readers = AllReaders();
    std::lock_guard lock(readers.mutex);
    ++readers.pauses;
    for (CListReader* reader : readers.live)
        reader->Pause();
}

std::function<std::shared_ptr<void>()> ListReadPauseGuard()
{
    return [] { return std::make_shared<CListReadPause>(); };
}

CListReadPause::~CListReadPause()
{
    Readers& readers = AllReaders();
    std::lock_guard lock(readers.mutex);
    --readers.pauses;
    for (CListReader* reader : readers.live)
        reader->Resume();
}

void CListReader::Run()
{
    // Opened and its schema read at once, while the window is still being
    // built, so the first request reads rows straight away.
    sqlite3* db = OpenReadConnection(path_, language_);
    Watch(db);
    if (db)
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    {
        std::lock_guard lock(mutex_);
        db_ = db;
    }
    for (;;) {
        ListReadRequest request;
        std::uint64_t generation = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || (waiting_.has_value() && pauses_ == 0); });
            if (stop_)
                return;
            request = std::move(*waiting_);
            waiting_.reset();
            generation = newest_;
            running_ = true;
        }
        if (!db_) {
            sqlite3* db = OpenReadConnection(path_, language_);
            Watch(db);
            std::lock_guard lock(mutex_);
            db_ = db;
        }
        reading_ = generation;
        if (stagesOf_ != generation) {
            stagesOf_ = generation;
            stagesDone_ = 0;
        }
        const bool whole = Read(generation, request);
        std::lock_guard lock(mutex_);
        running_ = false;
        // Cut short by a pause and still the newest: read again after it.
        if (!whole && !stop_ && generation == newest_ && !waiting_)
            waiting_ = std::move(request);
    }
}

void CListReader::Watch(sqlite3* db)
{
    if (db)
        sqlite3_progress_handler(db, kStepsBetweenChecks, &CListReader::StopStaleRead, this);
}

int CListReader::StopStaleRead(void* reader)
{
    const auto* self = static_cast<const CListReader*>(reader);
    return self->latest_.load(std::memory_order_relaxed) != self->reading_ ||
                   self->paused_.load(std::memory_order_relaxed)
               ? 1
               : 0;
}

int CListReader::Count(const std::string& sql, bool& ok)
{
    SqlTable table;
    if (!table.Load(db_, sql)) {
        ok = false;
        return -1;
    }
    return table.Rows() < 1 ? 0 : std::atoi(table.At(1, 0).c_str());
}

bool CListReader::Read(std::uint64_t generation, const ListReadRequest& request)
{
    // The first screen is usually one index step away (a searched one costs
    // a scan and a sort of the rows kept); the count and the ids walk every
    // row. So each goes out as soon as it is read.
    if (!request.firstPageSql.empty() && stagesDone_ < 1) {
        const std::uint64_t pauses = PausesSoFar();
        ListReadResult first;
        first.generation = generation;
        first.hasFirstPage = true;
        first.ok = first.firstPage.Load(db_, request.firstPageSql);
        if (Cut(generation, pauses))
            return false;
        Deliver(std::move(first));
    }
    stagesDone_ = std::max(stagesDone_, 1);
    if (!request.countSql.empty() && stagesDone_ < 2) {
        const std::uint64_t pauses = PausesSoFar();
        if (Cut(generation, pauses))
            return false;
        ListReadResult counted;
        counted.generation = generation;
        counted.count = Count(request.countSql, counted.ok);
        if (Cut(generation, pauses))
            return false;
        Deliver(std::move(counted));
    }
    stagesDone_ = 2;
    const std::uint64_t pauses = PausesSoFar();
    if (Cut(generation, pauses))
        return false;
    ListReadResult result;
    result.generation = generation;
    if (!request.idsSql.empty())
        result.ok = LoadIdColumn(db_, request.idsSql, result.ids);
    if (!request.totalSql.empty() && result.ok && !Cut(generation, pauses))
        result.total = Count(request.totalSql, result.ok);
    if (Cut(generation, pauses))
        return false;
    result.final = true;
    Deliver(std::move(result));
    return true;
}

void CListReader::Deliver(ListReadResult result)
{
    {
        std::lock_guard lock(mutex_);
        // A newer request came meanwhile (an interrupted statement ends up
        // here as a failure): nobody may see this result.
        if (stop_ || result.generation != newest_)
            return;
        if (result.final)
            finalDone_ = result.generation;
        results_.push_back(std::move(result));
    }
    finished_.notify_all();   // WaitFinal and WaitAny
    if (ready_)
        ready_();
}

} // namespace msg
