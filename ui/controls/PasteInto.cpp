/*
 * Pastes by calling the widget's paste slot by name, so any edit class with that slot works.
 */
#include "ui/controls/PasteInto.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QWidget>

void PasteInto(QWidget* edit)
{
    if (edit)
        QMetaObject::invokeMethod(edit, "paste", Qt::DirectConnection);
}

bool ClipboardHasPlainText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}
