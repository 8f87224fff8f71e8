/*
 * Specializes the import wizard for message recipients. It registers four fixed fields with the
 * number required, and adds a New Tag menu command that inserts user-named fields. On Next it
 * builds the column list, fixed fields first and then one entry per tag column, and checks every
 * row's number. FinishImport only gathers the accepted lines into current_ for the caller.
 */
#include "ui/dialogs/ImportBatchDlgA.h"

#include "core/csv/RecipientImport.h"
#include "ui/base/LangText.h"
#include "ui/dialogs/InputDlg.h"

namespace {

constexpr const char* kFieldKeys[CImportBatchDlgA::kFixedFields] = {"LV_CONTACTS_GSM", "LV_CONTACTS_TITLE",
                                                                     "LV_CONTACTS_NAME", "LV_CONTACTS_SURNAME"};

} // namespace

CImportBatchDlgA::CImportBatchDlgA(const msg::CLanguageTable& language, msg::CsvSource source, QWidget* parent)
    : CImportDlg(language, std::move(source), parent)
{
}

void CImportBatchDlgA::RegisterFields()
{
    for (const char* key : kFieldKeys)
        AddImportField(LangText(language_, key));
    // kFirstFieldId is the number field, the first one registered.
    RequireField(kFirstFieldId);
}

void CImportBatchDlgA::AddMenuExtras()
{
    newTag_ = AddMenuCommand(LangText(language_, "New Tag"), kNewTagCommand, [this] { OnNewTag(); });
}

void CImportBatchDlgA::OnNewTag()
{
    CInputDlg input(language_, QString(), LangText(language_, "New Tag"), this);
    if (input.DoModal() == QDialog::Accepted)
        AddTag(input.Text());
}

void CImportBatchDlgA::AddTag(const QString& typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty() || name.compare(LangText(language_, "<SELECT>"), Qt::CaseInsensitive) == 0)
        return;
    for (const Field& field : Fields())
        if (field.text.compare(name, Qt::CaseInsensitive) == 0)
            return;
    for (int column = 0; column < ColumnCount(); ++column)
        if (ColumnTitle(column).compare(name, Qt::CaseInsensitive) == 0)
            return;
    const int id = InsertImportField(name);
    if (id == kNoField)
        return;
    // The new tag is mapped at once to the column whose header opened the menu.
    MapColumn(ClickedColumn(), id);
    if (newTag_)
        newTag_->setEnabled(FieldIdsLeft());
}

void CImportBatchDlgA::BuildMappedColumns()
{
    mapped_.clear();
    // Entries 0 to 3 are the fixed fields in registration order, -1 where a field is unmapped.
    for (int i = 0; i < kFixedFields; ++i)
        mapped_.push_back(FindMappedColumn(kFirstFieldId + i));
    tagNames_.clear();
    for (int column = 0; column < ColumnCount(); ++column) {
        // Only columns mapped to a field past the fixed four are appended, in column order. Tag
        // k's column therefore sits at entry 4 + k, next to tagNames_[k].
        if (!IsColumnMapped(column) || FieldOfColumn(column) < kFirstFieldId + kFixedFields)
            continue;
        tagNames_.push_back(ColumnTitle(column).toStdString());
        mapped_.push_back(column);
    }
}

bool CImportBatchDlgA::ProcessRows()
{
    BuildMappedColumns();
    msg::RecipientCheck check =
        msg::CheckRecipientLines(AllRows(), mapped_[0], Separators(), IgnoreFirstRow(),
                                 [this](std::size_t row, std::size_t total) {
                                     ShowProgress("DLG_IMPORT_MSG_PROCESSING_X_OF_Y", row, total);
                                 });
    UpdateStatusText();
    failed_ = std::move(check.failed);
    accepted_ = std::move(check.accepted);
    return true;
}

bool CImportBatchDlgA::FinishImport()
{
    std::vector<std::string_view> rows;
    rows.reserve(accepted_.size());
    // accepted_ holds indexes into AllRows; they become the line views the caller reads.
    for (std::size_t line : accepted_)
        rows.push_back(AllRows()[line]);
    current_ = std::move(rows);
    return true;
}

void CImportBatchDlgA::DiscardRun()
{
    accepted_.clear();
}
