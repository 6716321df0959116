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

void AppAssembly::WireMap()
{
    QObject::connect(window_->lblGPSPlotter, &LabelButton::clicked, window_.get(), [this] { ShowSurveyMap(); });
}

void AppAssembly::ShowSurveyMap()
{
    if (map_) {
        map_->show();
        map_->raise();
        map_->activateWindow();
        return;
    }
    // The data view of the current file has read it already: the map shares its snapshot.
    records::RecordStorePtr snapshot;
    const auto* view = qobject_cast<const frmViewData*>(transfer_->DataView());
    if (view && view->Ready() && view->FilePath() == CurrentDataFilePath()) snapshot = view->Store();
    map_ = new frmMap();
    map_->LoadSurveyMap(std::move(snapshot));
}

} // namespace kx
