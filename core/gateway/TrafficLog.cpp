#include "core/gateway/TrafficLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace msg {
namespace {

constexpr std::size_t kBannerWidth = 84;

std::string Line(char c) { return std::string(kBannerWidth, c) + "\n"; }

std::string Titled(const char* title, char c)
{
    std::string s = title;
    return s + std::string(kBannerWidth - s.size(), c) + "\n";
}

} // namespace

CTrafficLog::CTrafficLog(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        openError_ = std::strerror(errno);
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        openError_ = "not a regular file of this user";
        ::close(fd);
        return;
    }
    if ((st.st_mode & 0777) != 0600 && ::fchmod(fd, 0600) != 0) {
        openError_ = std::strerror(errno);
        ::close(fd);
        return;
    }
    fd_ = fd;
}

CTrafficLog::~CTrafficLog()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::string CTrafficLog::SentBanner()
{
    return Line('>') + Titled("SENT", '>') + Line('>');
}

std::string CTrafficLog::ReceivedBanner()
{
    return Line('<') + Titled("RECEIVED", '<') + Line('<');
}

std::string CTrafficLog::ClosingBanner()
{
    const std::string hashes(kBannerWidth, '#');
    return "\r\n" + hashes + "\n" + hashes + "\n" + hashes + "\r\n\n";
}

void CTrafficLog::WriteSent(std::string_view request)
{
    std::string text = SentBanner();
    text.append(request);
    text += "\n";
    WriteAll(text);
}

void CTrafficLog::WriteReceived(std::string_view reply)
{
    std::string text = ReceivedBanner();
    text.append(reply);
    text += "\n";
    text += ClosingBanner();
    WriteAll(text);
}

void CTrafficLog::WriteAll(const std::string& text)
{
    std::lock_guard lock(mutex_);
    if (fd_ < 0)
        return;
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;   // a full disk loses log text, never the exchange
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

} // namespace msg
