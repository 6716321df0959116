/*
 * Runs one self-test query at a time between the calendar, the receive handler and the certificate
 * writer. QuerySelfTestForDate starts the handler's capture, sends the query and starts the
 * inactivity timer, which NoteActivity restarts on each arrival. MonitorSelfTestCapture then reads
 * the finished answer once, and EndCapture ends a capture early. The capturing_ flag gates all of
 * these, so each capture is read or ended once. An early end keeps its reason in pendingEnd_ with
 * endMessagePending_ set, and ShowEndMessage or EndOnDeviceLost, whichever runs first, tells the
 * user.
 */
#include "certificates/SelfTestSession.h"

#include "core/AppLog.h"
#include "core/StatusLine.h"
#include "core/Startup.h"
#include "platform/Services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kx {

namespace {

const QString kChecking = QStringLiteral("Checking for a Calibration Validation completed on the chosen date.");
const QString kSucceeded = QStringLiteral("Certificate successfully retrieved. Go to 'Connect' tab to review.");
const QString kCreated = QStringLiteral("Certificate created");
const QString kNotRetrieved = QStringLiteral("Certificate NOT retrieved.");
const QString kNotWritten = QStringLiteral("No certificate was written.");

// Stops the flashing and resets its count; used before a steady text is set.
void StopFlash()
{
    Status().tmrFlashStatusMessage.stop();
    Status().FlashCount = 0;
}

// The font metrics installed with the program, when there are any; else the writer's own.
QString FontsFolder()
{
    const QString dir = AssetsDir();
    // Empty when there is no assets folder or it holds no Fonts folder.
    return !dir.isEmpty() && QFileInfo(dir + "/Fonts").isDir() ? dir + "/Fonts" : QString();
}

} // namespace

SelfTestSession::SelfTestSession(SelfTestView& view, ReceiveHandler& handler, MainPortAccess port, QObject* parent)
    : QObject(parent), view_(view), handler_(handler), port_(std::move(port))
{
    inactivity_.setSingleShot(true);
    // Single-shot, so it fires once after the last restart; EndCapture reads the answer instead
    // when the handler has already finished by then.
    connect(&inactivity_, &QTimer::timeout, this, [this] { EndCapture(EndReason::TimedOut); });
}

SelfTestSession::~SelfTestSession()
{
    // Only a capture still under way is cancelled here.
    if (capturing_) handler_.CancelSelfTestCapture(); // its file goes with it
}

void SelfTestSession::SelectSelfTestDate(const QDate& day)
{
    if (capturing_) return; // the calendar is held while an answer is captured
    if (!view_.MayStoreFiles()) return;
    view_.SetCalendarEnabled(false);
    view_.ClearTestTimes();
    listed_.clear();
    QuerySelfTestForDate(day);
}

void SelfTestSession::QuerySelfTestForDate(const QDate& day)
{
    // No capture is begun while the handler is busy; the calendar is given back so the user can
    // choose again.
    if (handler_.Busy()) {
        Svc().prompter->Message("A transfer from the device is under way. Please choose the date again when it has "
                                "finished.");
        view_.SetCalendarEnabled(true);
        return;
    }
    const SelfTestContext context = view_.Context();
    if (port_.setDtr) port_.setDtr(false);
    Status().FlashStatus(70, kChecking);
    // The answer goes into a file of this query's own in the data folder: another copy of the
    // program asking at the same moment has its own.
    QString reason;
    // On failure each step taken so far is undone: flash stopped, DTR raised, calendar enabled.
    if (!handler_.BeginSelfTestCapture(context.dataPath, &reason)) {
        StopFlash();
        Status().SetText(kNotRetrieved);
        if (port_.setDtr) port_.setDtr(true);
        Svc().prompter->Message("The self-test results cannot be received: no file can be created in the data "
                                "folder " + context.dataPath + " (" + reason + ").");
        view_.SetCalendarEnabled(true);
        return;
    }
    // Input already waiting is cleared so that it is not captured as part of the answer.
    if (port_.clearInput) port_.clearInput();
    dateKey_ = SelfTestDateKey(day);
    capturePath_ = handler_.SelfTestCapturePath();
    // The state is set and the timer started before sending, since a failed send ends through
    // EndCapture, which does nothing unless capturing_ is set.
    capturing_ = true;
    view_.HoldTransferControls();
    inactivity_.start(handler_.InactivityTimeout());
    // DTR goes up again once the query is out.
    const bool sent = port_.send && port_.send(SelfTestQueryCommand(view_.Shown().model, day));
    if (!sent) {
        if (port_.setDtr) port_.setDtr(true);
        EndCapture(EndReason::NotSent);
    }
}

void SelfTestSession::NoteActivity()
{
    // start() without an argument reuses the interval given in QuerySelfTestForDate.
    if (capturing_ && handler_.CapturingSelfTest()) inactivity_.start();
}

void SelfTestSession::MonitorSelfTestCapture()
{
    // Clearing capturing_ first makes any later call return here, so the answer is read once.
    if (!capturing_ || handler_.CapturingSelfTest()) return;
    capturing_ = false;
    inactivity_.stop();
    view_.RestoreTransferControls();
    StopFlash();
    Status().SetText(QStringLiteral("Details received."));

    // Read back through the file the handler held, which it has removed since.
    const QByteArray capture = handler_.SelfTestAnswer();
    const bool transmitter = TransmitterKind(view_.Context().kind);
    const SelfTestReading reading = ReadSelfTestCapture(capture, transmitter, dateKey_);

    // Transmitter: the list is replaced by this answer's passes. None makes no certificate and the
    // NotFound report follows; one makes its certificate at once; more are offered in
    // cboTestTimes, which is enabled only then.
    if (reading.outcome != SelfTestOutcome::Empty && transmitter) {
        listed_ = reading.passes;
        QStringList times;
        for (const SelfTestTime& t : listed_) times << t.time;
        view_.ShowTestTimes(times, listed_.size() > 1);
        view_.SetCalendarEnabled(true);
        if (listed_.size() > 1) {
            Svc().prompter->Message("Tests found.\r\n\r\nChoose a time below the calendar...");
            Status().FlashStatus(10, QStringLiteral("Retrieving certificate"));
        } else if (listed_.size() == 1) {
            Status().FlashStatus(2, kCreated);
            MakeCertificate(listed_.front());
        }
    } else if (reading.outcome != SelfTestOutcome::Empty) {
        view_.HideTestTimes();
        view_.SetCalendarEnabled(true);
        // A locator's Passed reading holds exactly one entry, so front() is defined.
        if (reading.outcome == SelfTestOutcome::Passed && MakeCertificate(reading.passes.front()))
            Status().FlashStatus(2, kCreated);
    }

    // The text shown now stays, without flashing.
    Status().tmrFlashStatusMessage.stop();
    // A transmitter answer with any pass is Passed, so no report is shown for it.
    if (reading.outcome != SelfTestOutcome::Passed) {
        const SelfTestReport report = ReportFor(reading.outcome);
        if (!report.message.isEmpty()) Svc().prompter->Message(report.message);
        if (report.flash.isEmpty()) Status().SetText(QString());
        else Status().FlashStatus(10, report.flash);
    }
    view_.SetCalendarEnabled(true);
    emit readingFinished(reading.outcome);
}

void SelfTestSession::EndCapture(EndReason reason)
{
    if (!capturing_) {
        // A power-down also disconnects; the message names the cause.
        if (endMessagePending_ && reason == EndReason::PowerDown) pendingEnd_ = reason;
        return;
    }
    // An answer complete but unread is read now, except when closing or after a failed save, where
    // it is dropped.
    if (!handler_.CapturingSelfTest() && reason != EndReason::Closing && reason != EndReason::WriteFailed) {
        MonitorSelfTestCapture(); // the whole answer is in: read it
        return;
    }
    capturing_ = false;
    inactivity_.stop();
    handler_.CancelSelfTestCapture(); // removes its file
    StopFlash();
    // Closing touches nothing on screen and stores no message.
    if (reason == EndReason::Closing) return;
    view_.RestoreTransferControls();
    if (reason == EndReason::WriteFailed) {
        view_.SetCalendarEnabled(true);
        Status().SetText(kNotRetrieved);
        WriteLog("Self-test query ended: the device's answer could not be saved.");
        return;
    }
    view_.SetCalendarEnabled(true);
    // After a power-down the status line is left as it is.
    if (reason != EndReason::PowerDown) Status().SetText(kNotRetrieved);
    WriteLog("Self-test query ended before the device's answer was complete.");
    // The reason waits here; if EndOnDeviceLost runs before the queued call, it clears
    // endMessagePending_ and ShowEndMessage then shows nothing.
    pendingEnd_ = reason;
    endMessagePending_ = true;
    // Told once the disconnect under way has finished with the window.
    QTimer::singleShot(0, this, &SelfTestSession::ShowEndMessage);
}

QString SelfTestSession::EndOnDeviceLost()
{
    // A capture under way ends as DeviceGone; a message pending from this or an earlier end is
    // claimed here, and captureEnded carries its stored reason, which may be PowerDown.
    EndCapture(EndReason::DeviceGone);
    if (!endMessagePending_) return {};
    endMessagePending_ = false;
    emit captureEnded(pendingEnd_);
    return QStringLiteral("The device had not finished sending its self-test results, so no certificate was made.");
}

void SelfTestSession::ForgetDevice()
{
    listed_.clear();
    view_.ClearTestTimes();
}

void SelfTestSession::ShowEndMessage()
{
    if (!endMessagePending_) return;
    endMessagePending_ = false;
    const QString noCertificate = QStringLiteral("\r\n\r\nNo certificate was made.");
    QString text;
    switch (pendingEnd_) {
    case EndReason::TimedOut:
        text = "The device did not finish sending its self-test results." + noCertificate +
               " Please choose the date again.";
        break;
    case EndReason::PowerDown:
        text = "The device powered down before it finished sending its self-test results." + noCertificate +
               " Please reconnect the device and choose the date again.";
        break;
    case EndReason::DeviceGone:
        text = "The connection to the device ended before it finished sending its self-test results." +
               noCertificate;
        break;
    case EndReason::NotSent:
        text = "The self-test query could not be sent to the device." + noCertificate +
               " Please reconnect the device and choose the date again.";
        break;
    case EndReason::Closing:
    // Never stored as pending, since EndCapture returns before that for both; they end without
    // signal or message.
    case EndReason::WriteFailed: return;
    }
    emit captureEnded(pendingEnd_);
    Svc().prompter->Message(text);
}

void SelfTestSession::SelectSelfTestTime(int index)
{
    // -1, as when nothing is chosen, and indexes beyond the list are ignored.
    if (index < 0 || index >= int(listed_.size())) return;
    if (!view_.MayStoreFiles()) return;
    MakeCertificate(listed_[size_t(index)]);
    view_.SetCalendarEnabled(true);
}

void SelfTestSession::OpenCertificateFolder()
{
    if (!view_.MayStoreFiles()) return; // the folder would be made where nothing may be stored
    const QString folder = view_.Context().certsPath;
    // Created first so that the folder can be opened before any certificate exists; its result is
    // not checked, only the open's failure is reported.
    QDir().mkpath(folder);
    if (!Svc().shell->Open(folder)) Svc().prompter->Message("The certificates folder " + folder + " could not be opened.");
}

bool SelfTestSession::MakeCertificate(const SelfTestTime& test)
{
    // Service-centre mode gives calibration certificates; otherwise system ones.
    return view_.Context().serviceCentreMode ? MakeCalibrationValidationCert(test) : MakeSystemValidationCert(test);
}

bool SelfTestSession::MakeSystemValidationCert(const SelfTestTime& test)
{
    return MakeCertificate(CertificateKind::System, test);
}

bool SelfTestSession::MakeCalibrationValidationCert(const SelfTestTime& test)
{
    return MakeCertificate(CertificateKind::Calibration, test);
}

CertificateInput SelfTestSession::InputFor(const SelfTestTime& test) const
{
    const SelfTestContext a = view_.Context();
    const DeviceFields shown = view_.Shown();
    CertificateInput in;
    in.model = shown.model;
    in.serial = shown.serialNo;
    in.user = shown.user;
    in.isTransmitter = a.kind == DeviceKind::Transmitter;
    in.isSignalGenerator = a.kind == DeviceKind::SignalGenerator;
    in.language = view_.Language();
    in.test = test;
    // The clock service gives the moment named in the file.
    in.made = Svc().clock->Now();
    in.certsFolder = a.certsPath;
    in.fontsFolder = FontsFolder();
    in.makerLogo = a.appDataFolder + "/logo.jpg";
    in.centreLogo = a.appDataFolder + "/logoa.jpg";
    in.signature = a.appDataFolder + "/s.jpg";
    in.centreLines = QStringList{a.serviceCentreName} + a.serviceCentreLines;
    return in;
}

bool SelfTestSession::MakeCertificate(CertificateKind kind, const SelfTestTime& test)
{
    // No prompter is passed, so the writer's messages go to the program's.
    const CertificateResult r = WriteCertificate(kind, InputFor(test));
    if (!r.ok) {
        WriteLog("Certificate not written: " + r.error);
        // A steady text: a flash would end on a blank line, as if nothing had happened.
        StopFlash();
        Status().SetText(kNotWritten);
        Svc().prompter->Message("The certificate could not be written.\r\n\r\n" + r.error);
        return false;
    }
    Status().FlashStatus(5, kSucceeded);
    // The open's result is not checked; the certificate is written either way.
    Svc().shell->Open(r.path);
    emit certificateWritten(r.path);
    return true;
}

} // namespace kx
