#include "core/export/SqliteExport.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace msg {

namespace {

constexpr std::size_t kMaxPrefix = 23;

std::string OpenFailure(const std::string& path)
{
    return "Could not open file \"" + path.substr(0, 255) + "\"";
}

} // namespace

SqliteExport::SqliteExport(std::string_view idPrefix) : prefix_(idPrefix.substr(0, kMaxPrefix)) {}

SqliteExport::~SqliteExport()
{
    if (file_)
        std::fclose(file_);
}

bool SqliteExport::Open(const std::string& path)
{
    if (file_)
        std::fclose(file_);
    path_ = path;
    failed_ = false;
    last_ = '\0';
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        SetMessage(OpenFailure(path) + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

bool SqliteExport::Close()
{
    if (!file_)
        return !failed_;
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!flushed || !closed)
        failed_ = true;
    if (failed_)
        SetMessage("Could not write file \"" + path_.substr(0, 255) + "\"");
    return !failed_;
}

void SqliteExport::WriteBytes(std::string_view bytes)
{
    if (!file_ || bytes.empty())
        return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        failed_ = true;
    last_ = bytes.back();
}

void SqliteExport::WriteText(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    char previous = last_;
    for (const char c : text) {
        if (c == '\n' && previous != '\r')
            out.push_back('\r');
        out.push_back(c);
        previous = c;
    }
    WriteBytes(out);
}

} // namespace msg
