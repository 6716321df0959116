// End to end: the scan, the connect sequence, the device settings and disconnecting, against
// simulated devices on pseudo-terminals.
//
// The window side is FakeLinkView. To run these against the real main window, replace the
// fixture's `view` by frmMain (shown offscreen) and read its controls where the tests read the
// fake's fields; the controller and the simulators stay as they are.
#include "FakeLinkView.h"
#include "LinkTestSupport.h"
#include "SimHost.h"
#include "app/AppLog.h"
#include "app/AppState.h"
#include "link/LinkController.h"
#include "platform/Services.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kx::Answer;
using kx::App;
using kx::LinkController;
using kx::sim::Kind;
using kx::sim::SimConfig;
using kx::sim::SimHost;
using kxtest::WaitFor;
using Phase = kx::LinkController::Phase;
using Commands = QList<QByteArray>;

namespace {

class LinkControllerTest : public ::testing::Test {
protected:
    const QDateTime pcNow{QDate(2024, 3, 5), QTime(12, 0, 30)};

    void SetUp() override
    {
        kxtest::EnsureQtApp();
        kx::ResetAppState();
        ASSERT_TRUE(dir.isValid());
        App().LogFilePath = dir.filePath("KXTLog.log");
        App().EmbeddedFirmwareVersion = "5255-3";
        services.clock.Set(pcNow);
        link = std::make_unique<LinkController>(view);
        // Short pacing keeps the tests quick; the reply wait only bounds silent ports.
        link->Ports().timings = kx::LinkTimings{1, 400, 0, 50};
        link->candidatePorts = [this] { return candidates; };
        view.userTextChanged = [this](const QString& t, int caret) { link->FilterUserName(t, caret); };
    }
    void TearDown() override
    {
        view.userTextChanged = nullptr;
        link.reset();
        sims.clear();
    }

    // A device whose clock agrees with the PC's.
    SimConfig Device(const QByteArray& model = "ARQ4", Kind kind = Kind::Locator)
    {
        SimConfig c;
        c.kind = kind;
        c.model = model;
        c.clock = pcNow;
        c.clockRunning = false;
        c.alarmZone = '2';
        return c;
    }
    SimHost& AddDevice(const SimConfig& c)
    {
        sims.push_back(std::make_unique<SimHost>(c));
        EXPECT_TRUE(sims.back()->Start());
        candidates << sims.back()->Path();
        return *sims.back();
    }
    bool WaitPhase(Phase p)
    {
        return WaitFor([&] { return link->CurrentPhase() == p; });
    }
    // Scans with this one device attached and accepts it.
    SimHost& Connect(const SimConfig& c)
    {
        SimHost& s = AddDevice(c);
        services.prompter.answers.push_back(Answer::Yes);
        link->RescanForDevice();
        EXPECT_TRUE(WaitPhase(Phase::Connected));
        return s;
    }
    QString LogText() const
    {
        QFile f(App().LogFilePath);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QStringList Shown() const { return services.prompter.Texts(); }

    kx::TestServices services;
    QTemporaryDir dir;
    kxtest::FakeLinkView view;
    std::unique_ptr<LinkController> link;
    std::vector<std::unique_ptr<SimHost>> sims;
    QStringList candidates;
};

TEST_F(LinkControllerTest, ScanPassesMissingAndSilentPortsAndConnectsTheLocator)
{
    candidates << "/dev/kx-missing-port";
    SimConfig silent = Device();
    silent.silent = true;
    SimHost& quiet = AddDevice(silent);
    SimConfig c = Device();
    c.user = "Jo_e Bloggs";
    SimHost& locator = AddDevice(c);
    services.prompter.answers = {Answer::Yes};

    link->RescanForDevice();
    EXPECT_FALSE(view.scanEnabled);
    ASSERT_TRUE(WaitPhase(Phase::Connected));

    EXPECT_EQ(quiet.Commands(), Commands{"#X"});
    EXPECT_EQ(locator.Commands(), (Commands{"#X", "#&Z", "#AE", "#FV"}));
    EXPECT_EQ(Shown(), QStringList{"Device type ARQ4, Serial Number 00012345. Use this connection?"});
    const QStringList expectedStatus = {
        "Looking for communications port. Please wait...",
        "Checking com port /dev/kx-missing-port...",
        "Port /dev/kx-missing-port not valid.",
        "Checking com port " + quiet.Path() + "...",
        "Checking com port " + locator.Path() + "...",
        "Port found...",
        "Using port number " + locator.Path(),
    };
    EXPECT_EQ(view.statusHistory.mid(view.statusHistory.indexOf(expectedStatus[0])), expectedStatus);
    EXPECT_EQ(view.statusColour, 0x404040u);

    EXPECT_EQ(view.model, "ARQ4");
    EXPECT_EQ(view.serialNo, "00012345");
    EXPECT_EQ(view.user, "Joe Bloggs");
    EXPECT_EQ(view.userChars, "- 22 -");
    EXPECT_EQ(view.firmware, "5255-3");
    EXPECT_TRUE(view.connected);
    EXPECT_FALSE(view.scanEnabled);
    EXPECT_EQ(view.lamp, 0x008000u);
    EXPECT_TRUE(view.transferAndConfigTabs);
    EXPECT_EQ(view.selectedTab, 1);
    EXPECT_TRUE(view.transferControls);
    EXPECT_TRUE(view.exportKml);
    EXPECT_EQ(App().ComPortName, locator.Path());
    EXPECT_EQ(App().DeviceKindText, "Locator");
    EXPECT_FALSE(App().IsTransmitter || App().IsSignalGenerator);
    EXPECT_FALSE(App().DeviceFound);
    EXPECT_EQ(App().FirmwareVersionReply, "5255-3");
    EXPECT_TRUE(link->Ports().mainPort.IsOpen());
    EXPECT_FALSE(link->Ports().probePort.IsOpen());
}

TEST_F(LinkControllerTest, DecliningTheFirstDeviceTakesTheSecond)
{
    SimConfig first = Device("EVN", Kind::Transmitter);
    first.serial = "T1";
    SimHost& tx = AddDevice(first);
    SimConfig second = Device("ERQ4");
    second.serial = "L2";
    second.user = "Second";
    SimHost& loc = AddDevice(second);
    services.prompter.answers = {Answer::No, Answer::Yes};

    link->RescanForDevice();
    ASSERT_TRUE(WaitPhase(Phase::Connected));
    EXPECT_EQ(Shown(), (QStringList{"Device type EVN, Serial Number T1. Use this connection?",
                                    "Device type ERQ4, Serial Number L2. Use this connection?"}));
    EXPECT_EQ(tx.Commands(), Commands{"#X"});
    EXPECT_EQ(loc.Commands(), (Commands{"#X", "#&Z", "#AE", "#FV"}));
    EXPECT_EQ(App().ComPortName, loc.Path());
    EXPECT_EQ(view.statusHistory.last(), "Using port number " + loc.Path());
    EXPECT_EQ(App().DeviceKindText, "Locator");
    EXPECT_FALSE(App().IsTransmitter);
    EXPECT_EQ(view.model, "ERQ4");
    EXPECT_EQ(view.serialNo, "L2");
    EXPECT_EQ(view.user, "Second");
}

TEST_F(LinkControllerTest, NoDeviceAsksToSearchAgain)
{
    SimConfig silent = Device();
    silent.silent = true;
    SimHost& quiet = AddDevice(silent);
    services.prompter.answers = {Answer::Yes, Answer::No};

    link->RescanForDevice();
    ASSERT_TRUE(WaitFor([&] { return Shown().size() == 2 && link->CurrentPhase() == Phase::Idle; }));
    EXPECT_EQ(Shown(), QStringList(2, "No Locator/Transmitter found. Search again?"));
    EXPECT_EQ(quiet.Commands(), (Commands{"#X", "#X"}));
    EXPECT_FALSE(view.connected);
    EXPECT_TRUE(view.scanEnabled);
    EXPECT_TRUE(App().ComPortName.isEmpty());
    EXPECT_FALSE(link->Ports().probePort.IsOpen());
}

TEST_F(LinkControllerTest, NoPortsAtAll)
{
    link->RescanForDevice();
    ASSERT_TRUE(WaitFor([&] { return !Shown().isEmpty(); }));
    EXPECT_EQ(Shown(), QStringList{"No Locator/Transmitter found. Search again?"});
    ASSERT_TRUE(WaitPhase(Phase::Idle));
    EXPECT_TRUE(view.scanEnabled);
}

TEST_F(LinkControllerTest, TransmittersAndGeneratorsThroughNoiseAndSplitReplies)
{
    struct Case {
        Kind kind;
        QByteArray model;
        QString kindText;
    };
    const Case cases[] = {{Kind::Transmitter, "EVN", "Transmitter"}, {Kind::SignalGenerator, "TKW", "TKW"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kindText.toStdString());
        SimConfig c = Device(k.model, k.kind);
        c.user = "RQ2 ARQ4 user";
        c.noise = QByteArray("\r\n\0\x11junk", 8);
        c.splitPieces = 2;
        c.splitGapMs = 60;
        SimHost& dev = Connect(c);
        EXPECT_EQ(App().DeviceKindText, k.kindText);
        EXPECT_EQ(App().IsTransmitter, k.kind == Kind::Transmitter);
        EXPECT_EQ(App().IsSignalGenerator, k.kind == Kind::SignalGenerator);
        EXPECT_EQ(view.model, k.model);
        EXPECT_EQ(view.user, "RQ2 ARQ4 user");
        EXPECT_FALSE(view.alarmDepthEnabled);
        EXPECT_FALSE(view.alarmLabelEnabled);
        EXPECT_FALSE(view.exportKml);
        EXPECT_EQ(dev.Commands(), (Commands{"#X", "#AE", "#FV"}));
        EXPECT_EQ(App().FirmwareVersionReply, "\r\n\x11junk#FVVer-5255-3");
        EXPECT_EQ(view.firmware, "\r\n\x11junk5255-3");
        link->SetConnectedState(false);
        candidates.clear();
    }
}

TEST_F(LinkControllerTest, UserNameDoesNotDecideTheKind)
{
    SimConfig c = Device("ARQ4");
    c.user = "EVN TKW RQ2";
    SimHost& dev = Connect(c);
    EXPECT_EQ(App().DeviceKindText, "Locator");
    EXPECT_FALSE(App().IsTransmitter || App().IsSignalGenerator);
    EXPECT_EQ(view.user, "EVN TKW RQ2");
    EXPECT_EQ(dev.Commands(), (Commands{"#X", "#&Z", "#AE", "#FV"}));
    EXPECT_TRUE(view.alarmDepthEnabled);
    EXPECT_TRUE(view.exportKml);
}

TEST_F(LinkControllerTest, AlarmZoneRepliesOfRq4Locators)
{
    struct Case {
        char reply;
        std::optional<int> selection;
        bool enabled;
    };
    const Case cases[] = {{'2', 2, true}, {'0', 0, true}, {'T', 4, true}, {'X', std::nullopt, false},
                          {'5', std::nullopt, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(1, k.reply));
        view.alarmSelection.reset();
        SimConfig c = Device("BRQ4");
        c.alarmZone = k.reply;
        Connect(c);
        EXPECT_EQ(view.alarmSelection, k.selection);
        EXPECT_EQ(view.alarmDepthEnabled, k.enabled);
        EXPECT_TRUE(view.alarmLabelEnabled);
        link->SetConnectedState(false);
        candidates.clear();
    }
}

TEST_F(LinkControllerTest, Rq2LocatorHasNoAlarmZoneAndNoFirmwareCheck)
{
    int checks = 0;
    link->checkFirmwareVersion = [&] {
        ++checks;
        return true;
    };
    SimHost& dev = Connect(Device("BRQ2"));
    EXPECT_EQ(dev.Commands(), (Commands{"#X", "#AE", "#FV"}));
    EXPECT_FALSE(view.alarmDepthEnabled);
    EXPECT_FALSE(view.alarmLabelEnabled);
    EXPECT_FALSE(view.exportKml);
    EXPECT_FALSE(view.alarmSelection.has_value());
    EXPECT_EQ(checks, 0);
}

TEST_F(LinkControllerTest, FirmwareCheckRunsForRq4WithTheProbePortOpen)
{
    int checks = 0;
    bool goOn = false;
    link->checkFirmwareVersion = [&] {
        ++checks;
        EXPECT_EQ(view.firmware, "5255-2");
        EXPECT_EQ(App().OfferedFirmwareVersion, "5255-3");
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

TEST_F(LinkControllerTest, NoDataModelKeepsTransferControlsDisabled)
{
    Connect(Device("ARQ4ND"));
    EXPECT_FALSE(view.transferControls);
    EXPECT_TRUE(App().NoDataDevice);
    link->SetConnectedState(false);
    candidates.clear();
    Connect(Device("ARQ4"));
    EXPECT_TRUE(view.transferControls);
    EXPECT_FALSE(App().NoDataDevice);
}

TEST_F(LinkControllerTest, ClockCheckAndCorrection)
{
    struct Case {
        const char* name;
        qint64 offsetSecs; // device minus PC
        bool stopped;
        Commands expected;
        QString logged;    // empty: nothing about the clock
        QString message;   // the message shown after accepting
    };
    const Case cases[] = {
        {"in step", 0, false, {"#X", "#&Z", "#AE", "#FV"}, {}, {}},
        {"3 minutes behind", -180, false, {"#X", "#&Z", "#AE", "#TS12:00:30", "#FV"},
         "adding 3 minute(s) to the Locator time.",
         kx::TimeCorrectionMessage("adding 3 minute(s) to the Locator time.", "Locator")},
        {"3 minutes ahead", 180, false, {"#X", "#&Z", "#AE", "#TS12:00:30", "#FV"},
         "subtracting 3 minute(s) from the Locator time.",
         kx::TimeCorrectionMessage("subtracting 3 minute(s) from the Locator time.", "Locator")},
        {"exactly 2 minutes behind", -120, false, {"#X", "#&Z", "#AE", "#FV"}, {}, {}},
        {"exactly 2 minutes ahead", 120, false, {"#X", "#&Z", "#AE", "#FV"}, {}, {}},
        {"a day behind", -86400, false, {"#X", "#&Z", "#AE", "#DS05/03/24", "#FV"},
         "adding 1 day(s) to the Locator date.",
         kx::DateCorrectionMessage("adding 1 day(s) to the Locator date.", "Locator")},
        {"stopped", -3600, true, {"#X", "#&Z", "#AE", "#TS12:00:30", "#FV"}, {}, kx::StoppedClockMessage()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QFile::remove(App().LogFilePath);
        services.prompter.shown.clear();
        SimConfig c = Device();
        c.clock = pcNow.addSecs(k.offsetSecs);
        c.clockStopped = k.stopped;
        SimHost& dev = Connect(c);
        EXPECT_EQ(dev.Commands(), k.expected);
        const QString log = LogText();
        if (k.logged.isEmpty()) {
            EXPECT_FALSE(log.contains("minute(s)") || log.contains("day(s)")) << log.toStdString();
        } else {
            EXPECT_TRUE(log.contains(kx::AppLogLine(pcNow, k.logged) + "\r\n")) << log.toStdString();
        }
        if (k.message.isEmpty()) {
            EXPECT_EQ(Shown().size(), 1);
        } else {
            EXPECT_EQ(Shown().value(1), k.message);
        }
        // The device now holds the PC's clock.
        QDateTime deviceNow;
        dev.Call([&](kx::sim::DeviceSim& d) { deviceNow = d.DeviceNow(); });
        if (k.expected.contains("#TS12:00:30")) {
            EXPECT_EQ(deviceNow.time(), pcNow.time());
        }
        link->SetConnectedState(false);
        candidates.clear();
    }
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
        link->SetConnectedState(false);
        candidates.clear();
    }
}

TEST_F(LinkControllerTest, SettingsButtonsSendExactBytes)
{
    SimHost& dev = Connect(Device("ARQ4"));
    dev.ClearCommands();

    link->SetDeviceDate();
    EXPECT_EQ(view.status, "Setting Date");
    link->SetDeviceTime();
    view.TypeUser("New User", 8);
    EXPECT_EQ(view.userChars, "- 24 -");
    link->SetDeviceUser();
    view.alarmSelection = 3;
    link->SetAlarmZoneDepth();
    view.alarmSelection = 0;
    link->SetAlarmZoneDepth();
    const Commands expected = {"#DS05/03/24", "#TS12:00:30", "#FTNew User" + QByteArray(24, ' '), "#&H3", "#&H0"};
    ASSERT_TRUE(WaitFor([&] { return dev.Commands().size() >= expected.size(); }));
    EXPECT_EQ(dev.Commands(), expected);
    ASSERT_TRUE(WaitFor([&] { return view.status == "Alarm Zone Depth set"; }));
    for (const char* s : {"Setting Date", "Date set", "Setting time", "Time set", "Setting User", "User Set",
                          "Setting Alarm Zone Depth"})
        EXPECT_TRUE(view.statusHistory.contains(s)) << s;
    EXPECT_EQ(App().DeviceUser, "New User" + QString(24, ' '));
    EXPECT_TRUE(LogText().contains(kx::AppLogLine(pcNow, "Date was set to: 05/03/24 Serial Number: 00012345") + "\r\n"));
    EXPECT_TRUE(LogText().contains(kx::AppLogLine(pcNow, "Time was set to: 12:00:30 Serial Number: 00012345") + "\r\n"));
    QByteArray identity;
    dev.Call([&](kx::sim::DeviceSim& d) { identity = d.IdentityReply(); });
    EXPECT_TRUE(identity.startsWith("#XNew User_"));

    // "Temp Off" cannot be set from here; no choice sends nothing either.
    dev.ClearCommands();
    services.prompter.shown.clear();
    view.alarmSelection = 4;
    link->SetAlarmZoneDepth();
    EXPECT_EQ(Shown(), QStringList{"Alarm Zone can only be temporarily disabled from the locator"});
    EXPECT_EQ(view.status, "Setting Alarm Zone Depth");
    view.alarmSelection.reset();
    link->SetAlarmZoneDepth();
    view.TypeUser("", 0);
    link->SetDeviceUser();
    ASSERT_TRUE(WaitFor([&] { return !dev.Commands().isEmpty(); }));
    EXPECT_EQ(dev.Commands(), Commands{"#FT" + QByteArray(32, ' ')});
}

TEST_F(LinkControllerTest, UserNameFilterAndCounter)
{
    Connect(Device());
    view.TypeUser("ab.cd", 3);
    EXPECT_EQ(view.user, "abcd");
    EXPECT_EQ(view.userCaret, 2);
    EXPECT_EQ(view.userChars, "- 28 -");
    view.TypeUser("a.b", 3); // pasted: only the last character is looked at
    EXPECT_EQ(view.user, "a.b");
    EXPECT_EQ(view.userChars, "- 29 -");
}

TEST_F(LinkControllerTest, DisconnectAsksFirst)
{
    Connect(Device());
    services.prompter.shown.clear();
    services.prompter.answers = {Answer::No};
    link->DisconnectDevice();
    EXPECT_TRUE(view.connected);
    EXPECT_TRUE(link->Ports().mainPort.IsOpen());

    services.prompter.answers = {Answer::Yes};
    link->DisconnectDevice();
    EXPECT_EQ(Shown(), (QStringList{"Are you sure you want to disconnect?", "Are you sure you want to disconnect?",
                                    "You may now disconnect the Locator from the USB port"}));
    EXPECT_FALSE(view.connected);
    EXPECT_TRUE(view.scanEnabled);
    EXPECT_FALSE(link->Ports().mainPort.IsOpen());
    EXPECT_TRUE(view.model.isEmpty() && view.serialNo.isEmpty() && view.user.isEmpty());
    EXPECT_EQ(view.userChars, "- 32 -");
    EXPECT_EQ(view.lamp, 0xC00000u);
    EXPECT_FALSE(view.transferAndConfigTabs);
    EXPECT_FALSE(view.dataFileButtons);
    EXPECT_TRUE(App().FirmwareVersionReply.isEmpty());
    EXPECT_EQ(link->CurrentPhase(), Phase::Idle);
}

TEST_F(LinkControllerTest, UnplugWhileConnected)
{
    SimHost& dev = Connect(Device());
    QSignalSpy lost(link.get(), &LinkController::deviceLost);
    dev.Unplug();
    ASSERT_TRUE(WaitFor([&] { return !view.connected; }));
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(link->CurrentPhase(), Phase::Idle);
    EXPECT_TRUE(view.scanEnabled);
    EXPECT_EQ(view.lamp, 0xC00000u);
    EXPECT_TRUE(view.model.isEmpty());
    EXPECT_FALSE(view.transferAndConfigTabs);
    EXPECT_FALSE(link->Ports().mainPort.IsOpen());
    EXPECT_EQ(Shown().last(), "The connection to the Locator on port " + dev.Path() +
                                  " was lost.\r\n\r\nPlease reconnect it and click Scan.");
    // The settings buttons do nothing now.
    link->SetDeviceDate();
    EXPECT_EQ(view.status, "");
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
