/*
 * Turns the client's text commands into settings, worker starts and stops, ODBC connects and
 * changes to the service link. A command arrives through the control pipe's callback in
 * DispatchCommand, is split into name and argument and looked up in the command table. Setting
 * commands write settings_ under settingsMutex_, and the workers read it back as copies through
 * the getters. Stop sets stopping_ first, so RefusedForStop turns away every later start, and then
 * takes things down in a fixed order. Every line, the controller's own and the workers', passes
 * through LogMessage to log_.
 */
#include "service/controller/ServiceController.h"

#include "core/http/HttpExchange.h"
#include "core/settings/Config.h"
#include "core/settings/DataFolder.h"
#include "platform/paths/Xdg.h"
#include "platform/text/Utf.h"
#include "service/pipe/ServiceCommands.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace svc {
namespace {

// Built once, on the first call, as a function-local static. Names must match exactly, so
// "cmd_set_dsn" is not found.
const std::map<std::string, int>& CommandTable()
{
    static const std::map<std::string, int> table = {
        {"CMD_SET_DSN", CMD_SET_DSN},
        {"CMD_SET_APPID", CMD_SET_APPID},
        {"CMD_SET_SQL", CMD_SET_SQL},
        {"CMD_SET_MSG_DB", CMD_SET_MSG_DB},
        {"CMD_SET_SEND_OFFSET", CMD_SET_SEND_OFFSET},
        {"CMD_SET_SYNC_INTERVAL", CMD_SET_SYNC_INTERVAL},
        {"CMD_SET_SEND_INTERVAL", CMD_SET_SEND_INTERVAL},
        {"CMD_SET_USERNAME", CMD_SET_USERNAME},
        {"CMD_SET_PASSWORD", CMD_SET_PASSWORD},
        {"CMD_SET_SEND_ONCE", CMD_SET_SEND_ONCE},
        {"CMD_START_SEND_THREAD", CMD_START_SEND_THREAD},
        {"CMD_STOP_SEND_THREAD", CMD_STOP_SEND_THREAD},
        {"CMD_START_SYNC_THREAD", CMD_START_SYNC_THREAD},
        {"CMD_STOP_SYNC_THREAD", CMD_STOP_SYNC_THREAD},
        {"CMD_START_REPORTING", CMD_START_REPORTING},
        {"CMD_STOP_REPORTING", CMD_STOP_REPORTING},
        {"CMD_START_CONTROLLING", CMD_START_CONTROLLING},
        {"CMD_STOP_CONTROLLING", CMD_STOP_CONTROLLING},
        {"CMD_START_ODBC", CMD_START_ODBC},
        {"CMD_STOP_ODBC", CMD_STOP_ODBC},
    };
    return table;
}

// The line logged before a setting takes effect; none for the account and
// send-once settings.
const char* SettingLine(int code)
{
    // DispatchCommand logs this text followed by the argument, so returning nullptr is what keeps
    // the user name and password out of the log.
    switch (code) {
    case CMD_SET_DSN: return "Setting DSN = ";
    case CMD_SET_APPID: return "Setting App Id = ";
    case CMD_SET_SQL: return "Setting SQL = ";
    case CMD_SET_MSG_DB: return "Setting Messenger DB path = ";
    case CMD_SET_SEND_OFFSET: return "Setting Send Offset = ";
    case CMD_SET_SYNC_INTERVAL: return "Setting Sync Interval = ";
    case CMD_SET_SEND_INTERVAL: return "Setting Send Interval = ";
    default: return nullptr;
    }
}

// Numbers arrive as decimal text; text that is not a number reads as 0.
int ToInt(const std::string& text)
{
    // Leading digits still count: "250ms" reads as 250, while "abc" or an empty argument reads as
    // 0.
    return std::atoi(text.c_str());
}

} // namespace

// Default options: the service pipe's name, a computed log path and the program's own folder.
CServiceController::CServiceController() : CServiceController(ControllerOptions{}) {}

// The control connection's status lines go to log_.LogLocal rather than through LogMessage. Its
// commands go to DispatchCommand.
CServiceController::CServiceController(const ControllerOptions& options)
    : pipeName_(options.pipeName.empty() ? kServicePipeName : options.pipeName)
    , control_([this](const std::string& line) { LogMessage(line); },
               [this](const std::string& command) { DispatchCommand(command); },
               [this](const std::string& line) { log_.LogLocal(line); })
    , commands_(CommandTable())
{
    // Both connections of the link check their peer the same way.
    log_.SetPeerCheck(options.peerCheck);
    control_.SetPeerCheck(options.peerCheck);
    // The language table must be loaded before the log path is worked out, because ComputeLogPath
    // reads STR_MANUFACTURER from it.
    LoadLanguage(options.programDir ? *options.programDir : platform::ProgramDir());
    // An empty path means no log file; OpenFile is then never tried.
    logPath_ = options.logPath ? *options.logPath : ComputeLogPath();
    // Every action of the program says once why its lines reach no file.
    if (!logPath_.empty() && !log_.OpenFile(logPath_))
        std::fprintf(stderr, "The log %s cannot be opened: %s\n", logPath_.c_str(), log_.FileError().c_str());
    // The configuration is read once, here, and later config changes do not reach this controller.
    const msg::MessengerConfig config = msg::LoadConfig();
    odbc_.SetTimeouts(OdbcTimeouts{config.odbcLoginTimeoutS, config.odbcQueryTimeoutS});
    msg::ExchangeLimits limits;
    limits.idleTimeoutMs = config.idleTimeoutMs;
    // This rounds up to whole seconds: a deadline of 30500 ms gives (30500 + 999) / 1000 = 31 s,
    // and 30000 ms gives 30 s.
    const long long replySeconds = (msg::ReplyDeadlineMs(limits) + 999) / 1000;
    // The one wait of a stop that is not cut short: leaving before the answer
    // would send the batch again at the next start.
    send_.SetWaitNote("Waiting for the Send Thread: a batch in flight waits for the gateway's answer, at most "
                      + std::to_string(replySeconds) + " s\r\n");
}

// Once the stop has begun nothing is started again: it would run past the
// stop, or make the stop wait for it.
bool CServiceController::RefusedForStop(const char* what)
{
    // stopping_ is atomic, so this check can run on any thread without the settings lock.
    if (!stopping_)
        return false;
    LogMessage(std::string("Service stopping: ") + what + " refused\r\n");
    return true;
}

// Workers are stopped before ODBC is disconnected because their bodies follow Odbc(). The log file
// is closed last so that every earlier step can still log.
CServiceController::~CServiceController()
{
    StopSendThread();
    StopSyncThread();
    OdbcDisconnect();
    control_.Close();
    log_.CloseFile();
}

// Each start copies the body it finds here, so a change only affects later starts.
void CServiceController::SetWorkerBodies(WorkerBody syncBody, WorkerBody sendBody)
{
    syncBody_ = std::move(syncBody);
    sendBody_ = std::move(sendBody);
}

// In the client's data folder, where the client's boxes say it lies. A
// maker's name that is no folder name leaves no file: lines go to the echo.
std::filesystem::path CServiceController::ComputeLogPath() const
{
    // With no path found, value_or gives an empty path, and the constructor then opens no file.
    return msg::ServiceLogPath(language_.LookupUtf8("STR_MANUFACTURER")).value_or(std::filesystem::path());
}

ServiceSettings CServiceController::GetSettings() const
{
    // This returns one consistent snapshot of all settings. Each single-field getter takes its own
    // snapshot, so two getter calls may see different updates.
    std::lock_guard lock(settingsMutex_);
    return settings_;
}

std::string CServiceController::GetDsn() const { return GetSettings().dsn; }
std::string CServiceController::GetSql() const { return GetSettings().sql; }
std::string CServiceController::GetUserName() const { return GetSettings().userName; }
std::string CServiceController::GetPassword() const { return GetSettings().password; }
std::string CServiceController::GetMessengerDbPath() const { return GetSettings().messengerDb; }
std::string CServiceController::GetAppId() const { return GetSettings().appId; }

int CServiceController::GetSendOffset() const
{
    std::lock_guard lock(settingsMutex_);
    return settings_.sendOffset;
}

int CServiceController::GetSyncInterval() const
{
    std::lock_guard lock(settingsMutex_);
    return settings_.syncInterval;
}

int CServiceController::GetSendInterval() const
{
    std::lock_guard lock(settingsMutex_);
    return settings_.sendInterval;
}

int CServiceController::GetSendOnce() const
{
    std::lock_guard lock(settingsMutex_);
    return settings_.sendOnce;
}

// An unknown code leaves the settings unchanged.
void CServiceController::SetSetting(int code, const std::string& argument)
{
    std::lock_guard lock(settingsMutex_);
    switch (code) {
    case CMD_SET_DSN: settings_.dsn = argument; break;
    case CMD_SET_APPID: settings_.appId = argument; break;
    case CMD_SET_SQL: settings_.sql = argument; break;
    case CMD_SET_MSG_DB: settings_.messengerDb = argument; break;
    case CMD_SET_SEND_OFFSET: settings_.sendOffset = ToInt(argument); break;
    case CMD_SET_SYNC_INTERVAL: settings_.syncInterval = ToInt(argument); break;
    case CMD_SET_SEND_INTERVAL: settings_.sendInterval = ToInt(argument); break;
    case CMD_SET_USERNAME: settings_.userName = argument; break;
    case CMD_SET_PASSWORD: settings_.password = argument; break;
    case CMD_SET_SEND_ONCE: settings_.sendOnce = ToInt(argument); break;
    default: break;
    }
}

bool CServiceController::OdbcConnect()
{
    if (RefusedForStop("ODBC connect"))
        return false;
    const std::string dsn = GetDsn();
    // The DSN is stored as UTF-8 and is converted to UTF-16 for the driver.
    const auto outcome = odbc_.TryConnect(platform::Utf8ToUtf16(dsn));
    switch (outcome.end) {
    case COdbcSource::ConnectEnd::Connected:
        // Success is logged as the status line "ODBC Connected".
        ReportOdbcStatus();
        return true;
    case COdbcSource::ConnectEnd::Stopped:
        LogMessage("ODBC connect to DSN: " + dsn + " stopped: the service is stopping\r\n");
        return false;
    case COdbcSource::ConnectEnd::Superseded:
        LogMessage("ODBC connect to DSN: " + dsn + " left: a newer connect or a disconnect came meanwhile\r\n");
        return false;
    case COdbcSource::ConnectEnd::Failed:
        break;
    }
    LogMessage("ODBC ERROR\r\n");
    // The driver's own words say why: a name not found, a file that cannot be opened, ...
    LogMessage("Error connecting to DSN: " + dsn + " (Error: " + outcome.reason + ")\r\n");
    return false;
}

// The status line is logged even when nothing was connected.
void CServiceController::OdbcDisconnect()
{
    if (odbc_.IsConnected())
        odbc_.Disconnect();
    ReportOdbcStatus();
}

bool CServiceController::StartSyncThread()
{
    if (RefusedForStop("Sync Thread start"))
        return false;
    // The body is copied into the lambda. An empty body makes the worker end at once, and it then
    // counts as stopped.
    WorkerBody body = syncBody_;
    return sync_.Start([this, body] { if (body) body(*this); }, GetLogSink());
}

bool CServiceController::StartSendThread()
{
    if (RefusedForStop("Send Thread start"))
        return false;
    WorkerBody body = sendBody_;
    return send_.Start([this, body] { if (body) body(*this); }, GetLogSink());
}

void CServiceController::StopSyncThread()
{
    // On a worker that is not running, this only joins a thread that already ended.
    sync_.Stop(GetLogSink());
}

void CServiceController::StopSendThread()
{
    send_.Stop(GetLogSink());
}

void CServiceController::ReportOdbcStatus()
{
    LogMessage(odbc_.IsConnected() ? "ODBC Connected\r\n" : "ODBC Disconnected\r\n");
}

void CServiceController::ReportSyncStatus()
{
    LogMessage(sync_.IsRunning() ? "Sync On\r\n" : "Sync Off\r\n");
}

void CServiceController::ReportSendStatus()
{
    LogMessage(send_.IsRunning() ? "Sender On\r\n" : "Sender Off\r\n");
}

void CServiceController::ReportStatus()
{
    ReportOdbcStatus();
    ReportSyncStatus();
    ReportSendStatus();
}

void CServiceController::StartReporting()
{
    if (RefusedForStop("Reporting start"))
        return;
    // Reporting uses the same pipe name as the control connection.
    log_.StartReporting(pipeName_);
}

void CServiceController::StopReporting()
{
    log_.StopReporting();
}

void CServiceController::StartControlling()
{
    if (RefusedForStop("Controlling start"))
        return;
    // A second start command while the connection is open changes nothing.
    if (!control_.IsOpen())
        control_.Open(pipeName_);
}

void CServiceController::StopControlling()
{
    control_.Close();
}

int CServiceController::CommandCode(const std::string& name) const
{
    const auto it = commands_.find(name);
    return it == commands_.end() ? CMD_UNKNOWN : it->second;
}

void CServiceController::DispatchCommand(const std::string& text)
{
    const CommandText command = SplitCommand(text);
    const int code = CommandCode(command.name);
    // Setting commands are recognised by range, so every code from CMD_SET_DSN to
    // CMD_SET_SEND_ONCE is treated as a setting.
    if (code >= CMD_SET_DSN && code <= CMD_SET_SEND_ONCE) {
        if (const char* line = SettingLine(code))
            LogMessage(line + command.argument + "\r\n");
        SetSetting(code, command.argument);
        // A new DSN drops the current connection and reconnects right away. The reconnect is
        // refused once a stop has begun.
        if (code == CMD_SET_DSN) {
            OdbcDisconnect();
            OdbcConnect();
        }
        return;
    }
    switch (code) {
    case CMD_START_SEND_THREAD: StartSendThread(); break;
    case CMD_STOP_SEND_THREAD: StopSendThread(); break;
    case CMD_START_SYNC_THREAD: StartSyncThread(); break;
    case CMD_STOP_SYNC_THREAD: StopSyncThread(); break;
    case CMD_START_REPORTING: StartReporting(); break;
    case CMD_STOP_REPORTING: StopReporting(); break;
    case CMD_START_CONTROLLING: StartControlling(); break;
    case CMD_STOP_CONTROLLING: StopControlling(); break;
    case CMD_START_ODBC: OdbcConnect(); break;
    case CMD_STOP_ODBC: OdbcDisconnect(); break;
    // This also covers names missing from the table, which arrive here as CMD_UNKNOWN.
    default: LogMessage("Unknown comand received."); break;
    }
}

bool CServiceController::StartController(bool console)
{
    // Console mode is set first so that the banner already goes to the console. The user name and
    // password are not in the banner.
    log_.SetConsole(console);
    const ServiceSettings s = GetSettings();
    LogMessage("Quelvix Service Settings:\r\n");
    LogMessage("===================\r\n");
    LogMessage("App Id: " + s.appId + "\r\n");
    LogMessage("ODBC DSN: " + s.dsn + "\r\n");
    LogMessage("ODBC SQL: " + s.sql + "\r\n");
    LogMessage("QX-Messenger DB: " + s.messengerDb + "\r\n");
    LogMessage("\r\n");
    LogMessage("Starting service...\r\n");
    LogMessage("Service Started\r\n");
    return true;
}

void CServiceController::Stop()
{
    // Starts are refused before anything is stopped, so a start command arriving during the stop
    // cannot bring a worker back.
    stopping_ = true;
    send_.RefuseStarts();
    sync_.RefuseStarts();
    // After BeginStop no log line or ODBC wait can hold up the steps that follow.
    log_.BeginStop();
    odbc_.BeginStop();
    StopSendThread();
    StopSyncThread();
    OdbcDisconnect();
    StopControlling();
    // This is logged before reporting stops so that the client still receives it.
    LogMessage("Service Stopped\r\n");
    LogMessage("\r\n");
    StopReporting();
}

void CServiceController::LogMessage(const std::string& text)
{
    log_.LogMessage(text);
}

void CServiceController::LogFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass measures the text with a null buffer. It uses a copy because args cannot be
    // read twice. For example, "%d items" with 42 gives 8.
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    // A format error (negative size) or an empty result logs an empty line.
    if (size > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    LogMessage(text);
}

LogSink CServiceController::GetLogSink()
{
    // The sink captures this, so it can only be used while the controller exists.
    return [this](const std::string& line) { LogMessage(line); };
}

} // namespace svc
