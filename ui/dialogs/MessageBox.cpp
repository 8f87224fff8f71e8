/*
 * Shows the client's message boxes through QMessageBox, or passes each request to a handler that
 * SetHandler installs and Show consults first.
 */
#include "ui/dialogs/MessageBox.h"

#include "ui/base/AppInfo.h"

namespace {

// Function-local static, so the handler exists on first use and Show and SetHandler share this one
// process-wide slot.
CMessageBox::Handler& CurrentHandler()
{
    static CMessageBox::Handler handler;
    return handler;
}

// Icon::None, and any value not listed, maps to NoIcon.
QMessageBox::Icon QtIcon(CMessageBox::Icon icon)
{
    switch (icon) {
    case CMessageBox::Icon::Information: return QMessageBox::Information;
    case CMessageBox::Icon::Warning: return QMessageBox::Warning;
    case CMessageBox::Icon::Error: return QMessageBox::Critical;
    case CMessageBox::Icon::Question: return QMessageBox::Question;
    case CMessageBox::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QMessageBox::StandardButton CMessageBox::Show(QWidget* parent, const QString& text, Icon icon,
                                              QMessageBox::StandardButtons buttons,
                                              const QString& title,
                                              QMessageBox::StandardButton defaultButton)
{
    // The request is built before the handler test, so a handler sees the resolved title rather
    // than an empty one.
    const Request request{text, title.isEmpty() ? QString::fromUtf8(kAppTitle) : title, icon,
                          buttons, defaultButton};
    // A set handler answers in place of the box, and its button is returned unchanged.
    if (CurrentHandler())
        return CurrentHandler()(request);
    QMessageBox box(QtIcon(icon), request.title, text, buttons, parent);
    // With NoButton, QMessageBox keeps its own choice of default.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

void CMessageBox::SetHandler(Handler handler)
{
    CurrentHandler() = std::move(handler);
}
