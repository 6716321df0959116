#pragma once
// Month calendars that mark the days holding records in bold, on QCalendarWidget's own date
// formats (one format per distinct day), so the marks can be read back.
#include <QDate>

#include <span>
#include <vector>

class QCalendarWidget;

namespace kx {

// Limits the calendar to whole months: from the first day of first's month to the last day of
// last's month. The two are put in order first; an invalid date leaves that end open.
void SetCalendarMonthRange(QCalendarWidget& calendar, QDate first, QDate last);

// Makes exactly these days bold, taking the mark off any other day. Invalid dates are passed over.
void MarkBoldDays(QCalendarWidget& calendar, std::span<const QDate> days);

// Makes bold exactly those of these days that lie in the month the calendar shows, and keeps it
// so whenever the calendar turns to another month: the days of the neighbouring months that its
// grid also shows stay plain. Once per calendar.
void MarkShownMonthDays(QCalendarWidget& calendar, std::vector<QDate> days);

// The days now shown bold, in date order.
std::vector<QDate> BoldDays(const QCalendarWidget& calendar);

} // namespace kx
