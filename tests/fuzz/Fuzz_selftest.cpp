// The device's answer to the self-test query, as any bytes on the line can make it. The first byte
// picks a locator or transmitter answer and whether the day asked for is the first line's.
#include "FuzzCheck.h"
#include "certificates/SelfTestCapture.h"
#include "certificates/SelfTestRecord.h"

#include <QByteArrayList>
#include <QDate>

using namespace kx;

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const bool transmitter = data[0] & 1;
    const QByteArray capture(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QByteArray dateKey = (data[0] & 2) ? RecordDayKey(capture.left(capture.indexOf('\n'))) : QByteArray("050326");

    const SelfTestReading r = ReadSelfTestCapture(capture, transmitter, dateKey);
    const qsizetype end = capture.indexOf('\x1a');
    const QByteArray answer = end < 0 ? capture : capture.left(end);
    KX_FUZZ_CHECK((r.outcome == SelfTestOutcome::Empty) == answer.isEmpty());
    KX_FUZZ_CHECK((r.outcome == SelfTestOutcome::Passed) == !r.passes.empty());
    if (transmitter)
        KX_FUZZ_CHECK(r.outcome == SelfTestOutcome::Passed || r.outcome == SelfTestOutcome::NotFound ||
                      r.outcome == SelfTestOutcome::Empty);
    else
        KX_FUZZ_CHECK(r.passes.size() <= 1);

    // Every pass is a record of the day asked for, its date and time written from its own digits.
    const QString day = QString::fromLatin1(dateKey.mid(0, 2) + '/' + dateKey.mid(2, 2) + '/' + dateKey.mid(4, 2));
    for (const SelfTestTime& t : r.passes) {
        KX_FUZZ_CHECK(dateKey.size() == 6 && t.date == day);
        KX_FUZZ_CHECK(t.time.size() == 8 && t.time[2] == ':' && t.time[5] == ':');
    }
    // A transmitter's passes are all its passed self-tests of the day.
    if (transmitter) {
        std::size_t passed = 0;
        // A line ends at CR, at LF or at CR LF; the empty line between CR and LF counts nothing.
        for (const QByteArray& line : QByteArray(answer).replace('\r', '\n').split('\n'))
            passed += RecordDayKey(line) == dateKey && IsPassedTransmitterSelfTest(line);
        KX_FUZZ_CHECK(passed == r.passes.size());
    }
    const SelfTestReport report = ReportFor(r.outcome);
    if (r.outcome == SelfTestOutcome::Passed) KX_FUZZ_CHECK(report.message.isEmpty() && report.flash.isEmpty());
    else KX_FUZZ_CHECK(!report.message.isEmpty() || !report.flash.isEmpty());

    // A day key that is a real date comes back from the query's own day key.
    const QDate asked(2000 + dateKey.mid(4, 2).toInt(), dateKey.mid(2, 2).toInt(), dateKey.left(2).toInt());
    if (asked.isValid() && dateKey.size() == 6 && QByteArray::number(dateKey.toInt()).rightJustified(6, '0') == dateKey) {
        KX_FUZZ_CHECK(SelfTestDateKey(asked) == dateKey);
        const QByteArray query = SelfTestQueryCommand(QString::fromLatin1(capture.left(8)), asked);
        KX_FUZZ_CHECK(query.size() == 20 && (query.startsWith("#DD") || query.startsWith("#ND")));
    }
    return 0;
}
