#pragma once
// One programming run with the locator's loader, over the window's own serial port.
//
// "#@!" goes out as one write without a line end; once the locator has said "Waiting for File",
// every image line goes out followed by LF CR, with no acknowledgement per line. The lines are
// written as the port makes progress, never more than outputBufferChars ahead of it. The run is a
// success only when every line has been written and the locator has said "Complete".
//
// Both texts are looked for in what has arrived since the last line feed (carriage returns and
// NULs dropped), however many reads it took. Text from an earlier run or from before "#@!" never
// counts as the answer to a run. Once the loader has asked for the file, though, it is known to be
// there: a loader left in receive mode by a failed run does not ask again, so every later run on
// this exchange sends the image right after "#@!". The wait for the loader, a port that stops
// taking lines and the wait for "Complete" are bounded, and every failure (timeouts, a write that
// fails, a lost port) ends the run with finished(false, message naming what happened).
#include "platform/SerialPort.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <vector>

namespace kx {

struct LoaderTimings {
    int loaderWaitMs = 20000;   // "#@!" until "Waiting for File"
    int stallMs = 20000;        // the port taking nothing while lines wait
    int completeWaitMs = 60000; // last line written until "Complete"
};

class LoaderExchange : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, WaitingForLoader, Sending, WaitingForComplete, Complete, Failed };
    Q_ENUM(State)

    explicit LoaderExchange(QObject* parent = nullptr);

    LoaderTimings timings;
    qint64 outputBufferChars = 10000;

    SerialPort& Port() { return port_; }
    // Opens the port with DTR and RTS on. Leaves a run's state alone.
    SerialPort::OpenResult OpenPort(const QString& path, QString* error = nullptr);
    void ClosePort();

    // Starts a run on the open port; false (and nothing sent) when the port is not open or a run
    // is under way.
    bool Start(std::vector<QByteArray> lines);
    // Ends a run that is waiting (for the loader or for "Complete") without a message. A run that
    // is sending lines is not stopped.
    void Cancel();

    State CurrentState() const { return state_; }
    bool Running() const;
    int LineCount() const { return int(lines_.size()); }
    int LinesWritten() const { return linesOut_; }
    // Whether the loader has asked for the file during a run of this exchange.
    bool LoaderAskedForFile() const { return loaderAsked_; }
    // The most ever waiting in the port's output at once (for tests of the pacing).
    qint64 PeakQueued() const { return peakQueued_; }
    // The last text the locator sent (its current line, or the line before when that is empty).
    QString LastText() const;

signals:
    void received(const QByteArray& text);
    void stateChanged(kx::LoaderExchange::State state);
    void progress(int linesWritten, int lineCount);
    void finished(bool ok, const QString& message);

private:
    void SetState(State s);
    void OnReadyRead();
    void OnBytesWritten(qint64 n);
    void OnLost();
    void OnTimeout();
    void BeginSending();
    void Pump();
    void CheckAllWritten();
    // Counts the lines that have left the port's queue, whether or not bytesWritten said so yet.
    void CountLinesOut();
    void Succeed();
    void Fail(const QString& message);
    QString Where() const;

    SerialPort port_;
    State state_ = State::Idle;
    bool loaderAsked_ = false;
    std::vector<QByteArray> lines_;
    size_t nextLine_ = 0;
    int linesOut_ = 0;
    qint64 queuedTotal_ = 0;
    std::deque<qint64> lineEnds_;
    qint64 peakQueued_ = 0;
    QString line_;
    QString lastLine_;
    QTimer timer_;
};

} // namespace kx
