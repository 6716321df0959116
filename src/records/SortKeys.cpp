#include "records/SortKeys.h"

#include "core/BigMemory.h"
#include "core/Parallel.h"

#include <algorithm>
#include <array>
#include <bit>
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

// Rows per thread below which splitting the key pass costs more than it saves.
constexpr std::size_t kKeysPerPart = 1 << 16;

// Stable LSD radix sort of a[] by the `bits` bits of keyOf(element) from bit `shift` up, 11 bits
// a pass (8 for a short array, whose count tables would cost more than its passes); passes whose
// digit is the same in every element are skipped. Every pass's counts come from one read before
// the first.
template <class T, class KeyOf>
void RadixSort(BigVector<T>& a, int shift, int bits, KeyOf keyOf)
{
    const std::size_t n = a.size();
    const int digit = n < (std::size_t(1) << 14) ? 8 : 11;
    const std::size_t buckets = std::size_t(1) << digit;
    const int passes = (bits + digit - 1) / digit;
    // A short array's counts (at most 8 passes of 256) stay on the stack.
    std::array<std::size_t, 8 * 256> shortCounts;
    std::vector<std::size_t> longCounts;
    std::size_t* counts = shortCounts.data();
    if (digit == 8) {
        std::fill_n(counts, std::size_t(passes) * buckets, 0);
    } else {
        longCounts.assign(std::size_t(passes) * buckets, 0);
        counts = longCounts.data();
    }
    for (const T& x : a) {
        const std::uint64_t k = keyOf(x) >> shift;
        for (int p = 0; p < passes; ++p) ++counts[std::size_t(p) * buckets + ((k >> (p * digit)) & (buckets - 1))];
    }
    BigVector<T> tmp;
    for (int p = 0; p < passes; ++p) {
        std::size_t* count = counts + std::size_t(p) * buckets;
        const int at = shift + p * digit;
        if (count[(keyOf(a[0]) >> at) & (buckets - 1)] == n) continue;
        std::size_t sum = 0;
        for (std::size_t b = 0; b < buckets; ++b) {
            const std::size_t v = count[b];
            count[b] = sum;
            sum += v;
        }
        if (tmp.size() != n) tmp.resize(n);
        for (const T& x : a) tmp[count[(keyOf(x) >> at) & (buckets - 1)]++] = x;
        a.swap(tmp);
    }
}

struct Item {
    std::uint64_t key;
    std::uint32_t pos;
};

// The stable order of positions 0..n-1 by keys[] (ascending), into order. keys is used up.
void OrderByKeys(BigVector<std::uint64_t>& keys, std::vector<std::uint32_t>& order)
{
    const std::size_t n = keys.size();
    order.resize(n);
    if (n == 0) return;
    // Only the bits between the lowest and the highest that differ somewhere decide the order.
    std::uint64_t diff = 0;
    const std::uint64_t first = keys[0];
    for (const std::uint64_t k : keys) diff |= k ^ first;
    if (diff == 0) {
        std::iota(order.begin(), order.end(), 0u);
        return;
    }
    const int low = std::countr_zero(diff);
    const int bits = 64 - std::countl_zero(diff) - low;
    if (bits <= 32) {
        // Key bits and position packed in one word, in place; sorted by the upper half.
        const std::uint64_t mask = bits == 32 ? 0xFFFFFFFFu : (std::uint64_t(1) << bits) - 1;
        for (std::size_t i = 0; i < n; ++i) keys[i] = (((keys[i] >> low) & mask) << 32) | i;
        RadixSort(keys, 32, bits, [](std::uint64_t w) { return w; });
        for (std::size_t i = 0; i < n; ++i) order[i] = std::uint32_t(keys[i]);
        return;
    }
    BigVector<Item> items(n);
    for (std::size_t i = 0; i < n; ++i) items[i] = {keys[i] >> low, std::uint32_t(i)};
    BigVector<std::uint64_t>().swap(keys);
    RadixSort(items, 0, bits, [](const Item& it) { return it.key; });
    for (std::size_t i = 0; i < n; ++i) order[i] = items[i].pos;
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

void OrderByNumber(std::size_t n, const std::function<double(std::size_t)>& key, bool descending,
                   std::vector<std::uint32_t>& order)
{
    BigVector<std::uint64_t> keys(n);
    ForEachPart(n, kKeysPerPart, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const std::uint64_t k = NumberBits(key(i));
            // Descending sorts the complemented keys ascending, so equal keys keep their order.
            keys[i] = descending ? ~k : k;
        }
    });
    OrderByKeys(keys, order);
}

std::vector<std::uint32_t> OrderByNumber(std::size_t n, const std::function<double(std::size_t)>& key,
                                         bool descending)
{
    std::vector<std::uint32_t> order;
    OrderByNumber(n, key, descending, order);
    return order;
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

void OrderByText(std::size_t n, const std::function<QString(std::size_t)>& text, bool descending,
                 std::vector<std::uint32_t>& order)
{
    BigVector<std::uint64_t> keys(n);
    BigVector<std::uint8_t> longer(n);
    ForEachPart(n, kKeysPerPart, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            bool l = false;
            const std::uint64_t p = TextPrefix(text(i), &l);
            keys[i] = descending ? ~p : p;
            longer[i] = l;
        }
    });
    const bool anyLonger = std::find(longer.begin(), longer.end(), 1) != longer.end();
    BigVector<std::uint64_t> prefixes;
    if (anyLonger) prefixes = keys; // OrderByKeys uses the keys up
    OrderByKeys(keys, order);
    if (!anyLonger) return;
    // Texts that agree in their first eight characters are told apart by the whole text.
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        bool group = longer[order[i]];
        while (j < n && prefixes[order[j]] == prefixes[order[i]]) group |= longer[order[j++]] != 0;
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
}

std::vector<std::uint32_t> OrderByText(std::size_t n, const std::function<QString(std::size_t)>& text,
                                       bool descending)
{
    std::vector<std::uint32_t> order;
    OrderByText(n, text, descending, order);
    return order;
}

std::vector<std::uint32_t> OrderByText(const std::vector<QString>& keys, bool descending)
{
    return OrderByText(keys.size(), [&keys](std::size_t i) { return keys[i]; }, descending);
}

} // namespace kx::records
