#pragma once
// Opening a stored data file (the Open button and the command line) and showing the current one
// again (View Current). The logic decides; the main window applies the result to its controls.
#include "datafile/FileTitle.h"

#include <QString>
#include <functional>

namespace kx {

// Enabled states of the Analyse tab's data file buttons.
struct AnalyseButtons {
    bool viewCurrent = false; // lblAnalyse
    bool exportCsv = false;   // lblExportCSV
    bool exportKml = false;   // lblExportKML
};

struct OpenFileResult {
    // Missing: the file is not there; Unreadable: it cannot be read, or it is no data file (its
    // identity line cannot be read). Each is told to the user in a message of its own.
    enum class Outcome { Cancelled, NoData, Opened, Missing, Unreadable };
    Outcome outcome = Outcome::Cancelled;

    // The rest applies only when the file was opened.
    bool resetProgress = false;   // ProgressBar1 to 0
    AnalyseButtons buttons;
    DeviceFields fields;          // for lblModel, lblSerialNo and txtUser
    bool transmitterView = false; // frmViewDataTx rather than frmViewData
    bool hideMainWindow = false;  // until the data view closes (Open only)
};

inline const QString kDataFileFilter = QStringLiteral("Kestrix Data Files (*.kdf)");
inline const QString kNoDataMessage = QStringLiteral("This file contains no data, please choose another");

// The file named on the command line: one pair of surrounding double quotes is dropped; a bare
// name is looked for in DataPath, a path with a folder is taken as it stands.
QString CommandLineDataFile(const QString& commandLine);

// Takes the file from CommandLine when it is set (and empties CommandLine), otherwise from the
// open dialog starting in DataPath. A file with records becomes the current data file
// (DataPath and DataFileName), setDisconnected runs (the main window's SetConnectedState(false))
// and its identity line is read; a file without records gets the no-data message and changes
// nothing. A file that does not exist, cannot be read or has an identity line no device could
// have written (random bytes, another format) is refused with a message that says so, and
// changes nothing either. Status line texts are set here.
OpenFileResult OpenDataFile(const std::function<void()>& setDisconnected = {});

// Shows the current data file again; the device stays connected and the main window visible.
OpenFileResult ViewCurrentFile();

} // namespace kx
