#pragma once
// The two imports from a file the user picks: contacts into the address book
// and recipients into the composer. The wizard is handed the file's path: it
// reads the file whole on its worker (msg::LoadCsvFile), decodes its text and
// cuts it into lines there, so the window never waits for a large file.

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace msg {
class CLanguageTable;
class CMessageDb;
}

enum class ImportFileResult { Imported = 1, Cancelled = 2, Unreadable = 3 };

// Contacts into the group (negative: none); `committed` runs after a
// committed import. A file that cannot be read is reported in a box.
ImportFileResult ImportContactsCsv(QWidget* parent, const msg::CLanguageTable& language, msg::CMessageDb& db,
                                   int groupId, const std::function<void()>& committed = {});

struct ImportedRecipients {
    std::vector<std::string> tagNames;
    // 0 number, 1 title, 2 name, 3 surname, then one value per tag.
    std::vector<std::vector<std::string>> rows;
};

// Recipients from a file; none when the user cancelled or the file could not be read.
std::optional<ImportedRecipients> ImportRecipientsFromFile(QWidget* parent, const msg::CLanguageTable& language);
