#pragma once
// Runs a piece of a test in a forked child process, for cases that need a
// fresh process (unixODBC keeps the ini files it has read for the process's
// whole life). The child reports through its exit status only.

#include <chrono>
#include <functional>
#include <string>

namespace testsupport {

struct ChildResult {
    bool ok = false;          // the child ran and returned true
    std::string message;      // why not, for the test's failure text
};

// Forks, runs `body` in the child and waits for it (at most `timeout`; a child
// that takes longer is killed and reported). GoogleTest assertions in the
// child do not reach the parent: the body returns false instead, and may
// write its reason to stderr.
ChildResult RunInChild(const std::function<bool()>& body,
                       std::chrono::milliseconds timeout = std::chrono::seconds(60));

} // namespace testsupport
