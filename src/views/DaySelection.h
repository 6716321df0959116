#pragma once
// What a data view lists: every record (the All view), one day, or the first day of a month that
// has records (what the Day view lists when it is chosen and when the calendar turns a page).
#include <QDate>

namespace kx {

// The view chosen with a data view's options (optView, optViewTx): index 0 All, 1 Day.
enum class ViewMode { All = 0, Day = 1 };

struct DaySelection {
    enum class Kind { All, Day, FirstDayOfMonth };

    static DaySelection All() { return {Kind::All, {}}; }
    // An invalid date (31 February) lists nothing.
    static DaySelection Day(QDate day) { return {Kind::Day, day}; }
    // The year with four digits.
    static DaySelection FirstDayOf(int year, int month) { return {Kind::FirstDayOfMonth, QDate(year, month, 1)}; }

    Kind kind = Kind::All;
    // The day (Day) or the first of the month (FirstDayOfMonth); null for All.
    QDate date;
};

} // namespace kx
