// CSV export: the fields of a row, decimal degrees, RFC 4180 quoting, lines that are skipped and
// counted, reading back with Python's csv module, and the same bytes under a decimal-comma locale.
#include "ExportTestSupport.h"

#include "export/CsvExport.h"
#include "export/CsvKmlRecord.h"

#include <QBuffer>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using kxtest::DataFile;
using kxtest::Rec;

namespace {

QByteArray Row(const QByteArray& line, bool generator = false)
{
    QByteArray row;
    EXPECT_TRUE(kx::MakeCsvRow(line, generator, row)) << line.constData();
    return row;
}

TEST(Csv, DecimalDegrees)
{
    struct Case {
        const char* degrees;
        const char* minutes;
        bool longitude;
        const char* text;
    } cases[] = {
        {"51", "30.00000", false, "51.5"},   {"51", "00.00000", false, "51"},
        {"00", "00.00000", false, "000"},    {"001", "15.00000", true, "001.25"},
        {"001", "00.00000", true, "001"},    {"000", "30.00000", true, "0.5"},
        {"000", "00.00000", true, "00"},     {"", "", false, "0"},
        {"51", "30.12345", false, "51.5020575"}, {"51", "05.12345", false, "51.0853908333333333"},
        {"000", "00.00060", true, "0.00001"}, // plain notation, never an exponent
        // Minutes / 60 from the digits written, not through a binary double (which ends ...334).
        {"51", "00.52592", false, "51.00876533333333333"},
    };
    for (const Case& c : cases) EXPECT_EQ(kx::CsvDegrees(c.degrees, c.minutes, c.longitude), c.text) << c.text;
}

TEST(Csv, RowFields)
{
    const QByteArray full = Rec{}.Line();
    struct Case {
        QByteArray line;
        bool generator;
        const char* row;
    } cases[] = {
        {full, false, "03/02/19,10:00:00,P,8kHz,15,255,Line,123,0,0,+,12,-,05,P,51.502,N,0.125,W,0,0"},
        {Rec{.mode = '1', .freq = '2', .meas = '2', .depth = "045", .alarm = '3', .active = '1'}.Line(), false,
         "03/02/19,10:00:00,R,33kHz,15,255,Sonde,045,0,0,+,12,-,05,P,51.502,N,0.125,W,3,1"},
        {Rec{.mode = '2', .freq = '4'}.Line(), true, "03/02/19,10:00:00,G,CF,"},
        {Rec{.mode = '2', .freq = '6'}.Line(), false, "03/02/19,10:00:00,T,LF 640 Hz,"},
        {Rec{.mode = '3', .freq = '7', .meas = '0'}.Line(), false, "03/02/19,10:00:00,A,,15,255,None,"},
        {Rec{.mode = '7', .freq = '9', .meas = '7'}.Line(), false, "03/02/19,10:00:00,,,15,255,7,"},
        {Rec{.mode = '0', .freq = '2'}.Line().left(48), false, "03/02/19,10:00:00,P,CF,"}, // record without position
        {full.left(32), false, "03/02/19,10:00:00,P,8kHz,15,255,Line,123,0,0,+,12,-,05,P,0,,0,,,"},
        {full.left(48), false, "03/02/19,10:00:00,P,8kHz,15,255,Line,123,0,0,+,12,-,05,P,0,,0,,,"},
        {full.left(50), false, "P,51.502,N,0.125,,,"}, // a position field cut short
        {Rec{.lat = "0000.00000", .ns = 'N', .lon = "00000.00000", .ew = 'E'}.Line(), false, "P,000,N,00,E,0,0"},
        {Rec{.lat = "5100.00000", .ns = 'S', .lon = "00100.00000", .ew = 'E'}.Line(), false, "P,51,S,001,E,0,0"},
    };
    for (const Case& c : cases) {
        const QByteArray row = Row(c.line, c.generator);
        EXPECT_TRUE(row.endsWith("\r\n"));
        EXPECT_TRUE(row.startsWith(c.row) || row.contains(QByteArray(c.row) + "\r\n")) << row.constData();
        EXPECT_EQ(row.count(','), 20) << row.constData();
    }
}

TEST(Csv, LinesThatAreNoRecordsGiveNoRow)
{
    for (const QByteArray& line :
         {Rec{}.Line().left(31), QByteArray("//comment"), QByteArray(), Rec{.blade = "a,b"}.Line(),
          QByteArray("not a record line at all, nor this")}) {
        QByteArray row;
        EXPECT_FALSE(kx::MakeCsvRow(line, false, row)) << line.constData();
    }
}

// Every line that passes the record test gets its row, whatever its fields hold: nothing the
// device stored disappears from the spreadsheet.
TEST(Csv, EveryRecordLineGetsItsRow)
{
    struct Case {
        QByteArray line;
        const char* row; // the row's start, or its end (with the line end)
    } cases[] = {
        {Rec{.date = "310219"}.Line(), "31/02/19,10:00:00,P,8kHz,"},   // no such day
        {Rec{.date = "0A1319"}.Line(), "0A/13/19,10:00:00,P,8kHz,"},   // no date at all
        {Rec{.time = "256199"}.Line(), "03/02/19,25:61:99,P,8kHz,"},   // no such time
        {Rec{.freq = 'A'}.Line(), "03/02/19,10:00:00,P,,15,255,Line,"}, // no frequency code
        {Rec{.meas = 'x'}.Line(), "03/02/19,10:00:00,P,8kHz,15,255,x,"}, // no measurement code
        // A part that is no position (out of range, or degrees or minutes that are not digits)
        // gives an empty field; the letters stay as stored.
        {Rec{.lat = "9100.00000"}.Line(), ",P,,N,0.125,W,0,0"},
        {Rec{.lon = "18030.00000"}.Line(), ",P,51.502,N,,W,0,0"},
        {Rec{.lat = "5160.00000"}.Line(), ",P,,N,0.125,W,0,0"},
        {Rec{.lat = "5A30.12000"}.Line(), ",P,,N,0.125,W,0,0"},
        {Rec{.lat = "5130.1200x"}.Line(), ",P,,N,0.125,W,0,0"},
        {Rec{.lon = "000+7.50000"}.Line(), ",P,51.502,N,,W,0,0"},
        {Rec{.lon = "00007.5.000"}.Line(), ",P,51.502,N,,W,0,0"},
        {Rec{.ns = 'Q', .ew = 'Z'}.Line(), ",P,51.502,Q,0.125,Z,0,0"},
    };
    for (const Case& c : cases) {
        QByteArray row;
        ASSERT_TRUE(kx::MakeCsvRow(c.line, false, row)) << c.line.constData();
        EXPECT_TRUE(row.startsWith(c.row) || row.endsWith(QByteArray(c.row) + "\r\n")) << row.constData();
        EXPECT_EQ(row.count(','), 20) << row.constData();
    }
}

// The writer puts the Mode of earlier pieces in place by the Mode field's start, counted from the
// header: it is where every row's Mode stands.
TEST(Csv, TheModeFieldStartsWhereTheHeaderSays)
{
    EXPECT_EQ(kx::CsvFixedFieldStart("Date"), 0u);
    EXPECT_EQ(kx::CsvFixedFieldStart("Time"), 9u);
    EXPECT_EQ(kx::CsvFixedFieldStart("No such column"), std::string_view::npos);
    EXPECT_EQ(kx::CsvFixedFieldStart("Bargraph"), std::string_view::npos); // after a field of any width
    const std::size_t at = kx::CsvFixedFieldStart("Mode");
    ASSERT_NE(at, std::string_view::npos);
    for (const QByteArray& line : {Rec{.mode = '1'}.Line(), Rec{.date = "310219", .mode = '3'}.Line(),
                                   Rec{.time = "256199", .mode = '0'}.Line().left(32)}) {
        QByteArray row;
        ASSERT_TRUE(kx::MakeCsvRow(line, false, row));
        const QList<QByteArray> fields = row.split(',');
        EXPECT_EQ(row.mid(qsizetype(at), 1), fields.value(2)) << row.constData();
    }
}

TEST(Csv, FieldsAreQuotedAsRfc4180Says)
{
    struct Case {
        const char* field;
        const char* written;
    } cases[] = {{"plain", "plain"}, {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""},
                 {"two\r\nlines", "\"two\r\nlines\""}, {"lf\n", "\"lf\n\""}, {"", ""}};
    for (const Case& c : cases) {
        std::string out;
        kx::AppendCsvField(out, c.field);
        EXPECT_EQ(out, c.written);
    }
}

class CsvFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString p = dir.filePath(name);
        EXPECT_TRUE(kxtest::WriteAll(p, bytes));
        return p;
    }
    QList<QStringList> PythonRows(const QString& csv) { return kxtest::PythonCsvRows(csv); }
};

TEST_F(CsvFile, WholeFileReadsBackWithPythonsCsvModule)
{
    const QByteArray user = "Smith, \"JJ\" \xE9";
    std::vector<QByteArray> lines;
    for (int i = 0; i < 10; ++i) lines.push_back(Rec{.time = "1000" + QByteArray::number(10 + i)}.Line());
    lines.insert(lines.begin() + 4, Rec{.freq = 'A'}.Line()); // the fifth record has no frequency code
    lines.insert(lines.begin() + 6, Rec{}.Line().left(31));   // no record: left out
    lines.push_back(Rec{.date = "310219"}.Line());            // no such day
    lines.push_back(Rec{}.Line().left(32));
    const QString data = Write("x.kdf", "//note\r\n" + DataFile(user + ",ARQ2,SN000042", lines));
    const QString csv = dir.filePath("x.kdf.csv");
    const kx::ExportOutcome o = kx::WriteLocatorCsv(data, csv);
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    EXPECT_EQ(o.written, 13);
    EXPECT_EQ(o.skipped, 1);

    const QByteArray bytes = kxtest::ReadAll(csv);
    EXPECT_TRUE(bytes.startsWith("\"Smith, \"\"JJ\"\" \xE9\",ARQ2,SN000042\r\n" + QByteArray(kx::kCsvHeader) + "\r\n"));
    EXPECT_TRUE(bytes.endsWith("0,,0,,,\r\n\x1A\r\n"));

    KX_NEED_TOOL("python3");
    const QList<QStringList> rows = PythonRows(csv);
    ASSERT_EQ(rows.size(), 1 + 1 + 13 + 1);
    EXPECT_EQ(rows[0], (QStringList{QString::fromLatin1(user), "ARQ2", "SN000042"}));
    EXPECT_EQ(rows[1].size(), 21);
    EXPECT_EQ(rows[1][18], "E/W Indicator");
    for (int i = 2; i < 15; ++i) EXPECT_EQ(rows[i].size(), 21) << i;
    EXPECT_EQ(rows[2][0], "03/02/19");
    EXPECT_EQ(rows[2][1], "10:00:10");
    EXPECT_EQ(rows[2][15], "51.502");
    EXPECT_EQ(rows[6][1], "10:00:00"); // the fifth record, its frequency field empty
    EXPECT_EQ(rows[6][3], "");
    EXPECT_EQ(rows[7][1], "10:00:14"); // the line that is no record left out, nothing else
    EXPECT_EQ(rows[13][0], "31/02/19");
    EXPECT_EQ(rows.last(), QStringList{"\x1A"});
}

// A record without a mode of its own keeps the Mode of the row written before it (none before the
// first), also across the pieces a big file is made in; a line left out passes nothing on.
TEST_F(CsvFile, ARecordWithoutAModeKeepsTheRowBefores)
{
    struct Run {
        char mode;
        int count;
        const char* written; // the Mode field of each of its rows; nullptr: the lines are left out
    };
    struct Case {
        const char* name;
        const char* model;
        std::vector<Run> runs;
    } cases[] = {
        {"small", "ARQ4", {{'7', 2, ""}, {'1', 1, "R"}, {'5', 2, "R"}, {'2', 1, "T"}, {'x', 1, "T"}, {'0', 1, "P"}}},
        {"generator", "BRQ2", {{'2', 1, "G"}, {'9', 1, "G"}}},
        // Over 1 MB: the runs reach over the pieces, a whole piece of them included.
        {"big", "ARQ4", {{'7', 25000, ""}, {'3', 1, "A"}, {'8', 40000, "A"}, {'1', 1, "R"}, {'9', 3, "R"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QByteArray> lines;
        QList<QByteArray> want;
        int second = 0;
        for (const Run& r : c.runs)
            for (int i = 0; i < r.count; ++i, ++second) {
                const QByteArray t = QByteArray::number(second / 3600 % 24 + 100).right(2) +
                                     QByteArray::number(second / 60 % 60 + 100).right(2) +
                                     QByteArray::number(second % 60 + 100).right(2);
                lines.push_back(Rec{.time = t, .mode = r.mode}.Line());
                want << r.written;
            }
        // A line left out (too short for a record) passes its Mode on to nothing.
        lines.insert(lines.begin() + 1, Rec{.mode = '3'}.Line().left(31));
        const QString data = Write("x.kdf", DataFile(QByteArray("a,") + c.model + ",1", lines));
        const QString csv = dir.filePath("x.kdf.csv");
        const kx::ExportOutcome o = kx::WriteLocatorCsv(data, csv);
        ASSERT_TRUE(o.ok) << o.error.toStdString();
        EXPECT_EQ(o.skipped, 1);
        QList<QByteArray> rows = kxtest::ReadAll(csv).split('\n');
        ASSERT_EQ(rows.size(), want.size() + 4); // identity, header, rows, end line, nothing after
        QList<QByteArray> got;
        for (qsizetype i = 2; i < rows.size() - 2; ++i) got << rows[i].split(',').value(2);
        EXPECT_EQ(got, want);
        EXPECT_FALSE(kxtest::ReadAll(csv).contains('\x01'));
        EXPECT_EQ(rows[2].count(','), 20);
    }
}

TEST_F(CsvFile, FilesWithoutIdentityGiveAReasonAndNoFile)
{
    for (const QByteArray& bytes : {QByteArray("//only\r\n//comments\r\n\x1A\r\n"), QByteArray("a,b\r\n\x1A\r\n")}) {
        const kx::ExportOutcome o = kx::WriteLocatorCsv(Write("x.kdf", bytes), dir.filePath("x.kdf.csv"));
        EXPECT_FALSE(o.ok);
        EXPECT_FALSE(o.error.isEmpty());
        EXPECT_FALSE(QFile::exists(dir.filePath("x.kdf.csv")));
    }
    const kx::ExportOutcome missing = kx::WriteLocatorCsv(dir.filePath("none.kdf"), dir.filePath("x.csv"));
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.error.contains("none.kdf"));
    const kx::ExportOutcome noFolder =
        kx::WriteLocatorCsv(Write("y.kdf", DataFile("a,ARQ4,1", {Rec{}.Line()})), dir.filePath("no/such/y.csv"));
    EXPECT_FALSE(noFolder.ok);
    EXPECT_FALSE(noFolder.error.isEmpty());
}

TEST_F(CsvFile, ACancelledExportLeavesTheEarlierFile)
{
    std::vector<QByteArray> lines(70000, Rec{}.Line());
    const QString data = Write("x.kdf", DataFile("a,ARQ4,1", lines));
    const QString csv = Write("x.kdf.csv", "earlier");
    const kx::ExportOutcome o = kx::WriteLocatorCsv(data, csv, [](int) { return false; });
    EXPECT_TRUE(o.cancelled);
    EXPECT_EQ(kxtest::ReadAll(csv), "earlier");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no temporary left behind
    // Run to the end, it replaces the file.
    int last = -1;
    ASSERT_TRUE(kx::WriteLocatorCsv(data, csv, [&](int p) {
                    EXPECT_GE(p, last);
                    last = p;
                    return true;
                }).ok);
    EXPECT_GT(last, 0);
    EXPECT_TRUE(kxtest::ReadAll(csv).endsWith("\x1A\r\n"));
}

TEST_F(CsvFile, SameBytesUnderADecimalCommaLocale)
{
    std::vector<QByteArray> lines;
    for (int i = 0; i < 50; ++i)
        lines.push_back(Rec{.time = "1000" + QByteArray::number(10 + i), .lat = "5105.123" + QByteArray::number(10 + i)}.Line());
    const QString data = Write("x.kdf", DataFile("a,ARQ4,1", lines));
    ASSERT_TRUE(kx::WriteLocatorCsv(data, dir.filePath("a.csv")).ok);
    {
        kxtest::DecimalCommaLocale german;
        if (!german.ok()) {
            if (kxtest::InCi()) FAIL() << "de_DE.UTF-8 missing (CI=true)";
            GTEST_SKIP() << "de_DE.UTF-8 not installed";
        }
        ASSERT_TRUE(kx::WriteLocatorCsv(data, dir.filePath("b.csv")).ok);
    }
    const QByteArray a = kxtest::ReadAll(dir.filePath("a.csv"));
    EXPECT_TRUE(a.contains(",51.0853908333333333,")) << a.left(300).constData(); // 5.12345 minutes
    EXPECT_EQ(a, kxtest::ReadAll(dir.filePath("b.csv")));
}

} // namespace

namespace {

// Block reading splits lines exactly as the data file reader does, wherever the blocks end.
TEST(CsvLines, BlocksSplitLikeTheDataFileReader)
{
    const QByteArray inputs[] = {
        "a,b,c\r\nline one\r\nline\ntwo\r\n\r\nlast\r\n\x1A\r\nafter\r\n",
        "no end mark\r\nno line end",
        "cr only\rnext\r\n",
        "\x1A",
        "",
        "x\r\n\r\n\r\ny\x1Az\r\n",
        // Lines longer than many blocks, with line ends right at and just past block edges.
        QByteArray(40, 'x') + "\r\n" + QByteArray(17, 'y') + "\r" + QByteArray(9, 'z') + "\r\nend",
    };
    for (const QByteArray& input : inputs) {
        QBuffer a;
        a.setData(input);
        a.open(QIODevice::ReadOnly);
        kx::LineReader reference(&a);
        QList<QByteArray> expected;
        QByteArray l;
        while (reference.ReadLine(l)) expected << l;
        for (qsizetype block : {1, 2, 3, 5, 7, 64}) {
            QBuffer b;
            b.setData(input);
            b.open(QIODevice::ReadOnly);
            kx::BlockLines lines(b, block);
            QList<QByteArray> got;
            QByteArrayView v;
            while (lines.Next(v)) got << v.toByteArray();
            EXPECT_EQ(got, expected) << input.constData() << " block " << block;
        }
    }
}

} // namespace
