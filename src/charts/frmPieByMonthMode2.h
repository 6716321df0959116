#pragma once
// "Analyse Data": the locator's usage by mode over the whole data file, with a calendar whose
// bold days open the day pie.
#include "charts/frmPieByDayMode.h"
#include "charts/frmUsageChart.h"

#include <QPointer>

namespace kx {

class frmPieByMonthMode2 : public frmUsageChart {
    Q_OBJECT
public:
    // pieYear/pieMonth: the month chosen in the data view; 0 opens on the file's first month.
    frmPieByMonthMode2(records::RecordStorePtr store, int pieYear, int pieMonth, QWidget* owner);

    void LoadMonthUsagePie();
    // Opens the day pie of the date, or draws that day on the one already open.
    void OpenDayUsagePie(const QDate& date);

    QCalendarWidget* MonthView1;
    frmPieByDayMode* DayWindow() const { return day_; }

private:
    int year_ = 0, month_ = 0;
    QPointer<frmPieByDayMode> day_;
};

} // namespace kx
