/*
 * Prepares the KML export of the current data file. The save dialog only picks a folder.
 * KmlTargetPath maps that choice to the file actually written, and the dialog is given this
 * mapping, so its replace question and its check against open files concern that file. The task's
 * work and report capture copied paths only, so they do not depend on the request after it
 * returns.
 */
#include "export/KmlExport.h"

#include "export/KmlWriter.h"
#include "platform/Services.h"

#include <QDir>
#include <QFileInfo>

namespace kx {

QString KmlTargetPath(const QString& chosenFolder, const QString& dataFileName)
{
    QString folder = chosenFolder;
    if (!folder.endsWith('/')) folder += '/';
    // dot > 0 keeps a name that starts with a dot whole. "a.b.kdf" in "C:/x" gives
    // "C:/x/kml/a.b.kml".
    const qsizetype dot = dataFileName.lastIndexOf('.');
    const QString base = dot > 0 ? dataFileName.left(dot) : dataFileName;
    return folder + "kml/" + base + ".kml";
}

std::optional<ExportTask> ExportCurrentFileAsKml(const ExportRequest& request)
{
    const QString dataName = request.dataFileName;
    const QString dataFile = request.dataFile;
    // Only the folder of the choice counts; the question about replacing is about the file written.
    const auto target = AskSaveTarget(QString(), request.folder, "." + dataName + ".kml", QStringLiteral("kml (*.kml)"),
                                      QString(), QStringList{dataFile} + request.openFiles,
                                      [&dataName](const QString& chosen) {
                                          // Only the folder of the chosen name is used; the name
                                          // typed in the dialog is ignored.
                                          return KmlTargetPath(QFileInfo(chosen).absolutePath(), dataName);
                                      });
    if (!target) return std::nullopt;

    ExportTask task;
    task.caption = QStringLiteral("Exporting the KML file...");
    task.target = *target;
    // The data file and target are copied in, so the work can run on the job's thread.
    task.work = [dataFile, target = task.target](const ExportProgress& progress) {
        return LogFileToKmlFile(dataFile, target, progress);
    };
    task.report = [target = task.target](const ExportOutcome& o) {
        TellExportOutcome(o, QStringLiteral("KML"), target);
    };
    return task;
}

} // namespace kx
