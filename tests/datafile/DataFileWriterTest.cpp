#include "datafile/DataFileWriter.h"

#include "TestEnv.h"
#include "common/FullDisk.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kx;
using kxtest::DataEnv;
using kxtest::ReadAll;
using kxtest::WriteAll;

namespace {
QByteArray Rec(const char* ddmmyy) { return QByteArray(ddmmyy) + "1200001003011000000000000P"; }
} // namespace

class WriteOut : public DataEnv {
protected:
    void SetUp() override
    {
        DataEnv::SetUp();
    }
    // The write-out of the transfer's temporary file into the data folder.
    WriteOutResult Write(const QString& note = {}, const QByteArray& streamEnd = {}) const
    {
        return WriteDataFileFromTemp({App().TempFilePath, App().DataPath, fileName, "05-03-19", kind, note, streamEnd});
    }
    QString fileName = "X.kdf";
    DeviceKind kind = DeviceKind::Locator;
};

TEST_F(WriteOut, LocatorDropsLinesBeforeTheFromDate)
{
    const QByteArray temp = "U,ARQ4,1\r\n#LD01/03/19\r\n" + Rec("040319") + "\r\n" + Rec("050319") + "\r\n" +
                            Rec("311218") + "\r\n\r\nsh\r\n" + Rec("010420") + "\r\n" + Rec("320319") + "\r\n\x1A" +
                            Rec("010101");
    ASSERT_TRUE(WriteAll(App().TempFilePath, temp));
    const WriteOutResult r = Write();
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.path, DataFile("X.kdf"));
    // Undated lines (and an impossible date) are copied; later days are kept past any To date.
    EXPECT_EQ(ReadAll(r.path), "U,ARQ4,1\r\n#LD01/03/19\r\n" + Rec("050319") + "\r\n\r\nsh\r\n" + Rec("010420") +
                                     "\r\n" + Rec("320319") + "\r\n\x1A\r\n");
    EXPECT_EQ(ReadAll(App().TempFilePath), temp); // the caller removes it
    EXPECT_EQ(DataFolderFiles(), (QStringList{"X.kdf", "~tmp"}));
}

TEST_F(WriteOut, IdentityAndEndMarkAlwaysWritten)
{
    ASSERT_TRUE(WriteAll(App().TempFilePath, "U,ARQ4,1\r\n" + Rec("010319") + "\x1A"));
    const WriteOutResult r = Write();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(ReadAll(r.path), "U,ARQ4,1\r\n\x1A\r\n");
}

TEST_F(WriteOut, TransmitterCopiesEveryLine)
{
    kind = DeviceKind::Transmitter;
    ASSERT_TRUE(WriteAll(App().TempFilePath, "T,U,EVN,1\r\n0103191200001A00\r\nbad\r\n0603191200002000\r\n\x1A"));
    const WriteOutResult r = Write();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(ReadAll(r.path), "T,U,EVN,1\r\n0103191200001A00\r\nbad\r\n0603191200002000\r\n\x1A\r\n");
}

TEST_F(WriteOut, NeverReplacesAnExistingFile)
{
    ASSERT_TRUE(WriteAll(DataFile("X.kdf"), "old"));
    ASSERT_TRUE(WriteAll(DataFile("X (2).kdf"), "old 2"));
    ASSERT_TRUE(WriteAll(App().TempFilePath, "U,ARQ4,1\r\n" + Rec("050319") + "\r\n\x1A"));
    const WriteOutResult r = Write();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.path, DataFile("X (3).kdf"));
    EXPECT_EQ(r.fileName, "X (3).kdf");
    EXPECT_EQ(ReadAll(DataFile("X.kdf")), "old");
    EXPECT_EQ(ReadAll(DataFile("X (2).kdf")), "old 2");
    EXPECT_EQ(ReadAll(r.path), "U,ARQ4,1\r\n" + Rec("050319") + "\r\n\x1A\r\n");
}

TEST_F(WriteOut, IncompleteIsMarkedInNameAndFile)
{
    ASSERT_TRUE(WriteAll(App().TempFilePath, "U,ARQ4,1\r\n" + Rec("050319") + "\r\n0503"));
    const WriteOutResult r = Write("the device powered down.");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.path, DataFile("X [Incomplete].kdf"));
    EXPECT_EQ(r.fileName, "X [Incomplete].kdf");
    // The cut record is a comment line, never a record line; its bytes stay as they came.
    EXPECT_EQ(ReadAll(r.path), "// Incomplete transfer: the device powered down.\r\nU,ARQ4,1\r\n" + Rec("050319") +
                                     "\r\n// Cut off record: 0503\r\n\x1A\r\n");
}

// Only an interrupted transfer has a cut record: the last line of a finished stream, even one
// without its line end before the end mark, is a record like the others.
TEST_F(WriteOut, CutRecordsOnlyInIncompleteFiles)
{
    const QByteArray cut = Rec("060319").left(20) + "\xe9\x01";
    struct Case {
        const char* name;
        QByteArray temp;
        QString note;
        QByteArray streamEnd;
        QByteArray lines; // after the comment and identity lines
    } cases[] = {
        {"finished, last line without line end", "U,ARQ4,1\r\n" + Rec("050319") + "\x1A", {}, {},
         Rec("050319") + "\r\n"},
        {"interrupted right after a line end", "U,ARQ4,1\r\n" + Rec("050319") + "\r\n", "x.", {},
         Rec("050319") + "\r\n"},
        {"interrupted inside a record", "U,ARQ4,1\r\n" + Rec("050319") + "\r\n" + cut, "x.", {},
         Rec("050319") + "\r\n// Cut off record: " + cut + "\r\n"},
        {"marker after a cut record", "U,ARQ4,1\r\n" + cut + "ABORT\x1A", "x.", "ABORT",
         "// Cut off record: " + cut + "\r\n"},
        {"marker on its own line", "U,ARQ4,1\r\n" + Rec("050319") + "\r\nABORT\r\n\x1A", "x.", "ABORT",
         Rec("050319") + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : DataFolderFiles()) QFile::remove(DataFile(f));
        fileName = "X.kdf";
        ASSERT_TRUE(WriteAll(App().TempFilePath, c.temp));
        const WriteOutResult r = Write(c.note, c.streamEnd);
        ASSERT_TRUE(r.ok);
        const QByteArray comment = c.note.isEmpty() ? QByteArray() : "// Incomplete transfer: x.\r\n";
        EXPECT_EQ(ReadAll(r.path), comment + "U,ARQ4,1\r\n" + c.lines + "\x1A\r\n");
    }
}

TEST_F(WriteOut, FailuresLeaveNoFile)
{
    // No temporary file.
    WriteOutResult r = Write();
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(DataFolderFiles().isEmpty());

    // A name that cannot be made: nothing half-written stays behind.
    ASSERT_TRUE(WriteAll(App().TempFilePath, "U,ARQ4,1\r\n\x1A"));
    fileName = "no such folder/X.kdf";
    r = Write();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(DataFolderFiles(), QStringList{"~tmp"});
    EXPECT_TRUE(r.fileName.isEmpty()); // names no file
}

// A disk that fills during the write-out, small file or one of many blocks: nothing is put in place
// (no empty or half data file, no hidden one), an existing data file of that name and the
// temporary file stay as they were, and the reason names the full disk.
TEST_F(WriteOut, AFullDiskLeavesNoFileAndSaysSo)
{
    QByteArray many = "U,ARQ4,1\r\n";
    for (int i = 0; i < 80000; ++i) many += Rec("050319") + "\r\n";
    many += "\x1A";
    ASSERT_GT(many.size(), 2 << 20);
    ASSERT_TRUE(WriteAll(DataFile("X.kdf"), "an earlier data file"));
    for (const QByteArray& temp : {QByteArray("U,ARQ4,1\r\n" + Rec("050319") + "\r\n\x1A"), many}) {
        SCOPED_TRACE(temp.size());
        ASSERT_TRUE(WriteAll(App().TempFilePath, temp));
        WriteOutResult r;
        {
            kx::test::FullDiskForSaves full(App().DataPath);
            r = Write();
            EXPECT_EQ(full.filled(), 1);
        }
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "the disk is full. Free some space and try again.");
        EXPECT_TRUE(r.path.isEmpty());
        EXPECT_EQ(QDir(App().DataPath).entryList(QDir::Files | QDir::Hidden), (QStringList{"X.kdf", "~tmp"}));
        EXPECT_EQ(ReadAll(DataFile("X.kdf")), "an earlier data file");
        EXPECT_EQ(ReadAll(App().TempFilePath), temp);
        // With space again the same write-out goes to the next free name, whole.
        r = Write();
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.fileName, "X (2).kdf");
        EXPECT_EQ(ReadAll(r.path), temp + "\r\n");
        ASSERT_TRUE(QFile::remove(r.path));
    }
}

TEST(RecordDateTest, Table)
{
    EXPECT_EQ(RecordDate("050319rest"), QDate(2019, 3, 5));
    EXPECT_EQ(RecordDate("311299"), QDate(2099, 12, 31));
    EXPECT_FALSE(RecordDate("32031912").isValid());
    EXPECT_FALSE(RecordDate("290219").isValid()); // 2019 is no leap year
    EXPECT_FALSE(RecordDate("05031").isValid());
    EXPECT_FALSE(RecordDate("05-319").isValid());
    EXPECT_FALSE(RecordDate("#LD01/").isValid());
}
