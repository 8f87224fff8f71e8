#pragma once
// The traffic log log.log: every request and reply of the gateway client,
// between banner lines of '>' (sent) and '<' (received). The file is private
// to the user (0600), opened for appending and never through a symbolic link.
// Writes from several threads are kept whole.

#include "platform/files/AppendOnlyFile.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace msg {

class CTrafficLog {
public:
    // Opens (creating when missing) the file. A link, a file that is not a
    // regular file or a file of another user is refused: IsOpen() is false.
    explicit CTrafficLog(const std::filesystem::path& file);
    CTrafficLog(const CTrafficLog&) = delete;
    CTrafficLog& operator=(const CTrafficLog&) = delete;

    bool IsOpen() const { return file_.IsOpen(); }
    const std::string& OpenError() const { return file_.Error(); }

    // The texts are written as given; callers mask secrets first.
    void WriteSent(std::string_view request);
    void WriteReceived(std::string_view reply);

    static std::string SentBanner();
    static std::string ReceivedBanner();
    static std::string ClosingBanner();

private:
    void WriteAll(const std::string& text);

    platform::CAppendOnlyFile file_;
    std::mutex mutex_;
};

} // namespace msg
