#include "QtTestMain.h"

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
    int failed = 0;
    for (const auto& factory : uitest::Registered()) {
        auto test = factory();
        failed += QTest::qExec(test.get(), argc, argv) != 0;
    }
    return failed;
}
