// The self-test query and the reading of the device's answer.
#include "certificates/SelfTestCapture.h"

#include "SelfTestSim.h"
#include "common/LineEnds.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace kx;
using kx::sim::LocatorRecordAt;
using kx::sim::TransmitterRecordAt;

namespace {

const QDate kDay(2026, 12, 5);
const QByteArray kKey = "051226";

// Loc builds one locator record at the given moment with a status letter, and Tx builds one
// transmitter record with its event/status/data text, both through the sim helpers.
QByteArray Loc(const QDate& d, const QTime& t, char letter) { return LocatorRecordAt(QDateTime(d, t), letter); }
QByteArray Tx(const QDate& d, const QTime& t, const QByteArray& esd) { return TransmitterRecordAt(QDateTime(d, t), esd); }

// Each record gets a CRLF, then the 0x1a end mark follows, then `after`, so a test can put bytes
// past the end mark; with no records the answer is the end mark alone.
QByteArray Answer(const std::vector<QByteArray>& records, const QByteArray& after = {})
{
    QByteArray out;
    for (const QByteArray& r : records) out += r + "\r\n";
    return out + "\x1a" + after;
}

} // namespace

TEST(SelfTestQuery, CommandAndKeyAlwaysUseTheDevicesForm)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // writes dates as 05.12.26
    // Under a German default locale the key and date text still come out as day, month and
    // two-digit year with slashes, for example 2009-03-07 gives "07/03/09".
    EXPECT_EQ(SelfTestDateKey(kDay), "051226");
    EXPECT_EQ(SelfTestDateText(QDate(2009, 3, 7)), "07/03/09");
    // Only a model ending in "ND" or "nd" gets the #ND command; mixed case such as "Nd" falls back
    // to #DD, and the date text is written twice around a colon.
    const std::pair<QString, QByteArray> cases[] = {
        {"ARQ4", "#DD05/12/26:05/12/26"},
        {"ARQ4ND", "#ND05/12/26:05/12/26"},
        {"brq2nd", "#ND05/12/26:05/12/26"},
        {"ERQ2Nd", "#DD05/12/26:05/12/26"}, // neither "ND" nor "nd"
        {"EVN", "#DD05/12/26:05/12/26"},
    };
    // The model is streamed so that a failing case names itself.
    for (const auto& [model, command] : cases) EXPECT_EQ(SelfTestQueryCommand(model, kDay), command) << model.toStdString();
    QLocale::setDefault(saved);
}

TEST(SelfTestReading, LocatorDays)
{
    const QDate other = kDay.addDays(-1);
    struct Case {
        const char* what;
        std::vector<QByteArray> records;
        SelfTestOutcome outcome;
        SelfTestTime pass;
    };
    // A P on the day wins whatever its order with F, and its own time is reported; otherwise the
    // last result decides (F then G is NoPassGood, G then F is Failed); B is Bad, '0' or a short
    // line of the day is Unknown, only other days is NotFound, and no records at all is Empty.
    const Case cases[] = {
        {"F then P", {Loc(kDay, QTime(9, 0), 'F'), Loc(kDay, QTime(9, 5, 10), 'P')}, SelfTestOutcome::Passed,
         {"05/12/26", "09:05:10"}},
        {"P then F", {Loc(kDay, QTime(9, 5, 10), 'P'), Loc(kDay, QTime(9, 6), 'F')}, SelfTestOutcome::Passed,
         {"05/12/26", "09:05:10"}},
        {"F then G", {Loc(kDay, QTime(9, 0), 'F'), Loc(kDay, QTime(9, 1), 'G')}, SelfTestOutcome::NoPassGood, {}},
        {"G then F", {Loc(kDay, QTime(9, 0), 'G'), Loc(kDay, QTime(9, 1), 'F')}, SelfTestOutcome::Failed, {}},
        {"B", {Loc(kDay, QTime(9, 0), 'B')}, SelfTestOutcome::Bad, {}},
        {"status 0", {Loc(kDay, QTime(9, 0), '0')}, SelfTestOutcome::Unknown, {}},
        {"short line of the day", {"051226090000001512811230"}, SelfTestOutcome::Unknown, {}},
        {"other days only", {Loc(other, QTime(9, 0), 'P'), Loc(kDay.addDays(1), QTime(9, 0), 'F')},
         SelfTestOutcome::NotFound, {}},
        {"other day's pass after the day's fail", {Loc(kDay, QTime(9, 0), 'F'), Loc(kDay.addDays(1), QTime(9, 0), 'P')},
         SelfTestOutcome::Failed, {}},
        {"nothing but the end mark", {}, SelfTestOutcome::Empty, {}},
    };
    for (const Case& c : cases) {
        // false selects locator reading, and passes are checked only for Passed cases.
        const SelfTestReading r = ReadSelfTestCapture(Answer(c.records), false, kKey);
        EXPECT_EQ(r.outcome, c.outcome) << c.what;
        if (c.outcome == SelfTestOutcome::Passed) {
            ASSERT_EQ(r.passes.size(), 1u) << c.what;
            EXPECT_EQ(r.passes[0], c.pass) << c.what;
        }
    }
}

TEST(SelfTestReading, EndMarkEndsTheAnswer)
{
    // What follows the end mark (the next answer's bytes, noise) is not read.
    const QByteArray capture = Answer({Loc(kDay, QTime(9, 0), 'F')}, Loc(kDay, QTime(9, 1), 'P') + "\r\n");
    // The P after the end mark would pass the day, so Failed shows that it was never read.
    EXPECT_EQ(ReadSelfTestCapture(capture, false, kKey).outcome, SelfTestOutcome::Failed);
    // An answer that starts with the end mark is Empty even though a pass follows it.
    EXPECT_EQ(ReadSelfTestCapture("\x1a" + Loc(kDay, QTime(9, 1), 'P'), false, kKey).outcome, SelfTestOutcome::Empty);
}

TEST(SelfTestReading, TransmitterListsEveryPassOfTheDayWithItsOwnDate)
{
    // Of these, only 08:00, 10:15:30 and 14:45 are passes of kDay; they are expected in record
    // order, each with its own date.
    const std::vector<QByteArray> records = {
        Tx(kDay.addDays(-1), QTime(23, 59, 59), "1000"), // another day's pass
        Tx(kDay, QTime(7, 59, 50), "0000"),
        Tx(kDay, QTime(8, 0, 0), "1000"),
        Tx(kDay, QTime(8, 30, 0), "1004"), // failed
        Tx(kDay, QTime(10, 15, 30), "1800"), // status nibble set, data byte clear: still a pass
        Tx(kDay, QTime(12, 0, 0), "2000"),   // not a self-test
        Tx(kDay, QTime(14, 45, 0), "1000"),
    };
    const SelfTestReading r = ReadSelfTestCapture(Answer(records), true, kKey);
    EXPECT_EQ(r.outcome, SelfTestOutcome::Passed);
    const std::vector<SelfTestTime> expected = {
        {"05/12/26", "08:00:00"}, {"05/12/26", "10:15:30"}, {"05/12/26", "14:45:00"}};
    EXPECT_EQ(r.passes, expected);
}

TEST(SelfTestReading, TransmitterWithoutAPass)
{
    // Failures with a nonzero data byte give NotFound rather than Failed when true selects
    // transmitter reading.
    const std::vector<QByteArray> failures = {Tx(kDay, QTime(8, 0), "1041"), Tx(kDay, QTime(8, 5), "1001")};
    EXPECT_EQ(ReadSelfTestCapture(Answer(failures), true, kKey).outcome, SelfTestOutcome::NotFound);
    EXPECT_EQ(ReadSelfTestCapture(Answer({}), true, kKey).outcome, SelfTestOutcome::Empty);
}

TEST(SelfTestReading, Reports)
{
    const QString flash = "A pass was not found for that date. Certificate NOT retrieved.";
    struct Case {
        SelfTestOutcome outcome;
        QString message;
        QString flash;
    };
    // The four outcomes that withhold a certificate share the same flash; NotFound has only the
    // flash, and Unknown and Empty have no flash.
    const Case cases[] = {
        {SelfTestOutcome::NotFound, {}, flash},
        {SelfTestOutcome::NoPassGood,
         "A pass was not recorded for that date but the last result was good. A new test needs to be performed "
         "before a certificate can be printed for that day.",
         flash},
        {SelfTestOutcome::Failed, "A Fail condition was recorded for that date. Certificate not retrieved.", flash},
        {SelfTestOutcome::Bad,
         "A 'BAD' status was recorded for that date. A new test needs to be performed before a certificate can be "
         "printed for that day.",
         flash},
        {SelfTestOutcome::Unknown,
         "No test result was found for that day. Please choose another. NOTE: Data may be corrupted, contact support.",
         {}},
        {SelfTestOutcome::Empty, "No test result was found for that day. Please choose another.", {}},
    };
    for (const Case& c : cases) {
        const SelfTestReport r = ReportFor(c.outcome);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.flash, c.flash);
    }
}

TEST(SelfTestReading, EveryLineEndStyle)
{
    const std::vector<QByteArray> locator = {Loc(kDay, QTime(9, 0), 'F'), Loc(kDay, QTime(9, 5, 10), 'P'),
                                             Loc(kDay, QTime(9, 6), 'F')};
    const std::vector<QByteArray> transmitter = {Tx(kDay, QTime(8, 0, 0), "1000"), Tx(kDay, QTime(8, 30, 0), "1004"),
                                                 Tx(kDay, QTime(14, 45, 0), "1000")};
    // Each line-end style must give the same outcome and passes as CRLF, and SCOPED_TRACE names
    // the style on failure.
    for (const auto& style : kx::test::LineEndStyles()) {
        SCOPED_TRACE(style.name);
        const SelfTestReading l = ReadSelfTestCapture(kx::test::JoinLines(locator, style) + "\x1a", false, kKey);
        EXPECT_EQ(l.outcome, SelfTestOutcome::Passed);
        EXPECT_EQ(l.passes, (std::vector<SelfTestTime>{{"05/12/26", "09:05:10"}}));
        const SelfTestReading t = ReadSelfTestCapture(kx::test::JoinLines(transmitter, style) + "\x1a", true, kKey);
        EXPECT_EQ(t.outcome, SelfTestOutcome::Passed);
        EXPECT_EQ(t.passes, (std::vector<SelfTestTime>{{"05/12/26", "08:00:00"}, {"05/12/26", "14:45:00"}}));
    }
}
