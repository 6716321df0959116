#pragma once
// The map script ("js/live.js"): the installed template ("js/map.js") with its centre marker line
// replaced by the survey's last position and its points marker line by the survey's positions.
#include "export/SurveyFinder.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace kx {

// "##0.######": at most six decimals, no trailing zeros, the point always written (51 gives "51.").
// Never depends on the locale: a decimal comma would be a script syntax error.
QByteArray MapNumber(double value);

// The script's lines for a template's text and a survey's points, each ended by CR LF. With no
// points the centre is null and the point list empty, so the page shows no older survey.
QByteArray MakeMapScript(const QByteArray& templateText, const std::vector<PositionRecord>& points);

// Reads the template and writes the script whole (an earlier script stays on failure). False with
// a reason on failure, which is logged too. Anything but a regular file at the script's name (a
// link among them) is passed over, never written through.
bool WriteMapScript(const QString& templatePath, const QString& scriptPath,
                    const std::vector<PositionRecord>& points, QString* error);

} // namespace kx
