#include "charts/frmPieByDayModeTx.h"

namespace kx {

frmPieByDayModeTx::frmPieByDayModeTx(records::RecordStorePtr store, const QDate& day, QWidget* owner)
    : frmUsageChart(std::move(store), "DAY", owner)
{
    setWindowTitle("Analyse Day");
    lblUsageTimeTx = lblUsageTime;
    lblOpenImageFolderTx = lblOpenImageFolder;
    imageDay_ = day;
    DrawTxDayUsagePie();
}

void frmPieByDayModeTx::DrawTxDayUsagePie() { Show(charts::TxDayPie(*store_, imageDay_)); }

} // namespace kx
