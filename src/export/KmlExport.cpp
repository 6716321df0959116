#include "export/KmlExport.h"

#include "core/AppState.h"
#include "datafile/DataFile.h"
#include "export/LogToKml.h"
#include "platform/Services.h"

#include <QDir>
#include <QFileInfo>

namespace kx {

QString KmlTargetPath(const QString& chosenFolder, const QString& dataFileName)
{
    QString folder = chosenFolder;
    if (!folder.endsWith('/')) folder += '/';
    const qsizetype dot = dataFileName.lastIndexOf('.');
    const QString base = dot > 0 ? dataFileName.left(dot) : dataFileName;
    return folder + "kml/" + base + ".kml";
}

std::optional<ExportTask> ExportCurrentFileAsKml()
{
    const AppState& a = App();
    const QString dataName = a.DataFileName;
    const auto chosen =
        Svc().dialogs->SaveFile(QString(), a.KMLPath, "." + dataName + ".kml", QStringLiteral("kml (*.kml)"));
    if (!chosen) return std::nullopt;
    const QString dataFile = CurrentDataFilePath();

    ExportTask task;
    task.caption = QStringLiteral("Exporting the KML file...");
    task.target = KmlTargetPath(QFileInfo(*chosen).absolutePath(), dataName);
    task.work = [dataFile, target = task.target](const ExportProgress& progress) {
        LogToKml writer;
        return writer.LogFileToKmlFile(dataFile, target, progress);
    };
    task.report = [target = task.target](const ExportOutcome& o) {
        if (o.cancelled) return;
        if (!o.ok) {
            Svc().prompter->Message("The KML file was not saved.\r\n" + o.error, {}, Icon::Warning);
            return;
        }
        Svc().prompter->Message("KML file succesfully saved to:\r\n" + QDir::toNativeSeparators(target) +
                                    SkippedLinesNote(o.skipped),
                                {}, Icon::Information);
    };
    return task;
}

} // namespace kx
