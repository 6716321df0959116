#pragma once
// The command protocol with the device: the command texts the program sends and the readers of
// the replies it uses. Pure functions: no ports, no windows.
//
// Commands are ASCII texts without terminator. Device text is 8-bit (Latin-1).
#include "datafile/DataFileReader.h"
#include "datafile/DeviceKind.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

namespace kx {

// The reply to "#X", read from its first "#X" on.
struct DeviceIdentity {
    QString text; // from "#X" to the end of the reply
    DeviceKind kind = DeviceKind::Locator;
    QString user;     // every "_" removed, blanks kept
    QString model;
    QString serialNo;
};

// std::nullopt when the reply holds no "#X". A reply that ends early gives shorter fields.
// The kind comes from the model code alone: "EVN" or "TKW" in the model field of the
// transmitter layout (one character further on) means a transmitter or a signal generator.
std::optional<DeviceIdentity> ParseDeviceIdentity(const QByteArray& reply);
// True once every field of the identity has arrived.
bool IdentityReplyComplete(const QByteArray& reply);

DeviceKind KindFromModel(const QString& model);
// "Locator", "Transmitter" or "TKW": the word for the device in messages.
QString DeviceKindText(DeviceKind kind);
// Characters 2 to 4 of a model code: "RQ2" or "RQ4" for locators.
QString LocatorRange(const QString& model);
// An RQ2-range locator has no alarm zone and no KML export.
bool IsRq2Model(const QString& model);
// "ND" or "nd" in the model code: a model without usage-data transfer.
bool IsNoDataModel(const QString& model);

// The reply to "#&Z": the character 6 places after the "#" of the first "#&Z".
struct AlarmZoneReading {
    enum class Result { NoReply, Depth, CannotSet } result = Result::NoReply;
    int depth = -1; // 0..4 for Depth; "T" (temporarily off) reads as 4
};
AlarmZoneReading ParseAlarmZoneReply(const QByteArray& reply);
bool AlarmZoneReplyComplete(const QByteArray& reply);

// The reply to "#AE": 8 characters after the first "#T" (time) and after the first "#D" (date).
struct ClockReading {
    bool markers = false; // both "#T" and "#D" present; otherwise nothing else is set
    QString timeText, dateText;
    bool stopped = false; // the time ends in "e"
    QTime time;           // invalid when the time cannot be read
    QDate date;           // invalid when the date cannot be read; "yy" 00-29 is 20yy, 30-99 19yy
    bool Readable() const { return time.isValid() && date.isValid(); }
};
ClockReading ParseClockReply(const QByteArray& reply);
bool ClockReplyComplete(const QByteArray& reply);
// "hh:mm:ss" and "dd/mm/yy" with two digits each (years 00-29 in the 2000s, 30-99 in the 1900s);
// invalid when not a real time or date.
QTime ParseDeviceTime(const QString& text);
QDate ParseDeviceDate(const QString& text);

// The device clock against the PC's, date and time together, to the minute (seconds play no
// part). Device 23:59 against PC 00:01 of the next day is 2 minutes behind, not 1438 ahead and a
// day behind. The real difference is reported as whole days and the minutes left over; what is
// sent is what brings the device's time of day and date to the PC's.
struct ClockDifference {
    int minutes = 0;       // PC minus device, less the whole days: -1439..1439
    qint64 days = 0;       // whole days of PC minus device
    bool setTime = false;  // off by more than two minutes, and the time of day is among what is off
    bool setDate = false;  // off by more than two minutes, and the dates differ
    bool ReportTime() const { return minutes > 2 || minutes < -2; }
    bool ReportDate() const { return days != 0; }
};
ClockDifference CompareClock(const QDateTime& pc, const QTime& deviceTime, const QDate& deviceDate);
// "adding 3 minute(s) to the Locator time." / "subtracting 3 minute(s) from the Locator time."
QString TimeCorrectionReport(int minutes, const QString& kindText);
QString DateCorrectionReport(qint64 days, const QString& kindText);
QString TimeCorrectionMessage(const QString& report, const QString& kindText);
QString DateCorrectionMessage(const QString& report, const QString& kindText);
QString StoppedClockMessage();

// What lblFirmwareVersion shows: the reply, without "#FVVer-" for transmitters and generators,
// as a device field shows it (DeviceFieldText).
QString FirmwareVersionShown(const QString& reply, bool transmitterOrGenerator);

// Device text as a field of a window shows it: line ends and other control characters (C0, DEL,
// C1) removed, blanks at either end trimmed.
QString DeviceFieldText(QString text);

// Device text as a live monitor shows it: line ends (CR, LF) stay; every other control character
// (C0, DEL, C1: the end mark among them) shows as a blank, as a text box shows a line end, never
// as whatever symbol a font draws for it.
QString MonitorText(const QByteArray& block);

// Dates and times as the device takes them: "dd/mm/yy" and "hh:mm:ss", whatever the locale.
QString DeviceDateText(const QDate& d);
QString DeviceTimeText(const QTime& t);

// The user name as the device stores it: at most 32 characters, filled with blanks to 32.
QString PadUserName(const QString& user);
// The characters-left counter: "- 32 -" for an empty name, "- 20 -" for 12 characters.
QString UserCharsText(int length);

// A character the device stores in its user name: printable Latin-1 (blank to "~", and
// no-break space to "ÿ").
bool DeviceStoresCharacter(QChar c);

// One change of the user name box: every character the device cannot store is removed wherever
// it stands, then the character just before the caret is removed when it is one of * / \ ? : .
struct UserNameEdit {
    QString text;
    int caret = 0;
    bool removed = false;
};
UserNameEdit FilterUserNameEdit(const QString& text, int caret);

// Command texts, as bytes on the line.
QByteArray CmdIdentify();          // "#X"
QByteArray CmdAlarmZoneQuery();    // "#&Z"
QByteArray CmdClockQuery();        // "#AE"
QByteArray CmdFirmwareVersion();   // "#FV"
QByteArray CmdSetTime(const QTime& t);              // "#TShh:mm:ss"
QByteArray CmdSetDate(const QDate& d);              // "#DSdd/mm/yy"
QByteArray CmdSetUser(const QString& user);         // "#FT" + 32 Latin-1 characters
QByteArray CmdSetAlarmZone(int depth);              // "#&H" + one digit 0..3
QByteArray CmdDateRange(const QDate& from, const QDate& to, bool noDataModel); // "#DD"/"#ND" from ":" to
QByteArray CmdStop();              // "#A"
QByteArray CmdClearMemory();       // "#CA"
QByteArray CmdResetMemoryPointer(); // "#FW0000"
QByteArray CmdSetSerialModel(const QString& serialNo, const QString& model); // "#SS" + two 8-wide fields
QByteArray CmdEngineeringMode();   // "MM"
QByteArray CmdLoaderStart();       // "#@!"

// Texts that the device sends unasked or inside a record stream.
inline constexpr char kPowerDown[] = "#PD";
inline constexpr char kLastDownload[] = "#LD";
inline constexpr char kAbort[] = "ABORT";
// The end mark (character 26) is datafile's kEndMark.

} // namespace kx
