// A CSV export whose data file shrinks or is rewritten while the export runs ends as an export of
// what it read, never by stopping the program.
#include "ExportTestSupport.h"
#include "common/Files.h"

#include "export/CsvExport.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <thread>

namespace {

} // namespace

TEST(CsvWhileTheFileChanges, ExportsWhatItRead)
{
    // The export makes its rows a megabyte at a time, a round of one piece per core, and reports
    // after each round it wrote while it makes the next: a file of more than two rounds is still
    // being read after the first report.
    const int perRound = std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
    const long long records = (2 * perRound + 2) * (1 << 20) / 59;
    QByteArray original = "Survey Team,ARQ4,10012345\r\n";
    kxtest::Rec r;
    for (long long i = 0; i < records; ++i) {
        const int second = int(i % 86400);
        r.time = QByteArray::number(1000000 + second / 3600 * 10000 + second / 60 % 60 * 100 + second % 60).mid(1);
        r.mode = char('0' + i % 4);
        original += r.Line() + "\r\n";
    }
    original += "\x1A\r\n";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath("shrinking.kdf");
    const QString csv = dir.filePath("shrinking.csv");
    ASSERT_TRUE(kx::test::WriteAll(data, original));
    const kx::ExportOutcome whole = kx::WriteLocatorCsv(data, csv);
    ASSERT_TRUE(whole.ok) << whole.error.toStdString();
    ASSERT_EQ(whole.written, records);
    const QByteArray expected = kxtest::ReadAll(csv);

    struct Change {
        const char* name;
        std::function<bool(const QString&)> apply;
    } changes[] = {
        {"truncated to nothing", [](const QString& p) { return QFile::resize(p, 0); }},
        {"rewritten in place by a short file", [](const QString& p) { return kx::test::WriteAll(p, "Other,ARQ4,1\r\n\x1A\r\n"); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(kx::test::WriteAll(data, original));
        QFile::remove(csv);
        int reports = 0;
        const kx::ExportOutcome o2 = kx::WriteLocatorCsv(data, csv, [&](int) {
            if (reports++ == 0) {
                EXPECT_TRUE(c.apply(data));
            }
            return true;
        });
        EXPECT_GT(reports, 2);
        ASSERT_TRUE(o2.ok) << o2.error.toStdString();
        EXPECT_EQ(o2.written, records);
        EXPECT_EQ(kxtest::ReadAll(csv), expected);
    }
}
