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

QString StoreChangeFailureText(const AppObjects& app, const std::u16string& reason)
{
    return InsertValues(LangText(*app.language, "MSG_COMMAND_FAILED"), {QString::fromStdU16String(reason)});
}

bool RunStoreChange(CCommandRun& run, const AppObjects& app, QWidget* owner, StoreChange change,
                    std::function<void()> after)
{
    if (!app.db || !app.language)
        return false;
    // The worker's store is opened for this change alone: any error it
    // holds afterwards is the change's.
    auto refused = std::make_shared<std::u16string>();
    return run.Start(
        *app.db, true,
        [change = std::move(change), refused](msg::CMessageDb* store) {
            if (!store)
                return;
            change(*store);
            *refused = store->LastError();
        },
        [&run, app, owner = QPointer<QWidget>(owner), refused, after = std::move(after)] {
            if (!owner)
                return;
            QString failure = WorkerOpenFailureText(app, run);
            if (failure.isEmpty() && !refused->empty())
                failure = StoreChangeFailureText(app, *refused);
            if (!failure.isEmpty())
                CMessageBox::Show(owner, failure, CMessageBox::Icon::Error);
            if (after)
                after();
        });
}
