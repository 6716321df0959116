#pragma once
// Reading .kdf data files and the transfer's temporary file line by line.
//
// The rule every reader follows: a line ends at a carriage return, and a line feed right after it
// belongs to that line end (a lone line feed is part of the line). The first character 26 (the
// end mark) ends the input exactly as the physical end of the file does, so the end mark and
// anything after it are never read. Files are 8-bit text (Latin-1).
#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

class QIODevice;

namespace kx {

inline constexpr char kEndMark = '\x1A';

class LineReader {
public:
    // Reads from an open device; the device stays owned by the caller.
    explicit LineReader(QIODevice* device);

    // Next line without its line end; false when no line is left (never reads past the end).
    bool ReadLine(QByteArray& line);
    bool ReadLine(QString& line);

    // True when no line is left before the end of the file or the first end mark.
    bool AtEnd();

    // Passes over the leading "//" comment lines and reads the identity line that follows.
    // False when the input ends first.
    bool ReadHeaderLine(QString& header);

private:
    bool Fill();    // false when the device has nothing more
    void SkipLf();  // drops the line feed that belongs to the last carriage return

    QIODevice* dev_;
    QByteArray buf_;
    qsizetype pos_ = 0;
    bool afterCr_ = false;
    bool ended_ = false; // end of the device or an end mark was met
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
