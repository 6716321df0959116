#pragma once
// A simulated locator, transmitter or signal generator on a pseudo-terminal.
//
// The device reads the commands that the program sends (ASCII, no terminator) and answers as
// the real device does. Commands are recognised through a table of prefixes with fixed argument
// lengths, so later features add theirs with AddCommand (and, for a loader that takes raw lines,
// SetInputHook). Every command received is kept in a log for tests to assert on.
//
// The object lives on one thread (the one that calls Start); use SimHost to run it on a thread
// of its own inside a test.
#include "Pty.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <vector>

class QSocketNotifier;

namespace kx::sim {

enum class Kind { Locator, Transmitter, SignalGenerator };

// How a record stream ("#DD", "#ND") goes out. Offsets count bytes of the stream from its first
// record byte; -1 switches a fault off. Only the first fault reached acts.
struct StreamOptions {
    int chunkMin = 4096;  // bytes per write, chosen at random in [chunkMin, chunkMax]
    int chunkMax = 4096;
    int chunkGapMs = 0;   // pause between two writes
    int lineRate = 0;     // lines per second (then one write per line or group); 0 = full speed
    quint32 seed = 1;     // for the chunk sizes
    QByteArray afterEnd;  // bytes sent right after the end mark
    qint64 powerDownAt = -1; // "#PD" instead of the rest
    qint64 abortAt = -1;     // "ABORT" and the end mark instead of the rest
    qint64 stopAt = -1;      // the stream simply stops: no end mark
    qint64 unplugAt = -1;    // the device is unplugged
    bool ignoreRange = false; // serve every stored record whatever the dates asked for
    // "#PD" and "ABORT" go out in two writes, cut at a place the seed picks; the second waits until
    // the program has read the first, so the program meets the marker split across two reads.
    bool splitMarkers = false;
};

struct SimConfig {
    Kind kind = Kind::Locator;
    QByteArray user = "Kestrix Test";
    QByteArray model = "ARQ4";
    QByteArray serial = "00012345";
    char extra = '1'; // the character after "#X" of transmitters and signal generators

    QDateTime clock;          // device clock at start; invalid = the system clock
    bool clockRunning = true; // false: the clock stays where it is set (handy in tests)
    bool clockStopped = false; // flat backup battery: the time is reported ending in "e"
    char alarmZone = '0';     // "0" to "4" or "T"
    QByteArray firmware = "5255-3";
    std::vector<QByteArray> records;

    // Faults of the replies to queries.
    bool silent = false;     // never answers
    QByteArray noise;        // sent before every reply
    int replyDelayMs = 0;    // before a reply
    int splitPieces = 1;     // a reply in this many pieces...
    int splitGapMs = 30;     // ...this far apart
    // A program sends its commands a character at a time, so a command comes in pieces. One that
    // is whole but could still grow ("#A" / "#AE") waits commandGapMs for more; one not yet whole
    // waits partialCommandMs for the rest before its bytes count as unknown. Both are far above
    // the real pacing, as a busy machine may hold up the program's next character.
    int commandGapMs = 400;
    int partialCommandMs = 5000;
    // Replies given instead of the device's own, by command prefix (for garbled answers).
    std::map<QByteArray, QByteArray> replyOverrides;
    QByteArray unplugOn;     // the device is unplugged as soon as this command arrives

    StreamOptions stream;
};

class DeviceSim : public QObject {
    Q_OBJECT
public:
    // args: the characters after the prefix (argLength of them).
    using Handler = std::function<void(DeviceSim&, const QByteArray& args)>;
    // Sees the received bytes before the command table. Returning true means it took (and removed
    // from input) what it wanted; false leaves the input to the command table.
    using InputHook = std::function<bool(DeviceSim&, QByteArray& input)>;

    explicit DeviceSim(SimConfig config = {}, QObject* parent = nullptr);
    ~DeviceSim() override;

    // Opens the pseudo-terminal; the program then opens PortPath().
    bool Start(QString* error = nullptr);
    QString PortPath() const { return path_; }
    bool IsPlugged() const { return pty_.IsOpen(); }

    SimConfig& Config() { return cfg_; }

    // Device state that commands change.
    QDateTime DeviceNow() const;
    void SetDeviceClock(const QDateTime& t);
    bool ClockStopped() const { return clockStopped_; }

    // The same prefix and argument length registered again replaces the earlier handler.
    void AddCommand(const QByteArray& prefix, int argLength, Handler handler);
    void SetInputHook(InputHook hook) { hook_ = std::move(hook); }
    // Stops reading the port while on, so that what the program writes backs up as it would on a
    // slow line; switching it off reads and handles what is waiting.
    void HoldInput(bool hold);

    // Output. Reply applies the reply faults; Send writes the bytes as they are.
    void Reply(const QByteArray& bytes);
    void Send(const QByteArray& bytes, int delayMs = 0);
    // Streams records between the dates (inclusive), end mark, then afterEnd; StreamOptions apply.
    void StartRecordStream(const QDate& from, const QDate& to);
    void StartStream(const QByteArray& payload);
    bool Streaming() const { return stream_.active; }
    void StopStream();
    void PowerDown() { Send("#PD"); }
    // Closes the pseudo-terminal: the program sees the device vanish.
    void Unplug();

    // The commands received, oldest first, exactly as they came. Safe from any thread.
    QList<QByteArray> Commands() const;
    void ClearCommands();
    // Bytes written towards the program. Safe from any thread.
    qint64 BytesSent() const { return bytesSent_.load(); }
    // The bytes of the last record stream that really went out to the port, before any fault
    // (without "#PD" or "ABORT"). Safe from any thread.
    QByteArray StreamWritten() const;
    // What the program had not read when the device was last unplugged: taken out of the port at
    // the pull, so it never reached the program. Safe from any thread.
    QByteArray UnreadAtUnplug() const;

    // Device replies, also for tests that build expectations.
    QByteArray IdentityReply() const;
    QByteArray ClockReply() const;
    QByteArray AlarmZoneReply() const;
    QByteArray FirmwareReply() const;

signals:
    void commandReceived(const QByteArray& command);
    void unplugged();
    void streamFinished();

private:
    struct Command {
        QByteArray prefix;
        int argLength;
        Handler handler;
    };
    struct OutItem {
        QByteArray data;
        int delayMs = 0;
        bool unplug = false;
        bool stream = false; // record stream bytes, recorded as they go out
        bool afterRead = false; // written once the program has read what went before
    };
    struct Stream {
        bool active = false;
        bool first = true;
        QByteArray payload;
        qint64 pos = 0;
    };

    void AddBuiltInCommands();
    void OnReadable();
    void Parse();
    void OnCommandGap();
    void Execute(const Command& c, qsizetype length);
    void Log(const QByteArray& command);
    void DropUnknown();
    void Enqueue(OutItem item);
    void Pump();
    bool FillStream();
    void PushMarker(const QByteArray& marker);
    bool ReadByProgram();

    SimConfig cfg_;
    Pty pty_;
    QString path_;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;

    std::vector<Command> commands_;
    InputHook hook_;
    bool inputHeld_ = false;
    QByteArray input_;
    QTimer gapTimer_;

    std::deque<OutItem> out_;
    QByteArray writing_;
    bool writingStream_ = false;
    QTimer delayTimer_;
    bool delayDone_ = false;
    QTimer readWaitTimer_;
    QElapsedTimer readWaitSince_;
    Stream stream_;
    std::mt19937 chunkRng_;

    QDateTime clockBase_;
    QElapsedTimer clockSince_;
    bool clockStopped_ = false;

    mutable std::mutex logMutex_;
    QList<QByteArray> log_;
    std::atomic<qint64> bytesSent_{0};
    mutable std::mutex writtenMutex_;
    QByteArray streamWritten_;
    QByteArray unreadAtUnplug_;
};

// Text form of a device kind for command lines: "locator", "transmitter", "generator".
bool ParseKind(const QString& text, Kind* kind);

} // namespace kx::sim
