#pragma once
// The "Export current as KML" command.
#include "export/CsvKmlJob.h"

#include <optional>

namespace kx {

// The KML file of a data file: in the sub-folder "kml" of the chosen folder, named after the data
// file with its extension replaced by "kml" (X.kdf gives kml/X.kml).
QString KmlTargetPath(const QString& chosenFolder, const QString& dataFileName);

// Asks for the folder and prepares the export of the request's data file; nothing when the dialog
// is cancelled.
std::optional<ExportTask> ExportCurrentFileAsKml(const ExportRequest& request);

} // namespace kx
