#include "datafile/DataFileReader.h"

#include "ReaderLines.h"
#include "TestEnv.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace kx;

namespace {

// The lines every reader reads, checked to be the same.
std::vector<QByteArray> Lines(const QByteArray& bytes)
{
    const std::vector<QByteArray> out = kxtest::StreamLines(bytes);
    // The reader over bytes in memory follows the same rule.
    EXPECT_EQ(kxtest::MemoryLines(bytes), out);
    // So does the same bytes cut into pieces for several threads, whatever the piece size.
    for (const qsizetype size : {1, 2, 3, 7, 64, 1 << 20})
        EXPECT_EQ(kxtest::PiecedLines(bytes, size), out) << "pieces of " << size;
    return out;
}

struct RuleCase {
    const char* name;
    QByteArray input;
    std::vector<QByteArray> lines;
};

} // namespace

TEST(ReadingRule, Table)
{
    const QByteArray big(65535, 'x'); // puts CR as the last byte of the first read chunk
    const std::vector<RuleCase> cases = {
        {"empty file", "", {}},
        {"last line without line end", "abc", {"abc"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"lone CR ends a line", "a\rb", {"a", "b"}},
        {"lone LF ends a line", "a\nb\n", {"a", "b"}},
        {"LF after a CR LF ends an empty line", "a\r\n\nb\r\n", {"a", "", "b"}},
        {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
        {"CR, LF and CR LF in turn", "a\rb\nc\r\nd\re", {"a", "b", "c", "d", "e"}},
        {"empty lines", "\r\n\r\n", {"", ""}},
        {"empty lines of each end", "\r\n\n\r", {"", "", ""}},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"end mark line ends the input", "id\r\nrec\r\n\x1A\r\nafter\r\n", {"id", "rec"}},
        {"end mark inside a line", "id\r\nre\x1A" "c\r\n", {"id", "re"}},
        {"only the end mark", "\x1A\r\n", {}},
        {"end mark right after CR", "a\r\x1A\nb", {"a"}},
        {"CR LF split between read chunks", big + "\r\ny\r\n", {big, "y"}},
        {"LF as the last byte of a read chunk", big + "\ny\n", {big, "y"}},
        {"end mark right after LF", "a\n\x1A\nb", {"a"}},
        {"end mark at a chunk start", big + "\r\x1A" "z", {big}},
        {"8-bit bytes kept", "\xE9t\xE9\r\n", {"\xE9t\xE9"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Lines(c.input), c.lines) << c.name;
}

TEST(ReadingRule, HeaderLinePassesOverComments)
{
    struct Case {
        QByteArray input;
        bool found;
        QString header;
        QByteArray next;
    } cases[] = {
        {"// a\r\n// b\r\nU,ARQ4,1\r\nrec\r\n\x1A\r\n", true, "U,ARQ4,1", "rec"},
        {"U,ARQ4,1\r\n// not a comment here\r\n", true, "U,ARQ4,1", "// not a comment here"},
        {"// only\r\n// comments\r\n", false, "", ""},
        {"// c\r\n\x1A\r\nU,ARQ4,1\r\n", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        QBuffer buf;
        buf.setData(c.input);
        buf.open(QIODevice::ReadOnly);
        LineReader r(&buf);
        QString header;
        EXPECT_EQ(r.ReadHeaderLine(header), c.found) << c.input.constData();
        EXPECT_EQ(header, c.header);
        QByteArray next;
        r.ReadLine(next);
        EXPECT_EQ(next, c.next);
    }
}

// Counts the bytes a reader takes from the device.
class CountingBuffer : public QBuffer {
public:
    qint64 taken = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = QBuffer::readData(data, maxSize);
        if (n > 0) taken += n;
        return n;
    }
};

// The identity line is kept only up to one character past the longest one a device writes, and
// so is each comment line before it. A huge first line is not even read past its first block
// until the line after it is asked for.
TEST(ReadingRule, HeaderLineIsCutPastTheLongestIdentityLine)
{
    const QByteArray huge(20 << 20, ',');
    const QString cut(kMaxIdentityLineLength + 1, u',');
    struct Case {
        const char* name;
        QByteArray input;
        QString header;
        QByteArray next;
        bool readsABlockOnly; // until the next line is asked for
    } cases[] = {
        {"huge first line", huge + "\r\nrec\r\n\x1A\r\n", cut, "rec", true},
        {"huge first line ended by LF", huge + "\nrec\n\x1A\n", cut, "rec", true},
        {"huge first line without a line end", huge, cut, "", true},
        {"huge comment line", "//" + huge + "\r\nU,ARQ4,1\r\nrec\r\n", "U,ARQ4,1", "rec", false},
        {"the longest identity line whole", QByteArray(kMaxIdentityLineLength, 'u') + "\r\nrec\r\n",
         QString(kMaxIdentityLineLength, u'u'), "rec", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountingBuffer buf;
        buf.setData(c.input);
        buf.open(QIODevice::ReadOnly);
        LineReader r(&buf);
        QString header;
        ASSERT_TRUE(r.ReadHeaderLine(header));
        EXPECT_EQ(header, c.header);
        if (c.readsABlockOnly) {
            EXPECT_LE(buf.taken, 1 << 20);
        }
        QByteArray next;
        EXPECT_EQ(r.ReadLine(next), !c.next.isEmpty());
        EXPECT_EQ(next, c.next);
        EXPECT_TRUE(r.AtEnd());
    }
}

using kxtest::DataEnv;

TEST_F(DataEnv, DataFileInNeverCreatesAFile)
{
    const QString missing = DataFile("missing.kdf");
    DataFileIn in(missing);
    EXPECT_FALSE(in.IsOpen());
    QByteArray line;
    EXPECT_FALSE(in.Lines().ReadLine(line));
    EXPECT_FALSE(QFile::exists(missing));

    DataFileIn folder(kx::App().DataPath);
    EXPECT_FALSE(folder.Lines().ReadLine(line));
}
