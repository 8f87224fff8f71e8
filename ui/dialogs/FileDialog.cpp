#include "ui/dialogs/FileDialog.h"

#include <QFileDialog>
#include <QRegularExpression>

namespace {

CFileDialog::Handler& CurrentHandler()
{
    static CFileDialog::Handler handler;
    return handler;
}

// The one extension a filter names ("CSV File (*.csv)" gives "csv"); empty
// when it names none or several.
QString FilterSuffix(const QString& filter)
{
    static const QRegularExpression single(QStringLiteral("\\(\\*\\.([^ ;()*]+)\\)\\s*$"));
    const QRegularExpressionMatch match = single.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

// A name typed without an extension gets the one of the type shown, as the
// system's own dialogs do; the request's suffix serves types without one.
void FollowChosenType(QFileDialog& dialog, const QString& fallback)
{
    const auto apply = [&dialog, fallback](const QString& filter) {
        const QString suffix = FilterSuffix(filter);
        dialog.setDefaultSuffix(suffix.isEmpty() ? fallback : suffix);
    };
    apply(dialog.selectedNameFilter());
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, apply);
}

} // namespace

QString CFileDialog::GetOpenFileName(QWidget* parent, const QString& title, const QString& filter,
                                     const QString& defaultSuffix)
{
    return Run(parent, Request{false, title, filter, defaultSuffix, QString()});
}

QString CFileDialog::GetSaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                     const QString& defaultSuffix, const QString& fileName)
{
    return Run(parent, Request{true, title, filter, defaultSuffix, fileName});
}

void CFileDialog::SetHandler(Handler handler)
{
    CurrentHandler() = std::move(handler);
}

QString CFileDialog::Run(QWidget* parent, const Request& request)
{
    if (CurrentHandler())
        return CurrentHandler()(request);
    QFileDialog dialog(parent, request.title, QString(), request.filter);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (!request.defaultSuffix.isEmpty())
        FollowChosenType(dialog, request.defaultSuffix);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}
