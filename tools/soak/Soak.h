#pragma once
// A randomized transfer campaign: kxsim on a pseudo-terminal streams records with random block
// sizes and delays, and one fault per run (power-down, ABORT, a stall under a short inactivity
// timeout, an unplug, or line noise) hits the transfer. The receiving side is the program's own:
// the link controller's main port, the receive handler and the transfer session, wired as the
// main window wires them. After each run the data file is checked against the bytes the device
// really wrote, and a clean transfer must then work.
#include "SoakCheck.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace kx::soak {

enum class Fault { PowerDown, Abort, Stall, Unplug, Noise };
inline constexpr int kFaultKinds = 5;
const char* FaultName(Fault f);

struct Options {
    int runs = 20;
    quint32 seed = 1;
    bool verbose = false;   // one line per run
    QString keepDir;        // where the files of a failed run are kept; empty: not kept
};

struct Totals {
    int runs = 0;
    std::array<int, kFaultKinds> faults{};
    int splitMarkers = 0;      // power-downs and aborts whose marker went out in two writes
    qint64 bytesWritten = 0;   // stream bytes the device wrote in the faulty transfers
    qint64 bytesNeverRead = 0; // of those, taken back out of the port at an unplug
    qint64 bytesLost = 0;
    int linesLost = 0;
    int filesMissing = 0;
    int extraLines = 0;
    std::array<int, 3> cuts{}; // by CheckResult::Cut
    int nextFailed = 0;
    int secondScans = 0;
    QStringList problems;   // anything else that went wrong, one line each

    bool Ok() const
    {
        return bytesLost == 0 && linesLost == 0 && filesMissing == 0 && extraLines == 0 &&
               cuts[size_t(CheckResult::Cut::Lost)] == 0 &&
               nextFailed == 0 && problems.isEmpty();
    }
};

// Runs the campaign; progress lines go to log. Needs a QCoreApplication.
Totals RunCampaign(const Options& options, const std::function<void(const QString&)>& log);

// The figures as printed at the end.
QString Report(const Totals& t, const Options& options);

} // namespace kx::soak
