#pragma once
// Every line of the service passes through here. It goes to qx-service.log
// (time text, a colon and a tab, then the message) and is echoed: to standard
// output in console mode, else to the client over the reporting connection
// while that is open. One lock serialises the file, the echo and the
// reporting connection; the same thread may take it again, as closing a
// broken reporting connection from inside the echo does.

#include "core/logfile/RollingLogFile.h"
#include "platform/peer/PeerCheck.h"
#include "platform/pipe/PipeConnection.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>

namespace svc {

class CServiceLog {
public:
    // Longest echo on the reporting connection, NUL included; a longer message
    // is cut to kReportTextMax bytes and marked with "...\r\n".
    static constexpr std::size_t kReportBufferSize = 1024;
    static constexpr std::size_t kReportTextMax = 1018;
    // How long one echo may wait for the client to take it, under the log
    // lock every thread needs. A line the client has not taken by then stays
    // queued when the pipe has room and is dropped from the pipe when it has
    // none (the file keeps it); until the client has read what is queued, no
    // further line waits.
    static constexpr int kReportWaitMs = 250;

    CServiceLog() = default;
    ~CServiceLog();
    CServiceLog(const CServiceLog&) = delete;
    CServiceLog& operator=(const CServiceLog&) = delete;

    // Opens the file for appending, private to the user, refusing a link or
    // anything but a plain file; it rolls over at its size. A missing folder
    // is made (0700). When it fails, lines go only to the echo.
    bool OpenFile(const std::filesystem::path& path);
    void CloseFile();
    bool IsFileOpen() const;
    // Why the file could not be opened.
    std::string FileError() const;

    void SetConsole(bool console);
    bool IsConsole() const;

    // One finished message (never used as a format).
    void LogMessage(const std::string& message);
    // The same, for the file and the console only: never echoed to the client.
    void LogLocal(const std::string& message);

    // Opens the reporting connection when it is closed and, once it is open,
    // logs "CMD_START_REPORTING\r\n" and "Reporting On\r\n"; the first of them is
    // the first message on the connection, before any other thread's line. A
    // server that is not to be trusted with the log (a folder not ours, a
    // process of another user) is not reported to; LogLocal says why.
    void StartReporting(const std::string& pipeName);
    // Who may receive the reports; by default a process of this user.
    void SetPeerCheck(platform::PeerCheck check);
    // From now on no line waits for the client to take it (the file still
    // gets every line): a stop is not held up by a slow reader.
    void BeginStop() { stopping_ = true; }
    // Closes it when open and logs "Reporting Off\r\n".
    void StopReporting();
    bool IsReporting() const;

    // "Mon Jan 07 09:05:03 2013" in local time.
    static std::string TimeText(std::time_t when);
    // What one echo carries: the message, or its first kReportTextMax bytes
    // and "...\r\n".
    static std::string ReportText(const std::string& message);
    // Line ends as CR LF: a line feed without its carriage return gets one.
    static std::string WithCrLf(const std::string& message);

private:
    void WriteFile(const std::string& message);
    void Echo(const std::string& message);
    static void ToConsole(const std::string& message);

    mutable std::recursive_mutex lock_;
    msg::CRollingLogFile file_;   // rolls over at its size: qx-service.log.1 keeps the one before
    bool console_ = false;
    platform::PeerCheck peerCheck_ = platform::SameUserOnly();
    platform::PipeConnection reporting_;
    bool clientBehind_ = false;   // the client has not read a line in time
    std::atomic<bool> stopping_{false};
};

} // namespace svc
