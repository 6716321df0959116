#pragma once
// The keyboard and accessibility tools in window tests: where Tab goes, and pressing a control as
// a screen reader does.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace kx::test {

// The window shown and made the active one, so keys reach the control with the focus.
inline void ShowActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
}

// The controls Tab visits from the one with the focus until it comes back to it (at most limit
// presses), each once in the order first reached. A date field stays in the list once though Tab
// steps through its day, month and year first.
inline std::vector<QWidget*> TabChain(QWidget& window, int limit = 200)
{
    std::vector<QWidget*> chain;
    QWidget* start = window.focusWidget();
    if (!start) return chain;
    chain.push_back(start);
    int stays = 0; // presses that kept the focus on the first control
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
        QWidget* now = window.focusWidget();
        if (now == start && (chain.size() > 1 || ++stays > 10)) break;
        if (now != chain.back()) chain.push_back(now);
    }
    return chain;
}

// What accessibility tools say the control is.
inline QAccessibleInterface* Accessible(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    EXPECT_NE(a, nullptr);
    return a;
}

inline QString AccessibleName(QWidget* w)
{
    QAccessibleInterface* a = Accessible(w);
    return a ? a->text(QAccessible::Name) : QString();
}

// Presses the control as a screen reader does: it must be a push button with a press action.
inline void PressAccessibly(QWidget* w)
{
    QAccessibleInterface* a = Accessible(w);
    ASSERT_TRUE(a && a->actionInterface()) << w->objectName().toStdString();
    EXPECT_EQ(a->role(), QAccessible::PushButton) << w->objectName().toStdString();
    ASSERT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
        << w->objectName().toStdString();
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

} // namespace kx::test
