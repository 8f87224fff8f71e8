#include "ui/dialogs/LoginDlg.h"

#include "core/db/MessageDb.h"
#include "core/gateway/TcpIpClient.h"
#include "core/gateway/WorkerResult.h"
#include "core/lang/LanguageTable.h"
#include "core/settings/AppSettings.h"
#include "core/text/TextRules.h"
#include "ui/app/LangText.h"
#include "ui/app/WindowTarget.h"
#include "ui/controls/XEdit.h"
#include "ui/dialogs/LogoPainter.h"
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
    status_->setMinimumHeight(status_->fontMetrics().height() + 8);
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
    layout->addSpacing(DialogLogoSpace(app.mainLogo));
    layout->addLayout(form);
    layout->addWidget(status_);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    connect(ok_, &QPushButton::clicked, this, &CLoginDlg::OnOK);
    connect(cancel_, &QPushButton::clicked, this, &CLoginDlg::reject);
    connect(proxyLink_, &QLabel::linkActivated, this, &CLoginDlg::OnProxyLink);
}

CLoginDlg::~CLoginDlg()
{
    target_->Detach();
}

void CLoginDlg::OnInitDialog()
{
    setWindowTitle(caption_);
    msg::AppSettings record;
    msg::ReadAppSettings(record);
    const QString userName = QString::fromStdString(msg::SettingsText(record.userName));
    const QString password = QString::fromStdString(msg::SettingsText(record.password));
    passwordEdit_->SetPassword(true);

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
    auto& gateway = *app_.gateway;
    const std::string userName = userEdit_->Text().toStdString();
    const std::string password = passwordEdit_->Text().toStdString();
    gateway.SetAccount(userName, password);
    partial_ = false;

    if (gateway.RequestCredits(target_) != 1) {
        gateway.ClearAccount();
        return;
    }
    gateway.ClearSenderNames();
    const bool sendersRead = gateway.RequestSenders(target_, *app_.db) == 1;
    gateway.AppendSenderName(app_.language->LookupUtf8("Alphanumeric"));
    if (!sendersRead) {
        partial_ = true;
        return;
    }
    std::string appId, storedUser;
    if (app_.db->ReadOptions(appId, storedUser) != 1) {
        appId = msg::MakeClientAppId();
        app_.db->StoreOptions(appId, userName);
        gateway.SetClientAppId(appId);
    }
    if (remember_->isChecked())
        Remember(userName, password);
    userName_ = QString::fromStdString(userName);
    accept();
}

void CLoginDlg::reject()
{
    // Half a login (credit read, sender names not) must not leave the client
    // counting as logged in.
    if (partial_) {
        app_.gateway->ClearAccount();
        partial_ = false;
    }
    CDialogA::reject();
}

void CLoginDlg::Remember(const std::string& userName, const std::string& password)
{
    // A text too long for its field is not remembered at all: a cut name or
    // password would only fail the next automatic login.
    if (userName.size() >= sizeof(msg::AppSettings::userName) ||
        password.size() > msg::kMaxRememberedPassword)
        return;
    msg::AppSettings record;
    msg::ReadAppSettings(record);
    if (msg::SetSettingsText(record.userName, userName) &&
        msg::SetSettingsText(record.password, password))
        msg::WriteAppSettings(record);
}

intptr_t CLoginDlg::OnWindowMessage(const msg::WindowMessage& message)
{
    if (message.id == msg::WM_WORKERRESULT && message.wParam == msg::WR_STATUS_TEXT)
        status_->setText(QString::fromStdU16String(message.text).trimmed());
    return 1;
}

void CLoginDlg::OnProxyLink()
{
    COptionsDlg options(*app_.language, app_.gateway, this);
    options.DoModal();
}

void CLoginDlg::paintEvent(QPaintEvent* e)
{
    CDialogA::paintEvent(e);
    PaintDialogLogo(*this, app_.mainLogo);
}
