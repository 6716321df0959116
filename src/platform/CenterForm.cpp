#include "platform/CenterForm.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace kx {

namespace {

// The frame the desktop has put around the window, as the window system tells it now (a widget's
// own copy of it can lag behind). None before the window is framed, which on X11 is only once it
// is mapped, and none while the desktop is still putting the frame on (negative margins then).
std::optional<QMargins> Frame(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    if (!handle || !handle->handle()) return std::nullopt;
    const QMargins m = handle->frameMargins();
    if (m.isNull() || m.left() < 0 || m.top() < 0 || m.right() < 0 || m.bottom() < 0) return std::nullopt;
    return m;
}

QSize Extra(const QMargins& m) { return {m.left() + m.right(), m.top() + m.bottom()}; }

// What the frame adds to the window's size. Before a window is framed, the frame of its owner, or
// of any other window on show, tells what the desktop will add.
QSize FrameExtra(const QWidget* window)
{
    if (const auto m = Frame(window)) return Extra(*m);
    const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (owner && owner->isVisible())
        if (const auto m = Frame(owner)) return Extra(*m);
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w != window && w->isVisible() && w->windowType() == Qt::Window)
            if (const auto m = Frame(w)) return Extra(*m);
    return {0, 0};
}

// Where the window's frame lies: as framed, or where it will lie with the frame it is expected to get.
QRect FrameRect(const QWidget* window)
{
    if (const auto m = Frame(window)) return window->geometry().marginsAdded(*m);
    return QRect(window->frameGeometry().topLeft(), window->size() + FrameExtra(window));
}

// Puts the window's frame's top left corner at topLeft.
void MoveFrameTo(QWidget* window, const QPoint& topLeft)
{
    if (const auto m = Frame(window)) {
        // Framed: the window itself goes inside the frame the window system knows.
        const QPoint inside = topLeft + QPoint(m->left(), m->top());
        if (inside != window->geometry().topLeft()) window->setGeometry(QRect(inside, window->size()));
    } else if (topLeft != window->frameGeometry().topLeft()) {
        window->move(topLeft);
    }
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
    MoveFrameTo(window, fitted.topLeft());
}

// Places each window at its first show, and again by its real frame once the desktop has framed
// it (KeepWindowsOnScreen).
class ScreenKeeper : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Paint && type != QEvent::Move) return false;
        if (!watched->isWidgetType()) return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow()) return false;
        if (type != QEvent::Show) {
            // Placed before it was framed: a title bar put above or around it may lie off the
            // screen. Its first paint or move once framed places it again, by that frame.
            if (window->property(kAwaitingFrame).toBool() && Frame(window)) {
                window->setProperty(kAwaitingFrame, false);
                // Not from within its paint: once the event is done.
                QTimer::singleShot(0, window, [window] { KeepOnScreen(window, FrameRect(window)); });
            }
            return false;
        }
        if (window->property(kPlaced).toBool()) return false;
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
        const bool frameless = window->windowType() == Qt::SplashScreen ||
                               window->windowFlags().testFlag(Qt::FramelessWindowHint);
        if (!frameless && !Frame(window)) window->setProperty(kAwaitingFrame, true);
        return false;
    }

private:
    static constexpr const char* kPlaced = "kxPlacedOnScreen";
    static constexpr const char* kAwaitingFrame = "kxAwaitingFrame";

    static void PlaceAtFirstShow(QWidget* window)
    {
        QRect frame = FrameRect(window);
        // A dialog has been placed over its owner by Qt already.
        const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        if (!window->testAttribute(Qt::WA_Moved) && !qobject_cast<QDialog*>(window) && owner && owner->isVisible())
            frame.moveCenter(FrameRect(owner).center());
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
    MoveFrameTo(window, topLeft);
    KeepOnScreen(window, QRect(topLeft, size));
}

void KeepWindowsOnScreen(QObject* owner)
{
    if (qApp) qApp->installEventFilter(new ScreenKeeper(owner));
}

} // namespace kx
