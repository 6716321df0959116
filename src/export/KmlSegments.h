#pragma once
// The survey lines of the KML export: the position records cut into surveys where they lie more
// than an hour or half a kilometre apart, each survey cut again where the mode column changes,
// and the lines thinned to about 1000 points a file.
#include "export/KmlRecords.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <vector>

namespace kx {

// One vertex of a survey line.
struct SegmentPoint {
    double Lat = 0, Lon = 0;
    QByteArray DateText, TimeText;
};

// One coloured survey line.
struct SurveySegment {
    std::vector<SegmentPoint> Points;
    QByteArray Colour; // "#RRGGBB" of the operating mode
};

// Great-circle distance on a sphere of 6371 km.
double DistanceKm(double lat1, double lon1, double lat2, double lon2);
// More than an hour or more than half a kilometre between two records.
bool IsSurveyBreak(const LogRecord& r1, const LogRecord& r2);

// The segments as record indices, handed over one at a time with the mode column they share; the
// visitor answers false to stop. `breakAfter(i)` tells whether a survey ends between records i
// and i + 1 (IsSurveyBreak, or the same worked out once ahead).
using SegmentVisitor = std::function<bool(const std::vector<std::uint32_t>& points, char mode)>;
bool ForEachSurveySegment(const std::vector<LogRecord>& records, const std::function<bool(std::size_t)>& breakAfter,
                          const SegmentVisitor& visit);
bool ForEachSurveySegment(const std::vector<LogRecord>& records, const SegmentVisitor& visit);

// The same segments with their points and colours.
std::vector<SurveySegment> SplitSurveySegments(const LogData& data);

// "#RRGGBB" of a mode column: power blue, radio cyan, transmitter green, all scan red, else white.
QByteArray ColourForMode(char mode);

} // namespace kx
