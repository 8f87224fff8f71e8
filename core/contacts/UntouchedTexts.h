#pragma once
// A contact's text fields as the dialog saves them. A field the user left as
// it was shown keeps the bytes the store holds: an edit shows a text in its
// own terms (a multi-line edit turns CR and CR LF into LF, text that is no
// valid UTF-8 is replaced), so what it reads back is not always what was
// stored, and a Save without an edit must change nothing.

#include "core/db/ContactRecord.h"

namespace msg {

// Each text field of `read` (title, names, remark, e-mail, company, country)
// that equals the same field of `shown` (what the dialog read right after
// showing the contact) becomes the field of `stored`. The number, the date
// and the groups are left to their own rules.
void KeepUntouchedTexts(ContactRecord& read, const ContactRecord& shown, const ContactRecord& stored);

} // namespace msg
