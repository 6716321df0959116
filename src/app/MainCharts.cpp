// The data views' pie pictures: the usage pie windows, one of each kind per data view.
#include "app/AppAssembly.h"
#include "app/MainTransfer.h"
#include "charts/frmPieByDayMode.h"
#include "charts/frmPieByDayModeTx.h"
#include "charts/frmPieByMonthMode2.h"
#include "charts/frmPieTx.h"
#include "views/frmViewData.h"
#include "views/frmViewDataTx.h"

#include <functional>

namespace kx {

namespace {

// An open window of this kind of the same view is only brought forward, after refresh where given;
// else it keeps what it shows.
template <typename Window, typename Make>
void ShowOnce(QWidget* owner, Make make, const std::function<QStringList()>& openFiles,
              const std::function<void(Window*)>& refresh = {})
{
    if (auto* open = owner ? owner->findChild<Window*>(QString(), Qt::FindDirectChildrenOnly) : nullptr) {
        if (refresh) refresh(open);
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    Window* w = make();
    w->SetOpenFiles(openFiles);
    w->show();
}

} // namespace

void AppAssembly::WireCharts()
{
    // A chart's Save Image is never written over a file an open window shows.
    const std::function<QStringList()> files = [this] { return OpenWindowFiles(); };
    QObject::connect(transfer_.get(), &MainTransfer::dataViewMade, transfer_.get(), [files](frmViewBase* view) {
        using records::RecordStorePtr;
        if (auto* v = qobject_cast<frmViewData*>(view)) {
            QObject::connect(
                v, &frmViewData::monthPieRequested, v, [v, files](RecordStorePtr store, int month, int year) {
                    ShowOnce<frmPieByMonthMode2>(
                        v, [&] { return new frmPieByMonthMode2(store, year, month, v); }, files);
                });
        } else if (auto* t = qobject_cast<frmViewDataTx*>(view)) {
            QObject::connect(
                t, &frmViewDataTx::monthPieRequested, t, [t, files](RecordStorePtr store, int month, int year) {
                    ShowOnce<frmPieTx>(t, [&] { return new frmPieTx(store, year, month, t); }, files);
                });
            QObject::connect(t, &frmViewDataTx::dayPieRequested, t, [t, files](RecordStorePtr store, QDate day) {
                // A day pie always shows the day asked for.
                ShowOnce<frmPieByDayModeTx>(t, [&] { return new frmPieByDayModeTx(store, day, t); }, files,
                                            [&](frmPieByDayModeTx* open) { open->DrawTxDayUsagePie(day); });
            });
        }
    });
}

} // namespace kx
