#include "core/gateway/PollFiling.h"

#include "core/db/MessageDb.h"

namespace msg {

CPollFiling::CPollFiling(const CMessageDb& main) : main_(main)
{
}

PollFiled CPollFiling::FileInbox(const std::string& reply)
{
    std::vector<InboxMessage> messages;
    ReadInboxMessages(reply, messages);
    return File(keptMessages_, std::move(messages), &StoreInboxMessages);
}

PollFiled CPollFiling::FileReports(const std::string& reply)
{
    return File(keptReports_, ReadDeliveryReports(reply), &ApplyDeliveryReports);
}

std::u16string CPollFiling::LastError() const
{
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

template <typename Item, typename Store>
PollFiled CPollFiling::File(std::vector<Item>& kept, std::vector<Item> fresh, Store store)
{
    std::lock_guard lock(filingMutex_);
    // The kept ones first: they came from the gateway first.
    kept.insert(kept.end(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    if (kept.empty())
        return PollFiled::NothingNew;
    const auto db = main_.OpenForWorker();
    if (db && store(kept, *db)) {
        kept.clear();
        return PollFiled::Filed;
    }
    std::lock_guard errorLock(errorMutex_);
    lastError_ = db ? db->LastError() : u"the database could not be opened";
    return PollFiled::Kept;
}

} // namespace msg
