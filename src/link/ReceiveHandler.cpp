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

} // namespace

ReceiveHandler::ReceiveHandler(QObject* parent) : QObject(parent)
{
    inactivity_.setSingleShot(true);
    inactivity_.setInterval(kDefaultInactivityMs);
    connect(&inactivity_, &QTimer::timeout, this, &ReceiveHandler::OnInactivityTimeout);
}

ReceiveHandler::~ReceiveHandler() = default;

bool ReceiveHandler::Busy() const { return state_ != State::Idle || capturing_; }

QString TempFileProblemMessage(const QString& dataPath, const QString& reason)
{
    return "The transfer cannot start: its temporary file cannot be created in the data folder '" + dataPath +
           "' (" + reason + ").\r\n\r\nPlease check that the data folder exists and can be written (Settings, "
           "Folder Locations).";
}

bool ReceiveHandler::BeginTransfer(const WriteOutRequest& target, const QString& identityLine, QString* error)
{
    if (Busy()) {
        if (error) *error = "A transfer or self-test query is already under way.";
        return false;
    }
    // A file of this transfer's own, unbuffered: every block is on disk as soon as it has arrived.
    if (!temp_.Create(target.dataPath, QStringLiteral("~tmp-"), {}, error)) return false;
    target_ = target;
    target_.tempPath = temp_.CreatedPath();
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
}

void ReceiveHandler::CancelTransfer()
{
    if (state_ == State::Idle) return;
    StopTransfer();
    DropTemp();
    target_ = {};
}

bool ReceiveHandler::BeginSelfTestCapture(const QString& folder, QString* error)
{
    if (Busy()) {
        if (error) *error = "A transfer or self-test query is already under way.";
        return false;
    }
    if (!capture_.Create(folder, QStringLiteral("~LastSTPass-"), QStringLiteral(".tmp"), error)) return false;
    answer_.clear();
    capturing_ = true;
    captureFailed_ = false;
    return true;
}

void ReceiveHandler::CancelSelfTestCapture()
{
    capture_.Remove();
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
        const auto fail = [this](const QString& what, const QString& reason) {
            captureFailed_ = true;
            const QString path = capture_.Path().isEmpty() ? capture_.CreatedPath() : capture_.Path();
            const QString message = "The self-test results could not be " + what + " the file '" + path +
                                    "': " + AsSentence(reason) +
                                    " The results are incomplete, so no certificate is made from them.";
            WriteLog(message);
            Svc().prompter->Message(message, {}, Icon::Warning);
        };
        if (capture_.IsOpen() && !captureFailed_ && !WriteAll(capture_.File(), data))
            fail(QStringLiteral("written to"), WriteFailureText(capture_.File()));
        if (data.contains(kEndMark)) {
            // Read back through the file held: another program or a deleted name changes nothing.
            QString reason;
            if (!captureFailed_ && !capture_.ReadAll(answer_, &reason)) fail(QStringLiteral("read back from"), reason);
            capture_.Remove();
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

    if (!WriteAll(temp_.File(), data)) {
        // The transfer ends here, once: what arrived stays, and the rest of the stream is dropped.
        writeFailure_ = WriteFailureText(temp_.File());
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
    QFile& temp = temp_.File();
    const qint64 size = temp.size();
    if (temp.resize(std::max<qint64>(0, size - count)) && temp.seek(temp.size())) return true;
    trimError_ = "The temporary file " + target_.tempPath + " could not be trimmed (" + temp.errorString() +
                 "): the start of the power-down message may stand at the end of what was kept.";
    WriteLog(trimError_);
    return false;
}

WriteOutResult ReceiveHandler::WriteOut(WriteOutRequest request, QString& folderNote)
{
    folderNote.clear();
    QString reason;
    request.temp = temp_.Reader(&reason);
    if (!request.temp) {
        WriteOutResult r;
        r.error = "The temporary file " + target_.tempPath + " cannot be read: " + AsSentence(reason);
        return r;
    }
    const QString asked = request.dataPath;
    if (!QFileInfo(asked).isDir()) {
        // The folder the transfer started in, wherever it is now.
        const QString now = temp_.Path();
        if (now.isEmpty()) {
            WriteOutResult r;
            r.error = "The data folder '" + asked + "' is no longer there.";
            return r;
        }
        request.dataPath = QFileInfo(now).absolutePath();
        folderNote = "The data folder '" + asked + "' is no longer there: the data file was written in '" +
                     request.dataPath + "', where the transfer's temporary file was.";
    }
    return WriteDataFileFromTemp(request);
}

QString ReceiveHandler::KeepUnsaved()
{
    // Moved aside under a name of its own, beside where it is now, so that nothing takes it for a
    // transfer under way.
    const QString now = temp_.Path();
    if (!now.isEmpty()) {
        const QString to = QFileInfo(now).absolutePath() + "/~tmp-unsaved-" + temp_.Word();
        QString reason;
        const QString kept = temp_.MoveTo(to, &reason) ? to : now;
        if (kept == now) WriteLog("The temporary file " + now + " could not be renamed to " + to + ": " + reason);
        temp_.Close();
        return "The data received is kept in '" + kept + "'.";
    }
    // Its name was removed: what it holds is copied out through the file held open.
    QByteArray bytes;
    QString reason = QStringLiteral("the data folder is not there");
    if (temp_.ReadAll(bytes, &reason) && QFileInfo(target_.dataPath).isDir()) {
        UniqueFile copy;
        if (copy.Create(target_.dataPath, QStringLiteral("~tmp-unsaved-"), {}, &reason)) {
            if (WriteAll(copy.File(), bytes) && copy.File().flush()) {
                const QString kept = copy.CreatedPath();
                copy.Close();
                temp_.Close();
                return "The temporary file was removed during the transfer; the data received is kept in '" + kept +
                       "'.";
            }
            reason = WriteFailureText(copy.File());
            copy.Remove();
        }
    } else if (!QFileInfo(target_.dataPath).isDir()) {
        reason = "the data folder '" + target_.dataPath + "' is no longer there";
    }
    temp_.Close();
    const QString lost = "The data received could not be kept: " + AsSentence(reason);
    WriteLog(lost);
    return lost;
}

QString ReceiveHandler::WriteFailedMessage(const QString& error)
{
    const QString keptText = KeepUnsaved();
    // The log keeps what the user was told, with the data file it was for.
    WriteLog("The data file " + target_.fileName + " could not be written: " + AsSentence(error) + " " + keptText);
    // A reason the message has given already (a full disk) is not told twice.
    if (!writeFailure_.isEmpty() && error.endsWith(writeFailure_)) return keptText;
    return "The data file could not be written: " + AsSentence(error) + "\r\n\r\n" + keptText;
}

bool ReceiveHandler::SaveIncomplete(TransferEnd& end, const QString& note, QString& message,
                                    const QByteArray& streamEnd, bool* noneInRange)
{
    if (noneInRange) *noneInRange = false;
    QIODevice* received = temp_.Reader();
    if (!received || !FileHasRecords(*received)) {
        DropTemp();
        return false;
    }
    WriteOutRequest request = target_;
    request.incompleteNote = note;
    request.streamEnd = streamEnd;
    request.onlyWithRecords = true;
    QString folderNote;
    const WriteOutResult w = WriteOut(request, folderNote);
    if (w.noRecords) { // every record dated before the From date
        DropTemp();
        if (noneInRange) *noneInRange = w.beforeFrom > 0;
        return false;
    }
    if (!w.ok) {
        message = WriteFailedMessage(w.error);
        return false;
    }
    DropTemp();
    // Nothing but the device's end word arrived: there is no data to keep.
    if (!FileHasRecords(w.path)) {
        QFile::remove(w.path);
        return false;
    }
    end.dataFilePath = w.path;
    end.incomplete = true;
    message = "The data received so far has been saved in the file '" + w.path + "', marked as incomplete.";
    if (!folderNote.isEmpty()) message += "\r\n\r\n" + folderNote;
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
        QIODevice* received = temp_.Reader();
        const std::optional<DataFileHeader> header =
            received ? ReadDataFileHeader(*received) : std::optional<DataFileHeader>();
        if (header) kind = request.kind = header->kind;
        QString folderNote;
        const WriteOutResult w = WriteOut(request, folderNote);
        if (w.noRecords) {
            // No records, or a locator's all dated before the From date: nothing was written, and
            // the status says so rather than that the download is complete.
            end.outcome = TransferOutcome::NoData;
            DropTemp();
            Status().SetText(kNoDataInRange);
            message = kNoDataInRange;
        } else {
            Status().SetText("File download complete");
            end.header = header;
            if (header && header->hasIdentity) end.fields = IdentityOf(*header);
            if (w.ok) {
                DropTemp();
                end.outcome = TransferOutcome::Complete;
                end.dataFilePath = w.path;
                end.openDataView = true;
                end.transmitterView = TransmitterKind(kind);
                // The whole path: the data folder is the folder of the file opened last, which
                // need not be the program's own.
                Status().SetText("File '" + w.path + "' successfully opened");
                WriteLog("Transfer complete: data file " + w.path);
                message = folderNote;
            } else {
                end.outcome = TransferOutcome::WriteFailed;
                message = WriteFailedMessage(w.error);
                Status().SetText("File download complete, but the data file could not be written.");
            }
        }
    }
    DropTemp(); // a no-op where it was written out or kept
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
    }
    if (ran) DropTemp(); // a no-op where the data was kept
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

void ReceiveHandler::EndOnProgramClosed()
{
    if (state_ == State::Idle) return;
    EndInterrupted(TransferOutcome::PortGone, QStringLiteral("The program was closed during the transfer."),
                   QStringLiteral("the program was closed during the transfer."), true);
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
    }
    if (ran) DropTemp();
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
        message = TempFileProblemMessage(setup.dataPath, error);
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
