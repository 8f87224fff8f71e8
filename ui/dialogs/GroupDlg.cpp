/*
 * Edits a group's name and comment. The constructor builds the form and a one-item Paste context
 * menu for the comment field. OnInitDialog fills the fields from the store, or sets the new-group
 * title when groupId_ is negative. OnOK saves through msg::SaveGroup, and only a successful save
 * updates groupId_, name_ and comment_ and accepts. A refusal shows RefusalText's warning and
 * keeps the typed text in the still open dialog.
 */
#include "ui/dialogs/GroupDlg.h"

#include "core/db/GroupSave.h"
#include "core/db/MessageDb.h"
#include "ui/base/LangText.h"
#include "ui/base/MenuIconTable.h"
#include "ui/base/PopupMenu.h"
#include "ui/controls/PasteInto.h"
#include "ui/controls/XEdit.h"
#include "ui/dialogs/MessageBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

CGroupDlg::CGroupDlg(const AppObjects& app, int groupId, QWidget* parent)
    : CDialogA(parent), app_(app), groupId_(groupId)
{
    const auto& lang = *app.language;
    // A placeholder: OnInitDialog replaces it with the new or edit title from the language table.
    setWindowTitle(QStringLiteral("Group"));
    nameEdit_ = new CXEdit(this);
    commentEdit_ = new CXEdit(this);
    auto* nameLabel = new QLabel(LangText(lang, "DLG_GROUP_LBL_NAME"), this);
    auto* commentLabel = new QLabel(LangText(lang, "DLG_GROUP_LBL_REM"), this);
    save_ = new QPushButton(LangText(lang, "DLG_GROUP_BTN_SAVE"), this);
    save_->setDefault(true);
    cancel_ = new QPushButton(LangText(lang, "DLG_GROUP_BTN_CANCEL"), this);

    auto* form = new QGridLayout;
    form->addWidget(nameLabel, 0, 0);
    form->addWidget(nameEdit_, 0, 1);
    form->addWidget(commentLabel, 1, 0);
    form->addWidget(commentEdit_, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(340);

    menu_ = new QMenu(this);
    paste_ = menu_->addAction(QStringLiteral("Paste"));
    SetCommandId(paste_, kPasteCommand);
    TranslateMenu(menu_, lang);
    // The icon table is optional; without one the menu shows text only.
    if (app.menuIcons)
        app.menuIcons->SetMenuIcons(menu_);
    ConnectCommand(paste_, this, [this] { PasteInto(commentEdit_); });

    // The custom policy makes the edit emit customContextMenuRequested instead of showing its own
    // menu, so the dialog's Paste menu takes its place.
    commentEdit_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(commentEdit_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowPasteMenu(commentEdit_->mapToGlobal(at)); });
    connect(save_, &QPushButton::clicked, this, &CGroupDlg::OnOK);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void CGroupDlg::OnInitDialog()
{
    const auto& lang = *app_.language;
    nameEdit_->SetPrompt(LangText(lang, "DLG_GROUP_PROM_NAME"));
    commentEdit_->SetPrompt(LangText(lang, "DLG_GROUP_PROM_REM"));
    // A negative id is a new group: the fields start from name_ and comment_, which are still
    // empty.
    if (groupId_ < 0) {
        setWindowTitle(LangText(lang, "DLG_GROUP_NEW"));
    } else {
        std::string name, comment;
        // A group that cannot be read leaves both fields empty.
        if (app_.db->ReadGroup(groupId_, name, comment)) {
            name_ = QString::fromStdString(name);
            comment_ = QString::fromStdString(comment);
        }
        setWindowTitle(LangText(lang, "DLG_GROUP_EDIT"));
    }
    nameEdit_->SetText(name_);
    commentEdit_->SetText(comment_);
    nameEdit_->setFocus();
}

void CGroupDlg::OnOK()
{
    const QString name = nameEdit_->Text();
    const QString comment = commentEdit_->Text();
    const auto result = msg::SaveGroup(*app_.db, groupId_, name.toStdString(), comment.toStdString());
    if (result.error != msg::GroupSaveError::None) {
        CMessageBox::Show(this, RefusalText(int(result.error)), CMessageBox::Icon::Warning);
        // Focus goes back to the name, since the refusals named in RefusalText are about the name
        // or the group count.
        nameEdit_->setFocus();
        return;
    }
    // For a new group the store's pkid replaces -1, so GroupId() then names the written row.
    groupId_ = result.pkid;
    name_ = name;
    comment_ = comment;
    accept();
}

QString CGroupDlg::RefusalText(int error) const
{
    const auto& lang = *app_.language;
    // The int is turned back into the enum. Any value other than the three named refusals, unknown
    // ones included, shows the store's last error inside the generic save message.
    switch (msg::GroupSaveError(error)) {
    case msg::GroupSaveError::EmptyName:
        return LangText(lang, "DLG_GROUP_ERR_EMPTY");
    case msg::GroupSaveError::NameTaken:
        // Quotes the name still in the edit, which is the name that was refused.
        return InsertValues(LangText(lang, "DLG_GROUP_ERR_TAKEN"), {nameEdit_->Text()});
    case msg::GroupSaveError::TooMany:
        return LangText(lang, "DLG_GROUP_ERR_FULL");
    default:
        return InsertValues(LangText(lang, "DLG_GROUP_ERR_SAVE"),
                            {QString::fromStdU16String(app_.db->LastError())});
    }
}

void CGroupDlg::ShowPasteMenu(const QPoint& globalPos)
{
    commentEdit_->setFocus();
    // Checked each time the menu opens, because the clipboard can change between openings.
    paste_->setEnabled(ClipboardHasPlainText());
    ShowPopupMenu(menu_, globalPos);
}
