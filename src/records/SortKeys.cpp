#include "records/SortKeys.h"

#include <algorithm>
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

std::vector<std::uint32_t> OrderByNumber(const std::vector<double>& keys, bool descending)
{
    struct Item {
        double key;
        std::uint32_t pos;
    };
    std::vector<Item> items(keys.size());
    const double lowest = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < keys.size(); ++i) items[i] = {std::isnan(keys[i]) ? lowest : keys[i], std::uint32_t(i)};
    // Rows without a key sort below every number: -infinity never comes from a cell.
    if (descending)
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return b.key < a.key; });
    else
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
    std::vector<std::uint32_t> order(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) order[i] = items[i].pos;
    return order;
}

namespace {
// The first eight characters folded to upper case, packed so that integer order is text order;
// texts that agree there are told apart by the whole text.
struct TextItem {
    std::uint64_t prefix;
    std::uint32_t pos;
    bool longer; // more than eight characters
};

char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

int CompareFolded(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive); }
} // namespace

std::vector<std::uint32_t> OrderByText(const std::vector<QString>& keys, bool descending)
{
    std::vector<TextItem> items(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const QString& k = keys[i];
        std::uint64_t p = 0;
        const qsizetype n = std::min<qsizetype>(k.size(), 8);
        bool wide = false;
        for (qsizetype j = 0; j < 8; ++j) {
            std::uint64_t c = 0;
            if (j < n) {
                const char16_t u = Fold(k[j].unicode());
                if (u > 0xFF) wide = true;
                c = std::min<char16_t>(u, 0xFF);
            }
            p = (p << 8) | c;
        }
        items[i] = {p, std::uint32_t(i), k.size() > 8 || wide};
    }
    auto less = [&keys](const TextItem& a, const TextItem& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        if (!a.longer && !b.longer) return false;
        return CompareFolded(keys[a.pos], keys[b.pos]) < 0;
    };
    if (descending)
        std::stable_sort(items.begin(), items.end(), [&](const TextItem& a, const TextItem& b) { return less(b, a); });
    else
        std::stable_sort(items.begin(), items.end(), less);
    std::vector<std::uint32_t> order(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) order[i] = items[i].pos;
    return order;
}

} // namespace kx::records
