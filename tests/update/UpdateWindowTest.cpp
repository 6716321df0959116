// The update window against a local server: its fields from the latest version reply, the change
// page, the download with progress, cancel, failures, checksum and type checks, and a good setup
// program started through the platform Shell (recorded, not run). And the change log window.
#include "update/UpdateTestSupport.h"
#include "common/Files.h"
#include "common/PipeWatch.h"
#include "common/Keyboard.h"
#include "update/frmChangeLog.h"
#include "update/frmUpdate.h"
#include "core/AppLog.h"
#include "core/AppState.h"
#include "common/doubles/TestServices.h"
#include "common/RealDialogs.h"
#include "update/UpdateService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QAbstractTextDocumentLayout>
#include <QTextBrowser>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QTextCursor>
#include <QToolTip>

#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

using kx::frmUpdate;
using kxtest::Route;
using kxtest::TestServer;
using kxtest::HandlePosted;
using kxtest::WaitFor;
using kx::test::PipeWatch;

namespace {

const QString kLatestPath = "/updates/toolkit/api/latest-ver.php";
const QString kChangesPath = "/updates/toolkit/changelog.php";
const QString kDownloadPath = "/updates/toolkit/download.php";

QByteArray LatestJson(const QByteArray& ext, const QByteArray& sha256)
{
    QByteArray j = R"({"ver":"3.5.0","date":"2026-11-30","file_size":"5.1M","notes":"ignored")";
    if (!ext.isNull()) j += R"(,"file_ext":")" + ext + '"';
    if (!sha256.isNull()) j += R"(,"sha256":")" + sha256 + '"';
    return j + "}";
}

// The program's side of the window: the local server is the service, and the setup program is
// started as the window does on its own unless a test starts it otherwise.
struct TestUpdateHost : frmUpdate::Host {
    explicit TestUpdateHost(const TestServer& server) : server(server) {}
    QString ServiceAddress() const override { return server.Base(); }
    frmUpdate::InstallStart StartInstaller(const QString& setupPath) override
    {
        return startInstaller ? startInstaller(setupPath) : Host::StartInstaller(setupPath);
    }
    const TestServer& server;
    std::function<frmUpdate::InstallStart(const QString& setupPath)> startInstaller;
};

class UpdateWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.routes[kChangesPath] = kxtest::Text("<html><body><h3>What changed</h3><p>Faster transfers.</p></body></html>");
        NewWindow();
    }
    void TearDown() override { delete window.data(); }

    // A window as the program makes it when none is open.
    void NewWindow()
    {
        window = new frmUpdate(host);
        QObject::connect(&window->WebRequest1, &kx::WebRequest::refusedWhileBusy, window, [this] { ++beeps; });
        window->WebRequest1.SetDownloadFolder(folder.path());
        QObject::connect(&window->WebRequest1, &kx::WebRequest::GetRequestComplete, window, [this] {
            ++latestReplies;
            latestError = window->WebRequest1.LastRequestError();
        });
        QObject::connect(&window->WebRequest1, &kx::WebRequest::DownloadProgress, window,
                         [this](const QString&, qint64 cur, qint64 max) {
                             progressTexts << window->lblProgress->text();
                             barAtProgress.push_back({window->ProgressBar1->value(), window->ProgressBar1->maximum()});
                             Q_UNUSED(cur);
                             Q_UNUSED(max);
                         });
    }

    // The window opened for version 1.0.0, with its reply shown.
    void Open(const QByteArray& latest)
    {
        server.routes[kLatestPath] = kxtest::Text(latest);
        const int before = latestReplies;
        window->ShowUpdate("1.0.0");
        ASSERT_TRUE(WaitFor([&] { return latestReplies > before; }));
    }
    void ServeSetup(const QByteArray& bytes, Route route = {})
    {
        route.body = bytes;
        server.routes[kDownloadPath] = route;
    }
    void ClickDownload()
    {
        ASSERT_TRUE(window->lblDownload->isEnabled());
        QTest::mouseClick(window->lblDownload, Qt::LeftButton);
    }
    // Waits until the download has ended one way or the other.
    bool WaitDownloadEnd()
    {
        return WaitFor([&] { return !window || !window->isVisible() || window->lblDownload->isEnabled(); });
    }
    // The one box a failed download shows.
    void ExpectDownloadErrorShown()
    {
        ASSERT_EQ(services.prompter.shown.size(), 1u);
        EXPECT_EQ(services.prompter.shown[0].text,
                  "Error occured while downloading the update file, Please try again later.");
        EXPECT_EQ(services.prompter.shown[0].title, "Download Error!");
    }
    void ExpectIdle()
    {
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->lblDownload->isEnabled());
        EXPECT_FALSE(window->ProgressBar1->isVisible());
        EXPECT_FALSE(window->lblProgress->isVisible());
    }

    kx::TestServices services;
    QTemporaryDir folder;
    TestServer server;
    TestUpdateHost host{server};
    QPointer<frmUpdate> window;
    QStringList progressTexts;
    std::vector<std::pair<int, int>> barAtProgress;
    int beeps = 0;
    int latestReplies = 0;
    QString latestError; // why the last latest version reply failed
};

QString ReadLog()
{
    return QString::fromUtf8(kx::test::ReadAll(kx::App().LogFilePath));
}

// Writes the application log into a folder of its own while it lives.
class LogInFolder {
public:
    LogInFolder() { kx::App().LogFilePath = folder_.filePath("KXTLog.log"); }
    ~LogInFolder()
    {
        kx::CloseLog();
        kx::App().LogFilePath.clear();
    }

private:
    QTemporaryDir folder_;
};

TEST_F(UpdateWindowTest, DesignTextsThenTheReplysFieldsAndTheChangePage)
{
    EXPECT_EQ(window->windowTitle(), "New update available!");
    EXPECT_EQ(window->lblCaption->text(), "New update available :");
    EXPECT_EQ(window->lblWhatsNew->text(), " What's new :");
    EXPECT_EQ(window->lblDownload->text(), "Download & Install");
    EXPECT_EQ(window->lblCancel->text(), "Cancel");
    server.routes[kLatestPath] = Route{.body = LatestJson("run", QByteArray(64, 'a')), .hold = true};
    window->ShowUpdate("1.0.0");
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->ProgressBar1->isVisible());
    ASSERT_TRUE(WaitFor([&] { return server.Held() == 1; }));
    // Until the reply comes the design texts stand, and there is nothing to download yet.
    EXPECT_EQ(window->lblVersion->text(), "Version : ");
    EXPECT_EQ(window->lblDate->text(), "Released : ");
    EXPECT_EQ(window->lblSize->text(), "Size : 5.08M");
    EXPECT_FALSE(window->lblDownload->isEnabled());
    QTest::mouseClick(window->lblDownload, Qt::LeftButton);
    window->DownloadUpdate();
    EXPECT_FALSE(window->WebRequest1.Downloading());
    server.Release();
    ASSERT_TRUE(WaitFor([&] { return window->lblVersion->text() != "Version : "; }));
    EXPECT_TRUE(window->lblDownload->isEnabled());
    EXPECT_EQ(server.requests.filter(kDownloadPath).size(), 0);
    EXPECT_EQ(window->lblVersion->text(), "Version : 3.5.0");
    EXPECT_EQ(window->lblDate->text(), "Release : 30/11/26");
    EXPECT_EQ(window->lblSize->text(), "Size : 5.1M");
    EXPECT_EQ(window->SetupExtension(), "run");
    ASSERT_TRUE(WaitFor([&] { return window->Webchangelog->toPlainText().contains("Faster transfers."); }));
    EXPECT_TRUE(server.requests.contains(kLatestPath));
    EXPECT_TRUE(server.requests.contains(kChangesPath + "?since=1.0.0"));
}

// A reply that names no version and no setup file this program starts offers nothing to install:
// as an empty reply, it closes the window without a word, and nothing is downloaded.
TEST_F(UpdateWindowTest, ReplyWithoutAVersionAndSetupFileClosesTheWindowAsAnEmptyOne)
{
    const QByteArray sha = QByteArray(64, 'a');
    struct Case {
        const char* name;
        QByteArray reply;
    };
    const Case cases[] = {
        {"empty", ""},
        {"not JSON", "Service Unavailable"},
        {"other members only", R"({"latest":"garbage"})"},
        {"version not a version", R"({"ver":"garbage","file_size":"5.1M","file_ext":"run","sha256":")" + sha + R"("})"},
        {"no version", R"({"date":"2026-11-30","file_ext":"run","sha256":")" + sha + R"("})"},
        {"version empty", R"({"ver":"","file_ext":"run","sha256":")" + sha + R"("})"},
        {"no type given", LatestJson(QByteArray(), sha)},
        {"type not allowed", LatestJson("exe", sha)},
        {"type that is a path", LatestJson("run/../../x", sha)},
        // The reply is a few members: a longer one is not held in memory.
        {"longer than a few kilobytes", LatestJson("run", sha) + QByteArray(20000, ' ')},
        {"error status", LatestJson("run", sha)},
    };
    for (const Case& c : cases) {
        // Opened at start-up the window goes silently; opened by the user's check it says why.
        for (const bool manual : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (manual ? " (manual)" : " (automatic)"));
            services.prompter.shown.clear();
            if (!window) NewWindow();
            server.routes[kLatestPath] = kxtest::Text(c.reply, QByteArray(c.name) == "error status" ? 500 : 200);
            window->ShowUpdate("1.0.0", manual);
            ASSERT_TRUE(WaitFor([&] { return !window; })); // closed, and so unloaded
            if (!manual) {
                EXPECT_TRUE(services.prompter.shown.empty());
                continue;
            }
            ASSERT_EQ(services.prompter.shown.size(), 1u);
            EXPECT_EQ(services.prompter.shown[0].text, "Service unavailable or Connection error! Try again later.");
            EXPECT_EQ(services.prompter.shown[0].title, "Check for updates");
        }
    }
    EXPECT_EQ(server.requests.filter(kDownloadPath).size(), 0);
}

// A reply without a usable checksum says so at once and offers no download: the setup program
// could never be checked.
TEST_F(UpdateWindowTest, ReplyWithoutAChecksumOffersNoDownload)
{
    kx::test::WriteAll(folder.path() + "/notes.txt", "not ours");
    for (const QByteArray& sha : {QByteArray(), QByteArray("not-a-digest"), QByteArray(63, 'a')}) {
        SCOPED_TRACE(sha.toStdString());
        services.prompter.shown.clear();
        Open(LatestJson("run", sha));
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->lblVersion->text(), "Version : 3.5.0");
        EXPECT_FALSE(window->lblDownload->isEnabled());
        EXPECT_FALSE(window->DownloadOffered());
        ASSERT_EQ(services.prompter.shown.size(), 1u);
        EXPECT_TRUE(services.prompter.shown[0].text.contains("gave no checksum"))
            << services.prompter.shown[0].text.toStdString();
        window->DownloadUpdate();
        EXPECT_FALSE(window->WebRequest1.Downloading());
    }
    EXPECT_EQ(server.requests.filter(kDownloadPath).size(), 0);
    EXPECT_EQ(kxtest::FilesIn(folder.path()), QStringList{"notes.txt"});
    // A later reply with a checksum offers it again.
    services.prompter.shown.clear();
    Open(LatestJson("run", QByteArray(64, 'a')));
    EXPECT_TRUE(window->lblDownload->isEnabled());
    EXPECT_TRUE(services.prompter.shown.empty());
}

// The service's texts are shown, never followed: the labels take no markup, and the change page
// loads nothing it names, from this machine or elsewhere, whether it names it by address, by path or
// by a path from the working folder.
TEST_F(UpdateWindowTest, ServicesTextsNameNoLocalFile)
{
    QTemporaryDir pipes;
    PipeWatch sizePipe(pipes.filePath("size"));
    ASSERT_TRUE(sizePipe.Made());
    const std::vector<std::pair<const char*, std::function<QString(const PipeWatch&)>>> forms = {
        {"address", &PipeWatch::Url}, {"path", &PipeWatch::Path}, {"from the working folder", &PipeWatch::RelativePath}};
    std::vector<std::unique_ptr<PipeWatch>> named;
    QByteArray head, body = "<p>Faster transfers.</p>";
    for (const auto& [form, name] : forms) {
        auto watch = [&](const char* what) {
            named.push_back(std::make_unique<PipeWatch>(pipes.filePath(QString(what) + " " + form)));
            return name(*named.back()).toUtf8();
        };
        head += "<link rel=\"stylesheet\" type=\"text/css\" href=\"" + watch("sheet") + "\">";
        body += "<img src=\"" + watch("image") + "\" width=\"40\" height=\"40\"><table background=\"" +
                watch("background") + "\"><tr><td>x</td></tr></table><p style=\"background-image: url(" +
                watch("style") + ")\">y</p>";
    }
    for (const auto& pipe : named) ASSERT_TRUE(pipe->Made());
    ASSERT_TRUE(named[2 * 4 + 1]->RelativePath().startsWith("../")) << named[2 * 4 + 1]->RelativePath().toStdString();
    const QByteArray size = "<b>5.1M</b><img src=\"" + sizePipe.Path().toUtf8() + "\">";
    server.routes[kChangesPath] = kxtest::Text("<html><head>" + head + "</head><body>" + body + "</body></html>");
    Open(R"({"ver":"3.5.0","date":"2026-11-30","file_ext":"run","sha256":")" + QByteArray(64, 'a') +
         R"(","file_size":")" + QByteArray(size).replace('"', "\\\"") + "\"}");
    ASSERT_TRUE(WaitFor([&] { return window->Webchangelog->toPlainText().contains("Faster transfers."); }));
    // Drawn once, so that anything the texts name would have been fetched by now.
    window->grab();
    window->Webchangelog->document()->documentLayout()->documentSize();
    EXPECT_EQ(window->lblSize->text(), "Size : <b>5.1M</b><img src=\"" + sizePipe.Path() + "\">");
    for (QLabel* l : {window->lblVersion, window->lblDate, window->lblSize}) EXPECT_EQ(l->textFormat(), Qt::PlainText);
    EXPECT_FALSE(sizePipe.Opened());
    for (const auto& pipe : named) EXPECT_FALSE(pipe->Opened()) << pipe->Path().toStdString();
    // A picture that reached the view all the same loads nothing either.
    PipeWatch shownPipe(pipes.filePath("shown"));
    ASSERT_TRUE(shownPipe.Made());
    window->Webchangelog->setHtml("<p>x<img src=\"" + shownPipe.Path() + "\"></p>");
    window->grab();
    EXPECT_FALSE(shownPipe.Opened());
    // Links of the page still open in the browser.
    emit window->Webchangelog->anchorClicked(QUrl("https://www.kestrix.example/notes"));
    EXPECT_EQ(services.shell.opened, std::vector<QString>{"https://www.kestrix.example/notes"});
}

// Whatever shape the page has, it is shown at once and opens nothing it names: pictures, backgrounds
// and styles are gone, and the text that carried a title (a tool tip Qt would read as HTML, with
// pictures that load files) shows no tool tip when one is asked for over it.
TEST_F(UpdateWindowTest, ChangePageOfAnyShapeOpensNothingItNamesNotEvenByToolTip)
{
    QTemporaryDir pipes;
    const std::vector<std::function<QString(const PipeWatch&)>> forms = {&PipeWatch::Url, &PipeWatch::Path,
                                                                         &PipeWatch::RelativePath};
    const auto repeat = [](const QByteArray& b, int n) { return b.repeated(n); };
    using Names = std::vector<QByteArray>;
    struct Shape {
        const char* name;
        // The page after the texts with titles, naming the pipes where it can.
        std::function<QByteArray(const Names& names)> page;
    };
    const std::vector<Shape> shapes = {
        {"tool tips only", [](const Names&) { return QByteArray(); }},
        {"pictures in a marked title",
         [&](const Names& n) {
             return "<p title='<!--StartFragment-->" + repeat("<img src=x>", 30000) + "<img src=\"" + n[0] +
                    "\"><img src=\"" + n[1] + "\"><img src=\"" + n[2] + "\">'>FRAG</p>";
         }},
        {"a NUL byte",
         [](const Names& n) {
             QByteArray page;
             for (const QByteArray& name : n)
                 page += "PAGE3 <im&#103" + QByteArray(1, '\0') + ">x<\"img\" src=" + name + " width=300 height=100>y ";
             return page;
         }},
        {"nested tables",
         [&](const Names& n) {
             QByteArray page;
             for (int i = 0; i < 30; ++i) page += "<table background=\"" + n[i % 3] + "\"><tr><td>";
             return page + "x";
         }},
        {"nested lists", [&](const Names&) { return repeat("<ul><li>", 60000) + "x"; }},
        {"nested divisions", [&](const Names&) { return repeat("<div>", 60000) + "x"; }},
        {"nested quotations", [&](const Names&) { return repeat("<blockquote>", 40000) + "x"; }},
        {"one long word", [&](const Names&) { return QByteArray(1000 * 1000, 'w'); }},
        {"wide rows",
         [&](const Names& n) {
             return "<table background=\"" + n[0] + "\"><tr><td background=\"" + n[1] + "\" style=\"background:url(" +
                    n[2] + ")\">x</td></tr>" + repeat("<tr><td colspan=20480>x</td></tr>", 30000) + "</table>";
         }},
        {"class rules",
         [&](const Names& n) {
             QByteArray rules = "<style>", body;
             for (int i = 0; i < 25000; ++i) {
                 rules += ".c" + QByteArray::number(i) + (i < 3 ? "{background:url(" + n[i] + ")}" : "{color:red}");
                 body += "<p class=c" + QByteArray::number(i) + ">t</p>";
             }
             return rules + "</style>" + body;
         }},
        {"entities", [&](const Names&) { return "<p>" + repeat("&amp;&#67;", 100000) + "</p>"; }},
        {"stray end tags under deep nesting",
         [&](const Names&) { return repeat("<div>", 60000) + repeat("</x>", 100000); }},
    };
    Open(LatestJson("run", QByteArray(64, 'a')));
    int round = 0;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        std::vector<std::unique_ptr<PipeWatch>> named;
        const QByteArray marker = "HOVER" + QByteArray::number(++round);
        QByteArray lead;
        Names names;
        for (const auto& form : forms) {
            named.push_back(std::make_unique<PipeWatch>(pipes.filePath(QString("p%1-%2").arg(round).arg(named.size()))));
            ASSERT_TRUE(named.back()->Made());
            const QByteArray name = form(*named.back()).toUtf8();
            QByteArray escaped = name;
            escaped.replace("&", "&amp;").replace("\"", "&quot;");
            lead += "<span title=\"<img src=" + name + ">TIP\">" + marker + "</span> <span title=\"&lt;img src=&quot;" +
                    escaped + "&quot;&gt;TIP\">" + marker + "E</span> <img src=\"" + name +
                    "\"><span style=\"background-image:url(" + name + ")\">s</span> ";
            names.push_back(name);
        }
        const QByteArray page = "<p>" + lead + "</p>" + shape.page(names);
        ASSERT_LE(page.size(), kx::kChangePageLimit);
        // The page asked for before is told first, or this round's request would join it.
        ASSERT_TRUE(WaitFor([&] { return !window->ChangePageRequest.Requesting(); }));
        server.routes[kChangesPath] = kxtest::Text(page);
        window->ShowUpdate("1.0.0");
        ASSERT_TRUE(WaitFor([&] { return window->Webchangelog->toPlainText().contains(marker); }, 60000));
        window->grab();
        window->Webchangelog->document()->documentLayout()->documentSize();
        // A tool tip asked for over each text that carried a title.
        for (const QString& text : {QString(marker + " "), QString(marker + "E")}) {
            int asked = 0;
            QTextDocument* doc = window->Webchangelog->document();
            for (QTextCursor at = doc->find(text); !at.isNull(); at = doc->find(text, at), ++asked) {
                QTextCursor in = at;
                in.setPosition(at.selectionStart() + 2);
                const QPoint pos = window->Webchangelog->cursorRect(in).center();
                QWidget* viewport = window->Webchangelog->viewport();
                QHelpEvent ask(QEvent::ToolTip, pos, viewport->mapToGlobal(pos));
                QApplication::sendEvent(viewport, &ask);
                QCoreApplication::processEvents();
                EXPECT_TRUE(QToolTip::text().isEmpty()) << QToolTip::text().toStdString();
            }
            EXPECT_EQ(asked, 3) << text.toStdString();
        }
        for (const auto& pipe : named) EXPECT_FALSE(pipe->Opened()) << pipe->Path().toStdString();
        // The window still answers.
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->lblDownload->isEnabled());
    }
}

// A change page of thousands of pictures, up to the page's ceiling, is laid out at once: a picture
// that cannot be fetched costs no more than a letter.
TEST_F(UpdateWindowTest, ChangePageOfThousandsOfPicturesShowsAtOnce)
{
    QByteArray page = "<p>Faster transfers.</p>";
    for (int i = 0; i < 30000; ++i) page += "<img src=\"p" + QByteArray::number(i) + ".png\">";
    ASSERT_LT(page.size(), 1024 * 1024);
    server.routes[kChangesPath] = kxtest::Text(page);
    Open(LatestJson("run", QByteArray(64, 'a')));
    ASSERT_TRUE(WaitFor([&] { return window->Webchangelog->toPlainText().contains("Faster transfers."); }));
    QElapsedTimer shown;
    shown.start();
    window->grab();
    window->Webchangelog->document()->documentLayout()->documentSize();
    // Far more than it takes on a busy machine; before, the same page held the window for minutes.
    EXPECT_LT(shown.elapsed(), 20000);
}

// A windows-1252 page shows its letters, whether the service's header or the page itself names
// its character set, and a UTF-16 page with a byte order mark reads as it should.
TEST_F(UpdateWindowTest, ChangePageIsReadInItsOwnCharacterSet)
{
    const QString letters = QString::fromUtf8("Größe – “Café” geändert.");
    struct Case {
        const char* what;
        Route route;
    };
    QByteArray utf16 = "\xFF\xFE";
    for (const QChar c : "<p>" + letters + "</p>") {
        utf16 += char(c.unicode() & 0xFF);
        utf16 += char(c.unicode() >> 8);
    }
    const Case cases[] = {
        {"header", Route{.body = "<p>Gr\xF6\xDF" "e \x96 \x93" "Caf\xE9\x94 ge\xE4ndert.</p>",
                         .extraHeaders = "Content-Type: text/html; charset=ISO-8859-1\r\n"}},
        {"meta", Route{.body = "<html><head><meta http-equiv=\"Content-Type\" "
                               "content=\"text/html; charset=windows-1252\"></head><body>"
                               "<p>Gr\xF6\xDF" "e \x96 \x93" "Caf\xE9\x94 ge\xE4ndert.</p></body></html>"}},
        {"UTF-16", Route{.body = utf16, .extraHeaders = "Content-Type: text/html\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.routes[kChangesPath] = c.route;
        Open(LatestJson("run", QByteArray(64, 'a')));
        ASSERT_TRUE(WaitFor([&] { return window->Webchangelog->toPlainText().contains(letters); }))
            << window->Webchangelog->toPlainText().toStdString();
        EXPECT_FALSE(window->Webchangelog->toPlainText().contains(QChar::ReplacementCharacter));
        window->Webchangelog->clear();
    }
}

// The change page is a page: one larger than 1 MiB is not held in memory and shows nothing, and
// the window goes on working.
TEST_F(UpdateWindowTest, ChangePageLargerThanItsCeilingIsNotShown)
{
    server.routes[kChangesPath] = kxtest::Text("<p>" + QByteArray(2 * 1024 * 1024, 'x') + "</p>");
    Open(LatestJson("run", QByteArray(64, 'a')));
    ASSERT_TRUE(WaitFor([&] { return !window->ChangePageRequest.Requesting(); }));
    EXPECT_TRUE(window->ChangePageRequest.LastRequestError().contains("larger than 1048576 bytes"))
        << window->ChangePageRequest.LastRequestError().toStdString();
    // Its place says why it is empty.
    EXPECT_EQ(window->Webchangelog->toPlainText(),
              "The change page could not be shown: " + window->ChangePageRequest.LastRequestError() + ".");
    EXPECT_TRUE(window->lblDownload->isEnabled());
    // A page within the ceiling, far longer than the short replies, is shown.
    QByteArray page;
    for (int i = 0; page.size() < 64 * 1024; ++i) page += "<p>Change " + QByteArray::number(i) + ".</p>\n";
    server.routes[kChangesPath] = kxtest::Text(page);
    window->ShowUpdate("1.0.0");
    ASSERT_TRUE(WaitFor([&] { return window->Webchangelog->toPlainText().contains("Change 2000."); }));
}

// A setup program whose size the service does not announce and that never ends is stopped at the
// ceiling, and one announced larger than any download may be is refused on its headers, before a
// byte is kept: both with the usual text.
TEST_F(UpdateWindowTest, DownloadPastItsCeilingGivesTheDownloadError)
{
    Open(LatestJson("run", QByteArray(64, 'a')));
    window->WebRequest1.SetDownloadCeiling(256 * 1024);
    const struct {
        const char* name;
        Route route;
        bool bytesShown;
    } cases[] = {
        {"not announced, without end", Route{.pieceSize = 16 * 1024, .noLength = true, .endless = true}, true},
        {"announced as 3 GiB", Route{.contentLength = qint64(3) << 30, .pieceSize = 16 * 1024, .endless = true},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services.prompter.shown.clear();
        progressTexts.clear();
        ServeSetup(kxtest::Payload(16 * 1024), c.route);
        ClickDownload();
        ASSERT_TRUE(WaitDownloadEnd());
        ExpectDownloadErrorShown();
        const bool bytesShown = std::any_of(progressTexts.begin(), progressTexts.end(),
                                            [](const QString& t) { return !t.startsWith("0 "); });
        EXPECT_EQ(bytesShown, c.bytesShown) << progressTexts.join("; ").toStdString();
        EXPECT_TRUE(kxtest::FilesIn(folder.path()).isEmpty());
        EXPECT_TRUE(services.shell.started.empty());
        ExpectIdle();
    }
}

// A download that fails closes its connection before its box is shown: while the user reads the
// box, the server is not left sending into a connection nobody reads.
TEST_F(UpdateWindowTest, FailedDownloadsConnectionIsClosedWhileItsBoxIsUp)
{
    const QByteArray setup = kxtest::Payload(64 * 1024);
    Open(LatestJson("run", kxtest::Sha256Hex("something else")));
    const struct {
        const char* name;
        Route route;
        const char* told;
    } cases[] = {
        {"announced as 2 GiB", Route{.streamed = qint64(2) << 30}, "Error occured while downloading"},
        {"announced as 2 GiB, kept alive", Route{.streamed = qint64(2) << 30, .keepAlive = true},
         "Error occured while downloading"},
        {"digest does not match, kept alive", Route{.keepAlive = true}, "does not match the checksum"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services.prompter.shown.clear();
        ServeSetup(setup, c.route);
        const int closed = server.ClosedByClient();
        bool closedWhileShown = false;
        services.prompter.whileShown = [&](const auto&) {
            // Far longer than closing takes; a held connection stays open until the box goes.
            closedWhileShown = WaitFor([&] { return server.ClosedByClient() > closed; }, 10000);
        };
        ClickDownload();
        ASSERT_TRUE(WaitDownloadEnd());
        ASSERT_EQ(services.prompter.shown.size(), 1u);
        EXPECT_TRUE(services.prompter.shown[0].text.contains(c.told)) << services.prompter.shown[0].text.toStdString();
        EXPECT_TRUE(closedWhileShown);
        EXPECT_TRUE(kxtest::FilesIn(folder.path()).isEmpty());
        ExpectIdle();
    }
}

TEST_F(UpdateWindowTest, GoodDownloadShowsProgressIsCheckedAndStartedThroughTheShell)
{
    const QByteArray setup = kxtest::Payload(200 * 1024);
    Open(LatestJson("run", kxtest::Sha256Hex(setup)));
    ServeSetup(setup, Route{.pieceSize = 8 * 1024, .pieceDelayMs = 25});
    kx::test::WriteAll(folder.path() + "/kestrix-download-Zz9Yy8 setup.run", "kept from an earlier try");
    ClickDownload();
    EXPECT_FALSE(window->lblDownload->isEnabled());
    EXPECT_TRUE(window->ProgressBar1->isVisible());
    EXPECT_TRUE(window->lblProgress->isVisible());
    ASSERT_TRUE(WaitFor([&] { return !services.shell.started.empty(); }));

    ASSERT_EQ(services.shell.started.size(), 1u);
    const QStringList& started = services.shell.started[0];
    ASSERT_EQ(started.size(), 1) << "started with no arguments";
    const QString path = started[0];
    EXPECT_TRUE(path.endsWith(" setup.run")) << path.toStdString();
    EXPECT_EQ(QFileInfo(path).path(), QFileInfo(folder.path()).absoluteFilePath());
    EXPECT_EQ(kx::test::ReadAll(path), setup);
    EXPECT_TRUE(QFileInfo(path).isExecutable());
    // The one started is the only one kept.
    EXPECT_EQ(kxtest::FilesIn(folder.path()), QStringList{QFileInfo(path).fileName()});
    EXPECT_TRUE(server.requests.contains(kDownloadPath + "?ver=latest&from_ver=1.0.0"));

    ASSERT_GE(progressTexts.size(), 2);
    EXPECT_EQ(progressTexts.last(), QString::number(setup.size()) + " of " + QString::number(setup.size()));
    for (const auto& [value, maximum] : barAtProgress) EXPECT_EQ(maximum, setup.size());
    EXPECT_EQ(barAtProgress.back().first, setup.size());
    EXPECT_TRUE(services.prompter.shown.empty());
    EXPECT_TRUE(WaitFor([&] { return !window || !window->isVisible(); }));
}

// The setup program's digest is taken as its bytes arrive: once they are in, it is checked and
// started without being read back (a large one would hold the window for seconds).
TEST_F(UpdateWindowTest, SetupProgramIsCheckedWithoutBeingReadBack)
{
    const QByteArray setup = kxtest::Payload(3 * 1024 * 1024);
    Open(LatestJson("run", kxtest::Sha256Hex(setup)));
    ServeSetup(setup);
    kxtest::FolderReads reads(folder.path());
    ASSERT_TRUE(reads.Watching());
    ClickDownload();
    ASSERT_TRUE(WaitFor([&] { return !services.shell.started.empty(); }));
    EXPECT_EQ(reads.Count(), 0);
    EXPECT_TRUE(services.prompter.shown.empty());
    EXPECT_EQ(kx::test::ReadAll(services.shell.started[0][0]), setup);
}

// A full disk is named in the log and in the box, and the partly written file is not left behind.
TEST_F(UpdateWindowTest, DownloadOnAFullDiskSaysTheDiskIsFull)
{
    QTemporaryDir logFolder;
    kx::App().LogFilePath = logFolder.filePath("KXTLog.log");
    Open(LatestJson("run", QByteArray(64, 'a')));
    ServeSetup(kxtest::Payload(3000), Route{.contentLength = qint64(1) << 30, .pieceSize = 3000, .endless = true});
    const int closed = server.ClosedByClient();
    ClickDownload();
    // The disk fills once some of the file is written: /dev/full takes its place.
    const int descriptor = kxtest::OpenDescriptorIn(folder.path());
    ASSERT_GE(descriptor, 0);
    ASSERT_TRUE(WaitFor([&] { return kxtest::OpenFileSize(descriptor) > 0; }));
    ASSERT_TRUE(kxtest::PutInPlaceOf(descriptor, "/dev/full", O_WRONLY));
    ASSERT_TRUE(WaitDownloadEnd());
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_EQ(services.prompter.shown[0].text,
              "The update file could not be saved: the disk is full. Free some space and try again.");
    EXPECT_EQ(services.prompter.shown[0].title, "Download Error!");
    const QString log = QString::fromUtf8(kx::test::ReadAll(kx::App().LogFilePath));
    kx::CloseLog();
    kx::App().LogFilePath.clear();
    EXPECT_TRUE(log.contains("The update download failed: could not write the download in " + folder.path() +
                             ": the disk is full (No space left on device)"))
        << log.toStdString();
    EXPECT_TRUE(kxtest::FilesIn(folder.path()).isEmpty());
    EXPECT_TRUE(WaitFor([&] { return server.ClosedByClient() > closed; }, 10000));
    ExpectIdle();
}

TEST_F(UpdateWindowTest, SetupProgramThatCannotBeVouchedForIsNotStartedAndIsDeleted)
{
    // A refused setup program left by an earlier run of the program goes with the next download.
    kx::test::WriteAll(folder.path() + "/kestrix-download-Ab12Cd setup.run", "refused earlier");
    kx::test::WriteAll(folder.path() + "/notes.txt", "not ours");
    const QByteArray setup = kxtest::Payload(10000);
    struct Case {
        const char* name;
        QByteArray ext, sha;
        const char* told;
    };
    const Case cases[] = {
        {"digest does not match", "run", kxtest::Sha256Hex("something else"), "does not match the checksum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.prompter.shown.clear();
        services.shell.opened.clear();
        Open(LatestJson(c.ext, c.sha));
        ServeSetup(setup);
        ClickDownload();
        ASSERT_TRUE(WaitDownloadEnd());
        EXPECT_TRUE(services.shell.started.empty());
        ASSERT_EQ(services.prompter.shown.size(), 1u);
        EXPECT_TRUE(services.prompter.shown[0].text.contains(c.told)) << services.prompter.shown[0].text.toStdString();
        EXPECT_TRUE(services.prompter.shown[0].text.endsWith("The downloaded file has been deleted."));
        EXPECT_EQ(window->SetupExtension(), QString::fromLatin1(c.ext));
        // Nothing is left to open or to be taken for the update.
        EXPECT_TRUE(services.shell.opened.empty());
        EXPECT_EQ(kxtest::FilesIn(folder.path()), QStringList{"notes.txt"});
        ExpectIdle();
    }
}

TEST_F(UpdateWindowTest, FailedDownloadSaysSoAndAllowsAnotherTry)
{
    const QByteArray setup = kxtest::Payload(50000);
    Open(LatestJson("run", kxtest::Sha256Hex(setup)));
    struct Case {
        const char* name;
        Route route;
    };
    const Case cases[] = {
        {"truncated", Route{.body = setup.left(30000), .contentLength = setup.size(), .pieceSize = 8192}},
        {"server error", kxtest::Text("<html>no</html>", 500)},
        {"not found", kxtest::Text("missing", 404)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.prompter.shown.clear();
        server.routes[kDownloadPath] = c.route;
        ClickDownload();
        ASSERT_TRUE(WaitDownloadEnd());
        ExpectDownloadErrorShown();
        ExpectIdle();
        EXPECT_TRUE(services.shell.started.empty());
        EXPECT_TRUE(kxtest::FilesIn(folder.path()).isEmpty());
    }
    // And the next try works.
    ServeSetup(setup);
    ClickDownload();
    ASSERT_TRUE(WaitFor([&] { return !services.shell.started.empty(); }));
}

TEST_F(UpdateWindowTest, CancelDuringADownloadStopsItAndClosesTheWindow)
{
    const QByteArray setup = kxtest::Payload(4 * 1024 * 1024);
    Open(LatestJson("run", kxtest::Sha256Hex(setup)));
    ServeSetup(setup, Route{.pieceSize = 4096, .pieceDelayMs = 5});
    ClickDownload();
    ASSERT_TRUE(WaitFor([&] { return !progressTexts.isEmpty(); }));
    QTest::mouseClick(window->lblCancel, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }));
    EXPECT_TRUE(kxtest::FilesIn(folder.path()).isEmpty());
    EXPECT_TRUE(services.prompter.shown.empty());
    EXPECT_TRUE(services.shell.started.empty());
}

TEST_F(UpdateWindowTest, CancelWhenIdleJustCloses)
{
    Open(LatestJson("run", QByteArray(64, 'a')));
    QTest::mouseClick(window->lblCancel, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(server.requests.filter(kDownloadPath).size(), 0);
}

// Download & Install and Cancel come in reading order after the change page, press from a
// screen reader and from the keyboard, and a disabled Download is passed over.
TEST_F(UpdateWindowTest, ButtonsWorkFromTheKeyboardAndForScreenReaders)
{
    const QByteArray setup = kxtest::Payload(1000);
    Open(LatestJson("run", kxtest::Sha256Hex(setup)));
    server.routes[kDownloadPath] = Route{.body = setup, .hold = true};
    window->Webchangelog->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(kx::test::TabChain(*window),
              (std::vector<QWidget*>{window->Webchangelog, window->lblDownload, window->lblCancel}));
    EXPECT_EQ(kx::test::AccessibleName(window->lblDownload), "Download & Install");

    kx::test::PressAccessibly(window->lblDownload);
    ASSERT_TRUE(WaitFor([&] { return server.Held() == 1; }));
    ASSERT_FALSE(window->lblDownload->isEnabled());
    EXPECT_EQ(kx::test::TabChain(*window), (std::vector<QWidget*>{window->Webchangelog, window->lblCancel}));

    QTest::keyClick(window->lblCancel, Qt::Key_Space);
    EXPECT_FALSE(window->isVisible());
    server.Release();
    EXPECT_TRUE(services.shell.started.empty());
}

// Shown again while a download runs ("Check for updates" meanwhile), the window comes forward as it
// is: its progress stays in view, "Download & Install" stays off, and nothing is asked that could
// change what the download is checked against.
TEST_F(UpdateWindowTest, ShownAgainDuringADownloadKeepsItsProgress)
{
    const QByteArray setup = kxtest::Payload(64 * 1024);
    Open(LatestJson("run", kxtest::Sha256Hex(setup)));
    server.routes[kDownloadPath] = Route{.body = setup, .pieceSize = 16 * 1024, .pieceDelayMs = 50};
    ClickDownload();
    ASSERT_TRUE(WaitFor([&] { return !progressTexts.isEmpty(); }));
    const int value = window->ProgressBar1->value();
    const qsizetype asked = server.requests.size();
    server.routes[kLatestPath] = kxtest::Text(R"({"ver":"9.0.0","file_ext":"run","sha256":"other"})");
    window->ShowUpdate("1.0.0", true);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->ProgressBar1->isVisible());
    EXPECT_TRUE(window->lblProgress->isVisible());
    EXPECT_FALSE(window->lblDownload->isEnabled());
    EXPECT_GE(window->ProgressBar1->value(), value);
    EXPECT_FALSE(window->lblProgress->text().isEmpty());
    ASSERT_TRUE(WaitFor([&] { return !services.shell.started.empty(); }));
    // Checked against the checksum it was offered with, and started.
    EXPECT_EQ(server.requests.size(), asked) << server.requests.join(" ").toStdString();
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(services.prompter.shown.empty());
    EXPECT_EQ(server.requests.filter(kDownloadPath).size(), 1);
}

// A download refused for the way it came (compressed, or redirected round in a loop) names the
// reason in the log and, where the user can act on it, in the box; its connections are all closed
// while the box is up and nothing is left.
TEST_F(UpdateWindowTest, DownloadRefusedForHowItCameSaysWhy)
{
    QTemporaryDir logFolder;
    kx::App().LogFilePath = logFolder.filePath("KXTLog.log");
    Open(LatestJson("run", QByteArray(64, 'a')));
    const struct {
        const char* name;
        Route route;
        const char* box;
        const char* logged;
    } cases[] = {
        {"compressed",
         Route{.body = kxtest::Payload(4096), .contentLength = qint64(1) << 30,
               .extraHeaders = "Content-Encoding: gzip\r\n", .pieceSize = 4096, .endless = true},
         "The update file could not be downloaded: the server sent it compressed, which is not accepted. Please try "
         "again later.",
         "The update download failed: the server sent the file compressed (gzip), which is not accepted"},
        {"redirected in a loop",
         Route{.status = 302, .body = "moved",
               .extraHeaders = ("Location: " + server.Base() + kDownloadPath + "?again\r\n").toLatin1(),
               .keepAlive = true},
         "Error occured while downloading the update file, Please try again later.",
         "The update download failed: too many redirects (a redirect loop)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services.prompter.shown.clear();
        server.routes[kDownloadPath] = c.route;
        bool closedWhileShown = false;
        services.prompter.whileShown = [&](const auto&) {
            closedWhileShown = WaitFor([&] { return server.OpenConnections() == 0; }, 10000);
        };
        ClickDownload();
        ASSERT_TRUE(WaitDownloadEnd());
        ASSERT_EQ(services.prompter.shown.size(), 1u);
        EXPECT_EQ(services.prompter.shown[0].text, c.box);
        EXPECT_EQ(services.prompter.shown[0].title, "Download Error!");
        EXPECT_TRUE(closedWhileShown);
        const QString log = QString::fromUtf8(kx::test::ReadAll(kx::App().LogFilePath));
        EXPECT_TRUE(log.contains(c.logged)) << log.toStdString();
        EXPECT_TRUE(kxtest::FilesIn(folder.path()).isEmpty());
        EXPECT_TRUE(services.shell.started.empty());
        ExpectIdle();
    }
    services.prompter.whileShown = nullptr;
    kx::CloseLog();
    kx::App().LogFilePath.clear();
}

TEST_F(UpdateWindowTest, InstallerHookDecidesWhetherTheProgramEnds)
{
    const QByteArray setup = kxtest::Payload(1000);
    Open(LatestJson("run", kxtest::Sha256Hex(setup)));
    ServeSetup(setup);
    QStringList asked;
    host.startInstaller = [&](const QString& path) {
        asked << path;
        return frmUpdate::InstallStart::Kept;
    };
    ClickDownload();
    ASSERT_TRUE(WaitDownloadEnd());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(services.shell.started.empty());
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_TRUE(services.prompter.shown[0].text.contains("not installed"));
    ExpectIdle();
}

// ---- a window that lives through its boxes ----------------------------------------------------------

// A box runs the event loop, where anything may close the window (a late reply, the program's exit):
// the window is hidden at once but deleted only once the handler that showed the box has returned,
// so that neither the handler nor the rest of the box runs on a deleted window.
TEST_F(UpdateWindowTest, ClosedWhileItsBoxIsUpIsDeletedOnlyOnceItsHandlerHasReturned)
{
    ASSERT_NO_FATAL_FAILURE(Open(LatestJson("run", QByteArray(64, 'a'))));
    server.routes[kDownloadPath] = kxtest::Text("missing", 404);
    bool aliveWhileShown = false;
    bool hiddenWhileShown = false;
    services.prompter.whileShown = [&](const auto&) {
        // Closed from the box's own event loop, as a late reply closes it.
        QTimer::singleShot(0, window, [&] { window->close(); });
        ASSERT_TRUE(WaitFor([&] { return !window || window->isHidden(); }));
        HandlePosted();
        aliveWhileShown = !window.isNull();
        hiddenWhileShown = window && window->isHidden();
    };
    ASSERT_NO_FATAL_FAILURE(ClickDownload());
    ASSERT_TRUE(WaitFor([&] { return !services.prompter.shown.empty(); }));
    services.prompter.whileShown = nullptr;
    ExpectDownloadErrorShown();
    EXPECT_TRUE(aliveWhileShown);
    EXPECT_TRUE(hiddenWhileShown);
    // Closed, it is unloaded once the handler is over.
    EXPECT_TRUE(WaitFor([&] { return !window; }));
    EXPECT_TRUE(kxtest::FilesIn(folder.path()).isEmpty());
}

// With the real boxes: a box shown over the window is the window's child. Closed from the box's
// event loop, the window is deleted only once the box is over, whether the window showed it (its
// handler still running) or the program did while the window was the active one; deleted before,
// it took the box with it while the box ran.
TEST_F(UpdateWindowTest, ClosedUnderARealBoxLivesUntilTheBoxIsOver)
{
    kx::test::RealDialogServices real;
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "the window's own box" : "a box of the program over the window");
        if (!window) NewWindow();
        ASSERT_NO_FATAL_FAILURE(Open(LatestJson("run", QByteArray(64, 'a'))));
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == window; }));
        const QWidget* const shownOver = window.data();
        kx::test::DialogAnswerer answerer;
        bool aliveWhileUp = false;
        bool hiddenWhileUp = false;
        answerer.steps.push_back([&](QDialog* box) {
            // Closed from the box's event loop, as a late reply closes it; the box is answered only
            // once that loop has handled what was posted meanwhile.
            window->close();
            QMetaObject::invokeMethod(
                box,
                [&, box] {
                    aliveWhileUp = !window.isNull();
                    hiddenWhileUp = window && window->isHidden();
                    kx::test::DialogAnswerer::Press(QMessageBox::Ok)(box);
                },
                Qt::QueuedConnection);
        });
        bool over = false;
        if (own) {
            server.routes[kDownloadPath] = kxtest::Text("missing", 404);
            ASSERT_NO_FATAL_FAILURE(ClickDownload());
        } else {
            QTimer::singleShot(0, [&] {
                kx::Svc().prompter->Ask(kx::kUpToDateText, kx::kCheckTitle, kx::Buttons::Ok, kx::Icon::Information);
                over = true;
            });
        }
        ASSERT_TRUE(WaitFor([&] { return answerer.Boxes() == 1 && (!window || !window->isVisible()); }));
        ASSERT_TRUE(WaitFor([&] { return !window; })); // unloaded once the box is over
        EXPECT_TRUE(own || over);
        EXPECT_TRUE(aliveWhileUp);
        EXPECT_TRUE(hiddenWhileUp);
        ASSERT_EQ(answerer.seen.size(), 1u);
        EXPECT_EQ(answerer.seen[0].owner, shownOver);
        EXPECT_EQ(answerer.seen[0].title, own ? "Download Error!" : "Check for updates");
    }
}

// "Check for updates" asks again, then "Download & Install" at once: the download fails and, while
// its box is up, the reply asked for before the download began comes. It is dropped, whatever it
// says: the window stays, idle, with what it offered.
TEST_F(UpdateWindowTest, ReplyAskedBeforeADownloadThatComesDuringItsErrorBoxIsDropped)
{
    ASSERT_NO_FATAL_FAILURE(Open(LatestJson("run", QByteArray(64, 'a'))));
    const struct {
        const char* name;
        Route reply;
    } cases[] = {
        {"unusable", Route{.body = "Service Unavailable", .hold = true}},
        {"service outage", Route{.status = 503, .body = "down", .hold = true}},
        {"another version and checksum",
         Route{.body = R"({"ver":"9.0.0","file_ext":"run","sha256":")" + QByteArray(64, 'b') + R"("})", .hold = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services.prompter.shown.clear();
        server.routes[kLatestPath] = c.reply;
        window->ShowUpdate("1.0.0", true);
        ASSERT_TRUE(WaitFor([&] { return server.Held() == 1; }));
        // More than 1 GiB announced: refused on its headers.
        server.routes[kDownloadPath] = Route{.streamed = qint64(2) << 30};
        const int before = latestReplies;
        bool aliveAfterReply = false;
        services.prompter.whileShown = [&](const auto&) {
            server.Release();
            if (!WaitFor([&] { return latestReplies > before; })) return;
            HandlePosted();
            aliveAfterReply = window && window->isVisible();
        };
        ASSERT_NO_FATAL_FAILURE(ClickDownload());
        ASSERT_TRUE(WaitFor([&] { return !services.prompter.shown.empty() && (!window || window->lblDownload->isEnabled()); }));
        services.prompter.whileShown = nullptr;
        EXPECT_EQ(latestReplies, before + 1);
        EXPECT_TRUE(aliveAfterReply);
        ExpectDownloadErrorShown();
        ExpectIdle();
        EXPECT_EQ(window->lblVersion->text(), "Version : 3.5.0");
        EXPECT_EQ(window->Latest().sha256, QString(64, 'a'));
    }
}

// A reply asked for before the download began, coming while it runs, leaves it alone: one that
// offers nothing neither closes the window nor cancels the download, and another checksum does not
// replace the one the download is checked against.
TEST_F(UpdateWindowTest, ReplyAskedBeforeADownloadLeavesTheRunningDownloadAlone)
{
    const QByteArray setup = kxtest::Payload(128 * 1024);
    const QString sha = QString::fromLatin1(kxtest::Sha256Hex(setup));
    const struct {
        const char* name;
        Route reply;
    } cases[] = {
        {"another version and checksum",
         kxtest::Text(R"({"ver":"9.0.0","file_ext":"run","sha256":")" + kxtest::Sha256Hex("another build") + R"("})")},
        {"unusable", kxtest::Text("Service Unavailable")},
        {"service outage", kxtest::Text("down", 503)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!window) NewWindow();
        services.prompter.shown.clear();
        services.shell.started.clear();
        progressTexts.clear();
        ASSERT_NO_FATAL_FAILURE(Open(LatestJson("run", sha.toLatin1())));
        Route held = c.reply;
        held.hold = true;
        server.routes[kLatestPath] = held;
        window->ShowUpdate("1.0.0", true);
        ASSERT_TRUE(WaitFor([&] { return server.Held() == 1; }));
        ServeSetup(setup, Route{.pieceSize = 4096, .pieceDelayMs = 20});
        ASSERT_NO_FATAL_FAILURE(ClickDownload());
        ASSERT_TRUE(WaitFor([&] { return !progressTexts.isEmpty(); }));
        const int before = latestReplies;
        server.Release();
        ASSERT_TRUE(WaitFor([&] { return latestReplies > before; }));
        HandlePosted();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->Latest().sha256, sha);
        EXPECT_EQ(window->lblVersion->text(), "Version : 3.5.0");
        // Checked against the checksum it was offered with, and started.
        ASSERT_TRUE(WaitFor([&] { return !services.shell.started.empty(); }));
        EXPECT_EQ(kx::test::ReadAll(services.shell.started[0][0]), setup);
        EXPECT_TRUE(services.prompter.shown.empty());
        EXPECT_TRUE(WaitFor([&] { return !window; }));
    }
}

// Shown again after a failed download while the reply asked for before it is still on its way, the
// window does not take that reply: once it is in, the window asks anew.
TEST_F(UpdateWindowTest, ShownAgainAfterADownloadAsksAnewOnceTheEarlierReplyIsIn)
{
    ASSERT_NO_FATAL_FAILURE(Open(LatestJson("run", QByteArray(64, 'a'))));
    server.routes[kLatestPath] = Route{.body = LatestJson("run", QByteArray(64, 'a')), .hold = true};
    window->ShowUpdate("1.0.0", true);
    ASSERT_TRUE(WaitFor([&] { return server.Held() == 1; }));
    server.routes[kDownloadPath] = kxtest::Text("missing", 404);
    ASSERT_NO_FATAL_FAILURE(ClickDownload());
    ASSERT_TRUE(WaitDownloadEnd());
    ExpectDownloadErrorShown();
    window->ShowUpdate("1.0.0", true);
    EXPECT_EQ(beeps, 0);
    server.Release();
    // The earlier reply is in, and the question goes again (held once more).
    ASSERT_TRUE(WaitFor([&] { return server.Held() == 1; }));
    EXPECT_EQ(window->lblVersion->text(), "Version : 3.5.0");
    server.routes[kLatestPath] = kxtest::Text(R"({"ver":"3.6.0","file_ext":"run","sha256":")" + QByteArray(64, 'c') + R"("})");
    server.Release();
    ASSERT_TRUE(WaitFor([&] { return window->lblVersion->text() == "Version : 3.6.0"; }));
    EXPECT_EQ(window->Latest().sha256, QString(64, 'c'));
    EXPECT_EQ(server.requests.filter(kLatestPath).size(), 3);
    EXPECT_EQ(services.prompter.shown.size(), 1u);
}

// ---- refused answers say why ------------------------------------------------------------------------

// A change page refused (sent compressed, redirected round in a loop, or any other failure) leaves
// its place saying why, as plain text, and the log names the reason.
TEST_F(UpdateWindowTest, ChangePageRefusedSaysWhyInItsPlaceAndInTheLog)
{
    LogInFolder log;
    const struct {
        const char* name;
        Route route;
        const char* reason; // a word of the reason, where the failure has a word of its own
    } cases[] = {
        {"compressed", Route{.body = "<p>x</p>", .extraHeaders = "Content-Encoding: gzip\r\n"}, "compressed"},
        {"redirected in a loop",
         Route{.status = 302, .body = "moved",
               .extraHeaders = ("Location: " + server.Base() + kChangesPath + "?again\r\n").toLatin1()},
         "redirect"},
        {"server error", kxtest::Text("<p>down</p>", 500), ""},
        {"cut short", Route{.body = "<p>x</p>", .contentLength = 100}, ""},
        // Whatever of the server's words the reason carries shows as written.
        {"compressed, in a coding named in markup",
         Route{.body = "<p>x</p>", .extraHeaders = "Content-Encoding: <b>gzip</b>\r\n"}, "compressed"},
        {"compressed under its transfer coding",
         Route{.body = "8\r\n<p>x</p>\r\n0\r\n\r\n", .extraHeaders = "Transfer-Encoding: gzip, chunked\r\n", .noLength = true},
         "compressed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.routes[kChangesPath] = c.route;
        ASSERT_NO_FATAL_FAILURE(Open(LatestJson("run", QByteArray(64, 'a'))));
        ASSERT_TRUE(WaitFor([&] { return !window->ChangePageRequest.Requesting(); }));
        const QString why = window->ChangePageRequest.LastRequestError();
        EXPECT_FALSE(why.isEmpty());
        EXPECT_TRUE(why.contains(c.reason)) << why.toStdString();
        const QString shown = c.reason == std::string_view("compressed")
                                  ? QStringLiteral("The change page could not be shown: the server sent it compressed.")
                                  : "The change page could not be shown: " + why + ".";
        EXPECT_EQ(window->Webchangelog->toPlainText(), shown);
        EXPECT_TRUE(ReadLog().contains("The change page could not be shown: " + why)) << ReadLog().toStdString();
        EXPECT_TRUE(window->lblDownload->isEnabled());
    }
    // A page that comes takes the place again.
    server.routes[kChangesPath] = kxtest::Text("<p>Faster transfers.</p>");
    window->ShowUpdate("1.0.0");
    ASSERT_TRUE(WaitFor([&] { return window->Webchangelog->toPlainText() == "Faster transfers."; }))
        << window->Webchangelog->toPlainText().toStdString();
}

// A latest version reply refused (sent compressed, redirected round in a loop, or any other
// failure) closes the window as no reply does, and the log names the reason.
TEST_F(UpdateWindowTest, LatestVersionReplyRefusedIsLoggedWithTheReason)
{
    LogInFolder log;
    const struct {
        const char* name;
        Route route;
        const char* reason;
    } cases[] = {
        {"compressed", Route{.body = LatestJson("run", QByteArray(64, 'a')), .extraHeaders = "Content-Encoding: gzip\r\n"},
         "compressed"},
        {"redirected in a loop",
         Route{.status = 302, .body = "moved",
               .extraHeaders = ("Location: " + server.Base() + kLatestPath + "?again\r\n").toLatin1()},
         "redirect"},
        {"service outage", kxtest::Text("down", 503), ""},
        {"larger than a few kilobytes", kxtest::Text(QByteArray(20000, ' ')), "larger than 8192 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!window) NewWindow();
        services.prompter.shown.clear();
        latestError.clear();
        server.routes[kLatestPath] = c.route;
        window->ShowUpdate("1.0.0", true);
        ASSERT_TRUE(WaitFor([&] { return !window; }));
        EXPECT_FALSE(latestError.isEmpty());
        EXPECT_TRUE(latestError.contains(c.reason)) << latestError.toStdString();
        ASSERT_EQ(services.prompter.shown.size(), 1u);
        EXPECT_EQ(services.prompter.shown[0].text, kx::kUnavailableText);
        EXPECT_TRUE(ReadLog().contains("The update service's latest version reply was refused: " + latestError))
            << ReadLog().toStdString();
    }
}

// ---- change log window -----------------------------------------------------------------------------

TEST(ChangeLogWindow, ShowsTheInstalledPageAndExitCloses)
{
    kx::TestServices services;
    QTemporaryDir appData;
    kx::test::WriteAll(appData.path() + "/changelog.html",
                       "<html><body><h2>Change log</h2><p>Version 1.0.0: first release.</p>"
                       "<a href=\"https://www.kestrix.example/\">site</a></body></html>");
    QPointer<kx::frmChangeLog> w = new kx::frmChangeLog(appData.path());
    w->show();
    EXPECT_EQ(w->windowTitle(), "ChangeLog");
    EXPECT_TRUE(w->WebBrowser1->toPlainText().contains("Version 1.0.0: first release."));
    EXPECT_EQ(w->lblExit->text(), "Exit");
    // Exit keeps to the bottom right corner however the window is sized.
    for (QSize s : {QSize(700, 500), QSize(400, 300)}) {
        w->resize(s);
        const QRect exit = w->lblExit->geometry();
        EXPECT_EQ(w->width() - exit.right(), 16 + 1) << s.width();
        EXPECT_LT(w->height() - exit.bottom(), 16);
        EXPECT_LE(w->WebBrowser1->geometry().bottom(), exit.top());
    }
    EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose)); // unloaded: the next opening reads the page anew
    QTest::mouseClick(w->lblExit, Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    delete w.data();
}

TEST(ChangeLogWindow, MissingPageSaysSo)
{
    kx::TestServices services;
    QTemporaryDir appData;
    kx::frmChangeLog w(appData.path());
    EXPECT_TRUE(w.WebBrowser1->toPlainText().contains("changelog.html is missing"));
}

// Something other than a page of the usual size where the page belongs is neither waited on nor
// read without end: the window opens saying the page is missing.
TEST(ChangeLogWindow, PageThatIsNoPlainFileCountsAsMissing)
{
    kx::TestServices services;
    for (const char* shape : {"a named pipe", "a link to /dev/zero", "a folder", "a file of 2 MiB"}) {
        SCOPED_TRACE(shape);
        QTemporaryDir appData;
        const QString page = appData.path() + "/changelog.html";
        std::unique_ptr<PipeWatch> pipe; // its writer ends any read, so reading it fails the test, not hangs it
        const std::string_view s = shape;
        if (s == "a named pipe") pipe = std::make_unique<PipeWatch>(page);
        bool made = true;
        if (s == "a link to /dev/zero") made = QFile::link("/dev/zero", page);
        if (s == "a folder") made = QDir().mkdir(page);
        if (s == "a file of 2 MiB") made = kx::test::WriteAll(page, "<p>" + QByteArray(2 << 20, 'a'));
        ASSERT_TRUE(made);
        kx::frmChangeLog w(appData.path());
        EXPECT_TRUE(w.WebBrowser1->toPlainText().contains("changelog.html is missing"))
            << w.WebBrowser1->toPlainText().left(80).toStdString();
        if (pipe) {
            EXPECT_FALSE(pipe->Opened());
        }
    }
}

} // namespace
