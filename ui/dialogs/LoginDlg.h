#pragma once
// Asks for the gateway account and logs in (CLogin: the credit request checks
// the account, the sender-name request loads the registered senders, the first
// successful login makes the installation's client application id, and the
// account can be remembered for an automatic login next time). The login runs
// on a worker: the dialog stays responsive, shows each status text as it
// comes and a busy cursor while it waits, and Cancel ends the exchange.

#include "ui/base/AppObjects.h"
#include "ui/dialogs/DialogA.h"

#include "core/gateway/Login.h"
#include "core/target/MessageTarget.h"

#include <memory>

class CGatewayWorker;
class CWindowTarget;
class CXEdit;
class QCheckBox;
class QLabel;
class QPushButton;

class CLoginDlg : public CDialogA {
    Q_OBJECT
public:
    explicit CLoginDlg(const AppObjects& app, QWidget* parent = nullptr);
    ~CLoginDlg() override;

    // Set by the caller before DoModal: the window title, and whether a
    // remembered account logs in by itself (the first-run form sets false and
    // forgets the remembered account instead).
    void SetCaption(const QString& caption) { caption_ = caption; }
    void SetAutoLogin(bool autoLogin) { autoLogin_ = autoLogin; }
    // The user name of the successful login.
    const QString& UserName() const { return userName_; }

    CXEdit* UserEdit() const { return userEdit_; }
    CXEdit* PasswordEdit() const { return passwordEdit_; }
    QCheckBox* RememberBox() const { return remember_; }
    QLabel* StatusLine() const { return status_; }
    QLabel* ProxyLink() const { return proxyLink_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    void OnOK();
    void reject() override;
    // True while a login runs on the worker.
    bool IsLoggingIn() const;

protected:
    void OnInitDialog() override;
    void paintEvent(QPaintEvent* e) override;

private:
    intptr_t OnWindowMessage(const msg::WindowMessage& message);
    void OnLoginFinished();
    void SetBusy(bool busy);
    void OnProxyLink();

    AppObjects app_;
    std::shared_ptr<CWindowTarget> target_;
    std::unique_ptr<msg::CLogin> login_;   // one per attempt
    msg::LoginRequest request_;
    msg::LoginResult result_;   // written by the worker, read once it has returned
    CGatewayWorker* worker_;
    QString caption_;
    bool autoLogin_ = true;
    bool partial_ = false;   // the credit was read but the sender names were not
    QString userName_;

    CXEdit* userEdit_;
    CXEdit* passwordEdit_;
    QCheckBox* remember_;
    QLabel* status_;
    QLabel* proxyLink_;
    QPushButton* ok_;
    QPushButton* cancel_;
};
