// The record store and its file: every line-end style gives every record, the store keeps what it
// read whatever happens to the file afterwards, and the day index answers for any day.
#include "records/RecordStore.h"
#include "records/RecordLists.h"

#include "DataGen.h"
#include "RecordTestUtil.h"
#include "common/Files.h"
#include "common/LineEnds.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace kx::records;
using kx::test::LineEndStyles;
using kxtest::LocLine;

namespace {

LoadOptions Quiet(int threads = 0)
{
    LoadOptions o;
    o.useDefaultLog = false;
    o.threads = threads;
    return o;
}

} // namespace

// CR LF, CR, LF and their mixtures give the same records, lines and days, in one pass or in
// slices, from bytes or from a file; lines that are no records are counted the same in each.
TEST(RecordStoreLineEnds, EveryStyleGivesEveryRecord)
{
    std::vector<QByteArray> locator, transmitter;
    for (int i = 0; i < 300; ++i) {
        const QByteArray day = QByteArray::number(10 + i % 5) + "0323";
        const QByteArray time = QByteArray::number(100000 + i);
        locator.push_back(LocLine(day.constData(), time.constData(), char('0' + i % 4)));
        transmitter.push_back(day + time + "1000");
        if (i % 50 == 7) {
            locator.push_back("not a record");
            transmitter.push_back("not a record");
        }
    }
    struct Kind {
        const char* name;
        QByteArray identity;
        const std::vector<QByteArray>& lines;
    } kinds[] = {{"locator", "Survey Team,ARQ4,10012345", locator}, {"transmitter", "T,Bob,EVN,00001234", transmitter}};
    QTemporaryDir dir;
    for (const Kind& k : kinds) {
        for (const auto& style : LineEndStyles()) {
            SCOPED_TRACE(std::string(k.name) + ", " + style.name);
            const QByteArray bytes = kx::test::DataFileIn(style, k.identity, k.lines);
            const QString path = dir.filePath("styled.kdf");
            ASSERT_TRUE(kx::test::WriteAll(path, bytes));
            for (const int threads : {1, 3}) {
                for (const RecordStorePtr& s :
                     {BuildRecordStore(bytes, "x", Quiet(threads)).store, LoadRecordStore(path, Quiet(threads)).store}) {
                    ASSERT_TRUE(s);
                    EXPECT_EQ(s->SerialNo(), k.identity.split(',').last());
                    ASSERT_EQ(s->Count(), 300u);
                    EXPECT_EQ(s->RejectedLines(), 6u);
                    std::size_t r = 0;
                    for (const QByteArray& line : k.lines) {
                        if (line == "not a record") continue;
                        ASSERT_EQ(s->Line(r), line) << r;
                        ++r;
                    }
                    EXPECT_EQ(s->Days().size(), 5u);
                    EXPECT_EQ(s->DayRows(QDate(2023, 3, 12)).size(), 60u);
                }
            }
        }
    }
}

// The day index spans the file's own days; a day outside them, or between them without records,
// has no rows, as every day without records has.
TEST(RecordStoreDays, DaysOutsideTheFileHaveNoRows)
{
    const RecordStorePtr s = BuildRecordStore(kx::test::DataFileIn(LineEndStyles()[0], "User,ARQ4,1",
                                                                   {LocLine("100323"), LocLine("120323"),
                                                                    LocLine("100323", "130000"), LocLine("280223")}),
                                              "x", Quiet())
                                 .store;
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Days(), (std::vector<QDate>{QDate(2023, 2, 28), QDate(2023, 3, 10), QDate(2023, 3, 12)}));
    EXPECT_EQ(s->DayRows(QDate(2023, 3, 10)).size(), 2u);
    for (const QDate d : {QDate(2000, 1, 1), QDate(2023, 2, 27), QDate(2023, 3, 11), QDate(2023, 3, 13),
                          QDate(2099, 12, 31), QDate(1999, 12, 31), QDate(2100, 1, 1), QDate()}) {
        SCOPED_TRACE(d.toString(Qt::ISODate).toStdString());
        EXPECT_TRUE(s->DayRows(d).empty());
        EXPECT_FALSE(s->HasRecordsOn(d));
    }
    EXPECT_TRUE(s->MonthRows(2023, 1).empty());
    EXPECT_TRUE(s->MonthRows(2023, 4).empty());
    EXPECT_TRUE(s->DaysInMonth(2099, 12).empty());

    // Records at both ends of the years a device can write.
    const RecordStorePtr ends = BuildRecordStore(kx::test::DataFileIn(LineEndStyles()[0], "User,ARQ4,1",
                                                                      {LocLine("311299"), LocLine("010100"),
                                                                       LocLine("311299", "130000")}),
                                                 "x", Quiet())
                                    .store;
    ASSERT_TRUE(ends);
    EXPECT_EQ(ends->Days(), (std::vector<QDate>{QDate(2000, 1, 1), QDate(2099, 12, 31)}));
    EXPECT_EQ(ends->DayRows(QDate(2099, 12, 31)).size(), 2u);
    EXPECT_EQ(ends->DayRows(QDate(2000, 1, 1)).size(), 1u);
    EXPECT_TRUE(ends->DayRows(QDate(2050, 6, 1)).empty());
}

// What happens to the file on disk after it was read (truncated, shortened or rewritten in
// place, removed) changes nothing the store holds: every line, day and sort order stays.
TEST(RecordStoreFile, KeepsWhatItReadWhateverHappensToTheFile)
{
    kx::gen::GenOptions o;
    o.records = 20000;
    const QByteArray original = kx::gen::GenerateDataFile(o);
    kx::gen::GenOptions other = o;
    other.seed = 7;
    other.user = "Other Team";
    const QByteArray sameSize = [&] {
        QByteArray b = kx::gen::GenerateDataFile(other);
        b.resize(original.size(), 'x');
        return b;
    }();
    struct Change {
        const char* name;
        std::function<bool(const QString&)> apply;
    } changes[] = {
        {"truncated to nothing", [](const QString& p) { return QFile::resize(p, 0); }},
        {"cut to a tenth", [&](const QString& p) { return QFile::resize(p, original.size() / 10); }},
        {"rewritten in place, shorter", [](const QString& p) { return kx::test::WriteAll(p, "Other Team,ARQ4,1\r\n\x1A\r\n"); }},
        {"rewritten in place, same size", [&](const QString& p) { return kx::test::WriteAll(p, sameSize); }},
        {"removed", [](const QString& p) { return QFile::remove(p); }},
    };
    QTemporaryDir dir;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("open.kdf");
        ASSERT_TRUE(kx::test::WriteAll(path, original));
        const RecordStorePtr s = LoadRecordStore(path, Quiet()).store;
        ASSERT_TRUE(s);
        ASSERT_EQ(s->Count(), 20000u);
        std::vector<QByteArray> lines;
        for (std::size_t i = 0; i < s->Count(); ++i) lines.push_back(s->Line(i).toByteArray());
        const std::vector<QDate> days = s->Days();
        const auto rowsOf = [&s](const QDate& d) {
            std::vector<std::uint32_t> out;
            const RowSet rows = s->DayRows(d);
            for (std::size_t k = 0; k < rows.size(); ++k) out.push_back(rows[k]);
            return out;
        };
        const std::vector<std::uint32_t> lastDay = rowsOf(days.back());
        const std::vector<std::uint32_t> bySens = SortLocatorRows(*s, s->AllRows(), LocatorColumn::Sens, false);

        ASSERT_TRUE(c.apply(path));

        EXPECT_EQ(s->User(), "Survey Team");
        for (std::size_t i = 0; i < s->Count(); ++i) ASSERT_EQ(s->Line(i), lines[i]) << i;
        EXPECT_EQ(s->Days(), days);
        EXPECT_EQ(rowsOf(days.back()), lastDay);
        EXPECT_EQ(SortLocatorRows(*s, s->AllRows(), LocatorColumn::Sens, false), bySens);
        EXPECT_EQ(SortLocatorRows(*s, s->AllRows(), LocatorColumn::Date, true).size(), 20000u);
    }
}
