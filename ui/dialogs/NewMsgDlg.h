#pragma once
// The new-message composer: one SMS text for any number of recipients.
// Recipients come from typed numbers (with contact suggestions), pasted
// lines, contacts chosen elsewhere and an edited draft; personalisation tags
// and stored templates go into the text through their menus. The tag menu is
// what the size and queuing rules read as the list of tags. Save and Send
// write one row per recipient into the Drafts or the Outbox; what follows a
// write (sending the Outbox at once, refreshing the folder counters) belongs
// to the caller, which hands the composer its hooks.

#include "ui/base/AppObjects.h"
#include "ui/dialogs/DialogA.h"

#include "core/compose/RecipientRow.h"
#include "core/text/TagMenu.h"

#include <cstdint>
#include <functional>
#include <string>

class CACEdit;
class CCommandRun;
class CEditableListCtrl;
class CInfoStatic;
class CXEdit;
class CXTextEdit;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;

class CNewMsgDlg : public CDialogA, public msg::ITagMenu {
    Q_OBJECT
public:
    // Command ids of the composer's menus.
    static constexpr int kCmdCut = 32796;
    static constexpr int kCmdCopy = 32797;
    static constexpr int kCmdPaste = 32781;
    static constexpr int kCmdDelete = 32777;
    static constexpr int kCmdSelectAll = 32798;
    static constexpr int kCmdNewTemplate = 32904;
    static constexpr int kCmdLoadFromPhonebook = 1004;
    static constexpr int kCmdLoadFromDataFile = 1006;
    static constexpr int kCmdFirstTag = 34000;
    static constexpr int kCmdFirstTemplate = 36000;

    // A negative draft id opens an empty message, any other that draft.
    explicit CNewMsgDlg(const AppObjects& app, std::int64_t draftId = -1, QWidget* parent = nullptr);
    ~CNewMsgDlg() override;

    // ---- Set by a caller before DoModal ----
    // Adds the contact of the number, or the bare number when no contact has
    // it; a number the phone-number rule refuses adds nothing.
    void AddRecipientByNumber(const std::string& number);
    void AppendRecipientRow(const std::string& gsm, const std::string& title, const std::string& name,
                            const std::string& surname);
    void SetMessageText(const std::string& text);
    // A contact query the program built (contacts folder column order); its
    // contacts become recipients when the dialog opens.
    void SetPresetContactQuery(std::string query) { presetQuery_ = std::move(query); }

    // Runs the send of the Outbox (with its progress) over the composer, after
    // a Send while logged in.
    void SetSendNow(std::function<void(QWidget* owner)> sendNow) { sendNow_ = std::move(sendNow); }
    // Told after every successful write: folder counts have changed.
    void SetFoldersChanged(std::function<void()> changed) { foldersChanged_ = std::move(changed); }

    void AddBrowsedContacts(const std::string& query);
    // The same with the contacts read on a store worker (the phone book's
    // OK may name every contact): the composer waits, greyed with the wait
    // cursor, and keeps painting; it stays greyed while the list grows by
    // them in steps (LoadingContacts).
    void LoadBrowsedContacts(const std::string& query);
    void UpdateRecipientTotal();
    void BuildTagMenu();
    void BuildTemplateMenu();

    // ---- The tag menu as the coding rules read it ----
    int ItemCount() const override;
    bool IsTagItem(int position) const override;
    std::u16string ItemText(int position) const override;

    // ---- Commands ----
    // False when the typed number was refused (its box shown).
    bool OnAddTypedNumber();
    void OnSaveToDrafts() { SaveMessages(false); }
    void OnSend() { SaveMessages(true); }
    // Checks the message and writes it for every recipient; ends with IDOK
    // once written, stays open on every check and failure.
    void SaveMessages(bool send);
    void OnNewTemplate();
    // Replaces the recipients and the tag columns by the rows of a data file.
    void OnImportRecipients();
    void OnSenderChange();
    void OnCut();
    void OnCopy();
    void OnPaste();
    void OnDelete();
    void OnSelectAll();
    void ShowListMenu(const QPoint& globalPos);
    void ShowTagMenu(const QPoint& globalPos);

    std::int64_t DraftId() const { return draftId_; }
    // Whether the last Save or Send was a Send (the rows went to the Outbox).
    bool SendFlag() const { return sendFlag_; }
    // Coding of the text as the size line shows it: 0 N/A, 1 GSM7, 2 UTF16.
    int Coding() const { return coding_; }
    CACEdit* RecipientEdit() const { return recipientEdit_; }
    CEditableListCtrl* RecipientList() const { return list_; }
    CXTextEdit* MessageEdit() const { return messageEdit_; }
    CXEdit* BatchEdit() const { return batchEdit_; }
    CXEdit* SenderEdit() const { return senderEdit_; }
    QComboBox* SenderCombo() const { return senderCombo_; }
    CInfoStatic* TotalLine() const { return totalLine_; }
    CInfoStatic* SizeLine() const { return sizeLine_; }
    QLabel* CodingLine() const { return codingLine_; }
    QPushButton* AddButton() const { return addButton_; }
    QPushButton* ToButton() const { return toButton_; }
    QPushButton* TagButton() const { return tagButton_; }
    QPushButton* TemplateButton() const { return templateButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    QPushButton* SaveButton() const { return saveButton_; }
    QPushButton* SendButton() const { return sendButton_; }
    // The read of the phone book's chosen contacts, while it runs.
    CCommandRun* ContactsRead() const { return contactsRead_; }
    // True until the chosen contacts are read and listed (the list grows in steps).
    bool LoadingContacts() const;
    QMenu* TagMenu() const { return tagMenu_; }
    QMenu* TemplateMenu() const { return templateMenu_; }
    QMenu* ListMenu() const { return listMenu_; }
    QMenu* RecipientsMenu() const { return recipientsMenu_; }

protected:
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildControls();
    void BuildLayout();
    void BuildFixedMenus();
    void FillSenders();
    void LoadDraft();
    void UpdateListMenu();
    // Recomputes the size and coding lines of the text.
    void UpdateSizeInfo();
    // The alphanumeric entry (always the last) is chosen: the custom sender
    // edit shows, and its text is the sender.
    bool IsCustomSenderChosen() const;
    bool CheckCustomSender();
    bool ConfirmEmptyText(bool send);
    void InsertIntoMessage(const QString& text);
    void ShowMenuUnder(QMenu* menu, QWidget* button);
    void Localize(QMenu* menu) const;
    bool FilterMessageEditKey(QKeyEvent* e);
    bool FilterListKey(QKeyEvent* e);
    QString Text(const char* key) const;
    QString AlphanumericText() const;

    AppObjects app_;
    std::int64_t draftId_;
    std::string presetQuery_;
    int coding_ = 1;
    bool sendFlag_ = false;
    std::function<void(QWidget*)> sendNow_;
    std::function<void()> foldersChanged_;
    CCommandRun* contactsRead_ = nullptr;

    CACEdit* recipientEdit_;
    CEditableListCtrl* list_;
    CXTextEdit* messageEdit_;
    CXEdit* batchEdit_;
    CXEdit* senderEdit_;
    QComboBox* senderCombo_;
    CInfoStatic* sizeLine_;
    CInfoStatic* totalLine_;
    QLabel* codingLine_;
    QLabel* recipientsLabel_;
    QLabel* messageLabel_;
    QLabel* optionalLabel_;
    QLabel* senderLabel_;
    QLabel* batchLabel_;
    QPushButton* toButton_;
    QPushButton* addButton_;
    QPushButton* tagButton_;
    QPushButton* templateButton_;
    QPushButton* cancelButton_;
    QPushButton* saveButton_;
    QPushButton* sendButton_;
    QMenu* recipientsMenu_;
    QMenu* listMenu_;
    QMenu* tagMenu_;
    QMenu* templateMenu_;
};
