#pragma once
// Transmitter and signal generator records: one 16-character event line (DDMMYYHHMMSS, event
// code, status nibble, data byte in hexadecimal), decoded once into typed fields; the tables
// EventName, FreqName, PowerName, FailName; the four text converters; and the per-row texts and
// colours of the transmitter list, including the state a row carries over from the rows listed
// before it in the same fill (frequency, power, mode, orientation, clock, battery state).
//
// A TxRecord holds a view of its line: valid as long as the line's bytes are.
#include "records/RecordFields.h"
#include "records/RecordText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <concepts>
#include <cstdint>

namespace kx::records {

namespace TxEvent {
enum : int {
    PowerOn = 0x0, SelfTest = 0x1, ModeChange = 0x2, BatteryState = 0x3, CurrentChange = 0x4,
    VolumeButton = 0x5, UsbConnected = 0xB, MainsAlert = 0xD, TiltAngle = 0xE, PowerOff = 0xF
};
}

// The date and time (RecordDateTime: day, month, year2, dayNumber, secondOfDay, Stamp) as the
// first columns give them.
struct TxRecord : RecordDateTime {
    QByteArrayView line;
    int event = -1;       // 0 to 15; -1 when character 13 is no hexadecimal digit
    int status = 0;       // status nibble, 0 to 15
    int data = 0;         // data byte, 0 to 255

    bool Induced() const { return status & 0x2; }   // status bit 1
    bool Upright() const { return status & 0x4; }   // status bit 2 (0: "On side")
    bool ClockStopped() const { return status & 0x1; } // status bit 0
};

// Decodes one line (normally one that passed the transmitter line test; any line is safe).
TxRecord DecodeTxRecord(QByteArrayView line);
// A temporary QByteArray would leave the record's view dangling.
template <typename T>
    requires std::same_as<T, QByteArray>
TxRecord DecodeTxRecord(T&&) = delete;

// Events that take part in the mode-time rule: 0, 1, 2, 4, B, D, E, F.
bool IsTimedEvent(int event);

QString EventName(int event);   // "Power On", ..., empty for 6 to A and C
QString FreqName(int index);    // bits 7-5 of a mode byte: "512Hz" ... "CF (33/131kHz)", 6 and 7 empty
QString PowerName(int index);   // bits 4-3: "1" to "4"
QString FailName(int bit);      // self-test failure of bit 6 to 0
QString SignalName(bool pulsed); // "Continuous" / "Pulsed"
QString BatteryFlagName(bool low); // "Normal" / "Below 2 dits"

// "Pass", or "Fail - " and the FailName of every set bit 6 to 0 followed by ", ".
QString SelfTestText(int dataByte);
// Battery volts (byte / 22.5) with two decimals and "V": 0x2D gives "2.00V", 0xFF "11.33V".
QString BatteryVoltageText(int dataByte, QChar decimalPoint = QLatin1Char('.'));

// The text converters (empty text on error, no leading blank).
QString HexToBinText(const QString& text, int width);
QString DecToBinText(const QString& text, int width);
QString HexToDecText(const QString& text);
QString BinToDecText(const QString& text);

// What a listed row carries over from the rows listed before it in the same fill. Each field is 0
// until a record of the fill sets it.
struct TxRowState {
    std::uint8_t freq = 0;        // 0 empty, 1 + FreqName index
    std::uint8_t power = 0;       // 0 empty, 1 + PowerName index
    std::uint8_t mode = 0;        // 0 empty, 1 "Connected", 2 "Induced"
    std::uint8_t orientation = 0; // 0 empty, 1 "On side", 2 "Upright"
    std::uint8_t clock = 0;       // 0 empty, 1 "Normal", 2 "Stopped"
    std::uint8_t battery = 0;     // 0 empty, 1 "Normal", 2 "Below 2 dits"
};

// Steps one record into the carried state of a fill: `keptFlags` holds bits 2-0 of the last mode
// byte of the fill (-1 before any). Returns the row state of this record.
TxRowState StepTxRowState(const TxRecord& r, TxRowState previous, int* keptFlags);

// The transmitter list's columns, in order.
enum class TxColumn {
    Date, SelfTest, BatteryState, Event, Frequency, Power, Signal, Mode, Orientation, ClockStatus, Mains, Data,
    Count
};
inline constexpr int kTxColumnCount = int(TxColumn::Count);
QString TxColumnHeader(TxColumn c);

// The Data cell: battery volts (event 3), current value (4), tilt byte as stored (E); empty for
// every other event, the self-test included.
QString TxCellText(const TxRecord& r, const TxRowState& s, TxColumn c, QChar decimalPoint = QLatin1Char('.'));
Rgb TxRowColour(const TxRecord& r, const TxRowState& s);
Rgb TxCellColour(const TxRecord& r, const TxRowState& s, TxColumn c); // the "Pass" cell green

// Base colours of the list and the usage key.
inline constexpr Rgb kTxConnectedColour = MakeRgb(246, 189, 15);
inline constexpr Rgb kTxInducedColour = MakeRgb(175, 216, 248);
inline constexpr Rgb kTxOnSideColour = MakeRgb(175, 216, 200);

} // namespace kx::records
