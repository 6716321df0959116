// The update check against a local server (the messages of the user's own check, silence of the
// automatic one), where the service address comes from, and how the latest version reply is read.
#include "update/UpdateTestSupport.h"
#include "common/Files.h"
#include "update/UpdateCheck.h"
#include "core/AppLog.h"
#include "core/AppState.h"
#include "update/UpdateService.h"
#include "common/doubles/TestServices.h"

#include <QTemporaryDir>

using kx::CheckAnswer;
using kx::UpdateCheck;
using kxtest::Route;
using kxtest::TestServer;
using kxtest::WaitFor;

namespace {

// The path the check asks on the local server; routes are keyed by it, and the first test expects
// every recorded request to be it followed by "?ver=1.0.0".
const QString kCheckPath = "/updates/toolkit/api/check-updates.php";

// One UpdateCheck talks to a local TestServer; signals feed counters and lists so each test can
// wait for a reply and see what the check did, while services supplies the prompter whose shown
// list records every message.
class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The version sent as ver in every request; the first test expects updateAvailable to
        // carry this same text.
        check.appVersion = "1.0.0";
        // Collects each version the update window would be opened for; empty means the window
        // never opened.
        QObject::connect(&check, &UpdateCheck::updateAvailable, &check, [this](const QString& v) { shown << v; });
        // Counts checks the request object turned away because it was busy; tests use it to tell a
        // check joined to one in flight (no beep) from a refused one.
        QObject::connect(&check.WebRequest1, &kx::WebRequest::refusedWhileBusy, &check, [this] { ++beeps; });
        // Counts every finished GET, failed or not, so Check and the tests can wait for exactly
        // the next reply.
        QObject::connect(&check.WebRequest1, &kx::WebRequest::GetRequestComplete, &check.WebRequest1,
                         [this] { ++replies; });
    }
    // Runs one check to its reply.
    void Check(bool automatic)
    {
        // Snapshot first, so the wait below needs a reply that arrives after this call rather than
        // one counted earlier.
        const int before = replies;
        check.RequestUpdateCheck(automatic, base);
        // On timeout this fatal assertion returns from Check only; the calling test is marked
        // failed and goes on with its later expectations.
        ASSERT_TRUE(WaitFor([&] { return replies > before; }));
    }

    kx::TestServices services;
    TestServer server;
    // Initialised from server, which is declared just above and so built first; moving this field
    // above server would read an unbuilt object.
    QString base = server.Base();
    UpdateCheck check;
    QStringList shown;
    int beeps = 0;
    int replies = 0;
};

// Each answer is tried once as the automatic check and once as the user's: only the exact body
// "true" opens the window, and only the user's check ever gets a message.
TEST_F(UpdateCheckTest, AnswersGiveThePartsMessagesAndTheAutomaticCheckStaysSilent)
{
    struct Case {
        const char* name;
        Route route;
        // True points the check at a base that refuses connections instead of at the server.
        bool refused;
        bool update;         // the update window opens
        // Holds the tag "up" or "un", turned into the real text when compared below.
        const char* manual;  // the user's check: message text, or null for none
    };
    const QString up = kx::kUpToDateText;
    const QString un = kx::kUnavailableText;
    // "true cut short" sends two body bytes but declares four, so the reply ends before its stated
    // length and counts as unavailable.
    const Case cases[] = {
        {"true", kxtest::Text("true"), false, true, nullptr},
        {"false", kxtest::Text("false"), false, false, "up"},
        {"True", kxtest::Text("True"), false, false, "un"},
        {"true and a line break", kxtest::Text("true\r\n"), false, false, "un"},
        {"blank before true", kxtest::Text(" true"), false, false, "un"},
        {"unexpected text", kxtest::Text("<html>Maintenance</html>"), false, false, "un"},
        {"empty body", kxtest::Text(""), false, false, "un"},
        {"true with an error status", kxtest::Text("true", 503), false, false, "un"},
        {"true cut short", Route{.body = "tr", .contentLength = 4}, false, false, "un"},
        {"refused connection", {}, true, false, "un"},
    };
    for (const Case& c : cases) {
        // The fixture's state carries over between iterations, hence the clearing of both message
        // lists and the reset of route and base below.
        for (bool automatic : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (automatic ? " (automatic)" : " (manual)"));
            services.prompter.shown.clear();
            shown.clear();
            server.routes[kCheckPath] = c.route;
            // Set back every time, because the refused case replaced base for its own iterations.
            base = c.refused ? TestServer::RefusingBase() : server.Base();
            Check(automatic);
            EXPECT_EQ(shown, c.update ? QStringList{"1.0.0"} : QStringList{});
            // The automatic check never shows a message, and "true" has no manual message either
            // since the window opens instead.
            if (automatic || !c.manual) {
                EXPECT_TRUE(services.prompter.shown.empty());
                continue;
            }
            ASSERT_EQ(services.prompter.shown.size(), 1u);
            // "up" selects the up-to-date text; any other tag selects the unavailable one.
            EXPECT_EQ(services.prompter.shown[0].text, QString(c.manual) == "up" ? up : un);
            EXPECT_EQ(services.prompter.shown[0].title, "Check for updates");
        }
    }
    // Every check asked for this version, tagged as it was started.
    for (const QString& r : server.requests) EXPECT_EQ(r, kCheckPath + "?ver=1.0.0");
}

TEST_F(UpdateCheckTest, IconsOfTheTwoMessages)
{
    // Records the icon of each question, then answers as the scripted prompter does.
    struct IconPrompter : kx::ScriptedPrompter {
        std::vector<kx::Icon> icons;
        kx::Answer Ask(const QString& t, const QString& ti, kx::Buttons b, kx::Icon i) override
        {
            icons.push_back(i);
            return ScriptedPrompter::Ask(t, ti, b, i);
        }
    } prompter;
    // The wrapper replaces the global prompter only for the two checks; Check's assertions return
    // only from Check, so the restore line still runs after a timeout and the global never
    // outlives this local object.
    kx::Svc().prompter = &prompter;
    server.routes[kCheckPath] = kxtest::Text("false");
    Check(false);
    // A body that is neither "true" nor "false" is unavailable, which is shown with the Warning
    // icon, as opposed to Information for up to date.
    server.routes[kCheckPath] = kxtest::Text("maybe");
    Check(false);
    kx::Svc().prompter = &services.prompter;
    EXPECT_EQ(prompter.icons, (std::vector<kx::Icon>{kx::Icon::Information, kx::Icon::Warning}));
}

TEST_F(UpdateCheckTest, NoServiceSetMeansNoRequestAndTheUserIsTold)
{
    // An empty base means no service is set; no request may start.
    base.clear();
    // The automatic check with no service stays silent and leaves the request object idle.
    check.RequestUpdateCheck(true, base);
    EXPECT_TRUE(services.prompter.shown.empty());
    EXPECT_FALSE(check.WebRequest1.Requesting());
    check.RequestUpdateCheck(false, base);
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    // Not that the service failed: there is none to ask.
    EXPECT_EQ(services.prompter.shown[0].text, "No update service is set, so the program cannot check for updates.");
    EXPECT_EQ(services.prompter.shown[0].title, "Check for updates");
    EXPECT_TRUE(server.requests.isEmpty());
}

// The user's check made while the start-up check still waits asks nothing more and gets that
// check's answer, as if it were its own.
TEST_F(UpdateCheckTest, UsersCheckWhileTheAutomaticOneWaitsGetsItsAnswer)
{
    QList<bool> manualFlags;
    // A second slot on the same signal, reading its manual flag; fixture's slot still fills shown.
    QObject::connect(&check, &UpdateCheck::updateAvailable, &check,
                     [&](const QString&, bool manual) { manualFlags << manual; });
    const struct {
        const char* name;
        Route route;
        const char* told; // null: the update window opens
    } cases[] = {
        {"false", Route{.body = "false"}, "Your application is up to date."},
        {"failure", Route{.status = 503, .body = "false"}, "Service unavailable or Connection error! Try again later."},
        {"true", Route{.body = "true"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services.prompter.shown.clear();
        manualFlags.clear();
        server.requests.clear();
        const int before = replies;
        Route held = c.route;
        // The server keeps the request open until Release, so the user's check arrives while the
        // automatic one still waits.
        held.hold = true;
        server.routes[kCheckPath] = held;
        check.RequestUpdateCheck(true, base);
        // Once the server holds the request, it is surely in flight before the user asks.
        ASSERT_TRUE(WaitFor([&] { return server.Held() == 1; }));
        // Joined to the waiting check, not refused: no beep and, below, no second request.
        check.RequestUpdateCheck(false, base);
        EXPECT_EQ(beeps, 0);
        server.Release();
        // Exactly one reply for both checks.
        ASSERT_TRUE(WaitFor([&] { return replies == before + 1; }));
        EXPECT_EQ(server.requests.size(), 1);
        // The joined check answers as the user's: "false" and failure give a message, while "true"
        // opens the window with the manual flag set and shows no message.
        if (c.told) {
            ASSERT_EQ(services.prompter.shown.size(), 1u);
            EXPECT_EQ(services.prompter.shown[0].text, c.told);
            EXPECT_TRUE(manualFlags.isEmpty());
        } else {
            EXPECT_TRUE(services.prompter.shown.empty());
            EXPECT_EQ(manualFlags, QList<bool>{true});
        }
    }
    // The next automatic check is the start-up's own again: silent.
    services.prompter.shown.clear();
    // The user's flag must not stick after the joined checks: this automatic check stays silent.
    server.routes[kCheckPath] = kxtest::Text("false");
    Check(true);
    EXPECT_TRUE(services.prompter.shown.empty());
}

TEST_F(UpdateCheckTest, UsersSecondCheckWhileTheirFirstWaitsBeeps)
{
    // Held, so the second check certainly comes while the first waits.
    server.routes[kCheckPath] = Route{.body = "false", .hold = true};
    check.RequestUpdateCheck(false, base);
    ASSERT_TRUE(WaitFor([&] { return server.Held() == 1; }));
    check.RequestUpdateCheck(false, base);
    // Two checks by the user at once are not joined: the second is refused with one beep.
    EXPECT_EQ(beeps, 1);
    server.Release();
    // The fixture starts at zero replies, so one means the held check finished.
    ASSERT_TRUE(WaitFor([&] { return replies == 1; }));
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_EQ(services.prompter.shown[0].text, "Your application is up to date.");
    EXPECT_EQ(server.requests.size(), 1);
}

// A download of the update began while the check's answer was on its way: the answer is dropped,
// whatever it says (the reason of a failure is logged), and the user's check meanwhile does not
// wait for it. The next check is answered as ever.
TEST_F(UpdateCheckTest, AnswerAskedBeforeADownloadBeganIsDropped)
{
    QTemporaryDir logFolder;
    // The log goes into a temporary folder so the test can read what was logged.
    kx::App().LogFilePath = logFolder.filePath("KXTLog.log");
    const struct {
        const char* name;
        Route route;
    } cases[] = {
        {"false", Route{.body = "false", .hold = true}},
        {"true", Route{.body = "true", .hold = true}},
        {"failure", Route{.status = 503, .body = "false", .hold = true}},
    };
    for (const auto& c : cases) {
        for (const bool automatic : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (automatic ? " (automatic)" : " (manual)"));
            services.prompter.shown.clear();
            shown.clear();
            // Reset each round because each round expects exactly one beep.
            beeps = 0;
            const int before = replies;
            server.routes[kCheckPath] = c.route;
            check.RequestUpdateCheck(automatic, base);
            ASSERT_TRUE(WaitFor([&] { return server.Held() == 1; }));
            // Called while the server holds the request, so the answer is still on its way when it
            // is marked to be dropped.
            check.DropAnswerInFlight();
            // Not joined to the answer that is dropped: refused as any check while one is in flight.
            check.RequestUpdateCheck(false, base);
            EXPECT_EQ(beeps, 1);
            server.Release();
            // The dropped answer still completes the request, which is what frees the request
            // object for later checks.
            ASSERT_TRUE(WaitFor([&] { return replies == before + 1; }));
            EXPECT_TRUE(services.prompter.shown.empty());
            EXPECT_TRUE(shown.isEmpty());
        }
    }
    // Read after the loop; the failure case is last in the table, so the error of the last request
    // is the 503 failure's.
    const QString log = QString::fromUtf8(kx::test::ReadAll(kx::App().LogFilePath));
    EXPECT_TRUE(log.contains("The update check failed: " + check.WebRequest1.LastRequestError())) << log.toStdString();
    // Closed before the path is cleared, so later log lines do not go to a file in logFolder,
    // which is removed at the end of this test.
    kx::CloseLog();
    kx::App().LogFilePath.clear();
    server.routes[kCheckPath] = kxtest::Text("false");
    // After drops the check works as ever: the user's check gets its message again.
    Check(false);
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_EQ(services.prompter.shown[0].text, kx::kUpToDateText);
}

// A setting that names an address the program will not use is named, not called missing.
TEST_F(UpdateCheckTest, AddressNotUsedBecauseItIsNotHttpsIsNamed)
{
    // No address in use, and the refused one passed alongside; the automatic check is still
    // silent.
    check.RequestUpdateCheck(true, QString(), "http://updates.kestrix.example");
    EXPECT_TRUE(services.prompter.shown.empty());
    // The user's message names the refused address instead of saying none is set.
    check.RequestUpdateCheck(false, QString(), "http://updates.kestrix.example");
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_EQ(services.prompter.shown[0].text,
              "The update service address http://updates.kestrix.example is not used because it is not an HTTPS "
              "address, so the program cannot check for updates.");
    EXPECT_EQ(services.prompter.shown[0].title, "Check for updates");
    EXPECT_TRUE(server.requests.isEmpty());
}

// The check's answer is a word: a longer body is not held in memory, and the user's check says the
// service is unavailable.
TEST_F(UpdateCheckTest, AnswerLongerThanAFewKilobytesIsNotTaken)
{
    // 20000 bytes, well past the 8192-byte cap the request error names.
    server.routes[kCheckPath] = kxtest::Text(QByteArray(20000, ' '));
    Check(false);
    EXPECT_TRUE(check.WebRequest1.LastRequestError().contains("larger than 8192 bytes"))
        << check.WebRequest1.LastRequestError().toStdString();
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_EQ(services.prompter.shown[0].text, kx::kUnavailableText);
}

// An answer refused for the way it came (compressed, or redirected round in a loop) is, to the
// user, the service being unavailable; the log names the reason.
TEST_F(UpdateCheckTest, AnswerRefusedForHowItCameIsLoggedWithTheReason)
{
    QTemporaryDir logFolder;
    kx::App().LogFilePath = logFolder.filePath("KXTLog.log");
    const struct {
        const char* name;
        Route route;
        const char* logged;
    } cases[] = {
        {"compressed", Route{.body = "true", .extraHeaders = "Content-Encoding: gzip\r\n"},
         "The update check failed: the server sent the answer compressed (gzip), which is not accepted"},
        {"redirected in a loop",
         Route{.status = 301, .extraHeaders = ("Location: " + server.Base() + kCheckPath + "\r\n").toLatin1()},
         "The update check failed: too many redirects (a redirect loop)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services.prompter.shown.clear();
        server.routes[kCheckPath] = c.route;
        Check(false);
        ASSERT_EQ(services.prompter.shown.size(), 1u);
        EXPECT_EQ(services.prompter.shown[0].text, kx::kUnavailableText);
        // The log grows across cases, so each case only looks for its own line in the whole file.
        const QString log = QString::fromUtf8(kx::test::ReadAll(kx::App().LogFilePath));
        EXPECT_TRUE(log.contains(c.logged)) << log.toStdString();
    }
    // Neither refused answer opened the window, though the compressed one carried "true".
    EXPECT_TRUE(shown.isEmpty());
    kx::CloseLog();
    kx::App().LogFilePath.clear();
}

// The tag is matched exactly and case-sensitively: "true" shows the update for any tag, even an
// empty or unknown one; only "manual-check" gets UpToDate for an exact "false" and Unavailable for
// anything else; every other tag gets Nothing.
TEST(UpdateCheckAnswers, OnlyExactlyTrueOpensTheWindow)
{
    EXPECT_EQ(kx::AnswerToCheck("auto-check", "true"), CheckAnswer::ShowUpdate);
    EXPECT_EQ(kx::AnswerToCheck("manual-check", "true"), CheckAnswer::ShowUpdate);
    EXPECT_EQ(kx::AnswerToCheck("", "true"), CheckAnswer::ShowUpdate);
    EXPECT_EQ(kx::AnswerToCheck("auto-check", "false"), CheckAnswer::Nothing);
    EXPECT_EQ(kx::AnswerToCheck("auto-check", ""), CheckAnswer::Nothing);
    EXPECT_EQ(kx::AnswerToCheck("manual-check", "false"), CheckAnswer::UpToDate);
    EXPECT_EQ(kx::AnswerToCheck("manual-check", "FALSE"), CheckAnswer::Unavailable);
    EXPECT_EQ(kx::AnswerToCheck("Manual-check", "false"), CheckAnswer::Nothing);
}

// ---- the service address -------------------------------------------------------------------------

class ServiceAddressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // qgetenv gives an empty value both when the variable is unset and when it is set empty,
        // so wasSet is kept to restore the right one of the two.
        saved = qgetenv(kx::kUpdateUrlVariable);
        wasSet = qEnvironmentVariableIsSet(kx::kUpdateUrlVariable);
        // Unset, so each test starts with the setting file alone deciding.
        qunsetenv(kx::kUpdateUrlVariable);
    }
    void TearDown() override
    {
        if (wasSet) qputenv(kx::kUpdateUrlVariable, saved);
        else qunsetenv(kx::kUpdateUrlVariable);
    }
    // The setting file lives in the temporary folder that Address reads from.
    void Setting(const QByteArray& text) { kx::test::WriteAll(dir.path() + "/update.cfg", text); }
    QString Address() { return kx::UpdateServiceAddress(dir.path()); }

    QTemporaryDir dir;
    QByteArray saved;
    bool wasSet = false;
};

TEST_F(ServiceAddressTest, SettingFileThenEnvironmentAndOnlyHttps)
{
    EXPECT_EQ(Address(), ""); // as built: no service

    // A comment line and CRLF endings are skipped, the text after "updateurl::" is the address,
    // and its trailing slash is dropped.
    Setting("# where the update service is\r\nupdateurl::https://updates.kestrix.example/\r\n");
    EXPECT_EQ(Address(), "https://updates.kestrix.example");

    // The environment wins over the file, and here an http address on the loopback host is taken.
    qputenv(kx::kUpdateUrlVariable, "http://127.0.0.1:8123");
    EXPECT_EQ(Address(), "http://127.0.0.1:8123");
    // Set but empty switches the service off, even with an https address in the file.
    qputenv(kx::kUpdateUrlVariable, "");
    EXPECT_EQ(Address(), ""); // set but empty: switched off
    qunsetenv(kx::kUpdateUrlVariable);

    // Plain http, other schemes, no scheme and an empty value all give no address.
    for (const char* refused : {"updateurl::http://updates.kestrix.example", "updateurl::ftp://127.0.0.1",
                                "updateurl::updates.kestrix.example", "updateurl::"}) {
        Setting(refused);
        EXPECT_EQ(Address(), "") << refused;
    }
}

TEST_F(ServiceAddressTest, AddressThatIsNotUsedIsKeptToBeNamed)
{
    // With no file and no variable nothing is refused either.
    EXPECT_EQ(kx::ReadUpdateServiceSetting(dir.path()).refused, "");
    Setting("updateurl::http://updates.kestrix.example/\r\n");
    kx::UpdateServiceSetting s = kx::ReadUpdateServiceSetting(dir.path());
    EXPECT_EQ(s.address, "");
    // The refused address is kept, without its trailing slash, so the message can name it.
    EXPECT_EQ(s.refused, "http://updates.kestrix.example");
    qputenv(kx::kUpdateUrlVariable, "ftp://127.0.0.1");
    // A refused environment value is named in place of the file's refused one.
    s = kx::ReadUpdateServiceSetting(dir.path());
    EXPECT_EQ(s.address, "");
    EXPECT_EQ(s.refused, "ftp://127.0.0.1");
    qputenv(kx::kUpdateUrlVariable, "https://updates.kestrix.example");
    s = kx::ReadUpdateServiceSetting(dir.path());
    // An accepted address clears refused.
    EXPECT_EQ(s.address, "https://updates.kestrix.example");
    EXPECT_EQ(s.refused, "");
}

TEST(UpdateAddresses, PathsOfTheFourRequests)
{
    const QString b = "https://h.example";
    EXPECT_EQ(kx::CheckUpdatesUrl(b, "3.4.6"), b + "/updates/toolkit/api/check-updates.php?ver=3.4.6");
    EXPECT_EQ(kx::LatestVersionUrl(b), b + "/updates/toolkit/api/latest-ver.php");
    EXPECT_EQ(kx::ChangeListUrl(b, "3.4.6"), b + "/updates/toolkit/changelog.php?since=3.4.6");
    EXPECT_EQ(kx::SetupDownloadUrl(b, "3.4.6"), b + "/updates/toolkit/download.php?ver=latest&from_ver=3.4.6");
}

// ---- the latest version reply --------------------------------------------------------------------

TEST(LatestVersionReply, MembersAreReadOneByOne)
{
    // Lower case: the first case sends upper-case hex and expects it back lowered.
    const QString digest = QString(64, 'a');
    struct Case {
        const char* json;
        QString ver, date, size, ext, sha;
        bool usable; // a version and a setup file type to install
    };
    // ReleaseDateText gives day/month/two-digit year from an ISO date or date and time.
    const Case cases[] = {
        {R"({"ver":"3.5.0","date":"2026-11-30","file_size":"5.1M","file_ext":"run","sha256":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})",
         "3.5.0", "30/11/26", "5.1M", "run", digest, true},
        // A date and time gives its date; numbers come back as their JSON text.
        {R"({"ver":3.5,"date":"2026-01-02T10:00:00Z","file_size":5316000})", "3.5", "02/01/26", "5316000", "run", "",
         true},
        // A date in someone's local form is not guessed at; a digest that is not 64 hex digits is none.
        {R"({"ver":"3.6","date":"30/11/2026","file_ext":"bin","sha256":"abc"})", "3.6", "", "", "bin", "", true},
        // Not JSON: nothing read; the extension stays from before.
        {"Service Unavailable", "", "", "", "bin", "", false},
        // Broken after the first member: what parsed is read.
        {R"({"ver":"4.0","date":)", "4.0", "", "", "bin", "", true},
        {R"(["ver","4.0"])", "", "", "", "bin", "", false},
        // Members that are there but name nothing to install.
        {R"({"latest":"garbage"})", "", "", "", "bin", "", false},
        {R"({"ver":"garbage"})", "garbage", "", "", "bin", "", false},
        {R"({"ver":"4.0.","file_ext":"run"})", "4.0.", "", "", "run", "", false},
        {R"({"ver":"4.1","file_ext":"exe"})", "4.1", "", "", "exe", "", false},
        {R"({"ver":"4.1","file_ext":""})", "4.1", "", "", "", "", false},
    };
    // bag and info are reused on purpose, so the order of the cases matters: every member but
    // fileExt is reset on each read, while fileExt keeps the last value given when a reply lacks
    // it, as the "bin" rows after the third case show.
    kx::JsonBag bag;
    kx::LatestVersionInfo info;
    for (const Case& c : cases) {
        kx::ReadLatestVersion(bag, QString::fromUtf8(c.json), info);
        EXPECT_EQ(info.ver, c.ver) << c.json;
        EXPECT_EQ(kx::ReleaseDateText(info.date), c.date) << c.json;
        EXPECT_EQ(info.fileSize, c.size) << c.json;
        EXPECT_EQ(info.fileExt, c.ext) << c.json;
        EXPECT_EQ(info.sha256, c.sha) << c.json;
        // Usable needs a version shaped like one ("garbage" and a trailing dot fail) and an
        // allowed setup extension ("exe" or empty fail).
        EXPECT_EQ(kx::IsUsableLatestVersion(info), c.usable) << c.json;
    }
}

TEST(SetupFile, ExtensionAllowListAndChecksum)
{
    // Matching ignores case ("RUN"); anything with a separator, a space or a shell character is
    // refused.
    for (const char* ok : {"run", "bin", "AppImage", "RUN"}) EXPECT_TRUE(kx::IsAllowedSetupExtension(ok)) << ok;
    for (const char* bad : {"", "exe", "sh", "desktop", "run;rm -rf ~", "run/../x", "r un", "deb"})
        EXPECT_FALSE(kx::IsAllowedSetupExtension(bad)) << bad;

    QTemporaryDir dir;
    // A space in the name checks that paths are taken whole.
    const QString path = dir.path() + "/x setup.run";
    const QByteArray bytes = kxtest::Payload(5000);
    kx::test::WriteAll(path, bytes);
    // Lower-case hex of the written bytes; the upper-case copy below must match too.
    const QString good = QString::fromLatin1(kxtest::Sha256Hex(bytes));
    // The digest comes with the download, taken as its bytes arrived; the file is only looked at.
    const kx::DownloadedFile file{path, bytes.size(), good};
    using V = kx::SetupVerdict;
    // An empty expected digest gives NoChecksum and a wrong extension BadExtension; Unreadable
    // covers a missing file, a folder, a size unlike the recorded one and a download with no
    // digest of its own.
    const struct {
        kx::DownloadedFile file;
        QString sha256, ext;
        V verdict;
    } cases[] = {
        {file, good, "run", V::Good},
        {file, good.toUpper(), "run", V::Good},
        {file, QString(64, '0'), "run", V::Mismatch},
        {file, "", "run", V::NoChecksum},
        {file, good, "exe", V::BadExtension},
        {{dir.path() + "/missing", bytes.size(), good}, good, "run", V::Unreadable},
        {{dir.path(), bytes.size(), good}, good, "run", V::Unreadable},
        {{path, bytes.size() + 1, good}, good, "run", V::Unreadable},
        {{path, bytes.size(), ""}, good, "run", V::Unreadable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kx::CheckSetupFile(c.file, c.sha256, c.ext), c.verdict)
            << c.file.path.toStdString() << " " << c.file.size << " " << c.sha256.toStdString() << " "
            << c.ext.toStdString();
    // The setup file's name is the download path plus " setup." and the extension.
    EXPECT_EQ(kx::SetupFileName("/tmp/x/download.tmp", "run"), "/tmp/x/download.tmp setup.run");
}

} // namespace
