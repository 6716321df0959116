// The soak campaign's check: it must see every lost byte, and accept a cut record kept either way.
#include "SoakCheck.h"

#include <gtest/gtest.h>

using kx::soak::CheckResult;
using kx::soak::CheckTransfer;
using Cut = CheckResult::Cut;

namespace {

const QByteArray kId = "Soak Team,ARQ4,12345678";
const QByteArray kR1 = "050319120000100301100000000000000000P0";
const QByteArray kR2 = "050319120001100301100000000000000000P0";

QByteArray File(std::initializer_list<QByteArray> lines)
{
    QByteArray f;
    for (const QByteArray& l : lines) f += l + "\r\n";
    return f + "\x1A\r\n";
}

} // namespace

TEST(SoakCheck, Table)
{
    const QByteArray cut = kR2.left(17);
    struct Row {
        const char* name;
        QByteArray sent, file;
        qint64 lost;
        Cut cut;
        int extra;
    } rows[] = {
        {"complete", kR1 + "\r\n" + kR2 + "\r\n", File({kId, kR1, kR2}), 0, Cut::None, 0},
        {"lone CR and lone LF end lines too", kR1 + "\r" + kR2 + "\n" + kR1 + "\r\n", File({kId, kR1, kR2, kR1}), 0,
         Cut::None, 0},
        {"incomplete with note", kR1 + "\r\n", File({"// Incomplete transfer: x", kId, kR1}), 0, Cut::None, 0},
        {"a record missing", kR1 + "\r\n" + kR2 + "\r\n", File({kId, kR2}), kR1.size(), Cut::None, 0},
        {"records out of order", kR1 + "\r\n" + kR2 + "\r\n", File({kId, kR2, kR1}), kR2.size(), Cut::None, 1},
        {"cut as record line", kR1 + "\r\n" + cut, File({kId, kR1, cut}), 0, Cut::AsRecordLine, 0},
        {"cut in a comment", kR1 + "\r\n" + cut, File({kId, kR1, "// Cut off: " + cut}), 0, Cut::AsComment, 0},
        {"cut run together", kR1 + "\r\n" + cut, File({kId, kR1, cut + "ABORT"}), 0, Cut::RunTogether, 0},
        {"cut lost", kR1 + "\r\n" + cut, File({kId, kR1}), cut.size(), Cut::Lost, 0},
        {"ABORT line extra", kR1 + "\r\n", File({kId, kR1, "ABORT"}), 0, Cut::None, 1},
        {"no file", kR1 + "\r\n" + cut, QByteArray(), kR1.size() + cut.size(), Cut::Lost, 0},
        {"nothing sent, no file", QByteArray(), QByteArray(), 0, Cut::None, 0},
    };
    for (const Row& r : rows) {
        const CheckResult c = CheckTransfer(r.sent, r.file, kId);
        EXPECT_EQ(c.bytesLost, r.lost) << r.name;
        EXPECT_EQ(c.cut, r.cut) << r.name;
        EXPECT_EQ(c.extraLines, r.extra) << r.name;
        EXPECT_EQ(c.fileMissing, r.file.isEmpty() && !r.sent.isEmpty()) << r.name;
        EXPECT_FALSE(c.identityWrong && !r.file.isEmpty()) << r.name;
    }
}

TEST(SoakCheck, WrongIdentityAndMissingEndMark)
{
    const CheckResult c = CheckTransfer(kR1 + "\r\n", "Other,ARQ4,1\r\n" + kR1 + "\r\n", kId);
    EXPECT_TRUE(c.identityWrong);
    EXPECT_TRUE(c.endMarkMissing);
    EXPECT_EQ(c.bytesLost, 0);
}
