/*
 * Builds the day's query for the device and turns its captured answer into one outcome. Each
 * record is matched to the day by comparing its first six characters, taken by RecordDayKey, with
 * the key SelfTestDateKey makes, so both must keep the DDMMYY form. The record helpers then give
 * each matching record's time and result. ReportFor turns an outcome that made no certificate into
 * the user's message and status text.
 */
#include "certificates/SelfTestCapture.h"

#include "datafile/DataFileReader.h"

namespace kx {

namespace {
// Keeps the last two digits, zero-padded: 5 gives "05", 2026 gives "26".
QByteArray Two(int v) { return QByteArray::number(v % 100).rightJustified(2, '0'); }
} // namespace

QByteArray SelfTestDateKey(const QDate& day) { return Two(day.day()) + Two(day.month()) + Two(day.year()); }

QString SelfTestDateText(const QDate& day)
{
    return QString::fromLatin1(Two(day.day()) + "/" + Two(day.month()) + "/" + Two(day.year()));
}

QByteArray SelfTestQueryCommand(const QString& modelCaption, const QDate& day)
{
    // Only these two spellings count; a caption holding "Nd" asks with "#DD".
    const bool noData = modelCaption.contains(QLatin1String("ND")) || modelCaption.contains(QLatin1String("nd"));
    const QByteArray date = SelfTestDateText(day).toLatin1();
    return (noData ? "#ND" : "#DD") + date + ":" + date;
}

SelfTestReading ReadSelfTestCapture(const QByteArray& capture, bool transmitter, const QByteArray& dateKey)
{
    SelfTestReading r;
    // Bytes after the first end mark are dropped; without one the whole capture is read.
    const qsizetype end = capture.indexOf('\x1a');
    const QByteArray answer = end < 0 ? capture : capture.left(end);
    // Empty only when nothing precedes the mark; an answer with no record of the day keeps the
    // default NotFound.
    if (answer.isEmpty()) {
        r.outcome = SelfTestOutcome::Empty;
        return r;
    }
    // The device's lines are split as a data file's are.
    MemoryLineReader lines(answer);
    qsizetype offset = 0, length = 0;
    while (lines.ReadLine(offset, length)) {
        const QByteArray line = answer.sliced(offset, length);
        if (RecordDayKey(line) != dateKey) continue;
        if (transmitter) {
            // A transmitter's outcome turns Passed at its first pass and stays so; its other
            // records of the day change nothing.
            if (!IsPassedTransmitterSelfTest(line)) continue;
            r.passes.push_back(RecordTestTime(line));
            r.outcome = SelfTestOutcome::Passed;
            continue;
        }
        // A later record of the day overrides an earlier one, until the first pass.
        switch (LocatorSelfTestLetter(line)) {
        // The first pass returns at once, so later letters of the day cannot override it.
        case 'P':
            r.outcome = SelfTestOutcome::Passed;
            r.passes = {RecordTestTime(line)};
            return r;
        case 'F': r.outcome = SelfTestOutcome::Failed; break;
        case 'G': r.outcome = SelfTestOutcome::NoPassGood; break;
        case 'B': r.outcome = SelfTestOutcome::Bad; break;
        // Also reached by lines shorter than 32 characters, whose letter is 0.
        default: r.outcome = SelfTestOutcome::Unknown; break;
        }
    }
    return r;
}

SelfTestReport ReportFor(SelfTestOutcome outcome)
{
    switch (outcome) {
    case SelfTestOutcome::Passed: return {};
    case SelfTestOutcome::NotFound: return {{}, kNoPassFlash};
    case SelfTestOutcome::NoPassGood:
        return {"A pass was not recorded for that date but the last result was good. A new test needs to be "
                "performed before a certificate can be printed for that day.",
                kNoPassFlash};
    case SelfTestOutcome::Failed:
        return {"A Fail condition was recorded for that date. Certificate not retrieved.", kNoPassFlash};
    case SelfTestOutcome::Bad:
        return {"A 'BAD' status was recorded for that date. A new test needs to be performed before a certificate "
                "can be printed for that day.",
                kNoPassFlash};
    case SelfTestOutcome::Unknown:
        return {"No test result was found for that day. Please choose another. NOTE: Data may be corrupted, contact "
                "support.",
                {}};
    case SelfTestOutcome::Empty: return {"No test result was found for that day. Please choose another.", {}};
    }
    return {};
}

} // namespace kx
