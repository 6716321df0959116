/*
 * Paints the logo. Compact draws only the 48-by-48 mark; otherwise the widget is 190 wide and the
 * name is drawn to the right of the mark.
 */
#include "app/ui/Logo.h"

#include <QPainter>
#include <QPainterPath>

namespace kx {

Logo::Logo(QWidget* parent, bool compact) : QWidget(parent), compact_(compact)
{
    // compact_ is set in the initialiser list before this call, so sizeHint picks the right size.
    setFixedSize(sizeHint());
}

QSize Logo::sizeHint() const { return compact_ ? QSize(48, 48) : QSize(190, 48); }

void Logo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The mark: a dark red disc with a white sweep, like a locator's signal arc.
    const QRectF disc(2, 2, 44, 44);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(160, 20, 30));
    p.drawEllipse(disc);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: each arc starts at 30 degrees and spans 120.
    p.drawArc(disc.adjusted(9, 9, -9, -9), 30 * 16, 120 * 16);
    p.drawArc(disc.adjusted(16, 16, -16, -16), 30 * 16, 120 * 16);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(disc.center().x(), disc.center().y() + 8), 3.5, 3.5);
    // In a compact logo the name is not drawn.
    if (compact_) return;
    QFont f = font();
    f.setBold(true);
    f.setPointSizeF(20);
    f.setLetterSpacing(QFont::PercentageSpacing, 108);
    p.setFont(f);
    p.setPen(QColor(40, 40, 40));
    // The text starts at x 54, past the disc's right edge at 46.
    p.drawText(QRectF(54, 0, width() - 54, height()), Qt::AlignVCenter | Qt::AlignLeft, "KESTRIX");
}

} // namespace kx
