#include "records/SortKeys.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace kx::records {

SortKind LocatorColumnKind(LocatorColumn c)
{
    switch (c) {
    case LocatorColumn::Date: return SortKind::DateTime;
    case LocatorColumn::Sens:
    case LocatorColumn::SigStr:
    case LocatorColumn::Depth:
    case LocatorColumn::Current: return SortKind::Number;
    default: return SortKind::Text;
    }
}

SortKind TxColumnKind(TxColumn c)
{
    switch (c) {
    case TxColumn::Date: return SortKind::DateTime;
    case TxColumn::Frequency:
    case TxColumn::Power:
    case TxColumn::Data: return SortKind::Number;
    default: return SortKind::Text;
    }
}

namespace {
double LeadValue(QByteArrayView v)
{
    const LeadNumber n = ReadLeadNumber(v);
    return n.any ? n.ToDouble() : kNoKey;
}
} // namespace

double LocatorNumberKey(const LocatorRecord& r, LocatorColumn c)
{
    switch (c) {
    case LocatorColumn::Date: {
        const std::int64_t s = r.Stamp();
        return s < 0 ? kNoKey : double(s);
    }
    case LocatorColumn::Sens: return double(r.sensPercent);
    case LocatorColumn::SigStr: return double(r.sigPercent);
    case LocatorColumn::Depth: {
        if (r.Col(20) != '1' && r.Col(20) != '2') return kNoKey;
        const double cm = LeadValue(r.Cols(21, 3));
        return std::isnan(cm) ? kNoKey : cm / 100.0;
    }
    case LocatorColumn::Current: {
        if (r.Col(20) != '3') return kNoKey;
        const double v = LeadValue(r.Cols(21, 3));
        return std::isnan(v) || v >= 10 ? v : v / 100.0; // below 10 it is shown as "0.09"
    }
    default: return kNoKey;
    }
}

double TxNumberKey(const TxRecord& r, const TxRowState& s, TxColumn c)
{
    switch (c) {
    case TxColumn::Date: {
        const std::int64_t t = r.Stamp();
        return t < 0 ? kNoKey : double(t);
    }
    case TxColumn::Frequency: {
        static const double kHz[] = {512, 640, 8000, 33000, 131000, 131001}; // CF after 131kHz
        return s.freq >= 1 && s.freq <= 6 ? kHz[s.freq - 1] : kNoKey;
    }
    case TxColumn::Power: return s.power ? double(s.power) : kNoKey;
    case TxColumn::Data:
        switch (r.event) {
        case TxEvent::BatteryState: return double((r.data * 40 + 4) / 9) / 100.0;
        case TxEvent::CurrentChange:
        case TxEvent::TiltAngle: return double(r.data);
        default: return kNoKey;
        }
    default: return kNoKey;
    }
}

namespace {

struct Item {
    std::uint64_t key;
    std::uint32_t pos;
};

// Stable LSD radix sort by key, a byte at a time, skipping bytes that are the same in every key.
std::vector<std::uint32_t> RadixOrder(std::vector<Item>& items)
{
    const std::size_t n = items.size();
    std::vector<Item> tmp(n);
    for (int shift = 0; shift < 64; shift += 8) {
        std::size_t count[256] = {};
        for (const Item& it : items) ++count[(it.key >> shift) & 0xFF];
        if (n == 0 || count[(items[0].key >> shift) & 0xFF] == n) continue;
        std::size_t sum = 0;
        for (std::size_t& c : count) {
            const std::size_t v = c;
            c = sum;
            sum += v;
        }
        for (const Item& it : items) tmp[count[(it.key >> shift) & 0xFF]++] = it;
        items.swap(tmp);
    }
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = items[i].pos;
    return order;
}

// Order-keeping map of a double onto unsigned integers; rows without a key (NaN) map to 0, below
// every number.
std::uint64_t NumberBits(double d)
{
    if (std::isnan(d)) return 0;
    if (d == 0) d = 0; // -0 and 0 compare equal
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return (b >> 63) ? ~b : (b | (std::uint64_t(1) << 63));
}

} // namespace

std::vector<std::uint32_t> OrderByNumber(std::size_t n, const std::function<double(std::size_t)>& key,
                                         bool descending)
{
    std::vector<Item> items(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t k = NumberBits(key(i));
        // Descending sorts the complemented keys ascending, so equal keys keep their order.
        items[i] = {descending ? ~k : k, std::uint32_t(i)};
    }
    return RadixOrder(items);
}

std::vector<std::uint32_t> OrderByNumber(const std::vector<double>& keys, bool descending)
{
    return OrderByNumber(keys.size(), [&keys](std::size_t i) { return keys[i]; }, descending);
}

namespace {
char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

// The first eight characters folded to upper case, packed so that integer order is text order.
std::uint64_t TextPrefix(const QString& k, bool* longer)
{
    std::uint64_t p = 0;
    bool wide = false;
    const qsizetype n = std::min<qsizetype>(k.size(), 8);
    for (qsizetype j = 0; j < 8; ++j) {
        std::uint64_t c = 0;
        if (j < n) {
            const char16_t u = Fold(k[j].unicode());
            if (u > 0xFF) wide = true;
            c = std::min<char16_t>(u, 0xFF);
        }
        p = (p << 8) | c;
    }
    *longer = k.size() > 8 || wide;
    return p;
}
} // namespace

std::vector<std::uint32_t> OrderByText(std::size_t n, const std::function<QString(std::size_t)>& text,
                                       bool descending)
{
    std::vector<Item> items(n);
    std::vector<bool> longer(n);
    bool anyLonger = false;
    for (std::size_t i = 0; i < n; ++i) {
        bool l = false;
        const std::uint64_t p = TextPrefix(text(i), &l);
        items[i] = {descending ? ~p : p, std::uint32_t(i)};
        longer[i] = l;
        anyLonger |= l;
    }
    std::vector<std::uint32_t> order = RadixOrder(items);
    if (!anyLonger) return order;
    // Texts that agree in their first eight characters are told apart by the whole text.
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        bool group = longer[order[i]];
        while (j < n && items[j].key == items[i].key) group |= longer[order[j++]];
        if (group && j - i > 1) {
            std::vector<std::pair<QString, std::uint32_t>> run;
            run.reserve(j - i);
            for (std::size_t k = i; k < j; ++k) run.emplace_back(text(order[k]), order[k]);
            std::stable_sort(run.begin(), run.end(), [descending](const auto& a, const auto& b) {
                const int c = a.first.compare(b.first, Qt::CaseInsensitive);
                return descending ? c > 0 : c < 0;
            });
            for (std::size_t k = i; k < j; ++k) order[k] = run[k - i].second;
        }
        i = j;
    }
    return order;
}

std::vector<std::uint32_t> OrderByText(const std::vector<QString>& keys, bool descending)
{
    return OrderByText(keys.size(), [&keys](std::size_t i) { return keys[i]; }, descending);
}

} // namespace kx::records
