// The data views' pie pictures: the usage pie windows, one of each kind per data view.
#include "app/AppAssembly.h"
#include "app/MainTransfer.h"
#include "charts/frmPieByDayMode.h"
#include "charts/frmPieByDayModeTx.h"
#include "charts/frmPieByMonthMode2.h"
#include "charts/frmPieTx.h"

namespace kx {

namespace {

// An open window of this kind of the same view is only brought forward; it keeps what it shows.
template <typename Window, typename Make> void ShowOnce(QWidget* owner, Make make)
{
    if (auto* open = owner ? owner->findChild<Window*>(QString(), Qt::FindDirectChildrenOnly) : nullptr) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    Window* w = make();
    w->show();
}

} // namespace

void AppAssembly::WireCharts()
{
    DataViewHooks& h = transfer_->ViewHooks();
    h.showLocatorMonthPie = [](QWidget* owner, records::RecordStorePtr store, int month, int year) {
        ShowOnce<frmPieByMonthMode2>(owner, [&] { return new frmPieByMonthMode2(store, year, month, owner); });
    };
    h.showTransmitterMonthPie = [](QWidget* owner, records::RecordStorePtr store, int month, int year) {
        ShowOnce<frmPieTx>(owner, [&] { return new frmPieTx(store, year, month, owner); });
    };
    h.showTransmitterDayPie = [](QWidget* owner, records::RecordStorePtr store, QDate day) {
        ShowOnce<frmPieByDayModeTx>(owner, [&] { return new frmPieByDayModeTx(store, day, owner); });
    };
}

} // namespace kx
