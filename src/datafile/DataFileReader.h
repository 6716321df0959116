#pragma once
// Reading .kdf data files and the transfer's temporary file line by line.
//
// The rule every reader follows: a line ends at a carriage return, at a line feed, or at the two
// together (CR LF is one line end, LF CR two). The first character 26 (the end mark) ends the
// input exactly as the physical end of the file does, so the end mark and anything after it are
// never read. Files are 8-bit text (Latin-1).
#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <vector>

class QIODevice;

namespace kx {

inline constexpr char kEndMark = '\x1A';

// A byte that ends a line (CR or LF) or the input (the end mark).
inline bool EndsLine(char c)
{
    // One comparison passes over the printable bytes of a record.
    return static_cast<unsigned char>(c) <= 0x1A && (c == '\r' || c == '\n' || c == kEndMark);
}

// How much to read at a time from a device, at most `most`: from a device of known size (a file,
// a buffer) no more than it still holds and one byte to meet its end. Most files read are small,
// and a large block for each costs more than the reading.
qint64 ReadBlockSize(const QIODevice& device, qint64 most);

// The longest identity line a device can write: "T," or "G,", a user name of 32 characters, a
// model and a serial number of 8 each, and their commas. A longer first line is no identity line.
inline constexpr qsizetype kMaxIdentityLineLength = 2 + 32 + 1 + 8 + 1 + 8;

class LineReader {
public:
    // Reads from an open device; the device stays owned by the caller.
    explicit LineReader(QIODevice* device);

    // Next line without its line end; false when no line is left (never reads past the end).
    bool ReadLine(QByteArray& line);
    bool ReadLine(QString& line);
    // The same, keeping at most `limit` bytes of the line. The rest of a longer line is neither
    // kept nor read until the next line or AtEnd is asked for, then passed over.
    bool ReadLine(QByteArray& line, qsizetype limit);

    // True when no line is left before the end of the file or the first end mark.
    bool AtEnd();

    // Whether the last line read ended with a line end; false for a last line cut off by the end
    // mark or the end of the file, and for a line cut at its limit.
    bool LastLineEnded() const { return lastEnded_; }

    // Passes over the leading "//" comment lines and reads the identity line that follows.
    // False when the input ends first. A line is kept only up to one character past
    // kMaxIdentityLineLength, so a longer one is still told apart from an identity line, while a
    // huge first line is never held whole, nor read further unless a later line is asked for.
    bool ReadHeaderLine(QString& header);

private:
    bool Fill();    // false when the device has nothing more
    void SkipLf();  // drops the line feed that belongs to the last carriage return
    void SkipRestOfLine(); // passes over what is left of a line cut at its limit

    QIODevice* dev_;
    QByteArray buf_;
    qsizetype pos_ = 0;
    bool afterCr_ = false;
    bool ended_ = false; // end of the device or an end mark was met
    bool lastEnded_ = false;
    bool skipRest_ = false; // the last line was cut at its limit and its rest is not read yet
};

// The same reading rule over bytes already in memory (a whole file read at once): hands out each
// line as its offset and length in those bytes, without copying.
class MemoryLineReader {
public:
    explicit MemoryLineReader(QByteArrayView bytes) : bytes_(bytes) {}

    // Next line; false when no line is left before the end or the first end mark.
    bool ReadLine(qsizetype& offset, qsizetype& length);

    // Passes over the leading "//" comment lines and gives the identity line that follows.
    bool ReadHeaderLine(qsizetype& offset, qsizetype& length);

    // Where the next line starts (for progress).
    qsizetype Position() const { return pos_; }

private:
    QByteArrayView bytes_;
    qsizetype pos_ = 0;
    bool ended_ = false;
};

// The bytes after the identity line cut into pieces for parsing on several threads: each piece
// of about pieceSize bytes ends right after a line end (or at the end), and the last one ends at
// the first end mark, which is searched for on several threads. MemoryLineReader over each piece
// in turn reads the lines that one reader over all the bytes would.
std::vector<QByteArrayView> CutRecordBytes(QByteArrayView bytes, qsizetype pieceSize);

// A data file opened for reading only: a missing file is never created.
class DataFileIn {
public:
    explicit DataFileIn(const QString& path);
    bool IsOpen() const { return file_.isOpen(); }
    LineReader& Lines() { return reader_; }

private:
    QFile file_;
    LineReader reader_;
};

} // namespace kx
