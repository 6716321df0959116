#pragma once
// "Analyse Day": the transmitter's usage by connection mode on one day.
#include "charts/frmUsageChart.h"

namespace kx {

class frmPieByDayModeTx : public frmUsageChart {
    Q_OBJECT
public:
    frmPieByDayModeTx(records::RecordStorePtr store, const QDate& day, QWidget* owner);

    void DrawTxDayUsagePie();
    QDate Day() const { return imageDay_; }

    QLabel* lblUsageTimeTx;
    QPushButton* lblOpenImageFolderTx;
};

} // namespace kx
