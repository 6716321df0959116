#pragma once
// Shared by the link tests: a Qt application object and waiting on conditions.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <utility>

namespace kxtest {

inline void EnsureQtApp()
{
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char arg0[] = "kx_link_test";
    static char* argv[] = {arg0, nullptr};
    new QCoreApplication(argc, argv);
}

// Runs the event loop until cond() holds; false when it still fails after timeoutMs. The timeout
// is only a safety net against a hang, never a measurement. cond() is looked at every
// millisecond or two (QTest::qWaitFor sleeps 10 ms between looks, which makes exchanges slow).
template <class F>
bool WaitFor(F&& cond, int timeoutMs = 15000)
{
    EnsureQtApp();
    if (cond()) return true;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (cond()) loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return cond();
}

} // namespace kxtest
