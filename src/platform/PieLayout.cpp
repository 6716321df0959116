#include "platform/PieLayout.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kx {

std::vector<PieSliceLayout> LayoutPie(const PieChartData& data)
{
    std::vector<PieSliceLayout> out;
    double total = 0;
    for (std::size_t i = 0; i < data.slices.size(); ++i) {
        const double v = data.slices[i].value;
        if (!(v > 0) || !std::isfinite(v)) continue;
        PieSliceLayout l;
        l.slice = i;
        l.exploded = data.slices[i].exploded;
        out.push_back(l);
        total += v;
    }
    if (out.empty()) return out;

    // Whole percents by largest remainder: floors first, then one more to the largest remainders.
    std::vector<double> remainders(out.size());
    int given = 0;
    for (std::size_t k = 0; k < out.size(); ++k) {
        const double exact = data.slices[out[k].slice].value * 100.0 / total;
        out[k].percent = static_cast<int>(std::floor(exact));
        remainders[k] = exact - out[k].percent;
        given += out[k].percent;
    }
    std::vector<std::size_t> order(out.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
    for (std::size_t k = 0; given < 100 && k < order.size(); ++k, ++given) ++out[order[k]].percent;

    double start = 90; // twelve o'clock, going clockwise (negative spans)
    for (PieSliceLayout& l : out) {
        const PieSlice& s = data.slices[l.slice];
        l.spanDeg = -360.0 * s.value / total;
        l.startDeg = start;
        start += l.spanDeg;
        l.label = QString::number(l.percent) + "%"; // the names are in the legend
    }
    return out;
}

namespace {

constexpr double kLabelGap = 8;     // from the pie's edge to a label
constexpr double kLabelSpacing = 1; // between labels stacked on one side
constexpr double kPieMargin = 4;    // a moved label keeps this far from the pie

QPointF OnCircle(const QPointF& centre, double radius, double deg)
{
    const double rad = qDegreesToRadians(deg);
    return centre + QPointF(radius * std::cos(rad), -radius * std::sin(rad));
}

// Labels in a column that touch or cover each other, placed as one block.
struct LabelGroup {
    std::vector<std::size_t> items;
    double top = 0;
    double height = 0;
};

// Puts one side's labels, ordered top to bottom, at heights where none covers another: a run of
// labels that would overlap becomes one block centred on where its labels want to be, kept
// inside [top, bottom]. The column must be high enough for them all.
void StackColumn(const std::vector<std::size_t>& column, const std::vector<QRectF>& want, double top,
                 double bottom, std::vector<QRectF>& out)
{
    std::vector<LabelGroup> groups;
    auto place = [&](LabelGroup& g) {
        double sum = 0, offset = 0;
        for (std::size_t k : g.items) {
            sum += want[k].top() - offset;
            offset += want[k].height() + kLabelSpacing;
        }
        g.top = std::clamp(sum / static_cast<double>(g.items.size()), top, std::max(top, bottom - g.height));
    };
    for (std::size_t k : column) {
        groups.push_back({{k}, want[k].top(), want[k].height()});
        place(groups.back());
        while (groups.size() > 1) {
            LabelGroup& above = groups[groups.size() - 2];
            LabelGroup& last = groups.back();
            if (above.top + above.height + kLabelSpacing <= last.top) break;
            above.items.insert(above.items.end(), last.items.begin(), last.items.end());
            above.height += kLabelSpacing + last.height;
            groups.pop_back();
            place(groups.back());
        }
    }
    for (const LabelGroup& g : groups) {
        double y = g.top;
        for (std::size_t k : g.items) {
            out[k] = QRectF(QPointF(want[k].left(), y), want[k].size());
            y += want[k].height() + kLabelSpacing;
        }
    }
}

} // namespace

QPointF SliceCentre(const PieSliceLayout& slice, const QPointF& centre, double pull)
{
    return slice.exploded ? OnCircle(centre, pull, slice.startDeg + slice.spanDeg / 2) : centre;
}

std::vector<QRectF> PlacePieLabels(const std::vector<PieSliceLayout>& layout, const std::vector<QSizeF>& sizes,
                                   const QPointF& centre, double radius, double pull, const QRectF& bounds)
{
    const std::size_t n = std::min(layout.size(), sizes.size());
    std::vector<QRectF> want(n), out(layout.size());
    std::vector<std::size_t> sides[2]; // right, left
    bool anyPulled = false;
    for (std::size_t k = 0; k < n; ++k) {
        const PieSliceLayout& l = layout[k];
        anyPulled = anyPulled || l.exploded;
        const double mid = l.startDeg + l.spanDeg / 2;
        const QPointF anchor = OnCircle(SliceCentre(l, centre, pull), radius + kLabelGap, mid);
        const bool right = std::cos(qDegreesToRadians(mid)) >= 0;
        // Beside the end of the slice's middle line, above it on the upper half, below on the lower.
        const double x = right ? anchor.x() : anchor.x() - sizes[k].width();
        const double y = std::sin(qDegreesToRadians(mid)) >= 0 ? anchor.y() - sizes[k].height() : anchor.y();
        want[k] = QRectF(QPointF(x, y), sizes[k]);
        sides[right ? 0 : 1].push_back(k);
    }

    const double clearance = radius + (anyPulled ? pull : 0) + kPieMargin;
    for (int side = 0; side < 2; ++side) {
        std::vector<std::size_t>& column = sides[side];
        auto columnHeight = [&] {
            double h = 0;
            for (std::size_t k : column) h += want[k].height() + kLabelSpacing;
            return h - kLabelSpacing;
        };
        while (!column.empty() && columnHeight() > bounds.height()) {
            // Leave out the smallest slice's label (the later one of equals).
            auto smallest = column.begin();
            for (auto it = column.begin(); it != column.end(); ++it)
                if (std::abs(layout[*it].spanDeg) <= std::abs(layout[*smallest].spanDeg)) smallest = it;
            column.erase(smallest);
        }
        std::stable_sort(column.begin(), column.end(),
                         [&](std::size_t a, std::size_t b) { return want[a].center().y() < want[b].center().y(); });
        StackColumn(column, want, bounds.top(), bounds.bottom(), out);

        for (std::size_t k : column) {
            QRectF& r = out[k];
            if (std::abs(r.top() - want[k].top()) > 0.5) {
                // Moved along its side: out far enough not to cover the pie at its new height.
                const double dy = r.top() > centre.y() ? r.top() - centre.y()
                                  : r.bottom() < centre.y() ? centre.y() - r.bottom()
                                                            : 0;
                const double dx = dy < clearance ? std::sqrt(clearance * clearance - dy * dy) : 0;
                if (side == 0) r.moveLeft(std::max(r.left(), centre.x() + dx));
                else r.moveRight(std::min(r.right(), centre.x() - dx));
            }
            if (r.right() > bounds.right()) r.moveRight(bounds.right());
            if (r.left() < bounds.left()) r.moveLeft(bounds.left());
            // A label keeps to its own side of the centre, which keeps it off the other side's.
            constexpr double e = 1e-6;
            const bool inside = r.left() >= bounds.left() - e && r.right() <= bounds.right() + e &&
                                r.top() >= bounds.top() - e && r.bottom() <= bounds.bottom() + e;
            const bool fits = inside && (side == 0 ? r.left() >= centre.x() : r.right() <= centre.x());
            if (!fits) r = QRectF();
        }
    }
    return out;
}

} // namespace kx
