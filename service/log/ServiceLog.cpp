#include "service/log/ServiceLog.h"

#include "service/log/PipeRefusal.h"

#include "platform/paths/Xdg.h"

#include <unistd.h>

namespace svc {
CServiceLog::~CServiceLog()
{
    CloseFile();
}

bool CServiceLog::OpenFile(const std::filesystem::path& path)
{
    std::lock_guard lock(lock_);
    // A service started before the client's first run finds no data folder
    // yet: it is made as the client makes it, private to the user.
    std::error_code ec;
    if (!path.empty() && !std::filesystem::exists(path.parent_path(), ec))
        platform::MakePrivateDir(path.parent_path());
    return file_.Open(path);
}

void CServiceLog::CloseFile()
{
    std::lock_guard lock(lock_);
    file_.Close();
}

std::string CServiceLog::FileError() const
{
    std::lock_guard lock(lock_);
    return file_.Error();
}

bool CServiceLog::IsFileOpen() const
{
    std::lock_guard lock(lock_);
    return file_.IsOpen();
}

void CServiceLog::SetConsole(bool console)
{
    std::lock_guard lock(lock_);
    console_ = console;
}

bool CServiceLog::IsConsole() const
{
    std::lock_guard lock(lock_);
    return console_;
}

std::string CServiceLog::TimeText(std::time_t when)
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t{};
    ::localtime_r(&when, &t);
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d", kDays[t.tm_wday % 7],
                  kMonths[t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
    return text;
}

std::string CServiceLog::ReportText(const std::string& message)
{
    if (message.size() <= kReportTextMax)
        return message;
    return message.substr(0, kReportTextMax) + "...\r\n";
}

std::string CServiceLog::WithCrLf(const std::string& message)
{
    std::string out;
    out.reserve(message.size() + 2);
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\n' && (i == 0 || message[i - 1] != '\r'))
            out += '\r';
        out += message[i];
    }
    return out;
}

void CServiceLog::LogMessage(const std::string& message)
{
    std::lock_guard lock(lock_);
    WriteFile(message);
    Echo(message);
}

void CServiceLog::LogLocal(const std::string& message)
{
    std::lock_guard lock(lock_);
    WriteFile(message);
    if (console_)
        ToConsole(message);
}

void CServiceLog::ToConsole(const std::string& message)
{
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fflush(stdout);
}

void CServiceLog::WriteFile(const std::string& message)
{
    // One write per line, so lines of other processes appending never interleave.
    if (file_.IsOpen())
        file_.Append(TimeText(std::time(nullptr)) + ":\t" + WithCrLf(message));
}

void CServiceLog::Echo(const std::string& message)
{
    if (console_) {
        ToConsole(message);
        return;
    }
    if (!reporting_.IsOpen())
        return;
    std::string text = ReportText(message);
    text.push_back('\0');
    // A client that is behind is not waited for again until it has read.
    if (clientBehind_ && reporting_.WaitUntilRead(0) == platform::PipeStatus::Ok)
        clientBehind_ = false;
    const int waitMs = clientBehind_ || stopping_ ? 0 : kReportWaitMs;
    const platform::PipeStatus sent = reporting_.Send(text, waitMs);
    if (sent == platform::PipeStatus::TimedOut) {
        clientBehind_ = true;   // no room: the line is dropped from the pipe
        return;
    }
    if (sent != platform::PipeStatus::Ok) {
        StopReporting();
        return;
    }
    // The client's reading is awaited, as a flush of the pipe would, for a
    // short while; a client that is slow to read does not lose its
    // connection for it.
    if (!clientBehind_ && waitMs > 0 && reporting_.WaitUntilRead(waitMs) == platform::PipeStatus::TimedOut)
        clientBehind_ = true;
}

void CServiceLog::StartReporting(const std::string& pipeName)
{
    std::lock_guard lock(lock_);
    if (reporting_.IsOpen())
        return;
    platform::PipeConnection connection;
    const platform::PipeStatus status = connection.Connect(pipeName, peerCheck_);
    if (status == platform::PipeStatus::Refused)
        LogLocal(PipeRefusalLine("reporting", connection.Trust()));
    if (status != platform::PipeStatus::Ok)
        return;   // no link: reporting is not on
    reporting_ = std::move(connection);
    LogMessage("CMD_START_REPORTING\r\n");
    LogMessage("Reporting On\r\n");
}

void CServiceLog::SetPeerCheck(platform::PeerCheck check)
{
    std::lock_guard lock(lock_);
    peerCheck_ = check ? std::move(check) : platform::SameUserOnly();
}

void CServiceLog::StopReporting()
{
    std::lock_guard lock(lock_);
    if (!reporting_.IsOpen())
        return;
    reporting_.Close();
    clientBehind_ = false;
    LogMessage("Reporting Off\r\n");
}

bool CServiceLog::IsReporting() const
{
    std::lock_guard lock(lock_);
    return reporting_.IsOpen();
}

} // namespace svc
