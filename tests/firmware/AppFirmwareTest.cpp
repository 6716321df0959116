// The firmware update end to end on the real main window: a locator on a pseudo-terminal with
// kxsim's loader, the connect sequence's version check, the programming window shown modally and
// the program's end. The window is driven by a script of steps that runs while it is modal.
#include "app_link/AppEndToEnd.h"

#include "LoaderSim.h"
#include "TekHex.h"
#include "app/MainFirmware.h"
#include "firmware/FirmwareImage.h"
#include "firmware/frmFWUpdate.h"

#include <QFile>
#include <QProgressBar>
#include <QPushButton>

#include <deque>

using kx::Answer;
using kx::App;
using kx::frmFWUpdate;
using kx::LoaderExchange;
using kx::sim::LoaderOptions;
using kx::sim::LoaderSim;
using namespace kxtest;

namespace {

class AppFirmwareTest : public kxtest::AppEndToEndTest {
protected:
    void SetUp() override
    {
        AppEndToEndTest::SetUp();
        if (HasFatalFailure()) return;
        image = kx::fwgen::SyntheticImage(299);
        Carry("5255-3", image);
        program->Firmware().updaterTimings = {1500, 3000, 3000};
        QObject::connect(&W(), &kx::frmMain::programEnded, &W(), [this] { ended = true; });
        script.setInterval(1);
        QObject::connect(&script, &QTimer::timeout, [this] { Step(); });
    }
    void TearDown() override
    {
        script.stop();
        kx::RestoreCarriedFirmwareForTests();
        AppEndToEndTest::TearDown();
    }

    SimHost& AddLocator(const QByteArray& firmware, const LoaderOptions& o = {})
    {
        kx::sim::SimConfig c = Device("ARQ4");
        c.firmware = firmware;
        SimHost& s = AddDevice(c);
        s.Call([&](kx::sim::DeviceSim& d) { loader = kx::sim::AddLoader(d, o); });
        return s;
    }

    // The program carries this image, as a build with it does: its lines, and its version among
    // the program values the windows show.
    static void Carry(const QString& version, const std::vector<QByteArray>& lines)
    {
        kx::SetCarriedFirmwareForTests(version, lines);
        kx::App().EmbeddedFirmwareVersion = version;
    }

    frmFWUpdate* Updater() { return program->Firmware().Updater(); }
    bool UpdaterShown() { return Updater() && Updater()->isVisible(); }

    // Steps run in order, each once its condition holds, from a timer that keeps running inside
    // the modal window's event loop.
    void Then(std::function<bool()> when, std::function<void()> what) { steps.push_back({when, what}); }
    void Step()
    {
        if (steps.empty()) return;
        if (!steps.front().first()) return;
        auto what = steps.front().second;
        steps.pop_front();
        what();
    }
    // Scans, accepts the locator and lets the script run; true once the connect sequence has ended
    // (connected, not connected or the program ended) and every step has run.
    bool ScanAndRun(std::initializer_list<Answer> answers)
    {
        services.prompter.answers = answers;
        script.start();
        Scan();
        const bool done = WaitFor(
            [&] {
                return steps.empty() && !Updater() &&
                       (ended || Link().CurrentPhase() == Phase::Connected || Link().CurrentPhase() == Phase::Idle);
            },
            60000);
        // A window left open by a failed expectation must not hang the test.
        if (Updater()) Updater()->done(0);
        return done;
    }
    // Watches the window's exchange from the moment it is shown.
    void WatchUpdater()
    {
        Then([this] { return UpdaterShown(); },
             [this] {
                 frmFWUpdate& u = *Updater();
                 shownVersion = u.lblVersion->text();
                 shownStatus = u.lblStatus->text();
                 QObject::connect(&u.exchange, &LoaderExchange::stateChanged,
                                  [this](LoaderExchange::State s) { states << s; });
                 QObject::connect(&u.exchange, &LoaderExchange::received,
                                  [this](const QByteArray& text) { heard += text; });
                 QObject::connect(&u.exchange, &LoaderExchange::progress, [this, &u](int written, int count) {
                     lastProgress = {written, count};
                     barMaximum = u.ProgressBar1->maximum();
                 });
             });
    }
    void ClickUpgrade()
    {
        Then([this] { return UpdaterShown() && Updater()->lblProgram->isEnabled(); },
             [this] { QTest::mouseClick(Updater()->lblProgram, Qt::LeftButton); });
    }
    bool Failed() { return Updater() && Updater()->exchange.CurrentState() == LoaderExchange::State::Failed; }

    std::vector<QByteArray> image;
    LoaderSim* loader = nullptr;
    bool ended = false;
    QTimer script;
    std::deque<std::pair<std::function<bool()>, std::function<void()>>> steps;
    QString shownVersion, shownStatus;
    QList<LoaderExchange::State> states;
    QByteArray heard;
    std::pair<int, int> lastProgress{-1, -1};
    int barMaximum = -1;
};

const QString kQuestion = "Newer firmware available.\r\nYou must update to continue using the Toolkit with this "
                          "locator.\r\n\r\nUpdate?\r\n\r\nCurrent version: 5255-2\r\nNew version: 5255-3";
const QString kSuccess = "The firmware update was successful.\r\nPlease click OK, restart the Toolkit and disconnect "
                         "then reconnect the USB cable.\r\nClick OK and the Toolkit will close.";

TEST_F(AppFirmwareTest, OlderLocatorIsUpdatedAndTheProgramEnds)
{
    SimHost& locator = AddLocator("5255-2");
    WatchUpdater();
    ClickUpgrade();
    ASSERT_TRUE(ScanAndRun({Answer::Yes, Answer::Yes}));

    EXPECT_TRUE(ended);
    EXPECT_EQ(Shown(), (QStringList{"Device type ARQ4, Serial Number 00012345. Use this connection?", kQuestion,
                                    kSuccess}));
    EXPECT_EQ(shownVersion, "Programming version: 5255-3");
    EXPECT_EQ(shownStatus, "Ready...");
    // Every record arrived, in order, and the locator's loader found them good.
    EXPECT_EQ(loader->CurrentState(), LoaderSim::State::Complete);
    EXPECT_EQ(loader->Lines(), image);
    EXPECT_EQ(loader->Runs(), 1);
    EXPECT_EQ(locator.Commands(), (kxtest::Commands{"#X", "#&Z", "#AE", "#FV", "#@!"}));
    EXPECT_EQ(states, (QList<LoaderExchange::State>{LoaderExchange::State::WaitingForLoader,
                                                      LoaderExchange::State::Sending,
                                                      LoaderExchange::State::WaitingForComplete,
                                                      LoaderExchange::State::Complete}));
    EXPECT_EQ(lastProgress, std::make_pair(300, 300));
    EXPECT_EQ(barMaximum, 300);
    // The program ended in order: no port left open, the log written.
    EXPECT_FALSE(Link().Ports().mainPort.IsOpen());
    EXPECT_FALSE(Link().Ports().probePort.IsOpen());
    EXPECT_FALSE(W().isVisible());
    EXPECT_TRUE(LogText().contains("The locator's firmware was updated to 5255-3."));
}

TEST_F(AppFirmwareTest, SameOrNewerVersionOffersNothing)
{
    for (const char* version : {"5255-3", "5256-1", "5255-10"}) {
        SCOPED_TRACE(version);
        services.prompter.shown.clear();
        AddLocator(version);
        services.prompter.answers = {Answer::Yes};
        Scan();
        ASSERT_TRUE(WaitPhase(Phase::Connected));
        EXPECT_EQ(Shown(), QStringList{"Device type ARQ4, Serial Number 00012345. Use this connection?"});
        EXPECT_EQ(loader->Runs(), 0);
        ExpectConnectedWindow();
        NextRow();
    }
}

TEST_F(AppFirmwareTest, UnreadableVersionWarnsAndConnects)
{
    AddLocator("Ver?");
    services.prompter.answers = {Answer::Yes};
    Scan();
    ASSERT_TRUE(WaitPhase(Phase::Connected));
    ASSERT_EQ(Shown().size(), 2);
    EXPECT_TRUE(Shown()[1].startsWith("The locator's firmware version could not be read (it replied \"Ver?\")."));
    EXPECT_EQ(loader->Runs(), 0);
    ExpectConnectedWindow();
}

TEST_F(AppFirmwareTest, AboutBoxNamesTheCarriedImage)
{
    W().ShowAbout();
    EXPECT_EQ(W().AboutWindow()->lblCarriedFirmware->text(), "5255-3");
}

TEST_F(AppFirmwareTest, WithoutACarriedImageNothingIsOffered)
{
    Carry({}, {});
    AddLocator("5255-2");
    services.prompter.answers = {Answer::Yes};
    Scan();
    ASSERT_TRUE(WaitPhase(Phase::Connected));
    EXPECT_EQ(Shown().size(), 1);
    W().ShowAbout();
    EXPECT_EQ(W().AboutWindow()->lblCarriedFirmware->text(), "No firmware image is carried");
}

TEST_F(AppFirmwareTest, DecliningEndsTheProgramInOrder)
{
    AddLocator("5255-2");
    ASSERT_TRUE(ScanAndRun({Answer::Yes, Answer::No}));
    EXPECT_TRUE(ended);
    EXPECT_EQ(Shown().last(), kQuestion);
    EXPECT_EQ(loader->Runs(), 0);
    EXPECT_EQ(Link().CurrentPhase(), Phase::Idle);
    EXPECT_FALSE(Link().Ports().mainPort.IsOpen());
    EXPECT_FALSE(Link().Ports().probePort.IsOpen());
    EXPECT_FALSE(W().isVisible());
    EXPECT_TRUE(LogText().contains("The firmware update from 5255-2 to 5255-3 was declined; the program ends."));
}

TEST_F(AppFirmwareTest, UnpluggedMidRunEndsWithAMessageAndAUsableWindow)
{
    // An image larger than the pseudo-terminal holds, taken fast, so the unplug comes mid-run.
    image = kx::fwgen::SyntheticImage(2999);
    Carry("5255-3", image);
    LoaderOptions o;
    o.charsPerSecond = 100000;
    o.unplugAfterLines = 1500;
    SimHost& locator = AddLocator("5255-2", o);
    WatchUpdater();
    ClickUpgrade();
    bool stayed = false, exitDisabled = false;
    // While lines go out the window cannot be closed.
    Then([this] { return Updater() && Updater()->exchange.LinesWritten() > 20 &&
                         Updater()->exchange.CurrentState() == LoaderExchange::State::Sending; },
         [&] {
             Updater()->close();
             stayed = Updater()->isVisible();
             exitDisabled = !Updater()->lblExit->isEnabled();
         });
    QString status;
    bool upgradeEnabled = false, exitEnabled = false;
    Then([this] { return Failed(); },
         [&] {
             status = Updater()->lblStatus->text();
             upgradeEnabled = Updater()->lblProgram->isEnabled();
             exitEnabled = Updater()->lblExit->isEnabled();
             Updater()->close();
         });
    ASSERT_TRUE(ScanAndRun({Answer::Yes, Answer::Yes}));

    EXPECT_TRUE(stayed);
    EXPECT_TRUE(exitDisabled);
    EXPECT_EQ(status, "Update failed");
    EXPECT_TRUE(upgradeEnabled);
    EXPECT_TRUE(exitEnabled);
    EXPECT_FALSE(ended);
    ASSERT_GE(Shown().size(), 3);
    EXPECT_TRUE(Shown()[2].startsWith("The connection to the locator on port " + locator.Path() + " was lost after "))
        << Shown()[2].toStdString();
    EXPECT_TRUE(Shown()[2].contains(" of 3000 lines.")) << Shown()[2].toStdString();
    // Back in the connect sequence, the main port cannot open on the vanished device.
    EXPECT_EQ(Shown().last(), "The connection to the Locator on port " + locator.Path() +
                                  " was lost.\r\n\r\nPlease reconnect it and click Scan.");
    EXPECT_EQ(Link().CurrentPhase(), Phase::Idle);
    EXPECT_TRUE(W().lblrescan->isEnabled());
    EXPECT_TRUE(W().isVisible());
    EXPECT_TRUE(LogText().contains("Firmware update failed: The connection to the locator"));
}

TEST_F(AppFirmwareTest, LoaderThatNeverAnswersEndsWithAMessageAndEveryRunWaitsAgain)
{
    LoaderOptions o;
    o.silent = true;
    SimHost& locator = AddLocator("5255-2", o);
    WatchUpdater();
    ClickUpgrade();
    QString status, aboutVersion, aboutFirmware;
    Then([this] { return Failed(); },
         [&] {
             status = Updater()->lblStatus->text();
             QTest::mouseClick(Updater()->lblAbout, Qt::LeftButton);
             aboutVersion = Updater()->AboutWindow()->lblVersion->text();
             aboutFirmware = Updater()->AboutWindow()->lblFVersion->text();
             Updater()->AboutWindow()->close();
             QTest::mouseClick(Updater()->lblProgram, Qt::LeftButton); // a second run
         });
    Then([this] { return Failed() && loader->Runs() == 2; }, [this] { Updater()->close(); });
    ASSERT_TRUE(ScanAndRun({Answer::Yes, Answer::Yes}));

    EXPECT_EQ(status, "Update failed");
    EXPECT_EQ(aboutVersion, App().AppVersion);
    EXPECT_EQ(aboutFirmware, "5255-3");
    const QString timeout = "The locator did not answer the start command within 2 seconds: its loader did not ask "
                            "for the file.";
    ASSERT_EQ(Shown().size(), 4);
    EXPECT_TRUE(Shown()[2].startsWith(timeout));
    EXPECT_TRUE(Shown()[3].startsWith(timeout));
    EXPECT_TRUE(loader->Lines().empty());
    EXPECT_FALSE(ended);
    // Closing the window went back to the connect sequence, which opened the main port.
    EXPECT_EQ(Link().CurrentPhase(), Phase::Connected);
    EXPECT_EQ(locator.Commands(), (kxtest::Commands{"#X", "#&Z", "#AE", "#FV", "#@!", "#@!"}));
    ExpectConnectedWindow();
}

TEST_F(AppFirmwareTest, RetryAfterAFailedRunNeedsNoSecondRequestForTheFile)
{
    // The loader rejects a damaged line in the first run and stays in receive mode: it takes the
    // image again after "#@!" without asking for it.
    LoaderOptions o;
    o.noiseAtLine = 40;
    o.stayReceiving = true;
    o.charsPerSecond = 0; // done as soon as the last line is in, however busy the machine
    SimHost& locator = AddLocator("5255-2", o);
    WatchUpdater();
    ClickUpgrade();
    QString status;
    Then([this] { return Failed(); },
         [&] {
             status = Updater()->lblStatus->text();
             QTest::mouseClick(Updater()->lblProgram, Qt::LeftButton); // the retry
         });
    // A retry that fails too leaves the window, so that the test ends.
    Then([this] { return !Updater() || Failed(); },
         [this] {
             if (Updater()) Updater()->close();
         });
    ASSERT_TRUE(ScanAndRun({Answer::Yes, Answer::Yes}));

    EXPECT_EQ(status, "Update failed");
    ASSERT_EQ(Shown().size(), 4);
    EXPECT_TRUE(Shown()[2].contains("Its last message: \"ERROR: record 40: ")) << Shown()[2].toStdString();
    EXPECT_EQ(Shown()[3], kSuccess);
    EXPECT_TRUE(ended);
    EXPECT_EQ(heard.count("Waiting for File"), 1);
    EXPECT_EQ(loader->Runs(), 2);
    EXPECT_EQ(loader->CurrentState(), LoaderSim::State::Complete);
    EXPECT_EQ(loader->Lines(), image);
    EXPECT_EQ(locator.Commands(), (kxtest::Commands{"#X", "#&Z", "#AE", "#FV", "#@!", "#@!"}));
}

TEST_F(AppFirmwareTest, PortThatCannotOpenIsReported)
{
    SimHost& locator = AddLocator("5255-2");
    QString status;
    bool upgradeEnabled = false;
    Then([this] { return UpdaterShown(); },
         [&] {
             locator.Unplug();
             QTest::mouseClick(Updater()->lblProgram, Qt::LeftButton);
             status = Updater()->lblStatus->text();
             upgradeEnabled = Updater()->lblProgram->isEnabled();
             Updater()->close();
         });
    ASSERT_TRUE(ScanAndRun({Answer::Yes, Answer::Yes}));
    ASSERT_GE(Shown().size(), 3);
    EXPECT_TRUE(Shown()[2].startsWith("Port " + locator.Path() + " cannot be opened")) << Shown()[2].toStdString();
    EXPECT_EQ(status, "Ready...");
    EXPECT_TRUE(upgradeEnabled);
    EXPECT_EQ(loader->Runs(), 0);
    EXPECT_EQ(Link().CurrentPhase(), Phase::Idle);
}

TEST(FirmwareBuild, SyntheticImagesNeverReachTheProgram)
{
    // A text found only in the generator's record reader: kxsim has it, the program must not.
    const QByteArray mark = "data in termination record";
    auto holds = [&](const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll().contains(mark);
    };
    EXPECT_TRUE(holds(KX_BINARY_DIR "/tools/kxsim/kxsim"));
    EXPECT_FALSE(holds(KX_BINARY_DIR "/src/kxtoolkit"));
}

} // namespace
