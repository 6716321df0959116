/*
 * Paces commands onto serial ports one character at a time. Each PacedSender keeps a queue of jobs
 * for one port, driven by a single-shot timer. Each timer tick writes one character and waits that
 * job's pause. After the last character the job's done callback runs, then a quiet time passes
 * before the next job starts. LinkPorts owns the main and probe ports with one sender each,
 * cancels a port's queue when that port is lost, and passes write failures on as its own signals.
 * MainPortOf wraps the main port in callbacks that refer to the LinkPorts, so that LinkPorts must
 * outlive them.
 */
#include "link/LinkPorts.h"

#include "core/AppLog.h"

namespace kx {

PacedSender::PacedSender(SerialPort& port, QObject* parent) : QObject(parent), port_(port)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &PacedSender::Step);
}

void PacedSender::Send(const QByteArray& text, int pauseAfterEachMs, int quietAfterMs, std::function<void()> done)
{
    jobs_.push_back({text, pauseAfterEachMs, quietAfterMs, std::move(done)});
    // Only the first job starts the timer; a later job is reached by the timer chain already
    // running.
    if (jobs_.size() == 1 && !timer_.isActive()) timer_.start(0);
}

void PacedSender::Cancel()
{
    jobs_.clear();
    timer_.stop();
}

void PacedSender::Step()
{
    if (jobs_.empty()) return;
    Job& job = jobs_.front();
    // A finished job stays at the front during its quiet time, so Send does not restart the timer
    // under it.
    if (job.finished) {
        // The quiet time after a finished command is over.
        jobs_.pop_front();
        if (!jobs_.empty()) timer_.start(0);
        return;
    }
    if (job.next < job.text.size()) {
        // A failed write cancels every queued job on this port, and no done callback runs.
        if (port_.Write(job.text.mid(job.next, 1)) != 1) {
            Cancel();
            emit sendFailed();
            return;
        }
        ++job.next;
        // For "AB" with a 5 ms pause: A is written, 5 ms pass, B is written, 5 ms pass, then the
        // job finishes. With a zero pause, the last character finishes the job at once.
        if (job.next < job.text.size() || job.pauseMs > 0) {
            timer_.start(job.pauseMs);
            return;
        }
    }
    // Every character is out and the pause after the last one is over.
    job.finished = true;
    // Moved out first, because done may call Cancel, which clears jobs_ and leaves job dangling.
    auto done = std::move(job.done);
    const int quiet = job.quietMs;
    timer_.start(quiet);
    if (done) done(); // may cancel or queue more; the timer decides what happens next
}

LinkPorts::LinkPorts(QObject* parent)
    : QObject(parent), mainSender_(mainPort, this), probeSender_(probePort, this)
{
    // A closed port takes its waiting sends with it.
    connect(&mainPort, &SerialPort::lost, this, [this] { mainSender_.Cancel(); });
    connect(&probePort, &SerialPort::lost, this, [this] { probeSender_.Cancel(); });
    connect(&mainSender_, &PacedSender::sendFailed, this, &LinkPorts::mainSendFailed);
    connect(&probeSender_, &PacedSender::sendFailed, this, &LinkPorts::probeSendFailed);
}

void LinkPorts::SendOnProbePort(const QByteArray& text, std::function<void()> done)
{
    TraceLog("output_string2: " + QString::fromLatin1(text) + "\r\n");
    probeSender_.Send(text, timings.probeCharPauseMs, 0, std::move(done));
}

void LinkPorts::SendOnMainPort(const QByteArray& text, std::function<void()> done, int quietAfterMs)
{
    TraceLog("output_string3: " + QString::fromLatin1(text) + "\r\n");
    mainSender_.Send(text, timings.mainCharStepMs, quietAfterMs, std::move(done));
}

void LinkPorts::WriteToProbePort(const QByteArray& text)
{
    // Empty text writes nothing. Otherwise the text is written whole, without pacing or a done
    // callback, and the result is ignored.
    if (!text.isEmpty()) probePort.Write(text);
}

void LinkPorts::CancelSends()
{
    mainSender_.Cancel();
    probeSender_.Cancel();
}

MainPortAccess MainPortOf(LinkPorts& ports, std::function<void(bool)> goingOut)
{
    MainPortAccess port;
    // Returns false without queuing when the main port is closed. goingOut(true) is called before
    // queuing and goingOut(false) once the text is out, followed by raising DTR.
    port.send = [&ports, goingOut](const QByteArray& text) {
        if (!ports.mainPort.IsOpen()) return false;
        if (goingOut) goingOut(true);
        ports.SendOnMainPort(text, [&ports, goingOut] {
            if (goingOut) goingOut(false);
            ports.mainPort.SetDtr(true);
        });
        return true;
    };
    port.setDtr = [&ports](bool on) { ports.mainPort.SetDtr(on); };
    port.clearInput = [&ports] { ports.mainPort.ClearInput(); };
    return port;
}

} // namespace kx
