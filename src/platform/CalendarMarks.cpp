#include "platform/CalendarMarks.h"

#include <QCalendarWidget>
#include <QTextCharFormat>

#include <algorithm>
#include <memory>

namespace kx {

void SetCalendarMonthRange(QCalendarWidget& calendar, QDate first, QDate last)
{
    if (first.isValid() && last.isValid() && last < first) std::swap(first, last);
    // QCalendarWidget keeps minimum <= maximum by moving the other end; clearing both first lets
    // a new range lie anywhere relative to the old one.
    calendar.setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
    if (first.isValid()) calendar.setMinimumDate(QDate(first.year(), first.month(), 1));
    if (last.isValid()) {
        const QDate firstOfLast(last.year(), last.month(), 1);
        calendar.setMaximumDate(firstOfLast.addDays(firstOfLast.daysInMonth() - 1));
    }
}

void MarkBoldDays(QCalendarWidget& calendar, std::span<const QDate> days)
{
    // A null date clears every day's format in one call.
    calendar.setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    for (const QDate& d : days)
        if (d.isValid()) calendar.setDateTextFormat(d, bold);
}

void MarkShownMonthDays(QCalendarWidget& calendar, std::vector<QDate> days)
{
    auto mark = [&calendar, days = std::make_shared<const std::vector<QDate>>(std::move(days))](int year, int month) {
        std::vector<QDate> shown;
        for (const QDate& d : *days)
            if (d.year() == year && d.month() == month) shown.push_back(d);
        MarkBoldDays(calendar, shown);
    };
    mark(calendar.yearShown(), calendar.monthShown());
    QObject::connect(&calendar, &QCalendarWidget::currentPageChanged, &calendar, mark);
}

std::vector<QDate> BoldDays(const QCalendarWidget& calendar)
{
    std::vector<QDate> out;
    const QMap<QDate, QTextCharFormat> formats = calendar.dateTextFormat();
    for (auto it = formats.cbegin(); it != formats.cend(); ++it)
        if (it.value().fontWeight() == QFont::Bold) out.push_back(it.key());
    return out; // QMap keeps its keys in order
}

} // namespace kx
