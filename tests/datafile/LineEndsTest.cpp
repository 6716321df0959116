// Every reader of the data file container takes CR, LF and CR LF alike as a line end: the line
// readers, the identity line, the record check and the months, Open and the transfer's write-out.
#include "datafile/DataFile.h"
#include "datafile/DataFileReader.h"
#include "datafile/DataFileWriter.h"
#include "datafile/OpenDataFile.h"

#include "ReaderLines.h"
#include "TestEnv.h"
#include "common/LineEnds.h"

#include <gtest/gtest.h>

using namespace kx;
using kx::test::LineEndStyles;
using kxtest::DataEnv;
using kxtest::MemoryLines;
using kxtest::PiecedLines;
using kxtest::StreamLines;
using kxtest::ReadAll;
using kxtest::WriteAll;

namespace {

// The identity line reads user, model and serial number in that order, as the header and Open
// checks below expect.
const QByteArray kIdentity = "Survey Team,ARQ4,12345678";
// Each record starts with its day, month and two-digit year, so Rec("050319") is dated 5 March
// 2019.
QByteArray Rec(const char* ddmmyy) { return QByteArray(ddmmyy) + "1200001003011000000000000P"; }
// The records run from 5 March to 4 May 2019, so the first data month is March 2019 starting on
// day 05 and the last is May 2019.
const std::vector<QByteArray> kRecords = {Rec("050319"), Rec("060319"), Rec("070319"), Rec("010419"),
                                          Rec("020419"), Rec("030519"), Rec("040519")};

} // namespace

TEST(LineEnds, EveryLineReaderReadsEveryLine)
{
    std::vector<QByteArray> expected{kIdentity};
    expected.insert(expected.end(), kRecords.begin(), kRecords.end());
    for (const auto& style : LineEndStyles()) {
        SCOPED_TRACE(style.name);
        const QByteArray bytes = kx::test::DataFileIn(style, kIdentity, kRecords);
        EXPECT_EQ(StreamLines(bytes), expected);
        EXPECT_EQ(MemoryLines(bytes), expected);
        // With pieces of 1 byte every CR LF pair is split across two pieces, and it must still
        // count as one line end.
        for (const qsizetype size : {1, 5, 33, 64}) EXPECT_EQ(PiecedLines(bytes, size), expected) << "pieces of " << size;
    }
}

TEST_F(DataEnv, IdentityRecordsAndMonthsInEveryLineEndStyle)
{
    for (const auto& style : LineEndStyles()) {
        SCOPED_TRACE(style.name);
        const QString path = DataFile("styled.kdf");
        ASSERT_TRUE(WriteAll(path, kx::test::DataFileIn(style, kIdentity, kRecords)));
        const std::optional<DataFileHeader> h = ReadDataFileHeader(path);
        ASSERT_TRUE(h);
        EXPECT_TRUE(h->readable);
        EXPECT_EQ(h->user, "Survey Team");
        EXPECT_EQ(h->serialNo, "12345678");
        EXPECT_TRUE(FileHasRecords(path));
        // "03,19,05" is month, year and day of the earliest record, 050319; "05,19" is the month
        // and year of the latest, 040519.
        EXPECT_EQ(GetFirstDataMonth(path, DeviceKind::Locator), "03,19,05");
        EXPECT_EQ(GetLastDataMonth(path, DeviceKind::Locator), "05,19");

        // An identity line and no record is a file without data in each style too.
        ASSERT_TRUE(WriteAll(path, kx::test::DataFileIn(style, kIdentity, {})));
        EXPECT_FALSE(FileHasRecords(path));
    }
}

TEST_F(DataEnv, OpenTakesAFileInEveryLineEndStyle)
{
    for (const auto& style : LineEndStyles()) {
        SCOPED_TRACE(style.name);
        const QString path = DataFile("styled.kdf");
        ASSERT_TRUE(WriteAll(path, kx::test::DataFileIn(style, kIdentity, kRecords)));
        // Clearing the shown prompts keeps one style's messages from failing the next style's
        // check.
        services.prompter.shown.clear();
        const OpenFileResult r = OpenDataFile({path, App().DataPath});
        EXPECT_EQ(r.outcome, OpenFileResult::Outcome::Opened);
        EXPECT_EQ(r.fields.user, "Survey Team");
        EXPECT_EQ(r.fields.model, "ARQ4");
        EXPECT_TRUE(services.prompter.Texts().isEmpty()) << services.prompter.Texts().join("|").toStdString();
        EXPECT_EQ(ViewCurrentFile(path).outcome, OpenFileResult::Outcome::Opened);
    }
}

// The transfer's temporary file in any style becomes a data file of CR LF lines holding every record.
TEST_F(DataEnv, WriteOutKeepsEveryRecordOfEveryLineEndStyle)
{
    // Whatever the input style, the write-out uses CR LF for every line, and the end mark gets its
    // own CR LF.
    QByteArray expected = kIdentity + "\r\n";
    for (const QByteArray& r : kRecords) expected += r + "\r\n";
    expected += "\x1A\r\n";
    for (const auto& style : LineEndStyles()) {
        SCOPED_TRACE(style.name);
        ASSERT_TRUE(WriteAll(App().TempFilePath, kx::test::DataFileIn(style, kIdentity, kRecords)));
        // The From date 01-01-19 comes before every record, so no record is dropped.
        const WriteOutResult w =
            WriteDataFileFromTemp({App().TempFilePath, App().DataPath, "styled.kdf", "01-01-19", DeviceKind::Locator, {}, {}});
        ASSERT_TRUE(w.ok) << w.error.toStdString();
        EXPECT_EQ(ReadAll(w.path), expected);
        // Removing the file makes the next style write to "styled.kdf" again rather than a
        // numbered name.
        QFile::remove(w.path);
    }
}
