#include "charts/frmPieByDayMode.h"

namespace kx {

frmPieByDayMode::frmPieByDayMode(records::RecordStorePtr store, const QDate& day, QWidget* owner)
    : frmUsageChart(std::move(store), "DAY", owner)
{
    setWindowTitle("Analyse Day");
    imageDay_ = day;
    DrawDayUsagePie();
}

void frmPieByDayMode::DrawDayUsagePie() { Show(charts::LocatorDayPie(*store_, imageDay_)); }

} // namespace kx
