/*
 * Turns a map template into a map script. MakeMapScript copies the template line by line, trims
 * the spaces and ends each line with CR LF. It replaces the centre marker line with the last
 * position and the points marker line with one position per line. WriteMapScript reads the
 * template within a size bound, builds the script, creates the script's folder and saves the
 * script, logging the reason on any failure and handing it back.
 */
#include "export/MapScript.h"

#include "core/NumberFormat.h"
#include "core/AppLog.h"
#include "core/SettingsFile.h"
#include "platform/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kx {

QByteArray MapNumber(double value)
{
    // Six fixed decimals with trailing zeros trimmed, so 51.5 gives "51.500000" and then "51.5".
    // The loop stops at the point, so "51." keeps it. A negative value rounding to zero would
    // leave "-0.", which becomes "0.".
    QByteArray s = FormatFixed(value, 6);
    while (s.endsWith('0')) s.chop(1);
    if (s == "-0.") s = "0.";
    return s;
}

namespace {

QByteArray TrimSpaces(const QByteArray& line)
{
    qsizetype a = 0, b = line.size();
    while (a < b && line[a] == ' ') ++a;
    while (b > a && line[b - 1] == ' ') --b;
    return line.mid(a, b - a);
}

QByteArray Point(const PositionRecord& p)
{
    return "{lat: " + MapNumber(p.lat) + ", lng: " + MapNumber(p.lon) + "}";
}

} // namespace

QByteArray MakeMapScript(const QByteArray& templateText, const std::vector<PositionRecord>& points)
{
    QByteArray out;
    out.reserve(templateText.size() + static_cast<qsizetype>(points.size()) * 40);
    QList<QByteArray> lines = templateText.split('\n');
    // A text ending in a newline splits into an empty final item; dropping it keeps an extra CR LF
    // line out of the script.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast(); // the last line's end
    for (QByteArray line : lines) {
        if (line.endsWith('\r')) line.chop(1);
        line = TrimSpaces(line);
        if (line == "//--center--") {
            // The last point is the survey's latest position.
            out += points.empty() ? QByteArray("center: null, ") : "center: " + Point(points.back()) + ", ";
            out += "\r\n";
        } else if (line == "//--points--") {
            for (std::size_t i = 0; i < points.size(); ++i) {
                out += Point(points[i]);
                // Every point but the last gets a comma, so the list has no trailing comma.
                if (i + 1 < points.size()) out += ',';
                out += "\r\n";
            }
        } else {
            out += line;
            out += "\r\n";
        }
    }
    return out;
}

bool WriteMapScript(const QString& templatePath, const QString& scriptPath,
                    const std::vector<PositionRecord>& points, QString* error)
{
    // The template lies in the settings folder: a pipe or a device there is no template.
    const SettingsFileRead in = ReadFileToBound(templatePath, kSettingsTextLimit);
    if (!in.Read()) {
        // An empty reason is taken to mean the file is missing.
        const QString why = in.reason.isEmpty()
                                ? "The map template " + templatePath + " could not be read: it is missing."
                                : "The map template could not be read: " + in.reason;
        // The box goes; the log keeps why the map was not drawn.
        WriteLog(why);
        if (error) *error = why;
        return false;
    }
    const QByteArray script = MakeMapScript(in.bytes, points);
    QDir().mkpath(QFileInfo(scriptPath).path());
    QString reason;
    // The script's name is the program's own: a link there is never written through.
    if (!SaveOwnFile(scriptPath, script, &reason)) {
        WriteLog("The map script " + scriptPath + " could not be written: " + reason);
        if (error) *error = "The map script " + scriptPath + " could not be written: " + reason;
        return false;
    }
    return true;
}

} // namespace kx
