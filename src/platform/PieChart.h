#pragma once
// The pie chart control: slices with a legend, labels outside, one slice pulled out, a title.
// The window paints it; SaveToFile writes the same drawing as a JPEG image.
#include "platform/PieLayout.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace kx {

// Where the pie lies in a chart of the given area: its centre and radius (before a slice is pulled
// out by a tenth of the radius along its middle line).
struct PieGeometry {
    QPointF centre;
    double radius = 0;
};
PieGeometry PieGeometryIn(const QRectF& area, const PieChartData& data);

// The boxes of the slices' percent labels in a chart of the given area, one per entry of
// LayoutPie(data): none covers another, all lie beside the pie and left of the legend (an empty
// box for a label left out for lack of room).
std::vector<QRectF> PieLabelRects(const QRectF& area, const PieChartData& data);

// Draws the chart into the rectangle.
void PaintPie(QPainter& p, const QRectF& area, const PieChartData& data);
// The chart drawn on an image of the given size (white where the chart has no background).
QImage RenderPie(const PieChartData& data, const QSize& size);

class PieChart : public QWidget {
    Q_OBJECT
public:
    explicit PieChart(QWidget* parent = nullptr);

    void SetData(const PieChartData& data);
    const PieChartData& Data() const { return data_; }

    // Writes the chart as it is drawn now as a JPEG file, whole or not at all. False with a reason.
    bool SaveToFile(const QString& path, QString* error) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    PieChartData data_;
};

} // namespace kx
