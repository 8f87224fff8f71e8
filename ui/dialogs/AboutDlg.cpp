/*
 * Builds the About box as reserved space for the logo over a centred OK button; paintEvent draws
 * the logo into that space after the dialog's own painting.
 */
#include "ui/dialogs/AboutDlg.h"

#include "ui/base/AppInfo.h"
#include "ui/base/LangText.h"
#include "ui/base/BitmapMask.h"
#include "ui/dialogs/LogoPainter.h"
#include "ui/dialogs/Modal.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(const msg::CLanguageTable& language, const BitmapMask* logo, QWidget* parent)
    : QDialog(parent), logo_(logo)
{
    setWindowTitle(InsertValues(LangText(language, "DLG_ABOUT_TITLE"),
                                {QString::fromUtf8(kAppTitle)}));
    ok_ = new QPushButton(LangText(language, "DLG_ABOUT_BTN_OK"), this);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    // The top spacing comes from DialogLogoSpace, so the layout leaves room where PaintDialogLogo
    // draws.
    layout->addSpacing(DialogLogoSpace(logo));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addStretch();
    layout->addLayout(buttons);
    // The width is the logo's plus 40, or 240 when there is no readable logo.
    setMinimumWidth((logo && !logo->IsNull() ? logo->width : 200) + 40);
    // Set last, once the layout is complete, so that the fixed height matches what the layout
    // needs.
    setFixedHeight(sizeHint().height());
}

int CAboutDlg::DoModal()
{
    // Runs through CModal::Run and passes its return value back unchanged.
    return CModal::Run(*this);
}

void CAboutDlg::paintEvent(QPaintEvent* e)
{
    QDialog::paintEvent(e);
    PaintDialogLogo(*this, logo_);
}
