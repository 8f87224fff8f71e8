/*
 * Asks whether to delete a group and whether its contacts go too. The constructor builds the
 * message, two radio buttons and OK/Cancel from the language table. OnInitDialog resets the choice
 * to keeping the contacts each time the dialog is prepared. accept records the checked button in
 * choice_ before closing with OK, so Cancel leaves the choice at 0.
 */
#include "ui/dialogs/DelGroupDlg.h"

#include "ui/base/LangText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CDelGroupDlg::CDelGroupDlg(const msg::CLanguageTable& language, const QString& groupName,
                           QWidget* parent)
    : CDialogA(parent)
{
    setWindowTitle(LangText(language, "DLG_DELGROUP_TITLE"));
    message_ = new QLabel(InsertValues(LangText(language, "MSG_DELETE_GROUP"), {groupName}), this);
    // Plain text keeps a group name containing characters such as '<' shown as typed instead of
    // read as rich text.
    message_->setTextFormat(Qt::PlainText);
    auto* warning = new QLabel(LangText(language, "DLG_DELGROUP_LBL_WARNNING"), this);
    warning->setWordWrap(true);
    keep_ = new QRadioButton(LangText(language, "DLG_DELGROUP_LBL_KEEP_CONTACTS"), this);
    dropContacts_ = new QRadioButton(LangText(language, "DLG_DELGROUP_LBL_DONT_KEEP_CONTACTS"), this);
    ok_ = new QPushButton(LangText(language, "DLG_DELGROUP_BTN_OK"), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(LangText(language, "DLG_DELGROUP_BTN_CANCEL"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message_);
    layout->addWidget(warning);
    layout->addWidget(keep_);
    layout->addWidget(dropContacts_);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, &CDelGroupDlg::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void CDelGroupDlg::OnInitDialog()
{
    // Reset at every DoModal, so a reused dialog starts again on keeping the contacts.
    choice_ = 0;
    keep_->setChecked(true);
}

void CDelGroupDlg::accept()
{
    // Read before the base closes the dialog: dropContacts_ checked gives 1, anything else 0.
    choice_ = dropContacts_->isChecked() ? 1 : 0;
    CDialogA::accept();
}
