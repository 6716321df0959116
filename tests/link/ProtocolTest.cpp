// Readers of the device's replies and the exact bytes of every command.
#include "link/Protocol.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

// Pads with underscores to the given width and cuts anything longer, as the device fills its
// fields: "ARQ4" at width 8 becomes "ARQ4____".
QByteArray Pad(const QByteArray& s, int width) { return s.leftJustified(width, '_', true); }

// A reply as the device builds it: "#X", the kind's extra character, then three padded fields.
QByteArray Identity(const QByteArray& user, const QByteArray& model, const QByteArray& serial,
                    const QByteArray& extra = {})
{
    // Without the extra character the reply is 2 + 32 + 8 + 8 = 50 bytes; a transmitter's or
    // generator's extra character makes it 51.
    return "#X" + extra + Pad(user, 32) + Pad(model, 8) + Pad(serial, 8);
}

// Each case is a raw reply and the fields ParseDeviceIdentity has to read out of it.
TEST(DeviceIdentityTest, ReadsFieldsByKind)
{
    struct Case {
        const char* name;
        QByteArray reply;
        DeviceKind kind;
        QString user, model, serial;
    };
    // Bytes before "#X" are skipped, only the first answer in a reply counts, underscores are
    // removed while blanks stay, missing fields come back empty and bytes above 127 are read as
    // Latin-1.
    const Case cases[] = {
        {"locator", Identity("John Smith", "ARQ4", "00012345"), DeviceKind::Locator, "John Smith", "ARQ4",
         "00012345"},
        {"transmitter", Identity("Site A", "EVN", "T0001", "1"), DeviceKind::Transmitter, "Site A", "EVN", "T0001"},
        {"generator", Identity("Gen", "TKW", "G77", "x"), DeviceKind::SignalGenerator, "Gen", "TKW", "G77"},
        {"noise before", "\x01zz#" + Identity("U", "BRQ2", "9"), DeviceKind::Locator, "U", "BRQ2", "9"},
        {"two answers: the first counts", Identity("First", "ARQ2", "1") + Identity("Second", "ERQ4", "2"),
         DeviceKind::Locator, "First", "ARQ2", "1"},
        {"underscores go, blanks stay", Identity("A_B C_", "ER_Q4", "1 2_3"), DeviceKind::Locator, "AB C",
         "ERQ4", "1 23"},
        // The kind and range come from the model code only.
        {"user says EVN", Identity("EVN TKW RQ2", "ARQ4", "5"), DeviceKind::Locator, "EVN TKW RQ2", "ARQ4", "5"},
        {"user ends in EVN", Identity("_____________________________EVN", "ARQ4", "5"), DeviceKind::Locator,
         "EVN", "ARQ4", "5"},
        {"transmitter user says RQ4", Identity("ARQ4", "EVN", "7", "1"), DeviceKind::Transmitter, "ARQ4", "EVN",
         "7"},
        {"reply ends early", "#X" + Pad("Bob", 32) + "AR", DeviceKind::Locator, "Bob", "AR", ""},
        {"only the echo", "#X", DeviceKind::Locator, "", "", ""},
        {"line ends and control characters go", Identity("Bob\r\n", "ARQ4\r", "12\x7f" "3\n"), DeviceKind::Locator,
         "Bob", "ARQ4", "123"},
        {"latin-1 user", Identity("Jos\xe9", "ARQ4", "1"), DeviceKind::Locator, QString::fromUtf8("José"), "ARQ4",
         "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = ParseDeviceIdentity(c.reply);
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(id->kind, c.kind);
        EXPECT_EQ(id->user, c.user);
        EXPECT_EQ(id->model, c.model);
        EXPECT_EQ(id->serialNo, c.serial);
        // The kept text begins at the "#X" echo, even when noise came before it.
        EXPECT_TRUE(id->text.startsWith("#X"));
    }
}

// A reply without the "#X" echo gives no identity, including a lone "#".
TEST(DeviceIdentityTest, NoEchoMeansNoDevice)
{
    EXPECT_FALSE(ParseDeviceIdentity("").has_value());
    EXPECT_FALSE(ParseDeviceIdentity("X#x#&Z D=2").has_value());
    EXPECT_FALSE(ParseDeviceIdentity("#").has_value());
}

TEST(DeviceIdentityTest, CompleteOnlyWhenTheSerialNumberHasArrived)
{
    const QByteArray locator = "ab" + Identity("User", "ARQ4", "12345678");
    const QByteArray transmitter = Identity("User", "EVN", "12345678", "1");
    // Every prefix down to one byte short counts as incomplete; the locator's two leading noise
    // bytes and the transmitter's extra kind character each move the end of the reply later by
    // their length.
    for (qsizetype n = 0; n < locator.size(); ++n) EXPECT_FALSE(IdentityReplyComplete(locator.left(n))) << n;
    EXPECT_TRUE(IdentityReplyComplete(locator));
    for (qsizetype n = 0; n < transmitter.size(); ++n)
        EXPECT_FALSE(IdentityReplyComplete(transmitter.left(n))) << n;
    EXPECT_TRUE(IdentityReplyComplete(transmitter));
}

// The model code rules are case sensitive: "evn" is a locator. "EVN" takes precedence over "TKW"
// in "EVNTKW". The range is "RQ" and the character after it. Only "ND" or "nd", not "Nd", marks a
// no-data model.
TEST(DeviceKindTest, ModelRules)
{
    EXPECT_EQ(KindFromModel("EVN"), DeviceKind::Transmitter);
    EXPECT_EQ(KindFromModel("TKW"), DeviceKind::SignalGenerator);
    EXPECT_EQ(KindFromModel("EVNTKW"), DeviceKind::Transmitter);
    EXPECT_EQ(KindFromModel("evn"), DeviceKind::Locator);
    EXPECT_EQ(KindFromModel("ARQ4"), DeviceKind::Locator);
    EXPECT_EQ(DeviceKindText(DeviceKind::Locator), "Locator");
    EXPECT_EQ(DeviceKindText(DeviceKind::Transmitter), "Transmitter");
    EXPECT_EQ(DeviceKindText(DeviceKind::SignalGenerator), "TKW");
    EXPECT_EQ(LocatorRange("ARQ4"), "RQ4");
    EXPECT_EQ(LocatorRange("BRQ2ND"), "RQ2");
    EXPECT_EQ(LocatorRange("A"), "");
    EXPECT_TRUE(IsRq2Model("ERQ2"));
    EXPECT_FALSE(IsRq2Model("ERQ4"));
    EXPECT_TRUE(IsNoDataModel("ARQ4ND"));
    EXPECT_TRUE(IsNoDataModel("ARQ4nd"));
    EXPECT_FALSE(IsNoDataModel("ARQ4Nd"));
}

// The depth is read from the character six places after the '#': in "xx#&Z1233rest" the '#' sits
// at index 2, so index 8, the '3', is the depth.
TEST(AlarmZoneReplyTest, DepthCharacterSixPlacesOn)
{
    using R = AlarmZoneReading::Result;
    struct Case {
        QByteArray reply;
        R result;
        int depth;
    };
    // Digits 0 to 4 are depths and an upper-case 'T' reads as 4; any other character, or none,
    // cannot be set, while a reply without "#&Z" (lower case included) counts as no reply.
    const Case cases[] = {
        {"#&Z D=0", R::Depth, 0}, {"#&Z D=2", R::Depth, 2}, {"#&Z D=4", R::Depth, 4},
        {"#&Z D=T", R::Depth, 4}, {"xx#&Z123" "3rest", R::Depth, 3}, {"#&Z D=5", R::CannotSet, -1},
        {"#&Z D=X", R::CannotSet, -1}, {"#&Z D=t", R::CannotSet, -1}, {"#&Z D=", R::CannotSet, -1},
        {"", R::NoReply, -1}, {"#&z D=2", R::NoReply, -1},
    };
    for (const Case& c : cases) {
        const AlarmZoneReading r = ParseAlarmZoneReply(c.reply);
        EXPECT_EQ(r.result, c.result) << c.reply.constData();
        EXPECT_EQ(r.depth, c.depth) << c.reply.constData();
    }
    // A reply is complete only once the depth character after "D=" has arrived.
    EXPECT_FALSE(AlarmZoneReplyComplete("#&Z D="));
    EXPECT_TRUE(AlarmZoneReplyComplete("#&Z D=2"));
    EXPECT_FALSE(AlarmZoneReplyComplete("D=2"));
}

TEST(ClockReplyTest, ReadsTimeAndDateAfterTheirMarkers)
{
    struct Case {
        const char* name;
        QByteArray reply;
        bool markers, stopped;
        QTime time;
        QDate date;
    };
    // Two-digit years 30 to 99 are 19yy and 00 to 29 are 20yy. Time and date are read
    // independently of each other, so a bad time still leaves the date. Seconds of "1e" mark a
    // stopped clock with no valid time.
    const Case cases[] = {
        {"device reply", "#AE 05/03/24 #T14:07:09#D05/03/24", true, false, QTime(14, 7, 9), QDate(2024, 3, 5)},
        {"date first", "#D31/12/99#T23:59:59", true, false, QTime(23, 59, 59), QDate(1999, 12, 31)},
        {"years 30 to 99 are 19yy", "#T00:00:00#D01/01/45", true, false, QTime(0, 0, 0), QDate(1945, 1, 1)},
        {"year 30 is 1930", "#T00:00:00#D01/01/30", true, false, QTime(0, 0, 0), QDate(1930, 1, 1)},
        {"years 00 to 29 are 20yy", "#T00:00:00#D31/12/29", true, false, QTime(0, 0, 0), QDate(2029, 12, 31)},
        {"stopped clock", "#T12:30:1e#D05/03/24", true, true, QTime(), QDate(2024, 3, 5)},
        {"no time marker", "#AE 05/03/24 #D05/03/24", false, false, QTime(), QDate()},
        {"no date marker", "#T12:00:00", false, false, QTime(), QDate()},
        {"garbled time", "#T1x:00:00#D05/03/24", true, false, QTime(), QDate(2024, 3, 5)},
        {"hour 24", "#T24:00:00#D05/03/24", true, false, QTime(), QDate(2024, 3, 5)},
        {"no such day", "#T12:00:00#D31/02/24", true, false, QTime(12, 0, 0), QDate()},
        {"short date", "#T12:00:00#D05/03", true, false, QTime(12, 0, 0), QDate()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClockReading r = ParseClockReply(c.reply);
        EXPECT_EQ(r.markers, c.markers);
        EXPECT_EQ(r.stopped, c.stopped);
        EXPECT_EQ(r.time, c.time);
        EXPECT_EQ(r.date, c.date);
        // Readable holds only when both the time and the date are valid.
        EXPECT_EQ(r.Readable(), c.time.isValid() && c.date.isValid());
    }
    // The clock reply is complete only once the date after "#D" has all of its eight characters.
    EXPECT_FALSE(ClockReplyComplete("#AE 05/03/24 #T14:07:09#D05/03/2"));
    EXPECT_TRUE(ClockReplyComplete("#AE 05/03/24 #T14:07:09#D05/03/24"));
}

TEST(ClockCompareTest, MinutesAndDays)
{
    struct Case {
        const char* name;
        QDateTime pc;
        QTime device;
        QDate deviceDate;
        int minutes; // reported: the real difference less whole days
        qint64 days; // reported
        bool setTime, setDate;
    };
    const QDate d(2024, 3, 5);
    // Seconds are dropped before comparing: 12:00:30 against 11:57:59 is 12:00 against 11:57, 3
    // minutes, over the limit, while exactly 2 minutes either way is left alone.
    const Case cases[] = {
        {"3 minutes behind", {d, QTime(12, 0, 30)}, QTime(11, 57, 59), d, 3, 0, true, false},
        {"exactly 2 behind", {d, QTime(12, 0, 30)}, QTime(11, 58, 30), d, 0, 0, false, false},
        {"2 ahead", {d, QTime(12, 0, 0)}, QTime(12, 2, 59), d, 0, 0, false, false},
        {"seconds play no part", {d, QTime(12, 0, 59)}, QTime(12, 0, 0), d, 0, 0, false, false},
        {"a day behind", {d, QTime(9, 0)}, QTime(9, 0), d.addDays(-1), 0, 1, false, true},
        {"a day and 5 minutes behind", {d, QTime(9, 5)}, QTime(9, 0), d.addDays(-1), 5, 1, true, true},
        {"a year ahead", {d, QTime(9, 0)}, QTime(9, 0), d.addYears(1), 0, -365, false, true},
        // Across midnight the date and time are one reading.
        {"2 behind around midnight", {d, QTime(0, 1)}, QTime(23, 59), d.addDays(-1), 0, 0, false, false},
        {"20 s behind around midnight", {d, QTime(0, 0, 10)}, QTime(23, 59, 50), d.addDays(-1), 0, 0, false, false},
        {"2 ahead around midnight", {d.addDays(-1), QTime(23, 59)}, QTime(0, 1), d, 0, 0, false, false},
        {"5 behind around midnight", {d, QTime(0, 3)}, QTime(23, 58), d.addDays(-1), 5, 0, true, true},
        {"5 ahead around midnight", {d.addDays(-1), QTime(23, 58)}, QTime(0, 3), d, -5, 0, true, true},
        {"a minute short of a day", {d, QTime(9, 0)}, QTime(9, 1), d.addDays(-1), 1439, 0, false, true},
        {"a day and 2 minutes", {d, QTime(0, 1)}, QTime(23, 59), d.addDays(-2), 2, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClockDifference r = CompareClock(c.pc, c.device, c.deviceDate);
        EXPECT_EQ(r.minutes, c.minutes);
        EXPECT_EQ(r.days, c.days);
        EXPECT_EQ(r.setTime, c.setTime);
        EXPECT_EQ(r.setDate, c.setDate);
    }
}

TEST(ClockCorrectionTextTest, ReportsAndMessages)
{
    // A negative difference is reported by its size with "subtracting ... from", a positive one
    // with "adding ... to".
    EXPECT_EQ(TimeCorrectionReport(3, "Locator"), "adding 3 minute(s) to the Locator time.");
    EXPECT_EQ(TimeCorrectionReport(-5, "Locator"), "subtracting 5 minute(s) from the Locator time.");
    EXPECT_EQ(DateCorrectionReport(1, "TKW"), "adding 1 day(s) to the TKW date.");
    EXPECT_EQ(DateCorrectionReport(-30, "Transmitter"), "subtracting 30 day(s) from the Transmitter date.");
    EXPECT_EQ(TimeCorrectionMessage("adding 3 minute(s) to the Locator time.", "Locator"),
              "Information\r\n\r\nThe Locator time was more than two minutes different to the time held by this "
              "PC.\r\n\r\nThe time on the Locator has been updated by adding 3 minute(s) to the Locator time.");
    EXPECT_EQ(DateCorrectionMessage("adding 1 day(s) to the Locator date.", "Locator"),
              "Information\r\n\r\nThe Locator/Transmitter date was more than one day different to the date held "
              "by this PC.\r\n\r\nThe date on the Locator has been updated by adding 1 day(s) to the Locator date.");
    EXPECT_TRUE(StoppedClockMessage().startsWith("The clock in this unit has stopped."));
    EXPECT_TRUE(StoppedClockMessage().contains("unsuccessful\r\n\r\nThis could indicate"));
    EXPECT_TRUE(StoppedClockMessage().endsWith("Please refer immediately to your service agent or Kestrix Customer "
                                               "Service."));
}

// With the flag set, the text after "Ver-" in the first answer is shown; without it, the whole
// reply. In both cases control characters and line ends are removed.
TEST(FirmwareVersionTest, ShownText)
{
    EXPECT_EQ(FirmwareVersionShown("#FVVer-5255-3", true), "5255-3");
    EXPECT_EQ(FirmwareVersionShown("#FVVer-1.2#FVVer-", true), "1.2");
    EXPECT_EQ(FirmwareVersionShown("#FVVer-5255-3", false), "#FVVer-5255-3");
    EXPECT_EQ(FirmwareVersionShown("", true), "");
    // A device field never shows line ends or other control characters.
    EXPECT_EQ(FirmwareVersionShown("#FVVer-5255-3\r\n", true), "5255-3");
    EXPECT_EQ(FirmwareVersionShown("\r\n5255-3\r\n\x01", false), "5255-3");
    // Tab, DEL and the C1 character are removed and the blanks at both ends are trimmed, leaving
    // "abc".
    EXPECT_EQ(DeviceFieldText(QString::fromLatin1(" a\tb\x7f\x85" "c \r\n")), "abc");
}

TEST(MonitorTextTest, ControlCharactersShowAsBlanks)
{
    // Line ends stay; the end mark, the other C0 characters, DEL and C1 are blanks; Latin-1 letters stay.
    EXPECT_EQ(MonitorText(QByteArray("rec\r\n\x1A\x0B\t\x01\x7F\x85\x9F" "\xE9 end")),
              QString("rec\r\n") + QString(7, ' ') + QChar(0xE9) + " end");
    EXPECT_EQ(MonitorText(QByteArray()), QString());
}

TEST(UserNameTest, CounterAndPadding)
{
    // The counter shows the characters left of the 32 allowed: 12 used leaves "- 20 -".
    EXPECT_EQ(UserCharsText(0), "- 32 -");
    EXPECT_EQ(UserCharsText(12), "- 20 -");
    EXPECT_EQ(UserCharsText(32), "- 0 -");
    // The padded name is always exactly 32 characters: shorter names get trailing blanks and
    // longer ones are cut.
    EXPECT_EQ(PadUserName(""), QString(32, ' '));
    EXPECT_EQ(PadUserName("Bob"), "Bob" + QString(29, ' '));
    EXPECT_EQ(PadUserName(QString(40, 'x')), QString(32, 'x'));
}

TEST(UserNameTest, FilterRemovesOnlyTheCharacterBeforeTheCaret)
{
    struct Case {
        QString text;
        int caret;
        QString out;
        int outCaret;
        bool removed;
    };
    const Case cases[] = {
        {"ab.cd", 3, "abcd", 2, true},   {"ab*", 3, "ab", 2, true},     {"/", 1, "", 0, true},
        {"a\\b", 2, "ab", 1, true},      {"a?", 2, "a", 1, true},       {"a:", 2, "a", 1, true},
        {"a.b", 3, "a.b", 3, false},     {".ab", 0, ".ab", 0, false},   {"abc", 3, "abc", 3, false},
        {"a,b", 2, "a,b", 2, false},     {"", 0, "", 0, false},
        // Only what the device stores (printable Latin-1) stays, wherever it stands.
        {QString::fromUtf8("Zoë"), 3, QString::fromUtf8("Zoë"), 3, false},
        {QString::fromUtf8("aΩb"), 2, "ab", 1, true},
        {QString::fromUtf8("€uro"), 4, "uro", 3, true},
        {QString::fromUtf8("a\tb😀c"), 5, "abc", 2, true},
        {QString::fromUtf8("Ωx."), 3, "x", 1, true},
        {QString::fromUtf8("x\u0085y"), 0, "xy", 0, true},
    };
    for (const Case& c : cases) {
        const UserNameEdit e = FilterUserNameEdit(c.text, c.caret);
        EXPECT_EQ(e.text, c.out) << c.text.toStdString();
        EXPECT_EQ(e.caret, c.outCaret) << c.text.toStdString();
        EXPECT_EQ(e.removed, c.removed) << c.text.toStdString();
    }
}

TEST(CommandTest, ExactBytes)
{
    const QDate d(2024, 3, 5);
    struct Case {
        QByteArray got, expected;
    };
    // The user field is always 32 bytes after "#FT", with a character outside Latin-1 sent as '?'.
    // The serial is padded to at least 8 characters but never cut, and the model is padded to 8.
    // The date range starts with "#ND" instead of "#DD" when the flag is set.
    const Case cases[] = {
        {CmdIdentify(), "#X"},
        {CmdAlarmZoneQuery(), "#&Z"},
        {CmdClockQuery(), "#AE"},
        {CmdFirmwareVersion(), "#FV"},
        {CmdSetTime(QTime(9, 5, 7)), "#TS09:05:07"},
        {CmdSetTime(QTime(23, 59, 59)), "#TS23:59:59"},
        {CmdSetDate(d), "#DS05/03/24"},
        {CmdSetDate(QDate(2009, 12, 31)), "#DS31/12/09"},
        {CmdSetUser(""), "#FT" + QByteArray(32, ' ')},
        {CmdSetUser("Bob"), "#FTBob" + QByteArray(29, ' ')},
        {CmdSetUser(QString(32, 'u')), "#FT" + QByteArray(32, 'u')},
        {CmdSetUser(QString(33, 'u')), "#FT" + QByteArray(32, 'u')},
        {CmdSetUser(QString::fromUtf8("José")), "#FTJos\xe9" + QByteArray(28, ' ')},
        {CmdSetUser(QString::fromUtf8("€uro")), "#FT?uro" + QByteArray(28, ' ')},
        {CmdSetAlarmZone(0), "#&H0"},
        {CmdSetAlarmZone(3), "#&H3"},
        {CmdDateRange(QDate(2019, 3, 1), QDate(2019, 3, 5), false), "#DD01/03/19:05/03/19"},
        {CmdDateRange(QDate(2026, 12, 5), QDate(2026, 12, 5), true), "#ND05/12/26:05/12/26"},
        {CmdStop(), "#A"},
        {CmdClearMemory(), "#CA"},
        {CmdResetMemoryPointer(), "#FW0000"},
        {CmdSetSerialModel("12345", "EVN"), "#SS12345   EVN     "},
        {CmdSetSerialModel("123456789", "ARQ4"), "#SS123456789ARQ4    "},
        {CmdEngineeringMode(), "MM"},
        {CmdLoaderStart(), "#@!"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.expected.constData();
    // 3 command bytes plus 32 field bytes, even when a character had to be replaced.
    EXPECT_EQ(CmdSetUser(QString::fromUtf8("€uro")).size(), 35);
    EXPECT_EQ(CmdDateRange(QDate(2019, 3, 1), QDate(2019, 3, 5), false).size(), 20);
}

TEST(CommandTest, DeviceDateAndTimeTextsIgnoreTheLocale)
{
    // A German default locale would write dates and times its own way; the device texts have to
    // stay fixed, and the C locale is put back so later tests are unaffected.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(DeviceDateText(QDate(2024, 3, 5)), "05/03/24");
    EXPECT_EQ(DeviceTimeText(QTime(7, 8, 9)), "07:08:09");
    QLocale::setDefault(QLocale::c());
}

} // namespace
