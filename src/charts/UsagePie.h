#pragma once
// What the usage pie windows draw, worked out from a record store without any window: the mode
// categories and their seconds, the title, the total usage time and the no-data text.
#include "platform/PieLayout.h"
#include "records/ModeTime.h"
#include "records/RecordStore.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <vector>

namespace kx::charts {

// "January" ... "December"; empty outside 1-12.
QString MonthName(int month);

// "H Hrs M Mins S Secs", carried at 60 (60 seconds are "0 Hrs 1 Mins 0 Secs").
QString UsageTimeText(std::int64_t seconds);

struct UsageCategory {
    QString name;
    std::int64_t seconds = 0;
    std::uint32_t colour = 0;
};

// The pie as drawn: one slice for each category above zero in order, the first pulled out, the
// background set only when there is a slice; light text, legend "Mode".
PieChartData MakeUsagePie(const QString& title, const std::vector<UsageCategory>& categories);

// What one chart shows.
struct UsagePie {
    bool noData = true;
    QString noDataText;      // the status text when there is nothing to draw
    QString usageTime;       // the total usage time label
    PieChartData chart;
};

// What every chart says about a file whose records all have impossible dates.
inline const QString kNoDatedRecordsText = QStringLiteral("No records with a valid date");

// Locator, the whole file: every record counts one second in its mode. The period runs from the
// earliest to the latest record date; a file of one day names that day.
UsagePie LocatorFilePie(const records::RecordStore& store, int shownYear, int shownMonth);
// Locator, one day; the third mode is named "Transmitter".
UsagePie LocatorDayPie(const records::RecordStore& store, const QDate& day);
// Transmitter or signal generator, the records of one month, timed in file order by the same
// mode-time rule as the data view.
UsagePie TxMonthPie(const records::RecordStore& store, int year, int month);
// Transmitter or signal generator, one day.
UsagePie TxDayPie(const records::RecordStore& store, const QDate& day);

// The slice values of the transmitter charts over some rows, in file order.
records::ModeTimes TxModeTimes(const records::RecordStore& store, const records::RowSet& rows);

} // namespace kx::charts
