#pragma once
// The main port's receive side: every block the port delivers goes through ReceiveHandler, which
// writes a transfer's stream into the temporary file and, at the end mark, into a new data file;
// watches for the device's power-down message anywhere in the stream; feeds the self-test capture;
// and ends a transfer that stalls or loses its port without losing what arrived.
// TransferSession starts a transfer by date range and undoes a start that fails.
//
// Both are free of windows and of program-wide values: the main window feeds blocks and port
// errors in, and the program applies what the signals and results say to its controls, its
// current data file and the link's state.
#include "datafile/DataFile.h"
#include "datafile/DataFileWriter.h"
#include "datafile/FileTitle.h"
#include "datafile/OpenDataFile.h"
#include "platform/UniqueFile.h"

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace kx {

enum class TransferOutcome {
    Complete,    // end mark reached, data file written
    NoData,      // end mark reached, no records in the range
    Aborted,     // the device sent "ABORT"
    PowerDown,   // the device sent "#PD"
    TimedOut,    // nothing arrived for the inactivity time
    PortError,   // the port reported an error
    PortGone,    // the main port went away: unplugged, or closed for the tools or at exit
    WriteFailed, // the data file could not be written; the received data was kept
};

// What ended, and what the main window does with its controls.
struct TransferEnd {
    TransferOutcome outcome = TransferOutcome::Complete;
    bool transferRan = false;   // false: a power-down or port error while no transfer was under way
    QString dataFilePath;       // the data file written (complete or incomplete), empty when none
    bool incomplete = false;    // the data file is marked incomplete
    bool statusRed = false;     // show the status text in red
    // Release what the transfer start disabled: tabs 0 and 2 enabled again, tab 3 and Start
    // Transfer too unless the device was disconnected.
    bool giveControlsBack = false;
    bool showAnalyseTab = false;
    bool setButtons = false;    // apply buttons to View Current and the exports
    AnalyseButtons buttons;
    std::optional<DeviceFields> fields; // identity read back from the stored data, for the device fields
    // The identity line read back from the stored data: the device's kind and identity follow it.
    std::optional<DataFileHeader> header;
    bool openDataView = false;
    bool transmitterView = false; // frmViewDataTx rather than frmViewData
};

class ReceiveHandler : public QObject {
    Q_OBJECT
public:
    static constexpr int kProgressMax = 165000;
    static constexpr int kDefaultInactivityMs = 60000;

    enum class State { Idle, Requested, Active };

    explicit ReceiveHandler(QObject* parent = nullptr);
    ~ReceiveHandler() override;

    State state() const { return state_; }
    // A transfer or a self-test capture is under way.
    bool Busy() const;
    // Characters of the running transfer received so far (the identity line included), as the
    // progress bar counts them: from 0 again past kProgressMax.
    qint64 ReceivedCount() const { return received_; }
    // Where the running or last transfer's stream goes (tempPath: the temporary file as it was
    // created); empty after a start that was undone.
    const WriteOutRequest& Target() const { return target_; }
    // From BeginSelfTestCapture until the block holding the end mark (or a cancel).
    bool CapturingSelfTest() const { return capturing_; }

    // How long a requested or running transfer may go without receiving anything.
    void SetInactivityTimeout(int ms) { inactivity_.setInterval(ms); }
    int InactivityTimeout() const { return inactivity_.interval(); }
    bool InactivityTimerActive() const { return inactivity_.isActive(); }

    // A transfer was requested: creates a temporary file of its own in the target's data folder
    // ("~tmp-" and a random word, made anew: never a file that stands there), resets the progress
    // and arms the inactivity timer. The identity line goes in front of the first block; at the
    // end mark the stream, read back through the file held open, becomes the target's data file.
    // False when busy or when the file cannot be created; error then gets the reason (the
    // system's, for the file).
    bool BeginTransfer(const WriteOutRequest& target, const QString& identityLine, QString* error = nullptr);
    // Undoes a request that could not be sent: closes and removes the temporary file, clears the flags.
    void CancelTransfer();

    // The self-test query's capture: creates a file of its own in folder ("~LastSTPass-", a random
    // word, ".tmp"; made anew) and starts capturing. Every block is appended unchanged until the
    // one holding the end mark, which reads the file back through its handle (SelfTestAnswer),
    // removes it, ends the capture and emits selfTestCaptured. A write that fails is told to the
    // user at once and logged; the capture then ends at the end mark with selfTestCaptureFailed.
    bool BeginSelfTestCapture(const QString& folder, QString* error = nullptr);
    // Ends a capture under way and removes its file.
    void CancelSelfTestCapture();
    // The capture file of the capture under way, where it is now; empty without one.
    QString SelfTestCapturePath() const { return capture_.Path(); }
    // The last capture's answer as the device sent it, read back at its end mark.
    const QByteArray& SelfTestAnswer() const { return answer_; }

    // One block as the port delivered it (device text, 8-bit). NUL bytes are dropped.
    void Feed(QByteArray block);

    // An error reported by a port that is still open: "Comms error: " and the code. Ends a transfer
    // under way, keeping what arrived. The device stays connected.
    void HandlePortError(int code);
    // The main port is gone: the cable was pulled (the link has disconnected the device already)
    // or the port was closed on purpose. A transfer under way ends and what arrived is kept as an
    // incomplete data file; reason says why in the message, which quiet leaves out (the program
    // is ending, or the caller shows it within a message of its own). Nothing is disconnected from
    // here. Returns the message (reason, then which file holds what arrived); without a transfer
    // nothing happens and it is empty.
    QString EndOnPortGone(const QString& reason, bool quiet = false);
    // The program is ending: as EndOnPortGone, quiet, with the data file noting that the program
    // was closed.
    void EndOnProgramClosed();

    // The inactivity timer's action.
    void OnInactivityTimeout();

signals:
    void monitorText(const QString& text);  // lblMonitor: the last block of a transfer (MonitorText)
    void progress(int value);                // ProgressBar1
    // The device powered down: SetConnectedState(false). Runs before the status text is set.
    void disconnectRequested();
    void finished(const kx::TransferEnd& end);
    void selfTestCaptured();
    // The capture file could not be written (the user has been told); emitted at the end mark in
    // place of selfTestCaptured. What was written before the failure is still in the file.
    void selfTestCaptureFailed();

private:
    void ReceiveData(QByteArray data);
    // Takes the last count bytes off the temporary file; false (trimError_ set, logged) when the
    // file cannot be resized or positioned.
    bool DropWrittenBytes(qsizetype count);
    void FinishAtEndMark();
    void StopTransfer();
    // Writes what arrived as an incomplete data file; false when there was nothing to keep or the
    // write failed (then message gets the reason and the kept file). noneInRange, when given, says
    // whether records did arrive but all lay before the From date.
    bool SaveIncomplete(TransferEnd& end, const QString& note, QString& message, const QByteArray& streamEnd = {},
                        bool* noneInRange = nullptr);
    // Writes the data file from the temporary file held open. It goes into the data folder asked
    // for while that is a folder, else where the temporary file now is (the data folder was
    // renamed); folderNote then says so, or why there is no folder to write in.
    WriteOutResult WriteOut(WriteOutRequest request, QString& folderNote);
    // Keeps the temporary file under a name of its own and says where, or truly that it could
    // not be kept. The temporary file is closed.
    QString KeepUnsaved();
    QString WriteFailedMessage(const QString& error);
    // The temporary file is done with: its name removed, the file closed.
    void DropTemp() { temp_.Remove(); }
    QString EndInterrupted(TransferOutcome outcome, const QString& reason, const QString& note, bool quiet = false);
    void PowerDown();
    void Finish(const TransferEnd& end, const QString& message, bool quiet = false);

    State state_ = State::Idle;
    WriteOutRequest target_;
    qint64 received_ = 0;
    bool capturing_ = false;
    UniqueFile temp_;
    UniqueFile capture_;
    QByteArray answer_;
    QByteArray identity_;
    QByteArray tail_; // last bytes of the previous block, for markers split between blocks
    bool aborted_ = false;
    bool captureFailed_ = false;
    QString trimError_;
    QString writeFailure_; // why the temporary file could not be written, as told to the user
    QTimer inactivity_;
};

// What a transfer by date range needs besides the range: who is sending and where the files go.
struct TransferSetup {
    DeviceFields shown; // lblModel, lblSerialNo, txtUser: the identity line and the file name
    DeviceKind kind = DeviceKind::Locator;
    QString kindText;   // the word for the device in the status flash
    QString dataPath;   // the folder the data file goes into; the stream's temporary file is made there
};

// What the transfer start needs of the main port.
struct MainPortAccess {
    // SendOnMainPort; false when the port is closed or gone. DTR is low when it is called; the
    // sender raises it again once the text is out.
    std::function<bool(const QByteArray&)> send;
    std::function<void(bool)> setDtr;            // optional
    std::function<void()> clearInput;            // optional: empties the input buffer
};

class TransferSession {
public:
    enum class StartResult { Started, Failed, Busy };

    TransferSession(ReceiveHandler& handler, MainPortAccess port);

    // The Start Transfer click: names the data file from the device fields, the dates and the
    // clock, creates the temporary file, starts the status flash and sends the request. A start
    // that fails undoes all of it (temporary file, flags, flash), shows the problem message and
    // answers Failed; the main window then runs its start-up step again. Busy: a transfer or
    // self-test capture is under way and nothing was done.
    StartResult StartTransferByDate(const QDate& from, const QDate& to, const TransferSetup& setup);

    // A change of either picker: the To picker's earliest date follows the start, down as well
    // as up (raising it moves an earlier end there); an end before the start shows the message in
    // lblEndError, any other range clears it.
    struct DateRangeCheck {
        QDate endMinimum; // dtpEnd's MinDate
        QString endError; // lblEndError
    };
    static DateRangeCheck CheckTransferDateRange(const QDate& start, const QDate& end);

    // "dd-MM-yy"
    static QString TransferDateText(const QDate& date);
    // "#DD" + from + ":" + to with "/" between day, month and year: #DD01/03/19:05/03/19
    static QByteArray TransferCommand(const QString& fromText, const QString& toText);

private:
    ReceiveHandler& handler_;
    MainPortAccess port_;
};

// The temporary file of a transfer cannot be created: the data folder is missing or cannot be
// written. reason is the system's.
QString TempFileProblemMessage(const QString& dataPath, const QString& reason);

inline const QString kTransferProblemMessage =
    QStringLiteral("There has been a problem communicating with the device.\r\n\r\nPlease reconnect and try again");

} // namespace kx
