// The main window's "View Map": the survey map window, one at a time, not owned by the main window.
#include "app/AppAssembly.h"
#include "app/MainTransfer.h"
#include "app/frmMain.h"
#include "core/AppState.h"
#include "datafile/DataFile.h"
#include "export/frmMap.h"
#include "platform/LabelButton.h"
#include "views/frmViewData.h"

namespace kx {

namespace {

// The snapshot of the current data file that its locator data view has read already, else null.
records::RecordStorePtr ViewSnapshot(const frmViewBase* dataView)
{
    const auto* view = qobject_cast<const frmViewData*>(dataView);
    if (view && view->Ready() && view->FilePath() == CurrentDataFilePath()) return view->Store();
    return {};
}

} // namespace

void AppAssembly::WireMap()
{
    QObject::connect(window_->lblGPSPlotter, &LabelButton::clicked, window_.get(), [this] { ShowSurveyMap(); });
    // An open map follows the current data file: a data view made for it shares its snapshot once
    // it has read the file.
    QObject::connect(transfer_.get(), &MainTransfer::dataViewMade, window_.get(), [this](frmViewBase* view) {
        if (!map_) return;
        QObject::connect(
            view, &frmViewBase::filled, map_.data(),
            [this, view] {
                if (map_) map_->FollowCurrentFile(ViewSnapshot(view));
            },
            Qt::SingleShotConnection);
    });
}

void AppAssembly::ShowSurveyMap()
{
    // The data view of the current file has read it already: the map shares its snapshot.
    records::RecordStorePtr snapshot = ViewSnapshot(transfer_->DataView());
    if (map_) {
        map_->show();
        map_->raise();
        map_->activateWindow();
        map_->FollowCurrentFile(std::move(snapshot));
        return;
    }
    map_ = new frmMap();
    map_->LoadSurveyMap(std::move(snapshot));
}

} // namespace kx
