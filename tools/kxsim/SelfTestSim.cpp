/*
 * Builds the fixed self-test record set described by SelfTestDays, and installs the handler for
 * the one-day record query. SelfTestRecords lists a day, a time and a state for each entry. It
 * turns each entry into a record through LocatorRecordAt or TransmitterRecordAt, which both start
 * with Stamp's ddMMyyhhmmss prefix. AddSelfTestCommands attaches one handler to both "#DD" and
 * "#ND". That handler reads the query's two dates and hands a date range to the device's record
 * stream.
 */
#include "SelfTestSim.h"

#include "Records.h"

namespace kx::sim {

namespace {

// Keeps the last two digits, zero-padded: 2024 gives "24" and 7 gives "07".
QByteArray Digits2(int v) { return QByteArray::number(v % 100).rightJustified(2, '0'); }

QByteArray Stamp(const QDateTime& t)
{
    const QDate d = t.date();
    const QTime h = t.time();
    return Digits2(d.day()) + Digits2(d.month()) + Digits2(d.year()) + Digits2(h.hour()) + Digits2(h.minute()) +
           Digits2(h.second());
}

QDate ParseDay(const QByteArray& s)
{
    // Only "dd/mm/yy" with slashes at positions 2 and 5 is read. Any other shape, a part that is
    // not a number, or a day or month that QDate rejects gives an invalid date.
    if (s.size() != 8 || s[2] != '/' || s[5] != '/') return {};
    bool ok1 = false, ok2 = false, ok3 = false;
    const int d = s.mid(0, 2).toInt(&ok1), m = s.mid(3, 2).toInt(&ok2), y = s.mid(6, 2).toInt(&ok3);
    return ok1 && ok2 && ok3 ? QDate(2000 + y, m, d) : QDate();
}

} // namespace

// The result is 57 characters: 12 of stamp, 19 fixed fields, the letter at column 32, 23 of empty
// position and two zeros.
QByteArray LocatorRecordAt(const QDateTime& t, char selfTest)
{
    // mode, frequency, bar graph, sensitivity, measurement, depth, swing, overload, blade and
    // paddle angles, then the self-test letter, no position, alarm zone off.
    return Stamp(t) + "00151281123" "00+00+00" + QByteArray(1, selfTest) + "0000.00000N00000.00000E" + "00";
}

QByteArray TransmitterRecordAt(const QDateTime& t, const QByteArray& eventStatusData)
{
    return Stamp(t) + eventStatusData;
}

std::vector<QByteArray> SelfTestRecords(Kind kind, const QDate& anchor)
{
    const SelfTestDays days{anchor};
    struct Entry {
        QDate day;
        QTime time;
        QByteArray what; // a locator's letter, or a transmitter's event, status and data
    };
    std::vector<Entry> entries;
    // Both lists run from the seventh day back to the anchor day, oldest first, so the records
    // come out in time order.
    if (kind == Kind::Locator) {
        entries = {
            {days.seventh(), QTime(12, 0, 0), "P"},
            {days.fifth(), QTime(9, 0, 0), "0"},
            {days.fourth(), QTime(9, 0, 0), "B"},
            {days.third(), QTime(9, 0, 0), "F"},
            {days.third(), QTime(9, 0, 1), "G"},
            {days.second(), QTime(16, 20, 0), "F"},
            {days.second(), QTime(16, 20, 1), "F"},
            {days.pass(), QTime(9, 0, 0), "F"},
            {days.pass(), QTime(9, 5, 10), "P"},
            {days.pass(), QTime(9, 10, 0), "F"},
        };
    } else {
        entries = {
            {days.seventh(), QTime(12, 0, 0), "1000"},
            {days.fifth(), QTime(7, 7, 7), "1000"},
            {days.fourth(), QTime(8, 0, 0), "0000"},
            {days.fourth(), QTime(8, 0, 5), "30B4"},
            {days.fourth(), QTime(17, 0, 0), "F000"},
            {days.third(), QTime(8, 0, 0), "1041"},
            {days.third(), QTime(8, 5, 0), "1001"},
            {days.second(), QTime(11, 0, 0), "0000"},
            {days.second(), QTime(11, 11, 11), "1000"},
            {days.second(), QTime(11, 30, 0), "30B4"},
            {days.pass(), QTime(7, 59, 50), "0000"},
            {days.pass(), QTime(8, 0, 0), "1000"},
            {days.pass(), QTime(8, 30, 0), "1004"},
            {days.pass(), QTime(10, 15, 30), "1000"},
            {days.pass(), QTime(12, 0, 0), "2040"},
            {days.pass(), QTime(14, 45, 0), "1000"},
            {days.pass(), QTime(18, 0, 0), "F000"},
        };
    }
    std::vector<QByteArray> records;
    for (const Entry& e : entries) {
        const QDateTime t(e.day, e.time);
        // A locator uses only the first character of what; a transmitter appends all four
        // characters after the stamp, for 16 in all.
        records.push_back(kind == Kind::Locator ? LocatorRecordAt(t, e.what[0]) : TransmitterRecordAt(t, e.what));
    }
    return records;
}

void AddSelfTestCommands(DeviceSim& sim, bool otherDays)
{
    auto answer = [otherDays](DeviceSim& d, const QByteArray& args) {
        // The arguments are two dates with one character between them, 17 in all: left(8) is the
        // first date and mid(9, 8) the second.
        const QDate from = ParseDay(args.left(8)), to = ParseDay(args.mid(9, 8));
        // Only a valid single day is widened, by one day on each side; any other range passes
        // through unchanged, invalid dates included.
        if (from.isValid() && from == to && otherDays) d.StartRecordStream(from.addDays(-1), to.addDays(1));
        else d.StartRecordStream(from, to);
    };
    sim.AddCommand("#DD", 17, answer);
    sim.AddCommand("#ND", 17, answer);
}

} // namespace kx::sim
