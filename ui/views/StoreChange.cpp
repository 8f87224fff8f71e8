/*
 * Runs a store change on a command worker and turns its outcome into a box. RunStoreChange passes
 * the change's error and its count of rows changed before failing from the worker to the
 * completion through shared values. The completion prefers the open-failure text over the change's
 * own failure.
 */
#include "ui/views/StoreChange.h"

#include "core/db/MessageDb.h"
#include "ui/base/LangText.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/lists/CommandRun.h"

#include <QPointer>
#include <QWidget>

#include <memory>

QString WorkerOpenFailureText(const AppObjects& app, const CCommandRun& run)
{
    if (run.OpenFailure().empty() || !app.language || !app.db)
        return {};
    return LangText(*app.language, "APP_ERR_DBOPEN") + QString::fromStdString(app.db->Path()) + QStringLiteral("\n") +
           QString::fromStdU16String(run.OpenFailure());
}

QString StoreChangeFailureText(const AppObjects& app, const std::u16string& reason, std::int64_t changedBefore)
{
    const QString why = QString::fromStdU16String(reason);
    // A change that failed after changing rows says how many stay changed. For example, 12 rows
    // changed before the error gives the partial text with 12.
    if (changedBefore > 0)
        return InsertValues(LangText(*app.language, "MSG_COMMAND_FAILED_PART"), {why, QString::number(changedBefore)});
    return InsertValues(LangText(*app.language, "MSG_COMMAND_FAILED"), {why});
}

bool RunStoreChange(CCommandRun& run, const AppObjects& app, QWidget* owner, StoreChange change,
                    std::function<void()> after)
{
    // Without the store or the language, nothing starts and the function returns false.
    if (!app.db || !app.language)
        return false;
    // The worker's store is opened for this change alone: any error it
    // holds afterwards is the change's.
    auto refused = std::make_shared<std::u16string>();
    auto changedBefore = std::make_shared<std::int64_t>(0);
    return run.Start(
        *app.db, true,
        [change = std::move(change), refused, changedBefore](msg::CMessageDb* store) {
            // A null store means the worker's store could not be opened: the change is skipped and
            // the completion reports the open failure.
            if (!store)
                return;
            change(*store);
            *refused = store->LastError();
            *changedBefore = store->FailedAfter();
        },
        [&run, app, owner = QPointer<QWidget>(owner), refused, changedBefore, after = std::move(after)] {
            if (!owner)
                return;
            QString failure = WorkerOpenFailureText(app, run);
            if (failure.isEmpty() && !refused->empty())
                failure = StoreChangeFailureText(app, *refused, *changedBefore);
            if (!failure.isEmpty())
                CMessageBox::Show(owner, failure, CMessageBox::Icon::Error);
            // `after` runs whether or not a box was shown, but not once `owner` has gone.
            if (after)
                after();
        });
}
