#pragma once
// Opening a stored data file (the Open button and the command line) and showing the current one
// again (View Current). The logic decides; the main window applies the result to its controls,
// and the program makes the file opened its current data file.
#include "datafile/DataFile.h"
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
    QString path;                 // the file shown: the current data file from now on
    DataFileHeader header;        // its identity line: who wrote it, and what kind of device
    bool resetProgress = false;   // ProgressBar1 to 0
    AnalyseButtons buttons;
    DeviceFields fields;          // for lblModel, lblSerialNo and txtUser
    bool transmitterView = false; // frmViewDataTx rather than frmViewData
    bool hideMainWindow = false;  // until the data view closes (Open only)
    // The data folder from now on: the folder of a file chosen in the open dialog. Empty for a
    // file named on the command line and for View Current: the data folder stays.
    QString dataPath;
};

inline const QString kDataFileFilter = QStringLiteral("Kestrix Data Files (*.kdf)");
inline const QString kNoDataMessage = QStringLiteral("This file contains no data, please choose another");

// Where Open looks for the file.
struct OpenFileRequest {
    QString commandLine; // the file named on the command line; when empty, the open dialog asks
    QString dataPath;    // where the dialog starts
};

// The file named on the command line: one pair of surrounding double quotes is dropped; a
// relative path (a bare name too) is taken from the working folder.
QString CommandLineDataFile(const QString& commandLine);

// Takes the file from the command line when one is named, otherwise from the open dialog. A file
// with records is opened: setDisconnected runs (the main window's SetConnectedState(false)) and its
// identity line is read; the caller makes it the current data file and, for a file chosen in the
// dialog, its folder the data folder (dataPath of the result). A file without records gets
// the no-data message. A file that does not exist, cannot be read or has an identity line no
// device could have written (random bytes, another format) is refused with a message that says so.
// Status line texts are set here.
OpenFileResult OpenDataFile(const OpenFileRequest& request, const std::function<void()>& setDisconnected = {});

// Shows the current data file at path again; the device stays connected and the main window
// visible.
OpenFileResult ViewCurrentFile(const QString& path);

} // namespace kx
