/*
 * Builds the transmitter's day pie window on the shared chart base and redraws it for any later
 * day, keeping that day for image names.
 */
#include "charts/frmPieByDayModeTx.h"

namespace kx {

frmPieByDayModeTx::frmPieByDayModeTx(records::RecordStorePtr store, const QDate& day, QWidget* owner)
    : frmUsageChart(std::move(store), "DAY", owner)
{
    setObjectName("frmPieByDayModeTx");
    setWindowTitle("Analyse Day");
    Pie->setObjectName("PieTx");
    // The Tx names point at the base's own widgets rather than new ones, so Show's usage time text
    // appears in lblUsageTimeTx.
    lblUsageTimeTx = lblUsageTime;
    lblUsageTimeTx->setObjectName("lblUsageTimeTx");
    lblOpenImageFolderTx = lblOpenImageFolder;
    lblOpenImageFolderTx->setObjectName("lblOpenImageFolderTx");
    DrawTxDayUsagePie(day);
}

void frmPieByDayModeTx::DrawTxDayUsagePie(const QDate& day)
{
    imageDay_ = day;
    lblUsageTimeTx->clear(); // a day without records shows no time of another day
    Show(charts::TxDayPie(*store_, imageDay_));
}

} // namespace kx
