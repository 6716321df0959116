/*
 * Builds the command texts the program sends to the device and reads its replies into fields,
 * kinds, depths, dates, times and clock differences, with no port or window involved. Identity,
 * alarm zone and clock replies each have a reader and a Complete check that look for the same
 * marker, so the check says when every byte the reader takes has arrived. The identity reply is
 * cut at fixed offsets from its "#X", one place further on for transmitters and generators. User
 * names pass through the character filter and the 32-character padding before CmdSetUser puts them
 * on the line.
 */
#include "link/Protocol.h"

#include <algorithm>
#include <cstdlib>

namespace kx {

namespace {

// Offsets from the "#" of "#X"; fields of transmitters and generators stand one further on.
constexpr int kUserAt = 2, kUserLen = 32;
// The fields touch: user 2..33, model 34..41 and serial 42..49. A locator reply is whole at 50
// bytes from "#"; a shifted one needs 51.
constexpr int kModelAt = 34, kModelLen = 8;
constexpr int kSerialAt = 42, kSerialLen = 8;

// Control characters are dropped like the fill: a field never shows a line end.
QString Field(const QByteArray& text, int at, int len)
{
    // mid clips at the end of the text, so a reply that stops early gives a shorter or empty field
    // rather than failing.
    QString f = QString::fromLatin1(text.mid(at, len)).remove('_');
    f.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return f;
}

// Pads to at least two digits, so 7 gives "07"; it never cuts a value, which is why callers pass
// the year modulo 100.
QString Two(int v) { return QString::number(v).rightJustified(2, '0'); }

bool DigitsAt(const QString& s, std::initializer_list<int> at)
{
    // An index past the end counts as a non-digit, so a short string fails here rather than being
    // read out of range.
    for (int i : at)
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Expects both digits to have been checked by DigitsAt: "09" gives 9.
int TwoAt(const QString& s, int i) { return (s[i].unicode() - '0') * 10 + (s[i + 1].unicode() - '0'); }

} // namespace

DeviceKind KindFromModel(const QString& model)
{
    // "EVN" is tested first, so a model code holding both words reads as a transmitter.
    if (model.contains("EVN")) return DeviceKind::Transmitter;
    if (model.contains("TKW")) return DeviceKind::SignalGenerator;
    return DeviceKind::Locator;
}

QString DeviceKindText(DeviceKind kind)
{
    switch (kind) {
    case DeviceKind::Transmitter: return QStringLiteral("Transmitter");
    case DeviceKind::SignalGenerator: return QStringLiteral("TKW");
    case DeviceKind::Locator: break;
    }
    return QStringLiteral("Locator");
}

std::optional<DeviceIdentity> ParseDeviceIdentity(const QByteArray& reply)
{
    // Bytes before the first "#X", such as echo or noise, are ignored.
    const qsizetype at = reply.indexOf("#X");
    if (at < 0) return std::nullopt;
    const QByteArray t = reply.mid(at);
    DeviceIdentity id;
    id.text = QString::fromLatin1(t);
    // Only the model field of the shifted layout can tell a transmitter or generator; a locator's
    // bytes at that place are the rest of its model code and the first of its serial number.
    id.kind = KindFromModel(Field(t, kModelAt + 1, kModelLen));
    // When the shifted model field starts with "EVN", user, model and serial are read from 3, 35
    // and 43 instead of 2, 34 and 42.
    const int shift = id.kind == DeviceKind::Locator ? 0 : 1;
    id.user = Field(t, kUserAt + shift, kUserLen);
    id.model = Field(t, kModelAt + shift, kModelLen);
    id.serialNo = Field(t, kSerialAt + shift, kSerialLen);
    return id;
}

bool IdentityReplyComplete(const QByteArray& reply)
{
    const qsizetype at = reply.indexOf("#X");
    if (at < 0) return false;
    const qsizetype len = reply.size() - at;
    // The kind can only be decided once the shifted model field is there (43 bytes). The serial
    // then ends at 50 for a locator or 51 otherwise.
    if (len < kModelAt + 1 + kModelLen) return false;
    const auto id = ParseDeviceIdentity(reply);
    const int shift = id->kind == DeviceKind::Locator ? 0 : 1;
    return len >= kSerialAt + shift + kSerialLen;
}

// Takes the three characters after the first, so "XRQ2..." gives "RQ2".
QString LocatorRange(const QString& model) { return model.mid(1, 3); }

bool IsRq2Model(const QString& model) { return model.contains("RQ2"); }

bool IsNoDataModel(const QString& model) { return model.contains("ND") || model.contains("nd"); }

AlarmZoneReading ParseAlarmZoneReply(const QByteArray& reply)
{
    AlarmZoneReading r;
    const qsizetype at = reply.indexOf("#&Z");
    // With no "#&Z" the reading stays NoReply with depth -1.
    if (at < 0) return r;
    // "#&Z" takes three places, so this is the third character after the marker. When it is
    // missing, '\0' falls through to CannotSet.
    const char c = at + 6 < reply.size() ? reply[at + 6] : '\0';
    if (c >= '0' && c <= '4') {
        r.result = AlarmZoneReading::Result::Depth;
        r.depth = c - '0';
    } else if (c == 'T') {
        r.result = AlarmZoneReading::Result::Depth;
        r.depth = 4;
    } else {
        r.result = AlarmZoneReading::Result::CannotSet;
    }
    return r;
}

bool AlarmZoneReplyComplete(const QByteArray& reply)
{
    const qsizetype at = reply.indexOf("#&Z");
    return at >= 0 && at + 6 < reply.size();
}

QTime ParseDeviceTime(const QString& text)
{
    // Only the six digit positions are checked, not the separators. QTime then rejects values out
    // of range, such as an hour of 25.
    if (text.size() != 8 || !DigitsAt(text, {0, 1, 3, 4, 6, 7})) return {};
    return QTime(TwoAt(text, 0), TwoAt(text, 3), TwoAt(text, 6));
}

QDate ParseDeviceDate(const QString& text)
{
    if (text.size() != 8 || !DigitsAt(text, {0, 1, 3, 4, 6, 7})) return {};
    const int yy = TwoAt(text, 6);
    // A yy of 29 gives 2029 and 30 gives 1930. A day or month out of range leaves the QDate
    // invalid.
    return QDate((yy < 30 ? 2000 : 1900) + yy, TwoAt(text, 3), TwoAt(text, 0));
}

ClockReading ParseClockReply(const QByteArray& reply)
{
    ClockReading r;
    const qsizetype t = reply.indexOf("#T"), d = reply.indexOf("#D");
    if (t < 0 || d < 0) return r;
    r.markers = true;
    r.timeText = QString::fromLatin1(reply.mid(t + 2, 8));
    r.dateText = QString::fromLatin1(reply.mid(d + 2, 8));
    // A stopped clock's time is not parsed, so time stays invalid and Readable is false.
    r.stopped = r.timeText.endsWith('e');
    if (!r.stopped) r.time = ParseDeviceTime(r.timeText);
    r.date = ParseDeviceDate(r.dateText);
    return r;
}

bool ClockReplyComplete(const QByteArray& reply)
{
    const qsizetype t = reply.indexOf("#T"), d = reply.indexOf("#D");
    // Each marker needs its own two characters plus eight after it.
    return t >= 0 && d >= 0 && reply.size() >= t + 10 && reply.size() >= d + 10;
}

ClockDifference CompareClock(const QDateTime& pc, const QTime& deviceTime, const QDate& deviceDate)
{
    ClockDifference c;
    const QTime p = pc.time();
    // Only hours and minutes take part; seconds are dropped from both clocks.
    const qint64 timeOfDay = (p.hour() * 60 + p.minute()) - (deviceTime.hour() * 60 + deviceTime.minute());
    // Device 23:59 against PC 00:01 the next day: timeOfDay = 1 - 1439 = -1438, daysTo = 1, total
    // = 1440 - 1438 = 2, which falls within the tolerance below.
    const qint64 total = deviceDate.daysTo(pc.date()) * 1440 + timeOfDay;
    if (total >= -2 && total <= 2) return c;
    // Integer division truncates toward zero, so minutes keep the sign of total: -1500 gives days
    // -1 and minutes -60.
    c.days = total / 1440;
    c.minutes = int(total - c.days * 1440);
    // Judged on the time of day alone. Device 10:00 on the previous day against PC 10:01 gives
    // total 1441 but timeOfDay 1, so only setDate is true.
    c.setTime = timeOfDay > 2 || timeOfDay < -2;
    c.setDate = deviceDate != pc.date();
    return c;
}

QString TimeCorrectionReport(int minutes, const QString& kindText)
{
    // The sign is carried by the word, so the number is shown without its minus.
    if (minutes < 0)
        return "subtracting " + QString::number(std::abs(minutes)) + " minute(s) from the " + kindText + " time.";
    return "adding " + QString::number(minutes) + " minute(s) to the " + kindText + " time.";
}

QString DateCorrectionReport(qint64 days, const QString& kindText)
{
    if (days < 0) return "subtracting " + QString::number(-days) + " day(s) from the " + kindText + " date.";
    return "adding " + QString::number(days) + " day(s) to the " + kindText + " date.";
}

QString TimeCorrectionMessage(const QString& report, const QString& kindText)
{
    return "Information\r\n\r\nThe " + kindText +
           " time was more than two minutes different to the time held by this PC.\r\n\r\nThe time on the " +
           kindText + " has been updated by " + report;
}

QString DateCorrectionMessage(const QString& report, const QString& kindText)
{
    return "Information\r\n\r\nThe Locator/Transmitter date was more than one day different to the date held "
           "by this PC.\r\n\r\nThe date on the " +
           kindText + " has been updated by " + report;
}

QString StoppedClockMessage()
{
    return "The clock in this unit has stopped. An attempt will now be made to restart it. If you see this "
           "message again next time you connect, this was unsuccessful\r\n\r\n"
           "This could indicate that the backup battery is running low.\r\n\r\n"
           "Please refer immediately to your service agent or Kestrix Customer Service.";
}

QString DeviceFieldText(QString text)
{
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return text.trimmed();
}

QString MonitorText(const QByteArray& block)
{
    QString text = QString::fromLatin1(block);
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control && c != u'\r' && c != u'\n') c = u' ';
    return text;
}

QString FirmwareVersionShown(const QString& reply, bool transmitterOrGenerator)
{
    if (!transmitterOrGenerator) return DeviceFieldText(reply);
    // Copies the reply so that every "#FVVer-" can be removed before trimming.
    return DeviceFieldText(QString(reply).remove("#FVVer-"));
}

QString DeviceDateText(const QDate& d) { return Two(d.day()) + "/" + Two(d.month()) + "/" + Two(d.year() % 100); }

QString DeviceTimeText(const QTime& t) { return Two(t.hour()) + ":" + Two(t.minute()) + ":" + Two(t.second()); }

// Longer names are cut to 32 characters and shorter ones are padded with blanks.
QString PadUserName(const QString& user) { return user.left(32).leftJustified(32, ' '); }

QString UserCharsText(int length)
{
    const int left = 32 - length;
    // A name longer than 32 gives a negative count without the blank: 35 characters gives "--3 -".
    return "-" + (left >= 0 ? " " + QString::number(left) : QString::number(left)) + " -";
}

bool DeviceStoresCharacter(QChar c)
{
    const char16_t u = c.unicode();
    // Leaves out C0, DEL and the C1 range 0x80-0x9F, as well as anything above 0xFF.
    return (u >= 0x20 && u <= 0x7E) || (u >= 0xA0 && u <= 0xFF);
}

UserNameEdit FilterUserNameEdit(const QString& text, int caret)
{
    // The caret is first clamped into the text, so an out-of-range caret cannot move past either
    // end.
    UserNameEdit e{QString(), std::clamp(caret, 0, int(text.size())), false};
    // What the device cannot store goes wherever it stands (typed or pasted), so that the box
    // holds exactly the text that is sent and written into data files and their names.
    e.text.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (DeviceStoresCharacter(text[i])) {
            e.text += text[i];
        } else {
            e.removed = true;
            // Each removed character before the caret moves it left by one: "a\tb" with caret 3
            // becomes "ab" with caret 2.
            if (i < caret) --e.caret;
        }
    }
    const int c = e.caret;
    // Only the character just typed before the caret is checked: typing "." after "ab" gives back
    // "ab" with caret 2.
    if (c > 0 && c <= e.text.size() && QStringLiteral("*/\\?:.").contains(e.text[c - 1])) {
        e.text.remove(c - 1, 1);
        e.caret = c - 1;
        e.removed = true;
    }
    return e;
}

QByteArray CmdIdentify() { return "#X"; }
QByteArray CmdAlarmZoneQuery() { return "#&Z"; }
QByteArray CmdClockQuery() { return "#AE"; }
QByteArray CmdFirmwareVersion() { return "#FV"; }
QByteArray CmdSetTime(const QTime& t) { return "#TS" + DeviceTimeText(t).toLatin1(); }
QByteArray CmdSetDate(const QDate& d) { return "#DS" + DeviceDateText(d).toLatin1(); }
// One byte per character: characters outside Latin-1 go out as "?".
QByteArray CmdSetUser(const QString& user) { return "#FT" + PadUserName(user).toLatin1(); }
// Any int goes out in decimal. No range is enforced here.
QByteArray CmdSetAlarmZone(int depth) { return "#&H" + QByteArray::number(depth); }

QByteArray CmdDateRange(const QDate& from, const QDate& to, bool noDataModel)
{
    return QByteArray(noDataModel ? "#ND" : "#DD") + DeviceDateText(from).toLatin1() + ":" +
           DeviceDateText(to).toLatin1();
}

QByteArray CmdStop() { return "#A"; }
QByteArray CmdClearMemory() { return "#CA"; }
QByteArray CmdResetMemoryPointer() { return "#FW0000"; }

QByteArray CmdSetSerialModel(const QString& serialNo, const QString& model)
{
    // leftJustified pads to 8 characters but does not cut longer text, which then goes out whole.
    return "#SS" + serialNo.leftJustified(8, ' ').toLatin1() + model.leftJustified(8, ' ').toLatin1();
}

QByteArray CmdEngineeringMode() { return "MM"; }
QByteArray CmdLoaderStart() { return "#@!"; }

} // namespace kx
