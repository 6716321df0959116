/*
 * Adds a firmware-loader mode to a DeviceSim. The "#@!" command starts a run, and an input hook
 * then diverts every byte that does not begin a command into buffer_. There each line ended by LF
 * then CR is checked as a Tek hex record. Data records must follow one another in address order
 * until a termination record arrives, and the loader answers "Programming Complete" or an "ERROR:"
 * line through the device's Send. With charsPerSecond set, a 5 ms tick hands out a character
 * budget and holds the device's input while the buffer backs up.
 */
#include "LoaderSim.h"

#include "TekHex.h"

#include <algorithm>

namespace kx::sim {

namespace {
// Each tick adds charsPerSecond*5/1000 characters of budget; 9600 characters per second gives 48.
constexpr int kTickMs = 5;
// Input held back while this much waits, so that a fast sender backs up in its own buffer.
constexpr qsizetype kBacklog = 512;
// More than 600 bytes without an LF fail the run.
constexpr qsizetype kLongestLine = 600;
} // namespace

LoaderSim* AddLoader(DeviceSim& device, LoaderOptions options)
{
    auto* loader = new LoaderSim(device, std::move(options));
    // The loader is a QObject child of the device, so it goes when the device goes. The hook
    // replaces any earlier one.
    device.AddCommand("#@!", 0, [loader](DeviceSim&, const QByteArray&) { loader->StartRun(); });
    device.SetInputHook([loader](DeviceSim&, QByteArray& input) { return loader->TakeInput(input); });
    return loader;
}

void LoaderSim::StartRun()
{
    buffer_.clear();
    expectCr_ = false;
    haveAddress_ = false;
    budget_ = 0;
    bool stillReceiving = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With stayReceiving set, a repeated "#@!" after an earlier run that did not complete gets
        // no "Waiting for File" greeting.
        stillReceiving = opts_.stayReceiving && runs_ > 0 && state_ != State::Complete;
        lines_.clear();
        error_.clear();
        ++runs_;
        state_ = State::Waiting;
    }
    if (!opts_.silent && !stillReceiving)
        Answer("\r\nWaiting for File\r\n", opts_.answerPieces, opts_.answerDelayMs);
    // The tick runs only in paced mode; otherwise lines are handled as they arrive.
    if (opts_.charsPerSecond > 0) tick_.start();
}

LoaderSim::LoaderSim(DeviceSim& device, LoaderOptions options) : QObject(&device), dev_(device), opts_(std::move(options))
{
    tick_.setInterval(kTickMs);
    tick_.setTimerType(Qt::PreciseTimer);
    connect(&tick_, &QTimer::timeout, this, &LoaderSim::Tick);
    connect(&device, &DeviceSim::unplugged, this, [this] { tick_.stop(); });
}

LoaderSim::State LoaderSim::CurrentState() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

std::vector<QByteArray> LoaderSim::Lines() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

QString LoaderSim::Error() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

int LoaderSim::Runs() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return runs_;
}

void LoaderSim::SetState(State s)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = s;
}

// Once started, everything up to the next command goes to the loader: the image lines, and after
// the end of a run whatever is still on its way. Commands ("#..." and "MM") still reach the device.
bool LoaderSim::TakeInput(QByteArray& input)
{
    if (CurrentState() == State::Idle) return false;
    // Input starting with '#' or 'M' goes to the command table. Otherwise the hook takes bytes up
    // to the first '#' or 'M'.
    if (input.startsWith('#') || input.startsWith('M')) return false;
    qsizetype end = input.size();
    for (char stop : {'#', 'M'}) {
        const qsizetype at = input.indexOf(stop);
        if (at >= 0) end = std::min(end, at);
    }
    const State s = CurrentState();
    if (s == State::Complete || s == State::Failed) {
        // The rest of a run that has ended is dropped, as fast as it comes.
        input.remove(0, end);
        return true;
    }
    buffer_ += input.left(end);
    input.remove(0, end);
    if (opts_.charsPerSecond <= 0) HandleLines();
    else if (buffer_.size() >= kBacklog && !holding_) {
        holding_ = true;
        dev_.HoldInput(true);
    }
    return true;
}

void LoaderSim::Tick()
{
    const State s = CurrentState();
    if (s != State::Waiting && s != State::Receiving) {
        tick_.stop();
        buffer_.clear();
        if (holding_) {
            holding_ = false;
            dev_.HoldInput(false);
        }
        return;
    }
    // At most a couple of lines' worth may build up while nothing waits.
    budget_ = std::min(budget_ + double(opts_.charsPerSecond) * kTickMs / 1000.0, 200.0);
    HandleLines();
    if (holding_ && buffer_.size() < kBacklog) {
        holding_ = false;
        dev_.HoldInput(false); // reads what waits, which may hold input again
    }
}

void LoaderSim::HandleLines()
{
    for (;;) {
        const State s = CurrentState();
        if (expectCr_) {
            if (buffer_.isEmpty()) return;
            // Each line must be LF followed by CR. After a failure the check no longer applies,
            // and a stray byte is left to the next line.
            if (buffer_[0] != '\r' && (s == State::Waiting || s == State::Receiving)) {
                Fail("a line was not ended by LF CR");
                continue;
            }
            if (buffer_[0] == '\r') buffer_.remove(0, 1);
            expectCr_ = false;
            if (opts_.charsPerSecond > 0) budget_ -= 1;
        }
        const qsizetype lf = buffer_.indexOf('\n');
        if (lf < 0) {
            if (buffer_.size() > kLongestLine && (s == State::Waiting || s == State::Receiving))
                Fail("a line too long for a record");
            if (buffer_.size() > kLongestLine) buffer_.clear();
            return;
        }
        // A line is taken only whole, once the budget covers it plus its LF; the CR costs one more
        // character.
        if (opts_.charsPerSecond > 0 && budget_ < double(lf + 1)) return;
        if (opts_.charsPerSecond > 0) budget_ -= double(lf + 1);
        const QByteArray line = buffer_.left(lf);
        buffer_.remove(0, lf + 1);
        expectCr_ = true;
        // Lines arriving after the run has ended are consumed but not recorded.
        if (s == State::Waiting || s == State::Receiving) Record(line);
        // Stops if the device was unplugged while the line was handled.
        if (!dev_.IsPlugged()) return;
    }
}

void LoaderSim::Record(const QByteArray& sent)
{
    QByteArray line = sent;
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        count = int(lines_.size()) + 1;
        // Only in the first run, the line numbered noiseAtLine has the lowest bit of its last byte
        // flipped before it is stored and checked.
        if (runs_ == 1 && count == opts_.noiseAtLine && !line.isEmpty()) line.back() ^= 0x01;
        lines_.push_back(line);
        state_ = State::Receiving;
    }
    const fwgen::TekRecordInfo r = fwgen::ReadTekRecord(line);
    if (!r.ok) {
        Fail("record " + QString::number(count) + ": " + r.error);
    } else if (r.type == '6') {
        // Type '6' records must follow one another: address 0x1000 with 32 data bytes expects the
        // next at 0x1020. Any other valid type after data completes the run.
        if (haveAddress_ && r.address != nextAddress_) Fail("record " + QString::number(count) + ": address gap");
        nextAddress_ = r.address + std::uint32_t(r.dataBytes);
        haveAddress_ = true;
    } else if (!haveAddress_) {
        Fail("termination record before any data");
    } else {
        SetState(State::Complete);
        tick_.stop();
        // Later "#FV" answers then report the new version.
        if (!opts_.newVersion.isEmpty()) dev_.Config().firmware = opts_.newVersion;
        Answer("\r\nProgramming Complete\r\n", opts_.completePieces, 0);
        emit finished(true);
    }
    if (opts_.unplugAfterLines >= 0 && count >= opts_.unplugAfterLines && dev_.IsPlugged())
        QTimer::singleShot(0, &dev_, [d = &dev_] { d->Unplug(); });
}

void LoaderSim::Fail(const QString& why)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        error_ = why;
        state_ = State::Failed;
    }
    // The tick is not stopped here; Tick stops itself when it next sees Failed.
    Answer("\r\nERROR: " + why.toLatin1() + "\r\n", 1, 0);
    emit finished(false);
}

void LoaderSim::Answer(const QByteArray& text, int pieces, int firstDelayMs)
{
    // Splits the text as Reply does but through Send, so the device's reply faults do not apply.
    // "\r\nWaiting for File\r\n" (20 bytes) in 3 pieces goes as 7, 7 and 6 bytes.
    pieces = std::clamp(pieces, 1, int(text.size()));
    const qsizetype size = (text.size() + pieces - 1) / pieces;
    for (int i = 0; i < pieces; ++i) {
        const QByteArray piece = text.mid(i * size, size);
        if (piece.isEmpty()) break;
        dev_.Send(piece, i == 0 ? firstDelayMs : opts_.pieceGapMs);
    }
}

} // namespace kx::sim
