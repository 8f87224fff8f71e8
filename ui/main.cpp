#include "ui/startup/KRApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    // The main window only hides when closed; the program ends when it is
    // removed from the notification area.
    QApplication::setQuitOnLastWindowClosed(false);

    CKRApp app;
    if (!app.InitInstance()) {
        const bool handedOver = app.HandedOver();
        app.ExitInstance();
        return handedOver ? 0 : 1;
    }
    const int rc = QApplication::exec();
    app.ExitInstance();
    return rc;
}
