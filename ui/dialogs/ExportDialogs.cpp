/*
 * Adapts the export command's dialog callbacks to the client's file dialog and message box. The
 * command's pipe-separated filter is turned into Qt's ';;' form on the way.
 */
#include "ui/dialogs/ExportDialogs.h"

#include "ui/base/LangText.h"
#include "ui/dialogs/FileDialog.h"
#include "ui/dialogs/MessageBox.h"

#include <QApplication>
#include <QStringList>

QString QtFileFilter(const std::string& pipeSeparated)
{
    const QStringList parts = QString::fromStdString(pipeSeparated).split(QLatin1Char('|'));
    QStringList filters;
    // Parts come in name/pattern pairs, and an odd last part is dropped. Example: "CSV
    // (*.csv)|*.csv||" splits into "CSV (*.csv)", "*.csv", "", ""; the pair at 2 has an empty name
    // and stops the loop, leaving "CSV (*.csv)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString& name = parts[i];
        if (name.isEmpty())
            break;   // the closing "||"
        QString pattern = parts[i + 1];
        // A pattern list such as "*.txt;*.csv" becomes "*.txt *.csv", the space-separated form Qt
        // takes inside the parentheses.
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << (name.contains(QLatin1Char('(')) ? name : name + QStringLiteral(" (") + pattern + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

msg::ExportDialogs MakeExportDialogs(const msg::CLanguageTable& language)
{
    const QString title = LangText(language, "DLG_EXPORT_TITLE");
    msg::ExportDialogs dialogs;
    // Both run on the window's thread, where the export command runs, over
    // the window the user is working in.
    dialogs.saveFile = [title](const msg::SaveFileRequest& request) {
        const QString path =
            CFileDialog::GetSaveFileName(QApplication::activeWindow(), title, QtFileFilter(request.filter),
                                         QString::fromStdString(request.defaultExtension));
        // CFileDialog gives an empty string on cancel, so the command receives an empty path then.
        return path.toStdString();
    };
    dialogs.showError = [](const std::u16string& text) {
        CMessageBox::Show(QApplication::activeWindow(), QString::fromStdU16String(text), CMessageBox::Icon::Error);
    };
    return dialogs;
}
