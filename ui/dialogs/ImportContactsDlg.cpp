/*
 * Specializes the import wizard for contacts: nine fields, with the number required. Each Next
 * runs msg::ImportContacts on a CCommandRun worker against the database instead of checking rows
 * in the dialog. Run disables the controls and starts the worker. RunEnded stores the failures,
 * then either shows them after the first run on the mapping page or finishes. A second run with
 * commitWithFailures writes the good rows once the user has seen the failures. reject does nothing
 * while a run is busy.
 */
#include "ui/dialogs/ImportContactsDlg.h"

#include "core/db/MessageDb.h"
#include "platform/dates/OleDate.h"
#include "ui/base/LangText.h"
#include "ui/lists/CommandRun.h"
#include "ui/dialogs/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLocale>
#include <QMetaObject>
#include <QPushButton>
#include <QTableView>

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
    // The short form is tried before the long one. The first valid date that converts to an OLE
    // day number is returned.
    for (const QLocale::FormatType format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QDate date = locale.toDate(text, format);
        double ole = 0;
        if (date.isValid() && platform::OleDateFromCivil({date.year(), date.month(), date.day()}, ole))
            return ole;
    }
    // Text the locale cannot read falls back to msg::ParseImportDate.
    return msg::ParseImportDate(text.toStdString());
}

} // namespace

CImportContactsDlg::CImportContactsDlg(const msg::CLanguageTable& language, msg::CMessageDb& db, int groupId,
                                       msg::CsvSource source, QWidget* parent)
    : CImportDlg(language, std::move(source), parent), run_(std::make_unique<CCommandRun>()), db_(db),
      groupId_(groupId)
{
}

CImportContactsDlg::~CImportContactsDlg() = default;

bool CImportContactsDlg::Importing() const
{
    return run_->Busy();
}

void CImportContactsDlg::reject()
{
    // While a run is busy the dialog stays open, because the run's end callback works on this
    // dialog.
    if (!Importing())
        CImportDlg::reject();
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
    // Only mapped columns are passed, each with its field id less kFirstFieldId, which is the
    // ContactField order of kFieldKeys.
    for (int column = 0; column < ColumnCount(); ++column) {
        const int field = FieldOfColumn(column);
        if (field != kNoField)
            options.columns.push_back({column, static_cast<msg::ContactField>(field - kFirstFieldId)});
    }
    options.separators = std::string(Separators());
    options.ignoreFirstRow = IgnoreFirstRow();
    options.groupId = groupId_;
    // The worker decodes with a decoder of its own: the table's goes on
    // decoding the cells it paints meanwhile.
    auto decoder = std::make_shared<CCodePageDecoder>(Decoder().CodePage());
    options.toUtf8 = [decoder](std::string_view raw) { return decoder->ToUtf8(raw); };
    options.parseDate = ParseBirthDate;
    // Called from the worker: the progress is queued to the dialog's thread, where the title may
    // be changed.
    options.progress = [this](std::size_t row, std::size_t total) {
        QMetaObject::invokeMethod(
            this, [this, row, total] { ShowProgress("DLG_IMPORT_MSG_SAVING_X_OF_Y", row, total); },
            Qt::QueuedConnection);
    };
    return options;
}

void CImportContactsDlg::Run(bool commitWithFailures)
{
    auto result = std::make_shared<msg::ContactImportResult>();
    // A pointer, not a copy: run_ is destroyed before the base's file, waiting for the run, so the
    // views stay valid.
    const std::vector<std::string_view>* lines = &AllRows();
    // The error text is built before the worker starts, so the worker needs nothing from the
    // language table.
    std::string unopened = (LangText(language_, "APP_ERR_DBOPEN") + QString::fromStdString(db_.Path())).toStdString();
    SetControlsEnabled(false);
    run_->Start(
        db_, true,
        [result, lines, options = Options(), commitWithFailures, unopened](msg::CMessageDb* store) {
            // A null store means the database could not be opened, and the run reports that as its
            // error.
            if (!store) {
                result->error = unopened;
                return;
            }
            *result = msg::ImportContacts(store->Handle(), *lines, options, commitWithFailures);
        },
        [this, result] {
            SetControlsEnabled(true);
            RunEnded(*result);
        });
}

void CImportContactsDlg::RunEnded(const msg::ContactImportResult& result)
{
    UpdateStatusText();
    // A failed run leaves the dialog on its page with the earlier failures; only the box tells the
    // user.
    if (!result.ok) {
        CMessageBox::Show(this, InsertValues(LangText(language_, "DLG_IMPORT_MSG_FAILED"),
                                             {QString::fromStdString(result.error)}),
                          CMessageBox::Icon::Error);
        return;
    }
    failed_ = result.failed;
    committed_run_ = result.committed;
    unreadDates_ = result.unreadDates;
    unreadDateSamples_ = result.unreadDateSamples;
    // On the mapping page this was the checking run, and OnRowsProcessed shows the failures or
    // finishes. On the failed page it was the run with commitWithFailures, which finishes only if
    // it committed.
    if (Page() == 0)
        OnRowsProcessed();
    else if (committed_run_)
        Finish();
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
    Run(false);
    // False keeps OnNextStep from calling OnRowsProcessed now; RunEnded calls it once the worker
    // is done.
    return false;   // RunEnded goes on
}

bool CImportContactsDlg::FinishImport()
{
    // A committed run has written everything, so the dialog can end; otherwise a second run must
    // first write the good rows.
    if (committed_run_) {
        ShowUnreadDates();
        if (committed_)
            committed_();
        return true;
    }
    // After the failures were shown, the import runs again and keeps its good rows.
    Run(true);
    return false;
}

void CImportContactsDlg::Finish()
{
    // FinishImport returns true only after a committed run, so the dialog closes with OK only
    // then.
    if (FinishImport())
        done(QDialog::Accepted);
}
