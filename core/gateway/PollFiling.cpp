#include "core/gateway/PollFiling.h"

#include "core/db/MessageDb.h"
#include "platform/files/DurableFile.h"
#include "platform/text/Utf.h"

namespace msg {

namespace {

template <typename Item>
void AppendAll(std::vector<Item>& to, const std::vector<Item>& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

void AppendAll(PulledItems& to, const PulledItems& from)
{
    AppendAll(to.messages, from.messages);
    AppendAll(to.reports, from.reports);
}

} // namespace

CPollFiling::CPollFiling(const CMessageDb& main, NoteFn note)
    : main_(main), note_(std::move(note)), file_(main.Path())
{
}

PollFiled CPollFiling::FileInbox(const std::string& reply)
{
    PulledItems fresh;
    ReadInboxMessages(reply, fresh.messages);
    return File(std::move(fresh));
}

PollFiled CPollFiling::FileReports(const std::string& reply)
{
    PulledItems fresh;
    fresh.reports = ReadDeliveryReports(reply);
    return File(std::move(fresh));
}

PollFiled CPollFiling::FileKept()
{
    return File({});
}

bool CPollFiling::HasKept() const
{
    std::error_code error;
    return !file_.Path().empty() && std::filesystem::exists(file_.Path(), error);
}

std::u16string CPollFiling::LastError() const
{
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

void CPollFiling::Note(const std::string& line) const
{
    if (note_)
        note_(line);
}

bool CPollFiling::ReadKept(PulledItems& pending)
{
    if (fileLeftAlone_)
        return false;
    std::string damage;
    if (!file_.Read(pending, damage)) {
        // Never written over: what it holds may still be read by a later run.
        fileLeftAlone_ = true;
        fileError_ = file_.Error();
        Note(fileError_);
    }
    if (!damage.empty())
        Note(damage);
    return !damage.empty();
}

void CPollFiling::Settle(const PulledItems& pending)
{
    if (!fileLeftAlone_ && file_.Write(pending)) {
        memoryOnly_ = {};
        fileError_.clear();
        return;
    }
    // Rows filed must not stay in the file to be filed again at the next
    // start: without room for the new content the file goes, and what is
    // left waits here until the disk takes it.
    if (!fileLeftAlone_) {
        fileError_ = file_.Error();
        Note(fileError_);
        if (platform::RemoveFileDurably(file_.Path()) != 0) {
            fileLeftAlone_ = true;
            Note("Cannot remove " + file_.Path().string() + ": it is left alone until the program starts again");
        }
    }
    memoryOnly_ = pending;
}

PollFiled CPollFiling::File(PulledItems fresh)
{
    std::lock_guard lock(filingMutex_);
    // Kept ones first: they came from the gateway first.
    PulledItems pending;
    const bool damaged = ReadKept(pending);
    AppendAll(pending, memoryOnly_);
    AppendAll(pending, fresh);
    // On disk before the store is asked; a damaged file is written anew
    // with its sound records only.
    if (!fresh.empty() || damaged)
        Settle(pending);
    if (pending.empty())
        return PollFiled::NothingNew;

    std::u16string reason;
    const auto db = main_.OpenForWorker(&reason);
    const bool messagesFiled = pending.messages.empty() || (db && StoreInboxMessages(pending.messages, *db));
    const bool reportsFiled = pending.reports.empty() || (db && ApplyDeliveryReports(pending.reports, *db));
    const bool filedSome = (messagesFiled && !pending.messages.empty()) || (reportsFiled && !pending.reports.empty());
    PulledItems left;
    if (!messagesFiled)
        left.messages = std::move(pending.messages);
    if (!reportsFiled)
        left.reports = std::move(pending.reports);
    if (filedSome)
        Settle(left);
    if (left.empty())
        return PollFiled::Filed;

    std::lock_guard errorLock(errorMutex_);
    lastError_ = db ? db->LastError() : reason;
    if (memoryOnly_.empty())
        return PollFiled::Kept;
    lastError_ += u"; " + platform::Utf8ToUtf16(fileError_);
    return PollFiled::KeptInMemory;
}

} // namespace msg
