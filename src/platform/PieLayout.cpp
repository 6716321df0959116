#include "platform/PieLayout.h"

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

} // namespace kx
