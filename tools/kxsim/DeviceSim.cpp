/*
 * Simulates a serial device on a pseudo-terminal. Bytes the program writes are read from the
 * master side into input_, offered first to an optional input hook, and then matched against a
 * table of prefixes with fixed argument lengths, whose handlers answer through Reply or Send. All
 * output goes through the out_ queue, which Pump writes without blocking, honouring per-item
 * delays and, for split markers, waiting until the program has read. A record stream is cut into
 * chunks by FillStream only when the queue runs dry. Start must come before any I/O; Unplug tears
 * down the notifiers, timers and pending output.
 */
#include "DeviceSim.h"

#include "Records.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace kx::sim {

namespace {

// Cuts to width first and then fills on the right, so the result is always exactly width bytes:
// "ARQ4" at width 8 with '_' gives "ARQ4____".
QByteArray Pad(QByteArray s, int width, char fill)
{
    s = s.left(width);
    while (s.size() < width) s.append(fill);
    return s;
}

// Keeps two digits: 7 gives "07", and 2023 gives "23" because only the last two characters are
// kept.
QByteArray Two(int v)
{
    QByteArray s = QByteArray::number(v);
    return s.size() < 2 ? "0" + s : s.right(2);
}

// Years go out as two digits (2023 gives "23"), which ParseDate reads back as 20yy.
QByteArray DateText(const QDate& d) { return Two(d.day()) + "/" + Two(d.month()) + "/" + Two(d.year() % 100); }
QByteArray TimeText(const QTime& t) { return Two(t.hour()) + ":" + Two(t.minute()) + ":" + Two(t.second()); }

// Writes *v only when both characters at and at+1 exist and are ASCII digits; otherwise it returns
// false and leaves *v as it was.
bool TwoDigits(const QByteArray& s, int at, int* v)
{
    if (at + 2 > s.size() || s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') return false;
    *v = (s[at] - '0') * 10 + (s[at + 1] - '0');
    return true;
}

// "dd/mm/yy" -> date of 20yy.
QDate ParseDate(const QByteArray& s)
{
    int d, m, y;
    // Only the digit pairs at 0, 3 and 6 are checked; the characters at 2 and 5 are not compared
    // with '/'.
    if (s.size() != 8 || !TwoDigits(s, 0, &d) || !TwoDigits(s, 3, &m) || !TwoDigits(s, 6, &y)) return {};
    // Parts out of range, such as month 13 or 31/02, give an invalid QDate, which callers test
    // with isValid.
    return QDate(2000 + y, m, d);
}

QTime ParseTime(const QByteArray& s)
{
    int h, m, sec;
    if (s.size() != 8 || !TwoDigits(s, 0, &h) || !TwoDigits(s, 3, &m) || !TwoDigits(s, 6, &sec)) return {};
    // An hour of 25 or a minute of 60 gives an invalid QTime.
    return QTime(h, m, sec);
}

} // namespace

bool ParseKind(const QString& text, Kind* kind)
{
    // The comparison ignores case and accepts "signal-generator" as well as "generator". On false,
    // *kind is left untouched.
    const QString t = text.toLower();
    if (t == "locator") *kind = Kind::Locator;
    else if (t == "transmitter") *kind = Kind::Transmitter;
    else if (t == "generator" || t == "signal-generator") *kind = Kind::SignalGenerator;
    else return false;
    return true;
}

DeviceSim::DeviceSim(SimConfig config, QObject* parent)
    : QObject(parent), cfg_(std::move(config)), gapTimer_(this), delayTimer_(this), readWaitTimer_(this)
{
    gapTimer_.setSingleShot(true);
    delayTimer_.setSingleShot(true);
    readWaitTimer_.setSingleShot(true);
    // The timers are single-shot and owned by this object. Each timeout only re-runs the parser or
    // the pump, which re-check state themselves.
    connect(&readWaitTimer_, &QTimer::timeout, this, &DeviceSim::Pump);
    connect(&gapTimer_, &QTimer::timeout, this, &DeviceSim::OnCommandGap);
    connect(&delayTimer_, &QTimer::timeout, this, [this] {
        // Setting delayDone_ before calling Pump lets the delayed head item go out instead of
        // starting the delay again.
        delayDone_ = true;
        Pump();
    });
    // An invalid configured clock starts the device at the host's current time. clockSince_
    // measures how long it has run since then.
    clockBase_ = cfg_.clock.isValid() ? cfg_.clock : QDateTime::currentDateTime();
    clockSince_.start();
    clockStopped_ = cfg_.clockStopped;
    // Seeding from the config makes chunk sizes and marker cut points repeat from run to run with
    // the same seed.
    chunkRng_.seed(cfg_.stream.seed);
    AddBuiltInCommands();
}

DeviceSim::~DeviceSim() { Unplug(); }

bool DeviceSim::Start(QString* error)
{
    if (!pty_.Open(error)) return false;
    path_ = pty_.SlavePath();
    // The write notifier starts disabled. Pump enables it only when a write would block, and on
    // activation it switches itself off and resumes Pump.
    readNotifier_ = new QSocketNotifier(pty_.MasterFd(), QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &DeviceSim::OnReadable);
    writeNotifier_ = new QSocketNotifier(pty_.MasterFd(), QSocketNotifier::Write, this);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, [this] {
        writeNotifier_->setEnabled(false);
        Pump();
    });
    return true;
}

QDateTime DeviceSim::DeviceNow() const
{
    // A clock that is not running or is stopped stays at clockBase_. Otherwise the milliseconds
    // since the last set are added to it.
    if (!cfg_.clockRunning || clockStopped_) return clockBase_;
    return clockBase_.addMSecs(clockSince_.elapsed());
}

void DeviceSim::SetDeviceClock(const QDateTime& t)
{
    clockBase_ = t;
    // The restart makes the new time count from this moment.
    clockSince_.restart();
}

void DeviceSim::AddCommand(const QByteArray& prefix, int argLength, Handler handler)
{
    // A command registered again takes the place of the earlier one (a feature refining a
    // built-in answer).
    for (Command& c : commands_)
        if (c.prefix == prefix && c.argLength == argLength) {
            c.handler = std::move(handler);
            return;
        }
    commands_.push_back({prefix, argLength, std::move(handler)});
}

// ---- Replies -------------------------------------------------------------------------------

QByteArray DeviceSim::IdentityReply() const
{
    QByteArray r = "#X";
    if (cfg_.kind != Kind::Locator) r += cfg_.extra;
    // Layout: "#X", then for non-locators the extra character, then user in 32 bytes, model in 8
    // and serial in 8, padded with '_'. A locator answers 2 + 48 = 50 bytes.
    return r + Pad(cfg_.user, 32, '_') + Pad(cfg_.model, 8, '_') + Pad(cfg_.serial, 8, '_');
}

// "#AE dd/mm/yy #Thh:mm:ss#Ddd/mm/yy": the date and time after their markers, and also at the
// fixed places (date 5-12, time 16-23) where an engineering reader looks.
QByteArray DeviceSim::ClockReply() const
{
    const QDateTime now = DeviceNow();
    QByteArray time = TimeText(now.time());
    // Index 7 is the last digit of the seconds, so a stopped clock at 08:00:05 reports "08:00:0e".
    if (clockStopped_) time[7] = 'e';
    const QByteArray date = DateText(now.date());
    // For 1 March 2023 at 08:00:05 this gives "#AE 01/03/23 #T08:00:05#D01/03/23".
    return "#AE " + date + " #T" + time + "#D" + date;
}

QByteArray DeviceSim::AlarmZoneReply() const { return QByteArray("#&Z D=") + cfg_.alarmZone; }

QByteArray DeviceSim::FirmwareReply() const
{
    // A locator answers with its firmware text as it is; other kinds prefix it with "#FVVer-".
    return cfg_.kind == Kind::Locator ? cfg_.firmware : "#FVVer-" + cfg_.firmware;
}

void DeviceSim::AddBuiltInCommands()
{
    AddCommand("#X", 0, [](DeviceSim& d, const QByteArray&) { d.Reply(d.IdentityReply()); });
    AddCommand("#AE", 0, [](DeviceSim& d, const QByteArray&) { d.Reply(d.ClockReply()); });
    AddCommand("#&Z", 0, [](DeviceSim& d, const QByteArray&) { d.Reply(d.AlarmZoneReply()); });
    AddCommand("#FV", 0, [](DeviceSim& d, const QByteArray&) { d.Reply(d.FirmwareReply()); });
    // A time that does not parse is ignored without any answer. The date is kept from the current
    // device clock.
    AddCommand("#TS", 8, [](DeviceSim& d, const QByteArray& a) {
        const QTime t = ParseTime(a);
        if (!t.isValid()) return;
        d.SetDeviceClock(QDateTime(d.DeviceNow().date(), t));
        // Only "#TS" clears clockStopped_; "#DS" changes the date and leaves a stopped clock
        // stopped.
        d.clockStopped_ = false; // setting the time restarts a stopped clock
    });
    AddCommand("#DS", 8, [](DeviceSim& d, const QByteArray& a) {
        const QDate date = ParseDate(a);
        if (date.isValid()) d.SetDeviceClock(QDateTime(date, d.DeviceNow().time()));
    });
    // The 32-character argument is stored with its trailing spaces removed; IdentityReply pads it
    // back with '_'.
    AddCommand("#FT", 32, [](DeviceSim& d, const QByteArray& a) {
        QByteArray u = a;
        while (u.endsWith(' ')) u.chop(1);
        d.cfg_.user = u;
    });
    AddCommand("#&H", 1, [](DeviceSim& d, const QByteArray& a) { d.cfg_.alarmZone = a[0]; });
    auto range = [](DeviceSim& d, const QByteArray& a) {
        // The argument is "dd/mm/yy", one separator character, then "dd/mm/yy", 17 bytes in all.
        // An invalid date makes StartRecordStream skip every record unless ignoreRange is set.
        const QDate from = ParseDate(a.left(8)), to = ParseDate(a.mid(9, 8));
        d.StartRecordStream(from, to);
    };
    AddCommand("#DD", 17, range);
    AddCommand("#ND", 17, range);
    // "#A" is also the start of "#AE", so Parse waits commandGapMs after "#A" to see whether an
    // 'E' follows. The abort only acts while a stream runs, and its answer goes through Send, so
    // the reply faults do not apply.
    AddCommand("#A", 0, [](DeviceSim& d, const QByteArray&) {
        if (!d.Streaming()) return;
        d.StopStream();
        d.Send("ABORT\x1a");
    });
    AddCommand("#CA", 0, [](DeviceSim& d, const QByteArray&) { d.cfg_.records.clear(); });
    // Accepted and logged, with no answer.
    AddCommand("#FW0000", 0, [](DeviceSim&, const QByteArray&) {});
    AddCommand("#SS", 16, [](DeviceSim& d, const QByteArray& a) {
        d.cfg_.serial = a.left(8).trimmed();
        d.cfg_.model = a.mid(8, 8).trimmed();
    });
    // "MM" is why DropUnknown stops at 'M' as well as at '#'.
    AddCommand("MM", 0, [](DeviceSim&, const QByteArray&) {});
}

// ---- Input ---------------------------------------------------------------------------------

void DeviceSim::OnReadable()
{
    char buf[4096];
    // Reads until the master side has nothing more, an error occurs or input is held.
    while (!inputHeld_ && pty_.IsOpen()) {
        const ssize_t n = ::read(pty_.MasterFd(), buf, sizeof buf);
        if (n > 0) {
            input_.append(buf, n);
            // A hook may hold the input back before the next read.
            if (hook_) Parse();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A real error switches the notifier off so it stops firing; on EAGAIN it stays armed. A
        // read of 0 also ends the loop.
        if (n < 0 && errno != EAGAIN && readNotifier_) readNotifier_->setEnabled(false);
        break;
    }
    Parse();
}

void DeviceSim::HoldInput(bool hold)
{
    inputHeld_ = hold;
    if (!readNotifier_) return;
    readNotifier_->setEnabled(!hold);
    // Releasing the hold reads at once what waited meanwhile, rather than waiting for the notifier
    // to fire again.
    if (!hold) OnReadable();
}

void DeviceSim::Parse()
{
    // New input cancels a pending gap timeout; it is started again below if a command is still
    // open.
    gapTimer_.stop();
    while (!input_.isEmpty() && pty_.IsOpen()) {
        if (hook_) {
            const qsizetype before = input_.size();
            if (hook_(*this, input_)) {
                // The hook claimed the input but removed nothing, so the parser returns to wait
                // for more bytes instead of looping forever.
                if (input_.size() == before) return;
                continue;
            }
        }
        const Command* complete = nullptr;
        bool pending = false;
        for (const Command& c : commands_) {
            const qsizetype full = c.prefix.size() + c.argLength;
            const qsizetype n = std::min(input_.size(), c.prefix.size());
            // Compares only as much of the prefix as input holds. Input "#A" is then a complete
            // match for "#A" and a pending match for "#AE".
            if (input_.left(n) != c.prefix.left(n)) continue;
            if (input_.size() >= full) {
                if (!complete || c.prefix.size() > complete->prefix.size()) complete = &c;
            } else {
                pending = true;
            }
        }
        if (pending) {
            // For "#A" with "#AE" still possible, the wait is commandGapMs (400 by default). For
            // input such as "#D" with no complete match, it is partialCommandMs (5000).
            gapTimer_.start(complete ? cfg_.commandGapMs : cfg_.partialCommandMs);
            return;
        }
        if (complete) {
            Execute(*complete, complete->prefix.size() + complete->argLength);
            continue;
        }
        // No command starts with these bytes.
        DropUnknown();
    }
}

void DeviceSim::OnCommandGap()
{
    // The timer may come due before the notifier of bytes that have arrived meanwhile.
    if (!inputHeld_ && readNotifier_ && readNotifier_->isEnabled()) {
        pollfd p{pty_.MasterFd(), POLLIN, 0};
        // poll with a zero timeout only checks for bytes that are already waiting, without
        // blocking.
        if (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            OnReadable();
            return;
        }
    }
    // Nothing more came: the longest command already complete wins, else the bytes are unknown.
    const Command* complete = nullptr;
    // Unlike Parse, only commands whose whole prefix and arguments are present count here; partial
    // matches are given up once the wait has run out.
    for (const Command& c : commands_)
        if (input_.startsWith(c.prefix) && input_.size() >= c.prefix.size() + c.argLength)
            if (!complete || c.prefix.size() > complete->prefix.size()) complete = &c;
    if (complete)
        Execute(*complete, complete->prefix.size() + complete->argLength);
    else if (!input_.isEmpty())
        DropUnknown();
    // Handles whatever input is left after the bytes just executed or dropped.
    Parse();
}

void DeviceSim::DropUnknown()
{
    // Drops at least one byte, then up to the next '#' or 'M', which begin every built-in command.
    // For example, "xy#X" logs "xy" and leaves "#X".
    qsizetype next = 1;
    while (next < input_.size() && input_[next] != '#' && input_[next] != 'M') ++next;
    Log(input_.left(next));
    input_.remove(0, next);
}

void DeviceSim::Execute(const Command& c, qsizetype length)
{
    const QByteArray whole = input_.left(length);
    // The command's bytes leave input_ before its handler runs, so a handler that re-enters
    // parsing sees only later input.
    input_.remove(0, length);
    Log(whole);
    // unplugOn matches the start of the whole command, arguments included. It is checked before
    // any override, so that command gets no answer.
    if (!cfg_.unplugOn.isEmpty() && whole.startsWith(cfg_.unplugOn)) {
        Unplug();
        return;
    }
    // An override replaces the handler completely, so a state-changing command such as "#TS"
    // changes nothing while it is overridden.
    if (const auto o = cfg_.replyOverrides.find(c.prefix); o != cfg_.replyOverrides.end()) {
        Reply(o->second);
        return;
    }
    // AddCommand may reallocate commands_ and leave c dangling, hence the copy.
    const Handler h = c.handler; // the table may grow inside a handler
    h(*this, whole.mid(c.prefix.size()));
}

void DeviceSim::Log(const QByteArray& command)
{
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        log_.append(command);
    }
    // The signal is emitted after the lock is released, so a connected slot can call Commands
    // without deadlocking.
    emit commandReceived(command);
}

QList<QByteArray> DeviceSim::Commands() const
{
    std::lock_guard<std::mutex> lock(logMutex_);
    return log_;
}

QByteArray DeviceSim::StreamWritten() const
{
    std::lock_guard<std::mutex> lock(writtenMutex_);
    return streamWritten_;
}

QByteArray DeviceSim::UnreadAtUnplug() const
{
    std::lock_guard<std::mutex> lock(writtenMutex_);
    return unreadAtUnplug_;
}

void DeviceSim::ClearCommands()
{
    std::lock_guard<std::mutex> lock(logMutex_);
    log_.clear();
}

// ---- Output --------------------------------------------------------------------------------

void DeviceSim::Reply(const QByteArray& bytes)
{
    if (cfg_.silent) return;
    const QByteArray all = cfg_.noise + bytes;
    // Noise goes first, then the bytes are split into pieces of ceil(size/pieces). For example, 50
    // bytes in 3 pieces gives 17, 17 and 16. The first piece waits replyDelayMs and the others
    // wait splitGapMs.
    const int pieces = std::clamp(cfg_.splitPieces, 1, int(std::max<qsizetype>(all.size(), 1)));
    const qsizetype size = (all.size() + pieces - 1) / pieces;
    for (int i = 0; i < pieces; ++i) {
        const QByteArray piece = all.mid(i * size, size);
        if (piece.isEmpty()) break;
        Enqueue({piece, i == 0 ? cfg_.replyDelayMs : cfg_.splitGapMs});
    }
}

void DeviceSim::Send(const QByteArray& bytes, int delayMs) { Enqueue({bytes, delayMs}); }

void DeviceSim::StartRecordStream(const QDate& from, const QDate& to)
{
    QByteArray payload;
    for (const QByteArray& r : cfg_.records) {
        if (!cfg_.stream.ignoreRange) {
            const QDate d = RecordDate(r);
            // A record is skipped if its date, or either bound, is invalid, or if it falls outside
            // [from, to].
            if (!d.isValid() || !from.isValid() || !to.isValid() || d < from || d > to) continue;
        }
        payload += r;
        // Each record is followed by CR LF; after the last one come 0x1a and afterEnd.
        payload += "\r\n";
    }
    payload += '\x1a';
    payload += cfg_.stream.afterEnd;
    StartStream(payload);
}

void DeviceSim::StartStream(const QByteArray& payload)
{
    {
        std::lock_guard<std::mutex> lock(writtenMutex_);
        // Clearing this makes StreamWritten describe only the latest stream.
        streamWritten_.clear();
    }
    // active, first, payload, pos 0. Pump draws the first chunk once out_ is empty.
    stream_ = Stream{true, true, payload, 0};
    Pump();
}

void DeviceSim::StopStream() { stream_.active = false; }

void DeviceSim::Enqueue(OutItem item)
{
    out_.push_back(std::move(item));
    Pump();
}

// Queues at most one chunk per call and returns true if it queued one. It is called only when out_
// is empty, so queued replies go out between chunks.
bool DeviceSim::FillStream()
{
    Stream& s = stream_;
    const StreamOptions& o = cfg_.stream;
    if (!s.active) return false;
    if (s.pos >= s.payload.size()) {
        s.active = false;
        emit streamFinished();
        return false;
    }
    qint64 size = 0;
    int delay = s.first ? 0 : o.chunkGapMs;
    if (o.lineRate > 0) {
        // For example, lineRate 50 gives one line per write every 20 ms, and lineRate 5000 gives 5
        // lines per write every 1 ms, since 1000/5000 rounds to 0 and is raised to 1.
        const int perTick = std::max(1, o.lineRate / 1000);
        qint64 at = s.pos;
        for (int i = 0; i < perTick && at < s.payload.size(); ++i) {
            const qsizetype nl = s.payload.indexOf('\n', at);
            at = nl < 0 ? s.payload.size() : nl + 1;
        }
        size = at - s.pos;
        delay = s.first ? 0 : std::max(1, 1000 / o.lineRate);
    } else {
        // With the default 4096 for both bounds, every write is 4096 bytes, or the remainder at
        // the end.
        const int lo = std::max(1, o.chunkMin), hi = std::max(lo, o.chunkMax);
        size = std::uniform_int_distribution<int>(lo, hi)(chunkRng_);
    }
    size = std::min<qint64>(size, s.payload.size() - s.pos);
    s.first = false;

    // The first fault that falls inside this chunk cuts it.
    enum { None, FaultPowerDown, FaultAbort, FaultStop, FaultUnplug } fault = None;
    qint64 faultAt = -1;
    auto consider = [&](qint64 at, decltype(fault) f) {
        // An offset counts when it lies in [pos, pos+size], end included, and the smallest such
        // offset wins. For example, pos 0, size 4096 and abortAt 100 send 100 bytes and then the
        // abort marker.
        if (at >= s.pos && at <= s.pos + size && (faultAt < 0 || at < faultAt)) {
            faultAt = at;
            fault = f;
        }
    };
    consider(o.powerDownAt, FaultPowerDown);
    consider(o.abortAt, FaultAbort);
    consider(o.stopAt, FaultStop);
    consider(o.unplugAt, FaultUnplug);
    if (fault != None) size = faultAt - s.pos;

    // Marked as stream data, so Pump copies the accepted bytes into streamWritten_.
    out_.push_back({s.payload.mid(s.pos, size), delay, false, true});
    s.pos += size;
    switch (fault) {
    case None: break;
    case FaultPowerDown: PushMarker("#PD"); break;
    case FaultAbort: PushMarker("ABORT\x1a"); break;
    // The stream just ends, with no marker and no end mark.
    case FaultStop: break;
    // The unplug item carries no data. Pump unplugs only when it reaches it, after the data queued
    // before it has been written.
    case FaultUnplug: out_.push_back({{}, 0, true}); break;
    }
    if (fault != None) {
        s.active = false;
        emit streamFinished();
    }
    return true;
}

void DeviceSim::PushMarker(const QByteArray& marker)
{
    if (!cfg_.stream.splitMarkers) {
        out_.push_back({marker});
        return;
    }
    // The cut lies in [1, size-1], so both halves are non-empty: "#PD" is cut after 1 or 2 bytes.
    const int cut = std::uniform_int_distribution<int>(1, int(marker.size()) - 1)(chunkRng_);
    out_.push_back({marker.left(cut)});
    OutItem rest{marker.mid(cut)};
    rest.afterRead = true;
    out_.push_back(rest);
}

bool DeviceSim::ReadByProgram()
{
    // A program that stops reading altogether gets the rest after a while all the same.
    constexpr int kLongestWaitMs = 5000;
    // Returns true when pty_.InputWaiting() is false, or 5000 ms after the first failed check.
    // Otherwise it rechecks every 1 ms through readWaitTimer_, which calls Pump.
    if (!pty_.InputWaiting() || (readWaitSince_.isValid() && readWaitSince_.hasExpired(kLongestWaitMs))) {
        readWaitSince_.invalidate();
        return true;
    }
    if (!readWaitSince_.isValid()) readWaitSince_.start();
    readWaitTimer_.start(1);
    return false;
}

void DeviceSim::Pump()
{
    while (pty_.IsOpen()) {
        // The unfinished buffer always goes first. A partial write keeps the rest in writing_ for
        // the next pass.
        if (!writing_.isEmpty()) {
            const ssize_t n = ::write(pty_.MasterFd(), writing_.constData(), size_t(writing_.size()));
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    // The write notifier calls Pump again once the port can take more.
                    writeNotifier_->setEnabled(true);
                    return;
                }
                writing_.clear(); // the line is gone; nothing more can be written
                return;
            }
            // Only bytes the write accepted are recorded, so StreamWritten stops exactly where
            // output stopped.
            if (writingStream_) {
                std::lock_guard<std::mutex> lock(writtenMutex_);
                streamWritten_.append(writing_.constData(), qsizetype(n));
            }
            writing_.remove(0, n);
            bytesSent_ += n;
            continue;
        }
        if (out_.empty()) {
            if (stream_.active && FillStream()) continue;
            return;
        }
        OutItem& head = out_.front();
        if (head.afterRead && !ReadByProgram()) return;
        // The timer is not restarted while it runs. delayDone_ is cleared below, so each item
        // waits only once.
        if (head.delayMs > 0 && !delayDone_) {
            if (!delayTimer_.isActive()) delayTimer_.start(head.delayMs);
            return;
        }
        delayDone_ = false;
        OutItem item = std::move(head);
        out_.pop_front();
        // Unplug clears the queue, so pumping ends here.
        if (item.unplug) {
            Unplug();
            return;
        }
        writing_ = std::move(item.data);
        writingStream_ = item.stream;
    }
}

void DeviceSim::Unplug()
{
    // Returns at once when already closed, so the destructor does nothing after an earlier unplug.
    if (!pty_.IsOpen()) return;
    gapTimer_.stop();
    delayTimer_.stop();
    readWaitTimer_.stop();
    delete readNotifier_;
    delete writeNotifier_;
    readNotifier_ = writeNotifier_ = nullptr;
    // What the port still held is kept for UnreadAtUnplug.
    const QByteArray unread = pty_.Pull();
    {
        std::lock_guard<std::mutex> lock(writtenMutex_);
        unreadAtUnplug_ = unread;
    }
    // Queued replies and stream data are dropped and the stream is marked inactive, so nothing
    // more is written.
    out_.clear();
    writing_.clear();
    stream_.active = false;
    emit unplugged();
}

} // namespace kx::sim
