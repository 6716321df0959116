// The link controller's own paths against simulated devices, with a stand-in for the window:
// what the window cannot show apart (the kind rule, the firmware check's call point, garbled clock
// replies, a device lost or a disconnect in the middle of the connect sequence, a rescan). The
// paths a user sees on the main window are tested against the real window in tests/app_link.
#include "FakeLinkView.h"
#include "LinkEndToEnd.h"
#include "common/doubles/TestServices.h"

#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <utility>

using kx::Answer;
using kx::App;
using kx::LinkController;
using namespace kxtest;

namespace {

// The program's side of the link: it carries firmware 5255-3, and its firmware check lets the
// connection go on unless a test gives its own.
struct TestLinkHost : kx::LinkHost {
    std::function<bool()> check;
    QString CarriedFirmwareVersion() const override { return QString("5255-3"); }
    bool CheckFirmwareVersion() override { return check ? check() : true; }
    QString EndWorkOnLoss() override { return {}; }
};

class LinkControllerTest : public kxtest::LinkEndToEndTest {
protected:
    void SetUp() override
    {
        kxtest::EnsureQtApp();
        kx::ResetAppState();
        ASSERT_TRUE(dir.isValid());
        App().LogFilePath = dir.filePath("KXTLog.log");
        link = std::make_unique<LinkController>(view);
        link->SetHost(&host);
        UseBench(*link);
        view.userTextChanged = [this](const QString& t, int caret) { link->FilterUserName(t, caret); };
    }
    void TearDown() override
    {
        view.userTextChanged = nullptr;
        link.reset();
    }
    LinkController& Link() override { return *link; }
    void Scan() override { link->RescanForDevice(); }

    QTemporaryDir dir;
    kxtest::FakeLinkView view;
    TestLinkHost host;
    std::unique_ptr<LinkController> link;
};

TEST_F(LinkControllerTest, NoPortsAtAll)
{
    link->RescanForDevice();
    ASSERT_TRUE(WaitFor([&] { return !Shown().isEmpty(); }));
    EXPECT_EQ(Shown(), QStringList{"No Locator/Transmitter found. Search again?"});
    ASSERT_TRUE(WaitPhase(Phase::Idle));
    EXPECT_TRUE(view.scanEnabled);
}

TEST_F(LinkControllerTest, UserNameDoesNotDecideTheKind)
{
    SimConfig c = Device("ARQ4");
    c.user = "EVN TKW RQ2";
    SimHost& dev = Connect(c);
    EXPECT_EQ(link->State().kindText, "Locator");
    EXPECT_FALSE(link->State().Transmitter());
    EXPECT_EQ(view.user, "EVN TKW RQ2");
    EXPECT_EQ(dev.Commands(), (Commands{"#X", "#&Z", "#AE", "#FV"}));
    EXPECT_TRUE(view.alarmDepthEnabled);
    EXPECT_TRUE(view.exportKml);
}

TEST_F(LinkControllerTest, FirmwareCheckRunsForRq4WithTheProbePortOpen)
{
    int checks = 0;
    bool goOn = false;
    host.check = [&] {
        ++checks;
        EXPECT_EQ(view.firmware, "5255-2");
        EXPECT_EQ(link->State().offeredFirmwareVersion, "5255-3");
        EXPECT_TRUE(link->Ports().probePort.IsOpen());
        EXPECT_FALSE(link->Ports().mainPort.IsOpen());
        return goOn;
    };
    SimConfig c = Device("ARQ4");
    c.firmware = "5255-2";
    AddDevice(c);
    services.prompter.answers = {Answer::Yes};
    link->RescanForDevice();
    ASSERT_TRUE(WaitFor([&] { return checks == 1 && link->CurrentPhase() == Phase::Idle; }));
    EXPECT_FALSE(link->Ports().mainPort.IsOpen());

    goOn = true;
    services.prompter.answers = {Answer::Yes};
    link->RescanForDevice();
    ASSERT_TRUE(WaitPhase(Phase::Connected));
    EXPECT_EQ(checks, 2);
    EXPECT_TRUE(link->Ports().mainPort.IsOpen());
}

TEST_F(LinkControllerTest, UnreadableClockReplyIsLoggedAndSkipped)
{
    const QByteArray replies[] = {"#AE #T12:00:00#D3x/03/24", "#AE #T99:00:00#D05/03/24", "#AE #T12:00:00#D31/02/24"};
    for (const QByteArray& r : replies) {
        SCOPED_TRACE(r.constData());
        QFile::remove(App().LogFilePath);
        SimConfig c = Device();
        c.replyOverrides["#AE"] = r;
        c.clock = pcNow.addDays(-3);
        SimHost& dev = Connect(c);
        EXPECT_EQ(dev.Commands(), (Commands{"#X", "#&Z", "#AE", "#FV"}));
        EXPECT_TRUE(LogText().contains("could not be read")) << LogText().toStdString();
        EXPECT_TRUE(view.connected);
        NextRow();
    }
}

TEST_F(LinkControllerTest, UnplugDuringTheConnectSequence)
{
    SimConfig c = Device();
    c.unplugOn = "#AE";
    SimHost& dev = AddDevice(c);
    services.prompter.answers = {Answer::Yes};
    link->RescanForDevice();
    ASSERT_TRUE(WaitFor([&] { return Shown().size() == 2; }));
    EXPECT_EQ(Shown().last(), "The connection to the Locator on port " + dev.Path() +
                                  " was lost.\r\n\r\nPlease reconnect it and click Scan.");
    EXPECT_EQ(link->CurrentPhase(), Phase::Idle);
    EXPECT_FALSE(view.connected);
    EXPECT_TRUE(view.scanEnabled);
    EXPECT_TRUE(view.model.isEmpty());
    EXPECT_FALSE(link->Ports().probePort.IsOpen());
    EXPECT_FALSE(link->Ports().mainPort.IsOpen());
}

// A write that fails while no device is lost (here: the probe port closed underneath) ends the
// connect sequence with a message, and Scan works again; nothing waits for ever.
TEST_F(LinkControllerTest, AFailedWriteEndsTheConnectSequence)
{
    SimHost& dev = AddDevice(Device());
    view.onTransferControls = [this] {
        view.onTransferControls = nullptr;
        link->Ports().probePort.Close();
    };
    services.prompter.answers = {Answer::Yes};
    link->RescanForDevice();
    ASSERT_TRUE(WaitFor([&] { return Shown().size() == 2; }));
    EXPECT_EQ(Shown().last(), "The connection to the Locator on port " + dev.Path() +
                                  " could not be completed: the command #&Z could not be written.\r\n\r\n"
                                  "Please check the device and click Scan.");
    EXPECT_EQ(link->CurrentPhase(), Phase::Idle);
    EXPECT_FALSE(view.connected);
    EXPECT_TRUE(view.scanEnabled);
    EXPECT_TRUE(view.model.isEmpty());
    EXPECT_FALSE(link->Ports().probePort.IsOpen());
    EXPECT_TRUE(LogText().contains("could not be written"));

    // The next scan connects.
    services.prompter.answers = {Answer::Yes};
    link->RescanForDevice();
    ASSERT_TRUE(WaitPhase(Phase::Connected));
}

// Answers from a script; the first question stays open while something else happens, as a modal
// box runs the event loop. Records how deep questions nest.
class BusyPrompter : public kx::ScriptedPrompter {
public:
    std::function<void()> whileFirstOpen;
    int depth = 0, deepest = 0;
    Answer Ask(const QString& text, const QString& title, kx::Buttons b, kx::Icon i) override
    {
        deepest = std::max(deepest, ++depth);
        if (auto f = std::exchange(whileFirstOpen, nullptr)) f();
        const Answer a = ScriptedPrompter::Ask(text, title, b, i);
        --depth;
        return a;
    }
};

TEST_F(LinkControllerTest, DeviceVanishingWhileAskedAboutStacksNoSecondQuestion)
{
    SimHost& first = AddDevice(Device("ARQ4"));
    SimConfig c = Device("BRQ4");
    c.serial = "00099999";
    AddDevice(c);
    BusyPrompter asked;
    asked.answers = {Answer::Yes, Answer::Yes};
    asked.whileFirstOpen = [&] {
        first.Unplug();
        WaitFor([&] { return !link->Ports().probePort.IsOpen(); }, 5000);
        WaitFor([] { return false; }, 200); // anything scheduled meanwhile gets its chance
    };
    kx::Svc().prompter = &asked;
    link->RescanForDevice();
    const bool connected = WaitPhase(Phase::Connected);
    kx::Svc().prompter = &services.prompter;
    ASSERT_TRUE(connected);
    EXPECT_EQ(asked.deepest, 1);
    EXPECT_EQ(view.serialNo, "00099999");
    EXPECT_EQ(asked.Texts().filter("Use this connection?").size(), 2);
}

TEST_F(LinkControllerTest, DisconnectDuringTheConnectSequenceStopsIt)
{
    SimConfig c = Device();
    c.replyDelayMs = 100;
    SimHost& dev = AddDevice(c);
    services.prompter.answers = {Answer::Yes, Answer::Yes};
    link->RescanForDevice();
    ASSERT_TRUE(WaitFor([&] { return dev.Commands().size() == 2; })); // "#&Z" is being answered
    EXPECT_TRUE(view.connected); // Disconnect is enabled from the acceptance on
    link->DisconnectDevice();
    EXPECT_EQ(link->CurrentPhase(), Phase::Idle);
    EXPECT_FALSE(view.connected);
    QTest::qWait(300);
    EXPECT_EQ(dev.Commands(), (Commands{"#X", "#&Z"}));
    EXPECT_FALSE(link->Ports().probePort.IsOpen());
    EXPECT_FALSE(link->Ports().mainPort.IsOpen());
    EXPECT_EQ(link->CurrentPhase(), Phase::Idle);
}

// Two programs on one device: the one connected keeps it. The other's scan says the port is in use
// by another program, in the status line and in the box that ends the scan, not that the user lacks
// permission; once the first lets the device go, the other's scan finds it.
TEST_F(LinkControllerTest, ADeviceHeldByAnotherProgramIsInUse)
{
    SimHost& dev = Connect(Device());
    const Commands firstOnly = dev.Commands();
    kxtest::FakeLinkView otherView; // the status line is the other program's from here on
    LinkController other(otherView);
    other.SetHost(&host);
    UseBench(other);
    const int before = int(Shown().size());
    services.prompter.answers = {Answer::No};
    other.RescanForDevice();
    ASSERT_TRUE(WaitFor([&] { return Shown().size() > before && other.CurrentPhase() == Phase::Idle; }));
    const QString inUse = "Port " + dev.Path() +
                          " cannot be opened: it is in use by another program (perhaps another copy of the "
                          "Kestrix Toolkit).";
    EXPECT_EQ(Shown().last(), inUse + "\r\n\r\nNo Locator/Transmitter found. Search again?");
    EXPECT_TRUE(otherView.statusHistory.contains(inUse)) << otherView.statusHistory.join(" | ").toStdString();
    EXPECT_TRUE(otherView.statusHistory.filter("permission").isEmpty());
    EXPECT_FALSE(otherView.connected);
    EXPECT_TRUE(view.connected);
    EXPECT_TRUE(link->Ports().mainPort.IsOpen());
    EXPECT_EQ(dev.Commands(), firstOnly);

    services.prompter.answers = {Answer::Yes}; // to "Are you sure you want to disconnect?"
    link->DisconnectDevice();
    ASSERT_FALSE(link->Ports().mainPort.IsOpen());
    services.prompter.answers = {Answer::Yes};
    other.RescanForDevice();
    ASSERT_TRUE(WaitFor([&] { return other.CurrentPhase() == Phase::Connected; }));
    EXPECT_TRUE(otherView.connected);
    EXPECT_EQ(Shown().filter("in use").size(), 1);
}

TEST_F(LinkControllerTest, RescanWhileConnectedStartsAfresh)
{
    SimHost& dev = Connect(Device());
    services.prompter.answers = {Answer::Yes};
    link->RescanForDevice();
    EXPECT_FALSE(view.connected);
    ASSERT_TRUE(WaitPhase(Phase::Connected));
    EXPECT_EQ(dev.Commands(), (Commands{"#X", "#&Z", "#AE", "#FV", "#X", "#&Z", "#AE", "#FV"}));
}

} // namespace
