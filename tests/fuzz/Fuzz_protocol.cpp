// Device replies: identity, alarm zone and clock replies, the firmware version, and the user name
// filter, as any bytes on the line can make them.
#include "FuzzCheck.h"
#include "datafile/FileTitle.h"
#include "link/Protocol.h"

#include <QDateTime>

using namespace kx;

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char*>(data), qsizetype(size));

    const auto id = ParseDeviceIdentity(reply);
    KX_FUZZ_CHECK(id.has_value() == reply.contains("#X"));
    if (IdentityReplyComplete(reply)) {
        KX_FUZZ_CHECK(id.has_value());
        KX_FUZZ_CHECK(id->model.size() <= 8 && id->serialNo.size() <= 8 && id->user.size() <= 32);
    }
    if (id) {
        (void)DeviceKindText(id->kind);
        (void)LocatorRange(id->model);
        (void)IsRq2Model(id->model);
        (void)IsNoDataModel(id->model);
        KX_FUZZ_CHECK(PadUserName(id->user).size() == 32);
        KX_FUZZ_CHECK(CmdSetUser(id->user).size() == 35);
        // The data file is named from these fields: one file name, whatever the device sent.
        const QString title = BuildFileTitle("DD", id->kind, {id->model, id->serialNo, id->user});
        KX_FUZZ_CHECK(!title.contains('/') && !title.contains(QChar(0)));
    }

    const AlarmZoneReading zone = ParseAlarmZoneReply(reply);
    if (AlarmZoneReplyComplete(reply)) KX_FUZZ_CHECK(zone.result != AlarmZoneReading::Result::NoReply);
    if (zone.result == AlarmZoneReading::Result::Depth) KX_FUZZ_CHECK(zone.depth >= 0 && zone.depth <= 4);

    const ClockReading clock = ParseClockReply(reply);
    (void)ClockReplyComplete(reply);
    if (clock.Readable()) {
        const QDateTime pc(QDate(2024, 3, 5), QTime(12, 0, 30));
        const ClockDifference d = CompareClock(pc, clock.time, clock.date);
        KX_FUZZ_CHECK(d.minutes >= -1439 && d.minutes <= 1439);
        // Whatever is set is also reported.
        KX_FUZZ_CHECK(!(d.setTime || d.setDate) || d.ReportTime() || d.ReportDate());
        (void)TimeCorrectionMessage(TimeCorrectionReport(d.minutes, "Locator"), "Locator");
        (void)DateCorrectionMessage(DateCorrectionReport(d.days, "Locator"), "Locator");
        KX_FUZZ_CHECK(CmdSetTime(clock.time).size() == 11);
        KX_FUZZ_CHECK(CmdSetDate(clock.date).size() == 11 || clock.date.year() > 2099);
    }

    const QString text = QString::fromLatin1(reply);
    (void)FirmwareVersionShown(text, true);
    (void)FirmwareVersionShown(text, false);
    (void)ParseDeviceTime(text.left(8));
    (void)ParseDeviceDate(text.right(8));
    // The caret anywhere around the text, also outside it.
    const int caret = size > 0 ? int(data[0]) - 64 : 0;
    const UserNameEdit e = FilterUserNameEdit(text, caret);
    // Every character the device cannot store goes, and at most one it can (the one before the
    // caret); what stays keeps its order.
    KX_FUZZ_CHECK(e.text.size() <= text.size());
    KX_FUZZ_CHECK(e.removed == (e.text.size() < text.size()));
    KX_FUZZ_CHECK(e.caret >= 0 && e.caret <= e.text.size());
    qsizetype stored = 0, kept = 0;
    for (const QChar c : text) {
        if (!DeviceStoresCharacter(c)) continue;
        ++stored;
        if (kept < e.text.size() && e.text[kept] == c) ++kept;
    }
    KX_FUZZ_CHECK(kept == e.text.size());
    KX_FUZZ_CHECK(stored - e.text.size() <= 1);
    for (const QChar c : e.text) KX_FUZZ_CHECK(DeviceStoresCharacter(c));
    (void)UserCharsText(int(text.size()));
    return 0;
}
