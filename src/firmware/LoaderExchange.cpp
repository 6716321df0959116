/*
 * Drives one programming run as a state machine fed by port signals and one timer. Start clears
 * the input and writes "#@!". OnReadyRead watches the text for "Waiting for File", then
 * "Complete". Pump queues lines while the port's backlog stays within outputBufferChars, and
 * OnBytesWritten counts the lines gone out and pumps again. CheckAllWritten moves the run on once
 * the queue is empty. The single timer_ serves the loader wait, the stall wait and the completion
 * wait, each state re-arming it with its own limit. OnTimeout and OnLost turn an unfinished wait
 * into Fail.
 */
#include "firmware/LoaderExchange.h"

#include <algorithm>

namespace kx {

namespace {
const QString kWaitingForFile = QStringLiteral("Waiting for File");
const QString kComplete = QStringLiteral("Complete");
// What is kept of a line that never ends: enough for either text.
constexpr qsizetype kRollingChars = 256;

// Rounds up to whole seconds: 20000 ms gives "20" and 1500 ms gives "2".
QString Seconds(int ms) { return QString::number((ms + 999) / 1000); }
} // namespace

LoaderExchange::LoaderExchange(QObject* parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &LoaderExchange::OnTimeout);
    connect(&port_, &SerialPort::readyRead, this, &LoaderExchange::OnReadyRead);
    connect(&port_, &SerialPort::bytesWritten, this, &LoaderExchange::OnBytesWritten);
    connect(&port_, &SerialPort::lost, this, &LoaderExchange::OnLost);
}

SerialPort::OpenResult LoaderExchange::OpenPort(const QString& path, QString* error)
{
    const auto r = port_.Open(path, error);
    if (r == SerialPort::OpenResult::Ok) {
        port_.SetDtr(true);
        port_.SetRts(true);
    }
    return r;
}

void LoaderExchange::ClosePort() { port_.Close(); }

bool LoaderExchange::Running() const
{
    return state_ == State::WaitingForLoader || state_ == State::Sending || state_ == State::WaitingForComplete;
}

void LoaderExchange::SetState(State s)
{
    if (state_ == s) return;
    state_ = s;
    emit stateChanged(s);
}

bool LoaderExchange::Start(std::vector<QByteArray> lines)
{
    if (Running() || !port_.IsOpen() || lines.empty()) return false;
    lines_ = std::move(lines);
    nextLine_ = 0;
    linesOut_ = 0;
    lineEnds_.clear();
    peakQueued_ = 0;
    line_.clear();
    lastLine_.clear();
    // Whatever the locator said before this run is not its answer to it.
    port_.ClearInput();
    SetState(State::WaitingForLoader);
    // Everything this run queues counts from what the port still held, so that what it no longer
    // holds tells how far the run has gone out.
    queuedTotal_ = port_.BytesToWrite();
    if (port_.Write("#@!") != 3) {
        Fail("The start command could not be written to port " + port_.Path() + ".");
        // The run counts as started even though it has already failed: Fail has reported it
        // through finished(false), so the caller must not treat this as "nothing sent".
        return true;
    }
    queuedTotal_ += 3;
    // A loader that asked during an earlier run is taken to be waiting still, so the lines follow
    // "#@!" without waiting for it to ask again.
    if (loaderAsked_) BeginSending();
    else timer_.start(timings.loaderWaitMs);
    return true;
}

void LoaderExchange::Cancel()
{
    if (state_ != State::WaitingForLoader && state_ != State::WaitingForComplete) return;
    timer_.stop();
    SetState(State::Idle);
}

QString LoaderExchange::LastText() const { return line_.trimmed().isEmpty() ? lastLine_ : line_.trimmed(); }

void LoaderExchange::OnReadyRead()
{
    // DTR is low while a block is handled, as the locator expects of the receiving side.
    port_.SetDtr(false);
    const QByteArray data = port_.ReadAll();
    port_.SetDtr(true);
    if (data.isEmpty()) return;
    emit received(data);
    for (const char c : data) {
        if (c == '\r' || c == '\0') continue;
        if (c == '\n') {
            if (!line_.trimmed().isEmpty()) lastLine_ = line_.trimmed();
            line_.clear();
            continue;
        }
        line_ += QChar::fromLatin1(c);
        // Only the last 256 characters are kept, and line_ persists between reads, so text split
        // across several reads still matches.
        if (line_.size() > kRollingChars) line_.remove(0, line_.size() - kRollingChars);
        if (state_ == State::WaitingForLoader && line_.endsWith(kWaitingForFile)) {
            // Clearing the line keeps the same "Waiting for File" from being matched again.
            line_.clear();
            lastLine_ = kWaitingForFile;
            loaderAsked_ = true;
            BeginSending();
        } else if ((state_ == State::Sending || state_ == State::WaitingForComplete) && line_.endsWith(kComplete)) {
            // Success needs every line queued and the port's queue empty. A "Complete" that
            // arrives earlier ends the run as a failure that reports how far it got.
            if (nextLine_ == lines_.size() && port_.BytesToWrite() == 0) {
                Succeed();
            } else {
                CountLinesOut();
                Fail("The locator reported completion after only " + QString::number(linesOut_) + " of " +
                     QString::number(lines_.size()) + " lines had been sent, so the update cannot be trusted.");
            }
            // Nothing after "Complete" in this block is looked at once the run has ended.
            return;
        }
        // BeginSending may already have failed the run through Pump, and then the rest of the
        // block is ignored.
        if (!Running()) return;
    }
}

void LoaderExchange::BeginSending()
{
    timer_.stop();
    SetState(State::Sending);
    emit progress(0, int(lines_.size()));
    Pump();
}

void LoaderExchange::Pump()
{
    if (state_ != State::Sending) return;
    while (nextLine_ < lines_.size()) {
        const QByteArray out = lines_[nextLine_] + "\n\r";
        const qint64 waiting = port_.BytesToWrite();
        // The limit applies only while something waits, so a line longer than outputBufferChars
        // still goes out into an empty queue. With the default of 10000, 9990 bytes waiting and a
        // 20-byte line (10010), the loop stops.
        if (waiting > 0 && waiting + out.size() > outputBufferChars) break;
        if (port_.Write(out) != out.size()) {
            Fail("Line " + QString::number(nextLine_ + 1) + " of " + QString::number(lines_.size()) +
                 " could not be written to port " + port_.Path() + ".");
            return;
        }
        ++nextLine_;
        queuedTotal_ += out.size();
        // lineEnds_ holds each line's cumulative end offset. If the port held 0 bytes at Start,
        // "#@!" ends at 3 and a 40-byte first line ends at 43.
        lineEnds_.push_back(queuedTotal_);
        peakQueued_ = std::max(peakQueued_, port_.BytesToWrite());
    }
    // Lines wait for the port: it must take some within the stall time.
    if (!timer_.isActive()) timer_.start(timings.stallMs);
    // Small images can be fully taken by the port within this call, and nothing else would then
    // notice that sending is done.
    CheckAllWritten();
}

void LoaderExchange::OnBytesWritten(qint64)
{
    if (state_ != State::Sending) return;
    CountLinesOut();
    emit progress(linesOut_, int(lines_.size()));
    timer_.start(timings.stallMs);
    Pump();
}

void LoaderExchange::CountLinesOut()
{
    // The port reports bytes written only when it may write again, which can be after the
    // locator has read them and answered; what it no longer holds has gone out. A closed port
    // holds nothing, so the count stays where it was.
    if (!port_.IsOpen()) return;
    // If 143 bytes were queued in all and 60 are still held, 83 have gone out, so lines ending at
    // 43 and 83 are counted.
    const qint64 out = queuedTotal_ - port_.BytesToWrite();
    while (!lineEnds_.empty() && lineEnds_.front() <= out) {
        lineEnds_.pop_front();
        ++linesOut_;
    }
}

void LoaderExchange::CheckAllWritten()
{
    if (state_ != State::Sending || nextLine_ < lines_.size() || port_.BytesToWrite() > 0) return;
    linesOut_ = int(lines_.size());
    lineEnds_.clear();
    emit progress(linesOut_, linesOut_);
    SetState(State::WaitingForComplete);
    timer_.start(timings.completeWaitMs);
}

void LoaderExchange::OnTimeout()
{
    switch (state_) {
    case State::WaitingForLoader:
        Fail("The locator did not answer the start command within " + Seconds(timings.loaderWaitMs) +
             " seconds: its loader did not ask for the file.");
        break;
    case State::Sending:
        CountLinesOut();
        Fail("The locator stopped taking the image: nothing could be sent for " + Seconds(timings.stallMs) +
             " seconds " + Where() + ".");
        break;
    case State::WaitingForComplete: {
        QString m = "The locator did not report completion within " + Seconds(timings.completeWaitMs) +
                    " seconds after the last line was sent.";
        if (!LastText().isEmpty()) m += "\r\nIts last message: \"" + LastText() + "\"";
        Fail(m);
        break;
    }
    default:
        break;
    }
}

void LoaderExchange::OnLost()
{
    // A port lost outside a run (idle, complete or failed) raises no message.
    if (!Running()) return;
    Fail("The connection to the locator on port " + port_.Path() + " was lost " +
         (state_ == State::WaitingForLoader ? QString("while waiting for its loader.") : Where() + "."));
}

QString LoaderExchange::Where() const
{
    if (state_ == State::WaitingForComplete) return "after every line had been sent";
    return "after " + QString::number(linesOut_) + " of " + QString::number(lines_.size()) + " lines";
}

void LoaderExchange::Succeed()
{
    timer_.stop();
    SetState(State::Complete);
    emit finished(true, {});
}

void LoaderExchange::Fail(const QString& message)
{
    timer_.stop();
    SetState(State::Failed);
    // A later run opens the port afresh.
    port_.Close();
    emit finished(false, message);
}

} // namespace kx
