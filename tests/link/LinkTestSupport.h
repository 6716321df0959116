#pragma once
// Shared by the link tests: a Qt application object and waiting on conditions.
#include <QCoreApplication>
#include <QTest>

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
// is only a safety net against a hang, never a measurement.
template <class F>
bool WaitFor(F&& cond, int timeoutMs = 15000)
{
    EnsureQtApp();
    return QTest::qWaitFor(std::forward<F>(cond), timeoutMs);
}

} // namespace kxtest
