#include "core/send/KeptFiling.h"

#include "core/db/Statement.h"
#include "core/send/KeptResults.h"
#include "core/send/OutboxSend.h"
#include "core/send/OutboxSendLock.h"

#include <sqlite3.h>

#include <algorithm>

namespace msg {
namespace {

// A run that sends no batch: only the kept results are filed. A store held
// past one busy time-out is given up, so that a start or a command is not
// held up by another program: what was kept stays kept.
class CFilingOnlyHooks : public IOutboxSendHooks {
public:
    CFilingOnlyHooks(KeptFilingOutcome& outcome, std::function<bool()> stop)
        : outcome_(outcome), stop_(std::move(stop))
    {
    }

    bool NextBatch(int) override { return false; }
    bool Stopping() override { return gaveUp_ || (stop_ && stop_()); }
    SendAccount Account() override { return {}; }
    BatchExchange Exchange(const OutboxBatch&, const SendAccount&, CReportGate&) override { return {}; }
    void Replied(const OutboxBatch&, const BatchExchange&) override {}
    void Filed(const OutboxBatch&, const BatchExchange&, const BatchFiling&) override {}
    void EarlierFiled(const BatchFiling& filing) override { outcome_.filing = filing; }
    void WaitingForStore(int) override { gaveUp_ = true; }
    void StoreFailed(const std::string& error, bool diskFull) override
    {
        if (outcome_.error.empty()) {
            outcome_.error = error;
            outcome_.diskFull = diskFull;
        }
    }

private:
    KeptFilingOutcome& outcome_;
    std::function<bool()> stop_;
    bool gaveUp_ = false;
};

} // namespace

KeptFilingOutcome FileKeptResults(sqlite3* db, std::function<bool()> stop)
{
    KeptFilingOutcome outcome;
    // No file, nothing kept: the first send makes it.
    if (!CKeptResults(db).Present())
        return outcome;
    {
        const COutboxSendLock lock(db);
        if (lock.HeldElsewhere()) {
            outcome.sendRunning = true;
        } else if (!lock.Held()) {
            outcome.error = lock.Error();
        } else {
            COutboxStore store(db);
            CFilingOnlyHooks hooks(outcome, std::move(stop));
            RunOutboxSend(store, 0, hooks);
        }
    }
    // Whatever the file holds now stays kept: held rows, or results not filed.
    CKeptResults kept(db);
    std::vector<SendResult> results;
    if (!kept.Open() || !kept.ReadAll(results)) {
        if (outcome.error.empty())
            outcome.error = kept.Error();
        return outcome;
    }
    for (const auto& r : results)
        outcome.kept.push_back(r.pkId);
    std::sort(outcome.kept.begin(), outcome.kept.end());
    outcome.kept.erase(std::unique(outcome.kept.begin(), outcome.kept.end()), outcome.kept.end());
    return outcome;
}

bool KeptAmong(sqlite3* db, const std::vector<std::int64_t>& kept, const std::string& condition,
               std::vector<std::int64_t>& rows, std::string& error)
{
    rows.clear();
    if (kept.empty())
        return true;
    std::string json = "[";
    for (const auto id : kept)
        json += (json.size() > 1 ? "," : "") + std::to_string(id);
    json += "]";
    CStatement select;
    int rc = select.Prepare(db, "SELECT pkId FROM tblOutbox WHERE pkId IN (SELECT value FROM json_each(?1)) AND ("
                                    + condition + ") ORDER BY pkId;");
    if (rc == SQLITE_OK) {
        select.BindText(1, json);
        while ((rc = select.Step()) == SQLITE_ROW)
            rows.push_back(select.ColumnInt64(0));
    }
    if (rc == SQLITE_OK || rc == SQLITE_DONE)
        return true;
    error = std::string("Cannot read the outbox: ") + sqlite3_errmsg(db);
    return false;
}

} // namespace msg
