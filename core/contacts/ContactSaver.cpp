#include "core/contacts/ContactSaver.h"

#include "core/db/MessageDb.h"
#include "core/text/TextRules.h"

namespace msg {

CContactSaver::CContactSaver(CMessageDb& db, std::int64_t contactId, std::int64_t currentGroup,
                             std::string loadedNumber)
    : db_(db), contactId_(contactId), currentGroup_(currentGroup), loadedNumber_(std::move(loadedNumber))
{
}

CContactSaver::NumberCheck CContactSaver::CheckNumber(const std::string& typed, std::string& number,
                                                      bool showMessage) const
{
    if (CheckPhoneNumber(&number, typed, showMessage) != 0)
        return NumberCheck::Rejected;
    // The number left as loaded is written back as stored, not in the rule's
    // form: a Save without an edit changes no field, and the rule's form may
    // be another contact's number ("+359..." stored, "359..." another's).
    // A new contact has no loaded number, so any number it is given is looked up.
    if (!loadedNumber_.empty() && typed == loadedNumber_) {
        number = loadedNumber_;
        return NumberCheck::Free;
    }
    if (db_.CountMatching("tblContact", "`GSM`", number) > 0)
        return NumberCheck::Taken;
    return NumberCheck::Free;
}

bool CContactSaver::Save(const ContactRecord& contact, bool takeOver)
{
    // The row is chosen anew on every attempt: a refused write leaves the
    // edited contact the target of the next one.
    const std::int64_t target = takeOver ? db_.GetContactIdByGsm(contact.gsm) : contactId_;
    if (db_.SaveContact(target, contact) != 1)
        return false;
    reloadList_ = takeOver || (currentGroup_ >= 0 && !contact.groups.Has(currentGroup_));
    return true;
}

} // namespace msg
