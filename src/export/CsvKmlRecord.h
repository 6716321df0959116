#pragma once
// What the CSV and KML exports share on top of the record decoding in records/: the texts both
// give a record's frequency, measurement and depth, and the lines of a data file read in blocks.
#include "datafile/DataFileReader.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

class QIODevice;

namespace kx {

// The models whose mode "2" is the generator ("ARQ2", "BRQ2", exactly); others call it transmitter.
bool IsGeneratorModelBytes(QByteArrayView model);

// Frequency of a record by its type (1: up to 48 characters, 2: longer) and code; empty for
// codes the layout does not name.
QByteArray GenFreqText(int type, char code);

// The depth in metres for a line or sonde measurement ("1.23m" for 123 cm; empty for "000"),
// "Current " and the current reading for a current measurement, else empty.
QByteArray MeasurementValueText(char measurement, QByteArrayView digits);

// The lines of a data file read in large blocks, each block split by MemoryLineReader (the data
// file reading rule: a line ends at CR, LF or CR LF, the first end mark ends the input). A line is
// a view into the block, valid until the next call. Blocks are no larger than ReadBlockSize gives.
class BlockLines {
public:
    explicit BlockLines(QIODevice& device, qsizetype blockSize = 4 << 20)
        : dev_(device), block_(ReadBlockSize(device, blockSize))
    {
    }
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
