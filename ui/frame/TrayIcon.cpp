/*
 * Wraps a system tray icon with a two-item menu, and turns its commands and a double click into
 * OpenRequested and RemoveRequested. The menu has no parent, so the destructor hides the icon and
 * then deletes the menu. SetIcon shows the icon only where a notification area exists. Tips and
 * balloons are cut to the limits below before they reach the system.
 */
#include "ui/frame/TrayIcon.h"

#include "ui/base/MenuIconTable.h"
#include "ui/base/PopupMenu.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

constexpr int kMaxTip = 127;
constexpr int kMaxBalloonText = 255;
constexpr int kMaxBalloonTitle = 63;
constexpr int kBalloonMs = 4000;

} // namespace

CTrayIcon::CTrayIcon(QObject* parent) : QObject(parent)
{
    icon_ = new QSystemTrayIcon(this);
    // Without a parent, since a QObject that is not a widget cannot own a widget; the destructor
    // frees it.
    menu_ = new QMenu;
    open_ = menu_->addAction(QStringLiteral("&Open"));
    SetCommandId(open_, kOpenCommand);
    menu_->addSeparator();
    remove_ = menu_->addAction(QStringLiteral("&Remove"));
    SetCommandId(remove_, kRemoveCommand);
    menu_->setDefaultAction(open_);
    icon_->setContextMenu(menu_);

    // The system shows the menu: what it runs waits until it has returned.
    HoldCommandsOf(menu_);
    ConnectCommand(open_, this, [this] { emit OpenRequested(); });
    ConnectCommand(remove_, this, [this] { emit RemoveRequested(); });
    // A single click does nothing; only a double click opens the window.
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick)
            emit OpenRequested();
    });
}

CTrayIcon::~CTrayIcon()
{
    icon_->hide();
    delete menu_;
}

void CTrayIcon::TranslateTexts(const msg::CLanguageTable& language)
{
    TranslateMenu(menu_, language);
}

bool CTrayIcon::IsAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool CTrayIcon::SetIcon(const QIcon& icon)
{
    // A null icon hides the icon and counts as success.
    if (icon.isNull()) {
        icon_->hide();
        return true;
    }
    icon_->setIcon(icon);
    if (IsAvailable())
        icon_->show();
    // Reports whether the icon is really shown: false where there is no notification area.
    return icon_->isVisible();
}

bool CTrayIcon::IsShown() const
{
    return icon_->isVisible();
}

void CTrayIcon::SetTip(const QString& tip)
{
    icon_->setToolTip(tip.left(kMaxTip));
}

QString CTrayIcon::Tip() const
{
    return icon_->toolTip();
}

bool CTrayIcon::ShowBalloon(const QString& text, const QString& title)
{
    if (!icon_->isVisible())
        return false;
    // Title and text are cut separately, and the balloon is shown as information for kBalloonMs.
    icon_->showMessage(title.left(kMaxBalloonTitle), text.left(kMaxBalloonText),
                       QSystemTrayIcon::Information, kBalloonMs);
    return true;
}
