#pragma once
// What a pie chart shows, as plain data, and where its slices go: computed without pixels, so the
// window and the saved image are drawn from the same numbers and tests need no rendering.
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kx {

// Colours are 0xRRGGBB.
struct PieSlice {
    QString name;
    double value = 0;
    std::uint32_t colour = 0;
    bool exploded = false; // drawn pulled out of the pie
};

struct PieChartData {
    QString caption;                 // title lines joined by CR LF
    QString legendTitle;             // shown above the legend
    bool showLegend = false;
    std::uint32_t foreColour = 0x000000;      // labels and legend text
    std::uint32_t titleColour = 0x000000;     // the title, plain on the chart's background
    std::uint32_t legendBackColour = 0xFFFFFF;
    std::optional<std::uint32_t> backColour;  // the chart's background; none leaves it transparent
    std::vector<PieSlice> slices;             // in the order added
};

struct PieSliceLayout {
    std::size_t slice = 0;  // index into PieChartData::slices
    double startDeg = 0;    // counter-clockwise from three o'clock
    double spanDeg = 0;
    int percent = 0;        // whole percents; the slices' percents add up to 100
    bool exploded = false;
    QString label;          // "42%", drawn outside the pie
};

// The slices that are drawn: only values above zero, in their order, starting at twelve o'clock
// and going clockwise. Percentages are rounded by largest remainder so that they add up to 100.
std::vector<PieSliceLayout> LayoutPie(const PieChartData& data);

// Where a slice's pie is centred: the chart's centre, or pull further out along the slice's middle
// when the slice is pulled out.
QPointF SliceCentre(const PieSliceLayout& slice, const QPointF& centre, double pull);

// Where the slices' labels go, one box per entry of the layout, each of the given size. A label
// sits just outside its slice, on the slice's side of the pie (right or left of the centre). Labels
// that would cover one another move apart along their side as little as they can, keeping clear
// of the pie, and every box stays inside bounds. When a side cannot hold all its labels, the
// smallest slices' labels are left out there (an empty box) rather than drawn over others.
// pull is how far a pulled-out slice moves from the centre.
std::vector<QRectF> PlacePieLabels(const std::vector<PieSliceLayout>& layout, const std::vector<QSizeF>& sizes,
                                   const QPointF& centre, double radius, double pull, const QRectF& bounds);

} // namespace kx
