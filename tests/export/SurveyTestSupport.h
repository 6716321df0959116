#pragma once
// Locator record lines with positions for the survey finder and map tests.
#include <QString>
#include <QStringList>

namespace kxtest {

// A 57-character locator record: date ddmmyy, time hhmmss and the 23-character GPS field.
inline QString Rec(const QString& ddmmyy, const QString& hhmmss, const QString& gps)
{
    QString line = ddmmyy + hhmmss + "1812345167890000P" ;  // modes and readings (columns 13-32)
    line = line.left(32).leftJustified(32, '0');
    return line + gps + "00";
}

// A GPS field from degrees and minutes texts: "51", "30.00000", 'N', "000", "15.00000", 'W'.
inline QString Gps(const QString& latDeg, const QString& latMin, QChar ns, const QString& lonDeg,
                   const QString& lonMin, QChar ew)
{
    return latDeg + latMin + ns + lonDeg + lonMin + ew;
}

inline QString London(int extraSeconds = 0)
{
    return Gps("51", QString("30.%1").arg(extraSeconds, 5, 10, QChar('0')), 'N', "000", "15.00000", 'W');
}

inline const QString kHeader = QStringLiteral("Survey User,ARQ4,123456");

} // namespace kxtest
