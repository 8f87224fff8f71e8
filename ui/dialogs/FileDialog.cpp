#include "ui/dialogs/FileDialog.h"

#include <QFileDialog>

namespace {

CFileDialog::Handler& CurrentHandler()
{
    static CFileDialog::Handler handler;
    return handler;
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
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}
