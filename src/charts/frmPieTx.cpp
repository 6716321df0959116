#include "charts/frmPieTx.h"

#include "charts/frmPieByDayModeTx.h"

namespace kx {

frmPieTx::frmPieTx(records::RecordStorePtr store, int year, int month, QWidget* owner)
    : frmUsageChart(std::move(store), "DA", owner), year_(year), month_(month)
{
    lblPieStatus->setStyleSheet("color: white; font-size: 14pt;");
    MonthView1PieTx = AddCalendar();
    connect(MonthView1PieTx, &QCalendarWidget::clicked, this, &frmPieTx::OpenTxDayUsagePie);
    LoadTxMonthUsagePie();
}

void frmPieTx::LoadTxMonthUsagePie()
{
    if (month_ < 1 || month_ > 12) {
        const QDate first = store_->FirstDate();
        year_ = first.isValid() ? first.year() : QDate::currentDate().year();
        month_ = first.isValid() ? first.month() : QDate::currentDate().month();
    }
    // The chart counts one month: the caption says which.
    setWindowTitle("Pie Chart - " + charts::MonthName(month_) + " " + QString::number(year_));
    MonthView1PieTx->setCurrentPage(year_, month_);
    Show(charts::TxMonthPie(*store_, year_, month_));
}

void frmPieTx::OpenTxDayUsagePie(const QDate& date)
{
    if (day_) {
        day_->show();
        day_->raise();
        day_->activateWindow();
        return;
    }
    day_ = new frmPieByDayModeTx(store_, date, this);
    day_->show();
}

} // namespace kx
