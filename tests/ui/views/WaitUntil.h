#pragma once
// Lets the event loop run until a condition holds or the time is up.

#include <QElapsedTimer>
#include <QTest>

#include <functional>

namespace uitest {

inline bool WaitUntil(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QTest::qWait(5);
    return done();
}

} // namespace uitest
