#pragma once
// Every message box of the client goes through here, so that tests can give
// the answer instead of a user: with a handler set, no box is shown.

#include <QMessageBox>
#include <QString>

#include <functional>

class CMessageBox {
public:
    enum class Icon { None, Information, Warning, Error, Question };

    struct Request {
        QString text;
        QString title;
        Icon icon = Icon::None;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        // The button Enter presses; NoButton lets the box choose.
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };
    using Handler = std::function<QMessageBox::StandardButton(const Request&)>;

    // Shows a modal box; the title defaults to the application title.
    static QMessageBox::StandardButton Show(QWidget* parent, const QString& text,
                                            Icon icon = Icon::None,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                            const QString& title = QString(),
                                            QMessageBox::StandardButton defaultButton =
                                                QMessageBox::NoButton);

    // Replaces the boxes with a handler (tests); an empty handler restores them.
    static void SetHandler(Handler handler);
};
