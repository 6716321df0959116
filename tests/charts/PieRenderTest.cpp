/*
 * Tests the pie chart's drawing and saving by sampling the rendered pixels and reading back saved
 * files. RenderPie draws a PieChartData into an image of a given size. PieGeometryIn gives the
 * centre and radius for an area, LayoutPie gives each slice's angles, and PieLabelRects gives the
 * label boxes. The tests work out their expected pixel positions and label checks from these same
 * functions, so they check that the drawing agrees with the layout. PieChart::SaveToFile is
 * checked for success, for failure with a reason, and for a disk that fills part way through a
 * save.
 */
#include "charts/UsagePie.h"
#include "platform/PieChart.h"
#include "common/Files.h"
#include "common/FullDisk.h"

#include <QDir>

#include <QImage>
#include <QLineF>
#include <QTemporaryDir>
#include <QImageReader>
#include <QtMath>
#include <gtest/gtest.h>

#include <algorithm>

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
        // An exploded slice is sampled further from the centre than the others, so the sample
        // point stays inside the slice's own colour.
        const double r = g.radius * (l.exploded ? 0.7 : 0.6);
        // Angles run anticlockwise with y upwards, while image rows grow downwards, hence the
        // minus. For example, A holds 3 of 6, so its span is -180 from a start of 90. Its middle
        // is then 0 degrees, a point straight to the right of the centre.
        const QPoint p(qRound(g.centre.x() + r * std::cos(mid)), qRound(g.centre.y() - r * std::sin(mid)));
        // QImage::pixel carries alpha in its top byte, so only the RGB part is compared with the
        // slice colour.
        EXPECT_EQ(image.pixel(p) & 0xFFFFFF, d.slices[l.slice].colour) << d.slices[l.slice].name.toStdString();
    }
    // Outside the pie: the chart's background.
    EXPECT_EQ(image.pixel(2, size.height() - 2) & 0xFFFFFF, 0xFFEFD5u);
}

// The JPEG is read back as a jpeg of the widget's size. Saving into a folder that does not exist
// must fail and fill in the reason.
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

// A disk that fills while the image is saved: the earlier image stays whole and the reason names
// the full disk.
TEST(PieRender, AFullDiskKeepsTheEarlierImageAndSaysSo)
{
    QTemporaryDir dir;
    PieChart chart;
    chart.resize(400, 300);
    PieChartData d;
    d.slices = {{"Power", 1, 0xFF8E46, true}};
    chart.SetData(d);
    const QString path = dir.path() + "/pie.jpg";
    QString error;
    ASSERT_TRUE(chart.SaveToFile(path, &error)) << error.toStdString();
    const QByteArray earlier = test::ReadAll(path);
    d.slices = {{"Power", 1, 0xFF8E46, true}, {"Radio", 2, 0x5050FF, false}};
    chart.SetData(d);
    // While `full` lives, each save opened under the folder writes into /dev/full. It lives to the
    // end of the test, so it covers only the second save.
    test::FullDiskForSaves full(dir.path());
    EXPECT_FALSE(chart.SaveToFile(path, &error));
    // One filled save shows that SaveToFile wrote through the save helper and did not write the
    // file directly.
    EXPECT_EQ(full.filled(), 1);
    EXPECT_EQ(error, "the disk is full. Free some space and try again.");
    EXPECT_EQ(test::ReadAll(path), earlier);
    // Hidden files are listed too, so a temporary file left behind by the failed save would show
    // up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"pie.jpg"});
}

// A usage pie's title is dark text on the chart's cream, with room between it and the picture's
// top edge: on screen and in the saved JPEG alike.
TEST(PieRender, UsagePieTitleIsDarkAndClearOfTheTopEdge)
{
    const PieChartData d = charts::MakeUsagePie("Locator BRQ4, Serial no. 00099999\r\nUsage by Mode for February 2024",
                                                {{"Power", 60, 0xFF8E46}, {"Radio", 30, 0x5050FF}});
    // MakeUsagePie sets a background only when it produces slices. This test relies on it for the
    // colour of the top rows.
    ASSERT_TRUE(d.backColour.has_value());
    PieChart chart;
    chart.resize(417, 337);
    chart.SetData(d);
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(chart.SaveToFile(dir.path() + "/pie.jpg", &error)) << error.toStdString();
    const QImage saved = QImageReader(dir.path() + "/pie.jpg").read().convertToFormat(QImage::Format_RGB32);
    // grab() paints the widget as it is shown, so the on-screen drawing is checked with the same
    // pixel rules as the saved file.
    const QImage shown = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor back(QRgb(*d.backColour));
    // The on-screen image must match the background exactly, while JPEG compression may move each
    // channel by up to 24.
    const int tolerance[] = {0, 24}; // the JPEG's own blur
    const QImage* images[] = {&shown, &saved};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "shown" : "saved");
        const QImage& image = *images[k];
        ASSERT_EQ(image.size(), QSize(417, 337));
        // Nothing but the background along the top.
        int far = 0;
        // `far` is the largest single-channel distance from the background in the top 8 rows. Any
        // text or pie reaching that high raises it.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                far = std::max({far, std::abs(c.red() - back.red()), std::abs(c.green() - back.green()),
                                std::abs(c.blue() - back.blue())});
            }
        EXPECT_LE(far, tolerance[k]);
        // The letters below it are near black.
        int darkest = 255;
        // At least one pixel in rows 8 to 39 must have a grey value below 40: the title's dark
        // letters.
        for (int y = 8; y < 40; ++y)
            for (int x = 0; x < image.width(); ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
        EXPECT_LT(darkest, 40);
    }
}

// Awkward value sets: the labels of small neighbouring slices never cover one another, stay inside
// the chart and off the pie, each on its slice's side.
TEST(PieRender, LabelsNeverCoverEachOther)
{
    // Each case puts small slices next to one another or next to a large one, at different angles
    // round the pie.
    const struct {
        const char* name;
        std::vector<double> values;
    } cases[] = {
        {"two 1 % slices after 98 %", {98, 1, 1}},
        {"two 1 % slices before 98 %", {1, 1, 98}},
        {"tiny neighbours between halves", {49, 1, 1, 49}},
        {"tiny neighbours at three o'clock", {24, 1, 1, 74}},
        {"twelve 1 % slices", {88, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"1 % slices between others", {30, 1, 1, 30, 1, 1, 36}},
        {"half-percent slices", {99, 0.5, 0.5}},
        {"four modes, one tiny", {60, 39, 0.6, 0.4}},
    };
    // Each case is drawn at three sizes, with and without a legend.
    const QSize sizes[] = {{417, 337}, {600, 500}, {300, 260}};
    for (const auto& c : cases) {
        for (bool legend : {false, true}) {
            PieChartData d;
            d.caption = "Locator BRQ4, Serial no. 00099999\r\nUsage by Mode for February 2024";
            d.showLegend = legend;
            d.legendTitle = "Mode";
            for (std::size_t i = 0; i < c.values.size(); ++i)
                d.slices.push_back({QString("Mode %1").arg(i), c.values[i], 0x102030u * static_cast<unsigned>(i + 1), i == 0});
            for (const QSize& size : sizes) {
                const QRectF area(QPointF(0, 0), QSizeF(size));
                const auto layout = LayoutPie(d);
                const auto labels = PieLabelRects(area, d);
                const PieGeometry g = PieGeometryIn(area, d);
                const std::string where = std::string(c.name) + (legend ? ", legend, " : ", ") +
                                          std::to_string(size.width()) + "x" + std::to_string(size.height());
                // Labels are index-matched to the layout, one box per laid-out slice.
                ASSERT_EQ(labels.size(), layout.size()) << where;
                for (std::size_t i = 0; i < labels.size(); ++i) {
                    const QRectF& r = labels[i];
                    // An empty box means the slice's label was left out.
                    ASSERT_FALSE(r.isEmpty()) << where << ": label " << i << " left out";
                    EXPECT_TRUE(area.contains(r)) << where << ": label " << i;
                    // Outside the pie: its nearest point is at least a radius from the centre.
                    const QPointF nearest(std::clamp(g.centre.x(), r.left(), r.right()),
                                          std::clamp(g.centre.y(), r.top(), r.bottom()));
                    EXPECT_GE(QLineF(g.centre, nearest).length(), g.radius) << where << ": label " << i;
                    // On its slice's side of the centre.
                    const double mid = qDegreesToRadians(layout[i].startDeg + layout[i].spanDeg / 2);
                    // The 1e-9 margin exempts slices whose middle points straight up or down.
                    // Their labels may sit on either side.
                    if (std::cos(mid) > 1e-9) {
                        EXPECT_GE(r.left(), g.centre.x()) << where << ": label " << i;
                    } else if (std::cos(mid) < -1e-9) {
                        EXPECT_LE(r.right(), g.centre.x()) << where << ": label " << i;
                    }
                    // Every pair of labels is checked once, j after i.
                    for (std::size_t j = i + 1; j < labels.size(); ++j)
                        EXPECT_FALSE(r.intersects(labels[j])) << where << ": labels " << i << " and " << j;
                }
            }
        }
    }
}
