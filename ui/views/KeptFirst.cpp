/*
 * Builds the Outbox guard around a store change, and the text of the box that reports on it.
 * KeptFirst's wrapper fills a KeptCheck shared with the window's thread. KeptCheckText and
 * ShowKeptCheck read that check once the change has ended.
 */
#include "ui/views/KeptFirst.h"

#include "core/db/MessageDb.h"
#include "core/gateway/KeptFilingText.h"
#include "core/gateway/StatusText.h"
#include "ui/base/LangText.h"
#include "ui/dialogs/MessageBox.h"

#include <QStringList>

StoreChange KeptFirst(std::shared_ptr<KeptCheck> check, std::string rows, StoreChange change)
{
    return [check = std::move(check), rows = std::move(rows), change = std::move(change)](msg::CMessageDb& store) {
        check->outcome = msg::FileKeptResults(store.Handle());
        // Checks `rows` against the results still kept after filing. When this look-up fails, the
        // change is left out, as it is when any chosen row is refused.
        if (!msg::KeptAmong(store.Handle(), check->outcome.kept, rows, check->refused, check->error))
            return;
        if (check->refused.empty())
            change(store);
    };
}

QString KeptCheckText(const AppObjects& app, const KeptCheck& check)
{
    if (!app.language)
        return {};
    QStringList said;
    for (const auto& text : msg::KeptOutcomeTexts(*app.language, check.outcome))
        said << QString::fromStdU16String(text);
    if (!check.error.empty())
        said << InsertValues(LangText(*app.language, "MSG_COMMAND_FAILED"), {QString::fromStdString(check.error)});
    if (!check.refused.empty()) {
        // Says how many rows were refused and names the first of their ids.
        said << InsertValues(LangText(*app.language, "MSG_KEPT_REFUSED"),
                             {QString::number(check.refused.size()), QString::number(check.refused.front())});
        if (check.outcome.sendRunning)
            said << LangText(*app.language, "MSG_KEPT_SENDING");
    }
    return said.join(QStringLiteral("\n\n"));
}

void ShowKeptCheck(QWidget* owner, const AppObjects& app, const KeptCheck& check)
{
    const QString text = KeptCheckText(app, check);
    // The box uses Information only when nothing was refused and the look-up did not fail;
    // otherwise it uses Warning.
    if (!text.isEmpty())
        CMessageBox::Show(owner, text,
                          check.refused.empty() && check.error.empty() ? CMessageBox::Icon::Information
                                                                       : CMessageBox::Icon::Warning);
}
