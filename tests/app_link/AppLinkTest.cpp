// End to end on the real main window: the program's assembly with its frmMain (offscreen), simulated
// devices on pseudo-terminals, and the user's clicks and typing. Scan, connect sequence, device
// settings, disconnecting and losing the device, read off the window's own controls.
#include "app_link/AppEndToEnd.h"
#include "common/Keyboard.h"

#include "core/AppLog.h"
#include "link/Protocol.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QPushButton>
#include <QTabBar>

using kx::Answer;
using kx::App;
using kx::frmMain;
using namespace kxtest;

namespace {

class AppLinkTest : public kxtest::AppEndToEndTest {
protected:
    // Disconnect and a lost device also take the current data file's buttons away, and what the
    // device answered (its alarm zone depth) goes with it.
    void ExpectDataFileButtonsOff()
    {
        for (QWidget* off : std::initializer_list<QWidget*>{W().lblAnalyse, W().lblExportCSV, W().lblExportKML,
                                                            W().lblGPSPlotter})
            EXPECT_FALSE(OwnEnabled(off)) << off->objectName().toStdString();
        EXPECT_EQ(W().cboAlarmZoneDepth->currentIndex(), -1) << W().cboAlarmZoneDepth->currentText().toStdString();
    }
    // A row of the clock tables: a device whose clock reads deviceClock connected while the PC's
    // reads pc, the commands it received, and the log's line about the clock (none when logged
    // is empty).
    SimHost& ConnectClockRow(const QDateTime& pc, const QDateTime& deviceClock, bool stopped,
                             const Commands& expected, const QString& logged)
    {
        services.clock.Set(pc);
        QFile::remove(App().LogFilePath);
        services.prompter.shown.clear();
        SimConfig c = Device();
        c.clock = deviceClock;
        c.clockStopped = stopped;
        SimHost& dev = Connect(c);
        EXPECT_EQ(dev.Commands(), expected);
        const QString log = LogText();
        if (logged.isEmpty()) {
            EXPECT_FALSE(log.contains("minute(s)") || log.contains("day(s)")) << log.toStdString();
        } else {
            EXPECT_TRUE(log.contains(kx::AppLogLine(pc, logged) + "\r\n")) << log.toStdString();
        }
        return dev;
    }
};

TEST_F(AppLinkTest, ScanPassesMissingAndSilentPortsAndConnectsTheLocator)
{
    // Named per process: the serial layer's lock file of another test run must not make it busy.
    const QString missing = "/dev/kx-missing-port-" + QString::number(QCoreApplication::applicationPid());
    candidates << missing;
    SimConfig silent = Device();
    silent.silent = true;
    SimHost& quiet = AddDevice(silent);
    SimConfig c = Device();
    c.user = "Jo_e Bloggs.";
    SimHost& locator = AddDevice(c);
    services.prompter.answers = {Answer::Yes};

    Scan();
    EXPECT_FALSE(W().lblrescan->isEnabled());
    ASSERT_TRUE(WaitPhase(Phase::Connected));

    EXPECT_EQ(quiet.Commands(), Commands{"#X"});
    EXPECT_EQ(locator.Commands(), (Commands{"#X", "#&Z", "#AE", "#FV"}));
    EXPECT_EQ(Shown(), QStringList{"Device type ARQ4, Serial Number 00012345. Use this connection?"});
    const QStringList expectedStatus = {
        "Looking for communications port. Please wait...",
        "Checking com port " + missing + "...",
        "Port " + missing + " not valid.",
        "Checking com port " + quiet.Path() + "...",
        "Checking com port " + locator.Path() + "...",
        "Port found...",
        "Using port number " + locator.Path(),
    };
    const qsizetype from = statusHistory.indexOf(expectedStatus[0]);
    ASSERT_GE(from, 0);
    EXPECT_EQ(statusHistory.mid(from), expectedStatus);
    EXPECT_EQ(statusColours.mid(from), (QList<QColor>{kRed, kRed, kRed, kRed, kRed, kDarkGrey, kDarkGrey}));
    EXPECT_EQ(StatusShown(), "Using port number " + locator.Path());

    frmMain& w = W();
    EXPECT_EQ(w.lblModel->text(), "ARQ4");
    EXPECT_EQ(w.lblSerialNo->text(), "00012345");
    // A name the program puts in the box is not filtered: the device's "." stays.
    EXPECT_EQ(w.txtUser->text(), "Joe Bloggs.");
    EXPECT_EQ(w.lblUserChars->text(), "- 21 -");
    EXPECT_EQ(w.lblFirmwareVersion->text(), "5255-3");
    ExpectConnectedWindow();
    EXPECT_EQ(w.tabstrip->currentIndex(), frmMain::TabTransfer);
    EXPECT_TRUE(OwnEnabled(Control<QGroupBox>("Frame2")));
    // No data file yet: nothing to export, whatever the device can do.
    for (QWidget* off : std::initializer_list<QWidget*>{w.lblAnalyse, w.lblExportCSV, w.lblExportKML, w.lblGPSPlotter})
        EXPECT_FALSE(OwnEnabled(off)) << off->objectName().toStdString();
    EXPECT_TRUE(OwnEnabled(w.lblAlarmZoneDepth));
    EXPECT_TRUE(OwnEnabled(w.cboAlarmZoneDepth));
    EXPECT_TRUE(OwnEnabled(w.lblSetAlarmZoneDepth));
    EXPECT_EQ(w.cboAlarmZoneDepth->currentText(), "20cm");

    const kx::LinkState& device = Link().State();
    EXPECT_EQ(device.portName, locator.Path());
    EXPECT_EQ(device.kindText, "Locator");
    EXPECT_FALSE(device.Transmitter());
    EXPECT_FALSE(device.deviceFound);
    EXPECT_EQ(device.firmwareVersionReply, "5255-3");
    EXPECT_EQ(App().FirmwareVersionReply, "5255-3"); // the About window's copy
    EXPECT_TRUE(Link().Ports().mainPort.IsOpen());
    EXPECT_FALSE(Link().Ports().probePort.IsOpen());
}

TEST_F(AppLinkTest, DecliningTheFirstDeviceTakesTheSecond)
{
    SimConfig first = Device("EVN", Kind::Transmitter);
    first.serial = "T1";
    SimHost& tx = AddDevice(first);
    SimConfig second = Device("ERQ4");
    second.serial = "L2";
    second.user = "Second";
    SimHost& loc = AddDevice(second);
    services.prompter.answers = {Answer::No, Answer::Yes};

    Scan();
    ASSERT_TRUE(WaitPhase(Phase::Connected));
    EXPECT_EQ(Shown(), (QStringList{"Device type EVN, Serial Number T1. Use this connection?",
                                    "Device type ERQ4, Serial Number L2. Use this connection?"}));
    EXPECT_EQ(tx.Commands(), Commands{"#X"});
    EXPECT_EQ(loc.Commands(), (Commands{"#X", "#&Z", "#AE", "#FV"}));
    EXPECT_EQ(Link().State().portName, loc.Path());
    EXPECT_EQ(StatusShown(), "Using port number " + loc.Path());
    EXPECT_EQ(Link().State().kindText, "Locator");
    EXPECT_NE(Link().State().kind, kx::DeviceKind::Transmitter);
    EXPECT_EQ(W().lblModel->text(), "ERQ4");
    EXPECT_EQ(W().lblSerialNo->text(), "L2");
    EXPECT_EQ(W().txtUser->text(), "Second");
    // The declined transmitter had switched the alarm zone off; the locator has it. KML export
    // stays off: there is no data file.
    EXPECT_TRUE(OwnEnabled(W().cboAlarmZoneDepth));
    EXPECT_FALSE(OwnEnabled(W().lblExportKML));
    ExpectConnectedWindow();
}

TEST_F(AppLinkTest, NoDeviceAsksToSearchAgain)
{
    SimConfig silent = Device();
    silent.silent = true;
    SimHost& quiet = AddDevice(silent);
    services.prompter.answers = {Answer::Yes, Answer::No};

    Scan();
    ASSERT_TRUE(WaitFor([&] { return Shown().size() == 2 && Link().CurrentPhase() == Phase::Idle; }));
    EXPECT_EQ(Shown(), QStringList(2, "No Locator/Transmitter found. Search again?"));
    EXPECT_EQ(quiet.Commands(), (Commands{"#X", "#X"}));
    EXPECT_TRUE(Link().State().portName.isEmpty());
    EXPECT_FALSE(Link().Ports().probePort.IsOpen());
    // Back where it started: the scan closed each port itself, so nothing was cleared or turned dark.
    frmMain& w = W();
    EXPECT_TRUE(w.lblrescan->isEnabled());
    for (QWidget* off : std::initializer_list<QWidget*>{w.lblDisconnect, w.lblDownloadByDate, w.lblSetDate,
                                                        w.lblSetTime, w.lblSetUser, w.txtUser})
        EXPECT_FALSE(OwnEnabled(off));
    EXPECT_EQ(Lamp(), kStartLamp);
    EXPECT_EQ(w.lblUserChars->text(), "-32 left-");
    EXPECT_FALSE(w.tabstrip->isTabEnabled(frmMain::TabTransfer));
    // The status no longer says a port is being checked.
    EXPECT_EQ(StatusShown(), "No Locator/Transmitter found.");
    EXPECT_EQ(StatusColour(), kRed);
}

TEST_F(AppLinkTest, TransmittersAndGeneratorsThroughNoiseAndSplitReplies)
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
        EXPECT_EQ(Link().State().kindText, k.kindText);
        EXPECT_EQ(Link().State().kind == kx::DeviceKind::Transmitter, k.kind == Kind::Transmitter);
        EXPECT_EQ(Link().State().kind == kx::DeviceKind::SignalGenerator, k.kind == Kind::SignalGenerator);
        EXPECT_EQ(W().lblModel->text(), k.model);
        EXPECT_EQ(W().txtUser->text(), "RQ2 ARQ4 user");
        for (QWidget* off : std::initializer_list<QWidget*>{W().cboAlarmZoneDepth, W().lblSetAlarmZoneDepth,
                                                            W().lblAlarmZoneDepth, W().lblExportKML})
            EXPECT_FALSE(OwnEnabled(off));
        EXPECT_EQ(dev.Commands(), (Commands{"#X", "#AE", "#FV"}));
        EXPECT_EQ(Link().State().firmwareVersionReply, "\r\n\x11junk#FVVer-5255-3");
        // The field shows no line ends or control characters; the reply itself is kept whole.
        EXPECT_EQ(W().lblFirmwareVersion->text(), "junk5255-3");
        ExpectConnectedWindow();
        NextRow();
    }
}

TEST_F(AppLinkTest, AlarmZoneRepliesOfRq4Locators)
{
    struct Case {
        char reply;
        QString selected; // empty: no entry
        bool enabled;
    };
    const Case cases[] = {{'2', "20cm", true}, {'0', "0ff", true}, {'T', "Temp Off", true}, {'X', {}, false},
                          {'5', {}, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(1, k.reply));
        W().cboAlarmZoneDepth->setCurrentIndex(-1);
        SimConfig c = Device("BRQ4");
        c.alarmZone = k.reply;
        Connect(c);
        EXPECT_EQ(W().cboAlarmZoneDepth->currentText(), k.selected);
        EXPECT_EQ(OwnEnabled(W().cboAlarmZoneDepth), k.enabled);
        EXPECT_EQ(OwnEnabled(W().lblSetAlarmZoneDepth), k.enabled);
        EXPECT_TRUE(OwnEnabled(W().lblAlarmZoneDepth));
        NextRow();
    }
}

TEST_F(AppLinkTest, Rq2LocatorHasNoAlarmZoneAndNoFirmwareCheck)
{
    // The program's own host, with its firmware check counted instead of run.
    struct CountingHost : kx::LinkHost {
        explicit CountingHost(kx::LinkHost& program) : program(program) {}
        QString CarriedFirmwareVersion() const override { return program.CarriedFirmwareVersion(); }
        bool CheckFirmwareVersion() override
        {
            ++checks;
            return true;
        }
        QString EndWorkOnLoss() override { return program.EndWorkOnLoss(); }
        kx::LinkHost& program;
        int checks = 0;
    };
    kx::LinkHost* const programHost = Link().Host();
    ASSERT_TRUE(programHost);
    CountingHost counting(*programHost);
    Link().SetHost(&counting);
    SimHost& dev = Connect(Device("BRQ2"));
    EXPECT_EQ(dev.Commands(), (Commands{"#X", "#AE", "#FV"}));
    for (QWidget* off : std::initializer_list<QWidget*>{W().cboAlarmZoneDepth, W().lblSetAlarmZoneDepth,
                                                        W().lblAlarmZoneDepth, W().lblExportKML})
        EXPECT_FALSE(OwnEnabled(off));
    EXPECT_EQ(W().cboAlarmZoneDepth->currentIndex(), -1);
    EXPECT_EQ(counting.checks, 0);
    Link().SetHost(programHost);
}

TEST_F(AppLinkTest, NoDataModelKeepsTransferControlsDisabled)
{
    Connect(Device("ARQ4ND"));
    EXPECT_TRUE(Link().State().noDataDevice);
    for (QWidget* off : std::initializer_list<QWidget*>{Control<QGroupBox>("Frame2"), Control<QLabel>("lblDTPSelectRange"),
                                                        Control<QLabel>("lblDTPStart"), Control<QLabel>("lblDTPEnd"),
                                                        W().dtpStart, W().dtpEnd})
        EXPECT_FALSE(OwnEnabled(off));
    EXPECT_FALSE(W().lblDownloadByDate->isEnabled());
    NextRow();
    // The next Scan forgets the flag.
    Connect(Device("ARQ4"));
    EXPECT_FALSE(Link().State().noDataDevice);
    EXPECT_TRUE(OwnEnabled(Control<QGroupBox>("Frame2")));
    EXPECT_TRUE(W().lblDownloadByDate->isEnabled());
}

TEST_F(AppLinkTest, ClockCheckAndCorrection)
{
    struct Case {
        const char* name;
        qint64 offsetSecs; // device minus PC
        bool stopped;
        QDate date; // the device's date when it is set apart, else the PC's shifted by the offset
        Commands expected;
        QString logged;  // empty: nothing about the clock
        QString message; // the message shown after accepting
    };
    const Case cases[] = {
        {"in step", 0, false, {}, {"#X", "#&Z", "#AE", "#FV"}, {}, {}},
        {"3 minutes behind", -180, false, {}, {"#X", "#&Z", "#AE", "#TS12:00:30", "#FV"},
         "adding 3 minute(s) to the Locator time.",
         kx::TimeCorrectionMessage("adding 3 minute(s) to the Locator time.", "Locator")},
        {"3 minutes ahead", 180, false, {}, {"#X", "#&Z", "#AE", "#TS12:00:30", "#FV"},
         "subtracting 3 minute(s) from the Locator time.",
         kx::TimeCorrectionMessage("subtracting 3 minute(s) from the Locator time.", "Locator")},
        {"exactly 2 minutes behind", -120, false, {}, {"#X", "#&Z", "#AE", "#FV"}, {}, {}},
        {"exactly 2 minutes ahead", 120, false, {}, {"#X", "#&Z", "#AE", "#FV"}, {}, {}},
        {"a day behind", -86400, false, {}, {"#X", "#&Z", "#AE", "#DS05/03/24", "#FV"},
         "adding 1 day(s) to the Locator date.",
         kx::DateCorrectionMessage("adding 1 day(s) to the Locator date.", "Locator")},
        {"stopped", -3600, true, {}, {"#X", "#&Z", "#AE", "#TS12:00:30", "#FV"}, {}, kx::StoppedClockMessage()},
        // A two-digit device year of 30 to 99 is in the 1900s, 00 to 29 in the 2000s.
        {"a 1999 date", 0, false, QDate(1999, 12, 31), {"#X", "#&Z", "#AE", "#DS05/03/24", "#FV"},
         "adding 8831 day(s) to the Locator date.",
         kx::DateCorrectionMessage("adding 8831 day(s) to the Locator date.", "Locator")},
        {"a 1930 date", 0, false, QDate(1930, 3, 5), {"#X", "#&Z", "#AE", "#DS05/03/24", "#FV"},
         "adding 34334 day(s) to the Locator date.",
         kx::DateCorrectionMessage("adding 34334 day(s) to the Locator date.", "Locator")},
        {"a 2029 date", 0, false, QDate(2029, 3, 5), {"#X", "#&Z", "#AE", "#DS05/03/24", "#FV"},
         "subtracting 1826 day(s) from the Locator date.",
         kx::DateCorrectionMessage("subtracting 1826 day(s) from the Locator date.", "Locator")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SimHost& dev =
            ConnectClockRow(pcNow, k.date.isValid() ? QDateTime(k.date, pcNow.time()) : pcNow.addSecs(k.offsetSecs),
                            k.stopped, k.expected, k.logged);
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
        if (k.expected.contains("#DS05/03/24")) {
            EXPECT_EQ(deviceNow.date(), pcNow.date());
        }
        ExpectConnectedWindow();
        NextRow();
    }
}

// Date and time are one reading: a device a little behind or ahead across midnight is not a day
// and 1438 minutes out.
TEST_F(AppLinkTest, ClockCheckAcrossMidnight)
{
    struct Case {
        const char* name;
        QDateTime pc, device;
        Commands expected;
        QString logged; // empty: nothing about the clock
    };
    const QDate d(2024, 3, 5);
    const Commands none = {"#X", "#&Z", "#AE", "#FV"};
    const Case cases[] = {
        {"2 minutes behind", {d, QTime(0, 1)}, {d.addDays(-1), QTime(23, 59)}, none, {}},
        {"20 seconds behind", {d, QTime(0, 0, 10)}, {d.addDays(-1), QTime(23, 59, 50)}, none, {}},
        {"2 minutes ahead", {d.addDays(-1), QTime(23, 59)}, {d, QTime(0, 1)}, none, {}},
        {"5 minutes behind", {d, QTime(0, 3)}, {d.addDays(-1), QTime(23, 58)},
         {"#X", "#&Z", "#AE", "#TS00:03:00", "#DS05/03/24", "#FV"}, "adding 5 minute(s) to the Locator time."},
        {"5 minutes ahead", {d.addDays(-1), QTime(23, 58)}, {d, QTime(0, 3)},
         {"#X", "#&Z", "#AE", "#TS23:58:00", "#DS04/03/24", "#FV"}, "subtracting 5 minute(s) from the Locator time."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SimHost& dev = ConnectClockRow(k.pc, k.device, false, k.expected, k.logged);
        const QString log = LogText();
        if (k.logged.isEmpty()) {
            EXPECT_EQ(Shown().size(), 1);
        } else {
            EXPECT_FALSE(log.contains("day(s)")) << log.toStdString();
            EXPECT_EQ(Shown().size(), 2);
            EXPECT_EQ(Shown().value(1), kx::TimeCorrectionMessage(k.logged, "Locator"));
            QDateTime deviceNow;
            dev.Call([&](kx::sim::DeviceSim& s) { deviceNow = s.DeviceNow(); });
            EXPECT_EQ(deviceNow, k.pc);
        }
        ExpectConnectedWindow();
        NextRow();
    }
}

TEST_F(AppLinkTest, SettingsButtonsSendExactBytes)
{
    SimHost& dev = Connect(Device("ARQ4"));
    dev.ClearCommands();
    frmMain& w = W();

    Click(w.lblSetDate);
    EXPECT_EQ(w.tabstrip->currentIndex(), frmMain::TabDeviceConfig);
    EXPECT_EQ(StatusShown(), "Setting Date");
    Click(w.lblSetTime);
    TypeUser("New User");
    EXPECT_EQ(w.txtUser->text(), "New User");
    EXPECT_EQ(w.lblUserChars->text(), "- 24 -");
    Click(w.lblSetUser);
    w.cboAlarmZoneDepth->setCurrentIndex(3); // "30cm"
    Click(w.lblSetAlarmZoneDepth);
    w.cboAlarmZoneDepth->setCurrentIndex(0); // "0ff"
    Click(w.lblSetAlarmZoneDepth);
    const Commands expected = {"#DS05/03/24", "#TS12:00:30", "#FTNew User" + QByteArray(24, ' '), "#&H3", "#&H0"};
    ASSERT_TRUE(WaitFor([&] { return dev.Commands().size() >= expected.size(); }));
    EXPECT_EQ(dev.Commands(), expected);
    ASSERT_TRUE(WaitFor([&] { return StatusShown() == "Alarm Zone Depth set"; }));
    for (const char* s : {"Setting Date", "Date set", "Setting time", "Time set", "Setting User", "User Set",
                          "Setting Alarm Zone Depth"})
        EXPECT_TRUE(statusHistory.contains(s)) << s;
    EXPECT_EQ(Link().State().identity.user, "New User" + QString(24, ' '));
    EXPECT_TRUE(LogText().contains(kx::AppLogLine(pcNow, "Date was set to: 05/03/24 Serial Number: 00012345") + "\r\n"));
    EXPECT_TRUE(LogText().contains(kx::AppLogLine(pcNow, "Time was set to: 12:00:30 Serial Number: 00012345") + "\r\n"));
    QByteArray identity;
    dev.Call([&](kx::sim::DeviceSim& d) { identity = d.IdentityReply(); });
    EXPECT_TRUE(identity.startsWith("#XNew User_"));

    // "Temp Off" cannot be set from here; no choice sends nothing either; an empty name is all blanks.
    dev.ClearCommands();
    services.prompter.shown.clear();
    w.cboAlarmZoneDepth->setCurrentIndex(4);
    Click(w.lblSetAlarmZoneDepth);
    EXPECT_EQ(Shown(), QStringList{"Alarm Zone can only be temporarily disabled from the locator"});
    EXPECT_EQ(StatusShown(), "Setting Alarm Zone Depth");
    w.cboAlarmZoneDepth->setCurrentIndex(-1);
    Click(w.lblSetAlarmZoneDepth);
    TypeUser("");
    EXPECT_EQ(w.lblUserChars->text(), "- 32 -");
    Click(w.lblSetUser);
    ASSERT_TRUE(WaitFor([&] { return !dev.Commands().isEmpty(); }));
    EXPECT_EQ(dev.Commands(), Commands{"#FT" + QByteArray(32, ' ')});
}

TEST_F(AppLinkTest, UserNameFilterAndCounter)
{
    Connect(Device());
    QLineEdit* user = W().txtUser;
    TypeUser("abcd");
    EXPECT_EQ(W().lblUserChars->text(), "- 28 -");
    // A "." typed in the middle goes again and the caret stays where it was.
    user->setCursorPosition(2);
    QTest::keyClicks(user, ".");
    EXPECT_EQ(user->text(), "abcd");
    EXPECT_EQ(user->cursorPosition(), 2);
    EXPECT_EQ(W().lblUserChars->text(), "- 28 -");
    QTest::keyClicks(user, "/x");
    EXPECT_EQ(user->text(), "abxcd");
    EXPECT_EQ(W().lblUserChars->text(), "- 27 -");
    // Pasted: only the character before the caret is looked at.
    user->clear();
    user->insert("a.b");
    EXPECT_EQ(user->text(), "a.b");
    EXPECT_EQ(W().lblUserChars->text(), "- 29 -");
    user->insert(":");
    EXPECT_EQ(user->text(), "a.b");
    EXPECT_EQ(W().lblUserChars->text(), "- 29 -");
}

TEST_F(AppLinkTest, DisconnectAsksFirst)
{
    Connect(Device());
    ASSERT_EQ(W().cboAlarmZoneDepth->currentText(), "20cm");
    services.prompter.shown.clear();
    services.prompter.answers = {Answer::No};
    Click(W().lblDisconnect);
    ExpectConnectedWindow();
    EXPECT_TRUE(Link().Ports().mainPort.IsOpen());

    services.prompter.answers = {Answer::Yes};
    Click(W().lblDisconnect);
    EXPECT_EQ(Shown(), (QStringList{"Are you sure you want to disconnect?", "Are you sure you want to disconnect?",
                                    "You may now disconnect the Locator from the USB port"}));
    ExpectDisconnectedWindow();
    ExpectDataFileButtonsOff();
    EXPECT_TRUE(Link().State().firmwareVersionReply.isEmpty());
    EXPECT_TRUE(App().FirmwareVersionReply.isEmpty());
}

// The keyboard alone: Tab from the page tabs reaches Scan and Space scans and connects; back on
// the page tabs, Left turns to "Connect", where Tab reaches Disconnect (Scan is passed over now),
// and Enter there disconnects.
TEST_F(AppLinkTest, KeyboardAloneScansConnectsAndDisconnects)
{
    AddDevice(Device());
    services.prompter.answers = {Answer::Yes};
    kx::test::ShowActive(W());
    QTabBar* tabs = W().tabstrip->tabBar();
    tabs->setFocus(Qt::TabFocusReason);
    QTest::keyClick(W().focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(W().focusWidget(), W().lblrescan);
    QTest::keyClick(W().focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(WaitPhase(Phase::Connected));
    ExpectConnectedWindow();

    const std::vector<QWidget*> chain = kx::test::TabChain(W());
    ASSERT_EQ(std::count(chain.begin(), chain.end(), tabs), 1);
    for (size_t i = 0; i < 3 * chain.size() && W().focusWidget() != tabs; ++i)
        QTest::keyClick(W().focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(W().focusWidget(), tabs);
    while (W().tabstrip->currentIndex() > frmMain::TabConnect) QTest::keyClick(tabs, Qt::Key_Left);
    QTest::keyClick(tabs, Qt::Key_Tab);
    ASSERT_EQ(W().focusWidget(), W().lblDisconnect);
    services.prompter.answers = {Answer::Yes};
    QTest::keyClick(W().focusWidget(), Qt::Key_Return);
    ExpectDisconnectedWindow();
}

TEST_F(AppLinkTest, UnplugWhileConnected)
{
    SimHost& dev = Connect(Device());
    W().lblMonitor->setText("last block");
    dev.Unplug();
    ASSERT_TRUE(WaitFor([&] { return Shown().size() == 2; }));
    EXPECT_EQ(Shown().last(), "The connection to the Locator on port " + dev.Path() +
                                  " was lost.\r\n\r\nPlease reconnect it and click Scan.");
    ExpectDisconnectedWindow();
    ExpectDataFileButtonsOff();
    EXPECT_TRUE(StatusShown().isEmpty());
    // The device commands are out of reach, and the next Scan finds nothing.
    services.prompter.answers = {Answer::No};
    Scan();
    ASSERT_TRUE(WaitFor([&] { return Shown().size() == 3 && Link().CurrentPhase() == Phase::Idle; }))
        << Shown().join(" | ").toStdString() << "; phase " << int(Link().CurrentPhase());
    EXPECT_EQ(Shown().last(), "No Locator/Transmitter found. Search again?");
}

// Start-up, opening a file and the device's power-down all switch the window through
// frmMain::SetConnectedState: it reaches the ports, and ends a scan under way too.
TEST_F(AppLinkTest, TheWindowsDisconnectGoesThroughTheLink)
{
    Connect(Device());
    W().SetConnectedState(false);
    ExpectDisconnectedWindow();

    NextRow();
    SimConfig silent = Device();
    silent.silent = true;
    AddDevice(silent);
    // The scan waits on the silent port until the window ends it: a short wait could be over
    // before a test slowed by a busy machine looks.
    Link().Ports().timings.probeReplyWaitMs = 120000;
    Scan();
    ASSERT_TRUE(WaitFor([&] { return Link().Ports().probePort.IsOpen(); }));
    W().SetConnectedState(false);
    EXPECT_EQ(Link().CurrentPhase(), Phase::Idle);
    EXPECT_FALSE(Link().Ports().probePort.IsOpen());
    EXPECT_TRUE(W().lblrescan->isEnabled());
}

TEST_F(AppLinkTest, ExitClosesTheMainPort)
{
    Connect(Device());
    bool ended = false;
    QObject::connect(&W(), &kx::frmMain::programEnded, &W(), [&] { ended = true; });
    ASSERT_TRUE(W().ExitProgram());
    EXPECT_TRUE(ended);
    EXPECT_FALSE(Link().Ports().mainPort.IsOpen());
}

} // namespace
