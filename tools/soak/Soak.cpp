#include "Soak.h"

#include "Records.h"
#include "SimHost.h"
#include "core/AppState.h"
#include "datafile/DataFile.h"
#include "link/LinkController.h"
#include "link/LinkView.h"
#include "link/ReceiveHandler.h"
#include "common/doubles/TestServices.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <random>

namespace kx::soak {

namespace {

const QDateTime kPcNow(QDate(2024, 3, 5), QTime(12, 0, 30));
constexpr int kTransferWaitMs = 120000; // a transfer still running then has hung
constexpr int kCleanInactivityMs = 10000;

// Runs the event loop until cond() holds or timeoutMs has passed; cond() is looked at every
// millisecond.
template <class F>
bool WaitUntil(F&& cond, int timeoutMs)
{
    if (cond()) return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (cond()) loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return cond();
}

void Pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the main window shows of the device; only the fields matter here.
class SoakView : public LinkView {
public:
    void SetConnectedState(bool, bool portsClosed) override
    {
        if (portsClosed) model.clear(), serialNo.clear(), user.clear();
    }
    void EnableTransferControls(bool) override {}
    void ShowMainPortOpen() override {}
    void SetScanEnabled(bool) override {}
    void DisableDataFileButtons() override {}
    void SetExportKmlEnabled(bool) override {}
    void SetDeviceFields(const QString& m, const QString& s, const QString& u) override
    {
        model = m;
        serialNo = s;
        user = u;
    }
    QString Model() const override { return model; }
    QString SerialNo() const override { return serialNo; }
    QString User() const override { return user; }
    void SetUserText(const QString& text, int) override { user = text; }
    void SetUserCharsText(const QString&) override {}
    void SetFirmwareVersionText(const QString&) override {}
    void EnableAlarmZoneDepth(bool) override {}
    void EnableAlarmZoneLabel(bool) override {}
    void SelectAlarmZoneDepth(int d) override { depth = d; }
    std::optional<int> SelectedAlarmZoneDepth() const override { return depth; }
    void SetStatusColour(unsigned) override {}

    QString model, serialNo, user;
    std::optional<int> depth;
};

// The receiving side, wired as the main window wires it: DTR low while a block is handled, the
// paced request raising DTR once it is out, a lost device and a power-down ending the transfer.
class Program {
public:
    Program() : link(view), session(handler, MainPort())
    {
        link.Ports().timings = LinkTimings{1, 400, 0, 50};
        SerialPort& port = link.Ports().mainPort;
        QObject::connect(&port, &SerialPort::readyRead, &handler, [this, &port] {
            port.SetDtr(false);
            const QByteArray block = port.ReadAll();
            received += block.size();
            handler.Feed(block);
            if (port.IsOpen()) port.SetDtr(true);
        });
        QObject::connect(&link, &LinkController::deviceLost, &handler, [this] {
            handler.EndOnPortGone("The connection to the device was lost before the transfer finished.");
        });
        QObject::connect(&handler, &ReceiveHandler::disconnectRequested, &link,
                         [this] { link.SetConnectedState(false); });
        QObject::connect(&handler, &ReceiveHandler::finished, &handler, [this](const TransferEnd& e) {
            if (e.transferRan) ends.push_back(e);
        });
    }

    bool Connect(const QString& path, ScriptedPrompter& prompter)
    {
        link.candidatePorts = [path] { return QStringList{path}; };
        prompter.answers.clear();
        prompter.answers.push_back(Answer::Yes); // "use this device?"
        link.RescanForDevice();
        WaitUntil([&] { return link.CurrentPhase() == LinkController::Phase::Connected ||
                               link.CurrentPhase() == LinkController::Phase::Idle; }, 20000);
        prompter.answers.clear();
        return Connected();
    }
    bool Connected() { return link.CurrentPhase() == LinkController::Phase::Connected && link.Ports().mainPort.IsOpen(); }

    // Start Transfer for every date; the end of the transfer, or nullopt when it did not start or hung.
    std::optional<TransferEnd> Transfer(int inactivityMs, const std::function<void()>& whileRunning = {})
    {
        ends.clear();
        received = 0;
        handler.SetInactivityTimeout(inactivityMs);
        TransferSetup setup;
        setup.shown = DeviceFields{view.model, view.serialNo, view.user};
        setup.kind = link.State().kind;
        setup.kindText = link.State().kindText;
        setup.dataPath = App().DataPath;
        const auto r = session.StartTransferByDate(QDate(2000, 1, 1), QDate(2099, 12, 31), setup);
        if (r != TransferSession::StartResult::Started) return std::nullopt;
        App().TempFilePath = handler.Target().tempPath;
        if (whileRunning) whileRunning();
        if (!WaitUntil([&] { return !ends.empty(); }, kTransferWaitMs)) return std::nullopt;
        return ends.front();
    }

    SoakView view;
    LinkController link;
    ReceiveHandler handler;
    TransferSession session;
    qint64 received = 0;
    std::vector<TransferEnd> ends;

private:
    MainPortAccess MainPort() { return MainPortOf(link.Ports()); }
};

QByteArray Payload(const std::vector<QByteArray>& records)
{
    QByteArray p;
    for (const QByteArray& r : records) p += r + "\r\n";
    return p + '\x1a';
}

TransferOutcome ExpectedOutcome(Fault f)
{
    switch (f) {
    case Fault::PowerDown: return TransferOutcome::PowerDown;
    case Fault::Abort: return TransferOutcome::Aborted;
    case Fault::Stall: return TransferOutcome::TimedOut;
    case Fault::Unplug: return TransferOutcome::PortGone;
    case Fault::Noise: break;
    }
    return TransferOutcome::Complete;
}

const char* OutcomeName(TransferOutcome o)
{
    static const char* names[] = {"Complete", "NoData", "Aborted", "PowerDown", "TimedOut", "PortError", "PortGone", "WriteFailed"};
    return names[int(o)];
}

class Campaign {
public:
    Campaign(const Options& o, const std::function<void(const QString&)>& log) : opt_(o), log_(log), rng_(o.seed)
    {
        services_.clock.Set(kPcNow);
        ResetAppState();
        App().DataPath = dir_.path() + "/Data";
        App().TempFilePath = App().DataPath + "/~tmp";
        App().LogFilePath = dir_.path() + "/KXTLog.log";
        QDir().mkpath(App().DataPath);
    }

    Totals Run()
    {
        for (int i = 1; i <= opt_.runs; ++i) {
            RunOne(i);
            ++totals_.runs;
        }
        return totals_;
    }

private:
    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    void Problem(int run, const QString& text)
    {
        totals_.problems << QString("run %1: %2").arg(run).arg(text);
        failed_ = true;
    }

    // Line noise: a few bytes of any value but NUL (which the port drops) and the end mark, put
    // into one record, so that no control message appears by chance.
    void AddNoise(std::vector<QByteArray>& records)
    {
        for (;;) {
            std::vector<QByteArray> noisy = records;
            QByteArray& r = noisy[size_t(Pick(0, int(noisy.size()) - 1))];
            QByteArray noise;
            for (int n = Pick(1, 16); n > 0; --n) {
                char c;
                do c = char(Pick(1, 255));
                while (c == '\x1a');
                noise += c;
            }
            r.insert(Pick(0, int(r.size())), noise);
            const QByteArray p = Payload(noisy);
            if (!p.contains("#PD") && !p.contains("ABORT") && p.indexOf('\x1a') == p.size() - 1) {
                records = noisy;
                return;
            }
        }
    }

    sim::SimConfig Device(bool transmitter)
    {
        sim::SimConfig c;
        c.kind = transmitter ? sim::Kind::Transmitter : sim::Kind::Locator;
        c.model = transmitter ? "EVN1" : "ARQ4";
        c.serial = QByteArray::number(Pick(10000000, 99999999));
        c.user = "Soak Team " + QByteArray::number(Pick(1, 99));
        c.clock = kPcNow;
        c.clockRunning = false;
        c.alarmZone = '2';
        return c;
    }

    // A scan that misses the device (a busy machine can make the short probe wait run out) is
    // tried once more and counted.
    bool Connect(const QString& path)
    {
        if (program_.Connect(path, services_.prompter)) return true;
        ++totals_.secondScans;
        return program_.Connect(path, services_.prompter);
    }

    void RandomStream(sim::StreamOptions& s)
    {
        s = sim::StreamOptions{};
        s.ignoreRange = true;
        s.chunkMax = 1 << Pick(0, 12);
        s.chunkMin = Pick(1, s.chunkMax);
        s.chunkGapMs = s.chunkMax >= 256 ? Pick(0, 5) : 0;
        s.seed = quint32(Pick(1, 1 << 30));
        // Half the runs cut "#PD" and "ABORT" across two reads of the program, at a place the
        // stream's seed picks.
        s.splitMarkers = Pick(0, 1) == 1;
    }

    void RunOne(int run)
    {
        failed_ = false;
        // Every five runs try each fault once, in random order, so a short campaign sees them all.
        if ((run - 1) % kFaultKinds == 0) {
            for (int k = 0; k < kFaultKinds; ++k) order_[size_t(k)] = Fault(k);
            std::shuffle(order_.begin(), order_.end(), rng_);
        }
        const Fault fault = order_[size_t((run - 1) % kFaultKinds)];
        ++totals_.faults[size_t(fault)];
        const bool transmitter = Pick(0, 4) == 0;
        const int count = Pick(20, 1500);
        const QDateTime start(QDate(Pick(2019, 2030), Pick(1, 12), Pick(1, 28)), QTime(Pick(0, 23), 0));
        const std::vector<QByteArray> records = transmitter
                                                    ? sim::GenerateTransmitterRecords(count, start, quint32(run))
                                                    : sim::GenerateLocatorRecords(count, start, quint32(run));
        sim::SimConfig c = Device(transmitter);
        c.records = records;
        RandomStream(c.stream);
        if (fault == Fault::Noise) AddNoise(c.records);
        const QByteArray payload = Payload(c.records);
        // Half the unplugs pull the cable right behind the last byte written, half once the program
        // has every byte.
        const bool pullAtOnce = fault == Fault::Unplug && Pick(0, 1) == 0;
        const int heldBack = pullAtOnce ? Pick(0, 4000) : 0;
        const qint64 at = Pick(0, int(payload.size()) - 1); // the end mark's place included
        if ((fault == Fault::PowerDown || fault == Fault::Abort) && c.stream.splitMarkers) ++totals_.splitMarkers;
        switch (fault) {
        case Fault::PowerDown: c.stream.powerDownAt = at; break;
        case Fault::Abort: c.stream.abortAt = at; break;
        case Fault::Stall: c.stream.stopAt = at; break;
        case Fault::Unplug: c.stream.stopAt = at; break;
        case Fault::Noise: break;
        }
        // What the stream is asked to put out before its fault; the check itself goes by what the
        // simulator recorded as really written.
        const QByteArray streamAsked = fault == Fault::Noise ? payload : payload.left(at);
        const QByteArray message = fault == Fault::PowerDown ? "#PD" : fault == Fault::Abort ? "ABORT\x1a" : "";
        const qint64 deviceBytes = streamAsked.size() + message.size();

        auto sim = std::make_unique<sim::SimHost>(c);
        if (!sim->Start() || !Connect(sim->Path())) {
            Problem(run, "could not connect to the simulated device");
            Finish(run, fault, {});
            return;
        }
        const QByteArray identity = MakeDataFileHeader(QString(c.user), QString(c.model), QString(c.serial),
                                                       transmitter, false)
                                        .toLatin1();

        // The faulty transfer.
        const int inactivity = fault == Fault::Stall ? Pick(150, 800) : kCleanInactivityMs;
        const qint64 before = sim->BytesSent();
        auto unplugWhenDelivered = [&] {
            if (fault != Fault::Unplug) return;
            auto allWritten = [&] { return sim->BytesSent() - before >= deviceBytes; };
            if (pullAtOnce) {
                // The cable is pulled right behind the last byte written. The program reads until
                // the device has at most heldBack bytes left to write; then its thread waits for the
                // device (so what it has not read by then stays in the port) and pulls the cable.
                // The simulator takes what is still in the port back out before it closes it, while
                // the program cannot read: those bytes never reached it.
                auto requested = [&] {
                    const QList<QByteArray> commands = sim->Commands();
                    return !commands.isEmpty() && commands.last().startsWith("#DD");
                };
                WaitUntil([&] { return requested() && sim->BytesSent() - before >= deviceBytes - heldBack; },
                          kTransferWaitMs);
                QDeadlineTimer deadline(2000);
                while (!allWritten() && !deadline.hasExpired()) QThread::usleep(100);
                if (!allWritten()) WaitUntil(allWritten, kTransferWaitMs); // the line was full
                sim->Unplug();
                return;
            }
            // The cable is pulled once the program has every byte the device put on the line.
            WaitUntil([&] { return allWritten() && program_.received >= streamAsked.size(); }, kTransferWaitMs);
            Pause(Pick(0, 30));
            sim->Unplug();
        };
        const std::optional<TransferEnd> end = program_.Transfer(inactivity, unplugWhenDelivered);
        const qint64 deviceSent = sim->BytesSent() - before;
        // The bytes the device really wrote, and those it took back out of the port when the cable
        // was pulled (the pseudo-terminal's buffers drop them, as an adapter's do): the program
        // never had the latter, and must have kept every other one.
        const QByteArray written = sim->StreamWritten();
        const QByteArray unread = sim->UnreadAtUnplug();
        CheckResult check;
        if (!end) {
            Problem(run, QString("%1: the transfer did not start or did not end").arg(FaultName(fault)));
        } else {
            if (deviceSent != deviceBytes)
                Problem(run, QString("the device sent %1 bytes, %2 expected").arg(deviceSent).arg(deviceBytes));
            if (written != streamAsked)
                Problem(run, QString("the device wrote %1 stream bytes, %2 asked for").arg(written.size()).arg(streamAsked.size()));
            if (end->outcome != ExpectedOutcome(fault))
                Problem(run, QString("%1 ended as %2").arg(FaultName(fault), OutcomeName(end->outcome)));
            check = CheckTransfer(written, fault == Fault::Unplug ? unread : QByteArray(),
                                  end->dataFilePath.isEmpty() ? QByteArray() : ReadFile(end->dataFilePath), identity);
            if (QFileInfo::exists(App().TempFilePath)) Problem(run, "the temporary file was left behind");
            if (check.identityWrong) Problem(run, "the data file's identity line is wrong");
            if (check.endMarkMissing) Problem(run, "the data file has no end mark");
            if (check.fileUnexpected) Problem(run, "a data file was written although no data arrived");
            if (check.unreadNotTail) Problem(run, "the bytes taken back at the unplug are not the end of what was written");
            if (!end->dataFilePath.isEmpty() && check.incompleteNote != (fault != Fault::Noise))
                Problem(run, check.incompleteNote ? "a complete transfer's file is marked incomplete"
                                                  : "an interrupted transfer's file is not marked incomplete");
            if (!unread.isEmpty() && !pullAtOnce) Problem(run, "bytes were still unread when the program had them all");
        }
        totals_.bytesWritten += check.bytesWritten;
        totals_.bytesNeverRead += check.bytesNeverRead;
        totals_.bytesLost += check.bytesLost;
        totals_.linesLost += check.linesLost;
        totals_.filesMissing += check.fileMissing ? 1 : 0;
        totals_.extraLines += check.extraLines;
        ++totals_.cuts[size_t(check.cut)];
        if (!check.Ok()) failed_ = true;

        // The next transfer, clean, must work.
        if (fault == Fault::Unplug) {
            program_.link.SetConnectedState(false);
            c.stream.stopAt = c.stream.unplugAt = -1;
            sim = std::make_unique<sim::SimHost>(c);
            sim->Start();
        } else {
            sim->Configure([&](sim::SimConfig& cfg) { RandomStream(cfg.stream); });
        }
        sim->Configure([&](sim::SimConfig& cfg) { cfg.records = records; });
        if (!program_.Connected() && !Connect(sim->Path())) {
            ++totals_.nextFailed;
            Problem(run, QString("after %1 the device could not be connected again").arg(FaultName(fault)));
        } else {
            const std::optional<TransferEnd> next = program_.Transfer(kCleanInactivityMs);
            const QByteArray expected = identity + "\r\n" + Payload(records) + "\r\n";
            if (!next || next->outcome != TransferOutcome::Complete || ReadFile(next->dataFilePath) != expected) {
                ++totals_.nextFailed;
                Problem(run, QString("the transfer after %1 %2").arg(FaultName(fault),
                                   !next ? "did not end" : QString("ended as ") + OutcomeName(next->outcome) +
                                           (next->outcome == TransferOutcome::Complete ? " with a wrong data file" : "")));
            }
        }
        program_.link.SetConnectedState(false);
        Finish(run, fault, check);
    }

    void Finish(int run, Fault fault, const CheckResult& check)
    {
        if (opt_.verbose || failed_)
        {
            static const char* cuts[] = {"none", "in its comment line", "lost"};
            log_(QString("run %1: %2, %3 bytes written, %4 never read, %5 lost, %6 extra lines, cut record: %7%8")
                     .arg(run)
                     .arg(FaultName(fault))
                     .arg(check.bytesWritten)
                     .arg(check.bytesNeverRead)
                     .arg(check.bytesLost)
                     .arg(check.extraLines)
                     .arg(cuts[int(check.cut)])
                     .arg(failed_ ? " FAILED" : ""));
        }
        // The data folder is emptied for the next run; a failed run's files are kept when asked.
        QDir data(App().DataPath);
        const QString keep = opt_.keepDir + QString("/run-%1").arg(run);
        if (failed_ && !opt_.keepDir.isEmpty()) QDir().mkpath(keep);
        for (const QString& n : data.entryList(QDir::Files | QDir::Hidden)) {
            if (failed_ && !opt_.keepDir.isEmpty()) QFile::copy(data.filePath(n), keep + "/" + n);
            data.remove(n);
        }
        services_.prompter.shown.clear();
    }

    Options opt_;
    std::function<void(const QString&)> log_;
    std::mt19937 rng_;
    TestServices services_;
    QTemporaryDir dir_;
    Program program_;
    Totals totals_;
    std::array<Fault, kFaultKinds> order_{};
    bool failed_ = false;
};

} // namespace

const char* FaultName(Fault f)
{
    static const char* names[] = {"power-down", "abort", "stall", "unplug", "noise"};
    return names[int(f)];
}

Totals RunCampaign(const Options& options, const std::function<void(const QString&)>& log)
{
    Campaign c(options, log);
    return c.Run();
}

QString Report(const Totals& t, const Options& o)
{
    QStringList faults;
    for (int i = 0; i < kFaultKinds; ++i) faults << QString("%1 %2").arg(FaultName(Fault(i))).arg(t.faults[size_t(i)]);
    using Cut = CheckResult::Cut;
    auto cuts = [&](Cut c) { return t.cuts[size_t(c)]; };
    QString r;
    r += QString("runs done: %1 (seed %2)\n").arg(t.runs).arg(o.seed);
    r += "faults: " + faults.join(", ") + "\n";
    r += QString("power-downs and aborts whose marker came split across two reads: %1\n").arg(t.splitMarkers);
    r += QString("bytes written by the device: %1, bytes lost: %2 (lines lost %3, data files missing %4)\n")
             .arg(t.bytesWritten).arg(t.bytesLost).arg(t.linesLost).arg(t.filesMissing);
    r += QString("bytes written but never read by the program: %1 (at an unplug the simulator takes what the program "
                 "has not read back out of the port before it closes it, as a pulled cable loses what is still in "
                 "the adapter; those bytes are counted here, and every other byte written must be in the data file)\n")
             .arg(t.bytesNeverRead);
    r += QString("cut records: kept in their comment line %1, lost %2\n").arg(cuts(Cut::AsComment)).arg(cuts(Cut::Lost));
    r += QString("lines in data files the device did not send there (invented, doubled, out of order): %1\n")
             .arg(t.extraLines);
    r += QString("next transfer failed: %1\n").arg(t.nextFailed);
    r += QString("connections that needed a second scan: %1\n").arg(t.secondScans);
    r += QString("other problems: %1\n").arg(t.problems.size());
    for (const QString& p : t.problems) r += "  " + p + "\n";
    return r;
}

} // namespace kx::soak
