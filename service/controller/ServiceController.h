#pragma once
// The object behind the service: the settings the client sends, the ODBC
// connection to the customer's data source, the two worker threads
// (synchroniser and sender), the log and the two connections of the service
// link, and the table of text commands the client sends.
//
// Worker bodies receive the controller. They read the settings through the
// accessors (copies, taken under the settings lock), wait on their stop event
// with WaitSyncStop / WaitSendStop or on SyncStopEvent / SendStopEvent (true
// once a stop is asked for: leave then), follow Odbc() with a connection of
// their own (CWorkerOdbc), and log every line through LogMessage. A body that
// returns counts as a stopped worker.

#include "core/lang/LanguageTable.h"
#include "service/controller/WorkerThread.h"
#include "service/data/OdbcSource.h"
#include "service/data/WorkerLink.h"
#include "service/log/ServiceLog.h"
#include "service/pipe/NamedPipe.h"
#include "platform/peer/PeerCheck.h"

#include <atomic>
#include <cstdarg>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace svc {

// What the client sets over the control connection; the defaults hold until then.
struct ServiceSettings {
    std::string dsn = "AccessDSN";   // data source name
    std::string sql;                 // the statement both workers run on the data source
    std::string userName;            // gateway account
    std::string password;            // gateway account; never logged
    std::string messengerDb;         // the client's db.db
    std::string appId;               // the client application id
    int sendOffset = -1;             // ms before the sender's first cycle; -1 waits for ever
    int syncInterval = 86400000;     // ms between synchroniser cycles
    int sendInterval = 0;            // ms between sender cycles
    int sendOnce = 0;                // non-zero: the sender makes one cycle and ends
};

struct ControllerOptions {
    std::string pipeName;                          // empty: the service link's pipe
    std::optional<std::filesystem::path> logPath;  // none: beside the client's database
    std::optional<std::filesystem::path> programDir;  // none: the program's folder
    platform::PeerCheck peerCheck;                 // none: only a client of this user is served
};

class CServiceController {
public:
    using WorkerBody = std::function<void(CServiceController&)>;

    CServiceController();
    explicit CServiceController(const ControllerOptions& options);
    ~CServiceController();
    CServiceController(const CServiceController&) = delete;
    CServiceController& operator=(const CServiceController&) = delete;

    // The synchroniser and sender bodies; set before any worker starts.
    void SetWorkerBodies(WorkerBody syncBody, WorkerBody sendBody);

    // Settings.
    ServiceSettings GetSettings() const;
    std::string GetDsn() const;
    std::string GetSql() const;
    std::string GetUserName() const;
    std::string GetPassword() const;
    std::string GetMessengerDbPath() const;
    std::string GetAppId() const;
    int GetSendOffset() const;
    int GetSyncInterval() const;
    int GetSendInterval() const;
    int GetSendOnce() const;

    // The customer's data source.
    const COdbcSource& Odbc() const { return odbc_; }
    bool IsOdbcConnected() const { return odbc_.IsConnected(); }
    bool OdbcConnect();
    void OdbcDisconnect();

    // Worker threads.
    bool StartSyncThread();
    bool StartSendThread();
    void StopSyncThread();
    void StopSendThread();
    bool IsSyncRunning() const { return sync_.IsRunning(); }
    bool IsSendRunning() const { return send_.IsRunning(); }
    // For the worker bodies: true once their stop is asked for (at once or
    // within timeoutMs; -1 waits without limit).
    bool WaitSyncStop(int timeoutMs) const { return WaitForStop(sync_.StopEvent(), timeoutMs); }
    bool WaitSendStop(int timeoutMs) const { return WaitForStop(send_.StopEvent(), timeoutMs); }
    const platform::PipeEvent& SyncStopEvent() const { return sync_.StopEvent(); }
    const platform::PipeEvent& SendStopEvent() const { return send_.StopEvent(); }

    // Status lines.
    void ReportOdbcStatus();
    void ReportSyncStatus();
    void ReportSendStatus();
    void ReportStatus();

    // The two connections of the service link.
    void StartReporting();
    void StopReporting();
    void StartControlling();
    void StopControlling();
    bool IsReporting() const { return log_.IsReporting(); }
    bool IsControlling() const { return control_.IsOpen(); }

    // One received command: name, a blank, argument.
    void DispatchCommand(const std::string& text);
    // The code of a command name; 0 for a name not in the table.
    int CommandCode(const std::string& name) const;

    // Settings banner and "Service Started\r\n"; always true.
    bool StartController(bool console);
    // The stop order: sender, synchroniser, ODBC, control connection,
    // "Service Stopped", reporting connection. From its first step on, start
    // commands are refused, no wait on the data source holds it and no log
    // line waits for the client.
    void Stop();
    bool IsStopping() const { return stopping_; }

    // Every line of the service: finished text, never a format.
    void LogMessage(const std::string& text);
    // printf-style convenience for lines with values.
    void LogFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    LogSink GetLogSink();
    CServiceLog& Log() { return log_; }

    const msg::CLanguageTable& Language() const { return language_; }
    const std::filesystem::path& LogPath() const { return logPath_; }

private:
    bool RefusedForStop(const char* what);
    bool LoadLanguage(const std::filesystem::path& programDir);
    std::filesystem::path ComputeLogPath() const;
    void SetSetting(int code, const std::string& argument);

    COdbcSource odbc_;
    mutable std::mutex settingsMutex_;
    ServiceSettings settings_;
    std::string pipeName_;
    CServiceLog log_;
    CNamedPipe control_;
    msg::CLanguageTable language_;
    std::map<std::string, int> commands_;
    std::filesystem::path logPath_;
    WorkerBody syncBody_;
    WorkerBody sendBody_;
    CWorkerThread send_{"Send"};
    CWorkerThread sync_{"Sync"};
    std::atomic<bool> stopping_{false};
};

} // namespace svc
