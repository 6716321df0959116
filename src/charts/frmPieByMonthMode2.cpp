/*
 * Shows the locator's whole-file pie with a calendar. Clicking a day opens one day pie window, and
 * later clicks reuse it through a QPointer that turns null once that window closes and deletes
 * itself.
 */
#include "charts/frmPieByMonthMode2.h"

#include "charts/frmPieByDayMode.h"

namespace kx {

frmPieByMonthMode2::frmPieByMonthMode2(records::RecordStorePtr store, int pieYear, int pieMonth, QWidget* owner)
    : frmUsageChart(std::move(store), "DA", owner), year_(pieYear), month_(pieMonth)
{
    setObjectName("frmPieByMonthMode2");
    setWindowTitle("Analyse Data");
    saveTitle_ = "Save Graph as an Image";
    MonthView1 = AddCalendar("MonthView1", BoldDaysIn::Grid);
    connect(MonthView1, &QCalendarWidget::clicked, this, &frmPieByMonthMode2::OpenDayUsagePie);
    LoadMonthUsagePie();
}

void frmPieByMonthMode2::LoadMonthUsagePie()
{
    // A month of 0 from the data view becomes the file's first month before the calendar page is
    // set.
    OpeningMonth(&year_, &month_);
    MonthView1->setCurrentPage(year_, month_);
    Show(charts::LocatorFilePie(*store_, year_, month_));
}

void frmPieByMonthMode2::OpenDayUsagePie(const QDate& date)
{
    if (day_) {
        // The day pie always shows the day last clicked.
        day_->DrawDayUsagePie(date);
        day_->show();
        day_->raise();
        day_->activateWindow();
        return;
    }
    day_ = new frmPieByDayMode(store_, date, this);
    day_->show();
}

} // namespace kx
