/*
 * Drives the device link from a scan, through a connect sequence, to an open main port, reacting
 * to port signals, timers and modal questions. The scan opens each candidate port in turn as the
 * probe port, asks it for an identity and lets the user accept it. EndScan then starts the connect
 * sequence on the accepted port: an alarm-zone query for RQ4-range locators only, then the clock,
 * then the firmware version. After that the probe port closes and the main port opens. Every
 * deferred step captures generation_ and does nothing once Abort has raised it. The probe query
 * members are shared, so only one query can run at a time.
 */
#include "link/LinkController.h"

#include "core/AppLog.h"
#include "core/StatusLine.h"
#include "platform/Services.h"

#include <cstdlib>
#include <utility>

namespace kx {

namespace {
constexpr unsigned kRed = 0xFF0000;
constexpr unsigned kDarkGrey = 0x404040;

// Used both while scanning and in the end-of-scan question, so the two texts for a port held by
// another program are the same.
QString PortInUseText(const QString& port)
{
    return "Port " + port + " cannot be opened: " + SerialPort::InUseReason() + ".";
}
} // namespace

// The probe timer running out ends the current query with whatever has arrived by then. Probe
// data, probe loss, main loss and failed sends all feed the state machine from here.
LinkController::LinkController(LinkView& view, QObject* parent) : QObject(parent), view_(view), ports_(this)
{
    candidatePorts = [] { return SerialPort::Candidates(); };
    probeTimer_.setSingleShot(true);
    connect(&probeTimer_, &QTimer::timeout, this, &LinkController::FinishProbeQuery);
    connect(&ports_.probePort, &SerialPort::readyRead, this, &LinkController::OnProbeReadyRead);
    connect(&ports_.probePort, &SerialPort::lost, this, [this] {
        if (phase_ == Phase::Scanning) {
            // The candidate vanished under the scan: go on with the next one.
            probeTimer_.stop();
            probeGathering_ = false;
            // Raising the generation drops any queued callback of the vanished candidate's query.
            // The next port is tried from the event loop rather than inside the signal.
            ++generation_;
            // While OnIdentity's modal question is open, resuming here would open a second
            // question, so the flag hands the resume to OnIdentity once it is answered.
            if (askingUser_) {
                resumeScanAfterAsk_ = true;
                return;
            }
            QTimer::singleShot(0, this, [this, g = generation_] {
                if (Current(g)) ScanNextPort();
            });
        } else if (phase_ == Phase::Connecting) {
            ConnectionLost();
        }
    });
    connect(&ports_.mainPort, &SerialPort::lost, this, &LinkController::ConnectionLost);
    // Every wait of the scan and the connect sequence ends: a command that cannot be written, or
    // does not go out in time, ends the step instead of leaving Scan disabled for ever.
    sendWatch_.setSingleShot(true);
    connect(&sendWatch_, &QTimer::timeout, this,
            [this] { ProbeStepFailed("the command " + QString::fromLatin1(sending_) + " did not go out in time"); });
    // A failure that comes after the watch has stopped (the send already done, or the run aborted)
    // is ignored.
    connect(&ports_, &LinkPorts::probeSendFailed, this, [this] {
        if (sendWatch_.isActive())
            ProbeStepFailed("the command " + QString::fromLatin1(sending_) + " could not be written");
    });
    // A failed main-port send only shows a red status line; the phase and the ports stay as they
    // are.
    connect(&ports_, &LinkPorts::mainSendFailed, this, [this] {
        ShowStatus("A command could not be sent to the " + state_.kindText + ".", kRed);
    });
}

LinkController::~LinkController()
{
    // Queued lambdas then see a stale generation, and queued paced sends are dropped, so no done
    // callback runs after this.
    ++generation_;
    ports_.CancelSends();
}

void LinkController::SetPhase(Phase p)
{
    // phaseChanged is emitted only on a real change, so setting the same phase twice is silent.
    if (phase_ == p) return;
    phase_ = p;
    emit phaseChanged(p);
}

void LinkController::ShowStatus(const QString& text, unsigned rgb)
{
    view_.SetStatusColour(rgb);
    kx::Status().SetText(text);
}

void LinkController::SetFirmwareVersionReply(const QString& reply)
{
    state_.firmwareVersionReply = reply;
    emit firmwareVersionReplyChanged(reply);
}

// Ends whatever the state machine was waiting for; late timers and callbacks see a new
// generation and do nothing.
void LinkController::Abort()
{
    ++generation_;
    probeTimer_.stop();
    sendWatch_.stop();
    probeGathering_ = false;
    // Clearing both callbacks releases what they captured. A late FinishProbeQuery then finds
    // probeGathering_ false and returns.
    probeComplete_ = nullptr;
    probeDone_ = nullptr;
    ports_.CancelSends();
}

// The second argument is worked out before anything is closed, because SetConnectedStateImpl
// closes both ports on a disconnect.
void LinkController::SetConnectedState(bool connected)
{
    // A connection whose port was closed underneath still had a device to clear from the window.
    SetConnectedStateImpl(connected,
                          ports_.mainPort.IsOpen() || ports_.probePort.IsOpen() || phase_ == Phase::Connected);
}

void LinkController::SetConnectedStateImpl(bool connected, bool portsWereOpen)
{
    // A disconnect also ends a scan or connect sequence that sits between two ports.
    if (!connected && (portsWereOpen || phase_ != Phase::Idle)) {
        Abort();
        ports_.mainPort.Close();
        ports_.probePort.Close();
        SetPhase(Phase::Idle);
    }
    // The window is told there was a device to clear only on a disconnect that had something held.
    // A connect, or a disconnect with nothing open, passes false.
    view_.SetConnectedState(connected, !connected && portsWereOpen);
}

void LinkController::ReleaseForTools()
{
    // held is taken before Abort and the closes. The firmware reply is forgotten only when
    // something was held, so a release while idle emits no firmwareVersionReplyChanged.
    const bool held = phase_ != Phase::Idle || ports_.mainPort.IsOpen() || ports_.probePort.IsOpen();
    Abort();
    ports_.mainPort.Close();
    ports_.probePort.Close();
    SetPhase(Phase::Idle);
    view_.SetConnectedState(false, held);
    if (held) SetFirmwareVersionReply({});
}

// ---- Probe query ---------------------------------------------------------------------------

void LinkController::ProbeQuery(const QByteArray& command, std::function<bool(const QByteArray&)> complete,
                                Reply done)
{
    // Gathering starts before the send, so bytes that arrive while characters go out are kept.
    // Completion is tested only once probeSent_ is true.
    probeReply_.clear();
    probeComplete_ = std::move(complete);
    probeDone_ = std::move(done);
    probeGathering_ = true;
    probeSent_ = false;
    ProbeSend(command, [this] {
        probeSent_ = true;
        // The reply wait starts only when the last character is out. The immediate
        // OnProbeReadyRead completes a reply that already arrived during sending without waiting
        // for another readyRead.
        probeTimer_.start(ports_.timings.probeReplyWaitMs);
        OnProbeReadyRead();
    });
}

void LinkController::ProbeSend(const QByteArray& command, std::function<void()> done)
{
    sending_ = command;
    const LinkTimings& t = ports_.timings;
    // Each character is allowed its pause plus 1 ms, plus the slack. For example, a 3-byte command
    // with a 10 ms pause and 100 ms slack is watched for 3 × 11 + 100 = 133 ms.
    sendWatch_.start(int(command.size()) * (t.probeCharPauseMs + 1) + t.sendSlackMs);
    ports_.SendOnProbePort(command, [this, g = generation_, done = std::move(done)] {
        // A send that completes after an Abort belongs to an ended run and is ignored.
        if (!Current(g)) return;
        sendWatch_.stop();
        done();
    });
}

void LinkController::ProbeStepFailed(const QString& why)
{
    // Names the candidate being probed, or the link's port when no candidate has been set.
    const QString port = probing_.isEmpty() ? state_.portName : probing_;
    if (phase_ == Phase::Scanning) {
        // The candidate cannot take a command: the scan goes on with the next one.
        Abort();
        ports_.probePort.Close();
        ShowStatus("Port " + port + " did not take the command (" + why + ").", kRed);
        QTimer::singleShot(0, this, [this, g = generation_] {
            if (Current(g)) ScanNextPort();
        });
        return;
    }
    // In Idle or Connected a late failure changes nothing.
    if (phase_ != Phase::Connecting) return;
    Abort();
    ports_.mainPort.Close();
    ports_.probePort.Close();
    SetPhase(Phase::Idle);
    // Passing true makes the window clear the device even though the ports were closed just above.
    SetConnectedStateImpl(false, true);
    view_.DisableDataFileButtons();
    SetFirmwareVersionReply({});
    WriteLog("Connection to port " + state_.portName + " stopped: " + why + ".");
    Svc().prompter->Message("The connection to the " + state_.kindText + " on port " + state_.portName +
                                " could not be completed: " + why + ".\r\n\r\nPlease check the device and click Scan.",
                            {}, Icon::Warning);
}

void LinkController::OnProbeReadyRead()
{
    // Outside a query the bytes stay in the port, as the next query's first read takes them.
    if (!probeGathering_) return;
    probeReply_ += ports_.probePort.ReadAll();
    // A null probeComplete_ (the firmware version query) means the reply ends only when the probe
    // timer runs out.
    if (probeSent_ && probeComplete_ && probeComplete_(probeReply_)) FinishProbeQuery();
}

void LinkController::FinishProbeQuery()
{
    // The timer and a completing read can both arrive; only the first one finishes the query.
    if (!probeGathering_) return;
    probeReply_ += ports_.probePort.ReadAll();
    probeTimer_.stop();
    probeGathering_ = false;
    // The callback is moved out and the members are cleared before it runs, because done usually
    // starts the next ProbeQuery, which sets them anew.
    Reply done = std::move(probeDone_);
    probeComplete_ = nullptr;
    probeDone_ = nullptr;
    if (done) done(probeReply_);
}

// ---- Scan ----------------------------------------------------------------------------------

void LinkController::RescanForDevice()
{
    // A click during a scan or connect sequence is ignored. From Connected, the connection is
    // dropped before the new scan.
    if (phase_ == Phase::Scanning || phase_ == Phase::Connecting) return;
    state_.noDataDevice = false;
    SetConnectedState(false);
    view_.SetScanEnabled(false);
    ConnectDevice();
}

void LinkController::ConnectDevice()
{
    SetPhase(Phase::Scanning);
    ScanPortsForDevice();
}

void LinkController::ScanPortsForDevice()
{
    state_.portName.clear();
    state_.deviceFound = false;
    ShowStatus("Looking for communications port. Please wait...", kRed);
    // Without a candidatePorts function the list is empty, and the scan goes straight to EndScan.
    candidates_ = candidatePorts ? candidatePorts() : QStringList{};
    nextCandidate_ = 0;
    heldPorts_.clear();
    QTimer::singleShot(0, this, [this, g = generation_] {
        if (Current(g)) ScanNextPort();
    });
}

void LinkController::ScanNextPort()
{
    if (state_.deviceFound || nextCandidate_ >= candidates_.size()) {
        EndScan();
        return;
    }
    // The post-increment leaves nextCandidate_ on the following port for the next call.
    probing_ = candidates_[nextCandidate_++];
    ShowStatus("Checking com port " + probing_ + "...", kRed);
    QString error;
    const auto result = ports_.probePort.Open(probing_, &error);
    // An unopenable candidate is skipped. Only InUse ports are remembered for the end-of-scan
    // text, and other open errors show no status of their own.
    if (result != SerialPort::OpenResult::Ok) {
        if (result == SerialPort::OpenResult::NotFound)
            ShowStatus("Port " + probing_ + " not valid.", kRed);
        else if (result == SerialPort::OpenResult::NoPermission)
            ShowStatus("Port " + probing_ + " cannot be opened: no permission. Is your user in the dialout group?",
                       kRed);
        else if (result == SerialPort::OpenResult::InUse) {
            heldPorts_ << probing_;
            ShowStatus(PortInUseText(probing_), kRed);
        }
        QTimer::singleShot(0, this, [this, g = generation_] {
            if (Current(g)) ScanNextPort();
        });
        return;
    }
    ports_.probePort.SetRts(true);
    // OnIdentity receives what was gathered, either when IdentityReplyComplete accepts it or when
    // the probe wait ends.
    ProbeQuery(CmdIdentify(), IdentityReplyComplete, [this](const QByteArray& r) { OnIdentity(r); });
}

void LinkController::OnIdentity(const QByteArray& reply)
{
    // The question below is modal. While it is open the candidate may vanish or the run may be
    // ended, so the generation is checked after it.
    const quint64 g = generation_;
    const auto id = ParseDeviceIdentity(reply);
    // An unparseable reply skips this candidate without a question.
    if (id) {
        state_.kind = id->kind;
        state_.kindText = DeviceKindText(id->kind);
        // Transmitters, generators and RQ2-range locators have no alarm zone and no KML export.
        // The export is never offered from here: whether there is a data file with positions to
        // export is for the transfer, Open and the data views to say.
        const bool zone = id->kind == DeviceKind::Locator && !IsRq2Model(id->model);
        view_.EnableAlarmZoneLabel(zone);
        view_.EnableAlarmZoneDepth(zone);
        if (!zone) view_.SetExportKmlEnabled(false);

        askingUser_ = true;
        const bool use = Svc().prompter->AskYesNo("Device type " + id->model.trimmed() + ", Serial Number " +
                                                  id->serialNo.trimmed() + ". Use this connection?");
        askingUser_ = false;
        // A moved generation discards the answer. The scan resumes here only if the candidate
        // vanished during the question and the phase is still Scanning.
        if (!Current(g)) {
            if (std::exchange(resumeScanAfterAsk_, false) && phase_ == Phase::Scanning) ScanNextPort();
            return;
        }
        // Answering No leaves deviceFound false, and the scan goes on with the next candidate.
        if (use) {
            view_.SetDeviceFields(id->model, id->serialNo, id->user);
            view_.SetUserCharsText(UserCharsText(int(id->user.size())));
            state_.deviceFound = true;
            state_.portName = probing_;
            ShowStatus("Port found...", kDarkGrey);
            ShowStatus("Using port number " + probing_, kDarkGrey);
            SetConnectedStateImpl(true, false);
        }
    }
    // The probe port is closed even after acceptance. ScanNextPort then sees deviceFound and calls
    // EndScan, and StartConnectSequence reopens the port.
    ports_.probePort.Close();
    QTimer::singleShot(0, this, [this, g] {
        if (Current(g)) ScanNextPort();
    });
}

void LinkController::EndScan()
{
    ports_.probePort.Close();
    if (state_.deviceFound) {
        StartConnectSequence();
        return;
    }
    // Taken before the modal question, since the run may be ended while it is open.
    const quint64 g = generation_;
    // A device held by another program is not "not found": the box says which ports were held.
    QString held;
    // One line per held port, then a blank line before the question. With no held ports, only the
    // question is asked.
    for (const QString& port : heldPorts_) held += PortInUseText(port) + "\r\n";
    if (!held.isEmpty()) held += "\r\n";
    const bool again = Svc().prompter->AskYesNo(held + "No Locator/Transmitter found. Search again?");
    if (!Current(g)) return;
    if (again) {
        // A new scan asks for the candidates again and starts with an empty held list.
        ConnectDevice();
        return;
    }
    SetPhase(Phase::Idle);
    SetConnectedState(false);
    // Not the last port's "Checking com port ...", as if the scan were still on.
    ShowStatus("No Locator/Transmitter found.", kRed);
}

// ---- Connect sequence ----------------------------------------------------------------------

void LinkController::StartConnectSequence()
{
    SetPhase(Phase::Connecting);
    // Failing to reopen the accepted port is handled as a lost connection.
    if (ports_.probePort.Open(state_.portName) != SerialPort::OpenResult::Ok) {
        ConnectionLost();
        return;
    }
    state_.deviceFound = false;
    const QString model = view_.Model();
    // noDataDevice is only ever set here, and RescanForDevice clears it, so once set it lasts
    // until the next Scan click.
    if (IsNoDataModel(model)) state_.noDataDevice = true;
    view_.EnableTransferControls(!state_.noDataDevice);
    // Only RQ4-range locators get the alarm-zone query; every other model goes straight to the
    // clock.
    if (LocatorRange(model) == "RQ4")
        ProbeQuery(CmdAlarmZoneQuery(), AlarmZoneReplyComplete, [this](const QByteArray& r) { OnAlarmZone(r); });
    else
        QueryClock();
}

void LinkController::OnAlarmZone(const QByteArray& reply)
{
    const AlarmZoneReading z = ParseAlarmZoneReply(reply);
    switch (z.result) {
    case AlarmZoneReading::Result::Depth:
        view_.SelectAlarmZoneDepth(z.depth);
        view_.EnableAlarmZoneDepth(true);
        break;
    case AlarmZoneReading::Result::CannotSet:
        view_.EnableAlarmZoneDepth(false);
        break;
    // Without a reply, the depth control stays as OnIdentity set it.
    case AlarmZoneReading::Result::NoReply:
        break;
    }
    QueryClock();
}

void LinkController::QueryClock()
{
    ProbeQuery(CmdClockQuery(), ClockReplyComplete, [this](const QByteArray& r) { OnClock(r); });
}

void LinkController::OnClock(const QByteArray& reply)
{
    const quint64 g = generation_;
    const ClockReading c = ParseClockReply(reply);
    // A reply without markers skips every clock check.
    if (!c.markers) {
        QueryFirmwareVersion();
        return;
    }
    // For a stopped clock, only the time is set, after the message, and the date is not compared.
    if (c.stopped) {
        Svc().prompter->Message(StoppedClockMessage());
        if (!Current(g)) return;
        const QTime now = Svc().clock->Now().time();
        kx::Status().SetText("Setting time");
        // ProbeSend is used rather than WriteToProbePort, so a failed or slow write ends the
        // connect sequence through ProbeStepFailed.
        ProbeSend(CmdSetTime(now), [this] { QueryFirmwareVersion(); });
        return;
    }
    if (!c.Readable()) {
        // A garbled reply must not set the device's clock to nonsense, nor stop the connection.
        WriteLog("The device clock could not be read (date \"" + c.dateText + "\", time \"" + c.timeText +
                 "\"); the clock was not checked.");
        QueryFirmwareVersion();
        return;
    }
    // Time is handled before date. Either may show a modal message, so the generation is checked
    // after each one.
    const ClockDifference d = CompareClock(Svc().clock->Now(), c.time, c.date);
    if (d.setTime || d.ReportTime()) {
        SyncDeviceTime(d);
        if (!Current(g)) return;
    }
    if (d.setDate || d.ReportDate()) {
        SyncDeviceDate(d);
        if (!Current(g)) return;
    }
    QueryFirmwareVersion();
}

void LinkController::SyncDeviceTime(const ClockDifference& d)
{
    // This write is unwatched and unpaced: the whole command goes at once and its result is not
    // checked.
    if (d.setTime) ports_.WriteToProbePort(CmdSetTime(Svc().clock->Now().time()));
    if (!d.ReportTime()) return;
    const QString kind = state_.kindText;
    const QString report = TimeCorrectionReport(d.minutes, kind);
    WriteLog(report);
    Svc().prompter->Message(TimeCorrectionMessage(report, kind));
}

void LinkController::SyncDeviceDate(const ClockDifference& d)
{
    if (d.setDate) ports_.WriteToProbePort(CmdSetDate(Svc().clock->Now().date()));
    if (!d.ReportDate()) return;
    const QString kind = state_.kindText;
    const QString report = DateCorrectionReport(d.days, kind);
    WriteLog(report);
    Svc().prompter->Message(DateCorrectionMessage(report, kind));
}

void LinkController::QueryFirmwareVersion()
{
    // Discards bytes already waiting, such as answers to the clock settings, so they do not join
    // the version reply.
    ports_.probePort.ReadAll();
    // The version has no end mark: the reply is whatever came within the wait.
    ProbeQuery(CmdFirmwareVersion(), nullptr, [this](const QByteArray& r) { OnFirmwareVersion(r); });
}

void LinkController::OnFirmwareVersion(const QByteArray& reply)
{
    const quint64 g = generation_;
    SetFirmwareVersionReply(QString::fromLatin1(reply));
    view_.SetFirmwareVersionText(FirmwareVersionShown(state_.firmwareVersionReply, state_.Transmitter()));
    if (LocatorRange(view_.Model()) == "RQ4") {
        // Without a host the offered version is empty and no check runs.
        state_.offeredFirmwareVersion = host_ ? host_->CarriedFirmwareVersion() : QString();
        if (host_) {
            // The check may be modal and may close both ports, so the generation is checked before
            // anything else.
            const bool goOn = host_->CheckFirmwareVersion();
            if (!Current(g)) return;
            // False ends the sequence quietly, with no message and no change to the window.
            if (!goOn) {
                Abort();
                ports_.probePort.Close();
                SetPhase(Phase::Idle);
                return;
            }
        }
    }
    // Reached by every non-RQ4 model, and by RQ4-range locators that passed the check.
    ports_.probePort.Close();
    OpenMainPort(state_.portName);
}

void LinkController::OpenMainPort(const QString& path)
{
    if (ports_.mainPort.Open(path) != SerialPort::OpenResult::Ok) {
        ConnectionLost();
        return;
    }
    // DTR is held low while the window switches to its open-port state and is raised afterwards,
    // before the phase becomes Connected.
    ports_.mainPort.SetDtr(false);
    view_.ShowMainPortOpen();
    ports_.mainPort.SetDtr(true);
    SetPhase(Phase::Connected);
}

void LinkController::ConnectionLost()
{
    Abort();
    ports_.mainPort.Close();
    ports_.probePort.Close();
    SetPhase(Phase::Idle);
    SetConnectedStateImpl(false, true);
    view_.DisableDataFileButtons();
    SetFirmwareVersionReply({});
    // The host is asked only after both ports are closed. Its text goes into the single loss
    // message, after a blank line.
    const QString work = host_ ? host_->EndWorkOnLoss() : QString();
    // deviceLost is emitted before the modal message is shown.
    emit deviceLost();
    Svc().prompter->Message("The connection to the " + state_.kindText + " on port " + state_.portName +
                                " was lost." + (work.isEmpty() ? QString() : "\r\n\r\n" + work) +
                                "\r\n\r\nPlease reconnect it and click Scan.",
                            {}, Icon::Warning);
}

// ---- Disconnect and device settings --------------------------------------------------------

void LinkController::DisconnectDevice()
{
    // Answering No leaves the connection untouched.
    if (!Svc().prompter->AskYesNo("Are you sure you want to disconnect?")) return;
    SetConnectedState(false);
    view_.DisableDataFileButtons();
    SetFirmwareVersionReply({});
    Svc().prompter->Message("You may now disconnect the " + state_.kindText + " from the USB port");
    // Scan is enabled only after the message has been dismissed.
    view_.SetScanEnabled(true);
}

void LinkController::SetDeviceDate()
{
    if (!ports_.mainPort.IsOpen()) return;
    const QDate today = Svc().clock->Now().date();
    SendClockSetting(CmdSetDate(today), "Setting Date", "Date set", "Date was set to: " + DeviceDateText(today));
}

void LinkController::SetDeviceTime()
{
    if (!ports_.mainPort.IsOpen()) return;
    const QTime now = Svc().clock->Now().time();
    SendClockSetting(CmdSetTime(now), "Setting time", "Time set", "Time was set to: " + DeviceTimeText(now));
}

void LinkController::SendClockSetting(const QByteArray& command, const QString& sending, const QString& sent,
                                      const QString& logged)
{
    kx::Status().SetText(sending);
    // The device takes a while over a new date or time: the next command waits.
    ports_.SendOnMainPort(command, [this, sent, logged] {
        kx::Status().SetText(sent);
        WriteLog(logged + " Serial Number: " + view_.SerialNo());
    }, ports_.timings.settingsPauseMs);
}

void LinkController::SetDeviceUser()
{
    if (!ports_.mainPort.IsOpen()) return;
    // The name as the data file header and file names will have it: without blanks at either end.
    state_.identity.user = PadUserName(view_.User().trimmed());
    kx::Status().SetText("Setting User");
    ports_.SendOnMainPort(CmdSetUser(state_.identity.user), [] { kx::Status().SetText("User Set"); });
}

void LinkController::SetAlarmZoneDepth()
{
    if (!ports_.mainPort.IsOpen()) return;
    kx::Status().SetText("Setting Alarm Zone Depth");
    const std::optional<int> depth = view_.SelectedAlarmZoneDepth();
    // When nothing is chosen, the status line keeps saying "Setting Alarm Zone Depth".
    if (!depth) return; // nothing chosen: nothing to send
    if (*depth == 4) {
        Svc().prompter->Message("Alarm Zone can only be temporarily disabled from the locator");
        return;
    }
    // Only depths 0 to 3 are sent; anything else is dropped without a message.
    if (*depth < 0 || *depth > 3) return;
    ports_.SendOnMainPort(CmdSetAlarmZone(*depth), [] { kx::Status().SetText("Alarm Zone Depth set"); });
}

void LinkController::FilterUserName(const QString& text, int caret)
{
    const UserNameEdit e = FilterUserNameEdit(text, caret);
    // The edit box is rewritten only when the filter removed characters, but the character count
    // is updated on every change.
    if (e.removed) view_.SetUserText(e.text, e.caret);
    view_.SetUserCharsText(UserCharsText(int(e.text.size())));
}

} // namespace kx
