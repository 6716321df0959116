// The CSV and KML exports and the survey index read a data file whose lines end in CR, LF or CR LF,
// or in a mixture, exactly as they read the same file with CR LF: every record, the same output.
#include "ExportTestSupport.h"
#include "common/LineEnds.h"

#include "export/CsvExport.h"
#include "export/CsvKmlRecord.h"
#include "export/KmlWriter.h"
#include "export/SurveyFinder.h"
#include "records/RecordStore.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

using kx::test::LineEndStyles;

namespace {

const QByteArray kIdentity = "Crew1,ARQ4,SN000042";

std::vector<QByteArray> Records()
{
    std::vector<QByteArray> lines;
    for (int i = 0; i < 40; ++i) {
        kxtest::Rec r;
        r.time = QByteArray::number(100000 + i);
        r.mode = char('0' + i % 4);
        r.lon = "00007.5" + QByteArray::number(1000 + i);
        lines.push_back(r.Line());
        if (i == 20) lines.push_back("not a record line"); // left out in every style
    }
    return lines;
}

// Both exports of the file: the 40 records written, the one line that is none left out.
void ExportBoth(const QString& data, const QString& csv, const QString& kml)
{
    const kx::ExportOutcome c = kx::WriteLocatorCsv(data, csv);
    ASSERT_TRUE(c.ok) << c.error.toStdString();
    EXPECT_EQ(c.written, 40);
    EXPECT_EQ(c.skipped, 1);
    const kx::ExportOutcome k = kx::LogFileToKmlFile(data, kml);
    ASSERT_TRUE(k.ok) << k.error.toStdString();
    EXPECT_EQ(k.written, 40);
    EXPECT_EQ(k.skipped, 1);
}

} // namespace

TEST(LineEnds, CsvKmlAndSurveyIndexReadEveryRecordInEveryStyle)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<QByteArray> records = Records();
    const QString data = dir.filePath("styled.kdf");
    const QString csv = dir.filePath("styled.csv");
    const QString kml = dir.filePath("kml/styled.kml");
    QByteArray csvReference, kmlReference;
    for (const auto& style : LineEndStyles()) {
        SCOPED_TRACE(style.name);
        ASSERT_TRUE(kxtest::WriteAll(data, kx::test::DataFileIn(style, kIdentity, records)));

        const auto index = kx::SurveyIndex::Build(kx::records::LoadRecordStore(data).store);
        EXPECT_EQ(index->model, "ARQ4");
        EXPECT_EQ(index->serialNo, "SN000042");
        EXPECT_EQ(index->Count(), 40u);
        const kx::SurveyList surveys = kx::FindSurveys(*index, QDate(2019, 2, 3));
        ASSERT_EQ(surveys.surveys.size(), 1u);
        EXPECT_EQ(kx::SurveyPoints(*index, surveys.day, surveys.surveys[0]).size(), 40u);

        ASSERT_NO_FATAL_FAILURE(ExportBoth(data, csv, kml));

        // The first style is the devices' own CR LF: every other gives the same files.
        if (csvReference.isEmpty()) {
            csvReference = kxtest::ReadAll(csv);
            kmlReference = kxtest::ReadAll(kml);
        } else {
            EXPECT_EQ(kxtest::ReadAll(csv), csvReference);
            EXPECT_EQ(kxtest::ReadAll(kml), kmlReference);
        }
    }
}

// The block reader of the exports splits every style as the data file reader does, wherever its
// blocks end.
TEST(LineEnds, BlockLinesSplitEveryStyleLikeTheDataFileReader)
{
    // No empty lines: after a CR, the LF that ends an empty line would join it as CR LF.
    const std::vector<QByteArray> lines = {"first", "a somewhat longer line", "x", "y", "z", "last"};
    for (const auto& style : LineEndStyles()) {
        const QByteArray input = kx::test::JoinLines(lines, style);
        for (qsizetype block : {1, 2, 3, 5, 64}) {
            QBuffer b;
            b.setData(input);
            b.open(QIODevice::ReadOnly);
            kx::BlockLines reader(b, block);
            std::vector<QByteArray> got;
            QByteArrayView v;
            while (reader.Next(v)) got.push_back(v.toByteArray());
            EXPECT_EQ(got, lines) << style.name << ", blocks of " << block;
        }
    }
}

// Empty lines, as LF CR line ends or a double-spaced file leave between the lines, are no records
// and no lost records either: the data view's count of lines left out, the CSV's and the KML's
// name only the one line that holds something and is no record.
TEST(LineEnds, EmptyLinesAreNotCountedAsLeftOut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath("spaced.kdf");
    const QString csv = dir.filePath("spaced.csv");
    const QString kml = dir.filePath("kml/spaced.kml");
    const std::vector<kx::test::LineEndStyle> styles = {
        {"CR LF", {"\r\n"}},
        {"LF CR", {"\n\r"}},
        {"double-spaced CR LF", {"\r\n\r\n"}},
        {"double-spaced LF", {"\n\n"}},
        {"double-spaced CR", {"\r\r"}},
        {"an empty line now and then", {"\r\n", "\r\n\r\n", "\n", "\r\n\r\n\r\n"}},
    };
    const std::vector<QByteArray> records = Records(); // 40 records and one line that is none
    QByteArray csvReference;
    for (const auto& style : styles) {
        SCOPED_TRACE(style.name);
        ASSERT_TRUE(kxtest::WriteAll(data, kx::test::DataFileIn(style, kIdentity, records)));
        const kx::records::LoadResult loaded = kx::records::LoadRecordStore(data);
        ASSERT_TRUE(loaded.store);
        EXPECT_EQ(loaded.store->Count(), 40u);
        EXPECT_EQ(loaded.store->RejectedLines(), 1u);
        EXPECT_EQ(kx::records::LeftOutLinesNote(loaded.store->RejectedLines()),
                  "1 line of the file could not be read as a record and was left out.");

        ASSERT_NO_FATAL_FAILURE(ExportBoth(data, csv, kml));
        if (csvReference.isEmpty()) csvReference = kxtest::ReadAll(csv);
        else EXPECT_EQ(kxtest::ReadAll(csv), csvReference);
    }

    // A transmitter's file the same.
    const QByteArray tx = "T,Bob,EVN,00001234\n\r0503191430071A00\n\r\n\r0503191430081A00\n\rnot a record\n\r\x1A\n\r";
    const kx::records::LoadResult loaded = kx::records::BuildRecordStore(tx, "tx");
    ASSERT_TRUE(loaded.store);
    EXPECT_EQ(loaded.store->Count(), 2u);
    EXPECT_EQ(loaded.store->RejectedLines(), 1u);
}
