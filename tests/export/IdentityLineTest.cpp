// The survey index and the CSV and KML exports read a data file's first line with the shared
// identity-line parser: a first line of any length costs them no more than its bytes, and each
// takes or refuses it by its own rule (the CSV export refuses a file without an identity; the
// KML export reads such a line as a record, which is passed over; the survey index leaves the
// model and serial number empty).
#include "ExportTestSupport.h"
#include "common/AwkwardIdentityLines.h"

#include "export/CsvExport.h"
#include "export/KmlWriter.h"
#include "records/RecordStore.h"
#include "export/SurveyFinder.h"

#include <QDir>
#include <QTemporaryDir>

using kx::test::AwkwardIdentityLines;
using kx::test::FileWithIdentityLine;

TEST(AwkwardIdentityLines, SurveyIndexCsvAndKml)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath("awkward.kdf");
    for (const auto& c : AwkwardIdentityLines()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(kxtest::WriteAll(data, FileWithIdentityLine(c.line)));

        const auto index = kx::SurveyIndex::Build(kx::records::LoadRecordStore(data).store);
        EXPECT_EQ(index->model, QString::fromLatin1(c.model));
        EXPECT_EQ(index->serialNo, QString::fromLatin1(c.serial));
        // The survey index takes positions from a locator's file only.
        const bool transmitterFile = c.model.contains("EVN") || c.model.contains("TKW");
        EXPECT_EQ(index->Count(), transmitterFile ? 0u : 1u);

        const QString csv = dir.filePath("awkward.kdf.csv");
        QFile::remove(csv);
        const kx::ExportOutcome o = kx::WriteLocatorCsv(data, csv);
        EXPECT_EQ(o.ok, c.identity);
        if (c.identity) {
            EXPECT_EQ(o.written, 1);
            const QByteArray user = c.user.contains(',') ? "\"" + c.user + "\"" : c.user;
            EXPECT_TRUE(kxtest::ReadAll(csv).startsWith(user + "," + c.model + "," + c.serial + "\r\n"));
        } else {
            EXPECT_EQ(o.error, "The identity line of the data file " + QDir::toNativeSeparators(data) +
                                   " does not name user, model and serial number.");
            EXPECT_FALSE(QFile::exists(csv));
        }

        const QString kml = dir.filePath("kml/awkward.kml");
        const kx::ExportOutcome k = kx::LogFileToKmlFile(data, kml);
        EXPECT_TRUE(k.ok) << k.error.toStdString();
        EXPECT_EQ(k.written, 1);
        EXPECT_EQ(k.skipped, c.identity ? 0 : 1); // no identity: the line was taken for a record
    }
}
