#pragma once
// "Analyse Day": the locator's usage by mode on one day.
#include "charts/frmUsageChart.h"

namespace kx {

class frmPieByDayMode : public frmUsageChart {
    Q_OBJECT
public:
    frmPieByDayMode(records::RecordStorePtr store, const QDate& day, QWidget* owner);

    // Draws the day's pie as a window opened for that day does.
    void DrawDayUsagePie(const QDate& day);
    QDate Day() const { return imageDay_; }
};

} // namespace kx
