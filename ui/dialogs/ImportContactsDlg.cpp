#include "ui/dialogs/ImportContactsDlg.h"

#include "core/db/MessageDb.h"
#include "core/listread/ListReader.h"
#include "platform/dates/OleDate.h"
#include "ui/base/LangText.h"
#include "ui/dialogs/MessageBox.h"

#include <QDate>
#include <QLocale>

namespace {

constexpr const char* kFieldKeys[msg::kContactFieldCount] = {
    "LV_CONTACTS_GSM",     "LV_CONTACTS_TITLE",   "LV_CONTACTS_NAME",   "LV_CONTACTS_SURNAME",  "LV_CONTACTS_EMAIL",
    "LV_CONTACTS_COMPANY", "LV_CONTACTS_COUNTRY", "LV_CONTACTS_REMARK", "LV_CONTACTS_BIRTHDATE"};

// A birth date as the user's locale writes it (short or long form), ISO, or
// the OLE day number our own export writes.
std::optional<double> ParseBirthDate(const std::string& utf8)
{
    const QString text = QString::fromStdString(utf8).trimmed();
    const QLocale locale;
    for (const QLocale::FormatType format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QDate date = locale.toDate(text, format);
        double ole = 0;
        if (date.isValid() && platform::OleDateFromCivil({date.year(), date.month(), date.day()}, ole))
            return ole;
    }
    return msg::ParseImportDate(text.toStdString());
}

} // namespace

CImportContactsDlg::CImportContactsDlg(const msg::CLanguageTable& language, msg::CMessageDb& db, int groupId,
                                       std::string bytes, QWidget* parent)
    : CImportDlg(language, std::move(bytes), parent), db_(db), groupId_(groupId)
{
}

void CImportContactsDlg::RegisterFields()
{
    for (const char* key : kFieldKeys)
        AddImportField(LangText(language_, key));
    RequireField(FieldId(msg::ContactField::Gsm));
}

msg::ContactImportOptions CImportContactsDlg::Options()
{
    msg::ContactImportOptions options;
    for (int column = 0; column < ColumnCount(); ++column) {
        const int field = FieldOfColumn(column);
        if (field != kNoField)
            options.columns.push_back({column, static_cast<msg::ContactField>(field - kFirstFieldId)});
    }
    options.separators = std::string(Separators());
    options.ignoreFirstRow = IgnoreFirstRow();
    options.groupId = groupId_;
    options.toUtf8 = [this](std::string_view raw) { return Decoder().ToUtf8(raw); };
    options.parseDate = ParseBirthDate;
    options.progress = [this](std::size_t row, std::size_t total) {
        ShowProgress("DLG_IMPORT_MSG_SAVING_X_OF_Y", row, total);
    };
    return options;
}

bool CImportContactsDlg::Run(bool commitWithFailures)
{
    msg::ContactImportResult result;
    {
        // The lists' reads step aside: this write never waits for them.
        const msg::CListReadPause pause;
        result = msg::ImportContacts(db_.Handle(), AllRows(), Options(), commitWithFailures);
    }
    UpdateStatusText();
    if (!result.ok) {
        CMessageBox::Show(this, InsertValues(LangText(language_, "DLG_IMPORT_MSG_FAILED"),
                                             {QString::fromStdString(result.error)}),
                          CMessageBox::Icon::Error);
        return false;
    }
    failed_ = result.failed;
    committed_run_ = result.committed;
    unreadDates_ = result.unreadDates;
    unreadDateSamples_ = result.unreadDateSamples;
    return true;
}

void CImportContactsDlg::ShowUnreadDates()
{
    if (unreadDates_ == 0)
        return;
    QStringList samples;
    for (const std::string& text : unreadDateSamples_)
        samples << QStringLiteral("\"%1\"").arg(QString::fromStdString(text));
    CMessageBox::Show(this,
                      InsertValues(LangText(language_, "DLG_IMPORT_MSG_DATES_LEFT_EMPTY"),
                                   {QString::number(unreadDates_), samples.join(QStringLiteral(", "))}),
                      CMessageBox::Icon::Information);
}

bool CImportContactsDlg::ProcessRows()
{
    return Run(false);
}

bool CImportContactsDlg::FinishImport()
{
    // After the failures were shown, the import runs again and keeps its good rows.
    if (!committed_run_ && !Run(true))
        return false;
    ShowUnreadDates();
    if (committed_)
        committed_();
    return true;
}
