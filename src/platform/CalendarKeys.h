#pragma once
// Month calendars for the keyboard and accessibility tools: a name of their own, and a day chosen
// with Enter or Space acts as a click on it.
#include <QString>

class QCalendarWidget;

namespace kx {

// The calendar's accessible name, also on its grid of days (what has the focus).
void NameCalendar(QCalendarWidget& calendar, const QString& name);

// Enter or Space on the selected day gives the calendar's clicked signal for that day, so what
// a click on a day does is done from the keyboard too. Once per calendar.
void ClickDaysByKey(QCalendarWidget& calendar);

} // namespace kx
