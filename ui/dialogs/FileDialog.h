#pragma once
// Every file dialog of the client goes through here, so that tests can give
// the chosen file instead of a user: with a handler set, no dialog is shown.
// An empty result means the user cancelled.

#include <QString>

#include <functional>

class QWidget;

class CFileDialog {
public:
    struct Request {
        bool save = false;
        QString title;
        QString filter;         // Qt filter text, e.g. "CSV (*.csv)"
        QString defaultSuffix;  // without the dot
        QString fileName;       // proposed name (save)
    };
    using Handler = std::function<QString(const Request&)>;

    // Open: the file must exist.
    static QString GetOpenFileName(QWidget* parent, const QString& title, const QString& filter,
                                   const QString& defaultSuffix = QString());
    static QString GetSaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                   const QString& defaultSuffix = QString(),
                                   const QString& fileName = QString());

    static void SetHandler(Handler handler);

private:
    static QString Run(QWidget* parent, const Request& request);
};
