#include "platform/PieChart.h"

#include "platform/SaveFile.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace kx {

namespace {

QColor Rgb(std::uint32_t c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

constexpr double kPull = 0.1; // a pulled-out slice moves a tenth of the radius
constexpr double kTitleTop = 10; // room above the title, so that it stands clear of the edge

} // namespace

namespace {

QFont TitleFont()
{
    QFont f;
    f.setPointSizeF(9);
    f.setBold(true);
    return f;
}

QFont TextFont()
{
    QFont f;
    f.setPointSizeF(8);
    return f;
}

double TitleTextHeight(const PieChartData& data)
{
    if (data.caption.isEmpty()) return 0;
    const int lines = QString(data.caption).replace("\r\n", "\n").split('\n').size();
    return QFontMetricsF(TitleFont()).height() * lines;
}

// The band the title takes at the top, the room above it included.
double TitleHeight(const PieChartData& data)
{
    if (data.caption.isEmpty()) return 0;
    return kTitleTop + TitleTextHeight(data) + 6;
}

double LegendWidth(const PieChartData& data, const std::vector<PieSliceLayout>& layout)
{
    if (!data.showLegend || layout.empty()) return 0;
    const QFontMetricsF fm(TextFont());
    double w = fm.horizontalAdvance(data.legendTitle);
    for (const PieSliceLayout& l : layout) w = std::max(w, fm.horizontalAdvance(data.slices[l.slice].name) + 18);
    return w + 16;
}

// The part of the chart for the pie and its labels: under the title, left of the legend.
QRectF PieArea(const QRectF& area, const PieChartData& data)
{
    const double titleHeight = TitleHeight(data);
    const double legendWidth = LegendWidth(data, LayoutPie(data));
    return QRectF(area.left() + 6, area.top() + titleHeight + 6, area.width() - legendWidth - 18,
                  area.height() - titleHeight - 12);
}

} // namespace

PieGeometry PieGeometryIn(const QRectF& area, const PieChartData& data)
{
    const QFontMetricsF fm(TextFont());
    const QRectF pieArea = PieArea(area, data);
    const double labelRoom = fm.height() * 2 + 20;
    double labelWidth = 0;
    for (const PieSliceLayout& l : LayoutPie(data)) labelWidth = std::max(labelWidth, fm.horizontalAdvance(l.label));
    PieGeometry g;
    g.radius = std::max(10.0, std::min(pieArea.width() - 2 * labelWidth - 24, pieArea.height() - 2 * labelRoom) / 2);
    g.centre = pieArea.center();
    return g;
}

namespace {

// The label boxes of a layout whose pie lies as g says, kept inside pieArea.
std::vector<QRectF> LabelRects(const std::vector<PieSliceLayout>& layout, const PieGeometry& g, const QRectF& pieArea)
{
    const QFontMetricsF fm(TextFont());
    std::vector<QSizeF> sizes;
    sizes.reserve(layout.size());
    // One pixel more each way for the dark edge drawn under the text.
    for (const PieSliceLayout& l : layout) sizes.emplace_back(fm.horizontalAdvance(l.label) + 1, fm.height() + 1);
    return PlacePieLabels(layout, sizes, g.centre, g.radius, g.radius * kPull, pieArea);
}

} // namespace

std::vector<QRectF> PieLabelRects(const QRectF& area, const PieChartData& data)
{
    return LabelRects(LayoutPie(data), PieGeometryIn(area, data), PieArea(area, data));
}

void PaintPie(QPainter& p, const QRectF& area, const PieChartData& data)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (data.backColour) p.fillRect(area, Rgb(*data.backColour));
    const QColor fore = Rgb(data.foreColour);
    const std::vector<PieSliceLayout> layout = LayoutPie(data);

    // Title at the top.
    p.setFont(TitleFont());
    const double titleHeight = TitleHeight(data);
    const QRectF titleBox(area.left() + 4, area.top() + kTitleTop, area.width() - 8, TitleTextHeight(data));
    const QString title = QString(data.caption).replace("\r\n", "\n");
    p.setPen(Rgb(data.titleColour));
    p.drawText(titleBox, Qt::AlignHCenter | Qt::AlignTop, title);

    // Legend on the right.
    p.setFont(TextFont());
    const QFontMetricsF fm(TextFont());
    const double legendWidth = LegendWidth(data, layout);
    if (legendWidth > 0) {
        const double h = fm.height() * (layout.size() + 1) + 12;
        const QRectF box(area.right() - legendWidth - 6, area.top() + titleHeight + 10, legendWidth, h);
        p.fillRect(box, Rgb(data.legendBackColour));
        p.setPen(fore);
        p.drawRect(box);
        p.drawText(QPointF(box.left() + 8, box.top() + 4 + fm.ascent()), data.legendTitle);
        double y = box.top() + 4 + fm.height();
        for (const PieSliceLayout& l : layout) {
            const PieSlice& s = data.slices[l.slice];
            p.fillRect(QRectF(box.left() + 8, y + 2, 10, fm.height() - 4), Rgb(s.colour));
            p.drawText(QPointF(box.left() + 24, y + fm.ascent()), s.name);
            y += fm.height();
        }
    }

    // The pie, with room around it for the labels outside.
    const PieGeometry g = PieGeometryIn(area, data);
    const QPointF centre = g.centre;
    const double radius = g.radius;
    const double pull = radius * kPull;
    for (const PieSliceLayout& l : layout) {
        const PieSlice& s = data.slices[l.slice];
        const QPointF c = SliceCentre(l, centre, pull);
        const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
        QPainterPath path(c);
        if (std::abs(l.spanDeg) >= 359.999) path.addEllipse(box);
        else path.arcTo(box, l.startDeg, l.spanDeg);
        path.closeSubpath();
        p.setPen(QPen(QColor(64, 64, 64), 1));
        p.setBrush(Rgb(s.colour));
        p.drawPath(path);
    }

    // Labels outside, by their slices, drawn over the whole pie.
    const std::vector<QRectF> labels = LabelRects(layout, g, PieArea(area, data));
    for (std::size_t k = 0; k < layout.size(); ++k) {
        const QRectF& r = labels[k];
        if (r.isEmpty()) continue;
        const QPointF base(r.left(), r.top() + fm.ascent());
        p.setPen(QColor(64, 64, 64));
        p.drawText(base + QPointF(1, 1), layout[k].label);
        p.setPen(fore);
        p.drawText(base, layout[k].label);
    }
    p.restore();
}

QImage RenderPie(const PieChartData& data, const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    PaintPie(p, QRectF(QPointF(0, 0), QSizeF(size)), data);
    return image;
}

PieChart::PieChart(QWidget* parent) : QWidget(parent) {}

void PieChart::SetData(const PieChartData& data)
{
    data_ = data;
    update();
}

bool PieChart::SaveToFile(const QString& path, QString* error) const
{
    const QImage image = RenderPie(data_, size().isEmpty() ? QSize(417, 337) : size());
    // Made whole in memory first: the JPEG writer passes over a short write to its device, and a
    // failed write must be seen with its reason (a full disk).
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpg");
        writer.setQuality(90);
        if (!writer.write(image)) {
            if (error) *error = writer.errorString();
            return false;
        }
    }
    return SaveWholeFile(path, jpeg, error);
}

void PieChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintPie(p, QRectF(rect()), data_);
}

} // namespace kx
