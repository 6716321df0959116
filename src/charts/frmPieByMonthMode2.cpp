#include "charts/frmPieByMonthMode2.h"

#include "charts/frmPieByDayMode.h"

namespace kx {

frmPieByMonthMode2::frmPieByMonthMode2(records::RecordStorePtr store, int pieYear, int pieMonth, QWidget* owner)
    : frmUsageChart(std::move(store), "DA", owner), year_(pieYear), month_(pieMonth)
{
    setWindowTitle("Analyse Data");
    saveTitle_ = "Save Graph as an Image";
    MonthView1 = AddCalendar();
    connect(MonthView1, &QCalendarWidget::clicked, this, &frmPieByMonthMode2::OpenDayUsagePie);
    LoadMonthUsagePie();
}

void frmPieByMonthMode2::LoadMonthUsagePie()
{
    if (month_ < 1 || month_ > 12) {
        const QDate first = store_->FirstDate();
        year_ = first.isValid() ? first.year() : QDate::currentDate().year();
        month_ = first.isValid() ? first.month() : QDate::currentDate().month();
    }
    MonthView1->setCurrentPage(year_, month_);
    Show(charts::LocatorFilePie(*store_, year_, month_));
}

void frmPieByMonthMode2::OpenDayUsagePie(const QDate& date)
{
    if (day_) {
        day_->show();
        day_->raise();
        day_->activateWindow();
        return;
    }
    day_ = new frmPieByDayMode(store_, date, this);
    day_->show();
}

} // namespace kx
