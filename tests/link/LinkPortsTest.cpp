// The senders of the two ports: order, completion, trace lines and behaviour on a lost port.
#include "LinkTestSupport.h"
#include "common/SimDevice.h"
#include "core/AppState.h"
#include "link/LinkPorts.h"
#include "common/doubles/TestServices.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kx::App;
using kxtest::Commands;
using kxtest::SimHost;
using kxtest::WaitFor;

namespace {

// Each test opens a probe port and a main port onto two simulated devices of their own and keeps
// the log in a fresh temporary folder, so LogText shows only what that test wrote.
class LinkPortsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kxtest::EnsureQtApp();
        kx::ResetAppState();
        App().LogFilePath = dir.filePath("KXTLog.log");
        ASSERT_TRUE(probeSim.Start());
        ASSERT_TRUE(mainSim.Start());
        ASSERT_EQ(ports.probePort.Open(probeSim.Path()), kx::SerialPort::OpenResult::Ok);
        ASSERT_EQ(ports.mainPort.Open(mainSim.Path()), kx::SerialPort::OpenResult::Ok);
        // A one-millisecond pause between probe characters keeps the sends quick; the lost-port
        // test raises it so that a long send is still going out when its device goes.
        ports.timings.probeCharPauseMs = 1;
    }
    QString LogText() const
    {
        QFile f(App().LogFilePath);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    kx::TestServices services;
    QTemporaryDir dir;
    SimHost probeSim, mainSim;
    kx::LinkPorts ports;
};

// Five sends are queued on the two ports before any of them runs, so each port's queue and its
// done callbacks are what get checked.
TEST_F(LinkPortsTest, SendsInOrderAndReportsEachCommandDone)
{
    QStringList done;
    ports.SendOnProbePort("#AE", [&] { done << "probe #AE"; });
    ports.SendOnMainPort("#DS05/03/24", [&] { done << "main #DS"; }, 30);
    // An empty send still runs its callback in its turn but puts nothing on the line, so the probe
    // device sees two commands for three sends.
    ports.SendOnProbePort("", [&] { done << "probe empty"; });
    ports.SendOnMainPort("#&H3", [&] { done << "main #&H3"; });
    ports.SendOnProbePort("#FV", [&] { done << "probe #FV"; });
    ASSERT_TRUE(WaitFor([&] { return done.size() == 5; }));
    // Order is checked only within each port, because the two ports send on their own and their
    // callbacks may interleave.
    EXPECT_EQ(done.filter("probe"), (QStringList{"probe #AE", "probe empty", "probe #FV"}));
    EXPECT_EQ(done.filter("main"), (QStringList{"main #DS", "main #&H3"}));
    ASSERT_TRUE(WaitFor([&] { return probeSim.Commands().size() == 2 && mainSim.Commands().size() == 2; }));
    EXPECT_EQ(probeSim.Commands(), (Commands{"#AE", "#FV"}));
    EXPECT_EQ(mainSim.Commands(), (Commands{"#DS05/03/24", "#&H3"}));
    // The main sender may become idle a little after its last callback has run, hence the wait as
    // a second chance.
    EXPECT_TRUE(ports.MainSendsIdle() || WaitFor([&] { return ports.MainSendsIdle(); }));
    EXPECT_TRUE(LogText().isEmpty()); // no trace lines outside debug mode
}

TEST_F(LinkPortsTest, WriteToProbePortGoesOutWholeAtOnce)
{
    // One write holding two commands reaches the device as two separate commands, in the order
    // written.
    ports.WriteToProbePort("#TS12:00:30#DS05/03/24");
    ASSERT_TRUE(WaitFor([&] { return probeSim.Commands().size() == 2; }));
    EXPECT_EQ(probeSim.Commands(), (Commands{"#TS12:00:30", "#DS05/03/24"}));
}

TEST_F(LinkPortsTest, DebugModeTracesWhatIsSent)
{
    App().DebugMode = true;
    bool done = false;
    // The send without a callback and the empty one are traced too; the test waits on the callback
    // of the main port's first send, and each traced line is the port's label, the text and a
    // blank line.
    ports.SendOnProbePort("#X");
    ports.SendOnMainPort("#FTBob", [&] { done = true; });
    ports.SendOnMainPort("");
    ports.WriteToProbePort("#TS01:02:03");
    ASSERT_TRUE(WaitFor([&] { return done; }));
    const QString log = LogText();
    EXPECT_TRUE(log.contains("     output_string2: #X\r\n\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("     output_string3: #FTBob\r\n\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("     output_string3: \r\n\r\n")) << log.toStdString();
    EXPECT_FALSE(log.contains("#TS01")); // the correction writer leaves no trace
}

TEST_F(LinkPortsTest, ALostPortDropsItsWaitingSends)
{
    // At 20 ms a character the 35-byte command takes about 0.7 s, so the unplug arrives while the
    // send is still under way.
    ports.timings.probeCharPauseMs = 20;
    bool done = false;
    ports.SendOnProbePort("#FT" + QByteArray(32, 'x'), [&] { done = true; });
    probeSim.Unplug();
    ASSERT_TRUE(WaitFor([&] { return !ports.probePort.IsOpen(); }));
    // The pause gives a dropped send's callback the time to run wrongly before the check that it
    // never did.
    QTest::qWait(100);
    EXPECT_FALSE(done);
    // The main port goes on as before.
    ports.SendOnMainPort("#&H1", [&] { done = true; });
    ASSERT_TRUE(WaitFor([&] { return done; }));
    ASSERT_TRUE(WaitFor([&] { return mainSim.Commands() == Commands{"#&H1"}; }));
}

// A write that fails says so, drops the waiting sends and never runs their done callbacks; the
// port can be used again once it is open.
TEST_F(LinkPortsTest, AFailedWriteIsReported)
{
    int failed = 0;
    QObject::connect(&ports, &kx::LinkPorts::probeSendFailed, [&] { ++failed; });
    bool done = false, second = false;
    ports.probePort.Close(); // closed underneath: no lost device
    ports.SendOnProbePort("#X", [&] { done = true; });
    ports.SendOnProbePort("#AE", [&] { second = true; });
    // Both sends were waiting on the closed port, yet the pause and the second count show the
    // failure is reported once, not once for each send.
    ASSERT_TRUE(WaitFor([&] { return failed == 1; }));
    QTest::qWait(30);
    EXPECT_EQ(failed, 1);
    EXPECT_FALSE(done);
    EXPECT_FALSE(second);
    // After reopening, a new send goes through normally and raises no further failure.
    ASSERT_EQ(ports.probePort.Open(probeSim.Path()), kx::SerialPort::OpenResult::Ok);
    ports.SendOnProbePort("#X", [&] { done = true; });
    ASSERT_TRUE(WaitFor([&] { return done; }));
    EXPECT_EQ(failed, 1);
}

} // namespace
