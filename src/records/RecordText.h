#pragma once
// Small helpers shared by the locator and transmitter decoders: colours as plain 0xRRGGBB values,
// reading "the number at the start" of a field the way the record formats mean it, exact whole
// percentages, and DurationText. The fields of a record line are decoded in RecordFields.h.
#include <QByteArrayView>
#include <QString>
#include <cstdint>

namespace kx::records {

// A colour as 0xRRGGBB; views turn it into a QColor with QColor::fromRgb(rgb).
using Rgb = std::uint32_t;
constexpr Rgb MakeRgb(int r, int g, int b) { return Rgb((r << 16) | (g << 8) | b); }
inline constexpr Rgb kBlack = MakeRgb(0, 0, 0);
inline constexpr Rgb kRed = MakeRgb(255, 0, 0);
inline constexpr Rgb kGreen = MakeRgb(0, 255, 0);

// A decimal number as written at the start of a field: optional sign, digits, optional point and
// digits; anything else ends it. Kept as mantissa and power of ten so arithmetic stays exact.
struct LeadNumber {
    std::int64_t mantissa = 0; // the digits without the point, with the sign
    int decimals = 0;          // digits after the point
    bool any = false;          // at least one digit was read
    bool IsZero() const { return mantissa == 0; }
    double ToDouble() const
    {
        // Mantissa and power of ten are both exact in a double up to 15 digits, so one division
        // gives the nearest double, as reading the decimal text does.
        static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        return decimals <= 15 ? double(mantissa) / kPow10[decimals] : ToDoubleLong();
    }
    double ToDoubleLong() const; // more than 15 decimals
};
LeadNumber ReadLeadNumber(QByteArrayView text);

// floor(number * 100 / fullScale), exact: a bargraph of 69 of 30 gives 230, never 229.
std::int64_t FloorPercent(const LeadNumber& number, int fullScale);

// The percentage text as the lists show it: one leading blank when not negative (" 50", "-17").
QString PercentText(std::int64_t percent);

// Hours, minutes and seconds of a duration, carried at 60 (60 s are 1 minute); a negative
// duration stays in seconds. Every duration the program writes is split here.
struct HoursMinsSecs {
    std::int64_t hours = 0, mins = 0, secs = 0;
};
HoursMinsSecs SplitDuration(std::int64_t seconds);

// "H Hrs,M Mins,S Secs," (a comma after each unit): 3661 gives "1 Hrs,1 Mins,1 Secs,".
QString DurationText(std::int64_t seconds);

} // namespace kx::records
