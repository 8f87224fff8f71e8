#pragma once
// One address-book contact as the contact dialog edits it.

#include "core/db/GroupBits.h"

#include <optional>
#include <string>

namespace msg {

struct ContactRecord {
    std::string gsm;
    std::string title;
    std::string name;
    std::string surname;
    std::string remark;
    std::string email;
    std::string company;
    std::string country;
    std::optional<double> birthDate; // OLE date; none is NULL
    GroupMasks groups;
};

// A template as the template dialog edits it.
struct TemplateRecord {
    std::string name;
    std::string text;
};

enum class TemplateSave {
    Saved,
    EmptyName,
    EmptyText,
    NameExists,   // another template has the name (exact comparison)
    PrepareFailed,
    WriteFailed,  // refused, or the edited row is gone
};

} // namespace msg
