#include "ui/frame/MainFrame.h"

#include "core/gateway/TcpIpClient.h"
#include "core/gateway/WorkerResult.h"
#include "ui/app/AppInfo.h"
#include "ui/app/LangText.h"
#include "ui/app/MenuIconTable.h"
#include "ui/app/WebAddress.h"
#include "ui/app/WindowTarget.h"
#include "ui/controls/BitmapMask.h"
#include "ui/controls/SplitterWndFix.h"
#include "ui/controls/StatusBarEx.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/OptionsDlg.h"
#include "ui/frame/TrayIcon.h"

#include <QCloseEvent>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>

namespace {

constexpr int kTreeMinimum = 162;

QAction* AddCommand(QMenu* menu, const QString& caption, int id)
{
    QAction* action = menu->addAction(caption);
    SetCommandId(action, id);
    return action;
}

} // namespace

QIcon AppIcon()
{
    BitmapMask icon;
    icon.image = QImage(QStringLiteral(":/builtin/app_icon.bmp"));
    icon.CreateMask();
    return QIcon(icon.Transparent());
}

CMainFrame::CMainFrame(const AppObjects& app, QWidget* parent) : QMainWindow(parent), app_(app)
{
    setObjectName(QStringLiteral("SMS-MESSENGER"));
    target_ = CWindowTarget::Create(this, [this](const msg::WindowMessage& m) {
        return OnWindowMessage(m);
    });
    setWindowIcon(AppIcon());
    setMinimumSize(640, 480);
    resize(800, 600);
    UpdateTitle(QString());
    BuildMenu();

    statusBar_ = new CStatusBarEx(this);
    setStatusBar(statusBar_);
    UpdateBalancePane();

    // The folder tree and the folder list take the two panes.
    splitter_ = new CSplitterWndFix(Qt::Horizontal, this);
    for (int pane = 0; pane < 2; ++pane) {
        auto* frame = new QFrame(splitter_);
        frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        frame->setBackgroundRole(QPalette::Base);
        frame->setAutoFillBackground(true);
        splitter_->addWidget(frame);
    }
    splitter_->SetPaneMinimum(0, kTreeMinimum);
    splitter_->setSizes({180, 620});
    setCentralWidget(splitter_);

    tray_ = new CTrayIcon(this);
    connect(tray_, &CTrayIcon::OpenRequested, this, &CMainFrame::OnTrayOpen);
    connect(tray_, &CTrayIcon::RemoveRequested, this, &CMainFrame::OnTrayRemove);
    tray_->SetTip(QString::fromUtf8(kAppTitle));
    tray_->SetIcon(AppIcon());

    if (app_.gateway)
        app_.gateway->SetMainWindow(target_);
}

CMainFrame::~CMainFrame()
{
    target_->Detach();
    if (app_.gateway && app_.gateway->MainWindow() == target_)
        app_.gateway->SetMainWindow(nullptr);
}

void CMainFrame::BuildMenu()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    connect(AddCommand(file, QStringLiteral("Payments Centre"), kPaymentsCommand),
            &QAction::triggered, this, &CMainFrame::OnPaymentsCentre);
    connect(AddCommand(file, QStringLiteral("Exit"), kExitCommand), &QAction::triggered, this,
            &QWidget::close);
    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    connect(AddCommand(tools, QStringLiteral("&Options"), kOptionsCommand), &QAction::triggered,
            this, &CMainFrame::OnOptions);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    connect(AddCommand(help, QStringLiteral("&About"), kAboutCommand), &QAction::triggered, this,
            &CMainFrame::OnAbout);
    if (app_.language)
        TranslateMenu(menuBar(), *app_.language);
    if (app_.menuIcons)
        app_.menuIcons->SetMenuIcons(menuBar());
}

void CMainFrame::UpdateTitle(const QString& userName)
{
    QString title = QString::fromUtf8(kAppTitle) + ' ' + QString::fromUtf8(kAppVersion);
    if (!userName.isEmpty())
        title += QStringLiteral(" - ") + userName;
    setWindowTitle(title);
}

void CMainFrame::UpdateBalancePane()
{
    statusBar_->SetPaneText(app_.gateway ? QString::fromStdU16String(app_.gateway->CreditsText())
                                         : QString());
}

void CMainFrame::ShowTrayBalloon(const QString& text)
{
    tray_->ShowBalloon(text, QString::fromUtf8(kAppTitle));
}

void CMainFrame::OnTrayOpen()
{
    showNormal();
    raise();
    activateWindow();
}

void CMainFrame::OnTrayRemove()
{
    exitFlag_ = true;
    close();
}

void CMainFrame::OnOptions()
{
    if (!app_.language)
        return;
    COptionsDlg dialog(*app_.language, app_.gateway, this);
    dialog.DoModal();
}

void CMainFrame::OnPaymentsCentre()
{
    if (app_.language)
        OpenWebAddress(LangText(*app_.language, "STR_PAYMENT_CENTER"));
}

void CMainFrame::OnAbout()
{
    if (!app_.language)
        return;
    CAboutDlg dialog(*app_.language, app_.mainLogo, this);
    dialog.DoModal();
}

void CMainFrame::closeEvent(QCloseEvent* e)
{
    // Without a notification area a hidden window could never be brought
    // back, so closing it ends the program as Remove does.
    if (!exitFlag_ && CTrayIcon::IsAvailable()) {
        e->ignore();
        hide();
        return;
    }
    exitFlag_ = true;
    e->accept();
    tray_->SetIcon(QIcon());
    emit Closed();
}

intptr_t CMainFrame::OnWindowMessage(const msg::WindowMessage& message)
{
    if (message.id != msg::WM_WORKERRESULT)
        return 0;
    switch (message.wParam) {
    case msg::WR_STATUS_TEXT:
        statusBar_->showMessage(QString::fromStdU16String(message.text).trimmed());
        break;
    case msg::WR_DONE:
        UpdateBalancePane();
        break;
    default:
        break;
    }
    return 1;
}
