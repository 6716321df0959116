#include "core/AppState.h"

namespace kx {

namespace {
AppState g_state;
}

AppState& App() { return g_state; }

void ResetAppState() { g_state = AppState{}; }

} // namespace kx
