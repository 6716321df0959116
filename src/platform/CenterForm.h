#pragma once
class QWidget;

namespace kx {

// Places the window in the middle of its screen: top at half of (screen height minus window
// height), left at half of (screen width minus window width).
void CenterForm(QWidget* window);

} // namespace kx
