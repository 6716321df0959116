/*
 * Holds the program's single AppState and the current data file, which is kept as an absolute path
 * or as empty.
 */
#include "core/AppState.h"

#include <QFileInfo>

namespace kx {

namespace {
AppState g_state;
}

AppState& App() { return g_state; }

void ResetAppState() { g_state = AppState{}; }

QString CurrentDataFilePath() { return g_state.CurrentDataFile; }

QString CurrentDataFileName() { return QFileInfo(g_state.CurrentDataFile).fileName(); }

void SetCurrentDataFile(const QString& path)
{
    // An empty path stays empty; any other path is made absolute against the working folder.
    g_state.CurrentDataFile = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

} // namespace kx
