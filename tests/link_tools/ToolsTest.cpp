#include "core/AppState.h"
#include "link/Protocol.h"
#include "link/ToolsSession.h"
#include "link/frmTools.h"
#include "link/LinkTestSupport.h"
#include "common/RealDialogs.h"
#include "common/doubles/TestServices.h"
#include "SimHost.h"
#include "platform/SerialPort.h"

#include "common/Files.h"
#include "common/FullDisk.h"

#include <sys/resource.h>
#include <csignal>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QPointer>
#include <QTemporaryDir>

using namespace kx;
using kx::test::ReadAll;
using kx::test::WriteAll;
using kxtest::WaitFor;

namespace {

// The identity reply as devices send it and the scan reads it: "#X", for a transmitter or generator
// one more character, then user (32), model and serial (8 each), each filled with "_".
QByteArray IdentityReply(const QByteArray& user, const QByteArray& model, const QByteArray& serial,
                         const QByteArray& extra = {})
{
    return "#X" + extra + user.leftJustified(32, '_') + model.leftJustified(8, '_') + serial.leftJustified(8, '_');
}

QString LogText()
{
    QFile f(App().LogFilePath);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A capture file that can no longer be written says so once and keeps what it held.
TEST(ToolsSessionTest, CaptureWriteFailureIsReportedAndKeepsWhatWasWritten)
{
    kx::TestServices services;
    QTemporaryDir dir;
    kx::ResetAppState();
    App().DataPath = dir.path();
    ToolsSession s;
    QStringList failures;
    QObject::connect(&s, &ToolsSession::captureFailed, [&](const QString& m) { failures << m; });
    QString error;
    ASSERT_TRUE(s.StartCapture({"ARQ4", "1", "u"}, App().DataPath, &error)) << error.toStdString();
    const QString path = s.CapturePath();

    // Files may grow to 64 bytes from here on: the second block crosses the limit.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    s.OnBlock(QByteArray(40, 'a'));
    s.OnBlock(QByteArray(40, 'b'));
    s.OnBlock(QByteArray(40, 'c'));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);

    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("could not be written")) << failures[0].toStdString();
    EXPECT_TRUE(failures[0].contains(path));
    EXPECT_TRUE(s.CapturePath().isEmpty()); // capturing stopped
    EXPECT_TRUE(ReadAll(path).startsWith(QByteArray(40, 'a') + "\r\n")); // nothing written is lost
    EXPECT_EQ(s.monitor[0], QString(40, 'c')); // the monitor goes on
}

// A disk that fills while capturing: the message names the full disk, once, and what was captured
// before stays in the file.
TEST(ToolsSessionTest, CaptureOnAFullDiskSaysSoAndKeepsWhatWasWritten)
{
    kx::TestServices services;
    QTemporaryDir dir;
    kx::ResetAppState();
    App().DataPath = dir.path();
    ToolsSession s;
    QStringList failures;
    QObject::connect(&s, &ToolsSession::captureFailed, [&](const QString& m) { failures << m; });
    QString error;
    ASSERT_TRUE(s.StartCapture({"ARQ4", "1", "u"}, App().DataPath, &error)) << error.toStdString();
    const QString path = s.CapturePath();
    s.OnBlock("first");
    ASSERT_TRUE(kx::test::FillDiskUnder(dir.path()));
    s.OnBlock("second");
    s.OnBlock("third");
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0], "The capture file '" + path +
                               "' could not be written: the disk is full. Free some space and try again. Capturing "
                               "has stopped; what was captured before is kept in the file.");
    EXPECT_TRUE(s.CapturePath().isEmpty());
    EXPECT_EQ(ReadAll(path), "first\r\n");
}

// Line ends and other control characters never reach the fields.
TEST(ToolsSessionTest, FieldsHoldNoControlCharacters)
{
    ToolsSession s;
    EXPECT_EQ(s.OnBlock(IdentityReply("Team\r\n", "ARQ4\r", "123\r\n")), ToolsSession::BlockKind::Identity);
    EXPECT_EQ(s.user, "Team");
    EXPECT_EQ(s.model, "ARQ4");
    EXPECT_EQ(s.serialNo, "123");
    EXPECT_EQ(s.OnBlock("#AE #D04/05/\r\n #T10:11\r\n"), ToolsSession::BlockKind::DateTime);
    EXPECT_EQ(s.date, "04/05/");
    EXPECT_EQ(s.time, "10:11");
}

// The window reads the identity and clock replies by the scan's and the connection's own readers,
// whatever blocks they arrive in: never by places of its own that fit no device.
TEST(ToolsSessionTest, RepliesAreReadAsTheMainWindowReadsThem)
{
    const QByteArray locator = IdentityReply("Crew_7", "ERQ4", "10012345");
    ASSERT_EQ(locator.size(), 50);
    const QByteArray transmitter = IdentityReply("Bob", "EVN", "22222222", "1");
    struct Case {
        QByteArray reply;
        QString user, model, serialNo;
    } identities[] = {
        {locator, "Crew7", "ERQ4", "10012345"},
        {transmitter, "Bob", "EVN", "22222222"},
    };
    for (const Case& c : identities) {
        const auto main = ParseDeviceIdentity(c.reply);
        ASSERT_TRUE(main);
        for (int pieces : {1, 2, 5}) {
            ToolsSession s;
            const qsizetype step = (c.reply.size() + pieces - 1) / pieces;
            ToolsSession::BlockKind last = ToolsSession::BlockKind::Other;
            for (qsizetype at = 0; at < c.reply.size(); at += step) last = s.OnBlock(c.reply.mid(at, step));
            EXPECT_EQ(last, ToolsSession::BlockKind::Identity) << pieces;
            EXPECT_EQ(s.user, c.user) << pieces;
            EXPECT_EQ(s.model, c.model) << pieces;
            EXPECT_EQ(s.serialNo, c.serialNo) << pieces;
            EXPECT_EQ(s.model, main->model.trimmed());
            EXPECT_EQ(s.serialNo, main->serialNo.trimmed());
            // Once whole, the reply is done: the next block is only shown.
            EXPECT_EQ(s.OnBlock("live"), ToolsSession::BlockKind::Other);
            EXPECT_EQ(s.serialNo, c.serialNo);
        }
    }

    struct Clock {
        QByteArray reply;
        QString date, time;
    } clocks[] = {
        {"#AE #D15/12/26 #T02:06:24", "15/12/26", "02:06:24"},
        {"#AE 04/05/26 #T10:11:12#D04/05/26", "04/05/26", "10:11:12"},
        {"#AE #T23:59:5e #D01/01/25", "01/01/25", "23:59:5e"}, // a stopped clock, as it says
    };
    for (const Clock& c : clocks) {
        const ClockReading main = ParseClockReply(c.reply);
        ASSERT_TRUE(main.markers);
        for (int pieces : {1, 3}) {
            ToolsSession s;
            const qsizetype step = (c.reply.size() + pieces - 1) / pieces;
            ToolsSession::BlockKind last = ToolsSession::BlockKind::Other;
            for (qsizetype at = 0; at < c.reply.size(); at += step) last = s.OnBlock(c.reply.mid(at, step));
            EXPECT_EQ(last, ToolsSession::BlockKind::DateTime) << c.reply.constData();
            EXPECT_EQ(s.date, c.date) << c.reply.constData();
            EXPECT_EQ(s.time, c.time) << c.reply.constData();
            EXPECT_EQ(s.date, main.dateText);
            EXPECT_EQ(s.time, main.timeText);
        }
    }
}

// "#SS" never leaves a device without a serial number or model, nor gives it a comma that would
// break the identity line of its data files.
TEST(ToolsSessionTest, SerialAndModelThatMustNotBeSent)
{
    struct Case {
        QString serialNo, model;
        bool sent;
    } cases[] = {
        {"99999999", "ERQ4", true},  {"12345", "ABC", true},    {"99999999", "", false},
        {"", "ERQ4", false},         {"   ", "ERQ4", false},     {"99999999", "  ", false},
        {"12,34", "ERQ4", false},    {"10012345", "ER,Q4", false}, {"x,EVN,1", "ARQ4", false},
    };
    for (const Case& c : cases) {
        const QString problem = SetSerialModelProblem(c.serialNo, c.model);
        EXPECT_EQ(problem.isEmpty(), c.sent) << c.serialNo.toStdString() << "/" << c.model.toStdString();
    }
    EXPECT_TRUE(SetSerialModelProblem("1", "").contains("serial number and the model"));
    EXPECT_TRUE(SetSerialModelProblem("1,2", "A").contains("comma"));
}

TEST(ToolsSessionTest, CommandTextsAndCounter)
{
    EXPECT_EQ(SetSerialModelCommand("12345", "ABC"), QByteArray("#SS12345   ABC     "));
    EXPECT_EQ(SetSerialModelCommand("123456789", ""), QByteArray("#SS123456789        "));
    EXPECT_EQ(ToolsUserCharsText(8), "- 24 left-");
    EXPECT_EQ(ToolsUserCharsText(0), "- 32 left-");
}

TEST(ToolsSessionTest, PasswordIsCheckedAgainstTheSetting)
{
    QTemporaryDir dir;
    ResetAppState();
    App().AppDataFolder = dir.path();
    EXPECT_TRUE(CheckToolsPassword("marshfox", App().AppDataFolder));
    EXPECT_FALSE(CheckToolsPassword("Marshfox", App().AppDataFolder));
    EXPECT_FALSE(CheckToolsPassword("", App().AppDataFolder));
    QFile f(dir.path() + "/tools.cfg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // sha-256 of "other"
    f.write("toolspasswordhash::D9298A10D1B0735837DC4BD85DAC641B0F3CEF27A47E5D53A54F2F3F5B2FCFFA\r\n");
    f.close();
    EXPECT_TRUE(CheckToolsPassword("other", App().AppDataFolder));
    EXPECT_FALSE(CheckToolsPassword("marshfox", App().AppDataFolder));
}

// A tools.cfg the site wrote is never passed over for the shipped password: the key is read in any
// letter case and after a byte-order mark, and a file without a usable hash line opens to no
// password, saying why in the log.
TEST(ToolsSessionTest, ToolsCfgThatCannotBeUsedOpensToNoPassword)
{
    const QByteArray other = "d9298a10d1b0735837dc4bd85dac641b0f3cef27a47e5d53a54f2f3f5b2fcffa"; // "other"
    struct Case {
        QByteArray file;
        bool otherOpens;
    } cases[] = {
        {"toolspasswordhash::" + other + "\r\n", true},
        {"ToolsPasswordHash::" + other.toUpper() + "\r\n", true},
        {"\xEF\xBB\xBFtoolspasswordhash::" + other + "\n", true},
        {"# site password\nTOOLSPASSWORDHASH:: " + other + " \n", true},
        {"toolspasswordhash: " + other + "\n", false}, // one colon
        {"toolspasswordhash::" + other.left(63) + "\n", false},
        {"toolspasswordhash::other\n", false},
        {"password::" + other + "\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        TestServices services;
        ResetAppState();
        App().AppDataFolder = dir.path();
        App().LogFilePath = dir.path() + "/KXTLog.log";
        ASSERT_TRUE(WriteAll(dir.path() + "/tools.cfg", c.file));
        EXPECT_EQ(CheckToolsPassword("other", dir.path()), c.otherOpens) << c.file.constData();
        EXPECT_FALSE(CheckToolsPassword("marshfox", dir.path())) << c.file.constData();
        if (!c.otherOpens) {
            EXPECT_TRUE(LogText().contains("No password opens the engineering tools window: " + dir.path() +
                                           "/tools.cfg holds no line toolspasswordhash::"))
                << LogText().toStdString();
        } else {
            EXPECT_EQ(LogText(), "");
        }
    }

    // A tools.cfg that is no file to read refuses every password too.
    QTemporaryDir dir;
    TestServices services;
    ResetAppState();
    App().LogFilePath = dir.path() + "/KXTLog.log";
    ASSERT_TRUE(QDir(dir.path()).mkdir("tools.cfg"));
    EXPECT_FALSE(CheckToolsPassword("marshfox", dir.path()));
    EXPECT_TRUE(LogText().contains("tools.cfg is not a file that can be read")) << LogText().toStdString();
}

TEST(ToolsSessionTest, BlocksAreShownCapturedAndRead)
{
    QTemporaryDir dir;
    TestServices services;
    ResetAppState();
    App().DataPath = dir.path();
    services.clock.Set(QDateTime(QDate(2026, 5, 4), QTime(10, 11, 12)));
    ToolsSession s;
    QString error;
    ASSERT_TRUE(s.StartCapture({"ARQ4", "123", "u"}, App().DataPath, &error)) << error.toStdString();
    EXPECT_EQ(s.CapturePath(), App().DataPath + "/Troubleshoot [] [04052026101112].kdf");

    EXPECT_EQ(s.OnBlock(IdentityReply("Survey_Team", "ARQ4", "00012345")), ToolsSession::BlockKind::Identity);
    EXPECT_EQ(s.user, "SurveyTeam");
    EXPECT_EQ(s.model, "ARQ4");
    EXPECT_EQ(s.serialNo, "00012345");
    EXPECT_EQ(s.OnBlock("#AE 04/05/26 #T10:11:12#D04/05/26"), ToolsSession::BlockKind::DateTime);
    EXPECT_EQ(s.date, "04/05/26");
    EXPECT_EQ(s.time, "10:11:12");
    EXPECT_EQ(s.OnBlock("xx#X" + QByteArray(60, 'Z')), ToolsSession::BlockKind::Other);
    EXPECT_EQ(s.user, "SurveyTeam");

    for (int i = 4; i <= 7; ++i) s.OnBlock("block " + QByteArray::number(i));
    EXPECT_EQ(s.monitor[0], "block 7");
    EXPECT_EQ(s.monitor[5], "#AE 04/05/26 #T10:11:12#D04/05/26");
    const QByteArray captured = ReadAll(s.CapturePath());
    EXPECT_EQ(captured.count("\r\n"), 7);
    EXPECT_TRUE(captured.endsWith("block 6\r\nblock 7\r\n"));

    // A second capture in the same second never replaces the first.
    ToolsSession again;
    ASSERT_TRUE(again.StartCapture({}, App().DataPath, &error));
    EXPECT_EQ(again.CapturePath(), App().DataPath + "/Troubleshoot [] [04052026101112] (2).kdf");
    EXPECT_EQ(ReadAll(dir.path() + "/Troubleshoot [] [04052026101112].kdf"), captured);
}

class ToolsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetAppState();
        App().DataPath = dir.path();
        App().AppDataFolder = dir.path();
        frmTools::longPauseMs = 1;
        frmTools::shortPauseMs = 1;
        sim::SimConfig cfg;
        cfg.user = "Field_Crew";
        cfg.model = "BRQ4";
        cfg.serial = "00077777";
        cfg.splitPieces = 3; // replies come in several blocks
        cfg.splitGapMs = 5;
        host = std::make_unique<sim::SimHost>(cfg);
        QString error;
        ASSERT_TRUE(host->Start(&error)) << error.toStdString();
    }
    QTemporaryDir dir;
    TestServices services;
    std::unique_ptr<sim::SimHost> host;
};

TEST_F(ToolsWindowTest, WrongPasswordClosesOnlyTheWindow)
{
    for (const std::optional<QString>& typed : {std::optional<QString>("MARSHFOX"), std::optional<QString>()}) {
        services.prompter.inputs = {typed};
        QPointer<frmTools> w = new frmTools;
        EXPECT_FALSE(w->OpenToolsWindow({}));
        EXPECT_TRUE(WaitFor([&] { return w.isNull(); }, 5000)) << "the window deletes itself on close";
    }
    EXPECT_TRUE(host->Commands().isEmpty());
}

// Once its prompts are answered the window comes to the front, though the desktop handed the focus
// back to the main window when the port prompt closed.
TEST_F(ToolsWindowTest, ComesToTheFrontOnceItsPromptsAreAnswered)
{
    kx::test::RealDialogServices real;
    kx::test::DialogAnswerer answerer;
    QWidget main;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &main; }));
    auto answer = [&main](const QString& text) {
        return [&main, text](QDialog* d) {
            auto* input = qobject_cast<QInputDialog*>(d);
            if (!input) return d->reject();
            input->setTextValue(text);
            d->accept();
            main.activateWindow();
        };
    };
    answerer.steps = {answer("marshfox"), answer(host->Path())};
    QPointer<frmTools> w = new frmTools(&main);
    ASSERT_TRUE(w->OpenToolsWindow({}));
    ASSERT_EQ(answerer.seen.size(), 2u);
    EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == w; }, 2000));
    EXPECT_TRUE(w->isVisible());
    w->close();
}

// Another program (another copy of the toolkit) holds the device's port: the window says the port
// is in use, not that the user lacks permission; nothing is sent and no capture begins.
TEST_F(ToolsWindowTest, APortAnotherProgramHoldsIsSaidToBeInUse)
{
    SerialPort other;
    ASSERT_EQ(other.Open(host->Path()), SerialPort::OpenResult::Ok);
    services.prompter.inputs = {QString("marshfox"), host->Path()};
    QPointer<frmTools> w = new frmTools;
    ASSERT_TRUE(w->OpenToolsWindow({}));
    ASSERT_FALSE(services.prompter.Texts().isEmpty());
    EXPECT_EQ(services.prompter.Texts().last(),
              "The port " + host->Path() +
                  " cannot be opened: it is in use by another program (perhaps another copy of the Kestrix Toolkit).");
    EXPECT_FALSE(services.prompter.Saw("dialout"));
    EXPECT_TRUE(kx::CurrentDataFilePath().isEmpty());
    QTest::qWait(50);
    EXPECT_TRUE(host->Commands().isEmpty());
    w->close();
}

TEST_F(ToolsWindowTest, OpensItsPortSendsMmAndCapturesWhatTheDeviceSends)
{
    services.prompter.inputs = {QString("marshfox"), host->Path()};
    auto* w = new frmTools;
    ASSERT_TRUE(w->OpenToolsWindow({"ARQ4", "1", "u"}));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->txtPort->text(), host->Path());
    ASSERT_TRUE(WaitFor([&] { return host->Commands().contains("MM"); }));

    w->cmdReadStoredParameters->click();
    EXPECT_EQ(w->lblStatus->text(), "Getting Serial No., Model, User");
    // The status follows the command going out, the fields the reply: either may come first.
    ASSERT_TRUE(WaitFor([&] { return w->lblStatus->text() == "Parameters received" && w->txtModel->text() == "BRQ4"; }));
    EXPECT_EQ(w->txtUser->text(), "FieldCrew");
    EXPECT_EQ(w->txtSerialNo->text(), "00077777");
    EXPECT_EQ(w->lblUserChars->text(), "- 23 left-");

    // The buttons without an action are shown so.
    for (QPushButton* idle : {w->cmdSetDate, w->cmdSetTime, w->cmdSetUser, w->cmdResetMem})
        EXPECT_FALSE(idle->isEnabled()) << idle->text().toStdString();
    EXPECT_TRUE(w->cmdSetSerialModel->isEnabled());

    // The clock reply read as the connection reads it, not at places that fit no device.
    host->Configure([](sim::SimConfig& c) { c.replyOverrides["#AE"] = "#AE #D15/12/26 #T02:06:24"; });
    w->cmdReadDateTime->click();
    ASSERT_TRUE(WaitFor([&] { return w->txtTime->text() == "02:06:24"; })) << w->txtTime->text().toStdString();
    EXPECT_EQ(w->txtDate->text(), "15/12/26");

    // A serial number or model that would leave the device without one, or give its data files an
    // identity line they cannot be read by, is not sent; the status line says why.
    host->ClearCommands();
    for (const auto& [serialNo, model] : {std::pair<QString, QString>{"99999999", ""}, {"", "ERQ4"}, {"12,34", "ERQ4"},
                                          {"99999999", "ER,Q4"}}) {
        w->txtSerialNo->setText(serialNo);
        w->txtModel->setText(model);
        w->cmdSetSerialModel->click();
        EXPECT_EQ(w->lblStatus->text(), SetSerialModelProblem(serialNo, model));
        EXPECT_TRUE(w->lblStatus->text().startsWith("Not sent: ")) << w->lblStatus->text().toStdString();
    }
    w->txtSerialNo->setText("12345");
    w->txtModel->setText("ABC");
    w->cmdSetSerialModel->click();
    ASSERT_TRUE(WaitFor([&] { return w->lblStatus->text() == "Serial No. / Model set"; }));
    ASSERT_TRUE(WaitFor([&] { return host->Commands().contains("#SS12345   ABC     "); }));
    for (const QByteArray& sent : host->Commands())
        EXPECT_EQ(sent, "#SS12345   ABC     ") << "only the good pair goes out";

    services.prompter.answers = {Answer::No};
    w->cmdClearMem->click();
    EXPECT_EQ(w->lblStatus->text(), "Serial No. / Model set");

    const QString capture = kx::CurrentDataFilePath();
    EXPECT_TRUE(ReadAll(capture).contains("#XField_Crew"));

    // The live monitor shows the end mark and other control characters as blanks, as it shows line
    // ends; the capture keeps every byte.
    host->Call([](sim::DeviceSim& d) { d.Send("end\x1A\x7F\x0B\r\n."); });
    ASSERT_TRUE(WaitFor([&] { return w->txtMonitor[0]->text().startsWith("end"); }));
    EXPECT_EQ(w->txtMonitor[0]->text(), "end   \r\n.");
    EXPECT_TRUE(ReadAll(capture).endsWith("end\x1A\x7F\x0B\r\n.\r\n"));

    // An error on the port that leaves it open is told with its code; the window goes on.
    services.prompter.shown.clear();
    emit w->MSComm1->errorReported(11);
    EXPECT_EQ(services.prompter.Texts(), QStringList{"Comms error: 11"});
    host->Call([](sim::DeviceSim& d) { d.Send("after\r\n"); });
    EXPECT_TRUE(WaitFor([&] { return w->txtMonitor[0]->text().startsWith("after"); }));
    w->close();
}

} // namespace
