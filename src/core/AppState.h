#pragma once
// The program-wide values that the windows and the program's assembly share: start-up, folders,
// configuration and the current data file. One instance, App(). Logic outside core/ and app/
// never reads it: it is given what it needs. The device link keeps its own values (link/LinkState.h).
#include <QString>
#include <QStringList>
#include <array>

namespace kx {

struct AppState {
    // Start-up
    QString EmbeddedFirmwareVersion;
    bool DebugMode = false;
    QString CommandLine;
    QString AppVersion;
    QString DocumentsFolder;
    QString AppDataFolder;
    QString LogFilePath;
    QString ConfigFilePath;
    QString TempFilePath;

    // Service centre (from servicecentre.cfg in AppDataFolder)
    bool ServiceCentreMode = false;
    QString ServiceCentreName;
    QStringList ServiceCentreLines;

    // Configuration: ConfigLines[1..10] hold the non-comment lines; [0] is unused.
    std::array<QString, 11> ConfigLines;
    bool MigrateDataPrompt = false;
    QString BaseFolder, ParentFolder, DataFolder, CertsFolder, ImagesFolder, CSVFolder, KMLFolder;
    bool ShowSplash = false;
    QString DataPath, CertsPath, ImagesPath, CSVPath, KMLPath;
    // The base folder those paths were built from: Folder Locations' Save changes BaseFolder, and
    // the paths follow at the next start.
    QString PathsBaseFolder;

    // The current data file, as its full path (its name is the DataFileName of exports and
    // status texts); empty until a transfer, Open or the tools' capture makes one current. It may
    // lie outside DataPath: a file opened from the command line leaves the data folder as it is.
    QString CurrentDataFile;

    // The whole reply to "#FV" of the last connection, for the About window; empty after
    // Disconnect. The link owns it; the program copies it here.
    QString FirmwareVersionReply;
};

AppState& App();
// Back to a fresh start's values (tests).
void ResetAppState();

// The current data file's full path; empty when there is none.
QString CurrentDataFilePath();
// Its name without the folder (DataFileName); empty when there is none.
QString CurrentDataFileName();
// Makes the file at path the current data file. The data folder (DataPath) stays as it is.
void SetCurrentDataFile(const QString& path);

} // namespace kx
