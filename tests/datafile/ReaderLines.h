#pragma once
// The lines the data file line readers read from some bytes, for the tests that compare them.
#include "datafile/DataFileReader.h"

#include <QBuffer>
#include <QByteArray>
#include <QByteArrayView>

#include <gtest/gtest.h>

#include <vector>

namespace kxtest {

// Every line a LineReader reads from the bytes; it then stands at the end and reads no more.
inline std::vector<QByteArray> StreamLines(const QByteArray& bytes)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    kx::LineReader r(&buf);
    std::vector<QByteArray> out;
    QByteArray line;
    while (r.ReadLine(line)) out.push_back(line);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_FALSE(r.ReadLine(line)); // never past the end
    return out;
}

// Every line a MemoryLineReader reads from the bytes; then it reads no more.
inline std::vector<QByteArray> MemoryLines(QByteArrayView bytes)
{
    std::vector<QByteArray> out;
    kx::MemoryLineReader m(bytes);
    qsizetype offset = 0, length = 0;
    while (m.ReadLine(offset, length)) out.push_back(bytes.sliced(offset, length).toByteArray());
    EXPECT_FALSE(m.ReadLine(offset, length));
    return out;
}

// The lines of the bytes cut into pieces of `size` for several threads, each piece read alone.
inline std::vector<QByteArray> PiecedLines(QByteArrayView bytes, qsizetype size)
{
    std::vector<QByteArray> out;
    for (const QByteArrayView piece : kx::CutRecordBytes(bytes, size)) {
        const std::vector<QByteArray> lines = MemoryLines(piece);
        out.insert(out.end(), lines.begin(), lines.end());
    }
    return out;
}

} // namespace kxtest
