#include "link/ReceiveHandler.h"

#include "core/AppLog.h"
#include "core/AppState.h"
#include "core/StatusLine.h"
#include "datafile/DataFile.h"
#include "link/Protocol.h"
#include "datafile/DataFileReader.h"
#include "datafile/DataFileWriter.h"
#include "platform/Services.h"

#include <QFileInfo>
#include <algorithm>

namespace kx {

namespace {
// Enough of the previous block to find either marker when it is split between two blocks.
constexpr qsizetype kTailSize = 4;

const QString kPowerDownStatus =
    QStringLiteral("The Locator has powered down. Any downloads may not have completed.");

bool TransmitterKind() { return App().IsTransmitter || App().IsSignalGenerator; }

QString FileNameOf(const QString& path) { return QFileInfo(path).fileName(); }
} // namespace

ReceiveHandler::ReceiveHandler(QObject* parent) : QObject(parent)
{
    inactivity_.setSingleShot(true);
    inactivity_.setInterval(kDefaultInactivityMs);
    connect(&inactivity_, &QTimer::timeout, this, &ReceiveHandler::OnInactivityTimeout);
}

ReceiveHandler::~ReceiveHandler() = default;

bool ReceiveHandler::Busy() const { return state_ != State::Idle || App().SelfTestCapture; }

QString TempFileProblemMessage(const QString& tempPath, const QString& dataPath, const QString& reason)
{
    return "The transfer cannot start: the temporary file '" + tempPath + "' cannot be created (" + reason +
           ").\r\n\r\nPlease check that the data folder '" + dataPath +
           "' exists and can be written (Settings, Folder Locations).";
}

bool ReceiveHandler::BeginTransfer(const QString& tempPath, const QString& identityLine, QString* error)
{
    if (Busy()) {
        if (error) *error = "A transfer or self-test query is already under way.";
        return false;
    }
    temp_.setFileName(tempPath);
    // Unbuffered: every block is on disk as soon as it has arrived.
    if (!temp_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        if (error) *error = temp_.errorString();
        return false;
    }
    identity_ = identityLine.toLatin1();
    tail_.clear();
    trimError_.clear();
    aborted_ = false;
    state_ = State::Requested;
    App().TransferRequested = true;
    App().TransferActive = false;
    App().MonitorRxCount = 0;
    emit progress(0);
    inactivity_.start();
    return true;
}

void ReceiveHandler::StopTransfer()
{
    inactivity_.stop();
    state_ = State::Idle;
    App().TransferRequested = false;
    App().TransferActive = false;
    tail_.clear();
    temp_.close();
}

void ReceiveHandler::CancelTransfer()
{
    if (state_ == State::Idle) return;
    StopTransfer();
    temp_.remove();
}

bool ReceiveHandler::BeginSelfTestCapture(const QString& path)
{
    if (Busy()) return false;
    capture_.setFileName(path);
    if (!capture_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) return false;
    App().SelfTestCapture = true;
    captureFailed_ = false;
    return true;
}

void ReceiveHandler::CancelSelfTestCapture()
{
    capture_.close();
    App().SelfTestCapture = false;
}

void ReceiveHandler::Feed(QByteArray block)
{
    block.removeIf([](char c) { return c == '\0'; }); // the port drops NULs
    if (block.isEmpty()) return;
    TraceLog("Oncomm: " + QString::fromLatin1(block));

    const qsizetype carried = tail_.size();
    const QByteArray scan = tail_ + block;
    tail_ = scan.right(kTailSize);

    const qsizetype pd = scan.indexOf(kPowerDown);
    const bool transfer = state_ != State::Idle && !App().SelfTestCapture;
    if (transfer && scan.left(pd >= 0 ? pd : scan.size()).contains(kAbort)) aborted_ = true;

    if (pd < 0) {
        ReceiveData(block);
        return;
    }
    // The stream up to the power-down message is kept; the message itself is not.
    tail_.clear();
    if (pd < carried) {
        if (state_ == State::Active) DropWrittenBytes(carried - pd);
    } else if (pd > carried) {
        ReceiveData(block.left(pd - carried));
    }
    PowerDown();
}

void ReceiveHandler::ReceiveData(QByteArray data)
{
    AppState& a = App();
    if (a.SelfTestCapture) {
        // A failed write is told once; what was written before stays in the file, and the capture
        // goes on to its end mark so that the rest of the reply does not reach the transfer path.
        if (capture_.isOpen() && !captureFailed_ && capture_.write(data) != data.size()) {
            captureFailed_ = true;
            const QString message = "The self-test results could not be written to the file '" +
                                    capture_.fileName() + "' (" + capture_.errorString() +
                                    "). What was written before is kept in it, but the results are incomplete.";
            WriteLog(message);
            Svc().prompter->Message(message, {}, Icon::Warning);
        }
        if (data.contains(kEndMark)) {
            capture_.close();
            a.SelfTestCapture = false;
            if (captureFailed_) emit selfTestCaptureFailed();
            else emit selfTestCaptured();
        }
        return;
    }

    if (state_ == State::Requested) {
        state_ = State::Active;
        a.TransferActive = true;
        a.TransferRequested = false;
        data.prepend(identity_ + "\r\n");
    }
    if (state_ != State::Active) return; // nothing asked for it: neither stored nor shown

    inactivity_.start();
    a.MonitorRxCount += data.size();
    if (a.MonitorRxCount > kProgressMax) a.MonitorRxCount = 0;
    emit progress(int(a.MonitorRxCount));

    if (temp_.write(data) != data.size()) {
        const QString reason = temp_.errorString();
        EndInterrupted(TransferOutcome::WriteFailed,
                       "The received data could not be written to the temporary file (" + reason + ").",
                       "the temporary file could not be written.", false);
        return;
    }
    emit monitorText(QString::fromLatin1(data));
    if (data.contains(kEndMark)) FinishAtEndMark();
}

bool ReceiveHandler::DropWrittenBytes(qsizetype count)
{
    const qint64 size = temp_.size();
    if (temp_.resize(std::max<qint64>(0, size - count)) && temp_.seek(temp_.size())) return true;
    trimError_ = "The temporary file " + temp_.fileName() + " could not be trimmed (" + temp_.errorString() +
                 "): the start of the power-down message may stand at the end of what was kept.";
    WriteLog(trimError_);
    return false;
}

QString ReceiveHandler::WriteFailedMessage(const QString& error)
{
    // Moved aside so that the next transfer does not empty it.
    QString kept = App().TempFilePath;
    for (int n = 1; n < 1000; ++n) {
        const QString to = App().TempFilePath + "-unsaved" + (n > 1 ? "-" + QString::number(n) : QString());
        if (QFile::rename(App().TempFilePath, to)) {
            kept = to;
            break;
        }
        if (!QFileInfo::exists(to)) break;
    }
    return "The data file could not be written: " + error + "\r\n\r\nThe data received is kept in '" + kept + "'.";
}

namespace {
WriteOutRequest WriteOutFromApp(const QString& note = {}, const QByteArray& streamEnd = {})
{
    const AppState& a = App();
    const DeviceKind kind = a.IsTransmitter         ? DeviceKind::Transmitter
                            : a.IsSignalGenerator ? DeviceKind::SignalGenerator
                                                  : DeviceKind::Locator;
    return {a.TempFilePath, a.DataPath, a.DataFileName, a.TransferFromDate, kind, note, streamEnd};
}
} // namespace

bool ReceiveHandler::SaveIncomplete(TransferEnd& end, const QString& note, QString& message,
                                    const QByteArray& streamEnd)
{
    if (!FileHasRecords(App().TempFilePath)) {
        QFile::remove(App().TempFilePath);
        return false;
    }
    const WriteOutResult w = WriteDataFileFromTemp(WriteOutFromApp(note, streamEnd));
    if (w.ok) App().DataFileName = w.fileName;
    if (!w.ok) {
        message = WriteFailedMessage(w.error);
        return false;
    }
    QFile::remove(App().TempFilePath);
    end.dataFilePath = w.path;
    end.incomplete = true;
    message = "The data received so far has been saved in the file '" + FileNameOf(w.path) +
              "', marked as incomplete.";
    return true;
}

void ReceiveHandler::FinishAtEndMark()
{
    StopTransfer();
    Status().StopTransferFlash();

    TransferEnd end;
    end.transferRan = true;
    end.giveControlsBack = true;
    end.setButtons = true;
    QString message;

    if (aborted_) {
        end.outcome = TransferOutcome::Aborted;
        QString saved;
        // The "ABORT" text is the device's word, not a record: it is not written.
        const bool kept = SaveIncomplete(end, "the device aborted the transfer.", saved, kAbort);
        Status().SetText(kept ? QStringLiteral("File download aborted. Incomplete data written to file")
                              : QStringLiteral("File download aborted."));
        // The user learns which file holds what arrived (or why none does).
        message = "The device aborted the transfer.\r\n\r\n" +
                  (saved.isEmpty() ? QStringLiteral("No records had arrived before it, so no data file was written.")
                                   : saved);
    } else {
        Status().SetText("File download complete");
        end.showAnalyseTab = true;
        if (!FileHasRecords(App().TempFilePath)) {
            end.outcome = TransferOutcome::NoData;
            QFile::remove(App().TempFilePath);
            message = "There was no data to download for this date range.";
        } else {
            if (const auto h = ReadDataFileHeader(App().TempFilePath)) {
                AppState& s = App();
                s.IsTransmitter = h->isTransmitter;
                s.IsSignalGenerator = h->isSignalGenerator;
                s.DeviceKindText = h->kindText;
                if (h->hasIdentity) {
                    s.DeviceSerialNo = h->serialNo;
                    s.DeviceModel = h->model;
                    s.DeviceUser = h->user;
                }
            }
            const AppState& a = App();
            end.fields = DeviceFields{a.DeviceModel, a.DeviceSerialNo, a.DeviceUser};
            const WriteOutResult w = WriteDataFileFromTemp(WriteOutFromApp());
            if (w.ok) App().DataFileName = w.fileName;
            if (w.ok) {
                QFile::remove(a.TempFilePath);
                end.outcome = TransferOutcome::Complete;
                end.dataFilePath = w.path;
                end.openDataView = true;
                end.transmitterView = TransmitterKind();
                Status().SetText("File '" + a.DataFileName + "' successfully opened");
            } else {
                end.outcome = TransferOutcome::WriteFailed;
                message = WriteFailedMessage(w.error);
                Status().SetText("File download complete, but the data file could not be written.");
            }
        }
    }
    end.buttons = {true, true, !TransmitterKind()};
    emit progress(kProgressMax);
    Finish(end, message);
}

QString ReceiveHandler::EndInterrupted(TransferOutcome outcome, const QString& reason, const QString& note,
                                       bool quiet)
{
    const bool wasActive = state_ == State::Active;
    const bool ran = state_ != State::Idle;
    StopTransfer();
    if (ran) Status().StopTransferFlash();

    TransferEnd end;
    end.outcome = outcome;
    end.transferRan = ran;
    end.giveControlsBack = ran;
    QString saved;
    if (wasActive && SaveIncomplete(end, note, saved)) {
        end.setButtons = true;
        end.buttons = {true, true, !TransmitterKind()};
    } else if (ran && !wasActive) {
        QFile::remove(App().TempFilePath);
    }
    if (ran)
        Status().SetText(end.incomplete ? QStringLiteral("File download stopped. Incomplete data written to file")
                                        : QStringLiteral("File download stopped."));
    const QString message = saved.isEmpty() ? reason : reason + "\r\n\r\n" + saved;
    Finish(end, message, quiet);
    return message;
}

void ReceiveHandler::OnInactivityTimeout()
{
    if (state_ == State::Idle) return;
    const int secs = (inactivity_.interval() + 999) / 1000;
    const QString reason =
        state_ == State::Requested
            ? "The device did not answer the transfer request."
            : "The device stopped sending data for " + QString::number(secs) + " seconds before the transfer finished.";
    EndInterrupted(TransferOutcome::TimedOut, reason, "nothing more arrived from the device.");
}

void ReceiveHandler::HandlePortError(int code)
{
    EndInterrupted(TransferOutcome::PortError, "Comms error: " + QString::number(code),
                   "the connection to the device failed.");
}

QString ReceiveHandler::EndOnPortGone(const QString& reason, bool quiet)
{
    if (state_ == State::Idle) return {};
    return EndInterrupted(TransferOutcome::PortGone, reason, "the connection to the device ended.", quiet);
}

void ReceiveHandler::PowerDown()
{
    const bool wasActive = state_ == State::Active;
    const bool ran = state_ != State::Idle;
    StopTransfer();
    Status().StopTransferFlash();

    TransferEnd end;
    end.outcome = TransferOutcome::PowerDown;
    end.transferRan = ran;
    end.giveControlsBack = ran;
    QString message;
    if (wasActive) {
        QString saved;
        SaveIncomplete(end, "the device powered down.", saved);
        if (!saved.isEmpty()) message = "The device powered down before the transfer finished.\r\n\r\n" + saved;
        if (!trimError_.isEmpty())
            message = (message.isEmpty() ? QStringLiteral("The device powered down before the transfer finished.")
                                         : message) +
                      "\r\n\r\n" + trimError_;
    } else if (ran) {
        QFile::remove(App().TempFilePath);
    }
    emit disconnectRequested();
    end.setButtons = true; // View Current and the exports off: the device is gone
    end.buttons = {};
    end.statusRed = true;
    Status().SetText(kPowerDownStatus);
    Finish(end, message);
}

void ReceiveHandler::Finish(const TransferEnd& end, const QString& message, bool quiet)
{
    emit finished(end);
    if (!quiet && !message.isEmpty()) Svc().prompter->Message(message);
}

// ---------------------------------------------------------------------------------------------

TransferSession::TransferSession(ReceiveHandler& handler, MainPortAccess port)
    : handler_(handler), port_(std::move(port))
{
}

TransferSession::DateRangeCheck TransferSession::CheckTransferDateRange(const QDate& start, const QDate& end)
{
    if (end >= start) return {};
    return {true, "End date can not be before start date. End date set to start date."};
}

QString TransferSession::TransferDateText(const QDate& date)
{
    auto two = [](int v) { return QString::number(v % 100).rightJustified(2, '0'); };
    return two(date.day()) + "-" + two(date.month()) + "-" + two(date.year());
}

QByteArray TransferSession::TransferCommand(const QString& fromText, const QString& toText)
{
    QString from = fromText, to = toText;
    return ("#DD" + from.replace('-', '/') + ":" + to.replace('-', '/')).toLatin1();
}

TransferSession::StartResult TransferSession::StartTransferByDate(const QDate& from, const QDate& to,
                                                                  const DeviceFields& shown)
{
    if (handler_.Busy()) return StartResult::Busy;
    AppState& a = App();
    const QString savedName = a.DataFileName, savedFrom = a.TransferFromDate, savedTo = a.TransferToDate;

    if (port_.setDtr) port_.setDtr(false);
    a.TransferFromDate = TransferDateText(from);
    a.TransferToDate = TransferDateText(to);
    const DeviceKind kind = a.IsTransmitter         ? DeviceKind::Transmitter
                            : a.IsSignalGenerator ? DeviceKind::SignalGenerator
                                                  : DeviceKind::Locator;
    TitleDates dates;
    dates.from = a.TransferFromDate;
    dates.to = a.TransferToDate;
    a.DataFileName = BuildFileTitle("DD", kind, shown, dates) + ".kdf";
    const DeviceFields id = TrimmedIdentity(shown);
    a.DeviceModel = id.model;
    a.DeviceSerialNo = id.serialNo;
    a.DeviceUser = id.user;
    a.TempFilePath = a.DataPath + "/~tmp";
    const QString identity =
        MakeDataFileHeader(a.DeviceUser, a.DeviceModel, a.DeviceSerialNo, a.IsTransmitter, a.IsSignalGenerator);

    QString error;
    // The message names the real cause: a data folder that is missing or cannot be written is not
    // a problem with the device.
    QString message = kTransferProblemMessage;
    bool ok = handler_.BeginTransfer(a.TempFilePath, identity, &error);
    if (!ok) {
        message = TempFileProblemMessage(a.TempFilePath, a.DataPath, error);
    } else {
        Status().StartTransferFlash();
        if (port_.clearInput) port_.clearInput();
        ok = port_.send && port_.send(TransferCommand(a.TransferFromDate, a.TransferToDate));
        if (!ok) {
            error = "The request could not be sent.";
            handler_.CancelTransfer();
            Status().StopTransferFlash();
        }
    }
    if (ok) return StartResult::Started;
    if (port_.setDtr) port_.setDtr(true);

    a.DataFileName = savedName;
    a.TransferFromDate = savedFrom;
    a.TransferToDate = savedTo;
    WriteLog("Transfer not started: " + error);
    Svc().prompter->Message(message);
    return StartResult::Failed;
}

} // namespace kx
