#include "ui/base/PopupMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

#include <utility>
#include <vector>

namespace {

constexpr const char* kHeldProperty = "popupMenuHeld";

struct MenuState {
    bool closing = false;   // a held menu closed and its handling may still run
    int pending = 0;   // commands queued or running
    std::vector<QPointer<QMenu>> spent;   // one-showing menus waiting for their commands
};

MenuState& State()
{
    static MenuState state;
    return state;
}

void DeleteSpentMenus()
{
    MenuState& state = State();
    if (state.pending > 0)
        return;
    std::vector<QPointer<QMenu>> spent;
    spent.swap(state.spent);
    for (const QPointer<QMenu>& menu : spent)
        if (menu)
            menu->deleteLater();
}

void Queue(std::function<void()> call)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

// Runs the command now, or (while a held menu closes) from the event loop.
void RunOrQueue(QObject* context, std::function<void()> command)
{
    MenuState& state = State();
    if (!state.closing) {
        command();
        return;
    }
    ++state.pending;
    Queue([guard = QPointer<QObject>(context), command = std::move(command)] {
        struct Done {
            ~Done()
            {
                --State().pending;
                DeleteSpentMenus();
            }
        } done;
        if (guard)
            command();
    });
}

} // namespace

void HoldCommandsOf(QMenu* menu)
{
    if (menu->property(kHeldProperty).toBool())
        return;
    menu->setProperty(kHeldProperty, true);
    // A menu hides before it activates the chosen entry: from here until
    // the event loop runs again, its handling is still on the stack. A menu
    // shown anew is no handling of an earlier one.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [] {
        State().closing = true;
        Queue([] { State().closing = false; });
    });
    QObject::connect(menu, &QMenu::aboutToShow, menu, [] { State().closing = false; });
}

void ShowPopupMenu(QMenu* menu, const QPoint& globalPos, MenuLife life)
{
    HoldCommandsOf(menu);
    if (life == MenuLife::OneShowing) {
        // Queued after the menu's handling; a command chosen in it is queued
        // by then, and the menu waits for it.
        QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
            Queue([guard = QPointer<QMenu>(menu)] {
                State().spent.push_back(guard);
                DeleteSpentMenus();
            });
        }, Qt::SingleShotConnection);
    }
    menu->popup(globalPos);
}

QMetaObject::Connection ConnectCommand(QAction* action, QObject* context, std::function<void()> command)
{
    return QObject::connect(action, &QAction::triggered, context,
                            [context, command = std::move(command)] { RunOrQueue(context, command); });
}

QMetaObject::Connection ConnectChoice(QMenu* menu, QObject* context, std::function<void(QAction*)> command)
{
    return QObject::connect(menu, &QMenu::triggered, context, [context, command = std::move(command)](QAction* action) {
        RunOrQueue(context, [action = QPointer<QAction>(action), command] {
            if (action)
                command(action);
        });
    });
}
