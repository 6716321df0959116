#pragma once
// A test that needs something from outside the project (a checker program such as qpdf, a locale,
// the shared test data) may skip without it, but never under CI: with CI=true in the environment
// a missing checker is a failure, so a green CI run always ran every check.
//
//   if (!Have("qpdf")) KX_SKIP_WITHOUT("qpdf not installed");
#include <QString>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace kx::test {

inline bool UnderCi() { return qEnvironmentVariable("CI") == QLatin1String("true"); }

} // namespace kx::test

// Leaves the test (a skip outside CI, a failure under CI) with the reason given.
#define KX_SKIP_WITHOUT(reason)                                                                    \
    do {                                                                                           \
        if (::kx::test::UnderCi()) GTEST_FAIL() << "missing under CI=true: " << reason;            \
        else GTEST_SKIP() << reason;                                                               \
    } while (0)
