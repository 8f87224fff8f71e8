/*
 * Composes new messages and edits drafts: a recipient list, the message text, a sender choice and
 * a batch name, which Save and Send queue into the message database in one transaction.
 * Construction builds the widgets, layout and fixed menus; OnInitDialog then fills the senders,
 * columns and an existing draft, so the sender combo is ready before a draft's sender is matched
 * against it. Recipients come from typed numbers, the phone-book browser (read off the window's
 * thread through contactsRead_, with the dialog disabled until the rows are in), data files and
 * the clipboard, and changes refresh the recipient total. The tag and template menus are rebuilt
 * each time they open, and keys and right clicks on the edits and the list are handled by one
 * event filter.
 */
#include "ui/dialogs/NewMsgDlg.h"

#include "ui/dialogs/ImportFile.h"
#include "ui/lists/CommandRun.h"

#include "core/compose/ComposeQueries.h"
#include "core/compose/DraftSender.h"
#include "core/compose/QueueMessages.h"
#include "core/listread/ListReader.h"
#include "core/compose/RecipientText.h"
#include "core/compose/SmsParts.h"
#include "core/db/MessageDb.h"
#include "core/gateway/TcpIpClient.h"
#include "core/lang/LanguageTable.h"
#include "core/text/SmsCoding.h"
#include "core/text/TextRules.h"
#include "core/worker/BackgroundFree.h"
#include "ui/base/LangText.h"
#include "ui/base/MenuIconTable.h"
#include "ui/base/PopupMenu.h"
#include "ui/controls/ACEdit.h"
#include "ui/controls/DropDownButton.h"
#include "ui/controls/EditableListCtrl.h"
#include "ui/controls/InfoStatic.h"
#include "ui/controls/RecipientModel.h"
#include "ui/controls/XEdit.h"
#include "ui/dialogs/BrowseDlg.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/TemplateDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Width given to each tag column that an imported data file adds after the four fixed columns.
constexpr int kTagColumnWidth = 90;

// Property names set on menu actions: tag items keep the text they insert, template items the
// template's pkid; IsTagItem and ItemText read the tag property back to tell tags from the edit
// commands.
constexpr char kTagTextProperty[] = "tagText";
constexpr char kTemplatePkidProperty[] = "templatePkid";

// The recipient columns every composer starts with: key and width.
const struct {
    // The position in this array is the column index, matching the gsm, title, name, surname order
    // in which recipient rows are built.
    const char* key;
    int width;
} kRecipientColumns[] = {{"LV_CONTACTS_GSM", 100}, {"LV_CONTACTS_TITLE", 40},
                         {"LV_CONTACTS_NAME", 90}, {"LV_CONTACTS_SURNAME", 90}};

// Tags the action with a command id, which UpdateListMenu later reads back through CommandId to
// decide what to enable.
QAction* AddCommand(QMenu* menu, const QString& caption, int id)
{
    QAction* action = menu->addAction(caption);
    SetCommandId(action, id);
    return action;
}

// Wraps a column caption in guillemets, e.g. Name becomes «Name»; the same text is shown in the
// tag menu and inserted into the message.
QString TagText(const QString& caption)
{
    return QStringLiteral("\u00AB") + caption + QStringLiteral("\u00BB");
}

// Returns the button so each one can be created and made plain in one expression.
QPushButton* PlainButton(QPushButton* button)
{
    // No button answers Return: Return never ends the composer.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

// Any negative draftId folds to -1, which OnInitDialog reads as a new message rather than a draft
// to load.
CNewMsgDlg::CNewMsgDlg(const AppObjects& app, std::int64_t draftId, QWidget* parent)
    : CDialogA(parent), app_(app), draftId_(draftId < 0 ? -1 : draftId)
{
    // Runs the phone-book read of LoadBrowsedContacts; the destructor abandons whatever read it
    // still has running.
    contactsRead_ = new CCommandRun(this);
    BuildControls();
    BuildLayout();
    BuildFixedMenus();
}

CNewMsgDlg::~CNewMsgDlg()
{
    // A phone book still being read is of no use now.
    contactsRead_->Abandon();
}

// An empty string when no language table is loaded, so every caption still builds without one.
QString CNewMsgDlg::Text(const char* key) const
{
    return app_.language ? LangText(*app_.language, key) : QString();
}

// The caption of the last sender entry; FillSenders compares the registered names against it.
QString CNewMsgDlg::AlphanumericText() const
{
    return Text("Alphanumeric");
}

void CNewMsgDlg::BuildControls()
{
    recipientsLabel_ = new QLabel(Text("DLG_MSG_LBL_RECIPIENTS"), this);
    messageLabel_ = new QLabel(Text("DLG_MSG_LBL_MESSAGE"), this);
    optionalLabel_ = new QLabel(Text("DLG_MSG_LBL_OPTIONAL"), this);
    senderLabel_ = new QLabel(Text("DLG_MSG_LBL_SENDER"), this);
    batchLabel_ = new QLabel(Text("DLG_MSG_LBL_BATCH"), this);

    recipientEdit_ = new CACEdit(this);
    list_ = new CEditableListCtrl(this);
    // Right clicks on the list arrive as customContextMenuRequested and are answered by
    // ShowListMenu.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    messageEdit_ = new CXTextEdit(this);
    messageEdit_->SetPrompt(Text("DLG_MSG_PROM_SMS"));
    // The message has no built-in menu: a right press on its viewport opens the tag menu through
    // eventFilter instead.
    messageEdit_->setContextMenuPolicy(Qt::NoContextMenu);
    batchEdit_ = new CXEdit(this);
    batchEdit_->SetPrompt(Text("DLG_MSG_PROM_BATCH"));
    senderEdit_ = new CXEdit(this);
    senderEdit_->SetPrompt(Text("DLG_MSG_PROM_SENDER"));
    // Shown only while the last, custom sender entry is chosen.
    senderEdit_->hide();
    senderCombo_ = new QComboBox(this);
    sizeLine_ = new CInfoStatic(this);
    totalLine_ = new CInfoStatic(this);
    codingLine_ = new QLabel(this);

    toButton_ = PlainButton(new QPushButton(Text("DLG_MSG_BTN_IMPORT"), this));
    addButton_ = PlainButton(new QPushButton(Text("DLG_MSG_BTN_ADDCONTACT"), this));
    tagButton_ = PlainButton(new CDropDownButton(Text("DLG_MSG_BTN_TAGS"), this));
    templateButton_ = PlainButton(new QPushButton(Text("DLG_MSG_BTN_TEMPLATES"), this));
    cancelButton_ = PlainButton(new QPushButton(Text("DLG_MSG_BTN_CANCEL"), this));
    saveButton_ = PlainButton(new QPushButton(Text("DLG_MSG_BTN_SAVE"), this));
    sendButton_ = PlainButton(new QPushButton(Text("DLG_MSG_BTN_SEND"), this));

    connect(addButton_, &QPushButton::clicked, this, &CNewMsgDlg::OnAddTypedNumber);
    connect(toButton_, &QPushButton::clicked, this, [this] { ShowMenuUnder(recipientsMenu_, toButton_); });
    // Both menus are rebuilt just before they show, so they follow the current columns, focus and
    // stored templates.
    connect(tagButton_, &QPushButton::clicked, this, [this] {
        BuildTagMenu();
        ShowMenuUnder(tagMenu_, tagButton_);
    });
    connect(templateButton_, &QPushButton::clicked, this, [this] {
        BuildTemplateMenu();
        ShowMenuUnder(templateMenu_, templateButton_);
    });
    connect(cancelButton_, &QPushButton::clicked, this, &CNewMsgDlg::reject);
    connect(saveButton_, &QPushButton::clicked, this, &CNewMsgDlg::OnSaveToDrafts);
    connect(sendButton_, &QPushButton::clicked, this, &CNewMsgDlg::OnSend);
    // activated fires only on a user's choice, not on setCurrentIndex, so OnInitDialog and
    // LoadDraft set the custom field's state themselves.
    connect(senderCombo_, &QComboBox::activated, this, &CNewMsgDlg::OnSenderChange);
    // The size and coding lines follow every edit of the message.
    connect(messageEdit_, &QPlainTextEdit::textChanged, this, &CNewMsgDlg::UpdateSizeInfo);
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowListMenu(list_->viewport()->mapToGlobal(pos)); });
    // Any path that inserts rows updates the total; removals are not connected, so OnDelete and
    // OnPaste call UpdateRecipientTotal themselves.
    connect(&list_->Model(), &QAbstractItemModel::rowsInserted, this, &CNewMsgDlg::UpdateRecipientTotal);

    // The filter catches Ctrl shortcuts in the message, Delete and Ctrl shortcuts in the list,
    // Return in the recipient field, and right presses on the message's viewport, a separate
    // widget from the edit itself.
    messageEdit_->installEventFilter(this);
    messageEdit_->viewport()->installEventFilter(this);
    list_->installEventFilter(this);
    recipientEdit_->installEventFilter(this);
}

void CNewMsgDlg::BuildLayout()
{
    auto* recipientsRow = new QHBoxLayout;
    recipientsRow->addWidget(recipientsLabel_);
    recipientsRow->addWidget(recipientEdit_, 1);
    recipientsRow->addWidget(addButton_);
    recipientsRow->addWidget(toButton_);

    auto* messageRow = new QHBoxLayout;
    messageRow->addWidget(messageLabel_);
    messageRow->addStretch();
    messageRow->addWidget(tagButton_);
    messageRow->addWidget(templateButton_);

    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(sizeLine_, 1);
    sizeRow->addWidget(codingLine_);

    auto* optional = new QGridLayout;
    optional->addWidget(optionalLabel_, 0, 0, 1, 3);
    optional->addWidget(senderLabel_, 1, 0);
    optional->addWidget(senderCombo_, 1, 1);
    optional->addWidget(senderEdit_, 1, 2);
    optional->addWidget(batchLabel_, 2, 0);
    optional->addWidget(batchEdit_, 2, 1, 1, 2);
    optional->setColumnStretch(2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton_);
    buttons->addWidget(sendButton_);
    buttons->addWidget(cancelButton_);

    // The recipient list and the message share the spare height equally, stretch 2 each.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(recipientsRow);
    layout->addWidget(list_, 2);
    layout->addWidget(totalLine_);
    layout->addLayout(messageRow);
    layout->addWidget(messageEdit_, 2);
    layout->addLayout(sizeRow);
    layout->addLayout(optional);
    layout->addLayout(buttons);
    resize(560, 560);
}

void CNewMsgDlg::BuildFixedMenus()
{
    // The two ways to bring recipients in, straight in the button's menu.
    recipientsMenu_ = new QMenu(this);
    ConnectCommand(AddCommand(recipientsMenu_, QStringLiteral("Load from phonebook"), kCmdLoadFromPhonebook),
            this, [this] {
                // Without a language table or database the browser cannot be built, so the command
                // does nothing.
                if (!app_.language || !app_.db)
                    return;
                CBrowseDlg browser(*app_.language, *app_.db, this);
                // An accepted browser hands over its selection query, which LoadBrowsedContacts
                // reads off the window's thread.
                if (browser.DoModal() == QDialog::Accepted)
                    LoadBrowsedContacts(browser.SelectionQuery());
            });
    ConnectCommand(AddCommand(recipientsMenu_, QStringLiteral("Load from data file"), kCmdLoadFromDataFile), this,
                   [this] { OnImportRecipients(); });
    // Translation and icons are applied once here, since this menu never changes.
    Localize(recipientsMenu_);

    // Its commands call the same handlers as the list's Ctrl shortcuts in FilterListKey.
    listMenu_ = new QMenu(this);
    ConnectCommand(AddCommand(listMenu_, QStringLiteral("Cut"), kCmdCut), this, [this] { OnCut(); });
    ConnectCommand(AddCommand(listMenu_, QStringLiteral("Copy"), kCmdCopy), this, [this] { OnCopy(); });
    ConnectCommand(AddCommand(listMenu_, QStringLiteral("Paste"), kCmdPaste), this, [this] { OnPaste(); });
    listMenu_->addSeparator();
    ConnectCommand(AddCommand(listMenu_, QStringLiteral("Delete"), kCmdDelete), this, [this] { OnDelete(); });
    listMenu_->addSeparator();
    ConnectCommand(AddCommand(listMenu_, QStringLiteral("Select All"), kCmdSelectAll), this, [this] { OnSelectAll(); });
    Localize(listMenu_);

    // Both start empty; BuildTagMenu and BuildTemplateMenu refill them each time they open.
    tagMenu_ = new QMenu(this);
    templateMenu_ = new QMenu(this);
}

// Each step is skipped when its table is absent, leaving the English captions or no icons.
void CNewMsgDlg::Localize(QMenu* menu) const
{
    if (app_.language)
        TranslateMenu(menu, *app_.language);
    if (app_.menuIcons)
        app_.menuIcons->SetMenuIcons(menu);
}

// Runs once before the dialog shows; senders are filled before LoadDraft so the draft's sender can
// be matched against the combo entries.
void CNewMsgDlg::OnInitDialog()
{
    FillSenders();
    // The prompt appears only over an empty message, so a text set before showing keeps its place.
    if (messageEdit_->Text().isEmpty())
        messageEdit_->ShowPrompt();
    batchEdit_->ShowPrompt();
    senderEdit_->ShowPrompt();
    // FillSenders always leaves at least the alphanumeric entry, so the first sender gets
    // selected.
    senderCombo_->setCurrentIndex(senderCombo_->count() > 0 ? 0 : -1);
    // Called directly because setCurrentIndex emits no activated; with only the alphanumeric
    // entry, index 0 is also the last, so the custom field shows.
    OnSenderChange();
    for (int i = 0; i < int(std::size(kRecipientColumns)); ++i)
        list_->InsertColumnIfNew(Text(kRecipientColumns[i].key), i, kRecipientColumns[i].width);

    if (draftId_ < 0)
        setWindowTitle(Text("DLG_MSG_NEW"));
    else
        LoadDraft();

    UpdateRecipientTotal();
    UpdateSizeInfo();
    // A query handed in before showing is read here on this thread, unlike the worker read of
    // LoadBrowsedContacts.
    if (!presetQuery_.empty())
        AddBrowsedContacts(presetQuery_);

    recipientEdit_->Init(app_.db);
    recipientEdit_->setFocus();
    // Built now so ItemCount, IsTagItem and ItemText have a menu to read before the tag button is
    // first pressed.
    BuildTagMenu();
    // Measured again now that the tag menu exists; DetectCoding is given this dialog, whose
    // ItemCount, IsTagItem and ItemText read that menu.
    UpdateSizeInfo();
}

void CNewMsgDlg::FillSenders()
{
    senderCombo_->clear();
    std::vector<std::string> names;
    if (app_.gateway)
        names = app_.gateway->SenderNames();
    // The alphanumeric entry is always the last, also before any login.
    const std::string alphanumeric = AlphanumericText().toStdString();
    // E.g. names {A, B} become {A, B, alphanumeric caption}; a list already ending in that caption
    // is left as is, so the entry is never doubled.
    if (names.empty() || names.back() != alphanumeric)
        names.push_back(alphanumeric);
    for (const auto& name : names)
        senderCombo_->addItem(QString::fromStdString(name));
}

void CNewMsgDlg::LoadDraft()
{
    setWindowTitle(Text("DLG_MSG_EDIT"));
    if (!app_.db)
        return;
    // A missing draft leaves the dialog empty apart from the edit title.
    const auto draft = msg::ReadDraft(*app_.db, draftId_);
    if (!draft)
        return;
    // The draft's single number goes through the same check as a typed one; an invalid number adds
    // no row.
    AddRecipientByNumber(draft->to);
    messageEdit_->SetText(QString::fromStdString(draft->message));
    batchEdit_->SetText(QString::fromStdString(draft->batch));

    // Sender captions are copied into plain strings; ChooseDraftSender returns the combo index and
    // whether the stored sender belongs in the custom field.
    std::vector<std::string> senders;
    for (int i = 0; i < senderCombo_->count(); ++i)
        senders.push_back(senderCombo_->itemText(i).toStdString());
    const msg::SenderChoice choice = msg::ChooseDraftSender(senders, draft->from);
    senderCombo_->setCurrentIndex(choice.index);
    senderEdit_->setVisible(choice.custom);
    if (choice.custom)
        senderEdit_->SetText(QString::fromStdString(draft->from));

    // Makes the first row current without selecting it, so keyboard work on the list starts at the
    // top.
    if (list_->RowCount() > 0)
        list_->selectionModel()->setCurrentIndex(list_->model()->index(0, 0), QItemSelectionModel::NoUpdate);
    list_->setFocus();
    list_->viewport()->update();
}

// With entries {A, B, alphanumeric}, only index 2 is custom; an empty combo never has a custom
// sender.
bool CNewMsgDlg::IsCustomSenderChosen() const
{
    // One test for showing, checking and using the custom sender: a
    // registered sender that merely begins with the entry's words is no
    // custom sender.
    return senderCombo_->count() > 0 && senderCombo_->currentIndex() == senderCombo_->count() - 1;
}

// Picking the custom entry clears any earlier custom name, so it always starts empty.
void CNewMsgDlg::OnSenderChange()
{
    if (IsCustomSenderChosen()) {
        senderEdit_->SetText(QString());
        senderEdit_->show();
        senderEdit_->setFocus();
    } else {
        senderEdit_->hide();
    }
}

// CheckPhoneNumber gives 0 on success and writes the normalised form; a number found in the phone
// book brings its title, name and surname, otherwise only the number is added.
void CNewMsgDlg::AddRecipientByNumber(const std::string& number)
{
    std::string normalised;
    if (msg::CheckPhoneNumber(&normalised, number, false) != 0)
        return;
    std::optional<msg::RecipientRow> contact;
    if (app_.db)
        contact = msg::FindRecipientByGsm(*app_.db, normalised);
    if (contact)
        AppendRecipientRow(contact->At(0), contact->At(1), contact->At(2), contact->At(3));
    else
        AppendRecipientRow(normalised, {}, {}, {});
}

void CNewMsgDlg::AppendRecipientRow(const std::string& gsm, const std::string& title, const std::string& name,
                                    const std::string& surname)
{
    list_->AppendRows({msg::RecipientRow{gsm, title, name, surname}});
}

void CNewMsgDlg::SetMessageText(const std::string& text)
{
    messageEdit_->SetText(QString::fromStdString(text));
}

// Reads synchronously on this thread; an empty query or no database adds nothing.
void CNewMsgDlg::AddBrowsedContacts(const std::string& query)
{
    if (query.empty() || !app_.db)
        return;
    list_->AppendRows(msg::ReadContactRecipients(*app_.db, query));
    UpdateRecipientTotal();
}

// Only one read at a time: a request while contactsRead_ is busy is dropped, not queued.
void CNewMsgDlg::LoadBrowsedContacts(const std::string& query)
{
    if (query.empty() || !app_.db || contactsRead_->Busy())
        return;
    // Whoever lets go of the rows last (the list, or the close that drops
    // the ending), a million of them are not freed on the window's thread.
    auto rows = msg::MakeSharedFreedInBackground<msg::RecipientRows>();
    // Length of the longest number, found on the worker together with the rows and handed to
    // GrowRows.
    auto longest = std::make_shared<std::size_t>(0);
    setEnabled(false);   // nothing to edit or send until the recipients are in
    // The first callback fills rows and longest from the store it is handed, leaving rows empty
    // when that store is null; the second moves them into the list, which calls back to re-enable
    // the dialog once it has taken them all in.
    contactsRead_->Start(
        *app_.db, false,
        [rows, longest, query](msg::CMessageDb* store) {
            if (store)
                *rows = msg::ReadContactRecipients(*store, query);
            *longest = msg::LongestNumberRow(*rows);
        },
        [this, rows, longest] {
            list_->GrowRows(std::move(*rows), *longest, [this] {
                setEnabled(true);
                UpdateRecipientTotal();
            });
        });
}

// True from the start of a phone-book read until the list has taken in all its rows.
bool CNewMsgDlg::LoadingContacts() const
{
    return contactsRead_->Busy() || list_->Growing();
}

// SetType gets 1 with recipients and 2 with none; e.g. three rows give type 1 and the count 3
// inserted into the total text.
void CNewMsgDlg::UpdateRecipientTotal()
{
    const int count = list_->RowCount();
    InvalidateUnderWindow(totalLine_);
    totalLine_->SetType(count > 0 ? 1 : 2);
    totalLine_->setText(InsertValues(Text("DLG_MSG_TXT_TOTALRECIPIENTS"), {QString::number(count)}));
}

// The coding is detected first, because MeasureSmsParts counts the remaining characters and parts
// for that coding.
void CNewMsgDlg::UpdateSizeInfo()
{
    const std::u16string text = messageEdit_->Text().toStdU16String();
    coding_ = msg::DetectCoding(this, text);
    const msg::SmsParts parts = msg::MeasureSmsParts(text, coding_);
    InvalidateUnderWindow(sizeLine_);
    if (coding_ == msg::kCodingTags) {
        // Each recipient's text is measured when it is written.
        const QString unknown = QString::fromLatin1(msg::CodingName(msg::kCodingTags));
        sizeLine_->SetType(0);
        sizeLine_->setText(InsertValues(Text("DLG_MSG_TXT_SMSINFO"), {unknown, unknown}));
    } else {
        // An empty text gets type 2; otherwise type 1 with the remaining characters and the number
        // of parts.
        sizeLine_->SetType(parts.length > 0 ? 1 : 2);
        sizeLine_->setText(InsertValues(Text("DLG_MSG_TXT_SMSINFO"),
                                        {QString::number(parts.remaining), QString::number(parts.parts)}));
    }
    // The coding line is rewritten for every coding, the tags case included.
    codingLine_->setText(
        InsertValues(Text("DLG_MSG_TXT_CODINGINFO"), {QString::fromLatin1(msg::CodingName(coding_))}));
}

// A number taken from the autocompletion list wins over the typed text; an invalid number is
// reported and gives false, which stops SaveMessages.
bool CNewMsgDlg::OnAddTypedNumber()
{
    const QString typed = recipientEdit_->text();
    const QString taken = recipientEdit_->TakenNumber();
    std::string number;
    if (msg::CheckPhoneNumber(&number, (taken.isEmpty() ? typed : taken).toStdString(), false) != 0) {
        CMessageBox::Show(this, Text("DLG_MSG_ERR_PHONENUM"));
        return false;
    }
    AddRecipientByNumber(number);
    // Cleared only on success, so a refused number stays in the field to be corrected.
    recipientEdit_->clear();
    UpdateRecipientTotal();
    return true;
}

// ---- Save and Send ----

bool CNewMsgDlg::CheckCustomSender()
{
    // Each problem maps to its message key; None returns before any box is shown.
    const char* key = nullptr;
    switch (msg::CheckCustomSender(senderEdit_->Text().toStdU16String())) {
    case msg::CustomSenderProblem::None: return true;
    case msg::CustomSenderProblem::Empty: key = "DLG_MSG_ERR_ALPHANUMERICEMPTY"; break;
    case msg::CustomSenderProblem::Numeric: key = "DLG_MSG_ERR_ALPHANUMERIC_NUMERIC"; break;
    case msg::CustomSenderProblem::TooLong: key = "DLG_MSG_ERR_ALPHANUMERIC_TOOBIG"; break;
    }
    CMessageBox::Show(this, Text(key), CMessageBox::Icon::Warning);
    senderEdit_->setFocus();
    return false;
}

// An empty message needs a Yes; No is the default button, so Enter keeps the user in the composer.
bool CNewMsgDlg::ConfirmEmptyText(bool send)
{
    if (!messageEdit_->Text().isEmpty())
        return true;
    return CMessageBox::Show(this, Text(send ? "DLG_MSG_SENDCONFIRMATION" : "DLG_MSG_SAVECONFIRMATION"),
                             CMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No, QString(),
                             QMessageBox::No) == QMessageBox::Yes;
}

void CNewMsgDlg::SaveMessages(bool send)
{
    // sendFlag_ is set first and stays set even when a check below stops the save.
    sendFlag_ = send;
    // Commits a cell edit in progress, so the rows read below hold the typed value.
    list_->FinishEdit();
    // A refused typed number stops here: the user meant that recipient too.
    if (!recipientEdit_->text().isEmpty() && !OnAddTypedNumber()) {
        recipientEdit_->setFocus();
        return;
    }
    if (list_->RowCount() == 0) {
        CMessageBox::Show(this, Text("DLG_MSG_ERR_NORECIPIENTS"), CMessageBox::Icon::Error);
        recipientEdit_->setFocus();
        return;
    }
    // The custom sender is checked before the empty-text question, so a bad sender is reported
    // without asking; with no database the save stops without a message.
    if ((IsCustomSenderChosen() && !CheckCustomSender()) || !ConfirmEmptyText(send) || !app_.db)
        return;

    const QString message = messageEdit_->Text();
    msg::QueueRequest request;
    request.toOutbox = send;
    // The custom field's text when the last entry is chosen, otherwise the caption of the chosen
    // registered sender.
    request.sender = (IsCustomSenderChosen() ? senderEdit_->Text() : senderCombo_->currentText()).toStdString();
    request.message = message.toStdString();
    request.batch = batchEdit_->Text().toStdString();
    request.draftId = draftId_;
    // The same detection as the size line, this time filling request.tags for the queue.
    msg::DetectCoding(this, message.toStdU16String(), &request.tags);
    // Points at the list's own rows rather than a copy; they must stay unchanged until
    // QueueMessages returns.
    request.rows = &list_->Rows();
    // Kept so the title can be put back once the progress captions end, on success and failure
    // alike.
    const QString caption = windowTitle();
    // Only the caption changes while the transaction is open: no box, no
    // event processing, so nothing else can join it.
    request.progress = [this](std::size_t row, std::size_t count) {
        setWindowTitle(InsertValues(Text("DLG_MSG_PROCESSING"), {QString::number(row), QString::number(count)}));
    };
    msg::QueueResult result;
    {
        // The folder list's read steps aside: this write never waits for it.
        const msg::CListReadPause pause;
        result = msg::QueueMessages(app_.db->Handle(), request);
    }
    setWindowTitle(caption);
    if (!result.ok()) {
        // Everything was rolled back: the edited draft is still there.
        CMessageBox::Show(this, Text(result.failure == msg::QueueFailure::Prepare ? "APP_ERR_PREPARE"
                                                                                  : "MSG_INSERT_FAILED"));
        return;
    }
    // Sending starts at once only for Send with a logged-in gateway and a sendNow_ callback;
    // otherwise the queued messages wait in the outbox.
    if (send && app_.gateway && app_.gateway->IsLoggedIn() && sendNow_)
        sendNow_(this);
    // Runs after every successful save or send, whether or not sending started.
    if (foldersChanged_)
        foldersChanged_();
    accept();
}

// ---- Recipient list commands ----

void CNewMsgDlg::OnCopy()
{
    // Commits a pending cell edit so the copied text includes it.
    list_->FinishEdit();
    const std::vector<int> selected = list_->SelectedRows();
    // The selected rows are formatted over all current columns, imported tag columns included.
    const std::string text = msg::FormatRecipientRows(list_->Rows(), {selected.begin(), selected.end()},
                                                      static_cast<std::size_t>(list_->ColumnCount()));
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void CNewMsgDlg::OnCut()
{
    // Copy first, then delete the same selection.
    OnCopy();
    OnDelete();
}

void CNewMsgDlg::OnDelete()
{
    list_->DeleteSelectedRows();
    UpdateRecipientTotal();
}

void CNewMsgDlg::OnSelectAll()
{
    list_->SelectAllRows();
}

void CNewMsgDlg::OnPaste()
{
    // Selected rows are removed before the clipboard's rows are appended, so pasting over a
    // selection replaces it.
    list_->DeleteSelectedRows();
    const QString text = QGuiApplication::clipboard()->text();
    // Each line is split into as many fields as the list has columns.
    list_->AppendRows(msg::ParseRecipientLines(text.toStdString(), static_cast<std::size_t>(list_->ColumnCount())));
    UpdateRecipientTotal();
}

void CNewMsgDlg::UpdateListMenu()
{
    // Cut, Copy and Delete need a selection and Paste needs clipboard text that
    // LooksLikeRecipientText accepts; Select All stays enabled.
    const bool selected = list_->selectionModel()->hasSelection();
    const bool pasteable = msg::LooksLikeRecipientText(QGuiApplication::clipboard()->text().toStdU16String());
    for (QAction* action : listMenu_->actions()) {
        switch (CommandId(action)) {
        case kCmdCut:
        case kCmdCopy:
        case kCmdDelete: action->setEnabled(selected); break;
        case kCmdPaste: action->setEnabled(pasteable); break;
        default: break;
        }
    }
}

void CNewMsgDlg::ShowListMenu(const QPoint& globalPos)
{
    UpdateListMenu();
    ShowPopupMenu(listMenu_, globalPos);
}

// ---- Tags and templates ----

void CNewMsgDlg::BuildTagMenu()
{
    // Rebuilt from scratch: edit commands appear only while the message has focus, and the tag
    // items follow the list's current columns.
    tagMenu_->clear();
    if (messageEdit_->hasFocus()) {
        // The separator goes in first, so the tags inserted before it end up above it.
        tagMenu_->addSeparator();
        const bool selection = messageEdit_->textCursor().hasSelection();
        QAction* cut = AddCommand(tagMenu_, QStringLiteral("Cut"), kCmdCut);
        cut->setEnabled(selection);
        ConnectCommand(cut, messageEdit_, [edit = messageEdit_] { edit->cut(); });
        QAction* copy = AddCommand(tagMenu_, QStringLiteral("Copy"), kCmdCopy);
        copy->setEnabled(selection);
        ConnectCommand(copy, messageEdit_, [edit = messageEdit_] { edit->copy(); });
        QAction* paste = AddCommand(tagMenu_, QStringLiteral("Paste"), kCmdPaste);
        // Any clipboard text enables Paste here, unlike the recipient check of the list menu.
        paste->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
        ConnectCommand(paste, messageEdit_, [edit = messageEdit_] { edit->paste(); });
        // Only the menu's own items are translated, never the captions of the tags.
        if (app_.language)
            TranslateMenu(tagMenu_, *app_.language);
    }
    // The first existing action, which is the separator when the edit commands exist, else null so
    // insertAction appends.
    QAction* before = tagMenu_->actions().value(0, nullptr);
    for (int column = 0; column < list_->ColumnCount(); ++column) {
        // One tag per column, e.g. a column titled Name gives «Name» with command id kCmdFirstTag
        // plus its index.
        const QString tag = TagText(list_->GetColumnCaption(column));
        QAction* action = NewUserTextAction(tag, tagMenu_);
        SetCommandId(action, kCmdFirstTag + column);
        action->setProperty(kTagTextProperty, tag);
        ConnectCommand(action, this, [this, tag] { InsertIntoMessage(tag); });
        tagMenu_->insertAction(before, action);
    }
    if (app_.menuIcons)
        app_.menuIcons->SetMenuIcons(tagMenu_);
}

void CNewMsgDlg::BuildTemplateMenu()
{
    templateMenu_->clear();
    // Insert New is translated before the template names are added, so stored names are never run
    // through the translation.
    ConnectCommand(AddCommand(templateMenu_, QStringLiteral("Insert New"), kCmdNewTemplate), this,
                   [this] { OnNewTemplate(); });
    templateMenu_->addSeparator();
    if (app_.language)
        TranslateMenu(templateMenu_, *app_.language);
    // Without a database the menu holds only Insert New.
    const std::vector<msg::TemplateItem> templates =
        app_.db ? msg::ListTemplates(*app_.db) : std::vector<msg::TemplateItem>();
    int position = 0;
    for (const auto& item : templates) {
        QAction* action = NewUserTextAction(QString::fromStdString(item.name), templateMenu_);
        // Command ids count up from kCmdFirstTemplate in the order of the list.
        SetCommandId(action, kCmdFirstTemplate + position++);
        templateMenu_->addAction(action);
        action->setProperty(kTemplatePkidProperty, QVariant::fromValue<qint64>(item.pkid));
        // The pkid is captured by value; a click reads the template's text from the database at
        // that moment.
        const std::int64_t pkid = item.pkid;
        ConnectCommand(action, this, [this, pkid] {
            InsertIntoMessage(QString::fromStdString(msg::ReadTemplateText(*app_.db, pkid)));
        });
    }
    if (app_.menuIcons)
        app_.menuIcons->SetMenuIcons(templateMenu_);
}

// ItemCount, IsTagItem and ItemText read the tag menu as last built; a position past the end finds
// no action and gives false or an empty string.
int CNewMsgDlg::ItemCount() const
{
    return static_cast<int>(tagMenu_->actions().size());
}

bool CNewMsgDlg::IsTagItem(int position) const
{
    const QAction* action = tagMenu_->actions().value(position, nullptr);
    return action && action->property(kTagTextProperty).isValid();
}

std::u16string CNewMsgDlg::ItemText(int position) const
{
    const QAction* action = tagMenu_->actions().value(position, nullptr);
    if (!action)
        return std::u16string();
    const QVariant tag = action->property(kTagTextProperty);
    // Tags answer with their stored «caption» text, other items with their action text.
    return (tag.isValid() ? tag.toString() : action->text()).toStdU16String();
}

void CNewMsgDlg::OnImportRecipients()
{
    if (!app_.language)
        return;
    // An empty result leaves the list and its columns untouched.
    std::optional<ImportedRecipients> imported = ImportRecipientsFromFile(this, *app_.language);
    if (!imported)
        return;
    list_->FinishEdit();
    constexpr int kFixedColumns = 4;
    // Drops earlier imported tag columns, keeping the four fixed ones.
    list_->Model().RemoveColumnsFrom(kFixedColumns);
    int next = kFixedColumns;
    // next moves only when InsertColumnIfNew places a column (a result of 0 or more); e.g. two
    // tags both placed land in columns 4 and 5.
    for (const std::string& name : imported->tagNames)
        if (list_->InsertColumnIfNew(QString::fromStdString(name), next, kTagColumnWidth) >= 0)
            ++next;
    // The imported rows replace all earlier recipients, not just the tag columns.
    list_->Model().Clear();
    msg::RecipientRows rows;
    rows.reserve(imported->rows.size());
    for (std::vector<std::string>& fields : imported->rows)
        rows.emplace_back(std::move(fields));
    list_->AppendRows(std::move(rows));
    UpdateRecipientTotal();
    // Rebuilt so the new tag columns show as tags at once.
    BuildTagMenu();
}

void CNewMsgDlg::OnNewTemplate()
{
    CTemplateDlg dialog(app_, 0, this);
    // An accepted template dialog puts its text straight into the message.
    if (dialog.DoModal() == QDialog::Accepted)
        InsertIntoMessage(dialog.GetTemplateText());
}

void CNewMsgDlg::InsertIntoMessage(const QString& text)
{
    // Focus comes first, so the text goes in at the message's cursor and replaces any selection
    // there.
    messageEdit_->setFocus();
    messageEdit_->insertPlainText(text);
}

void CNewMsgDlg::ShowMenuUnder(QMenu* menu, QWidget* button)
{
    // Opens the menu at the button's bottom-left corner, in screen coordinates.
    ShowPopupMenu(menu, button->mapToGlobal(QPoint(0, button->height())));
}

void CNewMsgDlg::ShowTagMenu(const QPoint& globalPos)
{
    // Focus moves to the message before building, so the menu includes the edit commands.
    messageEdit_->setFocus();
    BuildTagMenu();
    ShowPopupMenu(tagMenu_, globalPos);
}

// ---- Keys ----

bool CNewMsgDlg::FilterMessageEditKey(QKeyEvent* e)
{
    // Keys without Ctrl reach the edit untouched.
    if (!(e->modifiers() & Qt::ControlModifier))
        return false;
    switch (e->key()) {
    case Qt::Key_A:
        messageEdit_->selectAll();
        messageEdit_->ensureCursorVisible();
        break;
    case Qt::Key_C: messageEdit_->copy(); break;
    case Qt::Key_V: messageEdit_->paste(); break;
    case Qt::Key_X: messageEdit_->cut(); break;
    case Qt::Key_Z: messageEdit_->undo(); break;
    default: break;   // every other key with Ctrl does nothing here
    }
    // Returning true withholds every Ctrl key from the edit's own handling, Ctrl with the arrows
    // or Y included.
    return true;
}

bool CNewMsgDlg::FilterListKey(QKeyEvent* e)
{
    // Delete and the Ctrl shortcuts act on rows only while no cell is being edited; during an edit
    // the keys go to the cell editor.
    if (e->key() == Qt::Key_Delete && !list_->IsEditing()) {
        OnDelete();
        return true;
    }
    if (!(e->modifiers() & Qt::ControlModifier) || list_->IsEditing())
        return false;
    switch (e->key()) {
    case Qt::Key_A: OnSelectAll(); return true;
    case Qt::Key_C: OnCopy(); return true;
    case Qt::Key_V: OnPaste(); return true;
    case Qt::Key_X: OnCut(); return true;
    default: return false;
    }
}

bool CNewMsgDlg::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (watched == messageEdit_)
            return FilterMessageEditKey(key);
        if (watched == list_)
            return FilterListKey(key);
        // Return in the recipient field adds the typed number, unless the field's list is visible,
        // when the key is left to the field.
        if (watched == recipientEdit_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !recipientEdit_->IsListVisible()) {
            OnAddTypedNumber();
            return true;
        }
    } else if (e->type() == QEvent::MouseButtonPress && watched == messageEdit_->viewport() &&
               static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        ShowTagMenu(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
        return true;
    }
    // Every other event goes on to the base dialog's filter.
    return CDialogA::eventFilter(watched, e);
}
