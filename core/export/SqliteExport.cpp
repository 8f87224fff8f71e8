/*
 * Holds a writer's output file with a 64 KiB buffer in front of it. Writes gather in the buffer
 * and reach the file when it fills, on Truncate and on Close, while Discard drops them. failed_
 * stays set from the first short write until the next OpenFile. last_ keeps the last byte written,
 * so the LF-to-CR LF conversion holds across separate WriteText and WriteBytes calls.
 */
#include "core/export/SqliteExport.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace msg {

namespace {

constexpr std::size_t kMaxPrefix = 23;
// Large enough that the file sees few writes, small enough to stay in cache.
constexpr std::size_t kBufferBytes = 1 << 16;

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
    return OpenFile(path, "wb", true);
}

// Resets all state so a writer can be opened again; a file already open is closed without
// flushing, so its buffered bytes are lost.
bool SqliteExport::OpenFile(const std::string& path, const char* mode, bool removeOnDiscard)
{
    if (file_)
        std::fclose(file_);
    path_ = path;
    failed_ = false;
    last_ = '\0';
    buffer_.clear();
    buffer_.reserve(kBufferBytes);
    removeOnDiscard_ = removeOnDiscard;
    file_ = std::fopen(path.c_str(), mode);
    if (!file_) {
        SetMessage(OpenFailure(path) + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

bool SqliteExport::Truncate()
{
    Flush();
    // Both this buffer and the C library's own buffer are written out before ftruncate, so no
    // pending bytes land after the cut. From here the file holds only what this export writes, so
    // a failed export removes it.
    if (!file_ || std::fflush(file_) != 0 || ::ftruncate(::fileno(file_), 0) != 0) {
        failed_ = true;
        return false;
    }
    removeOnDiscard_ = true;
    return true;
}

bool SqliteExport::Close()
{
    // With no open file, the answer is whatever failed_ already says.
    if (!file_)
        return !failed_;
    Flush();
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!flushed || !closed)
        failed_ = true;
    if (failed_)
        SetMessage("Could not write file \"" + path_.substr(0, 255) + "\"");
    return !failed_;
}

void SqliteExport::Discard()
{
    buffer_.clear();
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    // Never a device or anything else the user named that is not a file.
    std::error_code error;
    if (removeOnDiscard_ && !path_.empty() && std::filesystem::is_regular_file(path_, error))
        std::filesystem::remove(path_, error);
    removeOnDiscard_ = false;
}

void SqliteExport::Flush()
{
    if (buffer_.empty())
        return;
    // A short write only sets failed_. The buffer is cleared either way, and with no file its
    // bytes are dropped.
    if (file_ && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
        failed_ = true;
    buffer_.clear();
}

void SqliteExport::Append(std::string_view bytes)
{
    // A piece as large as the buffer skips it, after the pending bytes are flushed so the order
    // holds: 100 buffered bytes and a 70,000-byte piece give two fwrite calls, 100 bytes then
    // 70,000.
    if (bytes.size() >= kBufferBytes) {
        Flush();
        if (file_ && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
            failed_ = true;
        return;
    }
    buffer_.append(bytes);
    if (buffer_.size() >= kBufferBytes)
        Flush();
}

void SqliteExport::WriteBytes(std::string_view bytes)
{
    if (!file_ || bytes.empty())
        return;
    Append(bytes);
    last_ = bytes.back();
}

void SqliteExport::WriteText(std::string_view text)
{
    static const Replacements kNone{};
    WriteText(text, kNone);
}

void SqliteExport::WriteText(std::string_view text, const Replacements& replacements)
{
    if (!file_ || text.empty())
        return;
    char previous = last_;   // the byte last written
    std::size_t run = 0;     // start of the bytes not yet appended
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // "a\nb" after a last byte that is not CR appends "a", then "\r", and leaves run at the LF
        // so that it goes out with "b", giving "a\r\nb". An LF right after a CR, whether in this
        // text or at the end of the previous write, gets no second CR.
        if (c == '\n' && previous != '\r') {
            Append(text.substr(run, i - run));
            Append("\r");
            run = i;
        }
        const std::string_view replacement = replacements[static_cast<unsigned char>(c)];
        if (replacement.empty()) {
            previous = c;
            continue;
        }
        Append(text.substr(run, i - run));
        Append(replacement);
        run = i + 1;
        previous = replacement.back();
    }
    Append(text.substr(run));
    last_ = previous;
}

} // namespace msg
