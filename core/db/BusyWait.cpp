#include "core/db/BusyWait.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace msg {

namespace {

using Clock = std::chrono::steady_clock;

// SQLite counts the tries of one wait from 0; the time of the first try
// bounds the whole wait, since a sleep may last longer than asked under load.
// A thread waits on one connection at a time, so one start per thread.
thread_local Clock::time_point waitStart;
thread_local bool waitsUnseen = false;
thread_local const std::function<bool()>* waitStop = nullptr;

// When a writer of this program last polled, in the clock's ticks.
std::atomic<Clock::rep> lastWriterPoll{0};

// 1, 2, 4, 8, then kLongestPollMs milliseconds.
std::chrono::milliseconds Poll(int tries)
{
    return std::chrono::milliseconds(std::min(kLongestPollMs, 1 << std::min(tries, 4)));
}

int Wait(int tries, std::chrono::milliseconds bound)
{
    const auto now = Clock::now();
    if (tries == 0)
        waitStart = now;
    else if (now - waitStart >= bound)
        return 0;
    if (waitStop && (*waitStop)())
        return 0;
    if (!waitsUnseen)
        lastWriterPoll.store(now.time_since_epoch().count(), std::memory_order_relaxed);
    std::this_thread::sleep_for(Poll(tries));
    return 1;
}

int WaitInGrowingPolls(void* boundMs, int tries)
{
    return Wait(tries, std::chrono::milliseconds(reinterpret_cast<std::intptr_t>(boundMs)));
}

} // namespace

CBusyWaitStop::CBusyWaitStop(std::function<bool()> stop) : stop_(std::move(stop)), before_(waitStop)
{
    waitStop = &stop_;
}

CBusyWaitStop::~CBusyWaitStop()
{
    waitStop = before_;
}

void SetBusyWait(sqlite3* db)
{
    SetBusyWait(db, kBusyWaitMs);
}

void SetBusyWait(sqlite3* db, int ms)
{
    sqlite3_busy_handler(db, &WaitInGrowingPolls, reinterpret_cast<void*>(static_cast<std::intptr_t>(ms)));
}

bool OurWriterWaits()
{
    const Clock::rep last = lastWriterPoll.load(std::memory_order_relaxed);
    return last != 0 && Clock::now() - Clock::time_point(Clock::duration(last)) <
                            std::chrono::milliseconds(2 * kLongestPollMs);
}

CWaitsUnseen::CWaitsUnseen() : was_(waitsUnseen)
{
    waitsUnseen = true;
}

CWaitsUnseen::~CWaitsUnseen()
{
    waitsUnseen = was_;
}

} // namespace msg
