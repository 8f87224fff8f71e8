#pragma once
// Log lines a worker writes, kept for a test, and a bounded wait for them.

#include "service/data/WorkerLink.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace svctest {

class LogLines {
public:
    svc::LogSink Sink()
    {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        };
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool Contains(const std::string& text) const { return Count(text) > 0; }
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const auto& line : Lines())
            if (line.find(text) != std::string::npos)
                ++n;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Polls `condition` until it holds or `limit` has passed; false then.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace svctest
