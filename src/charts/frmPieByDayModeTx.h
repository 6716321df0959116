#pragma once
// "Analyse Day": the transmitter's usage by connection mode on one day.
#include "charts/frmUsageChart.h"

namespace kx {

class frmPieByDayModeTx : public frmUsageChart {
    Q_OBJECT
public:
    frmPieByDayModeTx(records::RecordStorePtr store, const QDate& day, QWidget* owner);

    // Draws the day's pie as a window opened for that day does.
    void DrawTxDayUsagePie(const QDate& day);
    QDate Day() const { return imageDay_; }

    QLabel* lblUsageTimeTx;
    QPushButton* lblOpenImageFolderTx;
};

} // namespace kx
