#include "platform/PieChart.h"

#include <QImage>
#include <QTemporaryDir>
#include <QImageReader>
#include <QtMath>
#include <gtest/gtest.h>

using namespace kx;

// The colour half way out along each slice's middle line is the slice's colour.
TEST(PieRender, EachSliceHasItsColourAtItsMiddle)
{
    PieChartData d;
    d.slices = {{"A", 3, 0xFF0000, true}, {"B", 2, 0x00FF00, false}, {"C", 1, 0x0000FF, false}};
    d.backColour = 0xFFEFD5;
    const QSize size(600, 500);
    const QImage image = RenderPie(d, size);
    const PieGeometry g = PieGeometryIn(QRectF(QPointF(0, 0), QSizeF(size)), d);
    const auto layout = LayoutPie(d);
    ASSERT_EQ(layout.size(), 3u);
    for (const PieSliceLayout& l : layout) {
        const double mid = qDegreesToRadians(l.startDeg + l.spanDeg / 2);
        const double r = g.radius * (l.exploded ? 0.7 : 0.6);
        const QPoint p(qRound(g.centre.x() + r * std::cos(mid)), qRound(g.centre.y() - r * std::sin(mid)));
        EXPECT_EQ(image.pixel(p) & 0xFFFFFF, d.slices[l.slice].colour) << d.slices[l.slice].name.toStdString();
    }
    // Outside the pie: the chart's background.
    EXPECT_EQ(image.pixel(2, size.height() - 2) & 0xFFFFFF, 0xFFEFD5u);
}

TEST(PieRender, SavesAJpegWholeOrNotAtAll)
{
    QTemporaryDir dir;
    PieChart chart;
    chart.resize(400, 300);
    PieChartData d;
    d.slices = {{"Power", 1, 0xFF8E46, true}};
    chart.SetData(d);
    QString error;
    ASSERT_TRUE(chart.SaveToFile(dir.path() + "/pie.jpg", &error)) << error.toStdString();
    QImageReader reader(dir.path() + "/pie.jpg");
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.read().size(), QSize(400, 300));
    EXPECT_FALSE(chart.SaveToFile(dir.path() + "/missing folder/pie.jpg", &error));
    EXPECT_FALSE(error.isEmpty());
}
