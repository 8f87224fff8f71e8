/*
 * Runs the client's start-up and shutdown and routes the core's message boxes to the user
 * interface. InitInstance goes step by step: the single-instance check, the config, the language
 * table and resources, the data folder, the traffic log, the database, the gateway client, then
 * either the stored client id or a first login, and last the main window. Any failing step returns
 * false and leaves the remaining objects unmade. ExitInstance undoes this from the window down and
 * clears the global handlers set during start-up.
 */
#include "ui/startup/KRApp.h"

#include "core/db/MessageDb.h"
#include "core/listread/ListReader.h"
#include "core/export/ExportTable.h"
#include "core/gateway/TcpIpClient.h"
#include "core/gateway/TrafficLog.h"
#include "core/lang/LanguageTable.h"
#include "core/settings/AppSettings.h"
#include "core/settings/DataFolder.h"
#include "core/text/MessageBox.h"
#include "platform/paths/Xdg.h"
#include "ui/base/LangText.h"
#include "ui/base/ResourceContainer.h"
#include "ui/startup/SingleInstance.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/ExportDialogs.h"
#include "ui/dialogs/LoginDlg.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/TrayIcon.h"

#include <QApplication>
#include <QThread>

#include <iostream>

namespace {

CMessageBox::Icon IconOf(unsigned type)
{
    // Only the high four bits of type pick the icon; the low four pick the buttons in
    // CoreMessageBox, so one value carries both.
    switch (type & 0xF0) {
    case msg::kMbIconError: return CMessageBox::Icon::Error;
    case msg::kMbIconQuestion: return CMessageBox::Icon::Question;
    case msg::kMbIconWarning: return CMessageBox::Icon::Warning;
    case msg::kMbIconInformation: return CMessageBox::Icon::Information;
    default: return CMessageBox::Icon::None;
    }
}

// Boxes asked for by the core go through the client's own boxes, always on
// the user-interface thread: a worker that asks waits for the answer.
int CoreMessageBox(const std::u16string& text, const std::u16string& caption, unsigned type)
{
    // The worker blocks until the user-interface thread has run the lambda, so the lambda can
    // write into the worker's local answer by reference. A call already on that thread skips this
    // path, since a blocking queued call to its own thread would deadlock.
    if (QThread::currentThread() != qApp->thread()) {
        int answer = msg::kIdOk;
        QMetaObject::invokeMethod(
            qApp, [&] { answer = CoreMessageBox(text, caption, type); },
            Qt::BlockingQueuedConnection);
        return answer;
    }
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    // Any other low value, the plain Ok style included, leaves Ok as the only button.
    switch (type & 0x0F) {
    case msg::kMbOkCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case msg::kMbYesNoCancel: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case msg::kMbYesNo: buttons = QMessageBox::Yes | QMessageBox::No; break;
    default: break;
    }
    const auto answer = CMessageBox::Show(QApplication::activeWindow(),
                                          QString::fromStdU16String(text), IconOf(type), buttons,
                                          QString::fromStdU16String(caption));
    // Any button not listed here, Ok included, maps back to kIdOk.
    switch (answer) {
    case QMessageBox::Cancel: return msg::kIdCancel;
    case QMessageBox::Yes: return msg::kIdYes;
    case QMessageBox::No: return msg::kIdNo;
    default: return msg::kIdOk;
    }
}

} // namespace

CKRApp::CKRApp() : CKRApp(Options{}) {}

CKRApp::CKRApp(Options options) : options_(std::move(options))
{
    if (options_.programDir.empty())
        options_.programDir = platform::ProgramDir();
    mainLogo_.key = 0xFF00FF;
}

CKRApp::~CKRApp()
{
    // A second run after an explicit ExitInstance does nothing more, since each step only resets,
    // closes or clears.
    ExitInstance();
}

bool CKRApp::InitInstance()
{
    // One instance per user: a later start brings the running one forward.
    instance_ = std::make_unique<CSingleInstance>(
        options_.instanceSocket.isEmpty() ? CSingleInstance::DefaultSocketPath()
                                          : options_.instanceSocket);
    // A running instance of this user accepted the request, so this process ends and HandedOver()
    // reports true.
    if (instance_->HandOver()) {
        handedOver_ = true;
        return false;
    }
    // False with handedOver_ still false means only that the socket could not be made; the client
    // then runs without the single-instance check.
    if (!instance_->Listen(&handedOver_) && handedOver_)
        return false;
    connect(instance_.get(), &CSingleInstance::Activated, this, &CKRApp::BringToFront);

    // Set before the config is read so every box the core raises from here on goes through
    // CoreMessageBox; ExitInstance removes it.
    msg::SetMessageBoxHandler(CoreMessageBox);
    std::vector<msg::ConfigProblem> configProblems;
    // A config given in the options is used as it is, so configProblems stays empty and nothing is
    // reported.
    config_ = options_.config ? *options_.config : msg::LoadConfig(&configProblems);
    // Said at once on standard error: the box below needs the language table,
    // which a wrong value may keep from being read.
    for (const auto& problem : configProblems)
        std::cerr << "Messenger: " << msg::ConfigProblemText(problem) << '\n';
    menuIcons_.BuildMenuIconMap(options_.programDir);

    // Created empty; LoadResources fills it from the resource container.
    language_ = std::make_unique<msg::CLanguageTable>();
    if (!LoadResources())
        return false;
    // Only now can the problems be shown in the user's language.
    ReportConfigProblems(configProblems);
    // The export asks for its file and tells its errors through these; they
    // take their texts from the language table, filled just before.
    msg::SetExportDialogs(MakeExportDialogs(*language_));
    // Comes before the log and the database because both files live in this folder.
    if (!OpenDataFolder())
        return false;

    log_ = std::make_unique<msg::CTrafficLog>(dataDir_ / "log.log");
    // A log that cannot be opened safely (a link in its place, another
    // user's file) stays unwritten; the user hears of it once, here.
    if (!log_->IsOpen())
        CMessageBox::Show(nullptr,
                          InsertValues(LangText(*language_, "TRAFFIC_LOG_NOT_OPENED"),
                                       {QString::fromStdString((dataDir_ / "log.log").string()),
                                        QString::fromStdString(log_->OpenError())}),
                          CMessageBox::Icon::Warning);
    db_ = std::make_unique<msg::CMessageDb>(*language_, [](const std::u16string& text) {
        CoreMessageBox(text, std::u16string(), msg::kMbOk);
    });
    // The store has shown why it could not open or prepare the file; a client
    // without its database (or on one it cannot write) could only fail at
    // every step, so start-up ends here.
    if (!db_->Open((dataDir_ / "db.db").string()) || !db_->SchemaReady())
        return false;
    // A note from opening the database is kept in the traffic log rather than shown.
    if (!db_->JournalNote().empty())
        log_->WriteNote(db_->JournalNote());

    msg::AppSettings settings;
    msg::ReadAppSettings(settings);
    gateway_ = std::make_unique<msg::CTcpIpClient>(
        *language_, log_.get(), config_,
        msg::ProxySettings{settings.proxyAddress, settings.proxyPort});

    objects_.language = language_.get();
    // The window's writes never wait for its list reads (which matters only
    // where the file keeps the rollback journal).
    db_->SetWriteGuard(msg::ListReadPauseGuard());
    objects_.db = db_.get();
    objects_.gateway = gateway_.get();
    objects_.menuIcons = &menuIcons_;
    objects_.menuLogo = &menuLogo_;
    objects_.mainLogo = &mainLogo_;

    std::string appId, userName;
    // Only a result of 1 counts as stored options; anything else starts the first-login dialog,
    // and cancelling that dialog ends start-up.
    if (db_->ReadOptions(appId, userName) == 1)
        gateway_->SetClientAppId(appId);
    else if (!FirstLogin())
        return false;

    std::vector<std::string> senders;
    db_->LoadRegisteredSenders(senders);
    // The language's own text is added after the registered names, so it is always the last entry.
    senders.push_back(language_->LookupUtf8("Alphanumeric"));
    gateway_->SetSenderNames(std::move(senders));

    frame_ = std::make_unique<CMainFrame>(objects_);
    frame_->Tray().TranslateTexts(*language_);
    // Queued, so quit runs from the event loop after the frame's close handling has returned
    // rather than inside it.
    connect(frame_.get(), &CMainFrame::Closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    frame_->UpdateTitle(QString::fromStdString(gateway_->UserName()));
    frame_->show();
    frame_->raise();
    frame_->activateWindow();
    return true;
}

void CKRApp::ReportConfigProblems(const std::vector<msg::ConfigProblem>& problems)
{
    if (problems.empty())
        return;
    // The heading comes first, and each problem follows it separated by a blank line.
    QStringList lines{LangText(*language_, "APP_ERR_CONFIG")};
    for (const auto& p : problems)
        lines << ConfigProblemLine(*language_, p);
    CMessageBox::Show(nullptr, lines.join(QStringLiteral("\n\n")), CMessageBox::Icon::Warning);
}

QString CKRApp::ConfigProblemLine(const msg::CLanguageTable& language, const msg::ConfigProblem& p)
{
    const QString file = QString::fromStdString(p.file.string());
    const QString line = QString::number(p.line);
    const QString key = QString::fromStdString(p.key);
    switch (p.kind) {
    case msg::ConfigProblem::Kind::NotKeyValue:
        return InsertValues(LangText(language, "APP_ERR_CONFIG_NOTKEYVALUE"), {file, line});
    case msg::ConfigProblem::Kind::UnknownKey:
        return InsertValues(LangText(language, "APP_ERR_CONFIG_UNKNOWNKEY"), {file, line, key});
    case msg::ConfigProblem::Kind::BadValue:
        // BadValue, and any kind not handled above, goes on to the text built below.
        break;
    }
    // For a numeric key with min 1 and max 10, the number text gets "1" and "10"; a text key gets
    // the fixed text instead.
    const QString expected =
        p.number ? InsertValues(LangText(language, "APP_ERR_CONFIG_NUMBER"),
                                {QString::number(p.min), QString::number(p.max)})
                 : LangText(language, "APP_ERR_CONFIG_TEXT");
    return InsertValues(LangText(language, "APP_ERR_CONFIG_BADVALUE"),
                        {file, line, key, QString::fromStdString(p.value), expected,
                         QString::fromStdString(p.inEffect)});
}

bool CKRApp::LoadResources()
{
    ContainerResources resources;
    const std::string error = LoadResourceContainer(options_.programDir, config_.containerPassword,
                                                    *language_, resources);
    // A non-empty error string is the only sign of failure.
    if (!error.empty()) {
        // The language table is still empty here: the texts are built in.
        ShowStartupError(ContainerErrorText(error));
        return false;
    }
    menuLogo_ = QPixmap::fromImage(resources.menuLogo);
    mainLogo_.image = resources.mainLogo;
    // The mask is built only after the image is in place.
    mainLogo_.CreateMask();
    return true;
}

std::optional<std::filesystem::path> CKRApp::DataFolder(const std::string& manufacturer)
{
    return msg::ClientDataFolder(manufacturer);
}

bool CKRApp::OpenDataFolder()
{
    const std::string manufacturer = language_->LookupUtf8("STR_MANUFACTURER");
    const auto folder = DataFolder(manufacturer);
    // With no folder, only the text is shown; with a folder that could not be made private, its
    // path follows on a new line.
    if (!folder || !platform::MakePrivateDir(*folder)) {
        QString text = LangText(*language_, "ERR_MSG_DATADIR");
        // Used when the language table has no such entry.
        if (text.isEmpty())
            text = QStringLiteral("The data folder of the program could not be made.");
        ShowStartupError(folder ? text + QStringLiteral("\n") + QString::fromStdString(folder->string())
                                : text);
        return false;
    }
    dataDir_ = *folder;
    return true;
}

bool CKRApp::FirstLogin()
{
    CLoginDlg dialog(objects_);
    // On a first start there are no stored credentials to log in with.
    dialog.SetAutoLogin(false);
    dialog.SetCaption(LangText(*language_, "DLG_LOGIN_TITLE_INITIAL"));
    dialog.setWindowIcon(AppIcon());
    // Only Accepted lets start-up go on.
    return dialog.DoModal() == QDialog::Accepted;
}

void CKRApp::BringToFront()
{
    // Before the main window exists, for example during the first login, the modal dialog on
    // screen is raised instead.
    if (frame_) {
        frame_->OnTrayOpen();
    } else if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

void CKRApp::ShowStartupError(const QString& text)
{
    CMessageBox::Show(nullptr, text, CMessageBox::Icon::Error);
}

int CKRApp::ExitInstance()
{
    // No event loop answers a later start from here on.
    if (instance_)
        instance_->StopListening();
    // The window goes first, because it was built from objects_, whose pointers FreeAppObjects
    // clears and whose targets it frees.
    frame_.reset();
    FreeAppObjects();
    instance_.reset();
    // The handlers are cleared last, after everything that could raise a box or an export dialog
    // is gone.
    msg::SetExportDialogs({});
    msg::SetMessageBoxHandler({});
    return 0;
}

void CKRApp::FreeAppObjects()
{
    // Cleared before the objects are freed, so no pointer in it outlives its target.
    objects_ = AppObjects{};
    db_.reset();
    gateway_.reset();
    log_.reset();
    language_.reset();
}

void CKRApp::LocalizeMenu(QWidget* menu) const
{
    // Without a language table, before start-up or after shutdown, the menu gets its icons only.
    if (language_)
        TranslateMenu(menu, *language_);
    menuIcons_.SetMenuIcons(menu);
}

void CKRApp::ShowAboutBox()
{
    if (!language_)
        return;
    // The parent is null when no main window exists yet.
    CAboutDlg dialog(*language_, &mainLogo_, frame_.get());
    dialog.DoModal();
}
