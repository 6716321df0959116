#pragma once
// Reaching a window's controls in tests: by object name (the control's name in the program), and
// turning an option or check box on or off without the mouse.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QObject>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

namespace kx::test {

template <class T>
T* Named(const QObject& window, const char* name)
{
    T* control = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << "no control named " << name;
    return control;
}

// The ways other than a mouse click that switch an option button or a check box: code, the
// button's toggle (as a tool may call it), an accessibility tool's toggle action, and the space
// key. Only the space key also gives the button's clicked signal.
enum class Switch { SetChecked, Toggle, AccessibleToggle, SpaceKey };
inline constexpr Switch kSwitches[] = {Switch::SetChecked, Switch::Toggle, Switch::AccessibleToggle, Switch::SpaceKey};

inline const char* SwitchName(Switch s)
{
    switch (s) {
    case Switch::SetChecked: return "setChecked";
    case Switch::Toggle: return "toggle";
    case Switch::AccessibleToggle: return "accessibility toggle action";
    case Switch::SpaceKey: return "space key";
    }
    return "?";
}

// Turns the button to the other state the way given (an option button that is off comes on).
inline void SwitchButton(QAbstractButton* button, Switch way)
{
    switch (way) {
    case Switch::SetChecked: button->setChecked(!button->isChecked()); break;
    case Switch::Toggle: button->toggle(); break;
    case Switch::AccessibleToggle: {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(a && a->actionInterface());
        ASSERT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        break;
    }
    case Switch::SpaceKey: QTest::keyClick(button, Qt::Key_Space); break;
    }
}

} // namespace kx::test
