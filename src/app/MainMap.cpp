// The main window's "View Map": the survey map window, one at a time, not owned by the main window.
#include "app/AppAssembly.h"
#include "app/frmMain.h"
#include "platform/LabelButton.h"
#include "export/frmMap.h"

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
    map_ = new frmMap();
    map_->LoadSurveyMap();
}

} // namespace kx
