#include "core/AppState.h"
#include "link/ToolsSession.h"
#include "link/frmTools.h"
#include "link/LinkTestSupport.h"
#include "common/doubles/TestServices.h"
#include "SimHost.h"
#include "platform/SerialPort.h"

#include "common/Files.h"

#include <sys/resource.h>
#include <csignal>
#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

using namespace kx;
using kx::test::ReadAll;
using kx::test::WriteAll;
using kxtest::WaitFor;

namespace {

// The engineering layout of the identity reply: user (32), 16 further characters, model, serial.
QByteArray EngineeringIdentity(const QByteArray& user, const QByteArray& model, const QByteArray& serial)
{
    return "#X" + user.leftJustified(32, '_') + QByteArray(16, '-') + model.leftJustified(8, '_') +
           serial.leftJustified(8, '_');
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

// Line ends and other control characters never reach the fields.
TEST(ToolsSessionTest, FieldsHoldNoControlCharacters)
{
    ToolsSession s;
    EXPECT_EQ(s.OnBlock(EngineeringIdentity("Team\r\n", "ARQ4\r", "123\r\n")), ToolsSession::BlockKind::Identity);
    EXPECT_EQ(s.user, "Team");
    EXPECT_EQ(s.model, "ARQ4");
    EXPECT_EQ(s.serialNo, "123");
    EXPECT_EQ(s.OnBlock("#AE 04/05/\r\n #T10:11\r\n"), ToolsSession::BlockKind::DateTime);
    EXPECT_EQ(s.date, "04/05/");
    EXPECT_EQ(s.time, "10:11");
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

    EXPECT_EQ(s.OnBlock(EngineeringIdentity("Survey_Team", "ARQ4", "00012345")), ToolsSession::BlockKind::Identity);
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
        cfg.replyOverrides["#X"] = EngineeringIdentity("Field_Crew", "BRQ4", "00077777");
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

    w->txtSerialNo->setText("12345");
    w->txtModel->setText("ABC");
    w->cmdSetSerialModel->click();
    ASSERT_TRUE(WaitFor([&] { return w->lblStatus->text() == "Serial No. / Model set"; }));
    ASSERT_TRUE(WaitFor([&] { return host->Commands().contains("#SS12345   ABC     "); }));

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
