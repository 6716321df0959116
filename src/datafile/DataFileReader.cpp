/*
 * Splits device input or in-memory bytes into lines by one rule: CR, LF or CR LF ends a line, and
 * the first end mark ends the input. LineReader pulls blocks sized by ReadBlockSize into buf_,
 * scanning from pos_. afterCr_ carries a CR at a block's end over to the LF that may start the
 * next block, and skipRest_ defers passing over the part of a line cut at its limit.
 * CutRecordBytes cuts bytes at line ends for MemoryLineReader on several threads, and DataFileIn
 * opens a file read-only for a LineReader.
 */
#include "datafile/DataFileReader.h"

#include "core/Parallel.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace kx {

namespace {
constexpr qint64 kChunk = 64 * 1024;
}

LineReader::LineReader(QIODevice* device) : dev_(device) {}

qint64 ReadBlockSize(const QIODevice& device, qint64 most)
{
    if (device.isSequential()) return most;
    // The one byte extra lets the read meet the end: a 10-byte file at position 0 asks for 11 and
    // gets 10, and the next read returns nothing. The lower bound of 1 still makes a device
    // already at its end return that empty read.
    return std::clamp<qint64>(device.size() - device.pos() + 1, 1, most);
}

bool LineReader::Fill()
{
    // Unread bytes in the buffer are used before the device is asked again; once ended_ is set it
    // is never asked again.
    if (pos_ < buf_.size()) return true;
    if (ended_ || !dev_ || !dev_->isOpen()) {
        ended_ = true;
        return false;
    }
    buf_ = dev_->read(ReadBlockSize(*dev_, kChunk));
    pos_ = 0;
    if (buf_.isEmpty()) {
        ended_ = true;
        return false;
    }
    return true;
}

void LineReader::SkipLf()
{
    if (!afterCr_) return;
    // The LF may be the first byte of the next block, so Fill can read here.
    if (Fill() && buf_[pos_] == '\n') ++pos_;
    afterCr_ = false;
}

void LineReader::SkipRestOfLine()
{
    // Cut-off bytes that reach past the block are dropped, and blocks are read until a line end or
    // the end mark.
    while (skipRest_ && Fill()) {
        const char* data = buf_.constData();
        const qsizetype n = buf_.size();
        qsizetype i = pos_;
        while (i < n && !EndsLine(data[i])) ++i;
        if (i == n) {
            pos_ = n;
            continue;
        }
        if (data[i] != kEndMark) {
            pos_ = i + 1;
            afterCr_ = data[i] == '\r';
        } else {
            ended_ = true;
            buf_.clear();
            pos_ = 0;
        }
        skipRest_ = false;
    }
    // This also clears the flag when the device ends inside the cut-off line.
    skipRest_ = false;
}

bool LineReader::AtEnd()
{
    // The order matters: first the rest of a cut line, then the LF of a CR LF, and only then an
    // end mark at the start of the next line, which means no line is left.
    SkipRestOfLine();
    SkipLf();
    if (!Fill()) return true;
    if (buf_[pos_] == kEndMark) {
        ended_ = true;
        buf_.clear();
        pos_ = 0;
        return true;
    }
    return false;
}

bool LineReader::ReadLine(QByteArray& line) { return ReadLine(line, -1); }

bool LineReader::ReadLine(QByteArray& line, qsizetype limit)
{
    line.clear();
    lastEnded_ = false;
    if (AtEnd()) return false;
    while (Fill()) {
        const char* data = buf_.constData();
        const qsizetype n = buf_.size();
        qsizetype i = pos_;
        while (i < n && !EndsLine(data[i])) ++i;
        // With a limit, bytes past it in this block are passed over, not kept; if the line end is
        // in the same block, no skipping is left for later.
        const qsizetype keep = limit < 0 ? i - pos_ : std::min(i - pos_, limit - line.size());
        line.append(data + pos_, keep);
        if (i == n) {
            pos_ = n;
            if (limit >= 0 && line.size() >= limit) { // the rest waits until more is asked for
                skipRest_ = true;
                return true;
            }
            continue;
        }
        if (data[i] != kEndMark) {
            pos_ = i + 1;
            afterCr_ = data[i] == '\r';
            lastEnded_ = true;
        } else { // the end mark ends the last line and the input
            ended_ = true;
            buf_.clear();
            pos_ = 0;
        }
        return true;
    }
    // The loop ends only when the device runs out, so what was gathered is the last line, with
    // lastEnded_ still false.
    return true; // the last line had no line end
}

bool LineReader::ReadLine(QString& line)
{
    QByteArray bytes;
    const bool ok = ReadLine(bytes);
    // Latin-1 maps each byte to one character, so lengths stay the same.
    line = QString::fromLatin1(bytes);
    return ok;
}

bool LineReader::ReadHeaderLine(QString& header)
{
    header.clear();
    QByteArray line;
    // The limit is 53, one past the 52 of the longest identity line; a 53-character result is told
    // apart by ParseDataFileHeader's length check. Comment lines are cut at the same limit, which
    // is enough to see their "//".
    while (ReadLine(line, kMaxIdentityLineLength + 1)) {
        if (!line.startsWith("//")) {
            header = QString::fromLatin1(line);
            return true;
        }
    }
    return false;
}

bool MemoryLineReader::ReadLine(qsizetype& offset, qsizetype& length)
{
    const qsizetype n = bytes_.size();
    if (ended_ || pos_ >= n || bytes_[pos_] == kEndMark) {
        ended_ = true;
        return false;
    }
    const char* data = bytes_.data();
    qsizetype i = pos_;
    while (i < n && !EndsLine(data[i])) ++i;
    offset = pos_;
    length = i - pos_;
    if (i < n && data[i] != kEndMark) {
        ++i;
        // Only CR followed by LF is one line end; a lone LF or an LF followed by CR counts as each
        // byte alone.
        if (data[i - 1] == '\r' && i < n && data[i] == '\n') ++i;
    } else {
        ended_ = true; // the end mark or the end of the bytes ends the last line
    }
    pos_ = i;
    return true;
}

bool MemoryLineReader::ReadHeaderLine(qsizetype& offset, qsizetype& length)
{
    while (ReadLine(offset, length))
        if (!bytes_.sliced(offset, length).startsWith("//")) return true;
    return false;
}

std::vector<QByteArrayView> CutRecordBytes(QByteArrayView bytes, qsizetype pieceSize)
{
    // A size below 1 becomes 1, so the loop always moves forward.
    pieceSize = std::max<qsizetype>(pieceSize, 1);
    std::vector<QByteArrayView> pieces;
    const char* data = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype from = 0;
    while (from < n) {
        qsizetype to = n;
        if (n - from > pieceSize) {
            const auto endsLine = [](char c) { return c == '\r' || c == '\n'; };
            // The search starts at the piece's last wanted byte, so each piece holds at least
            // pieceSize bytes, its line end included. For pieceSize 4, "ab\r\ncd\r\nef" gives
            // "ab\r\n", "cd\r\n" and "ef".
            const char* end = std::find_if(data + from + pieceSize - 1, data + n, endsLine);
            if (end != data + n) {
                to = end - data + 1;
                // A CR LF stays within one piece, so the next piece never starts with the LF of
                // the line before.
                if (*end == '\r' && to < n && data[to] == '\n') ++to;
            }
        }
        pieces.push_back(bytes.sliced(from, to - from));
        from = to;
    }
    // Where the first end mark is: each piece is searched on its own.
    std::vector<qsizetype> marks(pieces.size(), -1);
    // Each index writes only its own entry of marks.
    ForEachPart(pieces.size(), 1, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i)
            if (const void* m = std::memchr(pieces[i].data(), kEndMark, size_t(pieces[i].size())))
                marks[i] = static_cast<const char*>(m) - pieces[i].data();
    });
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (marks[i] < 0) continue;
        // The first piece holding a mark is the last kept: it is cut before the mark, or dropped
        // when the mark is its first byte.
        pieces.resize(i + 1);
        if (marks[i] == 0) pieces.pop_back();
        else pieces.back() = pieces.back().first(marks[i]);
        break;
    }
    return pieces;
}

// file_ is declared before reader_, so it exists when its address is handed to the reader. An
// empty path is never opened, and IsOpen then stays false.
DataFileIn::DataFileIn(const QString& path) : file_(path), reader_(&file_)
{
    // Unbuffered: the line reader reads in blocks of its own, and a second buffer in the file
    // would copy every byte once more.
    if (!path.isEmpty()) file_.open(QIODevice::ReadOnly | QIODevice::ExistingOnly | QIODevice::Unbuffered);
}

} // namespace kx
