// Locator and transmitter record lines (the input split at line feeds): every cell text, colour and
// sort key of both lists for any line, and the sorts of each column over the lines that pass the
// record test (the rows a list holds) against a plain stable sort by the same rule. The first byte
// picks the generator model and the decimal point.
#include "FuzzCheck.h"
#include "datafile/DataFile.h"
#include "records/LineTest.h"
#include "records/LocatorRecord.h"
#include "records/RecordText.h"
#include "records/SortKeys.h"
#include "records/TxRecord.h"

#include <QByteArrayList>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

using namespace kx::records;

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

namespace {

bool AllDigits(QByteArrayView v, qsizetype n)
{
    if (v.size() != n) return false;
    for (char c : v)
        if (c < '0' || c > '9') return false;
    return true;
}

// A number key's order: no key first, then ascending (-0 equals 0); descending is its reverse with
// equal keys still in their order.
void CheckNumberOrder(const std::vector<double>& keys)
{
    for (const bool descending : {false, true}) {
        const std::vector<std::uint32_t> got = OrderByNumber(keys, descending);
        std::vector<std::uint32_t> want(keys.size());
        std::iota(want.begin(), want.end(), 0u);
        std::stable_sort(want.begin(), want.end(), [&](std::uint32_t a, std::uint32_t b) {
            const double x = keys[a], y = keys[b];
            if (std::isnan(x) || std::isnan(y)) return descending ? std::isnan(y) && !std::isnan(x) : std::isnan(x) && !std::isnan(y);
            return descending ? x > y : x < y;
        });
        KX_FUZZ_CHECK(got == want);
    }
}

// Words: by character code, a-z taken as A-Z.
int CompareFolded(const QString& a, const QString& b)
{
    const auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
        const char16_t x = fold(a[i].unicode()), y = fold(b[i].unicode());
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

void CheckTextOrder(const std::vector<QString>& texts)
{
    for (const bool descending : {false, true}) {
        const std::vector<std::uint32_t> got = OrderByText(texts, descending);
        std::vector<std::uint32_t> want(texts.size());
        std::iota(want.begin(), want.end(), 0u);
        std::stable_sort(want.begin(), want.end(), [&](std::uint32_t a, std::uint32_t b) {
            const int c = CompareFolded(texts[a], texts[b]);
            return descending ? c > 0 : c < 0;
        });
        KX_FUZZ_CHECK(got == want);
    }
}

bool SameKey(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const bool generator = data[0] & 1;
    const QChar point = (data[0] & 2) ? QLatin1Char(',') : QLatin1Char('.');
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QList<QByteArray> lines = input.split('\n');

    // The locator list.
    std::vector<std::vector<double>> numberKeys(kLocatorColumnCount);
    std::vector<std::vector<QString>> texts(kLocatorColumnCount);
    for (const QByteArray& line : lines) {
        const LocatorRecord r = DecodeLocatorRecord(QByteArrayView(line));
        const bool listed = kx::IsInvalidRecordLine(QByteArrayView(line)) == 0;
        // The GPS column's test looks at the numbers written; the degrees are read as the field
        // decoder reads them, which may come to zero for text no locator writes ("0-5").
        if (r.hasPosition) KX_FUZZ_CHECK(std::isfinite(r.latitude) && std::isfinite(r.longitude));
        for (int c = 0; c < kLocatorColumnCount; ++c) {
            const auto col = LocatorColumn(c);
            const QString text = LocatorCellText(r, col, generator);
            (void)LocatorCellColour(r, col);
            if (listed) texts[std::size_t(c)].push_back(text);
            if (LocatorColumnKind(col) == SortKind::Text) continue;
            const double key = LocatorNumberKey(r, col);
            if (listed) numberKeys[std::size_t(c)].push_back(key);
            switch (col) {
            case LocatorColumn::Date:
                KX_FUZZ_CHECK(SameKey(key, r.Stamp() < 0 ? kNoKey : double(r.Stamp())));
                break;
            case LocatorColumn::Sens:
            case LocatorColumn::SigStr:
                KX_FUZZ_CHECK(text.trimmed().toLongLong() == std::int64_t(key));
                break;
            case LocatorColumn::Depth:
            case LocatorColumn::Current:
                // Three digits: the key is the number the cell shows.
                if (AllDigits(r.Cols(21, 3), 3) && !text.isEmpty()) {
                    bool ok = false;
                    const double shown = text.toDouble(&ok);
                    KX_FUZZ_CHECK(ok && std::abs(shown - key) < 1e-9);
                }
                if (text.isEmpty()) KX_FUZZ_CHECK(std::isnan(key) || col == LocatorColumn::Current);
                break;
            default: break;
            }
        }
    }
    for (int c = 0; c < kLocatorColumnCount; ++c) {
        if (LocatorColumnKind(LocatorColumn(c)) == SortKind::Text) CheckTextOrder(texts[std::size_t(c)]);
        else CheckNumberOrder(numberKeys[std::size_t(c)]);
    }

    // The transmitter list: the row state carries over from the rows before.
    std::vector<std::vector<double>> txKeys(kTxColumnCount);
    std::vector<std::vector<QString>> txTexts(kTxColumnCount);
    TxRowState state;
    int keptFlags = -1;
    for (const QByteArray& line : lines) {
        const TxRecord r = DecodeTxRecord(QByteArrayView(line));
        const bool listed = kx::records::IsTransmitterRecordLine(QByteArrayView(line));
        KX_FUZZ_CHECK(r.event >= -1 && r.event <= 15 && r.status >= 0 && r.status <= 15 && r.data >= 0 && r.data <= 255);
        state = StepTxRowState(r, state, &keptFlags);
        KX_FUZZ_CHECK(state.freq <= 8 && state.power <= 4 && state.mode <= 2 && state.orientation <= 2 &&
                      state.clock <= 2 && state.battery <= 2);
        (void)TxRowColour(r, state);
        for (int c = 0; c < kTxColumnCount; ++c) {
            const auto col = TxColumn(c);
            const QString text = TxCellText(r, state, col, point);
            (void)TxCellColour(r, state, col);
            if (listed) txTexts[std::size_t(c)].push_back(text);
            if (TxColumnKind(col) == SortKind::Text) continue;
            const double key = TxNumberKey(r, state, col);
            if (listed) txKeys[std::size_t(c)].push_back(key);
            switch (col) {
            case TxColumn::Date: KX_FUZZ_CHECK(SameKey(key, r.Stamp() < 0 ? kNoKey : double(r.Stamp()))); break;
            case TxColumn::Frequency:
            case TxColumn::Power: KX_FUZZ_CHECK(std::isnan(key) == text.isEmpty()); break;
            case TxColumn::Data:
                KX_FUZZ_CHECK(std::isnan(key) == text.isEmpty());
                if (r.event == TxEvent::BatteryState) {
                    QString volts = text;
                    volts.replace(point, QLatin1Char('.'));
                    KX_FUZZ_CHECK(volts.endsWith('V') && std::abs(volts.chopped(1).toDouble() - key) < 1e-9);
                }
                break;
            default: break;
            }
        }
    }
    for (int c = 0; c < kTxColumnCount; ++c) {
        if (TxColumnKind(TxColumn(c)) == SortKind::Text) CheckTextOrder(txTexts[std::size_t(c)]);
        else CheckNumberOrder(txKeys[std::size_t(c)]);
    }

    // The number readers on the start of each line, as wide as the fields they read (a bargraph
    // or sensitivity field is at most three characters): the percentage is exact.
    for (const QByteArray& line : lines) {
        const LeadNumber n = ReadLeadNumber(QByteArrayView(line).first(std::min<qsizetype>(line.size(), 3)));
        if (!n.any) KX_FUZZ_CHECK(n.mantissa == 0);
        std::int64_t pow10 = 1;
        for (int i = 0; i < n.decimals; ++i) pow10 *= 10;
        for (const int scale : {30, 255}) {
            const std::int64_t p = FloorPercent(n, scale);
            // p <= number * 100 / scale < p + 1, in integers: number = mantissa / pow10.
            KX_FUZZ_CHECK(p * scale * pow10 <= n.mantissa * 100 && n.mantissa * 100 < (p + 1) * scale * pow10);
            (void)PercentText(p);
        }
    }
    (void)DurationText(std::int64_t(size) * 977);
    return 0;
}
