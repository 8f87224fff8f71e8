#pragma once
// A window's change of many rows on its command worker (CCommandRun), whose
// failure is shown in words as the window shows its own: a worker store that
// could not be opened (the text of a store that cannot be opened, its path
// and SQLite's reason), or a change the store refused (SQLite's reason). The
// ending (the refresh) runs after the box whatever the outcome, so the list
// shows the rows as the store holds them.

#include "ui/base/AppObjects.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class CCommandRun;
class QWidget;

using StoreChange = std::function<void(msg::CMessageDb& store)>;

// Starts the change on the worker; false, with nothing started, while
// another command of `run` runs. The box and `after` are dropped when
// `owner` has gone by the change's end.
bool RunStoreChange(CCommandRun& run, const AppObjects& app, QWidget* owner, StoreChange change,
                    std::function<void()> after);

// The text of a box for a command whose worker store could not be opened;
// empty when it was.
QString WorkerOpenFailureText(const AppObjects& app, const CCommandRun& run);
// The text of a box for a change the store refused, with SQLite's reason,
// and how many rows it had changed before (a change of many rows commits as
// it goes: those stay changed).
QString StoreChangeFailureText(const AppObjects& app, const std::u16string& reason, std::int64_t changedBefore = 0);
