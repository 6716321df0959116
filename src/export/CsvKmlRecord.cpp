#include "export/CsvKmlRecord.h"

#include "datafile/DataFile.h"
#include "records/LocatorRecord.h"
#include "records/RecordText.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstring>

namespace kx {

bool BlockLines::Refill()
{
    if (last_) return false;
    // The bytes not yet split move to the front; the block is read in behind them, in place.
    qsizetype size = size_ - cut_;
    if (size > 0 && cut_ > 0) std::memmove(buf_.data(), buf_.constData() + cut_, size_t(size));
    for (;;) {
        if (buf_.size() < size + block_) buf_.resize(size + block_);
        const qint64 got = dev_.read(buf_.data() + size, block_);
        const qsizetype before = size;
        if (got <= 0) last_ = true; // the end, or a failure the caller asks the file about
        else size += got;
        const void* mark = std::memchr(buf_.constData() + before, kEndMark, size_t(size - before));
        if (mark) {
            size = static_cast<const char*>(mark) - buf_.constData();
            last_ = true;
        }
        // Cut after the last line end that is known whole (an LF may still follow a final CR).
        // Only the bytes just read (and the one before them) are searched: a line longer than a
        // block is read on without searching its start again.
        qsizetype cut = size;
        if (!last_) {
            const char* data = buf_.constData();
            const qsizetype from = std::max<qsizetype>(0, before - 1);
            qsizetype p = size - 2;
            while (p >= from && data[p] != '\r') --p;
            if (p < from) continue; // no whole line yet: read on
            cut = p + 1 + (data[p + 1] == '\n' ? 1 : 0);
        }
        size_ = size;
        cut_ = cut;
        reader_.emplace(QByteArrayView(buf_.constData(), cut));
        return true;
    }
}

bool BlockLines::Next(QByteArrayView& line)
{
    for (;;) {
        qsizetype offset = 0, length = 0;
        if (reader_ && reader_->ReadLine(offset, length)) {
            line = QByteArrayView(buf_.constData() + offset, length);
            return true;
        }
        if (!Refill()) return false;
    }
}

bool IsRecordLine(QByteArrayView line) { return IsInvalidRecordLine(line) == 0; }

std::int64_t RecordStamp(QByteArrayView line)
{
    if (line.size() < 12) return -1;
    using records::TwoDigits;
    const int days = records::DayNumber(TwoDigits(line, 0), TwoDigits(line, 2), TwoDigits(line, 4));
    const int hour = TwoDigits(line, 6), minute = TwoDigits(line, 8), second = TwoDigits(line, 10);
    if (days < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return -1;
    return std::int64_t(days) * 86400 + hour * 3600 + minute * 60 + second;
}

std::int64_t StampFromCivil(int y, int m, int d)
{
    // Days from civil (Howard Hinnant's algorithm), shifted to 1 January 2000.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * unsigned(m + (m > 2 ? -3 : 9)) + 2) / 5 + unsigned(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = era * 146097 + std::int64_t(doe) - 719468 - 10957;
    return days * 86400;
}

void CivilFromStamp(std::int64_t stamp, int* year, int* month, int* day)
{
    std::int64_t z = (stamp >= 0 ? stamp / 86400 : -((-stamp + 86399) / 86400)) + 10957 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    *year = int(std::int64_t(yoe) + era * 400 + (m <= 2));
    *month = int(m);
    *day = int(d);
}

double LeadingNumber(QByteArrayView text) { return records::ReadLeadNumber(text).ToDouble(); }

double PositionPartDegrees(QByteArrayView degrees, QByteArrayView minutes, double limit, bool* valid)
{
    const double d = LeadingNumber(degrees);
    const double m = LeadingNumber(minutes);
    const double value = d + m / 60.0;
    if (valid) *valid = d >= 0 && m >= 0 && m < 60 && value <= limit;
    return value;
}

bool IsGeneratorModelBytes(QByteArrayView model) { return records::IsGeneratorModel(QString::fromLatin1(model)); }

QByteArray GenFreqText(int type, char code)
{
    // The texts once per export run, not once per row.
    static const auto kTexts = [] {
        std::array<std::array<QByteArray, 8>, 2> t;
        for (int ty = 1; ty <= 2; ++ty)
            for (int c = 0; c < 8; ++c) t[ty - 1][c] = records::GenFreq(ty, char('0' + c)).toLatin1();
        return t;
    }();
    if (code < '0' || code > '7') return {};
    return kTexts[type == 1 ? 0 : 1][code - '0'];
}

QByteArray MeasurementValueText(char measurement, QByteArrayView digits)
{
    if (digits.size() < 3) return {};
    // The columns 20-23 of a record, decoded as the data views do.
    char line[32];
    std::fill(line, line + 32, '0');
    line[19] = measurement;
    std::copy(digits.data(), digits.data() + 3, line + 20);
    const records::LocatorRecord r = records::DecodeLocatorRecord(QByteArrayView(line, 32));
    if (measurement == '1' || measurement == '2') {
        if (digits == "000") return {};
        return records::DepthText(r).toLatin1() + 'm';
    }
    if (measurement == '3') return "Current " + records::CurrentText(r).toLatin1();
    return {};
}

} // namespace kx
