/*
 * Decodes transmitter log lines into date, event, status and data byte, then turns them into the
 * list's cells, colours and the hex, decimal and binary conversions the views offer.
 * StepTxRowState carries frequency, power, mode, orientation, clock and battery state from one
 * record to the next. Callers therefore step through the records in order, feeding each result and
 * the kept flag word into the next call, and pass the state for a row to TxCellText and
 * TxRowColour. Event, frequency, power and failure codes map to fixed English names, and an
 * unknown code gives empty text.
 */
#include "records/TxRecord.h"

#include <algorithm>
#include <cmath>

namespace kx::records {

namespace {

// Returns -1 for anything that is not a hex digit, so callers can tell a bad column from a zero.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

QString Chars(QByteArrayView v) { return QString::fromLatin1(v.data(), v.size()); }

} // namespace

TxRecord DecodeTxRecord(QByteArrayView line)
{
    TxRecord r;
    static_cast<RecordDateTime&>(r) = DecodeDateTime(line);
    r.line = line;
    if (line.size() >= 16) {
        // Column 12 is the event code, column 13 the status and columns 14-15 the data byte. A bad
        // event digit leaves -1, which matches no event, and a bad status reads as 0. A bad data
        // digit zeroes the whole byte: "3F" gives 63, but "3G" gives 0.
        r.event = HexDigit(line[12]);
        r.status = std::max(0, HexDigit(line[13]));
        const int hi = HexDigit(line[14]), lo = HexDigit(line[15]);
        r.data = hi < 0 || lo < 0 ? 0 : hi * 16 + lo;
    }
    return r;
}

bool IsTimedEvent(int event)
{
    switch (event) {
    case TxEvent::PowerOn:
    case TxEvent::SelfTest:
    case TxEvent::ModeChange:
    case TxEvent::UsbConnected:
    case TxEvent::MainsAlert:
    case TxEvent::TiltAngle:
    case TxEvent::CurrentChange:
    case TxEvent::PowerOff: return true;
    default: return false;
    }
}

QString EventName(int event)
{
    switch (event) {
    case 0x0: return QStringLiteral("Power On");
    case 0x1: return QStringLiteral("Self Test");
    case 0x2: return QStringLiteral("Mode Change");
    case 0x3: return QStringLiteral("Battery State");
    case 0x4: return QStringLiteral("Current Change");
    case 0x5: return QStringLiteral("Volume button press");
    case 0xB: return QStringLiteral("USB Connected");
    case 0xD: return QStringLiteral("Mains Alert");
    case 0xE: return QStringLiteral("Tilt Angle");
    case 0xF: return QStringLiteral("Power Off");
    default: return {};
    }
}

QString FreqName(int index)
{
    switch (index) {
    case 0: return QStringLiteral("512Hz");
    case 1: return QStringLiteral("640Hz");
    case 2: return QStringLiteral("8kHz");
    case 3: return QStringLiteral("33kHz");
    case 4: return QStringLiteral("131kHz");
    case 5: return QStringLiteral("CF (33/131kHz)");
    default: return {};
    }
}

QString PowerName(int index) { return index >= 0 && index <= 3 ? QString::number(index + 1) : QString(); }

QString FailName(int bit)
{
    switch (bit) {
    case 6: return QStringLiteral("131kHz induced FAILED");
    case 5: return QStringLiteral("33kHZ induced FAILED");
    case 4: return QStringLiteral("8kHz induced FAILED");
    case 3: return QStringLiteral("131kHz conn FAILED");
    case 2: return QStringLiteral("33kHz conn FAILED");
    case 1: return QStringLiteral("8kHz conn FAILED");
    case 0: return QStringLiteral("LF conn FAILED");
    default: return {};
    }
}

QString SignalName(bool pulsed) { return pulsed ? QStringLiteral("Pulsed") : QStringLiteral("Continuous"); }
QString BatteryFlagName(bool low) { return low ? QStringLiteral("Below 2 dits") : QStringLiteral("Normal"); }

QString SelfTestText(int dataByte)
{
    // Only the low seven bits are failure flags. Failures are listed from bit 6 down, each
    // followed by ", ", so 0x41 gives "Fail - 131kHz induced FAILED, LF conn FAILED, ".
    if ((dataByte & 0x7F) == 0) return QStringLiteral("Pass");
    QString t = QStringLiteral("Fail - ");
    for (int bit = 6; bit >= 0; --bit)
        if (dataByte & (1 << bit)) t += FailName(bit) + QLatin1String(", ");
    return t;
}

QString BatteryVoltageText(int dataByte, QChar decimalPoint)
{
    // byte / 22.5 = byte * 40 / 9 hundredths; a ninth is never a half, so rounding is exact.
    const int hundredths = (dataByte * 40 + 4) / 9;
    // Byte 200 gives (8000+4)/9 = 889 hundredths, shown as 8.89V. The hundredths are padded to two
    // digits, so 4 hundredths reads 0.04 and not 0.4, and the caller chooses the decimal point.
    return QString::number(hundredths / 100) + decimalPoint + QString::number(hundredths % 100).rightJustified(2, '0') +
           QLatin1Char('V');
}

namespace {

// The value of the hexadecimal digits at the start of a text (either case); none gives 0.
bool LeadHex(const QString& text, quint64* value)
{
    quint64 v = 0;
    for (QChar c : text) {
        const int d = c.unicode() < 128 ? HexDigit(char(c.unicode())) : -1;
        if (d < 0) break;
        // Gives up once v passes 2^59, so the next multiply by 16 stays within 64 bits; the
        // callers then return empty text.
        if (v > (quint64(1) << 59)) return false;
        v = v * 16 + quint64(d);
    }
    *value = v;
    return true;
}

QString BinaryDigits(quint64 v, int width)
{
    QString s;
    int bit = 0;
    // Writes at least one digit (0 gives "0") and stops after the highest set bit. For v=5 the
    // loop writes 1, 0, 1 and stops at bit 3, giving "101". The bit < 64 test keeps the shift
    // defined when bit 63 is set. Zeros then pad the left up to width, and a longer result is not
    // cut.
    do {
        s.prepend(QLatin1Char((v >> bit) & 1 ? '1' : '0'));
        ++bit;
    } while (bit < 64 && (quint64(1) << bit) <= v);
    while (s.size() < width) s.prepend(QLatin1Char('0'));
    return s;
}

} // namespace

QString HexToBinText(const QString& text, int width)
{
    quint64 v = 0;
    if (!LeadHex(text, &v)) return {};
    return BinaryDigits(v, width);
}

QString DecToBinText(const QString& text, int width)
{
    const QByteArray latin = text.toLatin1();
    const LeadNumber n = ReadLeadNumber(latin);
    const double rounded = std::nearbyint(n.ToDouble()); // a half goes to the even neighbour
    // Only the leading number is read, so "12abc" gives 12 and text with no number gives 0. The
    // upper limit stays below 2^53, where every whole double converts exactly.
    if (rounded < 0 || rounded > 9.0e15) return {};
    return BinaryDigits(quint64(rounded), width);
}

QString HexToDecText(const QString& text)
{
    quint64 v = 0;
    if (!LeadHex(text, &v)) return {};
    return QString::number(v);
}

QString BinToDecText(const QString& text)
{
    quint64 sum = 0;
    const qsizetype n = text.size();
    // Walks from the last character, so a character's distance from the end is its bit number:
    // "101" gives 4+1 = 5. isDigit also accepts digits of other scripts, hence the test against
    // '9'.
    for (qsizetype i = n - 1; i >= 0; --i) {
        const QChar c = text[i];
        if (!c.isDigit() || c.unicode() > '9') return {};
        const qsizetype distance = n - 1 - i;
        if ((c.unicode() - '0') % 2 == 1) {
            if (distance >= 63) return {};
            sum += quint64(1) << distance;
        }
    }
    return QString::number(sum);
}

TxRowState StepTxRowState(const TxRecord& r, TxRowState s, int* keptFlags)
{
    switch (r.event) {
    case TxEvent::BatteryState:
        // keptFlags holds the low three data bits of the last frequency-setting event, negative
        // before any; bit 1 set marks the battery as low. Battery State then falls through, so
        // like the events below it, its row has no frequency or power.
        s.battery = (*keptFlags >= 0 && (*keptFlags & 0x2)) ? 2 : 1;
        [[fallthrough]];
    case TxEvent::PowerOn:
    case TxEvent::SelfTest:
    case TxEvent::CurrentChange:
    case TxEvent::TiltAngle:
        s.freq = 0;
        s.power = 0;
        break;
    case TxEvent::ModeChange:
    case TxEvent::UsbConnected:
    case TxEvent::MainsAlert:
    case TxEvent::PowerOff: {
        // Frequency sits in data bits 5-7, where 6 and 7 mean none, and power sits in bits 3-4.
        // Both are stored plus one, so 0 means an empty cell. Data 0x98 gives frequency 4+1 = 5
        // (131kHz) and power 3+1 = 4.
        const int f = (r.data >> 5) & 0x7;
        s.freq = f <= 5 ? std::uint8_t(1 + f) : 0;
        s.power = std::uint8_t(1 + ((r.data >> 3) & 0x3));
        *keptFlags = r.data & 0x7;
        break;
    }
    default: break;
    }
    // Mode changes only on timed events. Orientation and clock change on every event except
    // Battery State and Volume button press, and otherwise keep their last values. The cells show
    // 1 and 2 and leave any other value empty.
    if (IsTimedEvent(r.event)) s.mode = r.Induced() ? 2 : 1;
    if (r.event != TxEvent::BatteryState && r.event != TxEvent::VolumeButton) {
        s.orientation = r.Upright() ? 2 : 1;
        s.clock = r.ClockStopped() ? 2 : 1;
    }
    return s;
}

QString TxColumnHeader(TxColumn c)
{
    static const char* const kHeaders[] = {"Date",   "Self Test", "Battery State", "Event",
                                           "Frequency", "Power", "Signal", "Mode",
                                           "Orientation", "Clock Status", "Mains", "Data"};
    const int i = int(c);
    return i >= 0 && i < kTxColumnCount ? QString::fromLatin1(kHeaders[i]) : QString();
}

QString TxCellText(const TxRecord& r, const TxRowState& s, TxColumn c, QChar decimalPoint)
{
    switch (c) {
    case TxColumn::Date: {
        const QByteArrayView l = r.line;
        if (l.size() < 12) return Chars(l);
        // "DD/MM/YY   HH:MM:SS" built in one string: the list asks for it for every row it
        // shows or sorts.
        QString t;
        t.reserve(19);
        // Columns 0-11 hold six digit pairs. k counts the pairs, writing '/' between the date
        // pairs, three blanks before the time and ':' between the time pairs.
        for (int k = 0; k < 6; ++k) {
            if (k == 3) t += QLatin1String("   ");
            else if (k > 0) t += QLatin1Char(k < 3 ? '/' : ':');
            t += QLatin1Char(l[2 * k]);
            t += QLatin1Char(l[2 * k + 1]);
        }
        return t;
    }
    case TxColumn::SelfTest: return r.event == TxEvent::SelfTest ? SelfTestText(r.data) : QString();
    case TxColumn::BatteryState: return s.battery ? BatteryFlagName(s.battery == 2) : QString();
    case TxColumn::Event: return EventName(r.event);
    case TxColumn::Frequency: return s.freq ? FreqName(s.freq - 1) : QString();
    case TxColumn::Power: return s.power ? PowerName(s.power - 1) : QString();
    // Bit 2 of a Mode Change's data byte marks a pulsed signal.
    case TxColumn::Signal: return r.event == TxEvent::ModeChange ? SignalName(r.data & 0x4) : QString();
    case TxColumn::Mode:
        return s.mode == 1 ? QStringLiteral("Connected") : s.mode == 2 ? QStringLiteral("Induced") : QString();
    case TxColumn::Orientation:
        return s.orientation == 1 ? QStringLiteral("On side") : s.orientation == 2 ? QStringLiteral("Upright") : QString();
    case TxColumn::ClockStatus:
        return s.clock == 1 ? QStringLiteral("Normal") : s.clock == 2 ? QStringLiteral("Stopped") : QString();
    case TxColumn::Mains: return r.event == TxEvent::MainsAlert ? QStringLiteral("ALERT!") : QString();
    case TxColumn::Data:
        switch (r.event) {
        case TxEvent::BatteryState: return BatteryVoltageText(r.data, decimalPoint);
        case TxEvent::CurrentChange: return QString::number(r.data);
        // Tilt Angle shows the two raw hex characters of the data byte, while its sort key uses
        // the decoded byte.
        case TxEvent::TiltAngle: return r.line.size() >= 16 ? Chars(r.line.sliced(14, 2)) : QString();
        default: return {};
        }
    default: return {};
    }
}

Rgb TxRowColour(const TxRecord& r, const TxRowState& s)
{
    // Later rules override earlier ones. The mode picks the base colour, a mains alert or a failed
    // self test turns the row red, and the on-side colour beats both whenever orientation is on
    // side and the mode is not connected.
    Rgb c = s.mode == 2 ? kTxInducedColour : kTxConnectedColour;
    if (r.event == TxEvent::MainsAlert || (r.event == TxEvent::SelfTest && (r.data & 0x7F) != 0)) c = kRed;
    if (s.orientation == 1 && s.mode != 1) c = kTxOnSideColour;
    return c;
}

Rgb TxCellColour(const TxRecord& r, const TxRowState& s, TxColumn c)
{
    // Only the Self Test cell of a passed test turns green; every other cell takes the row colour.
    if (c == TxColumn::SelfTest && r.event == TxEvent::SelfTest && (r.data & 0x7F) == 0) return kGreen;
    return TxRowColour(r, s);
}

} // namespace kx::records
