#pragma once
// A window's own look that stays its own. A style sheet reaches every child of the widget it is set
// on, the boxes and dialogs the window owns included, where it may draw light text on a box's light
// background. So a window's style sheet goes on a body that fills the window and holds its
// controls; the boxes are children of the window, not of the body, and keep the default style.
// (A palette stops at a child window by itself and needs no body.)
#include <QFrame>
#include <QScrollArea>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace kx {

// The body of window, named bodyName and styled by styleSheet, filling the window: lay the
// window's controls out on it.
inline QWidget* StyledBody(QWidget& window, const QString& bodyName, const QString& styleSheet)
{
    auto* body = new QWidget(&window);
    body->setObjectName(bodyName);
    body->setStyleSheet(styleSheet);
    auto* fill = new QVBoxLayout(&window);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(body);
    return body;
}

// A body for the window's controls in a scroll area that fills the window, so that the window can
// be made as small as a screen's free area: what does not fit then scrolls instead of being cut.
inline QWidget* ScrollingBody(QWidget& window)
{
    auto* scroll = new QScrollArea(&window);
    scroll->setObjectName("bodyScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes from control to control; it scrolls to each
    auto* body = new QWidget;
    scroll->setWidget(body);
    auto* fill = new QVBoxLayout(&window);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(scroll);
    return body;
}

// StyledBody in a scroll area (ScrollingBody).
inline QWidget* ScrollingStyledBody(QWidget& window, const QString& bodyName, const QString& styleSheet)
{
    QWidget* body = ScrollingBody(window);
    body->setObjectName(bodyName);
    body->setStyleSheet(styleSheet);
    return body;
}

} // namespace kx
