#pragma once
// The traffic log log.log: every request and reply of the gateway client,
// between banner lines of '>' (sent) and '<' (received). The file is private
// to the user (0600), opened for appending and never through a symbolic link.
// Writes from several threads are kept whole. What a gateway sends cannot
// fill the disk: a reply is logged up to kLoggedReplyMax bytes, followed by
// the number of bytes left out, and the file rolls over at its size
// (log.log.1 keeps the one before).

#include "core/logfile/RollingLogFile.h"

#include <cstddef>

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace msg {

class CTrafficLog {
public:
    static constexpr std::size_t kLoggedReplyMax = 64 * 1024;

    // Opens (creating when missing) the file. A link, a file that is not a
    // regular file or a file of another user is refused: IsOpen() is false.
    explicit CTrafficLog(const std::filesystem::path& file, std::uint64_t maxFileBytes = kLogFileMaxBytes);
    CTrafficLog(const CTrafficLog&) = delete;
    CTrafficLog& operator=(const CTrafficLog&) = delete;

    bool IsOpen() const { return file_.IsOpen(); }
    const std::string& OpenError() const { return file_.Error(); }

    // The texts are written as given; callers mask secrets first.
    void WriteSent(std::string_view request);
    void WriteReceived(std::string_view reply);
    // A line of the program's own about the store (its journal mode), as it stands.
    void WriteNote(std::string_view line);

    static std::string SentBanner();
    static std::string ReceivedBanner();
    static std::string ClosingBanner();
    // The reply as logged: whole up to kLoggedReplyMax bytes, else its first
    // kLoggedReplyMax bytes and a line that counts the rest.
    static std::string LoggedReply(std::string_view reply);

private:
    void WriteAll(const std::string& text);

    CRollingLogFile file_;
    std::mutex mutex_;
};

} // namespace msg
