// kxsim: a simulated Kestrix device on a pseudo-terminal. Prints the port's path on its first
// line of output, then one line per command received. Stop it with Ctrl+C.
#include "DeviceSim.h"
#include "LoaderSim.h"
#include "Records.h"
#include "SelfTestSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using namespace kx::sim;

namespace {

// "\r", "\n", "\0", "\\" and "\xHH" in option texts.
QByteArray Unescape(const QString& text)
{
    // Works on Latin-1 bytes. A backslash at the very end stays. After a backslash, r, n and 0
    // give CR, LF and NUL, and x with two hex digits gives that byte. Any other character stands
    // for itself, so "\\" gives one backslash, and "AB\x0d\r" gives A, B and two CR bytes.
    const QByteArray in = text.toLatin1();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '\\' || i + 1 >= in.size()) {
            out += in[i];
            continue;
        }
        const char c = in[++i];
        if (c == 'r') out += '\r';
        else if (c == 'n') out += '\n';
        else if (c == '0') out += '\0';
        else if (c == 'x' && i + 2 < in.size()) {
            bool ok = false;
            const int v = in.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(v);
                i += 2;
            } else {
                out += "\\x";
            }
        } else out += c;
    }
    return out;
}

QDateTime ParseWhen(const QString& text)
{
    // Qt reads "yy" as a year of the 1900s, so such a date is moved on a century: "01/02/24
    // 10:00:00" gives 1 February 2024.
    QDateTime t = QDateTime::fromString(text, "dd/MM/yy HH:mm:ss");
    if (t.isValid() && t.date().year() < 2000) t = t.addYears(100);
    return t;
}

QString Printable(const QByteArray& b)
{
    QString s;
    for (char c : b) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Printable ASCII passes through, and every other byte shows as \x with two lowercase hex
        // digits, so CR prints as "\x0d".
        if (u >= 32 && u < 127) s += QChar(u);
        else s += QString("\\x%1").arg(u, 2, 16, QChar('0'));
    }
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("kxsim");

    QCommandLineParser p;
    p.setApplicationDescription(
        "Simulated Kestrix locator, transmitter or signal generator on a pseudo-terminal.\n"
        "Prints the port path first; start the toolkit with KX_SERIAL_PORTS set to it.\n"
        "Texts accept \\r, \\n, \\0 and \\xHH.");
    p.addHelpOption();
    // Each entry gives a name, a description, a value name and a default. An option with a default
    // returns it from value() even when it is not given, so isSet is what tells whether it was
    // given.
    const QList<QCommandLineOption> opts = {
        {"kind", "locator, transmitter or generator (default locator).", "kind", "locator"},
        {"model", "Model code (default ARQ4, EVN or TKW by kind).", "code"},
        {"serial", "Serial number.", "text", "00012345"},
        {"user", "User name.", "text", "Kestrix Test"},
        {"extra", "Character after \"#X\" of transmitters and generators.", "char", "1"},
        {"clock", "Device clock at start, \"dd/mm/yy hh:mm:ss\" (default: now).", "when"},
        {"clock-offset", "Seconds added to the device clock at start.", "secs", "0"},
        {"frozen-clock", "The device clock does not run."},
        {"stopped-clock", "The device clock has stopped (flat backup battery)."},
        {"alarm-zone", "Alarm zone setting: 0 to 4 or T.", "char", "0"},
        {"firmware", "Firmware version.", "text", "5255-3"},
        {"records", "Record store from a data file or a file of record lines.", "file"},
        {"generate", "Generate this many records instead.", "n"},
        {"self-tests", "Self-test records instead: a pass on the clock's day, failures and other results on the days "
                       "before it (see SelfTestSim.h)."},
        {"self-test-other-days", "A one-day query is answered with the neighbouring days' records too."},
        {"generate-start", "First generated record's time, \"dd/mm/yy hh:mm:ss\" (default: a week ago).",
         "when"},
        {"seed", "Seed for generated records and chunk sizes.", "n", "1"},
        {"silent", "Never answer."},
        {"noise", "Bytes sent before every reply.", "text"},
        {"delay", "Milliseconds before every reply.", "ms", "0"},
        {"split", "Send every reply in this many pieces.", "n", "1"},
        {"split-gap", "Milliseconds between the pieces of a reply.", "ms", "30"},
        {"chunk", "Record stream: bytes per write (smallest).", "n", "4096"},
        {"chunk-max", "Record stream: bytes per write (largest).", "n"},
        {"chunk-gap", "Record stream: milliseconds between writes.", "ms", "0"},
        {"line-rate", "Record stream: lines per second (0 = full speed).", "n", "0"},
        {"after-end", "Record stream: bytes after the end mark.", "text"},
        {"power-down-at", "Record stream: \"#PD\" after this many bytes.", "n", "-1"},
        {"abort-at", "Record stream: \"ABORT\" and the end mark after this many bytes.", "n", "-1"},
        {"stop-at", "Record stream: stop without end mark after this many bytes.", "n", "-1"},
        {"unplug-at", "Record stream: unplug after this many bytes.", "n", "-1"},
        {"all-records", "Record stream: ignore the dates asked for."},
        {"reply", "Answer command CMD with TEXT instead (repeatable).", "CMD=TEXT"},
        {"unplug-on", "Unplug as soon as this command arrives.", "command"},
        {"quiet", "Do not print the commands received."},
        {"loader-silent", "Loader: never answer \"#@!\"."},
        {"loader-delay", "Loader: milliseconds before \"Waiting for File\".", "ms", "0"},
        {"loader-split", "Loader: send \"Waiting for File\" in this many pieces.", "n", "1"},
        {"loader-split-gap", "Loader: milliseconds between pieces.", "ms", "30"},
        {"loader-complete-split", "Loader: send \"Complete\" in this many pieces.", "n", "1"},
        {"loader-rate", "Loader: characters per second taken (0 = as fast as they come).", "n", "11520"},
        {"loader-unplug-after", "Loader: unplug after this many lines.", "n", "-1"},
        {"loader-noise-at", "Loader: this line of the first run arrives damaged.", "n", "-1"},
        {"loader-stay-receiving", "Loader: after a run that did not complete, take the next \"#@!\" without "
                                  "answering and the image from its first record."},
        {"loader-new-version", "Loader: firmware version reported after a complete run.", "text"},
    };
    for (const auto& o : opts) p.addOption(o);
    p.process(app);

    // Errors go to stderr, and main returns 2.
    auto fail = [](const QString& msg) {
        std::fprintf(stderr, "kxsim: %s\n", qPrintable(msg));
        return 2;
    };

    SimConfig c;
    if (!ParseKind(p.value("kind"), &c.kind)) return fail("unknown kind " + p.value("kind"));
    // Without --model, the code follows the kind: ARQ4 for a locator, EVN for a transmitter and
    // TKW for any other kind.
    c.model = p.isSet("model") ? p.value("model").toLatin1()
              : c.kind == Kind::Locator ? QByteArray("ARQ4")
              : c.kind == Kind::Transmitter ? QByteArray("EVN")
                                            : QByteArray("TKW");
    c.serial = p.value("serial").toLatin1();
    c.user = p.value("user").toLatin1();
    // Only the first character of --extra is used, and an empty text falls back to '1';
    // --alarm-zone works the same way with '0'.
    c.extra = p.value("extra").isEmpty() ? '1' : p.value("extra").toLatin1()[0];
    if (p.isSet("clock")) {
        c.clock = ParseWhen(p.value("clock"));
        if (!c.clock.isValid()) return fail("cannot read --clock " + p.value("clock"));
    } else {
        c.clock = QDateTime::currentDateTime();
    }
    // The offset applies both to a --clock time and to now; text that is not a number adds 0.
    c.clock = c.clock.addSecs(p.value("clock-offset").toLongLong());
    c.clockRunning = !p.isSet("frozen-clock");
    c.clockStopped = p.isSet("stopped-clock");
    c.alarmZone = p.value("alarm-zone").isEmpty() ? '0' : p.value("alarm-zone").toLatin1()[0];
    c.firmware = p.value("firmware").toLatin1();
    // A seed that does not read as a number becomes 0. The same seed feeds the record generators
    // and the record stream.
    const quint32 seed = p.value("seed").toUInt();
    // --records wins over --generate; with neither given, the record store keeps SimConfig's
    // default.
    if (p.isSet("records")) {
        QString err;
        if (!LoadRecordFile(p.value("records"), &c.records, &err)) return fail(p.value("records") + ": " + err);
    } else if (p.isSet("generate")) {
        // Without --generate-start, generation begins at 08:00 seven days before today.
        const QDateTime start = p.isSet("generate-start")
                                    ? ParseWhen(p.value("generate-start"))
                                    : QDateTime(QDate::currentDate().addDays(-7), QTime(8, 0));
        if (!start.isValid()) return fail("cannot read --generate-start");
        // A count of 0 or less, or text that is not a number, gives no records.
        const int n = p.value("generate").toInt();
        c.records = c.kind == Kind::Locator ? GenerateLocatorRecords(n, start, seed)
                                            : GenerateTransmitterRecords(n, start, seed);
    }
    // --self-tests replaces any loaded or generated records, anchored on the device clock's date
    // after the offset.
    if (p.isSet("self-tests")) c.records = SelfTestRecords(c.kind, c.clock.date());
    c.silent = p.isSet("silent");
    c.noise = Unescape(p.value("noise"));
    c.replyDelayMs = p.value("delay").toInt();
    c.splitPieces = p.value("split").toInt();
    c.splitGapMs = p.value("split-gap").toInt();
    c.stream.chunkMin = p.value("chunk").toInt();
    // Without --chunk-max, every write uses the --chunk size.
    c.stream.chunkMax = p.isSet("chunk-max") ? p.value("chunk-max").toInt() : c.stream.chunkMin;
    c.stream.chunkGapMs = p.value("chunk-gap").toInt();
    c.stream.lineRate = p.value("line-rate").toInt();
    c.stream.seed = seed;
    c.stream.afterEnd = Unescape(p.value("after-end"));
    c.stream.powerDownAt = p.value("power-down-at").toLongLong();
    c.stream.abortAt = p.value("abort-at").toLongLong();
    c.stream.stopAt = p.value("stop-at").toLongLong();
    c.stream.unplugAt = p.value("unplug-at").toLongLong();
    c.stream.ignoreRange = p.isSet("all-records");
    // Each --reply is split at its first '='. A missing '=' or an empty CMD ends the program. TEXT
    // may be empty, and a later reply for the same CMD replaces an earlier one.
    for (const QString& r : p.values("reply")) {
        const qsizetype eq = r.indexOf('=');
        if (eq <= 0) return fail("--reply wants CMD=TEXT");
        c.replyOverrides[r.left(eq).toLatin1()] = Unescape(r.mid(eq + 1));
    }
    c.unplugOn = p.value("unplug-on").toLatin1();

    DeviceSim sim(c);
    // The self-test handlers are installed only with --self-test-other-days, and before the port
    // is opened.
    if (p.isSet("self-test-other-days")) AddSelfTestCommands(sim, true);
    QString err;
    if (!sim.Start(&err)) return fail("cannot open a pseudo-terminal: " + err);
    // Only a locator gets a loader, and it is added after the port opened; a loader option given
    // as non-numeric text reads as 0.
    if (c.kind == Kind::Locator) {
        LoaderOptions lo;
        lo.silent = p.isSet("loader-silent");
        lo.answerDelayMs = p.value("loader-delay").toInt();
        lo.answerPieces = p.value("loader-split").toInt();
        lo.pieceGapMs = p.value("loader-split-gap").toInt();
        lo.completePieces = p.value("loader-complete-split").toInt();
        lo.charsPerSecond = p.value("loader-rate").toInt();
        lo.unplugAfterLines = p.value("loader-unplug-after").toInt();
        lo.noiseAtLine = p.value("loader-noise-at").toInt();
        lo.stayReceiving = p.isSet("loader-stay-receiving");
        lo.newVersion = p.value("loader-new-version").toLatin1();
        LoaderSim* loader = AddLoader(sim, lo);
        // No context object is passed, so the lambda runs in the thread that emits finished. It
        // prints each run's outcome with the number of lines received in that run.
        QObject::connect(loader, &LoaderSim::finished, [loader](bool complete) {
            const auto n = loader->Lines().size();
            if (complete) std::printf("loader: complete, %zu records in order\n", n);
            else std::printf("loader: failed after %zu lines: %s\n", n, qPrintable(loader->Error()));
            std::fflush(stdout);
        });
    }
    // The path is flushed at once, so a script reading stdout gets it without waiting for further
    // output.
    std::printf("%s\n", qPrintable(sim.PortPath()));
    std::fflush(stdout);
    // With --quiet nothing is connected and received commands print nothing; bytes outside
    // printable ASCII show as \xhh.
    if (!p.isSet("quiet"))
        QObject::connect(&sim, &DeviceSim::commandReceived, [](const QByteArray& cmd) {
            std::printf("received: %s\n", qPrintable(Printable(cmd)));
            std::fflush(stdout);
        });
    // With the application as context object, an unplug ends the event loop with status 0, which
    // app.exec() then returns from main.
    QObject::connect(&sim, &DeviceSim::unplugged, &app, [] {
        std::printf("unplugged\n");
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    return app.exec();
}
