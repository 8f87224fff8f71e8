/*
 * Creates or edits one template in a modal dialog. For an existing pkid, OnInitDialog loads the
 * name and text. Tags come from four language captions and from tags the user makes with New Tag,
 * which are added to tagTexts_ and offered by every later menu. The Tags button and a right click
 * on the text both build popup menus through BuildTagMenu, and choosing a tag inserts it at the
 * cursor. Save hands the record, along with the name it was loaded with, to the database. Only a
 * successful save closes the dialog, and GetTemplateText then returns the saved text.
 */
#include "ui/dialogs/TemplateDlg.h"

#include "core/db/MessageDb.h"
#include "ui/base/LangText.h"
#include "ui/base/MenuIconTable.h"
#include "ui/base/PopupMenu.h"
#include "ui/controls/XEdit.h"
#include "ui/dialogs/InputDlg.h"
#include "ui/dialogs/MessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Command ids that AddCommand stores as each action's data.
constexpr int kCutCommand = 32796;
constexpr int kCopyCommand = 32797;
constexpr int kPasteCommand = 32781;
constexpr int kNewTagCommand = 35063;
// Language keys whose texts become the built-in tags, in menu order.
constexpr const char* kTagKeys[] = {"LV_CONTACTS_GSM", "LV_CONTACTS_TITLE", "LV_CONTACTS_NAME", "LV_CONTACTS_SURNAME"};

QString Tag(const QString& caption)
{
    // A tag is the caption between « and » marks; typed tags get the same marks.
    return QStringLiteral("\u00AB%1\u00BB").arg(caption);
}

QAction* AddCommand(QMenu* menu, const QString& text, int id)
{
    QAction* action = menu->addAction(text);
    action->setData(id);
    return action;
}

} // namespace

CTemplateDlg::CTemplateDlg(const AppObjects& app, std::int64_t pkid, QWidget* parent)
    : CDialogA(parent), app_(app), pkid_(pkid)
{
    const msg::CLanguageTable& language = *app_.language;
    name_ = new CXEdit(this);
    name_->SetPrompt(LangText(language, "DLG_TEMPL_PROM_NAME"));
    text_ = new CXTextEdit(this);
    text_->SetPrompt(LangText(language, "DLG_TEMPL_PROM_DESC"));
    // Right clicks on the text area reach eventFilter through its viewport, where the text is
    // drawn.
    text_->viewport()->installEventFilter(this);
    // The right button opens the tag menu (eventFilter): the edit's own menu
    // would open over it on the context-menu event that follows the press.
    text_->setContextMenuPolicy(Qt::NoContextMenu);
    tags_ = new QPushButton(LangText(language, "DLG_TEMPL_BTN_TAGS"), this);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* save = buttons->addButton(LangText(language, "DLG_TEMPL_BTN_SAVE"), QDialogButtonBox::AcceptRole);
    buttons->addButton(LangText(language, "DLG_TEMPL_BTN_CANCEL"), QDialogButtonBox::RejectRole);
    save->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(LangText(language, "DLG_TEMPL_LBL_NAME"), name_);
    form->addRow(LangText(language, "DLG_TEMPL_LBL_DESC"), text_);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(tags_);
    bottom->addStretch();
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(bottom);
    resize(420, 300);

    for (const char* key : kTagKeys)
        tagTexts_ << Tag(LangText(language, key));
    // Save goes to OnSave rather than straight to accept, so a failed save leaves the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &CTemplateDlg::OnSave);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(tags_, &QPushButton::clicked, this, &CTemplateDlg::OnTagsButton);
}

void CTemplateDlg::OnInitDialog()
{
    const msg::CLanguageTable& language = *app_.language;
    name_->setFocus();
    // pkid 0 opens an empty dialog titled as new; nothing is loaded.
    if (pkid_ == 0) {
        setWindowTitle(LangText(language, "DLG_TEMPL_NEW"));
        return;
    }
    setWindowTitle(LangText(language, "DLG_TEMPL_EDIT"));
    msg::TemplateRecord record;
    if (app_.db && app_.db->LoadTemplate(pkid_, record)) {
        // Kept and passed to SaveTemplate with each save. If loading fails, both fields stay empty
        // and so does this name.
        loadedName_ = QString::fromStdString(record.name);
        name_->SetText(loadedName_);
        text_->SetText(QString::fromStdString(record.text));
    }
}

// Every caption is already a language text or the user's own tag, which is
// never translated: only the icons are set.
void CTemplateDlg::Prepare(QMenu* menu) const
{
    if (app_.menuIcons)
        app_.menuIcons->SetMenuIcons(menu);
}

QMenu* CTemplateDlg::BuildTagMenu(bool withNewTag)
{
    auto* menu = new QMenu(this);
    for (const QString& tag : tagTexts_) {
        // Tag captions are made as user text, so Prepare does not translate them. Each action
        // inserts its own tag.
        QAction* action = NewUserTextAction(tag, menu);
        menu->addAction(action);
        ConnectCommand(action, this, [this, tag] { InsertTag(tag); });
    }
    menu->addSeparator();
    // New Tag appears only in the button's menu; the text edit's menu lists the tags without it.
    if (withNewTag)
        ConnectCommand(AddCommand(menu, LangText(*app_.language, "New Tag"), kNewTagCommand), this,
                       [this] { OnNewTag(); });
    return menu;
}

void CTemplateDlg::OnTagsButton()
{
    QMenu* menu = BuildTagMenu(true);
    Prepare(menu);
    // The menu opens just below the button's bottom-left corner.
    ShowPopupMenu(menu, tags_->mapToGlobal(QPoint(0, tags_->height())), MenuLife::OneShowing);
}

QMenu* CTemplateDlg::BuildTextMenu()
{
    const msg::CLanguageTable& language = *app_.language;
    QMenu* menu = BuildTagMenu(false);
    const bool selected = text_->textCursor().hasSelection();
    QAction* cut = AddCommand(menu, LangText(language, "Cut"), kCutCommand);
    QAction* copy = AddCommand(menu, LangText(language, "Copy"), kCopyCommand);
    QAction* paste = AddCommand(menu, LangText(language, "Paste"), kPasteCommand);
    // Cut and Copy need a selection. Paste needs text on the clipboard at the moment the menu is
    // built.
    cut->setEnabled(selected);
    copy->setEnabled(selected);
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    paste->setEnabled(clip && clip->hasText());
    // The edit is the connection's context, so each command acts on the edit and goes with it.
    ConnectCommand(cut, text_, [edit = text_] { edit->cut(); });
    ConnectCommand(copy, text_, [edit = text_] { edit->copy(); });
    ConnectCommand(paste, text_, [edit = text_] { edit->paste(); });
    Prepare(menu);
    return menu;
}

bool CTemplateDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == text_->viewport() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        // Focus moves to the edit before the menu opens, so the chosen command or tag acts on this
        // edit.
        text_->setFocus();
        QMenu* menu = BuildTextMenu();
        ShowPopupMenu(menu, static_cast<QMouseEvent*>(event)->globalPosition().toPoint(), MenuLife::OneShowing);
        return true; // swallowed: the edit's own menu does not open
    }
    return CDialogA::eventFilter(watched, event);
}

void CTemplateDlg::OnNewTag()
{
    CInputDlg input(*app_.language, QString(), LangText(*app_.language, "New Tag"), this);
    // Cancel makes no tag. Otherwise the typed text gets the tag marks and stays in tagTexts_ for
    // the rest of the dialog.
    if (input.DoModal() != QDialog::Accepted)
        return;
    const QString tag = Tag(input.Text());
    tagTexts_ << tag;
    InsertTag(tag);
}

void CTemplateDlg::InsertTag(const QString& tag)
{
    text_->insertPlainText(tag);
    // The menu took the focus away, so it is given back to the edit for typing to go on.
    text_->setFocus();
}

void CTemplateDlg::OnSave()
{
    const msg::CLanguageTable& language = *app_.language;
    msg::TemplateRecord record{name_->Text().toStdString(), text_->Text().toStdString()};
    const msg::TemplateSave result = app_.db->SaveTemplate(pkid_, record, loadedName_.toStdString());
    // SaveTemplate may change the name, and the changed name is shown back whatever the result.
    name_->SetText(QString::fromStdString(record.name));
    switch (result) {
    case msg::TemplateSave::Saved:
        savedText_ = QString::fromStdString(record.text);
        accept();
        return;
    case msg::TemplateSave::EmptyName:
        CMessageBox::Show(this, LangText(language, "DLG_TEMPL_ERR_NO_NAME"));
        name_->setFocus();
        return;
    case msg::TemplateSave::EmptyText:
        CMessageBox::Show(this, LangText(language, "DLG_TEMPL_ERR_NO_CONTENT"));
        text_->setFocus();
        return;
    case msg::TemplateSave::NameExists:
        CMessageBox::Show(this, InsertValues(LangText(language, "DLG_TEMPL_ERR_NAME_EXISTS"),
                                             {QString::fromStdString(record.name)}));
        name_->setFocus();
        // The clashing name is selected so that typing replaces it.
        name_->selectAll();
        return;
    case msg::TemplateSave::PrepareFailed:
        // Focus is left where it was, since neither field is at fault.
        CMessageBox::Show(this, LangText(language, "APP_ERR_PREPARE"));
        return;
    case msg::TemplateSave::WriteFailed:
        // The text stays in the dialog: nothing was saved.
        CMessageBox::Show(this, LangText(language, "MSG_INSERT_FAILED"));
        return;
    }
}
