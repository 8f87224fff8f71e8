/*
 * Runs the two CSV imports. Each asks for a .csv file, checks that it opens, then runs its wizard
 * modally. The contacts import maps the wizard's outcome to an ImportFileResult. The recipients
 * import builds recipient rows from the rows the wizard accepted, decoding each raw cell through
 * the wizard's code-page decoder.
 */
#include "ui/dialogs/ImportFile.h"

#include "core/csv/CsvText.h"
#include "core/csv/RecipientImport.h"
#include "ui/base/LangText.h"
#include "ui/dialogs/FileDialog.h"
#include "ui/dialogs/ImportBatchDlgA.h"
#include "ui/dialogs/ImportContactsDlg.h"
#include "ui/dialogs/MessageBox.h"

namespace {

const QString kCsvFilter = QStringLiteral("CSV (*.csv)");

// Whether the chosen file opens; false (after a box) when it does not. The
// wizard reads it on its worker: a missing or forbidden file is told before
// the wizard opens.
bool ChosenFileOpens(QWidget* parent, const msg::CLanguageTable& language, const QString& path)
{
    // OpensForReading fills `error` when the file will not open; the box shows the path and that
    // text, converted from the local 8-bit encoding.
    std::string error;
    if (msg::OpensForReading(path.toStdString(), error))
        return true;
    CMessageBox::Show(parent,
                      InsertValues(LangText(language, "DLG_IMPORT_MSG_CANNOT_READ"),
                                   {path, QString::fromLocal8Bit(error.c_str())}),
                      CMessageBox::Icon::Error);
    return false;
}

} // namespace

ImportFileResult ImportContactsCsv(QWidget* parent, const msg::CLanguageTable& language, msg::CMessageDb& db,
                                   int groupId, const std::function<void()>& committed)
{
    const QString path =
        CFileDialog::GetOpenFileName(parent, LangText(language, "STR_IMPORT_CONTACTS"), kCsvFilter, "csv");
    if (path.isEmpty())
        return ImportFileResult::Cancelled;
    if (!ChosenFileOpens(parent, language, path))
        return ImportFileResult::Unreadable;
    CImportContactsDlg dialog(language, db, groupId, msg::CsvSource{path.toStdString(), {}}, parent);
    dialog.SetCommittedHandler(committed);
    if (dialog.DoModal() == QDialog::Accepted)
        return ImportFileResult::Imported;
    // A wizard that ends without Accepted is told apart here: Unreadable when its worker could not
    // read the file, otherwise Cancelled.
    return dialog.Unreadable() ? ImportFileResult::Unreadable : ImportFileResult::Cancelled;
}

std::optional<ImportedRecipients> ImportRecipientsFromFile(QWidget* parent, const msg::CLanguageTable& language)
{
    const QString path =
        CFileDialog::GetOpenFileName(parent, LangText(language, "Import Recipients"), kCsvFilter, "csv");
    if (path.isEmpty())
        return std::nullopt;
    if (!ChosenFileOpens(parent, language, path))
        return std::nullopt;
    CImportBatchDlgA dialog(language, msg::CsvSource{path.toStdString(), {}}, parent);
    if (dialog.DoModal() != QDialog::Accepted)
        return std::nullopt;
    ImportedRecipients imported;
    imported.tagNames = dialog.TagNames();
    const std::vector<std::string_view>& accepted = dialog.AcceptedRows();
    // The index list names every accepted row in order; for three accepted rows it is {0, 1, 2}.
    std::vector<std::size_t> all(accepted.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    // The accepted rows are views into the wizard's file and are valid only while `dialog` lives,
    // so the rows are built here, before `dialog` leaves scope.
    imported.rows = msg::BuildRecipientRows(accepted, all, dialog.MappedColumns(), dialog.Separators(),
                                            [&dialog](std::string_view raw) { return dialog.Decoder().ToUtf8(raw); });
    return imported;
}
