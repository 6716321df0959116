#include "platform/LabelButton.h"

#include <QEvent>
#include <QMouseEvent>

namespace kx {

LabelButton::LabelButton(const QString& text, QWidget* parent, bool bordered)
    : QLabel(text, parent), bordered_(bordered)
{
    setAlignment(Qt::AlignCenter);
    if (bordered_) {
        setFrameShape(QFrame::Box);
        setFrameShadow(QFrame::Plain);
        setMargin(3);
        setMinimumHeight(24);
    }
    UpdateLook();
}

void LabelButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        pressed_ = true;
        e->accept();
        return;
    }
    QLabel::mousePressEvent(e);
}

void LabelButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && pressed_) {
        pressed_ = false;
        e->accept();
        // Released outside means the user changed their mind.
        if (isEnabled() && rect().contains(e->position().toPoint())) emit clicked();
        return;
    }
    QLabel::mouseReleaseEvent(e);
}

void LabelButton::changeEvent(QEvent* e)
{
    QLabel::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) UpdateLook();
}

void LabelButton::UpdateLook()
{
    if (!bordered_) return;
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setStyleSheet(isEnabled() ? "QLabel { color: black; }" : "QLabel { color: #a0a0a0; }");
}

} // namespace kx
