#pragma once
// The main window's two ports on the connected device and the senders that put commands on them.
//
// - probePort: short exchanges of the scan and the connect sequence.
// - mainPort: open while the device is connected; the receive handler reads it.
//
// Commands go out one character per step of a timer, never by waiting in a loop:
// - SendOnProbePort pauses probeCharPauseMs after every character (the device needs the time);
// - SendOnMainPort only yields between characters; quietAfterMs keeps the next command back;
// - WriteToProbePort writes the whole text at once.
// Sends on one port go out in the order asked for. done runs after the last character (and, on
// the probe port, after its pause). A port that closes or fails drops its waiting sends, and
// their done callbacks never run; a write that fails (a port closed underneath, a refused write)
// also says so with sendFailed, so that nothing waits for a done that will never come.
#include "link/ReceiveHandler.h"
#include "platform/SerialPort.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>

namespace kx {

struct LinkTimings {
    int probeCharPauseMs = 2;    // after each character on the probe port
    int probeReplyWaitMs = 250;  // longest wait for a reply on the probe port
    int mainCharStepMs = 0;      // between characters on the main port (0: just a yield)
    int settingsPauseMs = 1000;  // the device's quiet time after a date or time is set
    // How much longer than its characters and pauses need a command on the probe port may take to
    // go out before the scan or connect sequence gives it up.
    int sendSlackMs = 3000;
};

// One port's queue of paced sends.
class PacedSender : public QObject {
    Q_OBJECT
public:
    explicit PacedSender(SerialPort& port, QObject* parent = nullptr);
    void Send(const QByteArray& text, int pauseAfterEachMs, int quietAfterMs, std::function<void()> done);
    void Cancel();
    bool Idle() const { return jobs_.empty(); }

signals:
    // A character could not be written; every waiting send was dropped.
    void sendFailed();

private:
    struct Job {
        QByteArray text;
        int pauseMs = 0;
        int quietMs = 0;
        std::function<void()> done;
        qsizetype next = 0;
        bool finished = false; // last character written and its pause over
    };
    void Step();

    SerialPort& port_;
    std::deque<Job> jobs_;
    QTimer timer_;
};

class LinkPorts : public QObject {
    Q_OBJECT
public:
    explicit LinkPorts(QObject* parent = nullptr);

    SerialPort mainPort;  // MSComm1
    SerialPort probePort; // MSComm2
    LinkTimings timings;

    void SendOnProbePort(const QByteArray& text, std::function<void()> done = {});
    void SendOnMainPort(const QByteArray& text, std::function<void()> done = {}, int quietAfterMs = 0);
    void WriteToProbePort(const QByteArray& text);

    // Drops every waiting send on both ports.
    void CancelSends();
    bool MainSendsIdle() const { return mainSender_.Idle(); }

signals:
    // A write on the port failed while it stayed open or after it was closed underneath; its
    // waiting sends are dropped and their done callbacks never run.
    void probeSendFailed();
    void mainSendFailed();

private:
    PacedSender mainSender_;
    PacedSender probeSender_;
};

// The main port as the transfer and the self-test query use it: the text goes out paced with DTR
// low, and DTR rises once its last character is out. goingOut, when given, hears true as the text
// starts out and false once it is out.
MainPortAccess MainPortOf(LinkPorts& ports, std::function<void(bool)> goingOut = {});

} // namespace kx
