#pragma once
// Finding, connecting, configuring and disconnecting the device, for the main window.
//
// The scan and the connect sequence are a small state machine driven by the ports' readyRead
// signals and timers; a click starts it and it runs on while the window stays responsive.
// Questions and messages go through Svc().prompter (modal). Every step checks that no
// disconnect or lost device has ended the run while it waited.
#include "link/LinkHost.h"
#include "link/LinkPorts.h"
#include "link/LinkState.h"
#include "link/LinkView.h"
#include "link/Protocol.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace kx {

class LinkController : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, Scanning, Connecting, Connected };
    Q_ENUM(Phase)

    explicit LinkController(LinkView& view, QObject* parent = nullptr);
    ~LinkController() override;

    LinkPorts& Ports() { return ports_; }
    Phase CurrentPhase() const { return phase_; }
    // The link values: port, kind, identity and flags. The program brings a data file's identity
    // line in with TakeFileHeader; the rest is the link's to set.
    LinkState& State() { return state_; }
    const LinkState& State() const { return state_; }

    // lblrescan ("Scan"): disconnects whatever is connected and scans.
    void RescanForDevice();
    // lblDisconnect.
    void DisconnectDevice();
    // The four buttons of "Device Configuration".
    void SetDeviceDate();
    void SetDeviceTime();
    void SetDeviceUser();
    void SetAlarmZoneDepth();
    // Every change of txtUser, with the caret position after the change.
    void FilterUserName(const QString& text, int caret);

    // The main window's SetConnectedState: with false, closes whichever port is open (ending a
    // scan or connect sequence under way), then switches the window's controls.
    void SetConnectedState(bool connected);
    // The engineering tools take the device on a port of their own: whatever the link held (a
    // connection, a scan or connect sequence, a main port the hot key has just closed) is let go
    // and the window shows the disconnected state until the user scans again.
    void ReleaseForTools();

    // What the link asks of the program around it; null (as made) for a link on its own. The host
    // outlives the link or is taken away first.
    void SetHost(LinkHost* host) { host_ = host; }
    LinkHost* Host() const { return host_; }

    // The ports worth probing, asked at every scan; SerialPort::Candidates unless set (tests and
    // the soak tool give their own).
    std::function<QStringList()> candidatePorts;

signals:
    void phaseChanged(kx::LinkController::Phase phase);
    // The device vanished while a port was open; the window is back in its disconnected state.
    void deviceLost();
    // The reply to "#FV" was read, or forgotten at a disconnect (empty).
    void firmwareVersionReplyChanged(const QString& reply);

private:
    using Reply = std::function<void(const QByteArray&)>;

    void SetPhase(Phase p);
    void SetConnectedStateImpl(bool connected, bool portsWereOpen);
    void Abort();
    bool Current(quint64 generation) const { return generation == generation_; }
    void ShowStatus(const QString& text, unsigned rgb);
    void SetFirmwareVersionReply(const QString& reply);
    // A new date or time for the device: the status line before and after, and the log line.
    void SendClockSetting(const QByteArray& command, const QString& sending, const QString& sent,
                          const QString& logged);

    // Probe query: send, then gather the reply until it is complete or the wait ends.
    void ProbeQuery(const QByteArray& command, std::function<bool(const QByteArray&)> complete, Reply done);
    // A command on the probe port whose sending is watched: done runs once it is out. A failed
    // write, or a send that does not finish in time, ends the step instead (ProbeStepFailed).
    void ProbeSend(const QByteArray& command, std::function<void()> done);
    void ProbeStepFailed(const QString& why);
    void OnProbeReadyRead();
    void FinishProbeQuery();

    void ConnectDevice();
    void ScanPortsForDevice();
    void ScanNextPort();
    void OnIdentity(const QByteArray& reply);
    void EndScan();

    void StartConnectSequence();
    void OnAlarmZone(const QByteArray& reply);
    void QueryClock();
    void OnClock(const QByteArray& reply);
    void SyncDeviceTime(const ClockDifference& d);
    void SyncDeviceDate(const ClockDifference& d);
    void QueryFirmwareVersion();
    void OnFirmwareVersion(const QByteArray& reply);
    void OpenMainPort(const QString& path);
    void ConnectionLost();

    LinkView& view_;
    LinkHost* host_ = nullptr;
    LinkPorts ports_;
    LinkState state_;
    Phase phase_ = Phase::Idle;
    quint64 generation_ = 0;

    QStringList candidates_;
    int nextCandidate_ = 0;
    // Candidates of this scan that another program holds; the end of a scan without a device names them.
    QStringList heldPorts_;
    QString probing_;

    QTimer probeTimer_;
    QTimer sendWatch_; // a probe command that has not gone out in time
    QByteArray sending_;
    QByteArray probeReply_;
    bool probeGathering_ = false;
    // The accept question is open: a candidate that vanishes meanwhile resumes the scan only once
    // it is answered, so that no second question stacks on the first.
    bool askingUser_ = false;
    bool resumeScanAfterAsk_ = false;
    bool probeSent_ = false;
    std::function<bool(const QByteArray&)> probeComplete_;
    Reply probeDone_;
};

} // namespace kx
