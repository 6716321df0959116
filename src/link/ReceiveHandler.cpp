#include "link/ReceiveHandler.h"

#include "core/AppLog.h"
#include "core/StatusLine.h"
#include "datafile/DataFile.h"
#include "link/Protocol.h"
#include "datafile/DataFileReader.h"
#include "datafile/DataFileWriter.h"
#include "platform/SaveFile.h"
#include "platform/Services.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace kx {

namespace {
// Enough of the previous block to find either marker when it is split between two blocks.
constexpr qsizetype kTailSize = 4;
static_assert(kTailSize >= qsizetype(sizeof(kAbort)) - 2 && kTailSize >= qsizetype(sizeof(kPowerDown)) - 2);

const QString kPowerDownStatus =
    QStringLiteral("The Locator has powered down. Any downloads may not have completed.");
const QString kNoDataInRange = QStringLiteral("There was no data to download for this date range.");

QString FileNameOf(const QString& path) { return QFileInfo(path).fileName(); }
} // namespace

ReceiveHandler::ReceiveHandler(QObject* parent) : QObject(parent)
{
    inactivity_.setSingleShot(true);
    inactivity_.setInterval(kDefaultInactivityMs);
    connect(&inactivity_, &QTimer::timeout, this, &ReceiveHandler::OnInactivityTimeout);
}

ReceiveHandler::~ReceiveHandler() = default;

bool ReceiveHandler::Busy() const { return state_ != State::Idle || capturing_; }

QString TempFileProblemMessage(const QString& tempPath, const QString& dataPath, const QString& reason)
{
    return "The transfer cannot start: the temporary file '" + tempPath + "' cannot be created (" + reason +
           ").\r\n\r\nPlease check that the data folder '" + dataPath +
           "' exists and can be written (Settings, Folder Locations).";
}

bool ReceiveHandler::BeginTransfer(const WriteOutRequest& target, const QString& identityLine, QString* error)
{
    if (Busy()) {
        if (error) *error = "A transfer or self-test query is already under way.";
        return false;
    }
    temp_.setFileName(target.tempPath);
    // Unbuffered: every block is on disk as soon as it has arrived.
    if (!temp_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        if (error) *error = temp_.errorString();
        return false;
    }
    target_ = target;
    writeFailure_.clear();
    identity_ = identityLine.toLatin1();
    tail_.clear();
    trimError_.clear();
    aborted_ = false;
    state_ = State::Requested;
    received_ = 0;
    emit progress(0);
    inactivity_.start();
    return true;
}

void ReceiveHandler::StopTransfer()
{
    inactivity_.stop();
    state_ = State::Idle;
    tail_.clear();
    temp_.close();
}

void ReceiveHandler::CancelTransfer()
{
    if (state_ == State::Idle) return;
    StopTransfer();
    temp_.remove();
    target_ = {};
}

bool ReceiveHandler::BeginSelfTestCapture(const QString& path)
{
    if (Busy()) return false;
    capture_.setFileName(path);
    if (!capture_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) return false;
    capturing_ = true;
    captureFailed_ = false;
    return true;
}

void ReceiveHandler::CancelSelfTestCapture()
{
    capture_.close();
    capturing_ = false;
}

void ReceiveHandler::Feed(QByteArray block)
{
    block.removeIf([](char c) { return c == '\0'; }); // the port drops NULs
    if (block.isEmpty()) return;
    if (Tracing()) TraceLog("Oncomm: " + QString::fromLatin1(block)); // every block: no text unless traced

    // Positions count from the start of the carried tail. The tail and the block are searched
    // without joining them: a block may be large, and blocks come often.
    const qsizetype carried = tail_.size();
    const auto find = [&](QByteArrayView marker) -> qsizetype {
        char joint[2 * kTailSize]; // the tail and enough of the block for a marker split between them
        const qsizetype extra = std::min(block.size(), marker.size() - 1);
        std::copy_n(tail_.constData(), carried, joint);
        std::copy_n(block.constData(), extra, joint + carried);
        if (const qsizetype at = QByteArrayView(joint, carried + extra).indexOf(marker); at >= 0 && at < carried)
            return at;
        const qsizetype at = block.indexOf(marker);
        return at < 0 ? -1 : carried + at;
    };
    const qsizetype scanned = carried + block.size();
    const qsizetype pd = find(kPowerDown);
    const bool transfer = state_ != State::Idle && !capturing_;
    // The stream ends at its end mark: an "ABORT" that follows it in the same block aborts nothing.
    const qsizetype endMark = find(QByteArrayView(&kEndMark, 1));
    qsizetype streamPart = pd >= 0 ? pd : scanned;
    if (endMark >= 0) streamPart = std::min(streamPart, endMark);
    const QByteArrayView abortWord(kAbort);
    if (const qsizetype abort = transfer ? find(abortWord) : -1; abort >= 0 && abort + abortWord.size() <= streamPart)
        aborted_ = true;

    // The last bytes of tail and block, kept in place.
    const qsizetype fromBlock = std::min(block.size(), kTailSize);
    const qsizetype fromTail = std::min(carried, kTailSize - fromBlock);
    if (fromTail > 0) {
        char* t = tail_.data();
        std::memmove(t, t + carried - fromTail, size_t(fromTail));
    }
    tail_.resize(fromTail + fromBlock);
    std::memcpy(tail_.data() + fromTail, block.constData() + block.size() - fromBlock, size_t(fromBlock));

    if (pd < 0) {
        ReceiveData(std::move(block));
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
    if (capturing_) {
        // A failed write is told once; what was written before stays in the file, and the capture
        // goes on to its end mark so that the rest of the reply does not reach the transfer path.
        if (capture_.isOpen() && !captureFailed_ && !WriteAll(capture_, data)) {
            captureFailed_ = true;
            const QString message = "The self-test results could not be written to the file '" +
                                    capture_.fileName() + "': " + AsSentence(WriteFailureText(capture_)) +
                                    " What was written before is kept in it, but the results are incomplete.";
            WriteLog(message);
            Svc().prompter->Message(message, {}, Icon::Warning);
        }
        if (data.contains(kEndMark)) {
            capture_.close();
            capturing_ = false;
            if (captureFailed_) emit selfTestCaptureFailed();
            else emit selfTestCaptured();
        }
        return;
    }

    if (state_ == State::Requested) {
        state_ = State::Active;
        data.prepend(identity_ + "\r\n");
    }
    if (state_ != State::Active) return; // nothing asked for it: neither stored nor shown

    inactivity_.start();
    received_ += data.size();
    if (received_ > kProgressMax) received_ = 0;
    emit progress(int(received_));

    if (!WriteAll(temp_, data)) {
        // The transfer ends here, once: what arrived stays, and the rest of the stream is dropped.
        writeFailure_ = WriteFailureText(temp_);
        EndInterrupted(TransferOutcome::WriteFailed,
                       "The received data could not be written to the temporary file: " + AsSentence(writeFailure_),
                       "the temporary file could not be written.", false);
        return;
    }
    emit monitorText(MonitorText(data));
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
    const QString& temp = target_.tempPath;
    QString kept = temp;
    for (int n = 1; n < 1000; ++n) {
        const QString to = temp + "-unsaved" + (n > 1 ? "-" + QString::number(n) : QString());
        if (QFile::rename(temp, to)) {
            kept = to;
            break;
        }
        if (!QFileInfo::exists(to)) break;
    }
    const QString keptText = "The data received is kept in '" + kept + "'.";
    // A reason the message has given already (a full disk) is not told twice.
    if (!writeFailure_.isEmpty() && error.endsWith(writeFailure_)) return keptText;
    return "The data file could not be written: " + AsSentence(error) + "\r\n\r\n" + keptText;
}

bool ReceiveHandler::SaveIncomplete(TransferEnd& end, const QString& note, QString& message,
                                    const QByteArray& streamEnd, bool* noneInRange)
{
    if (noneInRange) *noneInRange = false;
    if (!FileHasRecords(target_.tempPath)) {
        QFile::remove(target_.tempPath);
        return false;
    }
    WriteOutRequest request = target_;
    request.incompleteNote = note;
    request.streamEnd = streamEnd;
    request.onlyWithRecords = true;
    const WriteOutResult w = WriteDataFileFromTemp(request);
    if (w.noRecords) { // every record dated before the From date
        QFile::remove(target_.tempPath);
        if (noneInRange) *noneInRange = w.beforeFrom > 0;
        return false;
    }
    if (!w.ok) {
        message = WriteFailedMessage(w.error);
        return false;
    }
    QFile::remove(target_.tempPath);
    // Nothing but the device's end word arrived: there is no data to keep.
    if (!FileHasRecords(w.path)) {
        QFile::remove(w.path);
        return false;
    }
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
    // The kind of device the stored data came from: the identity line read back says it.
    DeviceKind kind = target_.kind;
    QString message;

    if (aborted_) {
        end.outcome = TransferOutcome::Aborted;
        QString saved;
        bool noneInRange = false;
        // The "ABORT" text is the device's word, not a record: it is not written.
        const bool kept = SaveIncomplete(end, "the device aborted the transfer.", saved, kAbort, &noneInRange);
        Status().SetText(kept ? QStringLiteral("File download aborted. Incomplete data written to file")
                              : QStringLiteral("File download aborted."));
        // The user learns which file holds what arrived (or why none does).
        if (saved.isEmpty())
            saved = noneInRange ? QStringLiteral("None of the records that arrived lies in the chosen date range, "
                                                 "so no data file was written.")
                                : QStringLiteral("No records had arrived before it, so no data file was written.");
        message = "The device aborted the transfer.\r\n\r\n" + saved;
    } else {
        end.showAnalyseTab = true;
        WriteOutRequest request = target_;
        request.onlyWithRecords = true;
        const std::optional<DataFileHeader> header = ReadDataFileHeader(target_.tempPath);
        if (header) kind = request.kind = header->kind;
        const WriteOutResult w = WriteDataFileFromTemp(request);
        if (w.noRecords) {
            // No records, or a locator's all dated before the From date: nothing was written, and
            // the status says so rather than that the download is complete.
            end.outcome = TransferOutcome::NoData;
            QFile::remove(target_.tempPath);
            Status().SetText(kNoDataInRange);
            message = kNoDataInRange;
        } else {
            Status().SetText("File download complete");
            end.header = header;
            if (header && header->hasIdentity) end.fields = IdentityOf(*header);
            if (w.ok) {
                QFile::remove(target_.tempPath);
                end.outcome = TransferOutcome::Complete;
                end.dataFilePath = w.path;
                end.openDataView = true;
                end.transmitterView = TransmitterKind(kind);
                Status().SetText("File '" + w.fileName + "' successfully opened");
            } else {
                end.outcome = TransferOutcome::WriteFailed;
                message = WriteFailedMessage(w.error);
                Status().SetText("File download complete, but the data file could not be written.");
            }
        }
    }
    // View Current and the exports are for a data file that exists: one that was just written.
    end.setButtons = !end.dataFilePath.isEmpty();
    end.buttons = {true, true, !TransmitterKind(kind)};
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
        end.buttons = {true, true, !TransmitterKind(target_.kind)};
    } else if (ran && !wasActive) {
        QFile::remove(target_.tempPath);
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
        QFile::remove(target_.tempPath);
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
    if (end >= start) return {start, {}};
    return {start, "End date can not be before start date. End date set to start date."};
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
                                                                  const TransferSetup& setup)
{
    if (handler_.Busy()) return StartResult::Busy;

    if (port_.setDtr) port_.setDtr(false);
    TitleDates range;
    range.from = TransferDateText(from);
    range.to = TransferDateText(to);
    WriteOutRequest target;
    target.tempPath = setup.tempPath;
    target.dataPath = setup.dataPath;
    target.fileName = BuildFileTitle("DD", setup.kind, setup.shown, range) + ".kdf";
    target.fromDate = range.from;
    target.kind = setup.kind;
    const DeviceFields id = TrimmedIdentity(setup.shown);
    const QString identity = MakeDataFileHeader(id.user, id.model, id.serialNo, setup.kind == DeviceKind::Transmitter,
                                                setup.kind == DeviceKind::SignalGenerator);

    QString error;
    // The message names the real cause: a data folder that is missing or cannot be written is not
    // a problem with the device.
    QString message = kTransferProblemMessage;
    bool ok = handler_.BeginTransfer(target, identity, &error);
    if (!ok) {
        message = TempFileProblemMessage(setup.tempPath, setup.dataPath, error);
    } else {
        Status().StartTransferFlash(setup.kindText);
        if (port_.clearInput) port_.clearInput();
        ok = port_.send && port_.send(TransferCommand(range.from, range.to));
        if (!ok) {
            error = "The request could not be sent.";
            handler_.CancelTransfer();
            Status().StopTransferFlash();
        }
    }
    if (ok) return StartResult::Started;
    if (port_.setDtr) port_.setDtr(true);

    WriteLog("Transfer not started: " + error);
    Svc().prompter->Message(message);
    return StartResult::Failed;
}

} // namespace kx
