// The device simulator: its replies, its reading of commands, its faults and its record streams.
#include "LinkTestSupport.h"
#include "Records.h"
#include "SimHost.h"
#include "common/BuildTree.h"
#include "platform/SerialPort.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/syscall.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using namespace kx::sim;
using kx::SerialPort;
using kxtest::WaitFor;

namespace {

// Each test owns one simulator and one program-side port. Every readyRead appends the port's bytes
// to got, so got builds up across replies until a helper or test clears it. Start must run before
// any helper that touches sim.
class KxSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kxtest::EnsureQtApp();
        // The connection is made once, so got keeps filling for the port's whole life. Tests that
        // reopen the port clear got themselves.
        QObject::connect(&port, &SerialPort::readyRead, [this] { got += port.ReadAll(); });
    }

    // Builds the simulator from the config, starts it and opens its pseudo-terminal path with the
    // fixture's port.
    void Start(SimConfig c = {})
    {
        sim = std::make_unique<SimHost>(std::move(c));
        ASSERT_TRUE(sim->Start());
        ASSERT_EQ(port.Open(sim->Path()), SerialPort::OpenResult::Ok);
    }
    // WaitFor polls the condition and returns false once it gives up. Callers assert on the
    // result, so a short reply fails the test instead of hanging it.
    bool WaitBytes(qsizetype n)
    {
        return WaitFor([&] { return got.size() >= n; });
    }
    // Counts the commands the simulator has split out of its input, not the bytes it received.
    bool WaitCommands(qsizetype n)
    {
        return WaitFor([&] { return sim->Commands().size() >= n; });
    }
    // Clears got, sends the command and waits for at least replySize bytes. The 20 ms pause that
    // follows lets any surplus bytes land in got, so the returned bytes, which may exceed
    // replySize, make an equality check fail when the device says too much.
    QByteArray Ask(const QByteArray& command, qsizetype replySize)
    {
        got.clear();
        port.Write(command);
        EXPECT_TRUE(WaitBytes(replySize)) << command.constData();
        QTest::qWait(20); // nothing more may follow
        return got;
    }

    std::unique_ptr<SimHost> sim;
    SerialPort port;
    QByteArray got;
};

// The locator identity reply is 50 bytes. For example, "#X" plus the 11-character user padded with
// 21 '_' to 32, plus the model and the serial, each padded with '_' to 8: 2+32+8+8 = 50.
TEST_F(KxSimTest, IdentityLayoutByKind)
{
    SimConfig c;
    c.user = "Jo_e Bloggs";
    c.model = "ERQ2";
    c.serial = "A1";
    Start(c);
    const QByteArray locator = Ask("#X", 50);
    EXPECT_EQ(locator, "#XJo_e Bloggs" + QByteArray(21, '_') + "ERQ2____" + "A1______");

    // Configure changes the running simulator. User and serial keep their values from c.
    sim->Configure([](SimConfig& c) {
        c.kind = Kind::Transmitter;
        c.model = "EVN";
        c.extra = '7';
    });
    // A transmitter puts its extra character at index 2, which shifts every field by one: the
    // 32-character user field spans 3-34, the model starts at 35 and the serial at 43, for 51
    // bytes.
    const QByteArray tx = Ask("#X", 51);
    ASSERT_EQ(tx.size(), 51);
    EXPECT_EQ(tx.mid(2, 1), "7");
    EXPECT_EQ(tx.mid(35, 8), "EVN_____");
    EXPECT_EQ(tx.mid(43, 8), "A1______");
}

// One 33-byte clock reply must serve two kinds of reader: one that searches for the "#T" and "#D"
// markers, and one that reads fixed columns.
TEST_F(KxSimTest, ClockReplyServesBothReaders)
{
    SimConfig c;
    c.clock = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    c.clockRunning = false;
    Start(c);
    const QByteArray r = Ask("#AE", 33);
    EXPECT_EQ(r.mid(r.indexOf("#T") + 2, 8), "14:07:09");
    EXPECT_EQ(r.mid(r.indexOf("#D") + 2, 8), "05/03/24");
    EXPECT_TRUE(r.startsWith("#AE"));
    EXPECT_EQ(r.mid(4, 8), "05/03/24"); // characters 5-12
    EXPECT_EQ(r.mid(15, 8), "14:07:09"); // characters 16-23
}

TEST_F(KxSimTest, CommandsChangeTheDevice)
{
    SimConfig c;
    c.clock = QDateTime(QDate(2020, 1, 1), QTime(1, 2, 3));
    c.clockRunning = false;
    c.clockStopped = true;
    Start(c);
    // The clock is stopped, and the expected text spells out how that shows in the time.
    EXPECT_TRUE(Ask("#AE", 33).contains("#T01:02:0e"));
    // Five set commands are sent in one write with no separators. The user field is padded with
    // spaces to 32 ("New Name" is 8 + 24). The #SS argument is the serial, then the model, each 8
    // wide.
    port.Write("#TS12:34:56#DS29/02/24#FTNew Name" + QByteArray(24, ' ') + "#&H3#SS9876    BRQ2    ");
    // Waiting until all five are parsed keeps the queries below from overtaking them. The #X reply
    // shows the spaces as '_' and puts the model before the serial.
    ASSERT_TRUE(WaitCommands(5));
    EXPECT_TRUE(Ask("#AE", 33).endsWith("#T12:34:56#D29/02/24"));
    EXPECT_EQ(Ask("#&Z", 7), "#&Z D=3");
    EXPECT_EQ(Ask("#X", 50), "#XNew Name" + QByteArray(24, '_') + "BRQ2____9876____");
}

TEST_F(KxSimTest, ReadsCommandsFromAStreamWithoutTerminators)
{
    struct Case {
        const char* name;
        QByteArray sent;
        QList<QByteArray> expected;
    };
    // With no terminators the simulator must find where each command ends. "#A" waits because it
    // could still grow into "#AE". Bytes before a '#' ("zz", "MM") are kept as an entry of their
    // own. An unknown or unfinished command ends where the next '#' starts.
    const Case cases[] = {
        {"back to back", "#X#AE#FV", {"#X", "#AE", "#FV"}},
        {"a command that could grow waits", "#A", {"#A"}},
        {"noise before", "zz#FV", {"zz", "#FV"}},
        {"engineering mode", "MM#CA#FW0000", {"MM", "#CA", "#FW0000"}},
        {"unknown command", "#Q#FV", {"#Q", "#FV"}},
        {"unfinished command", "#T#FV", {"#T", "#FV"}},
        {"date range", "#DD01/03/19:05/03/19", {"#DD01/03/19:05/03/19"}},
    };
    Start();
    // One simulator serves every case, and ClearCommands empties its record so each case compares
    // only its own commands.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->ClearCommands();
        port.Write(c.sent);
        ASSERT_TRUE(WaitCommands(c.expected.size()));
        EXPECT_EQ(sim->Commands(), c.expected);
    }
}

// A program paces its commands a character at a time, and a busy machine may hold up the next
// character far longer than the pacing: the command still arrives whole.
TEST_F(KxSimTest, CommandsSentOneCharacterAtATime)
{
    struct Case {
        const char* name;
        QByteArray sent;
        qsizetype pauseAfter; // a longer pause after this many characters
        QList<QByteArray> expected;
    };
    const Case cases[] = {
        {"paced", "#AE#X", -1, {"#AE", "#X"}},
        {"held up inside a command not yet whole", "#DD01/03/19:05/03/19", 3, {"#DD01/03/19:05/03/19"}},
        {"held up inside a command that could grow", "#AE", 2, {"#AE"}},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->ClearCommands();
        // Sends one character every 5 ms, waiting 250 ms instead after character number
        // pauseAfter, counted from 1. A pauseAfter of -1 never matches. For example, 3 pauses
        // after "#DD".
        for (qsizetype i = 0; i < c.sent.size(); ++i) {
            port.Write(c.sent.mid(i, 1));
            QTest::qWait(i + 1 == c.pauseAfter ? 250 : 5);
        }
        ASSERT_TRUE(WaitCommands(c.expected.size()));
        // The extra wait lets a wrongly split command, such as "#A" followed by a separate "E",
        // reach the record before it is compared.
        QTest::qWait(50);
        EXPECT_EQ(sim->Commands(), c.expected);
    }
}

// The noise precedes the reply, which is delayed 20 ms and then sent in 3 pieces 20 ms apart. The
// 15 expected bytes are the 9 noise bytes plus the 6-byte firmware reply.
TEST_F(KxSimTest, ReplyFaults)
{
    SimConfig c;
    c.noise = "\x05garbage#";
    c.splitPieces = 3;
    c.splitGapMs = 20;
    c.replyDelayMs = 20;
    Start(c);
    EXPECT_EQ(Ask("#FV", 15), "\x05garbage#5255-3");

    sim->Configure([](SimConfig& c) {
        c.silent = true;
        c.noise.clear();
    });
    got.clear();
    // BytesSent is read before the silent query, so only what follows can be counted.
    const qint64 sent = sim->BytesSent();
    port.Write("#X");
    ASSERT_TRUE(WaitCommands(2));
    // A silent device never answers: a further query's answer would come first otherwise.
    sim->Configure([](SimConfig& c) { c.silent = false; });
    EXPECT_EQ(Ask("#FV", 6), "5255-3");
    // A growth of exactly 6 shows that the silent "#X" produced no bytes at all, even though it
    // was recorded as a command.
    EXPECT_EQ(sim->BytesSent(), sent + 6);
}

// These tests stream 3000 generated locator records (seed 7) from 1 March 2019 08:00. Expected
// rebuilds what a date-range request should send: each record whose date lies within the bounds,
// both inclusive, followed by CRLF.
class KxSimStreamTest : public KxSimTest {
protected:
    void SetUp() override
    {
        KxSimTest::SetUp();
        records = GenerateLocatorRecords(3000, QDateTime(QDate(2019, 3, 1), QTime(8, 0)), 7);
    }
    QByteArray Expected(const QDate& from, const QDate& to) const
    {
        QByteArray out;
        for (const QByteArray& r : records) {
            const QDate d = RecordDate(r);
            if (d >= from && d <= to) out += r + "\r\n";
        }
        return out;
    }
    void StartWith(const StreamOptions& o)
    {
        SimConfig c;
        c.records = records;
        c.stream = o;
        Start(c);
    }
    std::vector<QByteArray> records;
    const QDate first{2019, 3, 1};
};

// Chunk sizes vary from 1 to 700 bytes with 1 ms gaps. After the records come 0x1A and afterEnd.
// The range starts a day after the first record, and the check below makes sure that day really
// held records, so the start bound is exercised.
TEST_F(KxSimStreamTest, ServesTheRangeInChunksThenTheEndMark)
{
    StreamOptions o;
    o.chunkMin = 1;
    o.chunkMax = 700;
    o.chunkGapMs = 1;
    o.afterEnd = "\r\n#LD05/03/19";
    StartWith(o);
    const QDate last = RecordDate(records.back());
    const QByteArray expected = Expected(first.addDays(1), last) + "\x1a" + o.afterEnd;
    ASSERT_GT(Expected(first, first).size(), 0);
    port.Write("#DD" + first.addDays(1).toString("dd/MM/yy").toLatin1() + ":" +
               last.toString("dd/MM/yy").toLatin1());
    ASSERT_TRUE(WaitBytes(expected.size()));
    EXPECT_EQ(got, expected);
}

// The range lies before every record, so only 0x1A may arrive. The 30 ms wait lets any stray bytes
// show.
TEST_F(KxSimStreamTest, EmptyRangeSendsOnlyTheEndMark)
{
    StartWith({});
    port.Write("#ND01/01/18:31/01/18");
    ASSERT_TRUE(WaitBytes(1));
    QTest::qWait(30);
    EXPECT_EQ(got, "\x1a");
}

// all is the stream's full byte sequence for the request sent below. Each case sets one fault
// offset through a pointer to a StreamOptions member. The expected bytes are all cut at `at`,
// followed by that fault's tail. At 0, only "#PD" arrives.
TEST_F(KxSimStreamTest, FaultsCutTheStream)
{
    const QByteArray all = Expected(first, first.addDays(400)) + "\x1a";
    struct Case {
        const char* name;
        qint64 StreamOptions::*field;
        qint64 at;
        QByteArray tail;
    };
    const Case cases[] = {
        {"power down", &StreamOptions::powerDownAt, 1000, "#PD"},
        {"abort", &StreamOptions::abortAt, 12345, "ABORT\x1a"},
        {"stop without end mark", &StreamOptions::stopAt, 777, ""},
        {"power down before anything", &StreamOptions::powerDownAt, 0, "#PD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamOptions o;
        o.chunkMin = 100;
        o.chunkMax = 3000;
        o.*(c.field) = c.at;
        // StartWith replaces the simulator with one on a new path, so the old port is closed and
        // got is emptied first.
        port.Close();
        got.clear();
        StartWith(o);
        bool finished = false;
        // The port is the context object, so the slot goes away with the port rather than
        // outliving this iteration's `finished`.
        QObject::connect(sim->Sim(), &DeviceSim::streamFinished, &port, [&] { finished = true; });
        port.Write("#DD01/01/19:31/12/20");
        const QByteArray expected = all.left(c.at) + c.tail;
        // Waiting for the simulator's end and its full byte count first makes sure the fault's
        // tail has been sent before the program side is checked.
        ASSERT_TRUE(WaitFor([&] { return finished && sim->BytesSent() == expected.size(); }));
        ASSERT_TRUE(WaitBytes(expected.size()));
        QTest::qWait(30);
        EXPECT_EQ(got, expected);
        // The stream's own bytes, without the fault's message, as the soak compares data files with.
        EXPECT_EQ(sim->StreamWritten(), all.left(c.at));
    }
}

// With splitMarkers set, the fault's marker is written in two parts. This check records where got
// ended after each read and needs one read to end strictly inside the marker, beyond byte 5000 but
// short of the whole.
TEST_F(KxSimStreamTest, SplitMarkersArriveInTwoReads)
{
    const QByteArray all = Expected(first, first.addDays(400)) + "\x1a";
    struct Case {
        const char* name;
        qint64 StreamOptions::*field;
        QByteArray marker;
    };
    const Case cases[] = {
        {"power down", &StreamOptions::powerDownAt, "#PD"},
        {"abort", &StreamOptions::abortAt, "ABORT\x1a"},
    };
    for (const Case& c : cases) {
        for (quint32 seed = 1; seed <= 4; ++seed) { // seeds cut the markers at different places
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            StreamOptions o;
            o.chunkMin = 100;
            o.chunkMax = 3000;
            o.seed = seed;
            o.splitMarkers = true;
            o.*(c.field) = 5000;
            port.Close();
            got.clear();
            StartWith(o);
            // The slot is tied to this local object, so it is disconnected when the iteration
            // ends, before `ends` goes out of scope.
            QObject reads;
            std::vector<qsizetype> ends; // where each read of the program ended
            QObject::connect(&port, &SerialPort::readyRead, &reads, [&] { ends.push_back(got.size()); });
            port.Write("#DD01/01/19:31/12/20");
            const QByteArray expected = all.left(5000) + c.marker;
            ASSERT_TRUE(WaitBytes(expected.size()));
            QTest::qWait(30);
            EXPECT_EQ(got, expected);
            std::string seen;
            for (qsizetype e : ends) seen += std::to_string(e) + " ";
            EXPECT_TRUE(std::any_of(ends.begin(), ends.end(), [&](qsizetype e) { return e > 5000 && e < expected.size(); }))
                << "reads ended at " << seen;
        }
    }
}

TEST_F(KxSimStreamTest, UnplugMidStream)
{
    StreamOptions o;
    o.unplugAt = 20000;
    StartWith(o);
    bool lost = false;
    QObject::connect(&port, &SerialPort::lost, [&] { lost = true; });
    port.Write("#DD01/01/19:31/12/20");
    // The program may find the port gone while the pull is still taking bytes back: both must end.
    ASSERT_TRUE(WaitFor([&] { return lost && !sim->IsPlugged(); }));
    // Built from records dated up to 400 days after the first, and cut at the unplug point below.
    const QByteArray all = Expected(first, first.addDays(400));
    EXPECT_LE(got.size(), 20000);
    // Every byte written either reached the program or was taken back out of the port at the pull.
    // The pull runs on the simulator's thread while this one reads too, so the two may take turns:
    // what each got is in stream order, and together they are the whole stream.
    const QByteArray written = all.left(20000);
    EXPECT_EQ(sim->StreamWritten(), written);
    const QByteArray unread = sim->UnreadAtUnplug();
    EXPECT_EQ(got.size() + unread.size(), written.size()) << "read " << got.size() << ", taken back " << unread.size();
    // Checks that the bytes of `part` appear in `written` in the same order, with gaps allowed, by
    // scanning forward from just past each match.
    const auto inOrder = [&](const QByteArray& part) {
        qsizetype at = 0;
        for (char c : part) {
            at = written.indexOf(c, at);
            if (at < 0) return false;
            ++at;
        }
        return true;
    };
    EXPECT_TRUE(inOrder(got));
    EXPECT_TRUE(inOrder(unread));
    // The program's first byte must be the stream's first byte. An empty got passes, since left(1)
    // is then empty.
    EXPECT_TRUE(written.startsWith(got.left(1)));
}

// Each locator record is 57 characters plus CRLF, so one line is 59 bytes. The test waits for five
// lines, then sends the stop command. The body is got without the 6-byte "ABORT\x1a".
TEST_F(KxSimStreamTest, StopCommandAbortsAPacedStream)
{
    StreamOptions o;
    o.lineRate = 200;
    StartWith(o);
    port.Write("#DD01/01/19:31/12/20");
    ASSERT_TRUE(WaitBytes(5 * 59));
    port.Write("#A");
    ASSERT_TRUE(WaitFor([&] { return got.endsWith("ABORT\x1a"); }));
    const QByteArray body = got.left(got.size() - 6);
    EXPECT_EQ(body.size() % 59, 0); // whole lines only: one write per line
    EXPECT_EQ(body, Expected(first, first.addDays(400)).left(body.size()));
    EXPECT_EQ(sim->Commands().last(), "#A");
}

// Runs 200 rounds so that many different interleavings of reader and pull occur. The pattern is 64
// KiB of 'A' to 'Z'.
TEST(PtyTest, PullWhileTheProgramReadsLosesNothing)
{
    // The program reads the slave end as fast as it can while the pull takes back what it has not
    // read: every byte written must end on one side or the other, however the two take turns.
    // As much is written as the terminal takes, more than its reading queue holds, so the rest
    // waits behind that queue.
    QByteArray bytes(1 << 16, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char('A' + i % 26);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        Pty pty;
        QString error;
        ASSERT_TRUE(pty.Open(&error)) << error.toStdString();
        const int program = ::open(pty.SlavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(program, 0);
        qsizetype put = 0;
        // Writes until the master takes no more, because write returns 0 or less.
        for (ssize_t n; put < bytes.size() && (n = ::write(pty.MasterFd(), bytes.constData() + put, size_t(bytes.size() - put))) > 0;)
            put += n;
        ASSERT_GT(put, 4096);
        const QByteArray written = bytes.left(put);
        QByteArray got;
        // The pull starts only once the reader thread is running.
        std::atomic<bool> started{false};
        std::thread reader([&] {
            char buf[512];
            started = true;
            // The slave end was opened non-blocking, so EAGAIN only means no data yet. End of file
            // or any other error is the pull.
            for (;;) {
                const ssize_t n = ::read(program, buf, sizeof buf);
                if (n > 0) got.append(buf, qsizetype(n));
                else if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                else break; // the pull: end of file or an error
            }
        });
        while (!started) std::this_thread::yield();
        const QByteArray unread = pty.Pull();
        reader.join();
        ::close(program);
        ASSERT_EQ(got.size() + unread.size(), written.size()) << "read " << got.size() << ", taken back " << unread.size();
    }
}

TEST(PtyTest, APulledPortsNumberIsNotHandedOnWhileThePtyLives)
{
    // The system gives a new pseudo-terminal the lowest free number: were the pulled one's free, a
    // program still trying the old path (a scan after an unplug) would reach whichever port, of
    // whichever program, took it next.
    Pty pulled;
    QString error;
    ASSERT_TRUE(pulled.Open(&error)) << error.toStdString();
    const QString path = pulled.SlavePath();
    pulled.Pull();
    EXPECT_FALSE(pulled.IsOpen());
    EXPECT_FALSE(QFile::exists(path));
    // Each later Pty stays open in the vector, so each one holds its number and the next gets
    // another. None may reuse the pulled path.
    std::vector<std::unique_ptr<Pty>> later;
    for (int i = 0; i < 3; ++i) {
        later.push_back(std::make_unique<Pty>());
        ASSERT_TRUE(later.back()->Open(&error)) << error.toStdString();
        EXPECT_NE(later.back()->SlavePath().toStdString(), path.toStdString());
    }
}

TEST(PtyTest, PullEndsAProgramsBlockingReadOnAnEmptyTerminal)
{
    // Such a read (VMIN 1) holds the terminal's queue while it waits; the pull waits for it only
    // so long.
    Pty pty;
    QString error;
    ASSERT_TRUE(pty.Open(&error)) << error.toStdString();
    const int program = ::open(pty.SlavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(program, 0);
    // With VMIN 1 the read below blocks until one byte arrives.
    termios t{};
    ASSERT_EQ(::tcgetattr(program, &t), 0);
    t.c_cc[VMIN] = 1;
    ASSERT_EQ(::tcsetattr(program, TCSANOW, &t), 0);
    std::atomic<pid_t> thread{0};
    // result starts at 1, so a value of 0 or less after the join proves the read returned and did
    // not just stay untouched.
    std::atomic<ssize_t> result{1};
    std::thread reader([&] {
        thread = pid_t(::syscall(SYS_gettid));
        char c;
        result = ::read(program, &c, 1);
    });
    // Until the reader sleeps inside its read (system call 0).
    const auto inRead = [&] {
        // The file's first field is the number of the system call the thread is in. The poll waits
        // until the thread id is known and that number is 0.
        QFile f(QString("/proc/self/task/%1/syscall").arg(thread.load()));
        return thread != 0 && f.open(QIODevice::ReadOnly) && f.readAll().startsWith("0 ");
    };
    while (!inRead()) std::this_thread::yield();
    // Pull is given 200 to wait for the blocked reader. Nothing was written, so nothing comes
    // back.
    EXPECT_EQ(pty.Pull(200), QByteArray());
    reader.join();
    EXPECT_LE(result.load(), 0);
    EXPECT_FALSE(pty.IsOpen());
    ::close(program);
}

TEST(KxSimProgramTest, PrintsItsPortAndAnswers)
{
    kxtest::EnsureQtApp();
    QProcess sim;
    sim.start(kx::test::BuildTreeFile("tools/kxsim/kxsim"),
              {"--kind", "transmitter", "--user", "Demo", "--serial", "77", "--extra", "9", "--noise", "\\x01"});
    ASSERT_TRUE(sim.waitForStarted());
    QByteArray out;
    ASSERT_TRUE(WaitFor([&] {
        out += sim.readAllStandardOutput();
        return out.contains('\n');
    }));
    // The tool prints its port path as the first line of its standard output.
    const QString path = QString::fromLocal8Bit(out.left(out.indexOf('\n')));
    SerialPort port;
    ASSERT_EQ(port.Open(path), SerialPort::OpenResult::Ok) << path.toStdString();
    port.Write("#X");
    QByteArray got;
    ASSERT_TRUE(WaitFor([&] {
        got += port.ReadAll();
        return got.size() >= 52;
    }));
    // 52 bytes: the \x01 noise, "#X", the extra "9", "Demo" padded to 32, then model and serial
    // padded to 8 each.
    EXPECT_EQ(got, "\x01#X9Demo" + QByteArray(28, '_') + "EVN_____77______");
    ASSERT_TRUE(WaitFor([&] {
        out += sim.readAllStandardOutput();
        return out.contains("received: #X");
    }));
    sim.kill();
    sim.waitForFinished();
}

// Columns 6-11 hold the time of day as hhmmss, which together with RecordDate must form valid,
// strictly rising timestamps. Column 31 is P or F. Columns 32-54 hold either a position marked N
// and W, or the all-zero position.
TEST(RecordGeneratorTest, LocatorRecordsAreValidFixedColumnLines)
{
    const auto recs = GenerateLocatorRecords(100000, QDateTime(QDate(2019, 3, 1), QTime(8, 0)), 3);
    ASSERT_EQ(recs.size(), 100000u);
    QDateTime prev;
    int withGps = 0;
    for (const QByteArray& r : recs) {
        ASSERT_EQ(r.size(), 57);
        for (char ch : r) {
            ASSERT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '+' ||
                        ch == '-' || ch == '.')
                << r.constData();
        }
        const QDateTime when(RecordDate(r), QTime(r.mid(6, 2).toInt(), r.mid(8, 2).toInt(), r.mid(10, 2).toInt()));
        ASSERT_TRUE(when.isValid()) << r.constData();
        if (prev.isValid()) {
            ASSERT_GT(when, prev);
        }
        prev = when;
        ASSERT_TRUE(QByteArray("0123").contains(r[12]));
        ASSERT_TRUE(r[31] == 'P' || r[31] == 'F');
        ASSERT_TRUE((r[42] == 'N' && r[54] == 'W') || r.mid(32, 23) == "0000.00000N00000.00000E") << r.constData();
        if (r[54] == 'W') ++withGps;
        ASSERT_TRUE(QByteArray("0T123").contains(r[55]));
    }
    EXPECT_GT(withGps, 0);
    EXPECT_LT(withGps, 100000);
    // The same seed with fewer records yields exactly the first records of the longer run, so the
    // count does not change the earlier records.
    EXPECT_EQ(GenerateLocatorRecords(50, QDateTime(QDate(2019, 3, 1), QTime(8, 0)), 3),
              std::vector<QByteArray>(recs.begin(), recs.begin() + 50));
}

// Each record is 12 decimal digits followed by 4 upper-case hex digits, and its date must be
// valid.
TEST(RecordGeneratorTest, TransmitterRecordsAreSixteenCharacters)
{
    const auto recs = GenerateTransmitterRecords(5000, QDateTime(QDate(2020, 6, 1), QTime(0, 0)), 9);
    ASSERT_EQ(recs.size(), 5000u);
    for (const QByteArray& r : recs) {
        ASSERT_EQ(r.size(), 16);
        for (int i = 0; i < 12; ++i) ASSERT_TRUE(r[i] >= '0' && r[i] <= '9') << r.constData();
        for (int i = 12; i < 16; ++i) ASSERT_TRUE(QByteArray("0123456789ABCDEF").contains(r[i])) << r.constData();
        ASSERT_TRUE(RecordDate(r).isValid());
    }
}

// The loader keeps only record lines. It passes over the comment, the "User,..." header and blank
// lines, accepts a line that ends with LF only, and stops at 0x1A, so the record after it is not
// loaded. A missing file returns false with an error text.
TEST(RecordFileTest, ReadsDataFilesAndPlainLists)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.kdf");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("// comment\r\nUser,ARQ4,123\r\n0103190800000100000000000000000P\r\n\r\n"
            "0103190800010100000000000000000P\n\x1a\r\n0103190800020100000000000000000P\r\n");
    f.close();
    std::vector<QByteArray> recs;
    QString error;
    ASSERT_TRUE(LoadRecordFile(path, &recs, &error));
    EXPECT_EQ(recs, (std::vector<QByteArray>{"0103190800000100000000000000000P", "0103190800010100000000000000000P"}));
    EXPECT_FALSE(LoadRecordFile(dir.filePath("missing"), &recs, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
