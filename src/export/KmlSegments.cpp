/*
 * Cuts position records into coloured survey lines. ForEachSurveySegment walks the records once
 * and closes a line at the last record, at a survey break, and at each change of the mode column.
 * It keeps a record as a vertex when that record closes a line, carries a warning, or crosses one
 * of about 1000 evenly spaced steps over the whole file. SplitSurveySegments turns each index list
 * into points with date and time, plus the colour ColourForMode gives.
 */
#include "export/KmlSegments.h"

#include "core/NumberFormat.h"
#include "records/RecordFields.h"

#include <algorithm>
#include <cmath>

namespace kx {

double DistanceKm(double lat1, double lon1, double lat2, double lon2)
{
    const double pi = 4 * std::atan(1.0);
    const auto rad = [pi](double d) { return pi / 180 * d; };
    const double dLat = rad(lat2) - rad(lat1);
    const double dLon = rad(lon2) - rad(lon1);
    // This is the haversine term. c is atan2(sqrt(a), sqrt(1-a)), worked out by hand. For 1 degree
    // of latitude, a is about 7.6e-5 and c about 0.008727, giving 6371 * 2 * c, about 111.2 km.
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(rad(lat1)) * std::cos(rad(lat2)) * std::sin(dLon / 2) * std::sin(dLon / 2);
    const double y = std::sqrt(a), x = std::sqrt(1 - a);
    double c;
    if (x > 0) c = std::atan(y / x);
    else if (x < 0) c = (pi - std::atan(std::fabs(y / x))) * (y < 0 ? -1 : 1);
    else c = y == 0 ? 0 : (y < 0 ? -pi / 2 : pi / 2);
    return 6371 * 2 * c;
}

bool IsSurveyBreak(const LogRecord& r1, const LogRecord& r2)
{
    const std::int64_t dt = r2.Stamp - r1.Stamp;
    // The gap counts in either direction, so records out of time order also break a survey.
    if (dt > 3600 || dt < -3600) return true;
    return DistanceKm(r1.Lat, r1.Lon, r2.Lat, r2.Lon) > 0.5;
}

bool ForEachSurveySegment(const std::vector<LogRecord>& records, const std::function<bool(std::size_t)>& breakAfter,
                          const SegmentVisitor& visit)
{
    const std::size_t n = records.size();
    if (n == 0) return true;
    // With n = 4000, b is 0.25, so records 2, 5, 10 and so on are kept (round half even): about
    // every fourth. With n of 1000 or less, b is at least 1 and every record is kept.
    const double b = 1000.0 / double(n);
    std::vector<std::uint32_t> open;
    open.reserve(std::min<std::size_t>(n, 8192));
    for (std::size_t i = 0; i < n; ++i) {
        const bool last = i == n - 1;
        // breakAfter is never called for the last index, so it may read records[i + 1].
        const bool breakNext = !last && breakAfter(i);
        // The mode column as stored: any change of it starts a new line.
        const bool closes = last || breakNext || records[i + 1].Mode() != records[i].Mode();
        const bool keep = closes || records[i].Warnings != 0 ||
                          RoundHalfEven(double(i + 1) * b) > RoundHalfEven(double(i) * b);
        if (keep) open.push_back(std::uint32_t(i));
        if (closes) {
            // The list handed over includes the closing record; a false answer stops the walk and
            // returns false.
            if (!visit(open, records[i].Mode())) return false;
            open.clear();
            // A mode change inside a survey: the next line starts where this one ends.
            if (!last && !breakNext) open.push_back(std::uint32_t(i));
        }
    }
    return true;
}

bool ForEachSurveySegment(const std::vector<LogRecord>& records, const SegmentVisitor& visit)
{
    return ForEachSurveySegment(
        records, [&records](std::size_t i) { return IsSurveyBreak(records[i], records[i + 1]); }, visit);
}

std::vector<SurveySegment> SplitSurveySegments(const LogData& data)
{
    std::vector<SurveySegment> out;
    // The visitor always answers true, so every segment is collected.
    ForEachSurveySegment(data.Records, [&](const std::vector<std::uint32_t>& points, char mode) {
        SurveySegment s;
        s.Colour = ColourForMode(mode);
        for (std::uint32_t i : points) {
            const LogRecord& r = data.Records[i];
            s.Points.push_back({r.Lat, r.Lon, r.DateText(), r.TimeText()});
        }
        out.push_back(std::move(s));
        return true;
    });
    return out;
}

QByteArray ColourForMode(char mode)
{
    switch (records::DecodeMode(mode)) {
    case records::LocatorMode::Power: return "#0000FF";
    case records::LocatorMode::Radio: return "#00FFFF";
    case records::LocatorMode::Transmitter: return "#00FF00";
    case records::LocatorMode::AllScan: return "#FF0000";
    default: return "#FFFFFF";
    }
}

} // namespace kx
