/*
 * Builds the one-line text dialog. The constructor lays out the label, the edit and OK/Cancel.
 * OnInitDialog puts the starting text into the edit and gives it focus. accept copies the edit
 * back into text_, so on Cancel Text() still returns the starting text.
 */
#include "ui/dialogs/InputDlg.h"

#include "ui/base/LangText.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CInputDlg::CInputDlg(const msg::CLanguageTable& language, const QString& text, const QString& title,
                     QWidget* parent)
    : CDialogA(parent), text_(text)
{
    setWindowTitle(title.isEmpty() ? LangText(language, "DLG_TAG_TITLE") : title);
    edit_ = new QLineEdit(this);
    auto* form = new QFormLayout;
    form->addRow(LangText(language, "DLG_TAG_LBL_NAME"), edit_);
    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(LangText(language, "DLG_TAG_BTN_OK"), QDialogButtonBox::AcceptRole);
    ok_->setDefault(true);
    buttons->addButton(LangText(language, "DLG_TAG_BTN_CANCEL"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void CInputDlg::OnInitDialog()
{
    edit_->setText(text_);
    edit_->setFocus();
}

void CInputDlg::accept()
{
    // The text is taken before the base accept closes the dialog, so the caller reads what was
    // typed.
    text_ = edit_->text();
    CDialogA::accept();
}
