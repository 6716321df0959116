#include "export/CsvKmlRecord.h"

#include "records/LocatorRecord.h"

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
        // Cut after the last line end that is known whole (an LF may still follow a final CR,
        // so the last byte is not looked at). Only the bytes just read (and the one before them)
        // are searched: a line longer than a block is read on without searching its start again.
        qsizetype cut = size;
        if (!last_) {
            const char* data = buf_.constData();
            const qsizetype from = std::max<qsizetype>(0, before - 1);
            qsizetype p = size - 2;
            while (p >= from && data[p] != '\r' && data[p] != '\n') --p;
            if (p < from) continue; // no whole line yet: read on
            cut = p + 1 + (data[p] == '\r' && data[p + 1] == '\n' ? 1 : 0);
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
    const int c = records::DecodeFrequency(code);
    if (c < 0 || c > 7) return {};
    return kTexts[type == 1 ? 0 : 1][c];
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
