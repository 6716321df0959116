#pragma once
class QObject;
class QRect;
class QWidget;

namespace kx {

// Places the window in the middle of its screen: top at half of (screen height minus window
// height), left at half of (screen width minus window width); kept fully on the screen's free
// area (without panels) all the same.
void CenterForm(QWidget* window);

// The window frame `frame` moved to lie fully inside `area`; when it is larger than the area it is
// cut to the area's size first. Where it cannot fit, its top left corner stays inside, so the
// title bar can always be reached.
QRect KeepInside(const QRect& frame, const QRect& area);

// Every window of the program opens fully on the screen it is shown on: at its first show a
// window that nothing has placed opens centred over the window that owns it, as the desktop
// places such windows, and any window lying partly off the free area of its screen is moved onto
// it, and made smaller when it is larger than that area and can be. Watches the whole program
// from now until `owner` goes.
void KeepWindowsOnScreen(QObject* owner);

} // namespace kx
