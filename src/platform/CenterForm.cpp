#include "platform/CenterForm.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <QWidget>


namespace kx {

namespace {

// What the frame adds to the window's size. Before the first show a window has no frame yet: the
// frame of its owner, or of any other window on show, tells what the desktop will add.
QSize FrameExtra(const QWidget* window)
{
    const auto extra = [](const QWidget* w) { return w->frameGeometry().size() - w->size(); };
    if (!extra(window).isNull()) return extra(window);
    const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (owner && owner->isVisible() && !extra(owner).isNull()) return extra(owner);
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w != window && w->isVisible() && w->windowType() == Qt::Window && !extra(w).isNull()) return extra(w);
    return {0, 0};
}

QScreen* ScreenAt(const QWidget* window, const QPoint& point)
{
    if (QScreen* s = QGuiApplication::screenAt(point)) return s;
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

// Moves the window, and shrinks it when it must and can be, so that its frame lies within the free
// area of the screen it is on.
void KeepOnScreen(QWidget* window, QRect frame)
{
    const QScreen* screen = ScreenAt(window, frame.center());
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize extra = frame.size() - window->size();
    QRect fitted = KeepInside(frame, area);
    if (fitted.size() != frame.size()) {
        // resize keeps to the window's minimum size; a fixed size stays as it is.
        window->resize(fitted.size() - extra);
        frame.setSize(window->size() + extra);
        fitted = KeepInside(frame, area);
    }
    if (fitted.topLeft() != window->frameGeometry().topLeft()) window->move(fitted.topLeft());
}

// Places each window at its first show (KeepWindowsOnScreen).
class ScreenKeeper : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow() || window->property(kPlaced).toBool()) return false;
        switch (window->windowType()) {
        case Qt::Popup:
        case Qt::ToolTip:
        case Qt::Desktop:
        case Qt::SubWindow:
        case Qt::ForeignWindow: return false;
        default: break;
        }
        window->setProperty(kPlaced, true);
        PlaceAtFirstShow(window);
        return false;
    }

private:
    static constexpr const char* kPlaced = "kxPlacedOnScreen";

    static void PlaceAtFirstShow(QWidget* window)
    {
        QRect frame(window->frameGeometry().topLeft(), window->size() + FrameExtra(window));
        // A dialog has been placed over its owner by Qt already.
        const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        if (!window->testAttribute(Qt::WA_Moved) && !qobject_cast<QDialog*>(window) && owner && owner->isVisible())
            frame.moveCenter(owner->frameGeometry().center());
        KeepOnScreen(window, frame);
    }
};

} // namespace

QRect KeepInside(const QRect& frame, const QRect& area)
{
    QRect r(frame.topLeft(), frame.size().boundedTo(area.size()));
    if (r.right() > area.right()) r.moveRight(area.right());
    if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
    if (r.left() < area.left()) r.moveLeft(area.left());
    if (r.top() < area.top()) r.moveTop(area.top());
    return r;
}

void CenterForm(QWidget* window)
{
    if (!window) return;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    const QSize size = window->size() + FrameExtra(window);
    const QPoint topLeft(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2);
    window->move(topLeft);
    KeepOnScreen(window, QRect(topLeft, size));
}

void KeepWindowsOnScreen(QObject* owner)
{
    if (qApp) qApp->installEventFilter(new ScreenKeeper(owner));
}

} // namespace kx
