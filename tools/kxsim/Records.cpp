/*
 * Produces the simulator's record sets: seeded generators of locator and transmitter lines, a
 * reader that takes record lines from a file, and a reader of a record's leading date. Both
 * generators format every field through the zero-padding helpers below. Each advances one
 * QDateTime as it appends, so its lines come out in time order from start. Each draws every random
 * choice from one mt19937 in a fixed order, so the same seed, n and start give the same lines.
 */
#include "Records.h"

#include <QFile>

#include <cstdio>
#include <random>

namespace kx::sim {

namespace {

// Pads with zeros, then keeps the rightmost width characters: Digits(7, 2) is "07" and
// Digits(2024, 2) is "24".
QByteArray Digits(long long v, int width)
{
    QByteArray s = QByteArray::number(v);
    while (s.size() < width) s.prepend('0');
    return s.right(width);
}

// Twelve digits ddMMyyhhmmss open every record; 5 March 2024 14:03:09 gives "050324140309".
QByteArray DateTimeDigits(const QDateTime& t)
{
    const QDate d = t.date();
    const QTime tm = t.time();
    return Digits(d.day(), 2) + Digits(d.month(), 2) + Digits(d.year() % 100, 2) + Digits(tm.hour(), 2) +
           Digits(tm.minute(), 2) + Digits(tm.second(), 2);
}

QByteArray Hex(int v, int width)
{
    QByteArray s = QByteArray::number(v, 16).toUpper();
    while (s.size() < width) s.prepend('0');
    return s.right(width);
}

// ddmm.mmmmm / dddmm.mmmmm from decimal degrees.
QByteArray GpsPart(double deg, int degWidth)
{
    // Degrees are the integer part, and the fraction becomes minutes kept to five decimals: 51.5
    // with width 2 gives d 51, minutes 30.0, scaled 3000000, so "5130.00000".
    const int d = int(deg);
    const double minutes = (deg - d) * 60.0;
    const long long scaled = llround(minutes * 100000.0);
    return Digits(d, degWidth) + Digits(scaled / 100000, 2) + "." + Digits(scaled % 100000, 5);
}

} // namespace

std::vector<QByteArray> GenerateLocatorRecords(int n, const QDateTime& start, quint32 seed)
{
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<QByteArray> out;
    out.reserve(std::max(n, 0));
    QDateTime t = start;
    int sessionLeft = 0;
    bool gps = false;
    double lat = 51.5, lon = 0.12;
    char mode = '0', freq = '1', alarm = '0';
    while (int(out.size()) < n) {
        if (sessionLeft == 0) {
            // Only sessions after the first are pushed on, by 1 to 20 hours plus up to 3599
            // seconds, so the first record carries start itself.
            if (!out.empty()) t = t.addSecs(3600LL * pick(1, 20) + pick(0, 3599));
            sessionLeft = pick(600, 3600);
            gps = pick(0, 1) == 1;
            lat = 50.0 + pick(0, 300000) / 100000.0;
            lon = pick(0, 300000) / 100000.0;
            alarm = "0T123"[pick(0, 4)];
        }
        if (pick(0, 59) == 0) mode = char('0' + pick(0, 3));
        if (pick(0, 119) == 0) freq = char('0' + pick(0, 6));
        lat += pick(-5, 5) / 1000000.0;
        lon += pick(-5, 5) / 1000000.0;
        QByteArray r;
        // The fields below add up to 57 characters: 12 of stamp, 19 device fields, the self-test
        // letter at column 32, 23 of position, then the alarm zone and its flag.
        r.reserve(57);
        r += DateTimeDigits(t);
        r += mode;
        r += freq;
        r += Digits(pick(0, 30), 2);
        r += Digits(pick(0, 255), 3);
        const int meas = pick(0, 3);
        r += char('0' + meas);
        r += Digits(meas == 0 ? 0 : pick(0, 999), 3);
        r += char('0' + pick(0, 1));
        r += char('0' + pick(0, 1));
        r += pick(0, 1) ? '+' : '-';
        r += Digits(pick(0, 90), 2);
        r += pick(0, 1) ? '+' : '-';
        r += Digits(pick(0, 90), 2);
        r += pick(0, 49) == 0 ? 'F' : 'P';
        if (gps)
            r += GpsPart(lat, 2) + "N" + GpsPart(lon, 3) + "W";
        else
            r += "0000.00000N00000.00000E";
        r += alarm;
        // The flag can be '1' only for alarm zones 1 to 3, about once in a hundred records; zones
        // 0 and T always give '0'.
        r += (alarm != '0' && alarm != 'T' && pick(0, 99) == 0) ? '1' : '0';
        out.push_back(r);
        t = t.addSecs(1);
        --sessionLeft;
    }
    return out;
}

std::vector<QByteArray> GenerateTransmitterRecords(int n, const QDateTime& start, quint32 seed)
{
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    static const int kEvents[] = {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0xB, 0xD, 0xE, 0xF};
    std::vector<QByteArray> out;
    out.reserve(std::max(n, 0));
    QDateTime t = start;
    while (int(out.size()) < n) {
        const int ev = kEvents[pick(0, 9)];
        int data = pick(0, 255);
        // Event 0x1 has data 0 nine times in ten, otherwise a value from 1 to 127.
        if (ev == 0x1) data = pick(0, 9) == 0 ? pick(1, 127) : 0;
        QByteArray r = DateTimeDigits(t) + Hex(ev, 1) + Hex(pick(0, 7), 1) + Hex(data, 2);
        out.push_back(r);
        t = t.addSecs(pick(1, 900));
    }
    return out;
}

bool LoadRecordFile(const QString& path, std::vector<QByteArray>* records, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    QByteArray all = f.readAll();
    // Everything from the first 0x1A byte on is dropped before the text is split into lines.
    const qsizetype end = all.indexOf('\x1a');
    if (end >= 0) all.truncate(end);
    // The output is cleared only after the open succeeded, so a failed open leaves it unchanged.
    records->clear();
    for (QByteArray line : all.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty() || line.startsWith("//") || line.contains(',')) continue;
        records->push_back(line);
    }
    return true;
}

QDate RecordDate(const QByteArray& record)
{
    if (record.size() < 6) return {};
    for (int i = 0; i < 6; ++i)
        if (record[i] < '0' || record[i] > '9') return {};
    const int d = record.mid(0, 2).toInt(), m = record.mid(2, 2).toInt(), y = record.mid(4, 2).toInt();
    return QDate(2000 + y, m, d);
}

} // namespace kx::sim
