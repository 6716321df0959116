/*
 * Tests the data file layer: building and parsing the identity line, reading it back from files,
 * the locked and has-records checks, the record-line validators, and the first and last data month
 * readers. Most file tests run in DataEnv, write bytes with WriteAll and point the current data
 * file at them through SetCurrentDataFile. Invalid transmitter lines go to the log as one summary
 * line per reading. That line is written when an InvalidRecordReport leaves scope or once the
 * event loop runs, so several tests call processEvents before reading Log().
 */
#include "datafile/DataFile.h"

#include "TestEnv.h"
#include "common/AwkwardIdentityLines.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

using namespace kx;
using kxtest::DataEnv;
using kxtest::ReadAll;
using kxtest::WriteAll;

namespace {
// A valid locator record of 32 characters dated ddmmyy.
QByteArray Loc(const char* ddmmyy)
{
    // Six date characters and a 26-character tail make the 32 characters the locator check needs;
    // a 31-character line is rejected by IsInvalidRecordLine below.
    const QByteArray line = QByteArray(ddmmyy) + "1200001003011000000000000P";
    EXPECT_EQ(line.size(), 32);
    return line;
}
} // namespace

TEST(DataFileHeader, ParseTable)
{
    // Each case gives the expected kind text, the transmitter and signal generator flags, whether
    // an identity was found, and its fields; a leading T or G field marks the other two device
    // kinds.
    struct Case {
        QString line;
        QString kind;
        bool tx, sg, identity;
        QString user, model, serial;
    } cases[] = {
        {"Survey Team,ARQ4,12345678", "Locator", false, false, true, "Survey Team", "ARQ4", "12345678"},
        {"T,Bob,EVN,00001234", "EVN", true, false, true, "Bob", "EVN", "00001234"},
        {"G,Ann,TKW,00005678", "TKW", false, true, true, "Ann", "TKW", "00005678"},
        {",ARQ2,1", "Locator", false, false, true, "", "ARQ2", "1"},
        // A comma in the user name stays in the user name.
        {"Smith, J,ARQ4,123", "Locator", false, false, true, "Smith, J", "ARQ4", "123"},
        {"T,Smith, J, Jr,EVN,99", "EVN", true, false, true, "Smith, J, Jr", "EVN", "99"},
        // The kind comes from the model field, never from the user name.
        {"EVN crew,ARQ4,7", "Locator", false, false, true, "EVN crew", "ARQ4", "7"},
        {"TKW fans,BRQ2,5", "Locator", false, false, true, "TKW fans", "BRQ2", "5"},
        {"T,TKW crew,EVN,8", "EVN", true, false, true, "TKW crew", "EVN", "8"},
        // Too few fields: the kind is told from the whole line, the identity is not.
        {"T,EVN", "EVN", true, false, false, "", "", ""},
        {"Bob,ARQ4", "Locator", false, false, false, "", "", ""},
        {"", "Locator", false, false, false, "", "", ""},
    };
    for (const auto& c : cases) {
        const DataFileHeader h = ParseDataFileHeader(c.line);
        EXPECT_EQ(h.kindText, c.kind) << c.line.toStdString();
        EXPECT_EQ(h.isTransmitter, c.tx) << c.line.toStdString();
        EXPECT_EQ(h.isSignalGenerator, c.sg) << c.line.toStdString();
        // The kind enum must agree with the flags: transmitter first, then signal generator,
        // otherwise locator.
        EXPECT_EQ(h.kind, c.tx ? DeviceKind::Transmitter : c.sg ? DeviceKind::SignalGenerator : DeviceKind::Locator)
            << c.line.toStdString();
        EXPECT_EQ(h.hasIdentity, c.identity) << c.line.toStdString();
        EXPECT_EQ(h.user, c.user) << c.line.toStdString();
        EXPECT_EQ(h.model, c.model) << c.line.toStdString();
        EXPECT_EQ(h.serialNo, c.serial) << c.line.toStdString();
    }
}

TEST(DataFileHeader, MakeAndParseAgree)
{
    // Surrounding spaces are trimmed from each field, and the T or G prefix goes before the user
    // name.
    EXPECT_EQ(MakeDataFileHeader(" Survey Team ", "ARQ4 ", " 12345678", false, false), "Survey Team,ARQ4,12345678");
    EXPECT_EQ(MakeDataFileHeader("Bob", "EVN", "1", true, false), "T,Bob,EVN,1");
    EXPECT_EQ(MakeDataFileHeader("Ann", "TKW", "2", false, true), "G,Ann,TKW,2");
    // Round trip: the comma in the user name survives because the model and serial are taken as
    // the last two fields.
    const DataFileHeader h = ParseDataFileHeader(MakeDataFileHeader("a,b", "EVN", "9", true, false));
    EXPECT_EQ(h.user, "a,b");
    EXPECT_EQ(h.serialNo, "9");
}

// The model and serial number are the line's last two fields: a comma in either becomes ";" and is
// logged, so that the line reads back field for field. A comma in the user name stays.
TEST_F(DataEnv, CommaInModelOrSerialReadsBack)
{
    struct Case {
        QString user, model, serial;
        bool transmitter;
        QString line, logged;
    } cases[] = {
        {"Crew 7", "ARQ4", "x,EVN,1", false, "Crew 7,ARQ4,x;EVN;1", "serial number \"x,EVN,1\""},
        {"Crew 7", "ARQ4", "12,34", false, "Crew 7,ARQ4,12;34", "serial number \"12,34\""},
        {"Crew, 7", "AR,Q4", "1", false, "Crew, 7,AR;Q4,1", "model \"AR,Q4\""},
        {"Bob", "EVN,", ",2", true, "T,Bob,EVN;,;2", "model \"EVN,\""},
        {"a,b", "ARQ4", "3", false, "a,b,ARQ4,3", ""},
    };
    for (const Case& c : cases) {
        // For serial "x,EVN,1" the line holds "x;EVN;1", so it still splits into user, model and
        // serial when parsed back.
        const QString line = MakeDataFileHeader(c.user, c.model, c.serial, c.transmitter, false);
        EXPECT_EQ(line, c.line);
        const DataFileHeader h = ParseDataFileHeader(line);
        EXPECT_TRUE(h.readable) << line.toStdString();
        EXPECT_EQ(h.user, c.user);
        EXPECT_EQ(h.model, QString(c.model).replace(',', ';'));
        EXPECT_EQ(h.serialNo, QString(c.serial).replace(',', ';'));
        EXPECT_EQ(h.isTransmitter, c.transmitter);
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(Log().contains("The device's " + c.logged + " holds a comma")) << Log().toStdString();
        }
    }
    // One message each for the first three cases, two for the fourth since its model and serial
    // are logged apart, and none for the fifth, which makes five.
    EXPECT_EQ(Log().count("holds a comma"), 5); // "EVN," and ",2" are told apart
}

TEST(DataFileHeader, AwkwardLines)
{
    // Each awkward line is parsed once as bytes and once as Latin-1 text, and both parses must
    // give the same fields.
    for (const auto& c : kx::test::AwkwardIdentityLines()) {
        SCOPED_TRACE(c.name);
        const DataFileHeader fromBytes = ParseDataFileHeader(QByteArrayView(c.line));
        const DataFileHeader fromText = ParseDataFileHeader(QString::fromLatin1(c.line));
        for (const DataFileHeader& h : {fromBytes, fromText}) {
            EXPECT_EQ(h.hasIdentity, c.identity);
            EXPECT_EQ(h.readable, c.readable);
            EXPECT_EQ(h.user, QString::fromLatin1(c.user));
            EXPECT_EQ(h.model, QString::fromLatin1(c.model));
            EXPECT_EQ(h.serialNo, QString::fromLatin1(c.serial));
        }
    }
}

// A line longer than any identity line is told by its length: the parser reads none of it. Here
// only the first page of a 20 MB line can be read at all; touching the rest ends the program.
TEST(DataFileHeader, HugeLineIsNotLookedInto)
{
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t size = std::size_t(40) << 20;
    // Forty megabytes of anonymous memory, of which only the first page is ever written.
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    char* bytes = static_cast<char*>(p);
    std::memset(bytes, ',', page);
    // The first page is rewritten as UTF-16 commas, so the text view below also starts with
    // commas.
    for (std::size_t i = 0; i < page / 2; ++i) reinterpret_cast<char16_t*>(bytes)[i] = u',';
    // Every page after the first becomes unreadable, so a parser that scanned the line instead of
    // judging it by length would fault here.
    ASSERT_EQ(mprotect(bytes + page, size - page, PROT_NONE), 0);

    const DataFileHeader fromBytes = ParseDataFileHeader(QByteArrayView(bytes, qsizetype(size)));
    // size / 2 UTF-16 units cover the same 40 MB as the byte view.
    const DataFileHeader fromText =
        ParseDataFileHeader(QStringView(reinterpret_cast<const char16_t*>(bytes), qsizetype(size / 2)));
    for (const DataFileHeader& h : {fromBytes, fromText}) {
        EXPECT_FALSE(h.hasIdentity);
        EXPECT_FALSE(h.readable);
        // Without an identity the kind text falls back to Locator, as for the empty line in
        // ParseTable.
        EXPECT_EQ(h.kindText, "Locator");
    }
    munmap(p, size);
}

TEST_F(DataEnv, ReadDataFileHeaderOfAwkwardLines)
{
    for (const auto& c : kx::test::AwkwardIdentityLines()) {
        SCOPED_TRACE(c.name);
        const QString path = DataFile("awkward.kdf");
        // Each awkward line is written into a file through FileWithIdentityLine, so the header is
        // read from disk rather than parsed directly.
        ASSERT_TRUE(WriteAll(path, kx::test::FileWithIdentityLine(c.line)));
        const std::optional<DataFileHeader> h = ReadDataFileHeader(path);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->hasIdentity, c.identity);
        // The user is expected only when an identity was found, but the serial is compared in
        // every case.
        EXPECT_EQ(h->user, c.identity ? QString::fromLatin1(c.user) : QString());
        EXPECT_EQ(h->serialNo, QString::fromLatin1(c.serial));
        // Each such file also counts as having records.
        EXPECT_TRUE(FileHasRecords(path));
    }
}

TEST_F(DataEnv, ReadDataFileHeaderSetsIdentityAndKind)
{
    const QString path = DataFile("g.kdf");
    // The comment line is passed over, and the G prefix marks a signal generator whose kind text
    // is its model.
    ASSERT_TRUE(WriteAll(path, "// note\r\nG,Ann,TKW,00005678\r\n0503191430071A00\r\n\x1A\r\n"));
    const std::optional<DataFileHeader> a = ReadDataFileHeader(path);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->hasIdentity);
    EXPECT_TRUE(a->isSignalGenerator);
    EXPECT_FALSE(a->isTransmitter);
    EXPECT_EQ(a->kind, DeviceKind::SignalGenerator);
    EXPECT_EQ(a->kindText, "TKW");
    EXPECT_EQ(a->user, "Ann");
    EXPECT_EQ(a->model, "TKW");
    EXPECT_EQ(a->serialNo, "00005678");
}

// Whoever keeps the kind and identity takes them from the header only as far as it tells them
// (the link's state: tests/link).
TEST_F(DataEnv, ReadDataFileHeaderFailuresTellNothingAndCreateNothing)
{
    const QString missing = DataFile("missing.kdf");
    // A missing file gives no header, and the attempt does not create it.
    EXPECT_FALSE(ReadDataFileHeader(missing));
    EXPECT_FALSE(QFile::exists(missing));
    const QString comments = DataFile("c.kdf");
    ASSERT_TRUE(WriteAll(comments, "// a\r\n// b\r\n"));
    // A file of comments alone has no header line, so nothing is returned.
    EXPECT_FALSE(ReadDataFileHeader(comments));

    // Too few fields: the kind follows the line, no identity.
    const QString shortLine = DataFile("s.kdf");
    ASSERT_TRUE(WriteAll(shortLine, "Bob,ARQ4\r\n\x1A\r\n"));
    // Two fields are too few for an identity, but a header still comes back with the Locator kind
    // and empty fields.
    const std::optional<DataFileHeader> a = ReadDataFileHeader(shortLine);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->hasIdentity);
    EXPECT_FALSE(a->isTransmitter);
    EXPECT_EQ(a->kind, DeviceKind::Locator);
    EXPECT_EQ(a->kindText, "Locator");
    EXPECT_EQ(a->user, "");
    EXPECT_EQ(a->model, "");
    EXPECT_EQ(a->serialNo, "");
}

TEST_F(DataEnv, FileLocked)
{
    const QString missing = DataFile("none.kdf");
    EXPECT_FALSE(FileLocked(missing));
    EXPECT_FALSE(QFile::exists(missing)); // asking creates nothing
    const QString plain = DataFile("x.kdf");
    ASSERT_TRUE(WriteAll(plain, "U,ARQ4,1\r\n"));
    // An ordinary file is not locked, and the check leaves its contents as they were.
    EXPECT_FALSE(FileLocked(plain));
    EXPECT_EQ(ReadAll(plain), "U,ARQ4,1\r\n");
    EXPECT_TRUE(FileLocked(App().DataPath)); // a folder cannot be opened for reading and writing
}

TEST_F(DataEnv, HasRecordsTable)
{
    // A record is any line after the identity and before the end mark: the "x" line counts though
    // it is no valid locator line, while lines after the end mark do not count.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool has;
    } cases[] = {
        {"identity and end mark only", "U,ARQ4,1\r\n\x1A\r\n", false},
        {"one record", "U,ARQ4,1\r\n" + Loc("050319") + "\r\n\x1A\r\n", true},
        {"comments then identity", "// a\r\nU,ARQ4,1\r\n\x1A\r\n", false},
        {"comments then identity and record", "// a\r\nU,ARQ4,1\r\nx\r\n\x1A\r\n", true},
        {"records only after the end mark", "U,ARQ4,1\r\n\x1A\r\n" + Loc("050319") + "\r\n", false},
        {"comments only", "// a\r\n// b\r\n", false},
        {"empty", "", false},
        {"identity without end mark", "U,ARQ4,1", false},
    };
    for (const auto& c : cases) {
        // The same bytes are checked through the current data file and through the temp file, and
        // both paths must give the same answer.
        kx::SetCurrentDataFile(kx::App().DataPath + "/t.kdf");
        ASSERT_TRUE(WriteAll(DataFile("t.kdf"), c.bytes));
        EXPECT_EQ(FileHasRecords(CurrentDataFilePath()), c.has) << c.name;
        ASSERT_TRUE(WriteAll(App().TempFilePath, c.bytes));
        EXPECT_EQ(FileHasRecords(App().TempFilePath), c.has) << c.name;
    }
    kx::SetCurrentDataFile(kx::App().DataPath + "/missing.kdf");
    EXPECT_FALSE(FileHasRecords(CurrentDataFilePath()));
    // Asking about a missing current file gives false and creates nothing.
    EXPECT_FALSE(QFile::exists(DataFile("missing.kdf")));
}

TEST(RecordLineTests, LocatorLineTest)
{
    // IsInvalidRecordLine gives 1 for a bad line and 0 for a good one: 32 or more digits, letters,
    // + - or . pass, such as the 60-character case; a comma, slash, é or space, or only 31
    // characters, fails.
    struct Case {
        QString line;
        int result;
    } cases[] = {
        {QString(31, '0'), 1},
        {QString(32, '0'), 0},
        {QString("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstu+-."), 0},
        {QString(57, 'a').replace(10, 3, "+-."), 0},
        {QString(31, '0') + " ", 1},
        {QString(40, '0').replace(20, 1, ","), 1},
        {QString(40, '0').replace(5, 1, "/"), 1},
        {QString(40, '0').replace(5, 1, QChar(0xE9)), 1},
        {"Survey Team,ARQ4,12345678", 1},
        {"", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(IsInvalidRecordLine(c.line), c.result) << c.line.toStdString();
}

TEST_F(DataEnv, TransmitterLineTest)
{
    // A transmitter record is 16 characters: twelve decimal digits followed by four upper-case hex
    // digits.
    struct Case {
        QString line;
        bool valid;
    } cases[] = {
        {"0503191430071A00", true},
        {"050319143007FFFF", true},
        {"0503191430070000", true},
        {"050319143007a000", false}, // lower-case hex
        {"050319143007G000", false},
        {"05031914300A1A00", false}, // hex among the date digits
        {"0503191430071A0", false},  // 15 characters
        {"0503191430071A000", false},
        {"", false},
    };
    {
        // While this report is alive, failures are only counted; it writes its single summary line
        // when the block ends.
        const InvalidRecordReport reading;
        for (const auto& c : cases)
            EXPECT_EQ(IsValidTransmitterRecord(c.line, DeviceKind::Transmitter, "ctx"), c.valid)
                << c.line.toStdString();
        EXPECT_FALSE(Log().contains("invalid")); // counted while the reading runs
    }
    // One line for the reading: the first line that failed and how many more did.
    EXPECT_EQ(Log().count("\r\n"), 1);
    // Six cases fail, so the first one, 050319143007a000, is named and the other five are counted.
    EXPECT_TRUE(Log().contains("     ctx - 050319143007a000 was detected as invalid (5 more invalid lines in this "
                               "reading).\r\n"))
        << Log().toStdString();

    // With a locator nothing passes and nothing is logged.
    EXPECT_FALSE(IsValidTransmitterRecord(QString("0503191430071A00"), DeviceKind::Locator, "ctx"));
    // With a locator the check fails at once, and processing events shows that no deferred line
    // was queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(Log().count("\r\n"), 1);
}

// Callers that open no report still get one line per reading: the lines of one context are summed
// up when control is back in the event loop; another context starts a line of its own.
TEST_F(DataEnv, InvalidLinesOutsideAReportAreSummedUpOnce)
{
    // Without a report, failures are gathered per context and written once control reaches the
    // event loop.
    const DeviceKind tx = DeviceKind::Transmitter;
    for (int i = 0; i < 1000; ++i) IsValidTransmitterRecord(QString("bad %1").arg(i), tx, "fill list");
    IsValidTransmitterRecord(QString("other"), tx, "chart");
    IsValidTransmitterRecord(QString("other 2"), tx, "chart");
    QCoreApplication::processEvents();
    EXPECT_EQ(Log().count("\r\n"), 2);
    // 1000 failures in fill list give the first line plus 999 more; the two in chart give 1 more.
    EXPECT_TRUE(Log().contains("     fill list - bad 0 was detected as invalid (999 more invalid lines in this reading).\r\n"));
    EXPECT_TRUE(Log().contains("     chart - other was detected as invalid (1 more invalid lines in this reading).\r\n"));
    // A single failed line reads as it always has.
    IsValidTransmitterRecord(QString("lone"), tx, "ctx");
    QCoreApplication::processEvents();
    // A context with a single failure gets no count in parentheses.
    EXPECT_TRUE(Log().endsWith("     ctx - lone was detected as invalid.\r\n"));
}

// A transmitter file full of invalid lines adds one line to the log per reading, however many.
TEST_F(DataEnv, ManyInvalidLinesGiveOneLogLinePerReading)
{
    QByteArray bytes = "T,U,EVN,1\r\n0503191430071A00\r\n";
    for (int i = 0; i < 20000; ++i) bytes += "not a record\r\n";
    bytes += "\x1A\r\n";
    kx::SetCurrentDataFile(kx::App().DataPath + "/many.kdf");
    ASSERT_TRUE(WriteAll(DataFile("many.kdf"), bytes));
    // Each call is a reading of its own, so two calls give two summary lines, each with 19999
    // more; the month comes from the one valid record, dated 050319.
    EXPECT_EQ(GetLastDataMonth(CurrentDataFilePath(), DeviceKind::Transmitter), "03,19");
    EXPECT_EQ(GetLastDataMonth(CurrentDataFilePath(), DeviceKind::Transmitter), "03,19");
    QCoreApplication::processEvents();
    const QString log = Log();
    EXPECT_EQ(log.count("\r\n"), 2);
    EXPECT_EQ(log.count(" - not a record was detected as invalid (19999 more invalid lines in this reading).\r\n"), 2);
}

namespace {
struct MonthCase {
    const char* name;
    QByteArray bytes;
    bool transmitter;
    QString first, last;
};
} // namespace

TEST_F(DataEnv, FirstAndLastMonthTable)
{
    const QByteArray locId = "U,ARQ4,1\r\n";
    const QByteArray txId = "T,U,EVN,1\r\n";
    // The first month reads as mm,yy,dd and the last as mm,yy, so Loc("050319") gives 03,19,05 and
    // 03,19.
    const MonthCase cases[] = {
        {"locator", locId + Loc("050319") + "\r\n" + Loc("170419") + "\r\n" + Loc("020519") + "\r\n\x1A\r\n", false,
         "03,19,05", "05,19"},
        {"no records", locId + "\x1A\r\n", false, ",,", ","},
        {"invalid lines passed over", locId + "#LD01/03/19\r\nshort\r\n" + Loc("050319") + "\r\n" + Loc("060419") +
                                          "\r\nbad line\r\n\x1A\r\n",
         false, "03,19,05", "04,19"},
        {"no valid locator line", locId + "short\r\nbad\r\n\x1A\r\n", false, ",,", ","},
        {"comment lines before the identity", "// c\r\n" + locId + Loc("050319") + "\r\n\x1A\r\n", false, "03,19,05",
         "03,19"},
        {"records after the end mark are invisible",
         locId + Loc("050319") + "\r\n\x1A\r\n" + Loc("011219") + "\r\n", false, "03,19,05", "03,19"},
        {"transmitter", txId + "0503191430071A00\r\n1104191430071A00\r\n\x1A\r\n", true, "03,19,05", "04,19"},
        {"transmitter first line taken as it is", txId + "xx\r\n0503191430071A00\r\n\x1A\r\n", true, ",,xx", "03,19"},
        {"transmitter invalid last lines", txId + "0503191430071A00\r\nbad\r\n\x1A\r\n", true, "03,19,05", "03,19"},
        {"transmitter without valid lines", txId + "bad\r\n\x1A\r\n", true, "d,,ba", ","},
    };
    for (const auto& c : cases) {
        kx::SetCurrentDataFile(kx::App().DataPath + "/m.kdf");
        ASSERT_TRUE(WriteAll(DataFile("m.kdf"), c.bytes));
        const DeviceKind kind = c.transmitter ? DeviceKind::Transmitter : DeviceKind::Locator;
        // A transmitter's first line after the identity is cut by position without checking. So
        // "bad" gives day "ba", month "d" and an empty year, hence d,,ba, and "xx" gives ,,xx. The
        // last month passes over invalid lines back to the last valid one.
        EXPECT_EQ(GetFirstDataMonth(CurrentDataFilePath(), kind), c.first) << c.name;
        EXPECT_EQ(GetLastDataMonth(CurrentDataFilePath(), kind), c.last) << c.name;
    }
    // The identity line is never reported as an invalid record.
    EXPECT_FALSE(Log().contains("T,U,EVN,1"));
    // The invalid transmitter line is logged in the single-failure form, with no count.
    EXPECT_TRUE(Log().contains(" - bad was detected as invalid."));
}

TEST_F(DataEnv, FirstMonthWithPosition)
{
    // A record has a position fix when the character right after its 32 characters is not '0'.
    const auto hasFix = [](QStringView line) { return line.size() > 32 && line[32] != '0'; };
    const QByteArray noFix = Loc("040319") + "00000000000000000000000";
    const QByteArray fix = Loc("060319") + "5130.12345N00010.12345W";
    kx::SetCurrentDataFile(kx::App().DataPath + "/p.kdf");
    ASSERT_TRUE(WriteAll(DataFile("p.kdf"), "U,ARQ4,1\r\n" + noFix + "\r\nbad line\r\n" + fix + "\r\n\x1A\r\n"));
    const QString path = CurrentDataFilePath();
    // With the filter, the 040319 record with zeros and the bad line are passed over, so the first
    // month comes from 060319; without it, from 040319.
    EXPECT_EQ(GetFirstDataMonth(path, DeviceKind::Locator, hasFix), "03,19,06");
    EXPECT_EQ(GetFirstDataMonth(path, DeviceKind::Locator), "03,19,04");

    ASSERT_TRUE(WriteAll(DataFile("p.kdf"), "U,ARQ4,1\r\n" + noFix + "\r\n\x1A\r\n"));
    // When no record passes the filter, the result is the empty form.
    EXPECT_EQ(GetFirstDataMonth(path, DeviceKind::Locator, hasFix), ",,");
}

TEST_F(DataEnv, MonthsOfMissingFile)
{
    kx::SetCurrentDataFile(kx::App().DataPath + "/gone.kdf");
    // A missing file gives the empty forms ,, and , and is not created.
    EXPECT_EQ(GetFirstDataMonth(CurrentDataFilePath(), DeviceKind::Locator), ",,");
    EXPECT_EQ(GetLastDataMonth(CurrentDataFilePath(), DeviceKind::Locator), ",");
    EXPECT_FALSE(QFile::exists(DataFile("gone.kdf")));
}
