/*
 * The login dialog. It gathers a user name and password, runs an msg::CLogin on a CGatewayWorker,
 * and shows the status texts the login posts through target_. The dialog accepts when the login
 * succeeds and otherwise stays open. OnOK fills request_ before the worker starts; the run writes
 * result_, which OnLoginFinished reads once the worker reports Finished. partial_ records a
 * half-finished login, and the account is cleared if the user then cancels.
 */
#include "ui/dialogs/LoginDlg.h"

#include "core/db/MessageDb.h"
#include "core/gateway/TcpIpClient.h"
#include "core/gateway/WorkerResult.h"
#include "core/lang/LanguageTable.h"
#include "core/settings/AppSettings.h"
#include "ui/base/GatewayWorker.h"
#include "ui/base/LangText.h"
#include "ui/base/WindowTarget.h"
#include "ui/controls/XEdit.h"
#include "ui/dialogs/LogoPainter.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/OptionsDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CLoginDlg::CLoginDlg(const AppObjects& app, QWidget* parent) : CDialogA(parent), app_(app)
{
    const auto& lang = *app.language;
    caption_ = LangText(lang, "DLG_LOGIN_TITLE");
    // Window messages sent to target_ reach OnWindowMessage; the handler captures `this`, so the
    // destructor detaches it.
    target_ = CWindowTarget::Create(this, [this](const msg::WindowMessage& m) {
        return OnWindowMessage(m);
    });

    userEdit_ = new CXEdit(this);
    userEdit_->SetPrompt(LangText(lang, "DLG_LOGIN_PROM_USERNAME"));
    passwordEdit_ = new CXEdit(this);
    passwordEdit_->SetPrompt(LangText(lang, "DLG_LOGIN_PROM_PASSWORD"));
    auto* userLabel = new QLabel(LangText(lang, "DLG_LOGIN_LBL_USERNAME"), this);
    auto* passwordLabel = new QLabel(LangText(lang, "DLG_LOGIN_LBL_PASSWORD"), this);
    remember_ = new QCheckBox(LangText(lang, "DLG_LOGIN_LBL_REMEMBER"), this);
    remember_->setLayoutDirection(Qt::RightToLeft);   // text on the left of the box
    status_ = new QLabel(this);
    status_->setAlignment(Qt::AlignCenter);
    status_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Long texts (a refused login, a failed connection) wrap instead of being cut.
    status_->setWordWrap(true);
    // Room for two wrapped lines plus 8 pixels, so a wrapped status text does not make the dialog
    // grow.
    status_->setMinimumHeight(2 * status_->fontMetrics().height() + 8);
    proxyLink_ = new QLabel(
        QStringLiteral("<a href=\"#proxy\">%1</a>").arg(LangText(lang, "DLG_LOGIN_LBL_SETPROXY").toHtmlEscaped()),
        this);
    proxyLink_->setTextFormat(Qt::RichText);
    proxyLink_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    ok_ = new QPushButton(LangText(lang, "DLG_LOGIN_BTN_OK"), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(LangText(lang, "DLG_LOGIN_BTN_CANCEL"), this);

    auto* form = new QGridLayout;
    form->addWidget(userLabel, 0, 0);
    form->addWidget(userEdit_, 0, 1);
    form->addWidget(passwordLabel, 1, 0);
    form->addWidget(passwordEdit_, 1, 1);
    form->addWidget(remember_, 2, 1, Qt::AlignLeft);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(proxyLink_);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    // Blank space at the top where paintEvent draws the logo.
    layout->addSpacing(DialogLogoSpace(app.mainLogo));
    layout->addLayout(form);
    layout->addWidget(status_);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    worker_ = new CGatewayWorker(*app.gateway, this);
    connect(worker_, &CGatewayWorker::Finished, this, &CLoginDlg::OnLoginFinished);
    // The last attempt's text no longer speaks of what the user is typing.
    for (CXEdit* edit : {userEdit_, passwordEdit_})
        connect(edit, &QLineEdit::textEdited, status_, &QLabel::clear);
    connect(ok_, &QPushButton::clicked, this, &CLoginDlg::OnOK);
    connect(cancel_, &QPushButton::clicked, this, &CLoginDlg::reject);
    connect(proxyLink_, &QLabel::linkActivated, this, &CLoginDlg::OnProxyLink);
}

CLoginDlg::~CLoginDlg()
{
    // A login still running ends here, before the objects it reports to go.
    worker_->Cancel();
    // Cut after the worker is cancelled, so that nothing posted through target_ reaches a dialog
    // being destroyed.
    target_->Detach();
}

bool CLoginDlg::IsLoggingIn() const
{
    return worker_->IsRunning();
}

void CLoginDlg::OnInitDialog()
{
    setWindowTitle(caption_);
    msg::AppSettings record;
    msg::ReadAppSettings(record);
    const QString userName = QString::fromStdString(msg::SettingsText(record.userName));
    const QString password = QString::fromStdString(msg::SettingsText(record.password));
    // Masking is switched on before any remembered password is put into the field.
    passwordEdit_->SetPassword(true);

    // With auto-login, the remembered name and password are filled in, and a stored password
    // starts the login at once. Without it, the remembered login is cleared and the settings are
    // written back.
    if (autoLogin_) {
        userEdit_->setFocus();
        if (!userName.isEmpty())
            userEdit_->SetText(userName);
        if (!password.isEmpty()) {
            passwordEdit_->SetText(password);
            OnOK();
        }
    } else {
        msg::ClearRememberedLogin(record);
        msg::WriteAppSettings(record);
    }
}

void CLoginDlg::OnOK()
{
    // A second OK, for example from Enter, is ignored while an exchange runs.
    if (worker_->IsRunning())
        return;
    request_.userName = userEdit_->Text().toStdString();
    request_.password = passwordEdit_->Text().toStdString();
    request_.remember = remember_->isChecked();
    request_.freeSender = app_.language->LookupUtf8("Alphanumeric");
    // Reset so that a half login from an earlier attempt no longer counts.
    partial_ = false;
    status_->clear();
    SetBusy(true);
    // A fresh CLogin for each attempt. Replacing login_ drops the previous one only when no worker
    // is running. The raw pointer in the lambdas stays valid because login_ keeps the object
    // alive.
    login_ = std::make_unique<msg::CLogin>(*app_.gateway, *app_.db);
    msg::CLogin* login = login_.get();
    worker_->Start(
        [this, login] {
            result_ = login->Run(request_, target_);
            return 0;
        },
        [login] { login->Cancel(); });
}

void CLoginDlg::OnLoginFinished()
{
    SetBusy(false);
    if (login_->Cancelled()) {
        // Cancel came as the login ended: the user asked to be left logged out.
        if (result_.outcome != msg::LoginOutcome::Cancelled)
            app_.gateway->ClearAccount();
        return;
    }
    // SendersFailed leaves the dialog open with partial_ set, so a later cancel clears the
    // account. Refused and Cancelled also leave it open, for another try.
    switch (result_.outcome) {
    case msg::LoginOutcome::LoggedIn:
        break;
    case msg::LoginOutcome::SendersFailed:
        partial_ = true;
        return;
    case msg::LoginOutcome::Refused:
    case msg::LoginOutcome::Cancelled:
        return;
    }
    // A failure to remember the credentials only warns; the login itself still succeeds and the
    // dialog is accepted.
    if (result_.remember == msg::RememberOutcome::TooLong ||
        result_.remember == msg::RememberOutcome::NotWritten) {
        const char* key = result_.remember == msg::RememberOutcome::TooLong
                              ? "DLG_LOGIN_MSG_TOOLONGTOREMEMBER"
                              : "DLG_LOGIN_MSG_NOTREMEMBERED";
        CMessageBox::Show(this, LangText(*app_.language, key), CMessageBox::Icon::Warning);
    }
    // Kept for the caller once the dialog has been accepted.
    userName_ = QString::fromStdString(request_.userName);
    accept();
}

void CLoginDlg::SetBusy(bool busy)
{
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    // Cancel stays: it ends the running exchange.
    for (QWidget* w : {static_cast<QWidget*>(userEdit_), static_cast<QWidget*>(passwordEdit_),
                       static_cast<QWidget*>(remember_), static_cast<QWidget*>(proxyLink_),
                       static_cast<QWidget*>(ok_)})
        w->setEnabled(!busy);
}

void CLoginDlg::reject()
{
    // The running exchange ends at once; a login cut short leaves the client
    // logged out (the login itself sees to that).
    worker_->Cancel();
    // Half a login (credit read, sender names not) must not leave the client
    // counting as logged in.
    if (partial_) {
        app_.gateway->ClearAccount();
        partial_ = false;
    }
    CDialogA::reject();
}

intptr_t CLoginDlg::OnWindowMessage(const msg::WindowMessage& message)
{
    // Only worker status texts are shown, trimmed of surrounding whitespace. Every message returns
    // 1.
    if (message.id == msg::WM_WORKERRESULT && message.wParam == msg::WR_STATUS_TEXT)
        status_->setText(QString::fromStdU16String(message.text).trimmed());
    return 1;
}

void CLoginDlg::OnProxyLink()
{
    // The gateway is passed so that the options dialog can change its proxy settings.
    COptionsDlg options(*app_.language, app_.gateway, this);
    options.DoModal();
}

void CLoginDlg::paintEvent(QPaintEvent* e)
{
    CDialogA::paintEvent(e);
    // The logo is painted after the base paint, into the space reserved at the top of the layout.
    PaintDialogLogo(*this, app_.mainLogo);
}
