/*
 * Builds the contact form, the group checklist and the remark box in the constructor, but fills
 * nothing until OnInitDialog loads the stored contact, creates the saver and shows the fields.
 * Right after showing them it records what the controls hold (shownTexts_, shownHasDate_,
 * shownDate_). On Save, accept() reads the controls back and compares them with that snapshot, so
 * fields the user left alone keep their stored values. The saver then checks the mobile number,
 * the user may agree to take a number another contact holds, and the contact is written.
 * OnInitDialog must run before accept(), because saver_ only exists after it.
 */
#include "ui/dialogs/ContactDlg.h"

#include "core/contacts/ContactSaver.h"
#include "core/contacts/UntouchedTexts.h"
#include "core/db/MessageDb.h"
#include "platform/dates/OleDate.h"
#include "ui/base/LangText.h"
#include "ui/controls/XEdit.h"
#include "ui/dialogs/MessageBox.h"

#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The picker's range is the range of OLE dates.
const QDate kFirstDate(100, 1, 1);
const QDate kLastDate(9999, 12, 31);

// Invalid when the value lies outside the OLE range.
QDate DateFromOle(double value)
{
    platform::CivilTime civil;
    if (!platform::CivilFromOleDate(value, civil))
        return {};
    return QDate(civil.year, civil.month, civil.day);
}

double OleFromDate(const QDate& date)
{
    platform::CivilTime civil;
    civil.year = date.year();
    civil.month = date.month();
    civil.day = date.day();
    double value = 0;
    platform::OleDateFromCivil(civil, value);
    return value;
}

// The locale's short date with the whole year: a birth year in two digits
// could not be told from another century's.
QString FullYearDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // For example "dd.MM.yy" becomes "dd.MM.yyyy"; a format that already has "yyyy" stays as it
    // is.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

CXEdit* PromptEdit(const msg::CLanguageTable& language, const char* promptKey, QWidget* parent)
{
    auto* edit = new CXEdit(parent);
    edit->SetPrompt(LangText(language, promptKey));
    return edit;
}

void ShowField(CXEdit* edit, const std::string& text)
{
    if (text.empty())
        edit->ShowPrompt();
    else
        edit->SetText(QString::fromStdString(text));
}

std::string FieldText(const CXEdit* edit)
{
    return edit->Text().toStdString();
}

} // namespace

CContactDlg::CContactDlg(const msg::CLanguageTable& language, msg::CMessageDb& db, int currentGroupId,
                         std::int64_t contactId, QWidget* parent)
    : CDialogA(parent), language_(language), db_(db), currentGroup_(currentGroupId), contactId_(contactId)
{
    save_ = new QPushButton(LangText(language, "DLG_CONTACT_BTN_SAVE"), this);
    // As the default button, Save is pressed by Return in any single-line field, which runs
    // accept().
    save_->setDefault(true);
    auto* cancel = new QPushButton(LangText(language, "DLG_CONTACT_BTN_CANCEL"), this);
    connect(save_, &QPushButton::clicked, this, &CContactDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CContactDlg::reject);

    auto* upper = new QHBoxLayout;
    // The contact box takes three fifths of the spare width and the membership list two fifths.
    upper->addWidget(BuildContactBox(), 3);
    upper->addWidget(BuildMembershipBox(), 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(upper);
    layout->addWidget(BuildRemarkBox());
    layout->addLayout(buttons);
}

CContactDlg::~CContactDlg() = default;

QWidget* CContactDlg::BuildContactBox()
{
    auto* box = new QGroupBox(LangText(language_, "DLG_CONTACT_LBL_CONTACT"), this);
    title_ = new QComboBox(box);
    title_->setEditable(true);
    // A typed title is kept as text; the list holds the titles in use.
    title_->setInsertPolicy(QComboBox::NoInsert);
    name_ = PromptEdit(language_, "DLG_CONTACT_PROM_NAME", box);
    surname_ = PromptEdit(language_, "DLG_CONTACT_PROM_SURNAME", box);
    mobile_ = PromptEdit(language_, "DLG_CONTACT_PROM_MOBILE", box);
    country_ = PromptEdit(language_, "DLG_CONTACT_PROM_COUNTRY", box);
    email_ = PromptEdit(language_, "DLG_CONTACT_PROM_EMAIL", box);
    company_ = PromptEdit(language_, "DLG_CONTACT_PROM_COMPANY", box);

    dateCheck_ = new QCheckBox(box);
    dateEdit_ = new QDateEdit(box);
    dateEdit_->setCalendarPopup(true);
    dateEdit_->setDateRange(kFirstDate, kLastDate);
    dateEdit_->setDisplayFormat(FullYearDateFormat());
    dateEdit_->setAlignment(Qt::AlignRight);
    // The picker is usable only while the box is ticked; ShowBirthDate sets the starting state of
    // both.
    connect(dateCheck_, &QCheckBox::toggled, dateEdit_, &QWidget::setEnabled);
    auto* date = new QHBoxLayout;
    date->addWidget(dateCheck_);
    date->addWidget(dateEdit_, 1);

    auto* form = new QGridLayout(box);
    // Each pair is a label key and its control in row order; the null entry marks the birth-date
    // row, which gets the checkbox-and-picker layout instead of a single widget.
    const std::pair<const char*, QWidget*> fields[] = {
        {"DLG_CONTACT_LBL_TITLE", title_},     {"DLG_CONTACT_LBL_NAME", name_},
        {"DLG_CONTACT_LBL_SURNAME", surname_}, {"DLG_CONTACT_LBL_MOBILE", mobile_},
        {"DLG_CONTACT_LBL_DOB", nullptr},      {"DLG_CONTACT_LBL_COUNTRY", country_},
        {"DLG_CONTACT_LBL_EMAIL", email_},     {"DLG_CONTACT_LBL_COMPANY", company_},
    };
    int row = 0;
    for (const auto& [key, field] : fields) {
        form->addWidget(new QLabel(LangText(language_, key), box), row, 0);
        if (field)
            form->addWidget(field, row, 1);
        else
            form->addLayout(date, row, 1);
        ++row;
    }
    return box;
}

QWidget* CContactDlg::BuildMembershipBox()
{
    auto* box = new QGroupBox(LangText(language_, "DLG_CONTACT_LBL_MEMBERSHIP"), this);
    membership_ = new QTreeWidget(box);
    membership_->setHeaderHidden(true);
    membership_->setRootIsDecorated(false);
    membership_->setDragDropMode(QAbstractItemView::NoDragDrop);
    membership_->setSelectionBehavior(QAbstractItemView::SelectRows);
    membership_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    membership_->setIconSize(QSize(16, 16));
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(membership_);
    return box;
}

QWidget* CContactDlg::BuildRemarkBox()
{
    auto* box = new QGroupBox(LangText(language_, "DLG_CONTACT_LBL_REMARK"), this);
    remark_ = new QPlainTextEdit(box);
    remark_->setPlaceholderText(LangText(language_, "DLG_CONTACT_PROM_REMARK"));
    // Return makes a new line there; Tab still moves on to the buttons.
    remark_->setTabChangesFocus(true);
    // Four text lines high, plus a fixed 12 pixels.
    remark_->setFixedHeight(remark_->fontMetrics().lineSpacing() * 4 + 12);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(remark_);
    return box;
}

void CContactDlg::OnInitDialog()
{
    FillTitles();
    // Cleared first, so a new contact, or one whose row could not be read, shows empty fields.
    loaded_ = {};
    // A row that cannot be read leaves the fields empty; the dialog still opens.
    if (contactId_ != 0)
        db_.LoadContact(contactId_, loaded_);
    setWindowTitle(LangText(language_, contactId_ != 0 ? "DLG_CONTACT_EDIT" : "DLG_CONTACT_NEW"));
    // The saver gets the number as loaded, and it must be built here, after the load, because
    // accept() and ReloadList() both go through saver_.
    saver_ = std::make_unique<msg::CContactSaver>(db_, contactId_, currentGroup_, loaded_.gsm);
    ShowContact();
    FillMembership();
    title_->setFocus();
}

void CContactDlg::FillTitles()
{
    QStringList titles;
    for (const std::string& title : db_.ContactTitles())
        titles << QString::fromStdString(title);
    // Locale collation that ignores case; stable_sort keeps titles that compare equal, such as
    // "Dr" and "dr", in the order the database gave them.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(titles.begin(), titles.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    title_->clear();
    title_->addItems(titles);
}

void CContactDlg::ShowContact()
{
    // Adding the titles makes the first one current; clearing the index and then setting the edit
    // text shows the stored title even when it is not in the list.
    title_->setCurrentIndex(-1);
    title_->setEditText(QString::fromStdString(loaded_.title));
    ShowField(name_, loaded_.name);
    ShowField(surname_, loaded_.surname);
    ShowField(mobile_, loaded_.gsm);
    ShowField(country_, loaded_.country);
    ShowField(email_, loaded_.email);
    ShowField(company_, loaded_.company);
    SetRemarkText(QString::fromStdString(loaded_.remark));
    ShowBirthDate();
    // Taken only after every edit is filled, so it holds what the edits read back and not the raw
    // record.
    shownTexts_ = ReadTexts();
}

void CContactDlg::ShowBirthDate()
{
    const QDate stored = loaded_.birthDate ? DateFromOle(*loaded_.birthDate) : QDate();
    shownHasDate_ = stored.isValid();
    // With no stored date the picker starts at today, disabled, so ticking the box offers today's
    // date.
    shownDate_ = shownHasDate_ ? stored : QDate::currentDate();
    dateEdit_->setDate(shownDate_);
    // Read back from the picker, so that ReadBirthDate compares against exactly what the user saw.
    shownDate_ = dateEdit_->date();
    dateCheck_->setChecked(shownHasDate_);
    dateEdit_->setEnabled(shownHasDate_);
}

void CContactDlg::FillMembership()
{
    membership_->clear();
    for (const msg::GroupEntry& group : db_.ListGroups()) {
        auto* item = new QTreeWidgetItem(membership_, {QString::fromStdString(group.name)});
        // The group's pkid is kept on the item; ReadMembership and the current-group search below
        // read it back.
        item->setData(0, Qt::UserRole, static_cast<qint64>(group.pkid));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, loaded_.groups.Has(group.pkid) ? Qt::Checked : Qt::Unchecked);
        if (groupIcons_)
            item->setIcon(0, groupIcons_(group.iconId));
    }
    // With a group given, it is ticked for an edited contact as well as a new one; if no listed
    // group has that pkid, nothing changes.
    if (currentGroup_ < 0)
        return;
    for (int i = 0; i < membership_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = membership_->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toLongLong() == currentGroup_) {
            item->setCheckState(0, Qt::Checked);
            break;
        }
    }
}

void CContactDlg::accept()
{
    msg::ContactRecord contact = ReadContact();
    const std::string typed = FieldText(mobile_);
    bool takeOver = false;
    // Rejected keeps the dialog open with focus on the number. Taken asks first: "No" selects the
    // number for editing, "Yes" lets Save take the number over. Free saves at once.
    switch (saver_->CheckNumber(typed, contact.gsm, true)) {
    case msg::CContactSaver::NumberCheck::Rejected:
        mobile_->setFocus();
        return;
    case msg::CContactSaver::NumberCheck::Taken:
        if (!AskToOverwrite(contact.gsm)) {
            SelectMobile();
            return;
        }
        takeOver = true;
        break;
    case msg::CContactSaver::NumberCheck::Free:
        break;
    }
    // A failed write shows the message and leaves the dialog open with everything the user typed.
    if (!saver_->Save(contact, takeOver)) {
        CMessageBox::Show(this, LangText(language_, "DLG_CONTACT_ERR_INSERTFAILED"));
        return;
    }
    CDialogA::accept();
}

bool CContactDlg::ReloadList() const
{
    // False while saver_ does not exist, that is, before OnInitDialog.
    return saver_ && saver_->ReloadList();
}

msg::ContactRecord CContactDlg::ReadTexts() const
{
    msg::ContactRecord contact;
    // Takes the combo's text, so a typed title that is not in the list is kept too.
    contact.title = title_->currentText().toStdString();
    contact.name = FieldText(name_);
    contact.surname = FieldText(surname_);
    contact.country = FieldText(country_);
    contact.email = FieldText(email_);
    contact.company = FieldText(company_);
    contact.remark = RemarkText().toStdString();
    return contact;
}

msg::ContactRecord CContactDlg::ReadContact() const
{
    msg::ContactRecord contact = ReadTexts();
    // shownTexts_ against loaded_ lets the core tell the fields the user left as shown from the
    // ones edited.
    msg::KeepUntouchedTexts(contact, shownTexts_, loaded_);
    contact.birthDate = ReadBirthDate();
    contact.groups = ReadMembership();
    return contact;
}

std::optional<double> CContactDlg::ReadBirthDate() const
{
    // Unchanged tick and date return the stored value itself. For example, a stored value with a
    // time of day keeps that time, and a contact with no date stays nullopt even though the picker
    // shows today. A date changed and then changed back also counts as untouched.
    if (dateCheck_->isChecked() == shownHasDate_ && dateEdit_->date() == shownDate_)
        return loaded_.birthDate;
    if (!dateCheck_->isChecked())
        return std::nullopt;
    return OleFromDate(dateEdit_->date());
}

msg::GroupMasks CContactDlg::ReadMembership() const
{
    msg::GroupMasks masks;
    for (int i = 0; i < membership_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = membership_->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            masks.Set(item->data(0, Qt::UserRole).toLongLong());
    }
    return masks;
}

bool CContactDlg::AskToOverwrite(const std::string& number)
{
    const QString text =
        InsertValues(LangText(language_, "DLG_CONTACT_ERR_GSMEXISTS"), {QString::fromStdString(number)});
    return CMessageBox::Show(this, text, CMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void CContactDlg::SelectMobile()
{
    mobile_->setFocus();
    // Selecting the whole number lets the user's next keystrokes replace it.
    mobile_->selectAll();
}

QString CContactDlg::RemarkText() const
{
    return remark_->toPlainText();
}

void CContactDlg::SetRemarkText(const QString& text)
{
    remark_->setPlainText(text);
}
