#pragma once
// What the CSV and KML exports read of a locator record line, on top of the record decoding in
// records/: the line test on raw bytes, the record's date and time as one number, and the texts
// both exports give a record's frequency, measurement and depth.
#include "datafile/DataFileReader.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

class QIODevice;

namespace kx {

// Lines of at least this many characters carry the whole position field (columns 33-55).
inline constexpr int kGpsEnd = 55;

// The locator line test: at least 32 characters, each one of 0-9, A-Z, a-z, "+", "-" and ".".
bool IsRecordLine(QByteArrayView line);

// The record's local date and time (columns 1-12) in seconds since 1 January 2000 00:00:00, by
// the calendar; -1 when the columns do not form a real date and time of day (31/02, 24:00:00).
std::int64_t RecordStamp(QByteArrayView line);

// Days since 1 January 2000 and back (proleptic Gregorian calendar).
std::int64_t StampFromCivil(int year, int month, int day);
void CivilFromStamp(std::int64_t stamp, int* year, int* month, int* day);

// A position part as decimal degrees: whole degrees and minutes as written (the number at the
// start of each). `valid` is false unless the minutes lie in [0, 60) and the degrees in
// [0, limit]. No sign: the hemisphere is the caller's.
double PositionPartDegrees(QByteArrayView degrees, QByteArrayView minutes, double limit, bool* valid);

// The decimal number at the start of a text (sign, digits, "." and digits), whatever the locale;
// 0 when the text starts with anything else.
double LeadingNumber(QByteArrayView text);

// The models whose mode "2" is the generator ("ARQ2", "BRQ2", exactly); others call it transmitter.
bool IsGeneratorModelBytes(QByteArrayView model);

// Frequency of a record by its type (1: up to 48 characters, 2: longer) and code; empty for
// codes the layout does not name.
QByteArray GenFreqText(int type, char code);

// The depth in metres for a line or sonde measurement ("1.23m" for 123 cm; empty for "000"),
// "Current " and the current reading for a current measurement, else empty.
QByteArray MeasurementValueText(char measurement, QByteArrayView digits);

// The lines of a data file read in large blocks, each block split by MemoryLineReader (the data
// file reading rule: a line ends at CR, an LF right after it belongs to that line end, the first
// end mark ends the input). A line is a view into the block, valid until the next call.
class BlockLines {
public:
    explicit BlockLines(QIODevice& device, qsizetype blockSize = 4 << 20) : dev_(device), block_(blockSize) {}
    bool Next(QByteArrayView& line);

private:
    bool Refill();

    QIODevice& dev_;
    qsizetype block_;
    QByteArray buf_;
    qsizetype size_ = 0; // bytes of buf_ in use
    qsizetype cut_ = 0;  // where the bytes not yet split start
    std::optional<MemoryLineReader> reader_;
    bool last_ = false; // no more bytes come after buf_
};

} // namespace kx
