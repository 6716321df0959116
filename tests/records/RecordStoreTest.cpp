#include "records/RecordLists.h"
#include "records/RecordStore.h"

#include "DataGen.h"
#include "RecordTestUtil.h"
#include "Records.h"
#include "common/AwkwardIdentityLines.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include <sys/stat.h>

using namespace kx::records;
using kx::gen::FileKind;
using kx::gen::GenOptions;
using kxtest::LocLine;

namespace {

LoadResult Build(const QByteArray& bytes, QStringList* log = nullptr)
{
    LoadOptions o;
    o.log = [log](const QString& line) {
        if (log) log->append(line);
    };
    return BuildRecordStore(bytes, "test.kdf", o);
}

RecordStorePtr Store(const QByteArray& bytes, QStringList* log = nullptr) { return Build(bytes, log).store; }

QByteArray File(const QByteArray& header, const std::vector<QByteArray>& lines)
{
    QByteArray out = header + "\r\n";
    for (const QByteArray& l : lines) out += l + "\r\n";
    return out + "\x1A\r\n";
}

} // namespace

TEST(RecordStore, GeneratedLocatorFile)
{
    GenOptions o;
    o.records = 20000;
    o.invalidEvery = 1000;
    o.comments = 2;
    const QByteArray bytes = kx::gen::GenerateDataFile(o);
    QStringList log;
    const RecordStorePtr s = Store(bytes, &log);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->IsLocator());
    EXPECT_EQ(s->Count(), 20000u);
    EXPECT_EQ(s->RejectedLines(), 20u);
    ASSERT_EQ(log.size(), 1); // one line per load, with the count
    EXPECT_EQ(log[0], "20 lines of test.kdf were detected as invalid and skipped.");
    EXPECT_EQ(s->User(), "Survey Team");
    EXPECT_EQ(s->Model(), "ARQ4");
    EXPECT_EQ(s->SerialNo(), "10012345");

    // Days and per-day rows against the generator's own records.
    const auto records = kx::sim::GenerateLocatorRecords(o.records, o.start, o.seed);
    std::map<QDate, std::size_t> perDay;
    std::size_t positions = 0, power = 0;
    for (const QByteArray& r : records) {
        ++perDay[kx::sim::RecordDate(r)];
        positions += DecodeLocatorRecord(r).hasPosition;
        power += r[12] == '0';
    }
    const std::vector<QDate> days = s->Days();
    ASSERT_EQ(days.size(), perDay.size());
    EXPECT_GT(days.size(), 3u);
    for (const auto& [day, n] : perDay) EXPECT_EQ(s->DayRows(day).size(), n) << day.toString().toStdString();
    EXPECT_EQ(s->FirstDate(), perDay.begin()->first);
    EXPECT_EQ(s->LastDate(), perDay.rbegin()->first);
    EXPECT_EQ(s->AnyPosition(), positions > 0);
    EXPECT_EQ(CountLocatorUsage(*s, s->AllRows()).seconds[0], std::int64_t(power));

    // Month queries agree with the days.
    std::size_t inMonths = 0;
    for (QDate m(s->FirstDate().year(), s->FirstDate().month(), 1); m <= s->LastDate(); m = m.addMonths(1)) {
        const RowSet rows = s->MonthRows(m.year(), m.month());
        inMonths += rows.size();
        for (int d : s->DaysInMonth(m.year(), m.month())) EXPECT_TRUE(perDay.count(QDate(m.year(), m.month(), d)));
        if (!rows.empty()) {
            EXPECT_EQ(s->FirstDayInMonth(m.year(), m.month()).month(), m.month());
        }
    }
    EXPECT_EQ(inMonths, 20000u);
}

TEST(RecordStore, OutOfOrderRecords)
{
    const RecordStorePtr s = Store(File("User,ARQ4,1", {LocLine("150323"), LocLine("010323", "100000"),
                                                        LocLine("150323", "130000", '2'), LocLine("280223"),
                                                        LocLine("010323", "090000")}));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Count(), 5u);
    EXPECT_EQ(s->FirstDate(), QDate(2023, 2, 28));
    EXPECT_EQ(s->LastDate(), QDate(2023, 3, 15));
    const RowSet first = s->DayRows(QDate(2023, 3, 1));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], 1u); // file order within the day
    EXPECT_EQ(first[1], 4u);
    EXPECT_EQ(s->DaysInMonth(2023, 3), (std::vector<int>{1, 15}));
    EXPECT_EQ(s->FirstDayInMonth(2023, 3), QDate(2023, 3, 1));
    EXPECT_EQ(s->MonthRows(2023, 3).size(), 4u);
    EXPECT_EQ(s->MonthRows(2023, 2).size(), 1u);
    EXPECT_EQ(s->MonthRows(2022, 3).size(), 0u); // same month of another year
    // Sorting by date puts the rows in time order; descending reverses.
    EXPECT_EQ(SortLocatorRows(*s, s->AllRows(), LocatorColumn::Date, false),
              (std::vector<std::uint32_t>{3, 4, 1, 0, 2}));
    EXPECT_EQ(SortLocatorRows(*s, s->AllRows(), LocatorColumn::Date, true),
              (std::vector<std::uint32_t>{2, 0, 1, 4, 3}));
    EXPECT_EQ(SortLocatorRows(*s, s->AllRows(), LocatorColumn::Mode, false),
              (std::vector<std::uint32_t>{0, 1, 3, 4, 2})); // "R" before "T"
}

TEST(RecordStore, ImpossibleDatesMarkNoDay)
{
    const RecordStorePtr s =
        Store(File("User,ARQ4,1", {LocLine("280214"), LocLine("310214"), LocLine("AB0214"), LocLine("050314")}));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Count(), 4u); // still records: listed in the All view
    EXPECT_EQ(s->UndatedRecords(), 2u);
    EXPECT_EQ(s->Days(), (std::vector<QDate>{QDate(2014, 2, 28), QDate(2014, 3, 5)}));
    EXPECT_FALSE(s->HasRecordsOn(QDate(2014, 3, 3)));
    EXPECT_EQ(s->MonthRows(2014, 2).size(), 1u);
    // Without a date they sort first.
    EXPECT_EQ(SortLocatorRows(*s, s->AllRows(), LocatorColumn::Date, false),
              (std::vector<std::uint32_t>{1, 2, 0, 3}));
}

TEST(RecordStore, EmptyFileIsNoData)
{
    for (const QByteArray& bytes : {File("User,ARQ4,1", {}), QByteArray(), QByteArray("User,ARQ4,1"),
                                    File("User,ARQ4,1", {"short", "with blank 0103230800000100150120000+00-00P"})}) {
        const RecordStorePtr s = Store(bytes);
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->Empty());
        EXPECT_FALSE(s->HasDays());
        EXPECT_TRUE(s->FirstDate().isNull());
        EXPECT_TRUE(s->LastDate().isNull());
        EXPECT_TRUE(s->DaysInMonth(2023, 3).empty());
        EXPECT_TRUE(s->FirstDayInMonth(2023, 3).isNull());
        EXPECT_TRUE(s->DaysInMonth(0, 0).empty()); // month 0 asks for nothing and fails nothing
        EXPECT_EQ(s->MonthRows(0, 0).size(), 0u);
        EXPECT_EQ(CountLocatorUsage(*s, s->AllRows()).Total(), 0);
    }
}

TEST(RecordStore, IdentityAndReadingRule)
{
    GenOptions o;
    o.records = 10;
    o.awkwardUser = true;
    QByteArray bytes = kx::gen::GenerateDataFile(o);
    bytes += LocLine("010323") + "\r\n"; // after the end mark: never read
    const RecordStorePtr s = Store(bytes);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->User(), kx::gen::AwkwardUserName());
    EXPECT_EQ(s->Model(), "ARQ4");
    EXPECT_EQ(s->SerialNo(), "10012345");
    EXPECT_EQ(s->Count(), 10u);
    // A lone line feed ends a line as a CR does.
    const RecordStorePtr lf = Store("User,ARQ4,1\r\n" + LocLine("010323") + "\n" + LocLine("020323") + "\r\n");
    EXPECT_EQ(lf->Count(), 2u);
    EXPECT_EQ(lf->RejectedLines(), 0u);
    // The last line needs no line end.
    EXPECT_EQ(Store("User,ARQ4,1\r\n" + LocLine("010323"))->Count(), 1u);
}

// The store reads the identity line with the same parser as Open: a first line of any length is
// read for its identity or refused as none, and the records after it are read either way.
TEST(RecordStore, AwkwardIdentityLines)
{
    for (const auto& c : kx::test::AwkwardIdentityLines()) {
        SCOPED_TRACE(c.name);
        const RecordStorePtr s = Store(kx::test::FileWithIdentityLine(c.line));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->Header().hasIdentity, c.identity);
        EXPECT_EQ(s->Header().readable, c.readable);
        EXPECT_EQ(s->User(), QString::fromLatin1(c.user));
        EXPECT_EQ(s->Model(), QString::fromLatin1(c.model));
        EXPECT_EQ(s->SerialNo(), QString::fromLatin1(c.serial));
        EXPECT_EQ(s->Count(), s->Kind() == RecordKind::Locator ? 1u : 0u);
    }
}

TEST(RecordStore, GeneratorModelLetter)
{
    const RecordStorePtr s = Store(File("User,BRQ2,1", {LocLine("010323", "120000", '2')}));
    EXPECT_TRUE(s->GeneratorModel());
    EXPECT_EQ(LocatorCellText(s->Locator(0), LocatorColumn::Mode, s->GeneratorModel()), "G");
}

// A row whose record has no mode of its own ("0" to "3") keeps the mode letter and the row colour
// that the listed row before left, red included; the first row of a fill has none and is black.
TEST(RecordLists, ARowWithoutAModeKeepsTheRowBefores)
{
    const auto rec = [](const char* time, char mode, char selfTest = 'P', char alarm = '3', char freq = '1') {
        kxtest::Loc l;
        l.date = "010323";
        l.time = time;
        l.mode = mode;
        l.freq = freq;
        l.selfTest = selfTest;
        l.alarmStatus = alarm; // "3": an alarm depth, no red; "0": "OFF", red
        return l.Line();
    };
    const Rgb power = MakeRgb(255, 142, 70), radio = MakeRgb(139, 186, 0), tx = MakeRgb(246, 189, 15),
              allScan = MakeRgb(175, 216, 248);
    struct Case {
        const char* name;
        const char* model;
        std::vector<QByteArray> lines;
        std::vector<const char*> letters;
        std::vector<Rgb> colours; // the Mode cell's, which is the row colour
        std::vector<const char*> frequencies;
    } cases[] = {
        {"after a Radio row", "ERQ4", {rec("080000", '1'), rec("080001", '5'), rec("080002", '0')},
         {"R", "R", "P"}, {radio, radio, power}, {"", "", ""}},
        {"first row", "ERQ4", {rec("080000", '7'), rec("080001", '3'), rec("080002", 'x')},
         {"", "A", "A"}, {kBlack, allScan, allScan}, {"", "", ""}},
        {"through several rows", "ERQ4", {rec("080000", '0'), rec("080001", '4'), rec("080002", '9'), rec("080003", '1')},
         {"P", "P", "P", "R"}, {power, power, power, radio}, {"", "", "", ""}},
        {"red of a failed self-test", "ERQ4", {rec("080000", '1', 'F'), rec("080001", '5'), rec("080002", '1')},
         {"R", "R", "R"}, {kRed, kRed, radio}, {"", "", ""}},
        {"red of an alarm off reaches the next row", "ERQ4",
         {rec("080000", '1', 'P', '0'), rec("080001", '5'), rec("080002", '6'), rec("080003", '1')},
         {"R", "R", "R", "R"}, {radio, kRed, kRed, radio}, {"", "", "", ""}},
        {"own failed self-test", "ERQ4", {rec("080000", '2'), rec("080001", '5', 'F')},
         {"T", "T"}, {tx, kRed}, {"8kHz", "8kHz"}},
        {"frequency under a kept T", "ERQ4", {rec("080000", '2', 'P', '3', '2'), rec("080001", '8', 'P', '3', '4')},
         {"T", "T"}, {tx, tx}, {"33kHz", "CF"}},
        {"generator", "BRQ2", {rec("080000", '2'), rec("080001", '8')}, {"G", "G"}, {tx, tx}, {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordStorePtr s = Store(File(QByteArray("User,") + c.model + ",1", c.lines));
        ASSERT_TRUE(s);
        const RowSet rows = s->AllRows();
        const std::vector<LocatorRowState> states = FillLocatorRows(*s, rows);
        ASSERT_EQ(rows.size(), c.letters.size());
        ASSERT_EQ(rows.size(), c.colours.size());
        ASSERT_EQ(rows.size(), c.frequencies.size());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const LocatorRecord r = s->Locator(rows[k]);
            const LocatorRowState shown = LocatorShownState(*s, rows, states, k);
            EXPECT_EQ(LocatorCellText(r, LocatorColumn::Mode, s->GeneratorModel(), shown), c.letters[k]) << k;
            EXPECT_EQ(LocatorCellColour(r, LocatorColumn::Mode, shown), c.colours[k]) << k;
            EXPECT_EQ(LocatorCellText(r, LocatorColumn::Frequency, s->GeneratorModel(), shown), c.frequencies[k]) << k;
        }
    }
}

// The Mode column sorts by the letters shown; a day's fill starts afresh.
TEST(RecordLists, KeptModesSortAndStartAfreshEachDay)
{
    const RecordStorePtr s =
        Store(File("User,ARQ4,1", {LocLine("010323", "080000", '1'), LocLine("010323", "080001", '5'),
                                   LocLine("010323", "080002", '3'), LocLine("020323", "080000", '9'),
                                   LocLine("020323", "080001", '0')}));
    ASSERT_TRUE(s);
    // Shown: R R A A P.
    EXPECT_EQ(SortLocatorRows(*s, s->AllRows(), LocatorColumn::Mode, false),
              (std::vector<std::uint32_t>{2, 3, 4, 0, 1}));
    const RowSet day2 = s->DayRows(QDate(2023, 3, 2));
    const std::vector<LocatorRowState> states = FillLocatorRows(*s, day2);
    EXPECT_EQ(LocatorCellText(s->Locator(day2[0]), LocatorColumn::Mode, false, LocatorShownState(*s, day2, states, 0)),
              "");
    EXPECT_EQ(SortLocatorRows(*s, day2, LocatorColumn::Mode, false), (std::vector<std::uint32_t>{0, 1}));
    // Every row with a mode of its own: nothing to carry, nothing kept.
    const std::uint32_t ownModes[] = {0, 2, 4};
    EXPECT_TRUE(FillLocatorRows(*s, RowSet::Of(ownModes)).empty());
    EXPECT_EQ(FillLocatorRows(*s, s->AllRows()).size(), 5u);
}

TEST(RecordStore, TransmitterFile)
{
    GenOptions o;
    o.kind = FileKind::Transmitter;
    o.records = 3000;
    o.invalidEvery = 100;
    QStringList log;
    const RecordStorePtr s = Store(kx::gen::GenerateDataFile(o), &log);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Kind(), RecordKind::Transmitter);
    EXPECT_EQ(s->Count(), 3000u);
    EXPECT_EQ(s->RejectedLines(), 30u);
    EXPECT_EQ(log.size(), 1);
    EXPECT_EQ(s->User(), "Survey Team");
    EXPECT_EQ(s->Model(), "EVN");

    // The fill's mode times over the whole file equal the rule run over the records directly.
    const auto records = kx::sim::GenerateTransmitterRecords(o.records, o.start, o.seed);
    std::vector<TxRecord> decoded;
    for (const QByteArray& r : records) decoded.push_back(DecodeTxRecord(r));
    const TxFill fill = FillTransmitterRows(*s, s->AllRows());
    EXPECT_EQ(fill.states.size(), 3000u);
    EXPECT_EQ(fill.times, ComputeModeTimes(decoded));
    EXPECT_GT(fill.times.Total(), 0);
    EXPECT_EQ(ComputeModeTimes(*s, s->AllRows()), fill.times);

    // Sorting by power: rows without a power first, then 1 to 4.
    const std::vector<std::uint32_t> order = SortTxRows(*s, s->AllRows(), fill.states, TxColumn::Power, false);
    ASSERT_EQ(order.size(), 3000u);
    int last = -1;
    for (std::uint32_t k : order) {
        EXPECT_GE(int(fill.states[k].power), last);
        last = fill.states[k].power;
    }

    o.kind = FileKind::SignalGenerator;
    o.records = 5;
    EXPECT_EQ(Store(kx::gen::GenerateDataFile(o))->Kind(), RecordKind::SignalGenerator);
}

// The transmitter fill logs each step of the mode times that cannot take a record's time, the
// time not being a real time of day: the addition to an open run (step 1) and the move of the
// run's start (step 2). The times themselves come out as the rule gives them.
TEST(RecordStore, TransmitterFillLogsTimesThatAreNoTimeOfDay)
{
    const QString add = "13   Not a time of day: 25:00:00 in procedure 'decode_data' at line 1";
    const QString move = "13   Not a time of day: 25:00:00 in procedure 'decode_data' at line 2";
    const struct {
        const char* name;
        std::vector<QByteArray> lines;
        QStringList log;
    } cases[] = {
        {"real times", {"0103230800000400", "010323235959F400"}, {}},
        {"in an open run", {"0103230800000400", "0103232500002400", "010323090000F400"}, {add, move}},
        {"opening a run", {"0103232500000400", "010323090000F400"}, {move}},
        {"a power off with no run open", {"010323250000F400"}, {}},
        {"a power off closing a run", {"0103230800000400", "010323250000F400"}, {add, move}},
        {"an untimed event", {"0103230800000400", "0103232500003400"}, {}},
        {"an impossible date at a real time", {"3102230800000400"}, {}},
        {"minutes past 59", {"0103230861000400"},
         {"13   Not a time of day: 08:61:00 in procedure 'decode_data' at line 2"}},
    };
    for (const auto& c : cases) {
        const RecordStorePtr s = Store(File("T,User,EVN,1", c.lines));
        ASSERT_TRUE(s) << c.name;
        ASSERT_EQ(s->Count(), c.lines.size()) << c.name;
        QStringList log;
        const TxFill fill = FillTransmitterRows(*s, s->AllRows(), [&log](const QString& line) { log << line; });
        EXPECT_EQ(log, c.log) << c.name;
        EXPECT_EQ(fill.times, FillTransmitterRows(*s, s->AllRows()).times) << c.name;
    }
}

TEST(RecordStore, DayFillStartsAfresh)
{
    // A day's fill carries nothing over from the day before.
    const RecordStorePtr s = Store(File("T,User,EVN,1", {"010323080000242A", "0203230800005700"}));
    ASSERT_TRUE(s);
    const RowSet day2 = s->DayRows(QDate(2023, 3, 2));
    const TxFill fill = FillTransmitterRows(*s, day2);
    ASSERT_EQ(fill.states.size(), 1u);
    EXPECT_EQ(TxCellText(s->Transmitter(day2[0]), fill.states[0], TxColumn::Frequency), "");
    const TxFill all = FillTransmitterRows(*s, s->AllRows());
    EXPECT_EQ(TxCellText(s->Transmitter(1), all.states[1], TxColumn::Frequency), "640Hz");
}

TEST(RecordStore, NoFixedCap)
{
    // Big enough to be parsed in parallel slices; they must join in file order.
    GenOptions o;
    o.records = 200002;
    o.invalidEvery = 997;
    const QByteArray bytes = kx::gen::GenerateDataFile(o);
    LoadOptions sliced;
    sliced.threads = 7;
    sliced.useDefaultLog = false;
    const RecordStorePtr s = BuildRecordStore(bytes, "big.kdf", sliced).store;
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Count(), 200002u);
    EXPECT_EQ(s->RejectedLines(), 200002u / 997);
    const auto records = kx::sim::GenerateLocatorRecords(o.records, o.start, o.seed);
    for (std::size_t i = 0; i < records.size(); i += 991) EXPECT_EQ(s->Line(i), records[i]) << i;
    EXPECT_EQ(s->Line(records.size() - 1), records.back());
    std::int64_t firstPosition = -1;
    for (std::size_t i = 0; i < records.size() && firstPosition < 0; ++i)
        if (DecodeLocatorRecord(records[i]).hasPosition) firstPosition = std::int64_t(i);
    EXPECT_EQ(s->FirstPositionRecord(), firstPosition);
    std::size_t inDays = 0;
    for (const QDate& d : s->Days()) inDays += s->DayRows(d).size();
    EXPECT_EQ(inDays, 200002u);
    EXPECT_LE(s->MemoryBytes(), 200002u * 32);

    LoadOptions cancelling = sliced;
    cancelling.progress = [](qint64, qint64) { return false; };
    const LoadResult cancelled = BuildRecordStore(bytes, "big.kdf", cancelling);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(cancelled.store);
}

TEST(RecordStore, LoadFromFileWithProgressAndCancel)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/big.kdf";
    GenOptions o;
    o.records = 100000;
    ASSERT_TRUE(kx::gen::WriteDataFile(path, o));

    LoadOptions options;
    options.useDefaultLog = false;
    qint64 lastDone = -1, lastTotal = 0;
    int calls = 0;
    options.progress = [&](qint64 done, qint64 total) {
        EXPECT_GE(done, lastDone);
        lastDone = done;
        lastTotal = total;
        ++calls;
        return true;
    };
    const LoadResult ok = LoadRecordStore(path, options);
    ASSERT_TRUE(ok.store);
    EXPECT_EQ(ok.store->Count(), 100000u);
    EXPECT_GT(calls, 1);
    EXPECT_EQ(lastDone, lastTotal);

    int seen = 0;
    options.progress = [&](qint64, qint64) { return ++seen < 2; };
    const LoadResult cancelled = LoadRecordStore(path, options);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(cancelled.store);

    const LoadResult missing = LoadRecordStore(dir.path() + "/none.kdf", options);
    EXPECT_FALSE(missing.store);
    EXPECT_FALSE(missing.error.isEmpty());
}

// A file and a pipe are read: both give the store that the same bytes give, across slices that
// reject lines and lines that end in a bare CR. A store keeps its records when the file is
// replaced or deleted while it is open.
TEST(RecordStore, FileAndPipeAgree)
{
    std::vector<QByteArray> lines;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray l = LocLine("010323", QByteArray::number(100000 + i % 5000).constData(), char('0' + i % 4));
        lines.push_back(i % 101 == 7 ? QByteArray("not a record") : l);
    }
    QByteArray bytes = File("Survey Team,ARQ4,10012345", lines);
    bytes.replace(QByteArray("\r\n0103231005"), QByteArray("\r0103231005")); // some bare CRs
    QTemporaryDir dir;
    const QString path = dir.path() + "/read.kdf";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    LoadOptions options;
    options.useDefaultLog = false;
    options.threads = 3;
    const RecordStorePtr expected = BuildRecordStore(bytes, "x", options).store;
    ASSERT_TRUE(expected);
    ASSERT_GT(expected->RejectedLines(), 20u);

    auto same = [&](const RecordStorePtr& s, const char* how) {
        ASSERT_TRUE(s) << how;
        ASSERT_EQ(s->Count(), expected->Count()) << how;
        EXPECT_EQ(s->RejectedLines(), expected->RejectedLines()) << how;
        EXPECT_EQ(s->FirstPositionRecord(), expected->FirstPositionRecord()) << how;
        EXPECT_EQ(s->Days(), expected->Days()) << how;
        for (std::size_t i = 0; i < s->Count(); ++i) {
            ASSERT_EQ(s->Line(i), expected->Line(i)) << how << i;
            ASSERT_EQ(s->Stamp(i), expected->Stamp(i)) << how << i;
        }
    };
    const RecordStorePtr read = LoadRecordStore(path, options).store;
    same(read, "read");

    const QString fifo = dir.path() + "/pipe.kdf";
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    std::thread writer([&] {
        QFile f(fifo);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    });
    const RecordStorePtr piped = LoadRecordStore(fifo, options).store;
    writer.join();
    same(piped, "piped");

    const QString other = dir.path() + "/other.kdf";
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(File("Other,ARQ4,10099999", {LocLine("020323")}));
    }
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(other, path));
    same(read, "after replacing");
    ASSERT_TRUE(QFile::remove(path));
    same(read, "after deleting");
}

// Room for the entries is bounded by the shortest record line as well as by the line count, so a
// file of mostly empty lines does not reserve an entry per line; every record is still found.
TEST(RecordStore, EmptyLinesReserveNoEntries)
{
    std::vector<QByteArray> lines;
    for (int i = 0; i < 4; ++i) {
        lines.push_back(LocLine("010323", "120000"));
        for (int k = 0; k < 50000; ++k) lines.push_back(QByteArray());
    }
    LoadOptions options;
    options.useDefaultLog = false;
    options.threads = 3;
    const RecordStorePtr s = BuildRecordStore(File("Survey Team,ARQ4,10012345", lines), "x", options).store;
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Count(), 4u);
    EXPECT_EQ(s->RejectedLines(), 0u); // empty lines are no lost records
    EXPECT_LT(s->MemoryBytes(), 200000u * sizeof(RecordStore::Entry) / 4);
}
