// The update side of the real main window: the automatic check at start-up never holds the window
// back, "Check for updates" and "ChangeLog", and an installer start that ends the program through
// its usual exit.
#include "update/UpdateTestSupport.h"
#include "common/Files.h"

#include "app/AppAssembly.h"
#include "app/MainUpdate.h"
#include "app/MainWindowHost.h"
#include "app/frmMain.h"
#include "platform/LabelButton.h"
#include "core/AppState.h"
#include "core/Startup.h"
#include "update/UpdateService.h"
#include "update/frmChangeLog.h"
#include "update/frmUpdate.h"
#include "common/doubles/TestServices.h"
#include "common/RealDialogs.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>

using kx::App;
using kxtest::Route;
using kxtest::TestServer;
using kxtest::HandlePosted;
using kxtest::WaitFor;

namespace {

const QString kCheckPath = "/updates/toolkit/api/check-updates.php";
const QString kLatestPath = "/updates/toolkit/api/latest-ver.php";
const QString kDownloadPath = "/updates/toolkit/download.php";

class EventRecorder : public QObject {
public:
    std::function<void(QEvent*)> seen;
    bool eventFilter(QObject*, QEvent* e) override
    {
        seen(e);
        return false;
    }
};

// The program's own host for the main window, except that the exit is refused, as a transfer under
// way refuses it when the user says so.
class RefusingExit : public kx::MainWindowHost {
public:
    explicit RefusingExit(kx::MainWindowHost& program) : program_(program) {}
    int asked = 0;

    bool ConfirmExit() override
    {
        ++asked;
        return false;
    }
    bool MainPortOpen() const override { return program_.MainPortOpen(); }
    bool ProbePortOpen() const override { return program_.ProbePortOpen(); }
    void CloseMainPort() override { program_.CloseMainPort(); }
    void CloseProbePort() override { program_.CloseProbePort(); }
    void SetConnectedState(bool connected) override { program_.SetConnectedState(connected); }
    void CloseOpenFiles() override { program_.CloseOpenFiles(); }
    void OpenCommandLineFile() override { program_.OpenCommandLineFile(); }
    void RequestUpdateCheck(bool automatic) override { program_.RequestUpdateCheck(automatic); }
    bool ShowTools() override { return program_.ShowTools(); }

private:
    kx::MainWindowHost& program_;
};

class AppUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedUrl = qgetenv(kx::kUpdateUrlVariable);
        urlWasSet = qEnvironmentVariableIsSet(kx::kUpdateUrlVariable);
        qputenv(kx::kUpdateUrlVariable, server.Base().toUtf8());
        kx::ResetAppState();
        QString error;
        ASSERT_TRUE(kx::InitProgramValues({}, &error)) << error.toStdString();
        App().ShowSplash = false;
        server.onRequest = [this](const QString& target) { order << "request " + target; };
    }
    void TearDown() override
    {
        program.reset();
        kx::ResetAppState();
        if (urlWasSet) qputenv(kx::kUpdateUrlVariable, savedUrl);
        else qunsetenv(kx::kUpdateUrlVariable);
    }

    // Puts the program together and runs its start-up, noting when the window is shown, when the
    // start-up returns, and when the check's request and reply come.
    void Start()
    {
        program = std::make_unique<kx::AppAssembly>();
        recorder.seen = [this](QEvent* e) {
            if (e->type() == QEvent::Show) order << "shown";
        };
        W().installEventFilter(&recorder);
        QObject::connect(&W(), &kx::frmMain::programEnded, &W(), [this] { order << "end"; });
        QObject::connect(&Check().WebRequest1, &kx::WebRequest::GetRequestComplete, &Check(),
                         [this](const QString& id, qint64, const QString& value) { order << "reply " + id + " " + value; });
        program->Start();
        order << "started";
    }
    kx::frmMain& W() { return program->Window(); }
    kx::UpdateCheck& Check() { return program->Update().Check(); }
    void Click(QWidget* button)
    {
        W().tabstrip->setCurrentWidget(W().tabstrip->widget(kx::frmMain::TabSettings));
        ASSERT_TRUE(button->isVisible() && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    bool WaitReply() { return WaitFor([&] { return !order.filter("reply").isEmpty(); }); }
    // The update window as the start-up check opens it, with version 1.1.0 offered.
    kx::frmUpdate* OpenedAtStartUp()
    {
        Start();
        if (!WaitFor([&] {
                kx::frmUpdate* u = program->Update().UpdateWindow();
                return u && u->lblVersion->text() == "Version : 1.1.0";
            }))
            return nullptr;
        return program->Update().UpdateWindow();
    }
    static QByteArray Latest(const QByteArray& sha256)
    {
        return R"({"ver":"1.1.0","file_ext":"run","sha256":")" + sha256 + R"("})";
    }

    kx::test::TempHome home;
    kx::TestServices services;
    TestServer server;
    QByteArray savedUrl;
    bool urlWasSet = false;
    EventRecorder recorder;
    std::unique_ptr<kx::AppAssembly> program;
    QStringList order;
};

TEST_F(AppUpdateTest, UnansweredServiceNeverHoldsTheWindowBack)
{
    server.routes[kCheckPath] = Route{.body = "true", .hold = true};
    Start();
    // The window is up and the start-up over before the request has even reached the service.
    ASSERT_GE(order.size(), 2);
    EXPECT_EQ(order.mid(0, 2), (QStringList{"shown", "started"}));
    EXPECT_TRUE(W().isVisible());
    EXPECT_TRUE(Check().WebRequest1.Requesting());
    ASSERT_TRUE(WaitFor([&] { return server.Held() == 1; }));
    EXPECT_EQ(order, (QStringList{"shown", "started", "request " + kCheckPath + "?ver=" + App().AppVersion}));
    // The service finally answers with a failure: the automatic check says nothing.
    server.routes[kCheckPath] = kxtest::Text("true", 503);
    server.Release();
    ASSERT_TRUE(WaitReply());
    EXPECT_EQ(order.last(), "reply auto-check ");
    EXPECT_TRUE(services.prompter.shown.empty());
    EXPECT_FALSE(program->Update().UpdateWindow());
}

TEST_F(AppUpdateTest, RefusedConnectionOrNoServiceAtStartUpShowNothing)
{
    qputenv(kx::kUpdateUrlVariable, TestServer::RefusingBase().toUtf8());
    Start();
    EXPECT_EQ(order, (QStringList{"shown", "started"}));
    ASSERT_TRUE(WaitReply());
    EXPECT_EQ(order, (QStringList{"shown", "started", "reply auto-check "}));
    EXPECT_TRUE(services.prompter.shown.empty());

    // As built, with no service set: nothing is asked, and the user's own check says why.
    program.reset();
    order.clear();
    qunsetenv(kx::kUpdateUrlVariable);
    Start();
    EXPECT_FALSE(Check().WebRequest1.Requesting());
    EXPECT_TRUE(services.prompter.shown.empty());
    Click(W().lblCheckUpdate);
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_EQ(services.prompter.shown[0].text, "No update service is set, so the program cannot check for updates.");
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(AppUpdateTest, CheckForUpdatesButtonSaysUpToDate)
{
    server.routes[kCheckPath] = kxtest::Text("false");
    Start();
    ASSERT_TRUE(WaitReply());
    EXPECT_TRUE(services.prompter.shown.empty()); // the automatic check: silent
    Click(W().lblCheckUpdate);
    ASSERT_TRUE(WaitFor([&] { return order.filter("reply manual-check").size() == 1; }));
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_EQ(services.prompter.shown[0].text, "Your application is up to date.");
    EXPECT_EQ(services.prompter.shown[0].title, "Check for updates");
}

// "Check for updates" while the start-up check still waits asks nothing more, and the user gets the
// answer when it comes.
TEST_F(AppUpdateTest, CheckForUpdatesWhileTheStartUpCheckWaitsIsAnswered)
{
    server.routes[kCheckPath] = Route{.body = "false", .hold = true};
    Start();
    ASSERT_TRUE(WaitFor([&] { return server.Held() == 1; }));
    Click(W().lblCheckUpdate);
    EXPECT_TRUE(services.prompter.shown.empty());
    server.Release();
    ASSERT_TRUE(WaitReply());
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_EQ(services.prompter.shown[0].text, "Your application is up to date.");
    EXPECT_EQ(server.requests.size(), 1);
}

// An address that is set but not HTTPS is named as the reason, not called missing.
TEST_F(AppUpdateTest, CheckForUpdatesNamesAnAddressThatIsNotHttps)
{
    qputenv(kx::kUpdateUrlVariable, "http://updates.kestrix.example");
    Start();
    EXPECT_TRUE(services.prompter.shown.empty());
    Click(W().lblCheckUpdate);
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_EQ(services.prompter.shown[0].text,
              "The update service address http://updates.kestrix.example is not used because it is not an HTTPS "
              "address, so the program cannot check for updates.");
    EXPECT_TRUE(server.requests.isEmpty());
}

// A latest version reply that offers nothing to install: the start-up check's window goes without
// a word, the user's own check says the service is unavailable.
TEST_F(AppUpdateTest, UsersCheckWhoseLatestReplyIsUnusableSaysServiceUnavailable)
{
    server.routes[kCheckPath] = kxtest::Text("true");
    server.routes[kLatestPath] = kxtest::Text("Service Unavailable");
    Start();
    ASSERT_TRUE(WaitFor([&] { return server.requests.contains(kLatestPath); }));
    ASSERT_TRUE(WaitFor([&] { return !program->Update().UpdateWindow(); }));
    EXPECT_TRUE(services.prompter.shown.empty());
    Click(W().lblCheckUpdate);
    ASSERT_TRUE(WaitFor([&] { return !services.prompter.shown.empty(); }));
    EXPECT_EQ(services.prompter.shown[0].text, "Service unavailable or Connection error! Try again later.");
    EXPECT_EQ(services.prompter.shown[0].title, "Check for updates");
    EXPECT_EQ(server.requests.filter(kLatestPath).size(), 2);
}

TEST_F(AppUpdateTest, ChangeLogButtonShowsTheInstalledPage)
{
    qunsetenv(kx::kUpdateUrlVariable);
    Start();
    ASSERT_TRUE(QFileInfo::exists(App().AppDataFolder + "/changelog.html")) << "installed with the program";
    Click(W().lblChangelog);
    kx::frmChangeLog* log = program->Update().ChangeLogWindow();
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->isVisible());
    EXPECT_EQ(log->parentWidget(), nullptr);
    EXPECT_TRUE(log->WebBrowser1->toPlainText().contains("Kestrix Toolkit change log"));
    Click(W().lblChangelog);
    EXPECT_EQ(program->Update().ChangeLogWindow(), log); // brought forward, not loaded again
}

TEST_F(AppUpdateTest, InstallingEndsTheProgramThroughItsUsualExit)
{
    const QByteArray setup = kxtest::Payload(64 * 1024);
    server.routes[kCheckPath] = kxtest::Text("true");
    server.routes[kLatestPath] = kxtest::Text(R"({"ver":"1.1.0","date":"2027-01-15","file_size":"64K","file_ext":"run",)"
                                              R"("sha256":")" + kxtest::Sha256Hex(setup) + R"("})");
    server.routes[kDownloadPath] = Route{.body = setup, .pieceSize = 8192};
    Start();
    ASSERT_TRUE(WaitFor([&] {
        kx::frmUpdate* u = program->Update().UpdateWindow();
        return u && u->lblVersion->text() == "Version : 1.1.0";
    }));
    kx::frmUpdate* u = program->Update().UpdateWindow();
    EXPECT_EQ(u->parentWidget(), nullptr);
    EXPECT_EQ(u->lblDate->text(), "Release : 15/01/27");
    size_t startedAtEnd = 0;
    QObject::disconnect(&W(), &kx::frmMain::programEnded, nullptr, nullptr);
    QObject::connect(&W(), &kx::frmMain::programEnded, &W(), [&] {
        order << "end";
        startedAtEnd = services.shell.started.size();
    });
    QTest::mouseClick(u->lblDownload, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return order.contains("end"); }));
    ASSERT_EQ(services.shell.started.size(), 1u);
    EXPECT_EQ(startedAtEnd, 1u); // started first, then the program ended
    const QString path = services.shell.started[0][0];
    EXPECT_EQ(QFileInfo(path).path(), App().AppDataFolder + "/updates");
    EXPECT_EQ(kxtest::FilesIn(App().AppDataFolder + "/updates"), QStringList{QFileInfo(path).fileName()});
    EXPECT_EQ(kx::test::ReadAll(path), setup);
    EXPECT_FALSE(W().isVisible());
    EXPECT_TRUE(!program->Update().UpdateWindow() || !program->Update().UpdateWindow()->isVisible());
    EXPECT_TRUE(services.prompter.shown.empty());
}

TEST_F(AppUpdateTest, MismatchedSetupProgramIsNotLeftInTheUpdatesFolder)
{
    const QByteArray setup = kxtest::Payload(4000);
    server.routes[kCheckPath] = kxtest::Text("true");
    server.routes[kLatestPath] = kxtest::Text(R"({"ver":"1.1.0","file_ext":"run","sha256":")" +
                                              kxtest::Sha256Hex("another build") + R"("})");
    server.routes[kDownloadPath] = kxtest::Text(setup);
    Start();
    ASSERT_TRUE(WaitFor([&] {
        kx::frmUpdate* u = program->Update().UpdateWindow();
        return u && u->lblVersion->text() == "Version : 1.1.0";
    }));
    kx::frmUpdate* u = program->Update().UpdateWindow();
    QTest::mouseClick(u->lblDownload, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !services.prompter.shown.empty() && u->lblDownload->isEnabled(); }));
    EXPECT_TRUE(services.prompter.shown[0].text.contains("does not match the checksum"));
    EXPECT_TRUE(services.shell.started.empty());
    EXPECT_TRUE(kxtest::FilesIn(App().AppDataFolder + "/updates").isEmpty());
}

TEST_F(AppUpdateTest, KeepingTheProgramRunningStartsNoInstaller)
{
    const QByteArray setup = kxtest::Payload(1000);
    server.routes[kCheckPath] = kxtest::Text("true");
    server.routes[kLatestPath] = kxtest::Text(R"({"ver":"1.1.0","file_ext":"run","sha256":")" +
                                              kxtest::Sha256Hex(setup) + R"("})");
    server.routes[kDownloadPath] = kxtest::Text(setup);
    Start();
    ASSERT_TRUE(WaitFor([&] {
        kx::frmUpdate* u = program->Update().UpdateWindow();
        return u && u->lblVersion->text() == "Version : 1.1.0";
    }));
    kx::MainWindowHost* own = W().Host();
    ASSERT_TRUE(own);
    RefusingExit refusing(*own);
    W().SetHost(&refusing);
    kx::frmUpdate* u = program->Update().UpdateWindow();
    QTest::mouseClick(u->lblDownload, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return u->lblDownload->isEnabled(); }));
    W().SetHost(own);
    EXPECT_EQ(refusing.asked, 1);
    EXPECT_TRUE(services.shell.started.empty());
    EXPECT_FALSE(order.contains("end"));
    EXPECT_TRUE(W().isVisible());
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_TRUE(services.prompter.shown[0].text.contains("not installed"));
}

// The window is open with its download offered. "Check for updates", then "Download & Install" at
// once; the download fails ("Download Error!") and, while its box is up, the latest version reply
// that check asked for comes, unusable. With the real boxes: it is dropped, the window stays, and
// OK ends the box alone. Before, the window closed itself and was deleted with its box still up.
TEST_F(AppUpdateTest, ReplyAskedBeforeTheDownloadComingUnderItsErrorBoxLeavesTheWindow)
{
    kx::test::RealDialogServices real;
    kx::test::DialogAnswerer answerer;
    server.routes[kCheckPath] = kxtest::Text("true");
    server.routes[kLatestPath] = kxtest::Text(Latest(QByteArray(64, 'a')));
    QPointer<kx::frmUpdate> u = OpenedAtStartUp();
    ASSERT_TRUE(u);
    int latestReplies = 0;
    QObject::connect(&u->WebRequest1, &kx::WebRequest::GetRequestComplete, u, [&] { ++latestReplies; });
    server.routes[kLatestPath] = Route{.body = "Service Unavailable", .hold = true};
    Click(W().lblCheckUpdate);
    ASSERT_TRUE(WaitFor([&] { return server.Held() == 1; }));
    // More than 1 GiB announced: the download fails on its headers.
    server.routes[kDownloadPath] = Route{.streamed = qint64(2) << 30};
    bool aliveAfterReply = false;
    answerer.steps.push_back([&](QDialog* box) {
        server.Release();
        if (WaitFor([&] { return latestReplies > 0; })) HandlePosted();
        aliveAfterReply = u && u->isVisible();
        kx::test::DialogAnswerer::Press(QMessageBox::Ok)(box);
    });
    ASSERT_TRUE(u->lblDownload->isEnabled());
    QTest::mouseClick(u->lblDownload, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return answerer.Boxes() >= 1 && (!u || u->lblDownload->isEnabled()); }));
    EXPECT_EQ(latestReplies, 1);
    EXPECT_TRUE(aliveAfterReply);
    ASSERT_TRUE(u);
    EXPECT_TRUE(u->isVisible());
    EXPECT_FALSE(u->ProgressBar1->isVisible());
    EXPECT_EQ(u->lblVersion->text(), "Version : 1.1.0");
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].title, "Download Error!");
    EXPECT_EQ(answerer.seen[0].text, "Error occured while downloading the update file, Please try again later.");
    EXPECT_TRUE(W().isVisible());
    EXPECT_FALSE(order.contains("end"));
}

// "Check for updates" while the update downloads asks nothing of the service and says nothing: the
// update window comes forward with its progress.
TEST_F(AppUpdateTest, CheckForUpdatesDuringADownloadAsksNothing)
{
    const QByteArray setup = kxtest::Payload(128 * 1024);
    server.routes[kCheckPath] = kxtest::Text("true");
    // Refused once in (a checksum of another build), so that the program does not end.
    server.routes[kLatestPath] = kxtest::Text(Latest(kxtest::Sha256Hex("another build")));
    server.routes[kDownloadPath] = Route{.body = setup, .pieceSize = 4096, .pieceDelayMs = 20};
    kx::frmUpdate* u = OpenedAtStartUp();
    ASSERT_TRUE(u);
    QTest::mouseClick(u->lblDownload, Qt::LeftButton);
    ASSERT_TRUE(u->WebRequest1.Downloading());
    server.routes[kCheckPath] = kxtest::Text("false");
    Click(W().lblCheckUpdate);
    EXPECT_TRUE(u->isVisible());
    EXPECT_TRUE(u->ProgressBar1->isVisible());
    ASSERT_TRUE(WaitFor([&] { return !services.prompter.shown.empty() && u->lblDownload->isEnabled(); }));
    EXPECT_EQ(server.requests.filter(kCheckPath).size(), 1) << server.requests.join(" ").toStdString();
    EXPECT_EQ(server.requests.filter(kLatestPath).size(), 1);
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_TRUE(services.prompter.shown[0].text.contains("does not match the checksum"));
}

// The answer to a "Check for updates" made before the download began, coming while it runs, is
// dropped: no "Your application is up to date." over the download.
TEST_F(AppUpdateTest, CheckAnsweredAfterTheDownloadBeganSaysNothing)
{
    const QByteArray setup = kxtest::Payload(128 * 1024);
    server.routes[kCheckPath] = kxtest::Text("true");
    server.routes[kLatestPath] = kxtest::Text(Latest(kxtest::Sha256Hex("another build")));
    server.routes[kDownloadPath] = Route{.body = setup, .pieceSize = 4096, .pieceDelayMs = 20};
    kx::frmUpdate* u = OpenedAtStartUp();
    ASSERT_TRUE(u);
    for (const char* answer : {"false", "true"}) {
        SCOPED_TRACE(answer);
        services.prompter.shown.clear();
        order.clear();
        server.routes[kCheckPath] = Route{.body = answer, .hold = true};
        Click(W().lblCheckUpdate);
        ASSERT_TRUE(WaitFor([&] { return server.Held() == 1; }));
        ASSERT_TRUE(u->lblDownload->isEnabled());
        QTest::mouseClick(u->lblDownload, Qt::LeftButton);
        ASSERT_TRUE(u->WebRequest1.Downloading());
        server.Release();
        ASSERT_TRUE(WaitFor([&] { return order.filter("reply manual-check").size() == 1; }));
        ASSERT_TRUE(WaitFor([&] { return !services.prompter.shown.empty() && u->lblDownload->isEnabled(); }));
        ASSERT_EQ(services.prompter.shown.size(), 1u) << services.prompter.shown[0].text.toStdString();
        EXPECT_TRUE(services.prompter.shown[0].text.contains("does not match the checksum"));
        EXPECT_EQ(program->Update().UpdateWindow(), u);
    }
    EXPECT_EQ(server.requests.filter(kLatestPath).size(), 1);
}

} // namespace
