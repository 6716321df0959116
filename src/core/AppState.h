#pragma once
// Program-wide values that every window and area reads and writes. One instance, App().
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

    // Current data file: DataPath + "/" + DataFileName
    QString DataFileName;

    // Device link
    QString ComPortName;
    bool DeviceFound = false;
    QString DeviceKindText;
    bool IsTransmitter = false;
    bool IsSignalGenerator = false;
    bool NoDataDevice = false;
    QString FirmwareVersionReply;   // the whole reply to "#FV" of the last connection; empty after Disconnect
    QString OfferedFirmwareVersion; // the version the firmware check offers

    // Identity read from a data file header or used to build a file name
    QString DeviceUser, DeviceModel, DeviceSerialNo;

    // Run-time flags of the transfer and self-test
    bool AbortAcknowledged = false;
    bool SelfTestCapture = false;
    bool TransferActive = false;
    bool TransferRequested = false; // asked for, first block not yet arrived
    long long MonitorRxCount = 0;

    // First and last day of the last transfer request ("dd-MM-yy"; "dd/mm/yy" from a self-test query)
    QString TransferFromDate, TransferToDate;
};

AppState& App();
// Back to a fresh start's values (tests).
void ResetAppState();

// The current data file: DataPath + "/" + DataFileName.
QString CurrentDataFilePath();
// Makes the file at path the current data file: its folder becomes DataPath, its name DataFileName.
void SetCurrentDataFile(const QString& path);

} // namespace kx
