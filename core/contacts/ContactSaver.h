#pragma once
// The save of the contact dialog without its window: the check of the mobile
// number, the choice of the row to write and whether the caller's contact list
// must be reloaded afterwards. The dialog only asks the user in between.

#include "core/db/ContactRecord.h"

#include <cstdint>
#include <string>

namespace msg {

class CMessageDb;

class CContactSaver {
public:
    // contactId: the edited contact's pkid, 0 for a new one. currentGroup: the
    // group the caller lists, negative for none. loadedNumber: the number as it
    // was loaded (empty for a new contact).
    CContactSaver(CMessageDb& db, std::int64_t contactId, std::int64_t currentGroup, std::string loadedNumber);

    enum class NumberCheck {
        Rejected, // the phone-number rule refused it
        Taken,    // changed, and a contact already has the normalised number
        Free,     // unchanged, or no contact has it
    };
    // Normalises the typed number into `number` (empty when rejected); the
    // rule shows its own message when showMessage is set. A typed text equal
    // to the loaded number (exactly) is never looked up: it is the contact's
    // own, and `number` is then the loaded one, as stored.
    NumberCheck CheckNumber(const std::string& typed, std::string& number, bool showMessage) const;

    // Writes the contact; its gsm is the normalised number. With takeOver the
    // contact that has the number is overwritten instead of the edited one.
    // False when nothing was written (refused, or the row to update is gone).
    bool Save(const ContactRecord& contact, bool takeOver);

    // After a successful save: the written row is not the one the caller
    // showed, or the contact left the caller's group.
    bool ReloadList() const { return reloadList_; }

private:
    CMessageDb& db_;
    std::int64_t contactId_;
    std::int64_t currentGroup_;
    std::string loadedNumber_;
    bool reloadList_ = false;
};

} // namespace msg
