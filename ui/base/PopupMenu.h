#pragma once
// The one rule for every popup menu of the client: a command chosen from a
// menu runs only after the menu has closed and its own click or key handling
// has returned, and a menu made for one showing is deleted only after that
// command has returned.
//
// Why: a menu activates the chosen entry from inside its mouse or key handler
// and goes on using itself after the entry's signal returns. A command that
// opens a modal dialog (a message box, the contact or group dialog, the
// progress of a send) runs that dialog's event loop right there, and the loop
// runs what was queued before it: a menu deleted on close (deleteLater on
// hide, WA_DeleteOnClose) was freed under its own handler.
//
// So the commands of a menu are connected through ConnectCommand or
// ConnectChoice: triggered while a menu shown here (or held by
// HoldCommandsOf) is closing, the command is queued and runs from the event
// loop; triggered any other way (a toolbar button, a key, a test calling
// trigger()), it runs at once as before.

#include <QMetaObject>

#include <functional>

class QAction;
class QMenu;
class QObject;
class QPoint;

enum class MenuLife {
    Kept,          // the caller keeps the menu and shows it again
    OneShowing,    // made for this showing: deleted once closed and its command returned
};

// Shows the menu at a point of the screen without waiting for it.
void ShowPopupMenu(QMenu* menu, const QPoint& globalPos, MenuLife life = MenuLife::Kept);

// For a menu that Qt shows itself (a tool button's): its commands wait for
// it to return as well. Shown through ShowPopupMenu, a menu is held already.
void HoldCommandsOf(QMenu* menu);

// Connects an action to its command under the rule above; the command is
// dropped when `context` is gone before it runs.
QMetaObject::Connection ConnectCommand(QAction* action, QObject* context, std::function<void()> command);
// The same for a menu's own choice signal (QMenu::triggered): the chosen
// action is handed over while it still exists.
QMetaObject::Connection ConnectChoice(QMenu* menu, QObject* context, std::function<void(QAction*)> command);
