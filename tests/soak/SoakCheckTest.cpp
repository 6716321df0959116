// The soak campaign's check: it must see every lost, doubled, moved or invented line, and take a
// cut record only as the comment line that holds exactly its bytes.
#include "SoakCheck.h"

#include <gtest/gtest.h>

using kx::soak::CheckResult;
using kx::soak::CheckTransfer;
using Cut = CheckResult::Cut;

namespace {

const QByteArray kId = "Soak Team,ARQ4,12345678";
const QByteArray kNote = "// Incomplete transfer: the connection to the device ended.";
const QByteArray kR1 = "050319120000100301100000000000000000P0";
const QByteArray kR2 = "050319120001100301100000000000000000P0";
const QByteArray kR3 = "050319120002100301100000000000000000P0";

QByteArray File(std::initializer_list<QByteArray> lines)
{
    QByteArray f;
    for (const QByteArray& l : lines) f += l + "\r\n";
    return f + "\x1A\r\n";
}

QByteArray Sent(std::initializer_list<QByteArray> lines)
{
    QByteArray s;
    for (const QByteArray& l : lines) s += l + "\r\n";
    return s;
}

} // namespace

// The faulty files a weaker check let through, beside the right one: each faulty one fails.
TEST(SoakCheck, FaultyFilesFail)
{
    const QByteArray sent = Sent({kR1, kR2, kR3});
    struct Row {
        const char* name;
        QByteArray file;
        bool ok;
    } rows[] = {
        {"correct", File({kId, kR1, kR2, kR3}), true},
        {"a record turned into a cut-off comment", File({kId, kR1, "// Cut off record: " + kR2, kR3}), false},
        {"a record written twice", File({kId, kR1, kR2, kR2, kR3}), false},
        {"a garbage line inserted", File({kId, kR1, "garbage", kR2, kR3}), false},
    };
    for (const Row& r : rows) {
        const CheckResult c = CheckTransfer(sent, {}, r.file, kId);
        EXPECT_EQ(c.Ok(), r.ok) << r.name;
    }
}

TEST(SoakCheck, Table)
{
    const QByteArray cut = kR2.left(17);
    struct Row {
        const char* name;
        QByteArray written, file;
        qint64 lost;
        Cut cut;
        int extra;
        bool ok;
    } rows[] = {
        {"complete", Sent({kR1, kR2}), File({kId, kR1, kR2}), 0, Cut::None, 0, true},
        {"lone CR and lone LF end lines too", kR1 + "\r" + kR2 + "\n" + kR1 + "\r\n", File({kId, kR1, kR2, kR1}), 0,
         Cut::None, 0, true},
        {"line ends CR only", kR1 + "\r" + kR2 + "\r", File({kId, kR1, kR2}), 0, Cut::None, 0, true},
        {"what follows the end mark is no data", Sent({kR1}) + "\x1A" + kR2, File({kId, kR1}), 0, Cut::None, 0, true},
        {"incomplete with note", Sent({kR1}), File({kNote, kId, kR1}), 0, Cut::None, 0, true},
        {"a record missing", Sent({kR1, kR2}), File({kId, kR2}), kR1.size(), Cut::None, 0, false},
        {"records out of order", Sent({kR1, kR2}), File({kId, kR2, kR1}), kR2.size(), Cut::None, 1, false},
        {"a record changed", Sent({kR1, kR2}), File({kId, kR1, kR2.left(30) + "x"}), kR2.size(), Cut::None, 1, false},
        {"cut in its comment", Sent({kR1}) + cut, File({kNote, kId, kR1, "// Cut off record: " + cut}), 0,
         Cut::AsComment, 0, true},
        {"cut as a record line", Sent({kR1}) + cut, File({kNote, kId, kR1, cut}), cut.size(), Cut::Lost, 1, false},
        {"cut in another comment", Sent({kR1}) + cut, File({kNote, kId, kR1, "// Cut: " + cut}), cut.size(), Cut::Lost,
         1, false},
        {"cut run together", Sent({kR1}) + cut, File({kNote, kId, kR1, cut + "ABORT"}), cut.size(), Cut::Lost, 1,
         false},
        {"cut with a byte more", Sent({kR1}) + cut, File({kNote, kId, kR1, "// Cut off record: " + cut + "x"}),
         cut.size(), Cut::Lost, 1, false},
        {"cut lost", Sent({kR1}) + cut, File({kNote, kId, kR1}), cut.size(), Cut::Lost, 0, false},
        {"a comment where nothing was cut", Sent({kR1}), File({kNote, kId, kR1, "// Cut off record: " + kR1}), 0,
         Cut::None, 1, false},
        {"the ABORT text kept", Sent({kR1}), File({kNote, kId, kR1, "ABORT"}), 0, Cut::None, 1, false},
        {"no file", Sent({kR1}) + cut, QByteArray(), kR1.size() + cut.size(), Cut::Lost, 0, false},
        {"nothing sent, no file", QByteArray(), QByteArray(), 0, Cut::None, 0, true},
    };
    for (const Row& r : rows) {
        const CheckResult c = CheckTransfer(r.written, {}, r.file, kId);
        EXPECT_EQ(c.bytesLost, r.lost) << r.name;
        EXPECT_EQ(c.cut, r.cut) << r.name;
        EXPECT_EQ(c.extraLines, r.extra) << r.name;
        EXPECT_EQ(c.fileMissing, r.file.isEmpty() && !r.written.isEmpty()) << r.name;
        EXPECT_FALSE(c.identityWrong && !r.file.isEmpty()) << r.name;
        EXPECT_EQ(c.Ok(), r.ok) << r.name;
    }
}

TEST(SoakCheck, FileWithNothingSentFails)
{
    const CheckResult c = CheckTransfer({}, {}, File({kNote, kId}), kId);
    EXPECT_TRUE(c.fileUnexpected);
    EXPECT_FALSE(c.Ok());
}

// Bytes taken back out of the port at an unplug are counted apart and need not be in the file;
// every byte before them must.
TEST(SoakCheck, BytesNeverReadAreCountedApart)
{
    const QByteArray written = Sent({kR1, kR2}) + kR3.left(20);
    const QByteArray unread = written.right(30); // the end of kR2, its line end and the cut kR3
    const QByteArray had = written.chopped(30);  // kR1 and the start of kR2
    const QByteArray cutR2 = had.mid(kR1.size() + 2);
    CheckResult c = CheckTransfer(written, unread, File({kNote, kId, kR1, "// Cut off record: " + cutR2}), kId);
    EXPECT_TRUE(c.Ok());
    EXPECT_EQ(c.bytesWritten, written.size());
    EXPECT_EQ(c.bytesNeverRead, 30);
    EXPECT_EQ(c.cut, Cut::AsComment);

    // A file that lacks bytes the program had fails, whatever was never read.
    c = CheckTransfer(written, unread, File({kNote, kId, kR1}), kId);
    EXPECT_FALSE(c.Ok());
    EXPECT_EQ(c.bytesLost, cutR2.size());

    // What was taken back must be the end of what was written.
    c = CheckTransfer(written, "something else", File({kNote, kId, kR1, kR2, "// Cut off record: " + kR3.left(20)}),
                      kId);
    EXPECT_TRUE(c.unreadNotTail);
    EXPECT_FALSE(c.Ok());
}

TEST(SoakCheck, WrongIdentityAndMissingEndMark)
{
    CheckResult c = CheckTransfer(Sent({kR1}), {}, "Other,ARQ4,1\r\n" + kR1 + "\r\n", kId);
    EXPECT_TRUE(c.identityWrong);
    EXPECT_TRUE(c.endMarkMissing);
    EXPECT_EQ(c.bytesLost, 0);
    EXPECT_FALSE(c.Ok());
    c = CheckTransfer(Sent({kR1}), {}, File({kId, kR1}) + "more", kId);
    EXPECT_TRUE(c.endMarkMissing);
}
