// The data views' list models over record stores, without any window: which rows each view
// lists, what the rows show, the usage of what is listed, and sorting by a column.
#include "views/LocatorListModel.h"
#include "views/TxListModel.h"
#include "views/ViewTestSupport.h"

#include "Records.h"

#include <QColor>
#include <QLocale>

#include <algorithm>
#include <map>

using kx::DaySelection;
using kx::FillSummary;
using kx::LocatorListModel;
using kx::TxListModel;
using kxtest::Lines;
using kxtest::Loc;
using kxtest::StoreOf;
using kxtest::Tx;

namespace {

QString Cell(const QAbstractItemModel& m, int row, int column, int role = Qt::DisplayRole)
{
    return m.data(m.index(row, column), role).toString();
}
QColor Colour(const QAbstractItemModel& m, int row, int column)
{
    return m.data(m.index(row, column), Qt::ForegroundRole).value<QColor>();
}
QStringList Column(const QAbstractItemModel& m, int column)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) out << Cell(m, r, column);
    return out;
}

// Generated records of a locator with their dates; days counted from the records themselves.
struct LocatorFile {
    Lines records = kx::sim::GenerateLocatorRecords(20000, QDateTime(QDate(2024, 3, 29), QTime(8, 0)), 5);
    kx::records::RecordStorePtr store = StoreOf("Survey Team,ERQ4,00012345", records);
    std::map<QDate, int> perDay() const
    {
        std::map<QDate, int> days;
        for (const QByteArray& r : records) ++days[kx::sim::RecordDate(r)];
        return days;
    }
};

TEST(LocatorListModel, AllListsEveryRecordAndDayListsOneDay)
{
    const LocatorFile f;
    const auto days = f.perDay();
    ASSERT_GE(days.size(), 3u);
    LocatorListModel m;
    m.SetStore(f.store);
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.columnCount(), 11);

    FillSummary all = m.Fill(DaySelection::All());
    EXPECT_EQ(m.rowCount(), 20000);
    EXPECT_EQ(all.rows, 20000u);
    EXPECT_EQ(all.firstDate, "29/03/24");
    EXPECT_EQ(all.lastDate, QString::fromLatin1(f.records.back().left(2) + "/" + f.records.back().mid(2, 2) + "/" +
                                                f.records.back().mid(4, 2)));
    EXPECT_FALSE(all.day.isValid());
    EXPECT_EQ(m.Usage().Total(), 20000);
    EXPECT_EQ(Cell(m, 0, 0), QString::fromLatin1("29/03/24   08:00:00"));

    // Every day of the file: its own records, in file order.
    for (const auto& [day, count] : days) {
        const FillSummary s = m.Fill(DaySelection::Day(day));
        EXPECT_EQ(m.rowCount(), count) << day.toString().toStdString();
        EXPECT_EQ(s.day, day);
        EXPECT_EQ(s.firstDate, day.toString("dd/MM/yy"));
        EXPECT_EQ(s.lastDate, s.firstDate);
        EXPECT_EQ(m.Usage().Total(), count);
        for (int r : {0, count - 1}) EXPECT_TRUE(Cell(m, r, 0).startsWith(day.toString("dd/MM/yy")));
    }

    // The first day of the month that has records.
    const auto april = std::find_if(days.begin(), days.end(), [](auto& d) { return d.first.month() == 4; });
    ASSERT_NE(april, days.end());
    const QDate firstApril = april->first;
    FillSummary s = m.Fill(DaySelection::FirstDayOf(2024, 4));
    EXPECT_EQ(s.day, firstApril);
    EXPECT_EQ(m.rowCount(), days.at(firstApril));

    // A month or day without records lists nothing.
    const std::pair<const char*, DaySelection> none[] = {
        {"first day of 1/2024", DaySelection::FirstDayOf(2024, 1)},
        {"first day of 4/2023", DaySelection::FirstDayOf(2023, 4)},
        {"26/3/2024", DaySelection::Day(QDate(2024, 3, 26))},
        {"31/2/2024", DaySelection::Day(QDate(2024, 2, 31))},
    };
    for (const auto& [name, selection] : none) {
        s = m.Fill(selection);
        EXPECT_EQ(m.rowCount(), 0) << name;
        EXPECT_EQ(s.rows, 0u);
        EXPECT_TRUE(s.firstDate.isEmpty());
        EXPECT_FALSE(s.day.isValid());
        EXPECT_EQ(m.Usage().Total(), 0);
    }
    EXPECT_EQ(kx::ShowingCaption(s.firstDate, s.lastDate), "View Data - Showing:    -  ");
}

TEST(LocatorListModel, SameMonthOfAnotherYearIsAnotherMonth)
{
    const Lines records = {Loc("050313", "100000"), Loc("050313", "100001"), Loc("120314", "090000"),
                           Loc("120314", "090001"), Loc("120314", "090002"), Loc("150314", "090000")};
    LocatorListModel m;
    m.SetStore(StoreOf("A,ERQ4,1", records));
    FillSummary s = m.Fill(DaySelection::FirstDayOf(2014, 3));
    EXPECT_EQ(s.day, QDate(2014, 3, 12));
    EXPECT_EQ(m.rowCount(), 3);
    s = m.Fill(DaySelection::FirstDayOf(2013, 3));
    EXPECT_EQ(s.day, QDate(2013, 3, 5));
    EXPECT_EQ(m.rowCount(), 2);
}

TEST(LocatorListModel, RowsShowTheirRecordAndTheModeBefore)
{
    // A mode "5" record after a Radio row, a failed self-test, and a Power row.
    const Lines records = {Loc("010324", "080000", '1'), Loc("010324", "080001", '5'), Loc("010324", "080002", '0', "30", "255", 'F'),
                           Loc("010324", "080003", '0')};
    LocatorListModel m;
    m.SetStore(StoreOf("A,ERQ4,1", records));
    m.Fill(DaySelection::All());
    ASSERT_EQ(m.rowCount(), 4);
    EXPECT_EQ(Column(m, 2), (QStringList{"R", "R", "P", "P"}));
    EXPECT_EQ(Colour(m, 0, 2), QColor(139, 186, 0));
    EXPECT_EQ(Colour(m, 1, 2), QColor(139, 186, 0)); // no mode of its own: the Radio row's letter and colour
    EXPECT_EQ(Colour(m, 1, 0), QColor(139, 186, 0));
    EXPECT_EQ(Colour(m, 2, 0), QColor(255, 0, 0));
    EXPECT_EQ(Cell(m, 2, 1), "* F *");
    EXPECT_EQ(Colour(m, 3, 0), QColor(255, 142, 70));
    EXPECT_EQ(Cell(m, 2, 3), " 100");
    EXPECT_EQ(Cell(m, 2, 4), " 100");
    const auto& u = m.Usage().seconds;
    EXPECT_EQ(u[0], 2); // Power
    EXPECT_EQ(u[1], 1); // Radio
    EXPECT_EQ(m.Usage().Total(), 3);

    // Sorted by Mode, the row keeps what it showed in file order.
    m.SortListByColumn(2);
    EXPECT_EQ(Column(m, 2), (QStringList{"P", "P", "R", "R"}));
    EXPECT_EQ(m.RecordAt(3), 1u);
    EXPECT_EQ(Colour(m, 3, 2), QColor(139, 186, 0));
}

// The keys of a column in the order shown must never decrease (or increase, descending).
template <class Key>
void ExpectOrdered(const std::vector<Key>& keys, bool descending)
{
    for (size_t i = 1; i < keys.size(); ++i)
        if (descending ? keys[i - 1] < keys[i] : keys[i] < keys[i - 1]) {
            ADD_FAILURE() << "out of order at row " << i;
            return;
        }
}

TEST(LocatorListModel, HeaderClicksSortByTypedKeysToggleAndStayStable)
{
    const LocatorFile f;
    LocatorListModel m;
    m.SetStore(f.store);
    m.Fill(DaySelection::All());
    const int n = m.rowCount();
    const int sens = 3;
    auto sensKeys = [&] {
        std::vector<int> k;
        for (int r = 0; r < n; ++r) k.push_back(Cell(m, r, sens).trimmed().toInt());
        return k;
    };
    EXPECT_EQ(m.SortColumn(), -1);

    // First click ascending, by number (" 9" before " 10"), rows of equal keys in file order.
    EXPECT_EQ(m.SortListByColumn(sens), Qt::AscendingOrder);
    EXPECT_EQ(m.SortColumn(), sens);
    std::vector<int> k = sensKeys();
    ExpectOrdered(k, false);
    for (int r = 1; r < n; ++r)
        if (k[size_t(r)] == k[size_t(r - 1)]) {
            ASSERT_LT(m.RecordAt(r - 1), m.RecordAt(r)) << "row " << r;
        }
    // The same header again: descending, equal keys still in file order.
    EXPECT_EQ(m.SortListByColumn(sens), Qt::DescendingOrder);
    k = sensKeys();
    ExpectOrdered(k, true);
    for (int r = 1; r < n; ++r)
        if (k[size_t(r)] == k[size_t(r - 1)]) {
            ASSERT_LT(m.RecordAt(r - 1), m.RecordAt(r)) << "row " << r;
        }
    // And back; a selected row follows its record.
    const QPersistentModelIndex selected = m.index(1234, 2);
    const std::uint32_t selectedRecord = m.RecordAt(1234);
    EXPECT_EQ(m.SortListByColumn(sens), Qt::AscendingOrder);
    ASSERT_TRUE(selected.isValid());
    EXPECT_EQ(m.RecordAt(selected.row()), selectedRecord);
    EXPECT_EQ(selected.column(), 2);
    ExpectOrdered(sensKeys(), false);

    // Every record is still there once, showing its own texts.
    std::vector<std::uint32_t> seen;
    for (int r = 0; r < n; ++r) seen.push_back(m.RecordAt(r));
    std::sort(seen.begin(), seen.end());
    for (int r = 0; r < n; ++r) ASSERT_EQ(seen[size_t(r)], std::uint32_t(r));
    for (int r : {0, n / 2, n - 1}) {
        const QByteArray& line = f.records[m.RecordAt(r)];
        EXPECT_EQ(Cell(m, r, 0), QString::fromLatin1(line.left(2) + "/" + line.mid(2, 2) + "/" + line.mid(4, 2) + "   " +
                                                     line.mid(6, 2) + ":" + line.mid(8, 2) + ":" + line.mid(10, 2)));
    }

    // Date: newest first on the second click of its own.
    EXPECT_EQ(m.SortListByColumn(0), Qt::AscendingOrder);
    EXPECT_EQ(m.RecordAt(0), 0u);
    EXPECT_EQ(m.SortListByColumn(0), Qt::DescendingOrder);
    EXPECT_EQ(m.RecordAt(0), std::uint32_t(n - 1));

    // A later fill (a day of the Day view) keeps the sort in force.
    const QDate day = f.perDay().begin()->first;
    m.Fill(DaySelection::Day(day));
    ASSERT_GT(m.rowCount(), 1);
    EXPECT_GT(m.RecordAt(0), m.RecordAt(1));
    EXPECT_EQ(m.SortColumn(), 0);
}

TEST(LocatorListModel, DatesSortAsDatesAcrossYears)
{
    // Out of date order in the file, and across a new year: never as the texts "DD/MM/YY".
    const Lines records = {Loc("020124", "000000"), Loc("311223", "235959"), Loc("010224", "120000"),
                           Loc("311223", "100000")};
    LocatorListModel m;
    m.SetStore(StoreOf("A,ERQ4,1", records));
    m.Fill(DaySelection::All());
    m.SortListByColumn(0);
    EXPECT_EQ(Column(m, 0), (QStringList{"31/12/23   10:00:00", "31/12/23   23:59:59", "02/01/24   00:00:00",
                                         "01/02/24   12:00:00"}));
}

TEST(LocatorListModel, AShorterLoadShowsNothingOfALongerOne)
{
    const Lines eight = kx::sim::GenerateLocatorRecords(8, QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
    const Lines five = kx::sim::GenerateLocatorRecords(5, QDateTime(QDate(2024, 6, 2), QTime(9, 0)));
    LocatorListModel m;
    m.SetStore(StoreOf("A,ERQ4,1", eight));
    m.Fill(DaySelection::All());
    m.SortListByColumn(3);
    EXPECT_EQ(m.rowCount(), 8);
    m.SetStore(StoreOf("A,ERQ4,1", five));
    EXPECT_EQ(m.rowCount(), 0);
    m.Fill(DaySelection::All());
    EXPECT_EQ(m.rowCount(), 5);
    for (int r = 0; r < 5; ++r) EXPECT_TRUE(Cell(m, r, 0).startsWith("02/06/24")) << r;
    EXPECT_EQ(m.Usage().Total(), 5);
}

TEST(LocatorListModel, NoRecordsNoRows)
{
    LocatorListModel m;
    m.SetStore(StoreOf("A,ERQ4,1", {"too short", "also-not-a-record-because-of-the-comma,,,,,,,,,,"}));
    const FillSummary s = m.Fill(DaySelection::All());
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(s.rows, 0u);
    EXPECT_EQ(kx::ShowingCaption(s.firstDate, s.lastDate), "View Data - Showing:    -  ");
    EXPECT_EQ(m.SortListByColumn(0), Qt::AscendingOrder); // nothing to sort, nothing breaks
    // Without any store at all.
    LocatorListModel none;
    EXPECT_EQ(none.Fill(DaySelection::FirstDayOf(2024, 3)).rows, 0u);
}

// ---- transmitter -------------------------------------------------------------------------------

TEST(TxListModel, AllAndDayListsWithTheirModeTimes)
{
    // Day 1: Power On and Off, Connected, an hour. Day 2: an Induced run of 30 minutes that ends on
    // a Power Off.
    const Lines records = {Tx("010323", "080000", '0'), Tx("010323", "083000", '3', '0', "2D"),
                           Tx("010323", "090000", 'F'), Tx("020323", "100000", '0', '6'),
                           Tx("020323", "103000", 'F', '6')};
    TxListModel m;
    m.SetStore(StoreOf("T,Bob,EVN,00001234", records));
    EXPECT_EQ(m.columnCount(), 12);
    FillSummary s = m.Fill(DaySelection::All());
    EXPECT_EQ(m.rowCount(), 5);
    EXPECT_EQ(s.firstDate, "01/03/23");
    EXPECT_EQ(s.lastDate, "02/03/23");
    EXPECT_EQ(m.Times().connected, 3600);
    EXPECT_EQ(m.Times().induced, 1800);
    EXPECT_EQ(Cell(m, 0, 0), "01/03/23   08:00:00");
    EXPECT_EQ(Cell(m, 0, 3), "Power On");
    EXPECT_EQ(Cell(m, 1, 3), "Battery State");
    EXPECT_EQ(Cell(m, 3, 7), "Induced");

    s = m.Fill(DaySelection::FirstDayOf(2023, 3));
    EXPECT_EQ(s.day, QDate(2023, 3, 1));
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.Times().connected, 3600);
    EXPECT_EQ(m.Times().induced, 0);

    s = m.Fill(DaySelection::Day(QDate(2023, 3, 2)));
    EXPECT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.Times().connected, 0);
    EXPECT_EQ(m.Times().induced, 1800);

    s = m.Fill(DaySelection::FirstDayOf(2023, 4));
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.Times().Total(), 0);
    EXPECT_EQ(kx::ShowingCaption(s.firstDate, s.lastDate), "View Data - Showing:    -  ");
}

TEST(TxListModel, SortedRowsKeepWhatTheyCarryFromTheRowsBefore)
{
    const Lines records = kx::sim::GenerateTransmitterRecords(3000, QDateTime(QDate(2024, 2, 1), QTime(8, 0)), 3);
    TxListModel m;
    m.SetStore(StoreOf("T,Bob,EVN,00001234", records));
    m.Fill(DaySelection::All());
    const int n = m.rowCount();
    ASSERT_EQ(n, 3000);
    // The texts of each record in file order.
    std::vector<QStringList> byRecord(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < m.columnCount(); ++c) byRecord[m.RecordAt(r)] << Cell(m, r, c);

    // The list starts as sorted by date ascending: the first click on Date gives newest first.
    EXPECT_EQ(m.SortListByColumn(0), Qt::DescendingOrder);
    EXPECT_EQ(m.RecordAt(0), std::uint32_t(n - 1));
    EXPECT_EQ(m.SortListByColumn(0), Qt::AscendingOrder);
    EXPECT_EQ(m.RecordAt(0), 0u);
    // Power: ascending at its first click, as numbers; the Date column loses its sort.
    const int power = 5;
    EXPECT_EQ(m.SortListByColumn(power), Qt::AscendingOrder);
    EXPECT_EQ(m.SortColumn(), power);
    std::vector<int> keys;
    for (int r = 0; r < n; ++r) keys.push_back(Cell(m, r, power).isEmpty() ? 0 : Cell(m, r, power).toInt());
    ExpectOrdered(keys, false);
    for (int r = 0; r < n; ++r) {
        QStringList shown;
        for (int c = 0; c < m.columnCount(); ++c) shown << Cell(m, r, c);
        ASSERT_EQ(shown, byRecord[m.RecordAt(r)]) << "row " << r;
    }
}

TEST(TxListModel, VoltsFollowTheUsersDecimalSeparator)
{
    const Lines records = {Tx("010323", "080000", '3', '0', "2D")};
    TxListModel m;
    m.SetStore(StoreOf("T,Bob,EVN,00001234", records));
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    m.Fill(DaySelection::All());
    EXPECT_EQ(Cell(m, 0, 11), "2,00V");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(Cell(m, 0, 11), "2.00V");
    QLocale::setDefault(saved);
}

} // namespace
