#pragma once
// The client's only top-level window. Closing it hides it in the
// notification area; Remove on the tray icon (or closing it on a desktop
// without one) ends the program.

#include "ui/app/AppObjects.h"

#include "core/target/MessageTarget.h"

#include <QMainWindow>

#include <memory>

class CSplitterWndFix;
class CStatusBarEx;
class CTrayIcon;
class CWindowTarget;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kAboutCommand = 57664;
    static constexpr int kExitCommand = 57665;
    static constexpr int kOptionsCommand = 32776;
    static constexpr int kPaymentsCommand = 32884;

    explicit CMainFrame(const AppObjects& app, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Title: the application title and version, then " - " and the user name
    // when one is given.
    void UpdateTitle(const QString& userName);
    // Shows the gateway client's credit in the balance pane.
    void UpdateBalancePane();
    void ShowTrayBalloon(const QString& text);

    void OnTrayOpen();
    void OnTrayRemove();
    void OnOptions();
    void OnAbout();
    // Opens the payment page of the language texts (web addresses only).
    void OnPaymentsCentre();

    bool ExitFlag() const { return exitFlag_; }
    CTrayIcon& Tray() const { return *tray_; }
    CStatusBarEx* StatusBarEx() const { return statusBar_; }
    CSplitterWndFix* Splitter() const { return splitter_; }
    const std::shared_ptr<CWindowTarget>& Target() const { return target_; }

signals:
    // The window has closed for good: the program ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildMenu();
    intptr_t OnWindowMessage(const msg::WindowMessage& message);

    AppObjects app_;
    std::shared_ptr<CWindowTarget> target_;
    CStatusBarEx* statusBar_;
    CSplitterWndFix* splitter_;
    CTrayIcon* tray_;
    bool exitFlag_ = false;
};

// The window and tray icon picture.
QIcon AppIcon();
