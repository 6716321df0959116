#include "platform/CalendarKeys.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QEvent>
#include <QKeyEvent>

namespace kx {

namespace {

// The grid of days inside the calendar: the focus proxy that receives its keys.
QAbstractItemView* DayGrid(QCalendarWidget& calendar)
{
    if (auto* grid = calendar.findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"))) return grid;
    return calendar.findChild<QAbstractItemView*>();
}

class DayKeys : public QObject {
public:
    explicit DayKeys(QCalendarWidget& calendar) : QObject(&calendar), calendar_(calendar) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress) return QObject::eventFilter(watched, e);
        const auto* k = static_cast<QKeyEvent*>(e);
        // Enter on the keypad carries the keypad flag; any other modifier makes it a different key.
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        const int key = k->key();
        const bool press =
            key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
        if (!press || mods != Qt::NoModifier) return QObject::eventFilter(watched, e);
        // A held key chooses once.
        const QDate day = calendar_.selectedDate();
        if (!k->isAutoRepeat() && calendar_.isEnabled() && day.isValid()) emit calendar_.clicked(day);
        return true;
    }

private:
    QCalendarWidget& calendar_;
};

} // namespace

void NameCalendar(QCalendarWidget& calendar, const QString& name)
{
    calendar.setAccessibleName(name);
    if (QAbstractItemView* grid = DayGrid(calendar)) grid->setAccessibleName(name);
}

void ClickDaysByKey(QCalendarWidget& calendar)
{
    if (QAbstractItemView* grid = DayGrid(calendar)) grid->installEventFilter(new DayKeys(calendar));
}

} // namespace kx
