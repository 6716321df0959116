/*
 * Paints a 22-pixel lamp in one colour. BgrColor reads red from the low byte.
 */
#include "app/ui/LampShape.h"

#include <QPainter>

namespace kx {

QColor BgrColor(quint32 bbggrr)
{
    // For example, 0x008000 gives red 0, green 128 and blue 0.
    return QColor(int(bbggrr & 0xFF), int((bbggrr >> 8) & 0xFF), int((bbggrr >> 16) & 0xFF));
}

LampShape::LampShape(QWidget* parent) : QWidget(parent) { setFixedSize(sizeHint()); }

void LampShape::setFillColor(const QColor& c)
{
    // An unchanged colour causes no repaint.
    if (fill_ == c) return;
    fill_ = c;
    update();
}

void LampShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(fill_);
    // The inset of 1.5 keeps the 1-pixel pen inside the widget.
    p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
}

} // namespace kx
