#include "core/AppState.h"

#include <QFileInfo>

namespace kx {

namespace {
AppState g_state;
}

AppState& App() { return g_state; }

void ResetAppState() { g_state = AppState{}; }

QString CurrentDataFilePath() { return g_state.DataPath + "/" + g_state.DataFileName; }

void SetCurrentDataFile(const QString& path)
{
    const QFileInfo fi(path);
    g_state.DataPath = fi.absolutePath();
    g_state.DataFileName = fi.fileName();
}

} // namespace kx
