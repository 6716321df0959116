// The web request control against a local server: GETs and downloads that succeed, fail, are cut
// short, refused or cancelled, and the addresses it will not fetch.
#include "update/UpdateTestSupport.h"
#include "common/Files.h"
#include "update/UpdateService.h"
#include "update/WebRequest.h"
#include "common/doubles/TestServices.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSslSocket>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <optional>

using kx::WebRequest;
using kxtest::Route;
using kxtest::TestServer;
using kxtest::WaitFor;

namespace {

// The process's resident memory now, in bytes.
qint64 ResidentBytes()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).simplified().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// The most the system may hold of one connection's bytes in its socket buffers, the sender's and
// the receiver's together.
qint64 MostInSocketBuffers()
{
    qint64 most = 0;
    for (const char* name : {"/proc/sys/net/ipv4/tcp_rmem", "/proc/sys/net/ipv4/tcp_wmem"}) {
        QFile f(name);
        if (f.open(QIODevice::ReadOnly)) most += f.readAll().simplified().split(' ').value(2).toLongLong();
    }
    return most;
}

struct Event {
    QString kind; // "progress", "complete", "error", "get"
    QString id;
    qint64 a = 0, b = 0;
    QString text;
};

class WebRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        web.SetDownloadFolder(folder.path());
        QObject::connect(&web, &WebRequest::refusedWhileBusy, &web, [this] { ++beeps; });
        QObject::connect(&web, &WebRequest::DownloadProgress, &web, [this](const QString& id, qint64 cur, qint64 max) {
            events.push_back({"progress", id, cur, max, {}});
        });
        QObject::connect(&web, &WebRequest::DownloadComplete, &web, [this](const QString& id, qint64 max, const QString& path) {
            events.push_back({"complete", id, max, 0, path});
        });
        QObject::connect(&web, &WebRequest::DownloadError, &web, [this](const QString& id) {
            events.push_back({"error", id, 0, 0, {}});
        });
        QObject::connect(&web, &WebRequest::GetRequestComplete, &web,
                         [this](const QString& id, qint64 max, const QString& value, bool async) {
                             events.push_back({"get", id, max, async ? 1 : 0, value});
                         });
    }
    bool Has(const QString& kind) const
    {
        for (const Event& e : events)
            if (e.kind == kind) return true;
        return false;
    }
    bool WaitKind(const QString& kind) { return WaitFor([&] { return Has(kind); }); }
    QStringList Kinds() const
    {
        QStringList k;
        for (const Event& e : events)
            if (e.kind != "progress") k << e.kind;
        return k;
    }
    QString Url(const QString& path) const { return server.Base() + path; }

    // Fetches "/packed" as a download, then as a GET. With a coding named, each is refused as sent
    // compressed, the reason naming it ("the server sent the file compressed (" named "), …"), before
    // a byte is kept, and its connection is closed by the time the refusal is told; without one,
    // each delivers piece.
    void ExpectPackedRefusedOrDelivered(const QString& named, const QByteArray& piece)
    {
        const int closedBefore = server.ClosedByClient();
        bool closedWhenTold = false;
        const auto told = QObject::connect(&web, &WebRequest::DownloadError, &web, [&] {
            closedWhenTold = WaitFor([&] { return server.ClosedByClient() > closedBefore; }, 10000);
        });
        events.clear();
        web.Download(Url("/packed"), "dl");
        const bool over = WaitKind("complete");
        QObject::disconnect(told);
        ASSERT_TRUE(over);
        if (!named.isEmpty()) {
            EXPECT_EQ(Kinds(), (QStringList{"error", "complete"}));
            EXPECT_EQ(web.LastDownloadError(), "the server sent the file compressed (" + named + "), which is not accepted");
            EXPECT_TRUE(web.LastDownloadCompressed());
            EXPECT_EQ(web.MostBufferedBytes(), 0);
            EXPECT_TRUE(closedWhenTold);
            EXPECT_TRUE(kxtest::FilesIn(folder.path()).isEmpty());
        } else {
            EXPECT_EQ(Kinds(), QStringList{"complete"}) << web.LastDownloadError().toStdString();
            EXPECT_FALSE(web.LastDownloadCompressed());
            EXPECT_EQ(kx::test::ReadAll(events.back().text), piece);
            QFile::remove(events.back().text);
        }

        events.clear();
        const int closed = server.ClosedByClient();
        web.GetRequest(Url("/packed"), "id");
        ASSERT_TRUE(WaitKind("get"));
        if (!named.isEmpty()) {
            EXPECT_EQ(events[0].a, 0);
            EXPECT_TRUE(events[0].text.isEmpty());
            EXPECT_EQ(web.LastRequestError(), "the server sent the answer compressed (" + named + "), which is not accepted");
            EXPECT_TRUE(web.LastRequestCompressed());
            EXPECT_TRUE(WaitFor([&] { return server.ClosedByClient() > closed; }, 10000));
        } else {
            EXPECT_EQ(web.ResponseBody(), piece) << web.LastRequestError().toStdString();
            EXPECT_FALSE(web.LastRequestCompressed());
        }
    }

    kx::TestServices services;
    QTemporaryDir folder;
    TestServer server;
    WebRequest web;
    std::vector<Event> events;
    int beeps = 0;
};

TEST(WebRequestAddresses, HttpsEverywherePlainHttpOnlyOnThisMachine)
{
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://updates.example.com/x", true}, {"HTTPS://updates.example.com", true},
        {"http://127.0.0.1:8080/x", true},       {"http://127.5.6.7/x", true},
        {"http://localhost/x", true},            {"http://[::1]:81/x", true},
        {"http://updates.example.com/x", false}, {"http://10.0.0.1/x", false},
        {"http://127.0.0.1.example.com/", false}, {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},           {"", false},
        {"https://", false},
    };
    for (const auto& c : cases) EXPECT_EQ(WebRequest::IsAllowedUrl(QUrl(c.url)), c.allowed) << c.url;
}

TEST(WebRequestAddresses, HttpsCanBeSpoken)
{
    // Without a TLS backend (OpenSSL) every real service address would fail.
    EXPECT_TRUE(QSslSocket::supportsSsl()) << QSslSocket::activeBackend().toStdString();
}

TEST_F(WebRequestTest, GetBodyIsDecodedAsUtf8)
{
    const QByteArray body = QString::fromUtf8("Grüße aus Köln – 3.5.0").toUtf8();
    server.routes["/text"] = kxtest::Text(body);
    web.GetRequest(Url("/text"), "tag");
    EXPECT_TRUE(web.Requesting());
    ASSERT_TRUE(WaitKind("get"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, "tag");
    EXPECT_EQ(events[0].a, body.size());
    EXPECT_EQ(events[0].b, 1); // asynchronous
    EXPECT_EQ(events[0].text, QString::fromUtf8("Grüße aus Köln – 3.5.0"));
    EXPECT_EQ(web.ResponseText(), events[0].text);
    EXPECT_FALSE(web.Requesting());
}

TEST_F(WebRequestTest, GetThatDoesNotDeliverItsWholeBodyGivesEmptyText)
{
    const struct {
        const char* name;
        Route route;
        bool refused;
    } cases[] = {
        {"error status with a body", kxtest::Text("true", 500), false},
        {"not found", kxtest::Text("true", 404), false},
        {"truncated body", Route{.body = "tr", .contentLength = 4}, false},
        {"empty body", kxtest::Text(""), false},
        {"refused connection", {}, true},
        {"redirect without an address", Route{.status = 302, .body = "moved", .extraHeaders = "Location: \r\n"}, false},
        {"use a proxy", Route{.status = 305, .body = "moved", .extraHeaders = "Location: /text\r\n"}, false},
        {"multiple choices", Route{.status = 300, .body = "moved", .extraHeaders = "Location: /text\r\n"}, false},
    };
    server.routes["/text"] = kxtest::Text("true");
    for (const auto& c : cases) {
        events.clear();
        server.routes["/r"] = c.route;
        const QString base = c.refused ? TestServer::RefusingBase() : server.Base();
        web.GetRequest(base + "/r", "id");
        ASSERT_TRUE(WaitKind("get")) << c.name;
        ASSERT_EQ(events.size(), 1u) << c.name;
        EXPECT_EQ(events[0].a, 0) << c.name;
        EXPECT_TRUE(events[0].text.isEmpty()) << c.name;
        EXPECT_EQ(events[0].id, "id") << c.name;
        EXPECT_FALSE(web.Requesting()) << c.name;
        // A redirect followed only where it names an address and asks for nothing but that.
        if (c.route.status >= 300 && c.route.status < 400) {
            EXPECT_EQ(web.LastRequestError(), "the server answered " + QString::number(c.route.status) + " Failed")
                << c.name;
        }
    }
    EXPECT_FALSE(server.requests.contains("/text"));
    EXPECT_TRUE(services.prompter.shown.empty());
}

TEST_F(WebRequestTest, AddressThatIsNotHttpsIsRefusedWithTheWarningBox)
{
    web.GetRequest("http://updates.example.com/updates/toolkit/api/check-updates.php?ver=1.0.0", "id");
    web.Download("http://updates.example.com/setup", "d");
    EXPECT_FALSE(web.Requesting());
    EXPECT_FALSE(web.Downloading());
    ASSERT_EQ(services.prompter.shown.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(services.prompter.shown[i].title, "Warning");
        EXPECT_TRUE(services.prompter.shown[i].text.contains("\r\n\r\nError Description: Only HTTPS addresses"));
    }
    EXPECT_TRUE(services.prompter.shown[0].text.startsWith("301:Error in call to GetRequest()."));
    EXPECT_TRUE(services.prompter.shown[1].text.startsWith("301:Error in call to Download()."));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_TRUE(kxtest::FilesIn(folder.path()).isEmpty());
}

TEST_F(WebRequestTest, RedirectToPlainHttpElsewhereIsNotFollowed)
{
    server.routes["/moved"] = Route{.status = 302, .extraHeaders = "Location: http://updates.example.invalid/x\r\n"};
    web.GetRequest(Url("/moved"), "id");
    ASSERT_TRUE(WaitKind("get"));
    EXPECT_TRUE(events[0].text.isEmpty());
    EXPECT_TRUE(web.LastRequestError().contains("not HTTPS")) << web.LastRequestError().toStdString();

    // One to this machine is followed.
    events.clear();
    server.routes["/moved"] = Route{.status = 302, .extraHeaders = ("Location: " + Url("/text") + "\r\n").toLatin1()};
    server.routes["/text"] = kxtest::Text("false");
    web.GetRequest(Url("/moved"), "id");
    ASSERT_TRUE(WaitKind("get"));
    EXPECT_EQ(events[0].text, "false");
}

// A redirect that cannot be followed is not, and the reason says why, quoting an address that
// cannot be read as the server gave it.
TEST_F(WebRequestTest, RedirectThatCannotBeFollowedSaysWhy)
{
    const QByteArray longUnreadable = "http://[" + QByteArray(400, 'a');
    const struct {
        QByteArray location;
        QString error;
    } cases[] = {
        {"http://[::1", R"(redirected to an address that cannot be read: "http://[::1")"},
        {"https://[fe80::1%", R"(redirected to an address that cannot be read: "https://[fe80::1%")"},
        {"http://", R"(redirected to an address that cannot be read: "http://")"},
        {"https:///path", R"(redirected to an address that cannot be read: "https:///path")"},
        {longUnreadable,
         "redirected to an address that cannot be read: \"" + QString::fromLatin1(longUnreadable.left(300)) + "...\""},
        {"http://updates.example.invalid/x",
         "redirected to an address that is not HTTPS: http://updates.example.invalid/x"},
        {"ftp://127.0.0.1/x", "redirected to an address that is not HTTPS: ftp://127.0.0.1/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        server.routes["/moved"] = Route{.status = 302, .extraHeaders = "Location: " + c.location + "\r\n"};
        server.requests.clear();
        events.clear();
        web.GetRequest(Url("/moved"), "id");
        ASSERT_TRUE(WaitKind("get"));
        EXPECT_EQ(events.back().a, 0);
        EXPECT_EQ(web.LastRequestError(), c.error);
        events.clear();
        web.Download(Url("/moved"), "dl");
        ASSERT_TRUE(WaitKind("complete"));
        EXPECT_EQ(Kinds(), (QStringList{"error", "complete"}));
        EXPECT_EQ(web.LastDownloadError(), c.error);
        EXPECT_EQ(server.requests, (QStringList{"/moved", "/moved"}));
    }
    EXPECT_TRUE(kxtest::FilesIn(folder.path()).isEmpty());
}

// A relative redirect is taken from the address of the hop that sent it, not from the first one.
TEST_F(WebRequestTest, RelativeRedirectIsTakenFromTheHopsOwnAddress)
{
    server.routes["/one/start"] = Route{.status = 301, .extraHeaders = "Location: /two/next?from=one\r\n"};
    server.routes["/two/next"] = Route{.status = 307, .extraHeaders = "Location: last#top\r\n"};
    server.routes["/two/last"] = Route{.status = 308, .extraHeaders = "Location: ../three/end\r\n"};
    server.routes["/three/end"] = kxtest::Text("right");
    server.routes["/one/last"] = kxtest::Text("wrong");
    for (const bool download : {false, true}) {
        SCOPED_TRACE(download ? "download" : "GET");
        events.clear();
        server.requests.clear();
        if (download) web.Download(Url("/one/start"), "dl");
        else web.GetRequest(Url("/one/start"), "id");
        ASSERT_TRUE(WaitKind(download ? "complete" : "get"));
        EXPECT_EQ(server.requests, (QStringList{"/one/start", "/two/next?from=one", "/two/last", "/three/end"}));
        EXPECT_EQ(events.back().a, 5) << (download ? web.LastDownloadError() : web.LastRequestError()).toStdString();
        if (download) {
            EXPECT_EQ(kx::test::ReadAll(events.back().text), "right");
            QFile::remove(events.back().text);
        } else {
            EXPECT_EQ(web.ResponseText(), "right");
        }
    }
}

// Once on HTTPS, a request never follows a redirect back to plain HTTP, not even on this machine.
TEST_F(WebRequestTest, RequestOnHttpsNeverRedirectsToPlainHttp)
{
    kxtest::TrustTestCertificate trust;
    TestServer secure(true);
    server.routes["/text"] = kxtest::Text("plain");
    secure.routes["/text"] = kxtest::Text("secure");
    auto redirect = [](const QString& to) {
        return Route{.status = 302, .extraHeaders = ("Location: " + to + "\r\n").toLatin1()};
    };
    const struct {
        const char* name;
        QString start;        // where the request goes first
        QString answer;       // the body delivered, empty when refused
    } cases[] = {
        {"HTTPS to HTTPS", secure.Base() + "/to-secure", "secure"},
        {"HTTPS to plain HTTP", secure.Base() + "/to-plain", ""},
        {"plain HTTP to HTTPS", server.Base() + "/to-secure", "secure"},
        {"plain HTTP to HTTPS and back", server.Base() + "/to-secure-then-plain", ""},
    };
    secure.routes["/to-secure"] = redirect(secure.Base() + "/text");
    secure.routes["/to-plain"] = redirect(server.Base() + "/text");
    server.routes["/to-secure"] = redirect(secure.Base() + "/text");
    server.routes["/to-secure-then-plain"] = redirect(secure.Base() + "/to-plain");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        web.GetRequest(c.start, "id");
        ASSERT_TRUE(WaitKind("get"));
        EXPECT_EQ(events[0].text, c.answer) << web.LastRequestError().toStdString();
        if (c.answer.isEmpty()) {
            EXPECT_TRUE(web.LastRequestError().contains("not HTTPS")) << web.LastRequestError().toStdString();
        }
        events.clear();
        web.Download(c.start, "dl");
        ASSERT_TRUE(WaitKind("complete"));
        EXPECT_EQ(events.back().a, c.answer.size());
    }
    // The plain server was never asked for its page.
    EXPECT_FALSE(server.requests.contains("/text"));
    EXPECT_EQ(kxtest::FilesIn(folder.path()).size(), 2); // the two that were followed
}

// A download and a GET keep to HTTP/1.1 even where the service offers HTTP/2: there Qt takes in
// whatever the server sends, and nothing would make the network side wait for the disk or for a
// reader.
TEST_F(WebRequestTest, ReadsKeepToHttp1WhereHttp2IsOffered)
{
    kxtest::TrustTestCertificate trust;
    TestServer secure(true);
    secure.OfferProtocols({"h2", "http/1.1"});
    const QByteArray setup = kxtest::Payload(200000);
    secure.routes["/setup"] = kxtest::Text(setup);
    web.Download(secure.Base() + "/setup", "dl");
    ASSERT_TRUE(WaitKind("complete"));
    EXPECT_EQ(events.back().a, setup.size()) << web.LastDownloadError().toStdString();
    ASSERT_EQ(secure.Negotiated().size(), 1);
    EXPECT_NE(secure.Negotiated()[0], "h2");
    EXPECT_EQ(kx::test::ReadAll(events.back().text), setup);

    web.GetRequest(secure.Base() + "/setup", "id");
    ASSERT_TRUE(WaitKind("get"));
    EXPECT_EQ(web.ResponseBody(), setup) << web.LastRequestError().toStdString();
    ASSERT_EQ(secure.Negotiated().size(), 2);
    EXPECT_NE(secure.Negotiated()[1], "h2");
}

// A GET's body is held in memory: past the owner's ceiling the read ends as a failure, whether the
// server announced the size or keeps sending without end.
TEST_F(WebRequestTest, GetLargerThanItsCeilingFails)
{
    web.SetReplyLimit(8192);
    const QByteArray piece = kxtest::Payload(4096);
    const struct {
        const char* name;
        Route route;
        bool delivered;
    } cases[] = {
        {"announced larger", kxtest::Text(QByteArray(20000, 'x')), false},
        {"not announced, larger", Route{.body = QByteArray(20000, 'x'), .noLength = true}, false},
        {"without end", Route{.body = piece, .pieceSize = 4096, .noLength = true, .endless = true}, false},
        {"without end, announced huge", Route{.body = piece, .contentLength = qint64(1) << 40, .pieceSize = 4096,
                                              .endless = true}, false},
        {"at the ceiling", kxtest::Text(QByteArray(8192, 'x')), true},
        {"at the ceiling, not announced", Route{.body = QByteArray(8192, 'x'), .noLength = true}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        server.routes["/big"] = c.route;
        web.GetRequest(Url("/big"), "id");
        ASSERT_TRUE(WaitKind("get"));
        EXPECT_EQ(events[0].a, c.delivered ? 8192 : 0);
        EXPECT_EQ(events[0].text.size(), c.delivered ? 8192 : 0);
        if (!c.delivered) {
            EXPECT_TRUE(web.LastRequestError().contains("larger than 8192 bytes")) << web.LastRequestError().toStdString();
        }
    }
}

// A download stops at the size the server announced, or at the ceiling when it announced none;
// past it the download is refused and its file deleted.
TEST_F(WebRequestTest, DownloadPastItsSizeIsRefusedAndDeleted)
{
    web.SetDownloadCeiling(64 * 1024);
    const QByteArray setup = kxtest::Payload(100000);
    QByteArray chunked = QByteArray::number(setup.size(), 16) + "\r\n" + setup + "\r\n0\r\n\r\n";
    const struct {
        const char* name;
        Route route;
        qint64 delivered; // 0: refused
    } cases[] = {
        {"not announced, without end",
         Route{.body = kxtest::Payload(8192), .pieceSize = 8192, .noLength = true, .endless = true}, 0},
        {"not announced, past the ceiling", Route{.body = setup, .noLength = true}, 0},
        {"more than announced", Route{.body = chunked, .contentLength = 1000,
                                      .extraHeaders = "Transfer-Encoding: chunked\r\n"}, 0},
        {"not announced, at the ceiling", Route{.body = setup.left(64 * 1024), .noLength = true}, 64 * 1024},
        {"announced, past the ceiling", Route{.body = setup}, setup.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        server.routes["/setup"] = c.route;
        web.Download(Url("/setup"), "dl");
        ASSERT_TRUE(WaitKind("complete"));
        EXPECT_EQ(events.back().a, c.delivered) << web.LastDownloadError().toStdString();
        if (c.delivered == 0) {
            EXPECT_EQ(Kinds(), (QStringList{"error", "complete"}));
            EXPECT_TRUE(web.LastDownloadError().contains("more than")) << web.LastDownloadError().toStdString();
            EXPECT_TRUE(kxtest::FilesIn(folder.path()).isEmpty());
        } else {
            EXPECT_EQ(kx::test::ReadAll(events.back().text), setup.left(c.delivered));
            QFile::remove(events.back().text);
        }
    }
}

// Bytes that keep trickling in never hold a read open beyond its time limit.
TEST_F(WebRequestTest, ReadsThatKeepTricklingEndAtTheirTimeLimit)
{
    web.SetTransferTimeout(10000);
    web.SetRequestTimeLimit(300);
    web.SetDownloadTimeLimit(300);
    server.routes["/slow"] = Route{.body = "x", .pieceSize = 1, .pieceDelayMs = 20, .noLength = true, .endless = true};
    web.GetRequest(Url("/slow"), "id");
    ASSERT_TRUE(WaitKind("get"));
    EXPECT_EQ(events[0].a, 0);
    EXPECT_TRUE(events[0].text.isEmpty());
    EXPECT_TRUE(web.LastRequestError().contains("not over within 300 ms")) << web.LastRequestError().toStdString();
    events.clear();
    web.Download(Url("/slow"), "dl");
    ASSERT_TRUE(WaitKind("complete"));
    EXPECT_EQ(Kinds(), (QStringList{"error", "complete"}));
    EXPECT_TRUE(web.LastDownloadError().contains("not over within 300 ms")) << web.LastDownloadError().toStdString();
    EXPECT_TRUE(kxtest::FilesIn(folder.path()).isEmpty());
}

TEST_F(WebRequestTest, ServerThatNeverAnswersEndsAsAFailure)
{
    server.routes["/slow"] = Route{.body = "true", .hold = true};
    web.SetTransferTimeout(300);
    web.GetRequest(Url("/slow"), "id");
    ASSERT_TRUE(WaitKind("get"));
    EXPECT_TRUE(events[0].text.isEmpty());
    EXPECT_EQ(events[0].a, 0);
    EXPECT_FALSE(web.Requesting());
}

// A read that receives nothing for its transfer timeout, before the answer, after its headers or
// part way through its body, says so.
TEST_F(WebRequestTest, ReadThatReceivesNothingForItsTimeoutSaysSo)
{
    const struct {
        const char* name;
        Route route;
        int timeoutMs;
        QString error;
    } cases[] = {
        {"no answer", Route{.body = "true", .hold = true}, 300, "nothing arrived for 300 ms"},
        {"headers only", Route{.body = "true", .pieceSize = 1, .pieceDelayMs = 60000}, 1000, "nothing arrived for 1 s"},
        {"part of the body", Route{.body = "tr", .contentLength = 4, .keepAlive = true}, 300,
         "nothing arrived for 300 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.routes["/quiet"] = c.route;
        web.SetTransferTimeout(c.timeoutMs);
        events.clear();
        web.GetRequest(Url("/quiet"), "id");
        ASSERT_TRUE(WaitKind("get"));
        EXPECT_EQ(events.back().a, 0);
        EXPECT_EQ(web.LastRequestError(), c.error);
        events.clear();
        web.Download(Url("/quiet"), "dl");
        ASSERT_TRUE(WaitKind("complete"));
        EXPECT_EQ(Kinds(), (QStringList{"error", "complete"}));
        EXPECT_EQ(web.LastDownloadError(), c.error);
        EXPECT_TRUE(kxtest::FilesIn(folder.path()).isEmpty());
    }
}

TEST_F(WebRequestTest, SecondGetWhileOneRunsBeepsAndSendsNothing)
{
    server.routes["/slow"] = Route{.body = "true", .hold = true};
    web.GetRequest(Url("/slow"), "first");
    ASSERT_TRUE(WaitFor([&] { return server.Held() == 1; }));
    web.GetRequest(Url("/slow"), "second");
    EXPECT_EQ(beeps, 1);
    server.Release();
    ASSERT_TRUE(WaitKind("get"));
    EXPECT_EQ(events[0].id, "first");
    EXPECT_EQ(events[0].text, "true");
    EXPECT_EQ(server.requests.size(), 1);
}

TEST_F(WebRequestTest, DownloadReportsProgressAndDeliversTheWholeFile)
{
    const QByteArray body = kxtest::Payload(256 * 1024);
    server.routes["/setup"] = Route{.body = body, .pieceSize = 16 * 1024, .pieceDelayMs = 40};
    web.Download(Url("/setup"), "dl");
    EXPECT_TRUE(web.Downloading());
    ASSERT_TRUE(WaitKind("complete"));
    EXPECT_EQ(Kinds(), QStringList{"complete"});
    const Event& done = events.back();
    EXPECT_EQ(done.id, "dl");
    EXPECT_EQ(done.a, body.size());
    EXPECT_EQ(QFileInfo(done.text).path(), QFileInfo(folder.path()).absoluteFilePath());
    EXPECT_EQ(kx::test::ReadAll(done.text), body);

    // Several steps, never backwards, never over the total, ending at the whole.
    qint64 last = -1;
    int steps = 0;
    for (const Event& e : events) {
        if (e.kind != "progress") continue;
        ++steps;
        EXPECT_EQ(e.id, "dl");
        EXPECT_EQ(e.b, body.size());
        EXPECT_GE(e.a, last);
        EXPECT_LE(e.a, e.b);
        last = e.a;
    }
    EXPECT_GE(steps, 3);
    EXPECT_EQ(last, body.size());
    EXPECT_FALSE(web.Downloading());
}

// A download is written as it arrives: however large it is and however much faster the server sends
// than the disk takes, no more than the bound waits in memory at once, and the file holds every
// byte.
TEST_F(WebRequestTest, LargeDownloadWaitsInMemoryNoMoreThanItsBound)
{
    const qint64 total = qint64(300) * 1024 * 1024;
    const QByteArray piece = kxtest::Payload(999983); // no divisor of the buffer: a shifted copy shows
    kxtest::ThreadedTestServer remote;
    remote.SetRoute("/setup", Route{.body = piece, .streamed = total});
    web.Download(remote.Base() + "/setup", "dl");
    ASSERT_TRUE(WaitFor([&] { return Has("complete"); }, 120000));
    ASSERT_EQ(Kinds(), QStringList{"complete"}) << web.LastDownloadError().toStdString();
    EXPECT_EQ(events.back().a, total);
    EXPECT_GT(web.MostBufferedBytes(), 0);
    EXPECT_LE(web.MostBufferedBytes(), kx::kReplyBuffered);

    QCryptographicHash expected(QCryptographicHash::Sha256);
    for (qint64 left = total; left > 0; left -= piece.size())
        expected.addData(QByteArrayView(piece).first(std::min<qint64>(left, piece.size())));
    const QString path = events.back().text;
    EXPECT_EQ(QFileInfo(path).size(), total);
    // The digest taken as the bytes arrived is that of the whole, and so is the file's.
    const QString sha256 = QString::fromLatin1(expected.result().toHex());
    EXPECT_EQ(web.DownloadSha256(), sha256);
    QFile written(path);
    QCryptographicHash actual(QCryptographicHash::Sha256);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly) && actual.addData(&written));
    EXPECT_EQ(QString::fromLatin1(actual.result().toHex()), sha256);
    QFile::remove(path);
}

// A download announced larger than any may be is refused on its headers, before a byte is kept,
// while the server goes on sending.
TEST_F(WebRequestTest, DownloadAnnouncedLargerThanAnyMayBeIsRefusedAtOnce)
{
    const QByteArray piece = kxtest::Payload(16 * 1024);
    const struct {
        const char* name;
        qint64 announced;
        bool refused;
    } cases[] = {
        {"one byte over", kx::kLargestDownload + 1, true},
        {"3 GiB", qint64(3) << 30, true},
        {"a terabyte", qint64(1) << 40, true},
        // At the limit the download goes on, and fails only when the bytes stop short.
        {"at the limit", kx::kLargestDownload, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        server.routes["/setup"] = c.refused ? Route{.body = piece, .contentLength = c.announced, .pieceSize = 4096,
                                                    .endless = true}
                                            : Route{.body = piece, .contentLength = c.announced};
        web.Download(Url("/setup"), "dl");
        ASSERT_TRUE(WaitKind("complete"));
        EXPECT_EQ(Kinds(), (QStringList{"error", "complete"}));
        EXPECT_EQ(events.back().a, 0);
        EXPECT_EQ(web.LastDownloadError().contains("a download may have"), c.refused)
            << web.LastDownloadError().toStdString();
        EXPECT_EQ(web.MostBufferedBytes() == 0, c.refused);
        for (const Event& e : events) {
            if (e.kind == "progress" && c.refused) {
                EXPECT_EQ(e.a, 0);
            }
        }
        EXPECT_TRUE(kxtest::FilesIn(folder.path()).isEmpty());
    }
}

// A download that ends without being delivered closes its connection at once, rather than leaving
// the server sending into it: the server sees its socket closed, whether the connection would
// have closed after the answer or been kept for another request, and before the owner hears of the
// failure, who may keep a box up for as long as the user takes (its loop running meanwhile).
TEST_F(WebRequestTest, DownloadThatFailsClosesItsConnectionAtOnce)
{
    int closedBefore = 0;
    bool closedWhenTold = false;
    QObject::connect(&web, &WebRequest::DownloadError, &web, [&] {
        // Far longer than closing takes; a held connection stays open until the box goes.
        closedWhenTold = WaitFor([&] { return server.ClosedByClient() > closedBefore; }, 10000);
    });
    web.SetDownloadCeiling(64 * 1024);
    web.SetDownloadTimeLimit(500);
    const QByteArray piece = kxtest::Payload(64 * 1024);
    const struct {
        const char* name;
        Route route;
        bool cancel;
    } cases[] = {
        {"announced larger than any download may be", Route{.body = piece, .streamed = qint64(2) << 30}, false},
        {"not announced, past the ceiling", Route{.body = piece, .pieceSize = 4096, .noLength = true, .endless = true},
         false},
        {"not over within its time limit", Route{.body = piece, .contentLength = qint64(1) << 30, .pieceSize = 4096,
                                                 .pieceDelayMs = 50, .endless = true}, false},
        {"cancelled", Route{.body = piece, .contentLength = qint64(1) << 30, .pieceSize = 4096, .endless = true}, true},
    };
    for (const auto& c : cases) {
        for (const bool keepAlive : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (keepAlive ? ", kept alive" : ""));
            events.clear();
            Route route = c.route;
            route.keepAlive = keepAlive;
            server.routes["/setup"] = route;
            closedBefore = server.ClosedByClient();
            closedWhenTold = false;
            web.Download(Url("/setup"), "dl");
            if (c.cancel) {
                ASSERT_TRUE(WaitKind("progress"));
                web.CancelDownload();
                closedWhenTold = WaitFor([&] { return server.ClosedByClient() > closedBefore; }, 10000);
            } else {
                ASSERT_TRUE(WaitKind("complete"));
                EXPECT_EQ(Kinds(), (QStringList{"error", "complete"}));
            }
            EXPECT_TRUE(closedWhenTold) << web.LastDownloadError().toStdString();
            EXPECT_TRUE(kxtest::FilesIn(folder.path()).isEmpty());
        }
    }
}

// A write that fails stops the download with the system's reason, a full disk named as such, closes
// its connection and removes the partly written file. The writes go on into the download's own
// open file: a full disk is /dev/full put in its place; a write cut short (the disk filling
// mid-piece) is made by a file size limit.
TEST_F(WebRequestTest, WriteFailureGivesTheSystemsReasonAndLeavesNoFile)
{
    const struct {
        const char* name;
        const char* device; // put in the file's place once some of it is written; none: a size limit
        int flags;
        bool diskFull;
        const char* reason;
    } cases[] = {
        {"disk full", "/dev/full", O_WRONLY, true, "No space left on device"},
        {"cut short, then refused", nullptr, 0, false, "File too large"},
        {"not writable", "/dev/null", O_RDONLY, false, "Bad file descriptor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        // Pieces of no size that divides the limit: one of them is written in part.
        server.routes["/setup"] = Route{.body = kxtest::Payload(3000), .contentLength = qint64(1) << 30,
                                        .pieceSize = 3000, .endless = true};
        const int closed = server.ClosedByClient();
        std::optional<kxtest::FileSizeLimit> limit;
        if (!c.device) limit.emplace(100000);
        web.Download(Url("/setup"), "dl");
        if (c.device) {
            const int descriptor = kxtest::OpenDescriptorIn(folder.path());
            ASSERT_GE(descriptor, 0);
            ASSERT_TRUE(WaitFor([&] { return kxtest::OpenFileSize(descriptor) > 0; }));
            ASSERT_TRUE(kxtest::PutInPlaceOf(descriptor, c.device, c.flags));
        }
        ASSERT_TRUE(WaitKind("complete"));
        limit.reset();
        EXPECT_EQ(Kinds(), (QStringList{"error", "complete"}));
        const QString error = web.LastDownloadError();
        EXPECT_TRUE(error.startsWith("could not write the download in " + folder.path() + ": "))
            << error.toStdString();
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
        EXPECT_EQ(error.contains("the disk is full"), c.diskFull) << error.toStdString();
        EXPECT_EQ(web.LastDownloadDiskFull(), c.diskFull);
        EXPECT_TRUE(web.DownloadSha256().isEmpty());
        EXPECT_TRUE(kxtest::FilesIn(folder.path()).isEmpty());
        EXPECT_TRUE(WaitFor([&] { return server.ClosedByClient() > closed; }, 10000));
    }
}

TEST_F(WebRequestTest, FailedDownloadRaisesErrorThenEmptyCompleteAndLeavesNoFile)
{
    const struct {
        const char* name;
        Route route;
        bool refused;
    } cases[] = {
        {"server error with a body", kxtest::Text("<html>oops</html>", 500), false},
        {"truncated", Route{.body = kxtest::Payload(40000), .contentLength = 50000, .pieceSize = 8192}, false},
        {"shorter than announced, all at once", Route{.body = kxtest::Payload(1000), .contentLength = 1001}, false},
        {"nothing at all", kxtest::Text(""), false},
        {"refused connection", {}, true},
    };
    for (const auto& c : cases) {
        events.clear();
        server.routes["/setup"] = c.route;
        web.Download((c.refused ? TestServer::RefusingBase() : server.Base()) + "/setup", "dl");
        ASSERT_TRUE(WaitKind("complete")) << c.name;
        EXPECT_EQ(Kinds(), (QStringList{"error", "complete"})) << c.name;
        EXPECT_EQ(events.back().id, "dl");
        EXPECT_EQ(events.back().a, 0) << c.name;
        EXPECT_TRUE(events.back().text.isEmpty()) << c.name;
        EXPECT_FALSE(web.LastDownloadError().isEmpty()) << c.name;
        EXPECT_TRUE(kxtest::FilesIn(folder.path()).isEmpty()) << c.name;
        EXPECT_FALSE(web.Downloading());
    }
}

TEST_F(WebRequestTest, SecondDownloadWhileOneRunsBeepsAndKeepsTheFirst)
{
    server.routes["/setup"] = Route{.body = kxtest::Payload(1000), .hold = true};
    web.Download(Url("/setup"), "first");
    ASSERT_TRUE(WaitFor([&] { return server.Held() == 1; }));
    web.Download(Url("/setup"), "second");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(web.DownloadID(), "first");
    server.Release();
    ASSERT_TRUE(WaitKind("complete"));
    for (const Event& e : events) EXPECT_EQ(e.id, "first");
    EXPECT_EQ(server.requests.size(), 1);
}

TEST_F(WebRequestTest, CancelStopsTheDownloadSilentlyAndRemovesItsFile)
{
    web.CancelDownload(); // nothing running: nothing happens
    EXPECT_TRUE(events.empty());

    server.routes["/setup"] = Route{.body = kxtest::Payload(4 * 1024 * 1024), .pieceSize = 4096, .pieceDelayMs = 5};
    web.Download(Url("/setup"), "dl");
    ASSERT_TRUE(WaitKind("progress"));
    web.CancelDownload();
    EXPECT_FALSE(web.Downloading());
    const size_t seen = events.size();
    EXPECT_TRUE(kxtest::FilesIn(folder.path()).isEmpty());
    // A later GET finishing proves the loop ran on; the cancelled download raised nothing more.
    server.routes["/text"] = kxtest::Text("x");
    web.GetRequest(Url("/text"));
    ASSERT_TRUE(WaitKind("get"));
    EXPECT_EQ(events.size(), seen + 1);
    EXPECT_TRUE(kxtest::FilesIn(folder.path()).isEmpty());
}

TEST_F(WebRequestTest, DownloadMovedToAnExistingFileReplacesIt)
{
    QTemporaryDir other;
    const QString target = other.path() + "/setup.run";
    ASSERT_TRUE(kx::test::WriteAll(target, "old contents"));
    server.routes["/setup"] = kxtest::Text("new contents");
    web.Download(Url("/setup"), "dl", target);
    ASSERT_TRUE(WaitKind("complete"));
    EXPECT_EQ(events.back().text, target);
    EXPECT_EQ(kx::test::ReadAll(target), "new contents");
    EXPECT_TRUE(kxtest::FilesIn(folder.path()).isEmpty());
}

TEST_F(WebRequestTest, ProgressOfAGetBesideADownloadIsNotDownloadProgress)
{
    server.routes["/setup"] = Route{.body = kxtest::Payload(1000), .hold = true};
    server.routes["/big"] = Route{.body = kxtest::Payload(300 * 1024), .pieceSize = 16 * 1024};
    web.Download(Url("/setup"), "dl");
    ASSERT_TRUE(WaitFor([&] { return server.Held() == 1; }));
    web.GetRequest(Url("/big"), "get");
    ASSERT_TRUE(WaitKind("get"));
    EXPECT_EQ(events.back().a, 300 * 1024);
    EXPECT_FALSE(Has("progress"));
    server.Release();
    ASSERT_TRUE(WaitKind("complete"));
    for (const Event& e : events) {
        if (e.kind == "progress") {
            EXPECT_EQ(e.b, 1000);
        }
    }
}

} // namespace


namespace {

// "expanded " eight times, gzip-compressed.
const QByteArray kGzipped("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x4b\xad\x28\x48\xcc\x4b\x49\x4d\x51\x48\xa5\x8c"
                          "\x01\x00\x1b\x2a\xee\x22\x48\x00\x00\x00",
                          32);

// Every request asks for its body as it is; Qt, asked so, hands over what comes untouched, where
// left to itself it would ask for gzip and expand it.
TEST_F(WebRequestTest, BodiesAreAskedForAsTheyAre)
{
    server.routes["/text"] = kxtest::Text("plain");
    web.GetRequest(Url("/text"), "id");
    ASSERT_TRUE(WaitKind("get"));
    web.Download(Url("/text"), "dl");
    ASSERT_TRUE(WaitKind("complete"));
    ASSERT_EQ(server.heads.size(), 2);
    for (const QByteArray& head : server.heads) {
        EXPECT_TRUE(head.contains("\r\nAccept-Encoding: identity\r\n")) << head.toStdString();
        EXPECT_FALSE(head.contains("gzip")) << head.toStdString();
    }

    server.routes["/packed"] = Route{.body = kGzipped, .extraHeaders = "Content-Encoding: gzip\r\n"};
    QNetworkAccessManager qt;
    for (const bool asItIs : {true, false}) {
        QNetworkRequest request(QUrl(Url("/packed")));
        if (asItIs) request.setRawHeader("Accept-Encoding", "identity");
        std::unique_ptr<QNetworkReply> reply(qt.get(request));
        ASSERT_TRUE(WaitFor([&] { return reply->isFinished(); }));
        EXPECT_EQ(reply->readAll(), asItIs ? kGzipped : QByteArray("expanded ").repeated(8)) << asItIs;
    }
}

// A body that comes compressed all the same is refused on its headers, before a byte is kept, while
// the server goes on sending: its connection is closed and nothing is left. Only a delivered body
// counts: a redirect's is never used.
TEST_F(WebRequestTest, BodySentCompressedIsRefusedAtOnce)
{
    const struct {
        const char* coding;
        const char* named; // as the reason names it; none: delivered
    } cases[] = {
        {"gzip", "gzip"}, {"deflate", "deflate"}, {"br", "br"}, {"GZIP", "GZIP"}, {"gzip, identity", "gzip, identity"},
        {"identity", nullptr}, {"Identity", nullptr},
    };
    const QByteArray piece = kxtest::Payload(16 * 1024);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coding);
        const QByteArray header = "Content-Encoding: " + QByteArray(c.coding) + "\r\n";
        server.routes["/packed"] = c.named ? Route{.body = kGzipped + piece, .contentLength = qint64(1) << 30,
                                                   .extraHeaders = header, .pieceSize = 4096, .endless = true}
                                           : Route{.body = piece, .extraHeaders = header};
        ExpectPackedRefusedOrDelivered(c.named ? QString(c.named) : QString(), piece);
    }

    // A redirect that comes compressed is followed.
    server.routes["/moved"] = Route{.status = 302, .body = kGzipped,
                                    .extraHeaders = ("Content-Encoding: gzip\r\nLocation: " + Url("/text") + "\r\n")
                                                        .toLatin1()};
    server.routes["/text"] = kxtest::Text("plain");
    events.clear();
    web.GetRequest(Url("/moved"), "id");
    ASSERT_TRUE(WaitKind("get"));
    EXPECT_EQ(events[0].text, "plain") << web.LastRequestError().toStdString();
}

// A redirect loop, back to one address or through several, or a chain of redirects without end,
// ends as soon as it shows, named as such, and no connection is left open by the time the owner is
// told; the address that would repeat is not asked again. A chain of a few redirects is followed.
// Every address is asked exactly once.
TEST_F(WebRequestTest, RedirectLoopIsNamedAndLeavesNoConnectionOpen)
{
    auto redirect = [&](const QString& to, bool keepAlive) {
        return Route{.status = 302, .body = "moved", .extraHeaders = ("Location: " + Url(to) + "\r\n").toLatin1(),
                     .keepAlive = keepAlive};
    };
    for (int i = 0; i < 30; ++i)
        server.routes["/c" + QString::number(i)] = redirect("/c" + QString::number(i + 1), false);
    server.routes["/c30"] = kxtest::Text("end");
    server.routes["/self"] = redirect("/self", false);
    server.routes["/self-kept"] = redirect("/self-kept", true);
    server.routes["/a"] = redirect("/b", true);
    server.routes["/b"] = redirect("/a", true);
    bool closedWhenTold = false;
    auto told = [&] { closedWhenTold = WaitFor([&] { return server.OpenConnections() == 0; }, 10000); };
    QObject::connect(&web, &WebRequest::DownloadComplete, &web, told);
    QObject::connect(&web, &WebRequest::GetRequestComplete, &web, told);
    auto chain = [](int from, int to) {
        QStringList targets;
        for (int i = from; i <= to; ++i) targets << "/c" + QString::number(i);
        return targets;
    };
    const struct {
        const char* name;
        QString start;
        QStringList asked; // in order, each once
        const char* error; // none: delivered
    } cases[] = {
        {"back to itself", "/self", {"/self"}, "too many redirects (a redirect loop)"},
        {"back to itself, kept alive", "/self-kept", {"/self-kept"}, "too many redirects (a redirect loop)"},
        {"through two addresses, kept alive", "/a", {"/a", "/b"}, "too many redirects (a redirect loop)"},
        {"a chain without end", "/c0", chain(0, 10), "too many redirects (more than 10)"},
        {"a chain of ten", "/c20", chain(20, 30), nullptr},
        {"a chain of five", "/c25", chain(25, 30), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool download : {false, true}) {
            SCOPED_TRACE(download ? "download" : "GET");
            events.clear();
            closedWhenTold = false;
            const qsizetype before = server.requests.size();
            if (download) web.Download(Url(c.start), "dl");
            else web.GetRequest(Url(c.start), "id");
            ASSERT_TRUE(WaitKind(download ? "complete" : "get"));
            EXPECT_EQ(server.requests.mid(before), c.asked);
            const QString error = download ? web.LastDownloadError() : web.LastRequestError();
            if (c.error) {
                EXPECT_EQ(error, c.error);
                EXPECT_EQ(events.back().a, 0);
            } else {
                EXPECT_EQ(events.back().a, 3) << error.toStdString();
                if (download) QFile::remove(events.back().text);
            }
            EXPECT_TRUE(closedWhenTold);
            EXPECT_TRUE(kxtest::FilesIn(folder.path()).isEmpty());
        }
    }
}

// Only the last answer's headers count: a chain of redirects whose bodies announce a length of
// their own, every other one closing its connection, delivers the last answer's body whole, to a
// GET and to a download, with the download's progress counted against the last answer alone. Each
// address is asked exactly once. The server answers from a thread of its own, at once, as a real
// one does.
TEST_F(WebRequestTest, RedirectChainDeliversTheLastAnswerWhole)
{
    kxtest::ThreadedTestServer remote;
    const int hops = 5;
    for (int i = 0; i < hops; ++i) {
        remote.SetRoute("/r" + QString::number(i),
                        Route{.status = 302, .body = "moved",
                              .extraHeaders = "Location: /r" + QByteArray::number(i + 1) + "\r\n",
                              .keepAlive = i % 2 == 1});
    }
    QStringList chain;
    for (int i = 0; i <= hops; ++i) chain << "/r" + QString::number(i);
    const struct {
        const char* name;
        QByteArray body;
    } cases[] = {
        {"shorter than a redirect's body", "end"},
        {"longer than a redirect's body", kxtest::Payload(64 * 1024)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        remote.SetRoute("/r" + QString::number(hops), kxtest::Text(c.body));
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(round);
            qsizetype before = remote.Requests().size();
            events.clear();
            web.GetRequest(remote.Base() + "/r0", "id");
            ASSERT_TRUE(WaitKind("get"));
            EXPECT_EQ(web.ResponseBody(), c.body) << web.LastRequestError().toStdString();
            EXPECT_EQ(remote.Requests().mid(before), chain);

            before = remote.Requests().size();
            events.clear();
            web.Download(remote.Base() + "/r0", "dl");
            ASSERT_TRUE(WaitKind("complete"));
            ASSERT_EQ(Kinds(), QStringList{"complete"}) << web.LastDownloadError().toStdString();
            EXPECT_EQ(events.back().a, c.body.size());
            EXPECT_EQ(kx::test::ReadAll(events.back().text), c.body);
            QFile::remove(events.back().text);
            for (const Event& e : events) {
                if (e.kind == "progress") {
                    EXPECT_EQ(e.b, c.body.size());
                }
            }
            EXPECT_EQ(remote.Requests().mid(before), chain);
        }
    }
}

// A read's time limit holds over all its redirects, however quickly each of them answers.
TEST_F(WebRequestTest, TimeLimitHoldsOverTheWholeChainOfRedirects)
{
    web.SetRequestTimeLimit(400);
    web.SetDownloadTimeLimit(400);
    for (int i = 0; i < 10; ++i)
        server.routes["/d" + QString::number(i)] =
            Route{.status = 302, .extraHeaders = "Location: /d" + QByteArray::number(i + 1) + "\r\n", .delayMs = 100};
    server.routes["/d10"] = kxtest::Text("end");
    web.GetRequest(Url("/d0"), "id");
    ASSERT_TRUE(WaitKind("get"));
    EXPECT_EQ(events.back().a, 0);
    EXPECT_EQ(web.LastRequestError(), "not over within 400 ms");
    events.clear();
    web.Download(Url("/d0"), "dl");
    ASSERT_TRUE(WaitKind("complete"));
    EXPECT_EQ(Kinds(), (QStringList{"error", "complete"}));
    EXPECT_EQ(web.LastDownloadError(), "not over within 400 ms");
    EXPECT_TRUE(kxtest::FilesIn(folder.path()).isEmpty());
    EXPECT_FALSE(server.requests.contains("/d10"));
}

// Each of the service's requests, answered with a redirect whose chunked body never ends and comes
// as fast as the connection takes it, is followed on the redirect's headers, even when the window
// thread is busy as they come: no reply takes in more of a body than its bound while nobody reads
// it, so Qt's network side stops reading the redirect's body and is free to send the next hop.
// The server can push no more than the system's socket buffers and that bound hold, the process's
// memory does not grow with what it sends, and the redirect's connection is closed.
TEST_F(WebRequestTest, RedirectWhoseBodyNeverEndsIsFollowedOnItsHeaders)
{
    kxtest::ThreadedTestServer remote;
    const QString base = remote.Base();
    const struct {
        const char* name;
        QString url;
        qint64 limit; // a GET's; none: a download
        QByteArray answer;
    } cases[] = {
        {"the update check", kx::CheckUpdatesUrl(base, "1.0"), kx::kShortReplyLimit, "true"},
        {"the latest version", kx::LatestVersionUrl(base), kx::kShortReplyLimit, R"({"ver":"2.0"})"},
        {"the change page", kx::ChangeListUrl(base, "1.0"), kx::kChangePageLimit, "<p>Fixed a crash</p>"},
        {"the download", kx::SetupDownloadUrl(base, "1.0"), 0, kxtest::Payload(64 * 1024)},
    };
    // Past this the program is still reading the redirect's body: what the system's buffers and
    // Qt's may hold, with room for the last answer.
    const qint64 bound = MostInSocketBuffers() + 2 * kx::kReplyBuffered;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QUrl(c.url).path();
        remote.SetRoute(path, Route{.status = 302, .body = kxtest::Payload(64 * 1024),
                                    .extraHeaders = ("Location: /moved" + path + "\r\n").toLatin1(),
                                    .hold = true, .chunkedForever = true});
        remote.SetRoute("/moved" + path, kxtest::Text(c.answer));
        events.clear();
        const int closedBefore = remote.ClosedByClient();
        if (c.limit > 0) {
            web.SetReplyLimit(c.limit);
            web.GetRequest(c.url, "id");
        } else {
            web.Download(c.url, "dl");
        }
        ASSERT_TRUE(WaitFor([&] { return remote.Held() == 1; }));
        const qint64 writtenBefore = remote.Written();
        const qint64 residentBefore = ResidentBytes();
        qint64 mostResident = residentBefore;
        remote.Release();
        // The window thread is busy as the headers come: nothing is told of them until the server
        // has sent far past the bound, or has not been able to send more for a while.
        QElapsedTimer still;
        still.start();
        for (qint64 written = 0, last = 0; written <= bound + 64 * 1024 * 1024 && !still.hasExpired(200);) {
            QThread::msleep(2);
            mostResident = std::max(mostResident, ResidentBytes());
            written = remote.Written() - writtenBefore;
            if (written != last) still.restart();
            last = written;
        }
        ASSERT_TRUE(WaitKind(c.limit > 0 ? "get" : "complete"));
        if (c.limit > 0) {
            EXPECT_EQ(web.ResponseBody(), c.answer) << web.LastRequestError().toStdString();
        } else {
            ASSERT_EQ(Kinds(), QStringList{"complete"}) << web.LastDownloadError().toStdString();
            EXPECT_EQ(kx::test::ReadAll(events.back().text), c.answer);
            QFile::remove(events.back().text);
        }
        const QStringList asked = remote.Requests();
        EXPECT_EQ(asked.mid(asked.size() - 2), (QStringList{c.url.mid(base.size()), "/moved" + path}));
        EXPECT_TRUE(WaitFor([&] { return remote.ClosedByClient() > closedBefore; }));
        EXPECT_LE(remote.Written() - writtenBefore, bound);
        EXPECT_LE(mostResident - residentBefore, 32 * 1024 * 1024);
    }
}

// A body sent in any transfer coding but chunked is refused on its headers, as a compressed one is:
// Qt takes off chunked alone and hands over the rest as it came, so a page sent "gzip, chunked"
// would show its compressed bytes. The server goes on sending; its connection is closed and
// nothing is left.
TEST_F(WebRequestTest, TransferCodingOtherThanChunkedIsRefusedAtOnce)
{
    auto chunk = [](const QByteArray& data) { return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n"; };
    const QByteArray piece = kxtest::Payload(16 * 1024);
    // What Qt does with such an answer when asked plainly.
    server.routes["/packed"] = Route{.body = chunk(kGzipped) + "0\r\n\r\n", .extraHeaders = "Transfer-Encoding: gzip, chunked\r\n",
                                     .noLength = true};
    {
        QNetworkAccessManager qt;
        std::unique_ptr<QNetworkReply> reply(qt.get(QNetworkRequest(QUrl(Url("/packed")))));
        ASSERT_TRUE(WaitFor([&] { return reply->isFinished(); }));
        EXPECT_EQ(reply->error(), QNetworkReply::NoError);
        EXPECT_EQ(reply->readAll(), kGzipped);
    }

    const struct {
        const char* header;
        bool chunked;      // the body comes in chunks
        const char* named; // as the reason names it; none: delivered
    } cases[] = {
        {"Transfer-Encoding: gzip, chunked", true, "gzip, chunked"},
        {"Transfer-Encoding: GZIP , Chunked", true, "GZIP , Chunked"},
        {"Transfer-Encoding: deflate", false, "deflate"},
        {"Transfer-Encoding: x-unknown", false, "x-unknown"},
        {"Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked", true, "gzip, chunked"},
        {"Transfer-Encoding: chunked", true, nullptr},
        {"Transfer-Encoding: Chunked", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        const QByteArray header = c.header + QByteArray("\r\n");
        // Refused ones go on without end: only a refusal on the headers ends them.
        Route route{.body = c.chunked ? chunk(piece) : piece, .extraHeaders = header, .noLength = true};
        if (c.named) {
            route.pieceSize = int(route.body.size());
            route.endless = true;
        } else {
            route.body += "0\r\n\r\n";
        }
        server.routes["/packed"] = route;
        ExpectPackedRefusedOrDelivered(c.named ? "Transfer-Encoding: " + QString(c.named) : QString(), piece);
    }
}

} // namespace
