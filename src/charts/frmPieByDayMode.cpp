#include "charts/frmPieByDayMode.h"

namespace kx {

frmPieByDayMode::frmPieByDayMode(records::RecordStorePtr store, const QDate& day, QWidget* owner)
    : frmUsageChart(std::move(store), "DAY", owner)
{
    setObjectName("frmPieByDayMode");
    setWindowTitle("Analyse Day");
    Pie->setObjectName("PieD");
    Frame2->setObjectName("Frame1");
    DrawDayUsagePie(day);
}

void frmPieByDayMode::DrawDayUsagePie(const QDate& day)
{
    imageDay_ = day;
    lblUsageTime->clear(); // a day without records shows no time of another day
    Show(charts::LocatorDayPie(*store_, imageDay_));
}

} // namespace kx
