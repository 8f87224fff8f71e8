/*
 * Writes gateway traffic to a rolling log file. Each request is framed by '>' banner lines. Each
 * reply is framed by '<' banner lines, cut to kLoggedReplyMax bytes and closed by three '#' lines.
 * Every entry is built whole before one Append under the mutex, so entries from different threads
 * do not interleave.
 */
#include "core/gateway/TrafficLog.h"


namespace msg {
namespace {

constexpr std::size_t kBannerWidth = 84;

std::string Line(char c) { return std::string(kBannerWidth, c) + "\n"; }

std::string Titled(const char* title, char c)
{
    // The title must be shorter than kBannerWidth: "SENT" gives 4 letters and 80 '>' characters.
    std::string s = title;
    return s + std::string(kBannerWidth - s.size(), c) + "\n";
}

} // namespace

CTrafficLog::CTrafficLog(const std::filesystem::path& file, std::uint64_t maxFileBytes) : file_(maxFileBytes)
{
    file_.Open(file);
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

std::string CTrafficLog::LoggedReply(std::string_view reply)
{
    if (reply.size() <= kLoggedReplyMax)
        return std::string(reply);
    // For example, a reply of 70000 bytes keeps its first 65536 bytes and ends with a line
    // counting 4464 more bytes.
    return std::string(reply.substr(0, kLoggedReplyMax)) + "\n[" + std::to_string(reply.size() - kLoggedReplyMax)
           + " more bytes of this reply are not logged]";
}

void CTrafficLog::WriteReceived(std::string_view reply)
{
    std::string text = ReceivedBanner();
    text.append(LoggedReply(reply));
    text += "\n";
    text += ClosingBanner();
    WriteAll(text);
}

void CTrafficLog::WriteNote(std::string_view line)
{
    WriteAll(std::string(line) + "\n");
}

void CTrafficLog::WriteAll(const std::string& text)
{
    std::lock_guard lock(mutex_);
    file_.Append(text);
}

} // namespace msg
