#include "core/db/BusyWait.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace msg {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(1);

// SQLite counts the tries of one wait from 0; the time of the first try
// bounds the whole wait, since a sleep may last longer than asked under load.
// A thread waits on one connection at a time, so one start per thread.
thread_local std::chrono::steady_clock::time_point waitStart;
thread_local const std::function<bool()>* waitStop = nullptr;

int WaitInShortPolls(void*, int tries)
{
    const auto now = std::chrono::steady_clock::now();
    if (tries == 0)
        waitStart = now;
    else if (now - waitStart >= std::chrono::milliseconds(kBusyWaitMs))
        return 0;
    if (waitStop && (*waitStop)())
        return 0;
    std::this_thread::sleep_for(kPoll);
    return 1;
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
    sqlite3_busy_handler(db, &WaitInShortPolls, nullptr);
}

} // namespace msg
