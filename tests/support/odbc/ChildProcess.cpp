/*
 * Forks, runs a callback in the child, and has the parent poll until the child exits, turning the
 * exit status into a pass flag and a reason. The child encodes its result as 0 for true, 1 for
 * false and 3 for an escaped exception, and Describe maps these back.
 */
#include "tests/support/odbc/ChildProcess.h"

#include <cstdio>
#include <exception>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace testsupport {

namespace {

[[noreturn]] void RunChildBody(const std::function<bool()>& body)
{
    int status = 2;
    try {
        status = body() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "child: exception: %s\n", e.what());
        status = 3;
    } catch (...) {
        status = 3;
    }
    std::fflush(stderr);
    std::fflush(stdout);
    // _exit: the parent's atexit handlers and static objects belong to the parent.
    ::_exit(status);
}

ChildResult Describe(int status)
{
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
        case 0: return {true, {}};
        case 1: return {false, "child reported failure"};
        case 3: return {false, "child threw an exception"};
        default: return {false, "child exited with " + std::to_string(WEXITSTATUS(status))};
        }
    }
    if (WIFSIGNALED(status))
        return {false, "child killed by signal " + std::to_string(WTERMSIG(status))};
    return {false, "child ended oddly"};
}

} // namespace

ChildResult RunInChild(const std::function<bool()>& body, std::chrono::milliseconds timeout)
{
    // Every stdio stream is flushed first, so text buffered before the fork is not written twice,
    // once by each process.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return {false, "fork failed"};
    if (pid == 0)
        RunChildBody(body);

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return Describe(status);
        if (done < 0)
            return {false, "waitpid failed"};
        // Past the deadline the child is killed and then reaped, so no zombie process is left
        // behind.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return {false, "child timed out"};
        }
        // Polls with WNOHANG every 5 ms, so the default 60 s timeout allows about 12000 checks.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace testsupport
