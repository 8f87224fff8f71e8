#pragma once
// Creates an address-book contact or edits one, with its group membership.
// The save itself (number check, row to write, reload decision) is the core's
// CContactSaver; the dialog reads its controls and asks the user in between.
//
// Callers run it with DoModal(); after IDOK (QDialog::Accepted), ReloadList()
// tells whether the caller must reload its contact list (the written row is
// not the one it showed, or the contact left the group it lists) or may
// refresh the edited row alone.

#include "core/db/ContactRecord.h"
#include "ui/dialogs/DialogA.h"

#include <QDate>
#include <QIcon>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CXEdit;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace msg {
class CContactSaver;
class CLanguageTable;
class CMessageDb;
} // namespace msg

class CContactDlg : public CDialogA {
    Q_OBJECT
public:
    // The icon of a group by its iconId; a null icon shows none.
    using GroupIconFn = std::function<QIcon(int iconId)>;

    // currentGroupId: the group the caller lists (negative for none); a new
    // contact starts in it. contactId: 0 for a new contact, else its pkid.
    CContactDlg(const msg::CLanguageTable& language, msg::CMessageDb& db, int currentGroupId,
                std::int64_t contactId, QWidget* parent = nullptr);
    ~CContactDlg() override;

    // Set before DoModal; without it the groups show no icon.
    void SetGroupIcons(GroupIconFn icons) { groupIcons_ = std::move(icons); }

    bool ReloadList() const;

    QComboBox* TitleCombo() const { return title_; }
    CXEdit* NameEdit() const { return name_; }
    CXEdit* SurnameEdit() const { return surname_; }
    CXEdit* MobileEdit() const { return mobile_; }
    CXEdit* CountryEdit() const { return country_; }
    CXEdit* EmailEdit() const { return email_; }
    CXEdit* CompanyEdit() const { return company_; }
    QPlainTextEdit* RemarkEdit() const { return remark_; }
    // Ticked: the contact has a birth date.
    QCheckBox* DateCheck() const { return dateCheck_; }
    QDateEdit* DateEdit() const { return dateEdit_; }
    QTreeWidget* MembershipTree() const { return membership_; }
    QPushButton* SaveButton() const { return save_; }

    // Save: writes the contact and closes, or stays with the reason shown.
    void accept() override;

protected:
    void OnInitDialog() override;

private:
    QWidget* BuildContactBox();
    QWidget* BuildMembershipBox();
    QWidget* BuildRemarkBox();
    void FillTitles();
    void FillMembership();
    void ShowContact();
    void ShowBirthDate();
    msg::ContactRecord ReadContact() const;
    // The text fields as the edits hold them now.
    msg::ContactRecord ReadTexts() const;
    std::optional<double> ReadBirthDate() const;
    msg::GroupMasks ReadMembership() const;
    bool AskToOverwrite(const std::string& number);
    void SelectMobile();

    // The remark is the one multi-line field; these two are its only users.
    QString RemarkText() const;
    void SetRemarkText(const QString& text);

    const msg::CLanguageTable& language_;
    msg::CMessageDb& db_;
    const int currentGroup_;
    const std::int64_t contactId_;
    GroupIconFn groupIcons_;
    msg::ContactRecord loaded_;
    std::unique_ptr<msg::CContactSaver> saver_;
    // What the picker showed after loading: an untouched picker keeps the
    // stored value exactly, whatever of it the picker can show.
    bool shownHasDate_ = false;
    QDate shownDate_;
    // The same for the text fields: what the edits read right after loading.
    msg::ContactRecord shownTexts_;

    QComboBox* title_;
    CXEdit* name_;
    CXEdit* surname_;
    CXEdit* mobile_;
    CXEdit* country_;
    CXEdit* email_;
    CXEdit* company_;
    QPlainTextEdit* remark_;
    QCheckBox* dateCheck_;
    QDateEdit* dateEdit_;
    QTreeWidget* membership_;
    QPushButton* save_;
};
