#pragma once
// The faults the ledger tests (client and service) strike a send with, once,
// when the gateway takes the run's first request: another program holding
// the store's write lock past every busy time-out, or the disk filling up to
// a room that passes the check before the next batch but not the filing of
// the first.

#include "tests/support/SmallFileSystem.h"
#include "tests/support/sqlite/StoreLockHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace testsupport {

// Each batch's rows lie across the whole Outbox (40 texts in turn; a batch is
// taken in text order), so its filing changes pages all over the table.
inline constexpr int kLedgerRows = 10000;
inline constexpr int kLedgerSpreadTexts = 40;
inline constexpr int kLedgerLockHeldMs = 12000;   // longer than the busy time-out
inline constexpr std::uint64_t kLedgerRoomLeft = 1800 * 1024;

enum class LedgerFault { WriterHoldsTheLock, DiskFills };

struct LedgerCase {
    const char* name;
    LedgerFault fault;
};

// The fault, struck at the first call only.
class LedgerStrike {
public:
    LedgerStrike(LedgerFault fault, std::filesystem::path file, SmallFileSystem& disk)
        : fault_(fault), file_(std::move(file)), disk_(disk)
    {
    }

    void operator()()
    {
        if (struck_.exchange(true))
            return;
        if (fault_ == LedgerFault::WriterHoldsTheLock) {
            writer_ = std::make_unique<StoreLockHolder>(file_, kLedgerLockHeldMs);
            EXPECT_TRUE(writer_->Taken());
        } else {
            EXPECT_TRUE(disk_.FillLeaving(kLedgerRoomLeft));
        }
    }

    // Waits until the writer has let the lock go.
    void Release() { writer_.reset(); }

private:
    LedgerFault fault_;
    std::filesystem::path file_;
    SmallFileSystem& disk_;
    std::atomic<bool> struck_{false};
    std::unique_ptr<StoreLockHolder> writer_;
};

}   // namespace testsupport
