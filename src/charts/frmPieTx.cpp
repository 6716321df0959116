#include "charts/frmPieTx.h"

#include "charts/frmPieByDayModeTx.h"

namespace kx {

frmPieTx::frmPieTx(records::RecordStorePtr store, int year, int month, QWidget* owner)
    : frmUsageChart(std::move(store), "DA", owner), year_(year), month_(month)
{
    setObjectName("frmPieTx");
    Pie->setObjectName("PieTx");
    lblPieStatus->setStyleSheet("color: white; font-size: 14pt;");
    // Only the calendar's month is read: days of the neighbouring months in its grid stay plain.
    MonthView1PieTx = AddCalendar("MonthView1PieTx", BoldDaysIn::ShownMonth);
    connect(MonthView1PieTx, &QCalendarWidget::clicked, this, &frmPieTx::OpenTxDayUsagePie);
    LoadTxMonthUsagePie();
}

void frmPieTx::LoadTxMonthUsagePie()
{
    OpeningMonth(&year_, &month_);
    // The chart counts one month: the caption says which.
    setWindowTitle("Pie Chart - " + charts::MonthName(month_) + " " + QString::number(year_));
    MonthView1PieTx->setCurrentPage(year_, month_);
    Show(charts::TxMonthPie(*store_, year_, month_));
}

void frmPieTx::OpenTxDayUsagePie(const QDate& date)
{
    if (day_) {
        // The day pie always shows the day last clicked.
        day_->DrawTxDayUsagePie(date);
        day_->show();
        day_->raise();
        day_->activateWindow();
        return;
    }
    day_ = new frmPieByDayModeTx(store_, date, this);
    day_->show();
}

} // namespace kx
