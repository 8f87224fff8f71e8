#include "QtTestMain.h"

#include "ui/lists/FolderReads.h"

#include <QApplication>
#include <QTest>

namespace uitest {

std::vector<Factory>& Registered()
{
    static std::vector<Factory> factories;
    return factories;
}

} // namespace uitest

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Lists are read off the window's thread; the tests of the windows check
    // them step by step, so a read is waited for until it is in whole. The
    // tests of the reads themselves wait for nothing.
    CFolderReads::SetWaitMs(10000);
    CFolderReads::SetWaitWhole(true);
    int failed = 0;
    for (const auto& factory : uitest::Registered()) {
        auto test = factory();
        failed += QTest::qExec(test.get(), argc, argv) != 0;
    }
    return failed;
}
