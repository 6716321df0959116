/*
 * Decodes a locator line once into a LocatorRecord and turns its fields, or its raw columns, into
 * the texts and colours the locator list shows. DecodeLocatorRecord fills the record through the
 * shared field decoders. Col and Cols then read single columns or clipped ranges of the stored
 * view, so a short line gives empty or shorter texts instead of reading past its end. Row state is
 * carried in file order by ShownLocatorRow, then LeftByLocatorRow for the next row; the overloads
 * without a state show a row as if it were listed first.
 */
#include "records/LocatorRecord.h"

namespace kx::records {

namespace {

QString Chars(QByteArrayView v) { return QString::fromLatin1(v.data(), v.size()); }

} // namespace

QByteArrayView LocatorRecord::Cols(int first, int width) const
{
    // Columns count from 1, so Cols(17, 3) starts at index 16. A range starting past the end is
    // empty, and one running over is cut: on an 18-character line, Cols(17, 3) gives 2 characters.
    const qsizetype from = first - 1;
    if (from >= line.size()) return {};
    return line.sliced(from, std::min<qsizetype>(width, line.size() - from));
}

LocatorRecord DecodeLocatorRecord(QByteArrayView line)
{
    LocatorRecord r;
    // DecodeDateTime returns the RecordDateTime base alone, so it is assigned through a base
    // reference; the fields set below are untouched by it.
    static_cast<RecordDateTime&>(r) = DecodeDateTime(line);
    r.line = line;
    r.type = LocatorRecordType(line);
    r.mode = DecodeMode(r.Col(13));
    // The bargraph (columns 15-16) is out of 30 and the sensitivity (17-19) out of 255;
    // FloorPercent turns each into a percentage.
    r.sigPercent = FloorPercent(ReadLeadNumber(r.Cols(15, 2)), 30);
    r.sensPercent = FloorPercent(ReadLeadNumber(r.Cols(17, 3)), 255);
    const GpsField gps = DecodeGpsField(line);
    r.hasPosition = gps.HasPosition();
    // Without a position, latitude and longitude keep their 0.
    if (r.hasPosition) {
        r.latitude = gps.latitude.Read().value;
        r.longitude = gps.longitude.Read().value;
    }
    return r;
}

bool IsGeneratorModel(QStringView model)
{
    return model == QLatin1String("BRQ2") || model == QLatin1String("ARQ2");
}

QString ModeLetter(LocatorMode mode, bool generatorModel)
{
    switch (mode) {
    case LocatorMode::Power: return QStringLiteral("P");
    case LocatorMode::Radio: return QStringLiteral("R");
    // Mode "2" reads as Generator only for the generator models; every other model shows it as
    // Transmitter.
    case LocatorMode::Transmitter: return generatorModel ? QStringLiteral("G") : QStringLiteral("T");
    case LocatorMode::AllScan: return QStringLiteral("A");
    default: return {};
    }
}

QString ModeName(LocatorMode mode, bool generatorModel)
{
    switch (mode) {
    case LocatorMode::Power: return QStringLiteral("Power");
    case LocatorMode::Radio: return QStringLiteral("Radio");
    case LocatorMode::Transmitter: return generatorModel ? QStringLiteral("Generator") : QStringLiteral("Transmitter");
    case LocatorMode::AllScan: return QStringLiteral("AllScan");
    default: return {};
    }
}

Rgb ModeColour(LocatorMode mode)
{
    switch (mode) {
    case LocatorMode::Power: return MakeRgb(255, 142, 70);
    case LocatorMode::Radio: return MakeRgb(139, 186, 0);
    case LocatorMode::Transmitter: return MakeRgb(246, 189, 15);
    case LocatorMode::AllScan: return MakeRgb(175, 216, 248);
    default: return kBlack;
    }
}

QString GenFreq(int type, char code)
{
    // Codes 0 and 1 mean the same for both types. Codes 3 to 6 are named only for type 2; any
    // other type gets "Not defined". Anything DecodeFrequency maps outside 0 to 6 gives empty
    // text.
    switch (DecodeFrequency(code)) {
    case 0: return QStringLiteral("LF");
    case 1: return QStringLiteral("8kHz");
    case 2: return type == 2 ? QStringLiteral("33kHz") : QStringLiteral("CF");
    case 3: return type == 2 ? QStringLiteral("131kHz") : QStringLiteral("Not defined");
    case 4: return type == 2 ? QStringLiteral("CF") : QStringLiteral("Not defined");
    case 5: return type == 2 ? QStringLiteral("LF 512Hz") : QStringLiteral("Not defined");
    case 6: return type == 2 ? QStringLiteral("LF 640 Hz") : QStringLiteral("Not defined");
    default: return {};
    }
}

QString MeasurementName(char code)
{
    switch (code) {
    // Both "0" and a line ending before column 20 give no measurement name.
    case '0': return {};
    case '1': return QStringLiteral("Line");
    case '2': return QStringLiteral("Sonde");
    case '3': return QStringLiteral("Current");
    case '\0': return {};
    default: return QString(QLatin1Char(code));
    }
}

bool HasGpsFix(QByteArrayView line) { return !DecodeGpsField(line).NoFixForm(); }

namespace {
// Three column pairs from `first`, `sep` between them ("DD/MM/YY"), added to out. A cell's text
// is built in one string: the lists ask for it for every row they show or sort.
void AppendPairs(QString& out, const LocatorRecord& r, int first, char sep)
{
    // With first 1 and columns "240315", this appends "24/03/15". On a short line the pairs come
    // out cut or empty, but both separators are still added.
    for (int k = 0; k < 3; ++k) {
        if (k > 0) out += QLatin1Char(sep);
        for (const char c : r.Cols(first + 2 * k, 2)) out += QLatin1Char(c);
    }
}
} // namespace

QString DateText(const LocatorRecord& r)
{
    QString s;
    s.reserve(8);
    AppendPairs(s, r, 1, '/');
    return s;
}

QString TimeText(const LocatorRecord& r)
{
    QString s;
    s.reserve(8);
    AppendPairs(s, r, 7, ':');
    return s;
}

QString DateTimeText(const LocatorRecord& r)
{
    QString s;
    s.reserve(19);
    AppendPairs(s, r, 1, '/');
    s += QLatin1String("   ");
    AppendPairs(s, r, 7, ':');
    return s;
}

QString SelfTestText(const LocatorRecord& r)
{
    // Column 32 is the self-test mark; a line ending before it gives empty text.
    const char c = r.Col(32);
    if (c == 'P') return QStringLiteral("* P *");
    if (c == 'F') return QStringLiteral("* F *");
    return c ? QString(QLatin1Char(c)) : QString();
}

QString FrequencyText(const LocatorRecord& r, bool generatorModel)
{
    // This uses the record's own mode. LocatorCellText uses the shown mode instead, which a row
    // without a mode inherits from rows before it.
    if (r.mode != LocatorMode::Transmitter || generatorModel) return {};
    return GenFreq(r.type, r.Col(14));
}

namespace {
QString PointText(QByteArrayView digits) // "123" -> "1.23"
{
    // Fewer than three digits, from a line cut short, are returned as they stand.
    if (digits.size() < 3) return Chars(digits);
    return QLatin1Char(digits[0]) + QLatin1String(".") + Chars(digits.sliced(1, 2));
}
} // namespace

QString DepthText(const LocatorRecord& r)
{
    const char m = r.Col(20);
    if (m != '1' && m != '2') return {};
    return PointText(r.Cols(21, 3));
}

QString CurrentText(const LocatorRecord& r)
{
    if (r.Col(20) != '3') return {};
    const QByteArrayView digits = r.Cols(21, 3);
    const LeadNumber n = ReadLeadNumber(digits);
    // Digits reading 10 or more show as a whole number without a leading zero ("045" gives "45").
    // Smaller values get the point: "009" gives "0.09".
    if (n.ToDouble() >= 10.0)
        return digits.startsWith('0') ? Chars(digits.sliced(1)) : Chars(digits);
    return PointText(digits);
}

QString AlarmText(const LocatorRecord& r)
{
    if (r.type != 2) return {};
    const char status = r.Col(56);
    if (status == '0') return QStringLiteral("OFF");
    if (status == 'T') return QStringLiteral("Tmp Off");
    // When the alarm is active (column 57 is "1"), the zone character leads "0cm", so zone "3"
    // shows "! 30cm".
    if (status && r.Col(57) == '1') return QLatin1String("! ") + QLatin1Char(status) + QLatin1String("0cm");
    return {};
}

QString LocatorColumnHeader(LocatorColumn c)
{
    static const char* const kHeaders[] = {"Date",        "Self Test", "Mode",       "Sens %", "Sig Str %", "Frequency",
                                           "Measurement", "Depth m",   "Current mA", "GPS",    "Alarm"};
    const int i = int(c);
    // A column out of range, Count included, gets an empty header.
    return i >= 0 && i < kLocatorColumnCount ? QString::fromLatin1(kHeaders[i]) : QString();
}

LocatorRowState ShownLocatorRow(QByteArrayView line, LocatorRowState before)
{
    // This reads columns 13 and 32 of the raw line, so it needs no decoded record. A line without
    // its own mode keeps `before`, red included. An own mode starts afresh with red cleared. A
    // self-test "F" makes the row red either way.
    const LocatorMode mode = DecodeMode(line.size() > 12 ? line[12] : '\0');
    LocatorRowState shown = mode == LocatorMode::None ? before : LocatorRowState{mode, false};
    if (line.size() > 31 && line[31] == 'F') shown.red = true;
    return shown;
}

LocatorRowState LeftByLocatorRow(QByteArrayView line, LocatorRowState shown)
{
    const char status = line.size() > 55 ? line[55] : '\0'; // a type 2 record's alarm status
    // This red reaches the next row only, and only a next row without a mode of its own keeps it.
    if (status == '0' || status == 'T') shown.red = true;
    return shown;
}

Rgb LocatorRowColour(LocatorRowState shown) { return shown.red ? kRed : ModeColour(shown.mode); }

QString LocatorCellText(const LocatorRecord& r, LocatorColumn c, bool generatorModel, LocatorRowState shown)
{
    switch (c) {
    case LocatorColumn::Date: return DateTimeText(r);
    case LocatorColumn::SelfTest: return SelfTestText(r);
    case LocatorColumn::Mode: return ModeLetter(shown.mode, generatorModel);
    case LocatorColumn::Sens: return PercentText(r.sensPercent);
    case LocatorColumn::SigStr: return PercentText(r.sigPercent);
    case LocatorColumn::Frequency:
        // This follows the shown mode: a row inheriting Transmitter shows the frequency from its
        // own column 14.
        return shown.mode == LocatorMode::Transmitter && !generatorModel ? GenFreq(r.type, r.Col(14)) : QString();
    case LocatorColumn::Measurement: return MeasurementName(r.Col(20));
    case LocatorColumn::Depth: return DepthText(r);
    case LocatorColumn::Current: return CurrentText(r);
    case LocatorColumn::Gps: return r.hasPosition ? QStringLiteral("G") : QString();
    case LocatorColumn::Alarm: return AlarmText(r);
    default: return {};
    }
}

QString LocatorCellText(const LocatorRecord& r, LocatorColumn c, bool generatorModel)
{
    return LocatorCellText(r, c, generatorModel, ShownLocatorRow(r.line));
}

Rgb LocatorRowColour(const LocatorRecord& r) { return LocatorRowColour(ShownLocatorRow(r.line)); }

Rgb LocatorCellColour(const LocatorRecord& r, LocatorColumn c, LocatorRowState shown)
{
    // The self-test and alarm cells override the row colour only for their marks; every other
    // value falls through to the row colour.
    if (c == LocatorColumn::SelfTest) {
        if (r.Col(32) == 'P') return kGreen;
        if (r.Col(32) == 'F') return kRed;
    }
    if (c == LocatorColumn::Alarm && r.type == 2 && (r.Col(56) == '0' || r.Col(56) == 'T')) return kRed;
    return LocatorRowColour(shown);
}

Rgb LocatorCellColour(const LocatorRecord& r, LocatorColumn c)
{
    return LocatorCellColour(r, c, ShownLocatorRow(r.line));
}

} // namespace kx::records
