// GoogleTest entry with a Qt application object, so timers, signals and widgets work in tests.
#include <gtest/gtest.h>

#ifdef KX_TEST_GUI
#include "platform/PlainText.h"

#include <QApplication>
#else
#include <QCoreApplication>
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#ifdef KX_TEST_GUI
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    kx::GuardLabelsAsWritten(); // as the program does at start
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
