#pragma once
// Record lines built field by field for the decoder tables.
#include <QByteArray>
#include <QString>
#include <deque>

#include "records/LocatorRecord.h"
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"'; }

namespace kxtest {

// A full 57-character locator line; fields are given as their column texts.
struct Loc {
    QByteArray date = "010323", time = "081500";
    char mode = '1', freq = '1';
    QByteArray bar = "15", sens = "128";
    char meas = '1';
    QByteArray depth = "123";
    QByteArray angles = "00+00-00";
    char selfTest = 'P';
    QByteArray gps = "0000.00000N00000.00000E";
    char alarmStatus = '0', alarmActive = '0';

    QByteArray Line() const
    {
        QByteArray l = date + time + mode + freq + bar + sens + meas + depth + angles + selfTest + gps +
                       alarmStatus + alarmActive;
        return l;
    }
    QByteArray Short() const { return Line().left(32); } // type 1
};

// A full locator line of the given date, time and mode.
inline QByteArray LocLine(const char* date, const char* time = "120000", char mode = '1')
{
    Loc l;
    l.date = date;
    l.time = time;
    l.mode = mode;
    return l.Line();
}

// Decodes a line whose bytes the test keeps alive to its end (records hold a view of them).
inline kx::records::LocatorRecord Decode(const QByteArray& line)
{
    static std::deque<QByteArray> kept;
    kept.push_back(line);
    return kx::records::DecodeLocatorRecord(kept.back());
}

} // namespace kxtest
