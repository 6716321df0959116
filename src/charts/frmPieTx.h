#pragma once
// The transmitter's usage by connection mode over one month, with a calendar whose bold days
// open the day pie.
#include "charts/frmPieByDayModeTx.h"
#include "charts/frmUsageChart.h"

#include <QPointer>

namespace kx {

class frmPieTx : public frmUsageChart {
    Q_OBJECT
public:
    frmPieTx(records::RecordStorePtr store, int year, int month, QWidget* owner);

    void LoadTxMonthUsagePie();
    // Opens the day pie of the date, or draws that day on the one already open.
    void OpenTxDayUsagePie(const QDate& date);

    QCalendarWidget* MonthView1PieTx;
    frmPieByDayModeTx* DayWindow() const { return day_; }

private:
    int year_ = 0, month_ = 0;
    QPointer<frmPieByDayModeTx> day_;
};

} // namespace kx
