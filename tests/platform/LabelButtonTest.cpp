// The label button as a real button to the keyboard and to accessibility tools, and the month
// calendar whose days are chosen with Enter or Space.
#include "common/Keyboard.h"
#include "platform/CalendarKeys.h"
#include "platform/LabelButton.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <memory>

namespace kx {
namespace {

// A window of a field and four label buttons, the third disabled, and the caption-like one
// without a border.
struct ButtonWindow {
    ButtonWindow()
    {
        auto* v = new QVBoxLayout(&window);
        for (LabelButton* b : {first, second, off, caption}) v->addWidget(b);
        v->insertWidget(1, field);
        off->setEnabled(false);
    }
    QWidget window;
    LabelButton* first = new LabelButton("First", &window);
    QLineEdit* field = new QLineEdit(&window);
    LabelButton* second = new LabelButton("Second", &window);
    LabelButton* off = new LabelButton("Off", &window);
    LabelButton* caption = new LabelButton("Caption", &window, false);
};

TEST(LabelButton, TabReachesEnabledButtonsInOrderAndPassesOverDisabledOnes)
{
    ButtonWindow w;
    test::ShowActive(w.window);
    w.first->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(w.window.focusWidget(), w.first);
    EXPECT_EQ(test::TabChain(w.window), (std::vector<QWidget*>{w.first, w.field, w.second}));

    // Enabled again, it takes its place in the order.
    w.off->setEnabled(true);
    EXPECT_EQ(test::TabChain(w.window), (std::vector<QWidget*>{w.first, w.field, w.second, w.off}));
}

TEST(LabelButton, SpaceAndEnterPressItOnce)
{
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool repeat;
        bool enabled;
        int clicks;
    };
    const Case cases[] = {
        {"space", Qt::Key_Space, Qt::NoModifier, false, true, 1},
        {"return", Qt::Key_Return, Qt::NoModifier, false, true, 1},
        {"enter", Qt::Key_Enter, Qt::NoModifier, false, true, 1},
        {"keypad enter", Qt::Key_Enter, Qt::KeypadModifier, false, true, 1},
        {"held space repeats nothing", Qt::Key_Space, Qt::NoModifier, true, true, 0},
        {"ctrl+return is another key", Qt::Key_Return, Qt::ControlModifier, false, true, 0},
        {"a letter", Qt::Key_A, Qt::NoModifier, false, true, 0},
        {"disabled", Qt::Key_Space, Qt::NoModifier, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabelButton b("Press");
        b.setEnabled(c.enabled);
        QSignalSpy clicked(&b, &LabelButton::clicked);
        QKeyEvent press(QEvent::KeyPress, c.key, c.mods, QString(), c.repeat);
        QApplication::sendEvent(&b, &press);
        EXPECT_EQ(clicked.count(), c.clicks);
    }
}

TEST(LabelButton, IsAPushButtonWithAPressActionToAccessibilityTools)
{
    ButtonWindow w;
    w.second->setToolTip("Does the second thing");
    QSignalSpy clicked(w.second, &LabelButton::clicked);
    QAccessibleInterface* a = test::Accessible(w.second);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::PushButton);
    EXPECT_EQ(a->text(QAccessible::Name), "Second");
    EXPECT_EQ(a->text(QAccessible::Description), "Does the second thing");
    EXPECT_TRUE(a->state().focusable);
    test::PressAccessibly(w.second);
    EXPECT_EQ(clicked.count(), 1);

    // Disabled: still a button, said to be unavailable, and a press does nothing.
    QSignalSpy offClicked(w.off, &LabelButton::clicked);
    test::PressAccessibly(w.off);
    EXPECT_EQ(offClicked.count(), 0);
    EXPECT_TRUE(test::Accessible(w.off)->state().disabled);

    // The caption without a border stays a label: no focus, nothing to press.
    EXPECT_EQ(w.caption->focusPolicy(), Qt::NoFocus);
    QAccessibleInterface* c = test::Accessible(w.caption);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->role(), QAccessible::StaticText);
    EXPECT_TRUE(!c->actionInterface() ||
                !c->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

TEST(LabelButton, ShowsWhenItHasTheFocus)
{
    ButtonWindow w;
    test::ShowActive(w.window);
    w.field->setFocus(Qt::TabFocusReason);
    const QImage without = w.second->grab().toImage();
    QTest::keyClick(w.field, Qt::Key_Tab);
    ASSERT_TRUE(w.second->hasFocus());
    const QImage with = w.second->grab().toImage();
    ASSERT_EQ(with.size(), without.size());
    EXPECT_NE(with, without);
    // A band in the highlight colour just inside the border, on every side.
    const QColor mark = w.second->palette().color(QPalette::Highlight);
    const QRect r = with.rect();
    const int dpr = int(with.devicePixelRatio());
    for (const QPoint p : {QPoint(r.center().x(), 2 * dpr), QPoint(r.center().x(), r.bottom() - 2 * dpr),
                           QPoint(2 * dpr, r.center().y()), QPoint(r.right() - 2 * dpr, r.center().y())})
        EXPECT_EQ(with.pixelColor(p), mark) << p.x() << "," << p.y();
    // Gone with the focus.
    QTest::keyClick(w.second, Qt::Key_Tab);
    EXPECT_EQ(w.second->grab().toImage(), without);
}

// A calendar whose days act on Enter and Space, showing March 2024.
struct DayCalendar {
    DayCalendar()
    {
        calendar.setSelectedDate(QDate(2024, 3, 14));
        ClickDaysByKey(calendar);
        NameCalendar(calendar, "Day to see");
    }
    QAbstractItemView* Grid() { return calendar.findChild<QAbstractItemView*>("qt_calendar_calendarview"); }
    QCalendarWidget calendar;
};

TEST(CalendarKeys, EnterOrSpaceOnADayIsAClickOnIt)
{
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    const Case cases[] = {{"space", Qt::Key_Space, Qt::NoModifier},
                          {"return", Qt::Key_Return, Qt::NoModifier},
                          {"enter", Qt::Key_Enter, Qt::NoModifier},
                          {"keypad enter", Qt::Key_Enter, Qt::KeypadModifier}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DayCalendar d;
        ASSERT_NE(d.Grid(), nullptr);
        QSignalSpy clicked(&d.calendar, &QCalendarWidget::clicked);
        QTest::keyClick(d.Grid(), c.key, c.mods);
        ASSERT_EQ(clicked.count(), 1);
        EXPECT_EQ(clicked[0][0].toDate(), QDate(2024, 3, 14));
        // The arrow keys move to another day, which the key then chooses.
        QTest::keyClick(d.Grid(), Qt::Key_Right);
        QTest::keyClick(d.Grid(), Qt::Key_Down);
        QTest::keyClick(d.Grid(), c.key, c.mods);
        ASSERT_EQ(clicked.count(), 2);
        EXPECT_EQ(clicked[1][0].toDate(), QDate(2024, 3, 22));
    }
}

TEST(CalendarKeys, OtherKeysAndHeldKeysChooseNothing)
{
    DayCalendar d;
    QSignalSpy clicked(&d.calendar, &QCalendarWidget::clicked);
    QTest::keyClick(d.Grid(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(d.Grid(), Qt::Key_Right);
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(d.Grid(), &held);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(d.calendar.selectedDate(), QDate(2024, 3, 15));
}

TEST(CalendarKeys, TheCalendarAndItsDaysCarryTheirName)
{
    DayCalendar d;
    EXPECT_EQ(test::AccessibleName(&d.calendar), "Day to see");
    // The grid of days is what has the focus, so a screen reader names it when the user arrives.
    EXPECT_EQ(test::AccessibleName(d.Grid()), "Day to see");
}

} // namespace
} // namespace kx
