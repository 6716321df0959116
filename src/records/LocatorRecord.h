#pragma once
// Locator records: one fixed-column line per second of use, decoded once into typed fields (by
// the field decoders of RecordFields.h), plus the texts, colours and tables the locator list shows
// (mode letters and colours, GenFreq, measurement names, percentages, depth and current, self-test,
// GPS and alarm texts) and the typed sort key of every list column.
//
// Layout (columns from 1): 1-6 DDMMYY, 7-12 HHMMSS, 13 mode, 14 frequency code, 15-16 bargraph,
// 17-19 sensitivity, 20 measurement type, 21-23 depth/current digits, 24-31 not shown,
// 32 self-test mark; lines longer than 48 characters (type 2, 57 in full) add 33-55 the GPS field
// (ddmm.mmmmm N/S dddmm.mmmmm E/W), 56 alarm zone status and 57 alarm active.
//
// A LocatorRecord holds a view of its line: it is valid as long as the line's bytes are (the
// RecordStore's bytes, or the caller's buffer).
#include "records/RecordFields.h"
#include "records/RecordText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <concepts>
#include <cstdint>

namespace kx::records {

// The date and time (RecordDateTime: day, month, year2, dayNumber, secondOfDay, Stamp) as the
// first columns give them.
struct LocatorRecord : RecordDateTime {
    QByteArrayView line;  // the record line as stored
    int type = 1;         // 1: 32 to 48 characters, 2: longer (GPS and alarm columns)
    LocatorMode mode = LocatorMode::None; // column 13 "0" to "3", else None
    std::int64_t sigPercent = 0;  // bargraph of 30, floored exactly
    std::int64_t sensPercent = 0; // sensitivity of 255, floored exactly
    bool hasPosition = false; // GpsField::HasPosition: type 2, latitude and longitude numbers non-zero
    double latitude = 0, longitude = 0; // degrees, south and west negative (0 without position)

    // Column c (from 1) as a character, 0 beyond the end of the line.
    char Col(int c) const { return c >= 1 && c <= line.size() ? line[c - 1] : '\0'; }
    QByteArrayView Cols(int first, int width) const; // clipped to the line
};

// Decodes one line (normally one that passed IsLocatorRecordLine; any line is safe).
LocatorRecord DecodeLocatorRecord(QByteArrayView line);
// A temporary QByteArray would leave the record's view dangling.
template <typename T>
    requires std::same_as<T, QByteArray>
LocatorRecord DecodeLocatorRecord(T&&) = delete;

// The models whose mode "2" is the generator: "ARQ2" and "BRQ2", compared exactly.
bool IsGeneratorModel(QStringView model);

// Mode tables. Letters "P", "R", "T" (or "G" for a generator model), "A"; names "Power", "Radio",
// "Transmitter" (or "Generator"), "AllScan"; no letter or name for None.
QString ModeLetter(LocatorMode mode, bool generatorModel);
QString ModeName(LocatorMode mode, bool generatorModel);
Rgb ModeColour(LocatorMode mode); // black for None

// GenFreq by record type (1 or 2) and frequency code character "0" to "6"; empty otherwise.
QString GenFreq(int type, char code);
// "" for "0", "Line", "Sonde", "Current"; any other character as itself.
QString MeasurementName(char code);

// The GPS field's own test: the 23 characters from column 33 differ from the three no-position
// forms (GpsField::NoFixForm). It looks at the field alone: a field cut short by the end of the
// line, or none at all (a line shorter than 33 characters), differs from them all and answers
// true. Readers that need a whole field (the survey finder) test the line's length themselves.
bool HasGpsFix(QByteArrayView line);

// Texts of one record, built from its columns as they stand.
QString DateText(const LocatorRecord& r);     // DD/MM/YY
QString TimeText(const LocatorRecord& r);     // HH:MM:SS
QString DateTimeText(const LocatorRecord& r); // DD/MM/YY   HH:MM:SS
QString SelfTestText(const LocatorRecord& r); // "* P *", "* F *", or the character
QString FrequencyText(const LocatorRecord& r, bool generatorModel); // only when the letter is "T"
QString DepthText(const LocatorRecord& r);    // "1.23" for Line and Sonde, else empty
QString CurrentText(const LocatorRecord& r);  // "45", "100", "0.09" for Current, else empty
QString AlarmText(const LocatorRecord& r);    // "OFF", "Tmp Off", "! 30cm" or empty

// The locator list's columns, in order.
enum class LocatorColumn {
    Date, SelfTest, Mode, Sens, SigStr, Frequency, Measurement, Depth, Current, Gps, Alarm, Count
};
inline constexpr int kLocatorColumnCount = int(LocatorColumn::Count);
QString LocatorColumnHeader(LocatorColumn c); // "Date", "Self Test", ..., "Alarm"

// What a listed row shows of the rows listed before it, in file order: a record without a mode of
// its own keeps the mode letter and the row colour that the row before left (no letter and black
// on the first row). The colour is the mode's, or red: after a self-test "F", and after an "OFF" or
// "Tmp Off" alarm, whose red reaches only the alarm cell of its own row but the whole next row
// when that one has no mode of its own. A row with a mode of its own depends on nothing before it.
struct LocatorRowState {
    LocatorMode mode = LocatorMode::None;
    bool red = false;
    bool operator==(const LocatorRowState&) const = default;
};
// The state the row of `line` is shown in, after a row that left `before`; with no row before, the
// row's own.
LocatorRowState ShownLocatorRow(QByteArrayView line, LocatorRowState before = {});
// What that row, shown in `shown`, leaves for the next row.
LocatorRowState LeftByLocatorRow(QByteArrayView line, LocatorRowState shown);
Rgb LocatorRowColour(LocatorRowState shown); // red, or the mode colour (black for none)

// The cells of a row shown in `shown`; without it, of the row on its own (as the first listed).
// The frequency shows when the row's letter is "T".
QString LocatorCellText(const LocatorRecord& r, LocatorColumn c, bool generatorModel, LocatorRowState shown);
QString LocatorCellText(const LocatorRecord& r, LocatorColumn c, bool generatorModel);
Rgb LocatorRowColour(const LocatorRecord& r);
// Per cell: the self-test cell green for "P" and red for "F", the alarm cell red for "OFF" and
// "Tmp Off"; every other cell the row colour.
Rgb LocatorCellColour(const LocatorRecord& r, LocatorColumn c, LocatorRowState shown);
Rgb LocatorCellColour(const LocatorRecord& r, LocatorColumn c);

} // namespace kx::records
