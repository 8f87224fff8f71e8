/*
 * Restores the stored bytes of each text field the user did not change, comparing the read-back
 * field with what the dialog showed through a list of member pointers.
 */
#include "core/contacts/UntouchedTexts.h"

namespace msg {

void KeepUntouchedTexts(ContactRecord& read, const ContactRecord& shown, const ContactRecord& stored)
{
    for (std::string ContactRecord::*field : {&ContactRecord::title, &ContactRecord::name, &ContactRecord::surname,
                                             &ContactRecord::remark, &ContactRecord::email, &ContactRecord::company,
                                             &ContactRecord::country})
        if (read.*field == shown.*field)
            read.*field = stored.*field;
}

} // namespace msg
